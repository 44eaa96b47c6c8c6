// base64_encode, base64_decode, md5_string_utf8, md5_string_unicode, md5_file, sha1_string_utf8,
// sha1_string_unicode and sha1_file over the platform's codecs.
#include "services/builtins_digest.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/digest.h"
#include "platform/sandbox.h"
#include "script/utf8.h"
#include "services/service_positions.h"

namespace {

// Finishing the context ends the hash, so the caller must have fed all its data first. Each of the
// 16 bytes becomes two digits, padded so that 0x0a gives "0a". Each write also puts a zero that
// the next one overwrites; the last lands at index 32, which fills the array exactly.
void Md5Hex(MD5Context& context, char (&hex)[33]) {
    MD5_Final(&context);
    for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", context.digest[i]);
}

// The five words are printed as numbers, highest digit first, so 0x1f gives "0000001f". On false,
// hex is left unwritten and must not be read.
bool Sha1Hex(SHA1Context& context, char (&hex)[41]) {
    if (!SHA1_Final(&context)) return false;
    for (int i = 0; i < 5; ++i) snprintf(hex + 8 * i, 9, "%08x", context.hash[i]);
    return true;
}

// Hands the file's bytes to feed, piece by piece: the save area's copy when there is one, else the game
// folder's. False when it is in neither place or a read fails.
template <typename Feed>
bool ReadFile(const char* name, Feed feed) {
    // A lambda without captures converts to a plain function pointer, so the feed travels
    // separately through the context pointer and is cast back here.
    const LoadSave_PieceVisit visit = [](const void* data, size_t length, void* context) {
        (*static_cast<Feed*>(context))(data, length);
    };
    // Just a negative answer leads to the second lookup; zero ends the search and still gives
    // false.
    int read = LoadSave_ReadFileInPieces(name, true, visit, &feed);
    if (read < 0) read = LoadSave_ReadFileInPieces(name, false, visit, &feed);
    return read > 0;
}

CL_BUILTIN(F_Base64Encode) {
    const char* text = Arg_String(argc, args, 0);
    const size_t length = strlen(text);
    // Every started group of three bytes takes four characters, plus the terminator: 4 bytes need
    // 2 * 4 + 1 = 9.
    std::vector<char> out((length + 2) / 3 * 4 + 1, '\0');
    Base64_Encode(text, length, out.data());
    Result_String(result, out.data());
}

// The decoded bytes as a text: it ends at the first zero byte they hold.
CL_BUILTIN(F_Base64Decode) {
    const char* text = Arg_String(argc, args, 0);
    // Four characters hold at most three bytes, so 8 characters decode to 6 at most. The four
    // spare zero bytes keep the result terminated.
    std::vector<char> out(strlen(text) * 3 / 4 + 4, '\0');
    Base64_Decode(text, out.size(), out.data(), true);
    Result_String(result, out.data());
}

// The length is explicit because UTF-16LE data holds zero bytes that would end a C text early.
void Md5Result(RValue& result, const void* data, size_t length) {
    MD5Context context;
    MD5_Init(&context);
    MD5_Update(&context, data, length);
    char hex[33];
    Md5Hex(context, hex);
    Result_String(result, hex);
}

// If the hash cannot be finished, the result is a string without text, not an unset buffer.
void Sha1Result(RValue& result, const void* data, size_t length) {
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, data, length);
    char hex[41];
    Result_String(result, Sha1Hex(context, hex) ? hex : nullptr);
}

CL_BUILTIN(F_Md5StringUtf8) {
    const char* text = Arg_String(argc, args, 0);
    Md5Result(result, text, strlen(text));
}

// The size comes from the string object: "A" is the bytes 41 00, and strlen would stop after the
// first.
CL_BUILTIN(F_Md5StringUnicode) {
    const std::string units = Digest_Utf16LE(Arg_String(argc, args, 0));
    Md5Result(result, units.data(), units.size());
}

CL_BUILTIN(F_Sha1StringUtf8) {
    const char* text = Arg_String(argc, args, 0);
    Sha1Result(result, text, strlen(text));
}

CL_BUILTIN(F_Sha1StringUnicode) {
    const std::string units = Digest_Utf16LE(Arg_String(argc, args, 0));
    Sha1Result(result, units.data(), units.size());
}

// A file in neither place gives a string without text.
CL_BUILTIN(F_Md5File) {
    char hex[33];
    Result_String(result, Digest_FileMD5(Arg_String(argc, args, 0), hex) ? hex : nullptr);
}

// The buffer is unset until the digest succeeds, so failure passes a null pointer instead.
CL_BUILTIN(F_Sha1File) {
    char hex[41];
    Result_String(result, Digest_FileSHA1(Arg_String(argc, args, 0), hex) ? hex : nullptr);
}

constexpr BuiltinEntry kDigestRows[] = {
    {"base64_encode", F_Base64Encode, 1, 0},
    {"base64_decode", F_Base64Decode, 1, 0},
    {"md5_string_unicode", F_Md5StringUnicode, 1, 0},
    {"md5_string_utf8", F_Md5StringUtf8, 1, 0},
    {"md5_file", F_Md5File, 1, 0},
    {"sha1_string_unicode", F_Sha1StringUnicode, 1, 0},
    {"sha1_string_utf8", F_Sha1StringUtf8, 1, 0},
    {"sha1_file", F_Sha1File, 1, 0},
};
// Adding or removing a row without changing the count in the positions header stops the build.
static_assert(std::size(kDigestRows) == kuvo::kDigestsCount);

// True for 0x80 to 0xBF. The terminating zero fails the test, so a chain of these checks stops
// before reading past the end of a text.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Low byte first, and bits above the sixteenth are dropped: 0x20AC becomes AC 20.
void PutUnit(std::string& out, uint32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

std::span<const BuiltinEntry> DigestBuiltins_Rows() { return kDigestRows; }

std::string Digest_Utf16LE(const char* text) {
    std::string out;
    out.reserve(strlen(text) * 2);
    const char* cursor = text;
    while (*cursor) {
        const auto* p = reinterpret_cast<const unsigned char*>(cursor);
        // Characters beyond the 16-bit range become the surrogate pair that UTF-16 gives them; every
        // other sequence is read by the runtime's own decoder.
        if (p[0] >= 0xF0 && p[0] <= 0xF4 && IsContinuation(p[1]) && IsContinuation(p[2]) && IsContinuation(p[3])) {
            // The lead byte gives three bits and each following byte six: F0 9F 98 80 gives
            // 0x1F600.
            const uint32_t code = (static_cast<uint32_t>(p[0] & 0x07) << 18) |
                                  (static_cast<uint32_t>(p[1] & 0x3F) << 12) |
                                  (static_cast<uint32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3Fu);
            // The lead-byte test alone lets through F0 80 80 80 (0) and F4 90 80 80 (0x110000);
            // those fall through to the runtime's decoder.
            if (code >= 0x10000 && code <= 0x10FFFF) {
                // The offset above 0x10000 is split into two ten-bit halves: 0x1F600 leaves
                // 0xF600, giving D83D here and DE00 next.
                PutUnit(out, 0xD800 + ((code - 0x10000) >> 10));
                PutUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
                cursor += 4;
                continue;
            }
        }
        // The decoder gets the cursor's address and must advance it, since nothing else on this
        // path does.
        PutUnit(out, UTF8_DecodeChar(&cursor));
    }
    return out;
}

bool Digest_FileMD5(const char* name, char (&hex)[33]) {
    MD5Context context;
    MD5_Init(&context);
    if (!ReadFile(name, [&](const void* data, size_t length) { MD5_Update(&context, data, length); })) return false;
    Md5Hex(context, hex);
    return true;
}

// False also covers a hash that could not be finished, not just a file that could not be read.
bool Digest_FileSHA1(const char* name, char (&hex)[41]) {
    SHA1Context context;
    SHA1_Init(&context);
    if (!ReadFile(name, [&](const void* data, size_t length) { SHA1_Update(&context, data, length); })) return false;
    return Sha1Hex(context, hex);
}
