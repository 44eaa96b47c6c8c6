// The digest and encoding built-ins against the RFC 1321, RFC 3174 and RFC 4648 vectors, Python's
// hashlib and base64, and md5sum and sha1sum over real files in a save area and a game folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_rows_fixture.h"
#include "services/builtins_digest.h"
#include "support/test_support.h"

namespace {

using namespace servicetest;

class DigestTest : public ServiceRowsTest {
protected:
    std::string Call(const char* name, const std::string& text) { return Text(CallBuiltin(name, {S(text.c_str())})); }

    // Python's answer for a text: fn is a Python expression over the bytes b (the text as UTF-8).
    static std::string Python(const std::string& fn, const std::string& text) {
        const std::string out = cltest::RunPython(
            "import base64, hashlib, sys\n"
            "b = bytes.fromhex(sys.argv[1])\n"
            "print(" + fn + ")\n",
            {cltest::ToHex(text.data(), text.size())});
        return out.substr(0, out.find('\n'));
    }
    // The first field of a coreutils digest line for a file.
    static std::string Tool(const char* tool, const std::string& path) {
        int status = -1;
        const std::string out = cltest::RunCommand(std::string(tool) + " " + cltest::ShellQuote(path), &status);
        EXPECT_EQ(status, 0) << tool;
        return out.substr(0, out.find(' '));
    }
};

TEST_F(DigestTest, TextDigestsMatchTheRfcVectors) {
    struct Case {
        std::string text;
        const char* md5;   // RFC 1321 appendix A.5
        const char* sha1;  // RFC 3174 section 7.3 (and FIPS 180 for the empty text)
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b",
         "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f",
         "761c457bf73b14d27e9e9265c46f4b4dda11f940"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(Call("md5_string_utf8", c.text), c.md5);
        EXPECT_EQ(Call("sha1_string_utf8", c.text), c.sha1);
    }
}

TEST_F(DigestTest, UnicodeFormsDigestTheTextAsUtf16LittleEndian) {
    // "abc" is the six bytes 61 00 62 00 63 00.
    EXPECT_EQ(Call("md5_string_unicode", "abc"), Python("hashlib.md5(bytes([0x61,0,0x62,0,0x63,0])).hexdigest()", ""));
    const std::string texts[] = {
        "",
        "abc",
        "caf\xC3\xA9",                  // two-byte sequence
        "\xE2\x82\xAC 100",             // three-byte sequence
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
        "smile \xF0\x9F\x98\x80 end",   // beyond 16 bits: a surrogate pair
        std::string(3000, 'z') + "\xC3\xBC",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::string both = Python(
            "' '.join(h(b.decode('utf-8').encode('utf-16-le')).hexdigest() for h in (hashlib.md5, hashlib.sha1))",
            text);
        EXPECT_EQ(Call("md5_string_unicode", text) + " " + Call("sha1_string_unicode", text), both);
    }
    // A sequence cut short by the end of the text is one replacement character.
    EXPECT_EQ(cltest::ToHex(Digest_Utf16LE("a\xE2\x82").data(), 4), cltest::ToHex("\x61\x00\xFD\xFF", 4));
}

TEST_F(DigestTest, Base64MatchesRfc4648AndPython) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(Call("base64_encode", plain), encoded);
        EXPECT_EQ(Call("base64_decode", encoded), plain);
    }
    std::string bytes;
    for (uint8_t b : cltest::RandomBytes(700, 7)) bytes.push_back(static_cast<char>(b ? b : 1));  // no zero byte
    const std::string encoded = Python("base64.b64encode(b).decode()", bytes);
    EXPECT_EQ(Call("base64_encode", bytes), encoded);
    EXPECT_EQ(Call("base64_decode", encoded), bytes);
}

TEST_F(DigestTest, Base64DecodeEndsAtAZeroByteOrAForeignCharacter) {
    const std::pair<const char*, const char*> cases[] = {
        {"YQBi", "a"},          // a, zero byte, b
        {"Zm9v=YmFy", "foo"},   // '=' ends the data
        {"Zm9v*YmFy", "foo"},   // so does a character outside the alphabet
        {"!!!!", ""},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(Call("base64_decode", input), expected);
    }
}

TEST_F(DigestTest, FileDigestsMatchMd5sumAndSha1sum) {
    // Sizes around the 64-byte block, the padding boundary and the former 2048-byte read pieces.
    const size_t sizes[] = {0, 1, 55, 56, 63, 64, 65, 2047, 2048, 2049, 100000, 1 << 20};
    uint32_t seed = 1;
    for (size_t size : sizes) {
        for (bool inSave : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (inSave ? " bytes in the save area" : " bytes in the game folder"));
            const std::vector<uint8_t> bytes = cltest::RandomBytes(size, seed++);
            const std::string name = "blob" + std::to_string(size) + ".bin";
            const std::string path = (inSave ? save : game) + name;
            cltest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
            EXPECT_EQ(Call("md5_file", name), Tool("md5sum", path));
            EXPECT_EQ(Call("sha1_file", name), Tool("sha1sum", path));
            std::filesystem::remove(path);
        }
    }
}

TEST_F(DigestTest, FileDigestsPreferTheSaveAreaAndGiveNoTextForAMissingFile) {
    cltest::WriteFile(game + "both.txt", "bundled copy");
    cltest::WriteFile(save + "both.txt", "saved copy");
    EXPECT_EQ(Call("md5_file", "both.txt"), Python("hashlib.md5(b).hexdigest()", "saved copy"));
    EXPECT_EQ(Call("sha1_file", "both.txt"), Python("hashlib.sha1(b).hexdigest()", "saved copy"));
    std::filesystem::create_directories(game + "sub");
    cltest::WriteFile(game + "sub/Deep.TXT", "deep");
    EXPECT_EQ(Call("md5_file", "sub\\deep.txt"), Python("hashlib.md5(b).hexdigest()", "deep"))
        << "game names use either separator and any case";
    cltest::WriteFile(root + "/outside.txt", "outside the game folder");
    cltest::WriteFile(root + "/xdg/craftloom/outside.txt", "outside the save area");
    // Links inside either folder that lead outside are not followed.
    std::filesystem::create_symlink(root + "/outside.txt", save + "link.txt");
    std::filesystem::create_symlink(root + "/outside.txt", game + "glink.txt");
    for (const char* name : {"missing.txt", "", "sub", "../outside.txt", "../../outside.txt", "link.txt", "glink.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Call("md5_file", name), "<no text>");
        EXPECT_EQ(Call("sha1_file", name), "<no text>");
    }
    EXPECT_EQ(debug.text.find("ERROR"), std::string::npos);
}

}  // namespace
