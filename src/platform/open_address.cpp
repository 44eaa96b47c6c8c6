// Opening a game's address or file with the desktop's opener.
#include "platform/open_address.h"

#include <strings.h>

#include <cstring>

#include "platform/sandbox.h"
#include "port/shell_open.h"

namespace {

// The path of a file the game saved (first) or shipped; false when there is neither.
bool GameFilePath(const char* name, std::string* path) {
    char resolved[kLoadSavePathSize] = {};
    if (LoadSave_SaveFileExists(name)) LoadSave_ResolveWritePath(resolved, sizeof resolved, name);
    else if (LoadSave_FileExists(name)) LoadSave_ResolveReadPath(resolved, sizeof resolved, name);
    else return false;
    *path = resolved;
    return true;
}

bool KnownScheme(const std::string& address) {
    return strncasecmp(address.c_str(), "http:", 5) == 0 || strncasecmp(address.c_str(), "https:", 6) == 0 ||
           strncasecmp(address.c_str(), "mailto:", 7) == 0;
}

}  // namespace

std::string OpenUrl_NormaliseSlashes(const char* url) {
    std::string text(url ? url : "");
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    size_t i = 0;
    while (i + 1 < text.size()) {
        if (text[i] == '/' && text[i + 1] == '/') {
            if (i == 0 || text[i - 1] != ':') {
                text.erase(i, 1);
                continue;
            }
        }
        ++i;
    }
    return text;
}

OpenAddressResult OpenAddress_ForGame(const char* text) {
    const char* url = text ? text : "";
    // No protocol (a drive letter's colon does not count): a file of the game.
    const char* colon = strchr(url, ':');
    if (!colon || colon == url + 1) {
        std::string path;
        if (!GameFilePath(url, &path)) return OpenAddressResult::kNoFile;
        if (!path.empty()) {
            return Shell_Execute(path.c_str(), nullptr, nullptr) ? OpenAddressResult::kOpened
                                                                   : OpenAddressResult::kNotStarted;
        }
    }
    if (strncasecmp(url, "file:/", 6) == 0) return OpenAddressResult::kFileUri;
    const std::string address = OpenUrl_NormaliseSlashes(url);
    if (!KnownScheme(address)) return OpenAddressResult::kScheme;
    return Shell_OpenAddress(address.c_str()) ? OpenAddressResult::kOpened : OpenAddressResult::kNotStarted;
}
