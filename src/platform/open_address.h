// Opening what a game names with the desktop's opener: the one rule for url_open and its variants and for
// action_webpage. An http:, https: or mailto: address (scheme in any case) is handed to the opener as one
// argument of a program started directly, never through a shell; a text without a protocol names a file
// of the save area (first) or of the game's folder, opened by its path. Nothing else is opened.
#pragma once
#include <string>

enum class OpenAddressResult {
    kOpened,      // the opener started
    kNoFile,      // no protocol, and neither the save area nor the game's folder holds such a file
    kFileUri,     // a file: address
    kScheme,      // a protocol other than http, https and mailto
    kNotStarted,  // the opener could not be started (or the address holds control characters)
};

// Makes every run of slashes or backslashes one '/', except the two slashes right after a ':'
// ("http:\\a//b" gives "http://a/b").
std::string OpenUrl_NormaliseSlashes(const char* url);

// Opens the address or the game's file by the rule above. A null text counts as empty.
OpenAddressResult OpenAddress_ForGame(const char* text);
