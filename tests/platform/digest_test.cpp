// CRC-32, MD5, SHA-1 and base64 against published vectors and Python's zlib, hashlib and base64.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/digest.h"
#include "support/test_support.h"

namespace {

// MD5_Final leaves its 16 result bytes in the context, so the hex text is taken from there.
std::string Md5Hex(const void* data, size_t length) {
    MD5Context ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, data, length);
    MD5_Final(&ctx);
    return cltest::ToHex(ctx.digest, 16);
}

// Prints the five hash words as numbers, which gives the usual SHA-1 text whatever the byte order
// of the machine.
std::string Sha1Words(const SHA1Context& ctx) {
    char text[41];
    // The size 9 covers eight digits and a terminator. The next word overwrites that terminator,
    // and the last one lands in text[40].
    for (int i = 0; i < 5; i++) snprintf(text + i * 8, 9, "%08x", ctx.hash[i]);
    return text;
}

std::string Sha1Hex(const void* data, size_t length) {
    SHA1Context ctx;
    SHA1_Init(&ctx);
    SHA1_Update(&ctx, data, length);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a string.
    EXPECT_TRUE(SHA1_Final(&ctx));
    return Sha1Words(ctx);
}

std::string Base64(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus the terminator. One byte gives 1
    // + 4 = 5 and four bytes give 5 + 4 = 9, both an exact fit, so the added 4 cannot be made
    // smaller.
    std::vector<char> out(bytes.size() * 4 / 3 + 4, '\x7f');
    size_t n = Base64_Encode(bytes.data(), bytes.size(), out.data());
    // Empty input is expected to leave even the terminator unwritten, so the buffer holds no C
    // string and must not be returned as one.
    if (bytes.empty()) {
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(out[0], '\x7f') << "length 0 must write nothing";
        return "";
    }
    EXPECT_EQ(n, strlen(out.data()));
    return out.data();
}

std::string Unbase64(const std::string& text) {
    std::vector<char> out(text.size() * 3 / 4 + 4, '\x7f');
    // The whole buffer size is passed as the limit, and the terminator is requested and then
    // checked right after the decoded bytes.
    size_t n = Base64_Decode(text.c_str(), out.size(), out.data(), true);
    EXPECT_EQ(out[n], '\0');
    // Built with an explicit length because decoded data may contain zero bytes.
    return std::string(out.data(), n);
}

// A plain bit-at-a-time CRC from the polynomial, independent of any table.
uint32_t BitwiseCrc(const uint8_t* p, size_t n, uint32_t crc) {
    // Bits are taken lowest first, hence the right shifts and the bit-reversed polynomial. The
    // caller supplies the start value and the result is not inverted, which matches the functions
    // under test and lets one result start the next call.
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

}  // namespace

// The expected values lack the final inversion of the common CRC-32. For 123456789 that one is
// CBF43926, and its complement is 340BC6D9. Empty text therefore yields the start value, all bits
// set.
TEST(Crc32, KnownValues) {
    struct Case { const char* text; uint32_t crc; } cases[] = {
        {"", 0xFFFFFFFFu},
        {"abc", 0xCADBBE3Du},
        {"123456789", 0x340BC6D9u},
        {"The quick brown fox jumps over the lazy dog", ~0x414FA339u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CRC32_String(c.text), c.crc) << c.text;
        EXPECT_EQ(CRC32_Buffer(c.text, strlen(c.text)), c.crc) << c.text;
    }
    // Null input counts as no data: the running value comes back unchanged, even when a length of
    // 10 is given.
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(nullptr, 0x12345678u), 0x12345678u);
    EXPECT_EQ(CRC32_Buffer(nullptr, 10), 0xFFFFFFFFu);
}

TEST(Crc32, ContinueFormsChainAndMatchThePolynomial) {
    // Chaining works because no inversion is applied at the end: the value after 1234 is exactly
    // the state that 56789 continues from.
    EXPECT_EQ(CRC32_String("56789", CRC32_String("1234")), 0x340BC6D9u);
    auto data = cltest::RandomBytes(5000, 7);
    // Splits at both ends cover an empty first or second part, and those around 16 put the join
    // just before, on and just after a multiple of 16.
    for (size_t split : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(4999), size_t(5000)}) {
        uint32_t running = CRC32_Buffer(data.data(), split);
        running = CRC32_Buffer(data.data() + split, data.size() - split, running);
        EXPECT_EQ(running, BitwiseCrc(data.data(), data.size(), 0xFFFFFFFFu)) << "split " << split;
    }
    // Any running value, not only the start value.
    EXPECT_EQ(CRC32_Buffer(data.data(), 333, 0x0BADF00Du), BitwiseCrc(data.data(), 333, 0x0BADF00Du));
}

TEST(Crc32, TableBuildsAndChecks) {
    CRC32_InitTable();
    EXPECT_TRUE(CRC32_CheckTable());
    CRC32_InitTable();  // building it again is harmless
    EXPECT_TRUE(CRC32_CheckTable());
}

TEST(Md5, Rfc1321Suite) {
    // The last two texts are 62 and 80 bytes long. At 62 bytes the padding and length no longer
    // fit in the first 64-byte block, and 80 bytes fill a block before any padding.
    struct Case { const char* text; const char* digest; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text, strlen(c.text)), c.digest) << '"' << c.text << '"';
}

TEST(Md5, InitialStateAndDigestInContext) {
    MD5Context ctx;
    // Filling the context with junk shows that MD5_Init sets the fields itself and does not rely
    // on zeroed memory.
    memset(&ctx, 0xAB, sizeof ctx);
    MD5_Init(&ctx);
    EXPECT_EQ(ctx.count[0], 0u);
    EXPECT_EQ(ctx.count[1], 0u);
    EXPECT_EQ(ctx.state[0], 0x67452301u);
    EXPECT_EQ(ctx.state[3], 0x10325476u);
    MD5_Update(&ctx, "abc", 3);
    EXPECT_EQ(ctx.count[0], 24u) << "the count is in bits";
    MD5_Final(&ctx);
    EXPECT_EQ(cltest::ToHex(ctx.digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Sha1, Rfc3174Tests) {
    struct Case { std::string piece; int repeat; const char* digest; } cases[] = {
        {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"0123456701234567012345670123456701234567012345670123456701234567", 10,
         "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
    };
    for (const auto& c : cases) {
        SHA1Context ctx;
        SHA1_Init(&ctx);
        // The repeated pieces exercise the buffering between calls. The million single bytes reach
        // every fill level of a 64-byte block, while the 64-byte piece fills one exactly ten
        // times.
        for (int i = 0; i < c.repeat; i++) SHA1_Update(&ctx, c.piece.data(), c.piece.size());
        ASSERT_TRUE(SHA1_Final(&ctx));
        EXPECT_EQ(Sha1Words(ctx), c.digest) << c.piece << " x" << c.repeat;
    }
    // The million "a" again in one piece, crossing every block boundary at once.
    std::string million(1000000, 'a');
    EXPECT_EQ(Sha1Hex(million.data(), million.size()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, ResultAndCorruptionSemantics) {
    SHA1Context ctx;
    SHA1_Init(&ctx);
    SHA1_Update(&ctx, "abc", 3);
    ASSERT_TRUE(SHA1_Final(&ctx));
    // A second result call pads nothing again and keeps the digest.
    ASSERT_TRUE(SHA1_Final(&ctx));
    EXPECT_EQ(Sha1Words(ctx), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // An update of length 0 after the result does not count as input, so the digest stays valid.
    SHA1_Update(&ctx, "x", 0);  // nothing fed: no harm
    EXPECT_TRUE(SHA1_Final(&ctx));
    SHA1_Update(&ctx, "x", 1);  // input after the result
    // One real byte after the result spoils the context, and the next result call reports it.
    EXPECT_FALSE(SHA1_Final(&ctx));
    SHA1_Init(&ctx);  // a reset clears the damage
    EXPECT_EQ(Sha1Hex("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // A message longer than 2^64 bits cannot be hashed.
    SHA1_Init(&ctx);
    // The two words form a bit count of 2^64 - 24, set directly because feeding that much data is
    // impossible. Two bytes add 16 and reach 2^64 - 8, which fits. The third byte adds 8 more and
    // overflows the counter.
    ctx.lengthHigh = 0xFFFFFFFFu;
    ctx.lengthLow = 0xFFFFFFE8u;
    SHA1_Update(&ctx, "ab", 2);
    EXPECT_FALSE(ctx.corrupted) << "2^64 - 8 bits still fit";
    SHA1_Update(&ctx, "c", 1);
    EXPECT_TRUE(ctx.corrupted);
    EXPECT_FALSE(SHA1_Final(&ctx));
}

TEST(Base64, Rfc4648Vectors) {
    struct Case { const char* plain; const char* encoded; } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64(c.plain), c.encoded) << c.plain;
        EXPECT_EQ(Unbase64(c.encoded), c.plain) << c.encoded;
    }
    // The length is given explicitly because the data begins with a zero byte, which would
    // otherwise end the string at once. Its first three bytes split into the values 0, 15, 63 and
    // 62, so both / and + appear in the result.
    const std::string bytes("\x00\xff\xfe\x01", 4);
    EXPECT_EQ(Base64(bytes), "AP/+AQ==");
    EXPECT_EQ(Unbase64("AP/+AQ=="), bytes);
}

TEST(Base64, DecodeStopsAtFirstCharacterOutsideTheAlphabet) {
    // The '=' is outside the alphabet too, so text after the padding is ignored. Missing padding
    // is accepted: two leftover characters hold 12 bits and give one byte, three give two bytes.
    // One leftover holds 6 bits, too few for a byte.
    struct Case { const char* text; const char* plain; } cases[] = {
        {"Zm9v YmFy", "foo"},   {"Zm9v\nYmFy", "foo"}, {"Zm8=Zm9v", "fo"},
        {"Zm9vY", "foo"},       // a single leftover character gives nothing
        {"Zm9vYm", "foob"},     {"Zm9vYmE", "fooba"},  {"-Zm9v", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Unbase64(c.text), c.plain) << '"' << c.text << '"';
}

TEST(Base64, DecodeNeverWritesPastTheOutput) {
    // One byte of the size stays reserved even without a terminator: size 4 yields foo in both
    // cases, and without termination the fourth byte keeps its filler.
    struct Case { size_t size; bool terminate; std::string expect; } cases[] = {
        {4, true, std::string("foo\0", 4)},
        {4, false, "foo"},
        {1, true, std::string("\0", 1)},
        {0, true, ""},  // no room even for the terminator
    };
    for (const auto& c : cases) {
        char out[16];
        memset(out, '#', sizeof out);
        size_t n = Base64_Decode("Zm9vYmFy", c.size, out, c.terminate);
        // The full text decodes to 6 bytes. Size 0 is handled apart because 0 - 1 would wrap to a
        // huge unsigned number.
        EXPECT_EQ(n, std::min<size_t>(c.size ? c.size - 1 : 0, 6)) << c.size;
        EXPECT_EQ(std::string(out, c.expect.size()), c.expect) << c.size;
        EXPECT_EQ(out[c.expect.size()], '#') << "byte after the output touched, size " << c.size;
    }
}

TEST(Digests, RandomDataMatchesPython) {
    cltest::TempDir dir;
    // 55 bytes is the longest input whose padding byte and 8 length bytes still fit in one 64-byte
    // block, and 56 needs a second. 119 and 120 are the same edge one block later. 0 to 3 cover
    // the base64 padding cases.
    const size_t lengths[] = {0, 1, 2, 3, 55, 56, 63, 64, 65, 119, 120, 1000, 100000};
    std::vector<std::string> paths;
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t len : lengths) {
        inputs.push_back(cltest::RandomBytes(len, static_cast<uint32_t>(len) + 11));
        paths.push_back(dir / ("in" + std::to_string(len)));
        // The data goes through files because command-line arguments cannot carry zero bytes.
        cltest::WriteFile(paths.back(), std::string(inputs.back().begin(), inputs.back().end()));
    }
    int status = 0;
    // zlib's value is inverted to match CRC32_Buffer, which leaves out the final inversion. The
    // dash stands for empty base64, so that each line has four words for the stream reads below.
    std::string out = cltest::RunPython(
        "import sys, zlib, hashlib, base64\n"
        "for p in sys.argv[1:]:\n"
        "    d = open(p, 'rb').read()\n"
        "    print('%08x' % (~zlib.crc32(d) & 0xffffffff), hashlib.md5(d).hexdigest(),\n"
        "          hashlib.sha1(d).hexdigest(), base64.b64encode(d).decode() or '-')\n",
        paths, &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    for (size_t i = 0; i < inputs.size(); i++) {
        std::string crc, md5, sha1, b64;
        ASSERT_TRUE(lines >> crc >> md5 >> sha1 >> b64) << "python output ended at " << lengths[i];
        // Turns the placeholder back into the empty text that it stands for.
        if (b64 == "-") b64.clear();
        const auto& d = inputs[i];
        char crcText[9];
        snprintf(crcText, sizeof crcText, "%08x", CRC32_Buffer(d.data(), d.size()));
        SCOPED_TRACE("length " + std::to_string(d.size()));
        EXPECT_EQ(crcText, crc);
        EXPECT_EQ(Md5Hex(d.data(), d.size()), md5);
        EXPECT_EQ(Sha1Hex(d.data(), d.size()), sha1);
        std::string bytes(d.begin(), d.end());
        EXPECT_EQ(Base64(bytes), b64);
        EXPECT_EQ(Unbase64(b64), bytes);

        // The same data fed in uneven pieces gives the same digests.
        MD5Context md;
        SHA1Context sh;
        MD5_Init(&md);
        SHA1_Init(&sh);
        uint32_t running = 0xFFFFFFFFu;
        // The step runs 1, 4, 13, 40, 50, 9 and so on. The remainder plus one lies between 1 and
        // 71, so it cannot become 0 and stall the loop. The position is advanced before the step
        // changes, and the last piece is cut to what is left. For empty input the loop does not
        // run, and the results are those of a fresh start.
        for (size_t at = 0, step = 1; at < d.size(); at += step, step = step * 3 % 71 + 1) {
            size_t n = std::min(step, d.size() - at);
            MD5_Update(&md, d.data() + at, n);
            SHA1_Update(&sh, d.data() + at, n);
            running = CRC32_Buffer(d.data() + at, n, running);
        }
        MD5_Final(&md);
        ASSERT_TRUE(SHA1_Final(&sh));
        EXPECT_EQ(cltest::ToHex(md.digest, 16), md5);
        EXPECT_EQ(Sha1Words(sh), sha1);
        snprintf(crcText, sizeof crcText, "%08x", running);
        EXPECT_EQ(crcText, crc);
    }
}

TEST(FilePosition, KeepsLowWordAndWidens) {
    // Narrowing keeps the low 32 bits and reads them as signed: 0x100000005 gives 5 and 0xFFFFFFFF
    // gives -1. Widening extends the sign, so -1 stays -1 and small negative values survive the
    // round trip.
    EXPECT_EQ(FilePos_ToInt32(0x100000005LL), 5);
    EXPECT_EQ(FilePos_ToInt32(0xFFFFFFFFLL), -1);
    EXPECT_EQ(FilePos_ToInt32(123456), 123456);
    EXPECT_EQ(FilePos_FromInt32(-1), -1);
    EXPECT_EQ(FilePos_FromInt32(INT32_MAX), INT32_MAX);
    EXPECT_EQ(FilePos_ToInt32(FilePos_FromInt32(-77)), -77);
}
