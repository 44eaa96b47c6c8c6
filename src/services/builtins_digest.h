// The digest and encoding rows of the service family: base64 of texts, MD5 and SHA-1 of texts (as UTF-8
// or as UTF-16LE) and of files.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "script/builtin.h"

std::span<const BuiltinEntry> DigestBuiltins_Rows();

// The UTF-16LE bytes of a runtime text: each character as one 16-bit unit, a four-byte sequence as a
// surrogate pair, two bytes per unit, low byte first, no terminator.
std::string Digest_Utf16LE(const char* text);

// The lower-case hex digests of a file looked up in the save area first, then in the game folder;
// false when it is in neither place or cannot be read.
bool Digest_FileMD5(const char* name, char (&hex)[33]);
bool Digest_FileSHA1(const char* name, char (&hex)[41]);
