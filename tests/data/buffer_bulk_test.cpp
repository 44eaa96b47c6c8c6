// Bulk buffer operations: resize, copies (clipped and wrapped), fill, base64 and digests against
// Python, and files in real temporary folders.
#include <filesystem>
#include <sstream>

#include "data/buffer_fixture.h"
#include "platform/memory.h"

using namespace buffertest;
namespace fs = std::filesystem;

namespace {

// A buffer holding the given bytes.
void Put(IBuffer& b, const std::string& bytes) {
    b.Seek(0, 0);
    b.WriteBytes(bytes.data(), 1, int32_t(bytes.size()));
    b.Seek(0, 0);
}

TEST(BufferResize, KeepsTheBytesAndResetsAPositionPastTheNewEnd) {
    Buffer_Standard b(8, buffer_fixed, 4);
    Put(b, "abcdefgh");
    b.Seek(0, 6);
    b.usedSize = 7;
    ASSERT_TRUE(b.Resize(16));
    EXPECT_EQ(b.position, 6);
    EXPECT_EQ(Hex(b), "6162636465666768" "0000000000000000");
    EXPECT_EQ(b.usedSize, 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 4, 0u);
    ASSERT_TRUE(b.Resize(4));
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(b.wrapPhase, 0);
    EXPECT_EQ(b.usedSize, 4);
    EXPECT_EQ(Hex(b), "61626364");
    // A negative size is refused and changes nothing.
    EXPECT_FALSE(b.Resize(-1));
    EXPECT_EQ(b.size, 4);
    // A buffer over memory it does not own takes a block of its own.
    uint8_t outside[4] = {1, 2, 3, 4};
    Buffer_Standard over(outside, 4, buffer_fixed, 1, false);
    ASSERT_TRUE(over.Resize(6));
    EXPECT_TRUE(over.ownsStorage);
    EXPECT_EQ(Hex(over), "010203040000");
}

TEST(BufferCopy, ClipsToTheSourceAndWrapsOrGrowsTheDestination) {
    struct Case {
        const char* name;
        int32_t destinationType;
        int32_t destinationSize;
        int32_t sourceOffset, count, destinationOffset;
        const char* expected;  // the destination's bytes afterwards
    };
    const Case cases[] = {
        {"ten bytes of four into a grow buffer", buffer_grow, 2, 0, 10, 0, "61626364"},
        {"into a wrap buffer round the end", buffer_wrap, 3, 0, 10, 2, "626364"},
        {"into a fixed buffer at its size", buffer_fixed, 4, 0, 4, 4, "00000000"},
        {"into a fixed buffer, cut at its end", buffer_fixed, 4, 1, -1, 2, "00006263"},
        {"a negative destination offset starts at 0", buffer_fixed, 4, 2, 2, -5, "63640000"},
        {"a negative source offset starts at 0", buffer_fixed, 4, -3, 1, 1, "00610000"},
        {"a source offset past the end reads from its last byte", buffer_fixed, 4, 9, 2, 0, "64000000"},
        {"a source offset at the end reads its last byte", buffer_fixed, 4, 4, -1, 1, "00640000"},
        {"a grow destination grows to exactly offset + n", buffer_grow, 1, 0, 3, 2, "0000616263"},
    };
    for (const Case& c : cases) {
        Buffer_Standard source(4, buffer_fixed, 1);
        Put(source, "abcd");
        Buffer_Standard destination(c.destinationSize, c.destinationType, 1);
        source.Copy(c.sourceOffset, c.count, &destination, c.destinationOffset);
        EXPECT_EQ(Hex(destination), c.expected) << c.name;
    }
    // A wrap source runs round its end into the destination.
    Buffer_Standard ring(4, buffer_wrap, 1);
    Put(ring, "abcd");
    Buffer_Standard out(6, buffer_fixed, 1);
    ring.Copy(3, 6, &out, 0);
    EXPECT_EQ(Hex(out), "646162636461");
    EXPECT_EQ(out.usedSize, 6);
}

TEST(BufferCopy, MemoryCopiesGiveTheEndOffsetOrMinusOne) {
    const uint8_t source[4] = {1, 2, 3, 4};
    Buffer_Standard wrap(3, buffer_wrap, 1);
    // Far more bytes than the ring holds: only the last turn stays, and the end offset is reduced.
    EXPECT_EQ(Buffer_CopyFromMemory(&wrap, source, 4, 0, -1, 2, false, true, false), 0);
    EXPECT_EQ(Hex(wrap), "020304");
    EXPECT_EQ(Buffer_CopyFromMemory(&wrap, source, 4, 0, 2000000000, 0, false, true, true),
              static_cast<int32_t>(2000000000 % 3));
    EXPECT_EQ(Buffer_CopyFromMemory(&wrap, nullptr, 4, 0, 1, 0, false, false, false), -1);
    EXPECT_EQ(Buffer_CopyFromMemory(&wrap, source, 0, 0, 1, 0, false, false, false), -1);
    uint8_t block[5] = {};
    EXPECT_EQ(Buffer_CopyToMemory(block, 5, source, 4, 1, -1, 3, false, false), 5);
    EXPECT_EQ(cltest::ToHex(block, 5), "0000000203");
    EXPECT_EQ(Buffer_CopyToMemory(block, 5, source, 4, 0, 3, 4, true, false), 2);
    EXPECT_EQ(cltest::ToHex(block, 5), "0203000201");
    EXPECT_EQ(Buffer_CopyToMemory(block, 5, source, 4, 0, 1, 5, false, false), -1);
    // A source offset past the end is clamped to the last byte, with the count cut to the one byte left.
    EXPECT_EQ(Buffer_CopyToMemory(block, 5, source, 4, 9, 3, 1, false, false), 2);
    EXPECT_EQ(cltest::ToHex(block, 5), "0204000201");
    Buffer_Standard fixed(3, buffer_fixed, 1);
    EXPECT_EQ(Buffer_CopyFromMemory(&fixed, source, 4, 6, 2, 0, false, false, false), 1);
    EXPECT_EQ(Hex(fixed), "040000");
}

TEST(BufferFill, ValuesAtAlignedOffsetsWithZeroGaps) {
    struct Case {
        const char* name;
        int32_t type, size, alignment, offset, length, stride;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {"u32 over ten bytes", buffer_fixed, 10, 4, 0, 10, -1, 1, "01000000010000000000"},
        {"u8 from an unaligned offset", buffer_fixed, 6, 2, 1, 5, -1, 7, "000007000700"},
        {"the whole buffer", buffer_fixed, 4, 1, 0, -1, -1, 9, "09090909"},
        {"cut at the end", buffer_fixed, 4, 2, 2, 100, -1, 5, "00000500"},
        {"a negative offset fills nothing", buffer_fixed, 4, 1, -1, 2, -1, 5, "00000000"},
        {"round the end of a wrap buffer", buffer_wrap, 6, 1, 4, 6, -1, 0x0201, "010201020102"},
        {"stride mode without padding", buffer_fixed, 8, 1, 0, 8, 3, 0x0201, "0102ee0102ee0102"},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, c.type, c.alignment);
        if (c.stride > 0) memset(b.data, 0xee, size_t(c.size));
        const int32_t valueType = c.value > 255 ? buffer_u16 : (c.alignment == 4 ? buffer_u32 : buffer_u8);
        Val v = R(c.value);
        b.Fill(c.offset, c.length, valueType, &v.v, c.stride, c.stride <= 0);
        EXPECT_EQ(Hex(b), c.expected) << c.name;
    }
    // Strings fill their text and NUL; u64, f16 and a string type without text fill nothing.
    Buffer_Standard b(7, buffer_fixed, 1);
    Val text = S("ab");
    b.Fill(0, -1, buffer_string, &text.v, -1, true);
    EXPECT_EQ(Hex(b), "61620061620000");
    Val number = R(1);
    for (int32_t type : {int32_t(buffer_u64), int32_t(buffer_f16), int32_t(buffer_text), 42}) {
        Buffer_Standard untouched(3, buffer_fixed, 1);
        untouched.Fill(0, -1, type, &number.v, -1, true);
        EXPECT_EQ(Hex(untouched), "000000") << type;
    }
    Val empty = S("");
    Buffer_Standard none(3, buffer_fixed, 1);
    none.Fill(0, -1, buffer_text, &empty.v, -1, true);
    EXPECT_EQ(Hex(none), "000000");
}

// Base64 and the digests of regions agree with Python's base64 and hashlib.
TEST(BufferDigests, Base64MD5AndSHA1OfRegionsAgreeWithPython) {
    const std::vector<uint8_t> bytes = cltest::RandomBytes(1000, 7);
    struct Region {
        int32_t type, size, offset, length;
    };
    const Region regions[] = {
        {buffer_fixed, 1000, 0, -1}, {buffer_fixed, 1000, 10, 100}, {buffer_fixed, 1000, -20, 5},
        {buffer_fixed, 1000, 990, 500}, {buffer_fixed, 1000, 5000, 3}, {buffer_fixed, 1000, 3, 0},
        {buffer_fixed, 1000, 5000, 0}, {buffer_wrap, 4, 2, 0}, {buffer_wrap, 4, 2, 4}, {buffer_wrap, 7, -3, 30},
        {buffer_wrap, 1000, 999, -1},
    };
    // The bytes each region covers, by the clipping and wrapping rules; Python digests those.
    std::ostringstream input;
    std::vector<std::string> coveredList;
    for (const Region& r : regions) {
        std::string covered;
        const int64_t n = r.length < 0 ? r.size : r.length;
        if (r.type == buffer_wrap) {
            for (int64_t i = 0; i < n; ++i) covered += char(bytes[size_t(Buffer_Modulo(r.offset + i, r.size))]);
        } else {
            const int64_t start = std::clamp<int64_t>(r.offset, 0, r.size - 1);
            for (int64_t i = start; i < std::min<int64_t>(start + n, r.size); ++i) covered += char(bytes[size_t(i)]);
        }
        input << "x" << cltest::ToHex(covered.data(), covered.size()) << "\n";
        coveredList.push_back(covered);
    }
    const std::string program = R"(
import base64, hashlib, sys
for line in sys.argv[1].split():
    data = bytes.fromhex(line[1:])
    print('x' + base64.b64encode(data).decode(), hashlib.md5(data).hexdigest(), hashlib.sha1(data).hexdigest())
)";
    std::istringstream lines(cltest::RunPython(program, {input.str()}));
    for (size_t k = 0; k < std::size(regions); ++k) {
        const Region& r = regions[k];
        const std::string& covered = coveredList[k];
        std::string base64, md5, sha1;
        ASSERT_TRUE(lines >> base64 >> md5 >> sha1);
        Buffer_Standard b(r.size, r.type, 1);
        b.WriteBytes(bytes.data(), 1, r.size);
        Val digest;
        b.MD5(&digest.v, r.offset, r.length);
        const std::string where = "region " + std::to_string(r.offset) + "+" + std::to_string(r.length);
        EXPECT_EQ(Show(digest), "\"" + md5 + "\"") << where;
        b.SHA1(&digest.v, r.offset, r.length);
        EXPECT_EQ(Show(digest), "\"" + sha1 + "\"") << where;
        if (r.type == buffer_fixed) {
            b.Base64Encode(&digest.v, r.offset, r.length);
            EXPECT_EQ("x" + std::string(RValue_GetCString(&digest.v)), base64) << where;
            // Python's text decodes back into the region's bytes, followed by the zero bytes of the rule.
            Buffer_Standard decoded;
            ASSERT_TRUE(decoded.Base64Decode(base64.c_str() + 1, 0, -1));
            const size_t textLength = base64.size() - 1;
            EXPECT_EQ(decoded.size, int32_t(textLength * 3 / 4 + 4)) << where;
            const std::string zeros(textLength * 3 / 4 + 4 - covered.size(), '\0');
            EXPECT_EQ(Hex(decoded), cltest::ToHex((covered + zeros).data(), covered.size() + zeros.size())) << where;
        }
    }
}

TEST(BufferDigests, EmptyBuffersAndNullOutValuesDoNothing) {
    Buffer_Standard empty(0, buffer_fixed, 1);
    Val out = R(5);
    empty.MD5(&out.v, 0, -1);
    empty.SHA1(&out.v, 0, -1);
    EXPECT_EQ(Show(out), "5");
    empty.MD5(nullptr, 0, -1);
    empty.Base64Encode(&out.v, 0, -1);
    EXPECT_EQ(Show(out), "\"\"");
    EXPECT_FALSE(empty.Base64Decode(nullptr, 0, -1));
}

using BufferFiles = BufferFileTest;

TEST_F(BufferFiles, SaveWritesTheRegionIntoTheSaveAreaAndLoadPrefersIt) {
    Buffer_Standard b(6, buffer_fixed, 1);
    Put(b, "abcdef");
    ASSERT_TRUE(b.Save("sub/whole.bin", 0, -1));
    EXPECT_EQ(cltest::ReadFile(V + "sub/whole.bin"), "abcdef");
    ASSERT_TRUE(b.Save("part.bin", 4, 10));
    EXPECT_EQ(cltest::ReadFile(V + "part.bin"), "ef");
    // A name climbing out of the save area never lands outside it.
    b.Save("../../../escape.bin", 0, 1);
    EXPECT_FALSE(fs::exists(root + "/escape.bin"));

    cltest::WriteFile(G + "both.bin", "bundle");
    cltest::WriteFile(V + "both.bin", "SAVE");
    cltest::WriteFile(G + "only.bin", "0123456789");
    Buffer_Standard into(8, buffer_fixed, 1);
    ASSERT_TRUE(into.Load("both.bin", 0, -1, 0));
    EXPECT_EQ(Hex(into, 0, 4), cltest::ToHex("SAVE", 4));
    ASSERT_TRUE(into.Load("only.bin", 3, 4, 2));
    EXPECT_EQ(Hex(into), cltest::ToHex("SA3456\0\0", 8));
    // A fixed buffer takes what fits; a grow buffer grows.
    Buffer_Standard grow(2, buffer_grow, 1);
    ASSERT_TRUE(grow.Load("only.bin", 0, -1, 1));
    EXPECT_EQ(grow.size, 11);
}

TEST_F(BufferFiles, AddressesMissingFilesAndDamagedFilesLoadNothing) {
    // Files whose names an address would resolve to exist: addresses are refused before any lookup,
    // and only the lower-case prefixes are addresses.
    fs::create_directories(G + "https:");
    fs::create_directories(G + "HTTPS:");
    cltest::WriteFile(G + "https:/x", "lower");
    cltest::WriteFile(G + "HTTPS:/x", "UP");
    Buffer_Standard b(4, buffer_fixed, 1);
    EXPECT_FALSE(b.Load("https://x", 0, -1, 0));
    EXPECT_FALSE(b.Load("http://example.invalid/x", 0, -1, 0));
    EXPECT_TRUE(b.Load("HTTPS://x", 0, -1, 0));
    EXPECT_EQ(Hex(b), cltest::ToHex("UP\0\0", 4));
    memset(b.data, 0, 4);
    EXPECT_FALSE(b.Load("missing.bin", 0, -1, 0));
    // A folder is no buffer file, nor a link that leads out of the game folder.
    fs::create_directories(G + "folder.bin");
    EXPECT_FALSE(b.Load("folder.bin", 0, -1, 0));
    cltest::WriteFile(root + "/secret.bin", "secret");
    fs::create_symlink(root + "/secret.bin", G + "link.bin");
    EXPECT_FALSE(b.Load("link.bin", 0, -1, 0));
    // A source offset past the file's end loads its last byte.
    cltest::WriteFile(G + "short.bin", "xyz");
    EXPECT_TRUE(b.Load("short.bin", 50, 2, 0));
    EXPECT_EQ(Hex(b), "7a000000");
}

}  // namespace
