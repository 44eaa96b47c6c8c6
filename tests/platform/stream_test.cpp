// Memory stream: growth, typed values, blocks, hex text, files and zlib sections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/permitted_paths.h"
#include "platform/stream.h"
#include "support/test_support.h"
#include "platform/platform_state.h"

namespace {

// The end defaults to the stream's size, not its position, and the buffer is read directly, so the
// position does not move and bytes beyond it show too. The digits come out in lower case, unlike
// those of Hex.
std::string Bytes(const CStream& s, int64_t from = 0, int64_t to = -1) {
    if (to < 0) to = s.GetSize();
    return cltest::ToHex(s.GetBuffer() + from, static_cast<size_t>(to - from));
}

// An empty stream may have a null buffer, as after loading a missing file, so that case returns
// before a string is built from the pointer.
std::string Contents(const CStream& s) {
    if (s.GetSize() <= 0) return "";
    return std::string(reinterpret_cast<const char*>(s.GetBuffer()), static_cast<size_t>(s.GetSize()));
}

// A stream holding exactly these bytes, at position 0.
void Fill(CStream& s, const std::string& bytes) {
    // Write starts at the current position and a first write into an empty stream sets the size to
    // exactly its length, so the stream passed in has to be empty for the size to match the bytes.
    // An empty text writes nothing.
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
}

// A block: its integer length field, then the bytes (which need not be that long).
std::string WithLength(int32_t n, const std::string& bytes) {
    std::string out(4, '\0');
    // The length goes in low byte first: 3 becomes 03 00 00 00 and -5 becomes FB FF FF FF. The
    // cast to unsigned keeps the shift of a negative length well defined.
    for (int i = 0; i < 4; i++) out[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(n) >> (8 * i));
    return out + bytes;
}

// Goes through ConvertToHex, which covers the bytes from 0 up to the position and returns how many
// bytes it converted, two digits each. When there is nothing to convert the text stays null and
// the count must be 0. The text belongs to the caller and is released with CL_FREE.
std::string Hex(CStream& s) {
    char* text = nullptr;
    int64_t n = s.ConvertToHex(&text);
    std::string out = text ? text : "(null)";
    EXPECT_EQ(text ? static_cast<int64_t>(strlen(text)) : 0, n * 2);
    CL_FREE(text);
    return out;
}

}  // namespace

TEST(Stream, WritesGrowByDoubling) {
    CStream s(0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    // Each integer takes 4 bytes. The fourth ends exactly at 16 and still fits, so the size
    // doubles to 32 only with the fifth, which leaves the position at 20 and 12 unused bytes
    // behind it.
    const int64_t sizes[] = {4, 8, 16, 16, 32};
    for (int64_t expected : sizes) {
        s.WriteInteger(1);
        EXPECT_EQ(s.GetSize(), expected) << "after position " << s.GetPosition();
    }
    EXPECT_EQ(Bytes(s, 0, 8), "0100000001000000");
    EXPECT_EQ(Bytes(s, 20), std::string(24, '0')) << "growth reads as zero";

    CStream t(0);
    EXPECT_EQ(t.Write("abc", 3), 3);
    EXPECT_EQ(t.Write("d", 1), 1);
    // The first write sets the size to 3; the fourth byte no longer fits, so 3 doubles to 6 while
    // the position stands at 4.
    EXPECT_EQ(t.GetSize(), 6);
    EXPECT_EQ(t.GetPosition(), 4);
    EXPECT_EQ(Hex(t), "61626364") << "hex stops at the position, not the size";

    // A stream made with a size starts zeroed at position 0. Writes without data or without length
    // change nothing, and Reserve only makes room: 12 bytes do not fit in 10, so the size doubles
    // to 20 and the position stays.
    CStream sized(10);
    EXPECT_EQ(sized.GetSize(), 10);
    EXPECT_EQ(Bytes(sized), std::string(20, '0'));
    EXPECT_EQ(sized.Write(nullptr, 4), 0);
    EXPECT_EQ(sized.Write("x", 0), 0);
    EXPECT_EQ(sized.Reserve(0), 0);
    EXPECT_EQ(sized.Reserve(12), 12);
    EXPECT_EQ(sized.GetSize(), 20);
    EXPECT_EQ(sized.GetPosition(), 0);
}

TEST(Stream, GrowthAfterHexShrinkIsZero) {
    // The memory manager never shrinks a block, so the old bytes are still behind the new size.
    CStream s(0);
    // Leaves AA BB CC DD EE FF in the block before the second text cuts the size to 1. Writing at
    // position 3 then uncovers bytes 1 and 2, which would read as BB CC if growth did not clear
    // them.
    s.ConvertFromHex("AABBCCDDEEFF");
    s.ConvertFromHex("11");
    ASSERT_EQ(s.GetSize(), 1);
    s.Seek(3, 0);
    s.Write("\x22", 1);
    EXPECT_EQ(Bytes(s), "11000022");
}

TEST(Stream, WriteBeyondTheSizeZeroFillsTheGap) {
    CStream s(0);
    s.WriteInteger(-1);
    // The integer made the size 4. Two bytes at position 10 need 12, more than the doubled 8, so
    // the size becomes exactly 12 and bytes 4 to 9 are the gap.
    s.Seek(10, 0);
    s.Write("\x5A\x5B", 2);
    EXPECT_EQ(s.GetSize(), 12);
    EXPECT_EQ(Bytes(s), "ffffffff0000000000005a5b");
}

// Pins the byte layout against an independent encoder: little-endian without padding, booleans as
// 4-byte integers, and text as a byte length followed by the bytes with no terminator. The
// accented text counts 6 bytes, since the length is in bytes and not characters. A null text and
// an empty one both write just a zero length.
TEST(Stream, TypedValuesMatchPythonStruct) {
    CStream s(0);
    s.WriteInteger(101);
    s.WriteInteger(-2);
    s.WriteInteger(INT32_MIN);
    s.WriteReal(1.5);
    s.WriteReal(-0.0);
    s.WriteReal(1e300);
    s.WriteBoolean(true);
    s.WriteBoolean(false);
    s.WriteString("h\xC3\xA9llo");
    s.WriteString(nullptr);
    s.WriteString("");
    std::string expected = cltest::RunPython(
        "import struct\n"
        "t = 'h\\u00e9llo'.encode()\n"
        "print(struct.pack('<iiiddd ii i%ds ii' % len(t), 101, -2, -2**31, 1.5, -0.0, 1e300, 1, 0,\n"
        "      len(t), t, 0, 0).hex().upper())\n");
    // Hex stops at the position, so the spare room left by doubling is not compared. The added
    // newline matches the one Python's print writes.
    EXPECT_EQ(Hex(s) + "\n", expected);

    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), 101);
    EXPECT_EQ(s.ReadInteger(), -2);
    EXPECT_EQ(s.ReadInteger(), INT32_MIN);
    EXPECT_EQ(s.ReadReal(), 1.5);
    double negZero = s.ReadReal();
    // -0.0 compares equal to 0.0, so only the sign bit shows that the sign survived.
    EXPECT_TRUE(negZero == 0.0 && std::signbit(negZero));
    EXPECT_EQ(s.ReadReal(), 1e300);
    EXPECT_TRUE(s.ReadBoolean());
    EXPECT_FALSE(s.ReadBoolean());
    char* text = nullptr;
    // ReadString hands back a terminated copy that the caller frees, although the stream itself
    // holds no terminator.
    s.ReadString(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "h\xC3\xA9llo");
    CL_FREE(text);
    int64_t before = s.GetPosition();
    EXPECT_EQ(s.ReadStringAlloc(), nullptr) << "a zero length gives null";
    EXPECT_EQ(s.GetPosition(), before + 4) << "and consumes only the length";
    EXPECT_EQ(s.ReadStringAlloc(), nullptr);

    // Any non-zero integer is true.
    CStream b(0);
    // These bytes are the integer 256. Its lowest byte is zero, so a reader that looked at one
    // byte only would answer false.
    Fill(b, std::string("\x00\x01\x00\x00", 4));
    EXPECT_TRUE(b.ReadBoolean());
}

TEST(Stream, TypedReadsNearTheEnd) {
    // Missing bytes read as zero; the position moves by the width all the same.
    CStream s(0);
    // Two bytes are there and four are wanted: 34 12 00 00 gives 0x1234, and the position goes to
    // 4, already past the size of 2.
    Fill(s, std::string("\x34\x12", 2));
    EXPECT_EQ(s.ReadInteger(), 0x1234);
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(s.ReadInteger(), 0) << "past the size";
    EXPECT_EQ(s.GetPosition(), 8);
    EXPECT_EQ(s.ReadReal(), 0.0);
    EXPECT_EQ(s.GetPosition(), 16);
    EXPECT_FALSE(s.ReadBoolean());

    CStream r(0);
    Fill(r, std::string("\x00\x00\x00\x00\x00\x00\xF0", 7));
    uint64_t bits = 0x00F0000000000000ull;  // the missing top byte reads as zero
    double expected;
    // The expected number is built from its bit pattern, with F0 as the seventh byte and zero as
    // the eighth, the highest in little-endian order.
    memcpy(&expected, &bits, sizeof expected);
    EXPECT_EQ(r.ReadReal(), expected);
    EXPECT_EQ(r.GetPosition(), 8);

    // Text lengths: none left, a damaged length far beyond the data, a negative one.
    CStream none(0);
    Fill(none, "ab");
    // At the end of the data the length itself reads as zero, which gives null like any zero
    // length.
    none.Seek(2, 0);
    EXPECT_EQ(none.ReadStringAlloc(), nullptr);
    CStream damaged(0);
    // The length reads as 0x7FFFFFFF but only 3 bytes follow. The text is cut to those, and the
    // position stops at 4 + 3 = 7 instead of moving by the claimed length.
    Fill(damaged, std::string("\xFF\xFF\xFF\x7Fxyz", 7));
    char* text = damaged.ReadStringAlloc();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "xyz");
    EXPECT_EQ(damaged.GetPosition(), 7);
    CL_FREE(text);
    CStream negative(0);
    // FE FF FF FF is the length -2.
    Fill(negative, std::string("\xFE\xFF\xFF\xFFxyz", 7));
    EXPECT_EQ(negative.ReadStringAlloc(), nullptr);
}

TEST(Stream, ReadCopiesWhatIsLeft) {
    CStream s(0);
    Fill(s, "abcdef");
    char out[8] = {};
    EXPECT_EQ(s.Read(out, 4), 4);
    EXPECT_EQ(s.Read(out, 4), 2);
    // The second read finds only "ef" and overwrites the first two bytes, so "cd" from the first
    // read remains. Unlike the typed reads, Read moves the position only by what it copied.
    EXPECT_EQ(std::string(out, 4), "efcd");
    EXPECT_EQ(s.GetPosition(), 6);
    EXPECT_EQ(s.Read(out, 4), 0);
    s.SetPosition(0);
    // A null target or a negative length copies nothing and leaves the position alone, even with
    // data available.
    EXPECT_EQ(s.Read(nullptr, 4), 0);
    EXPECT_EQ(s.ReadData(out, -3), 0);
    EXPECT_EQ(s.GetPosition(), 0);
}

TEST(Stream, SeekAndPositionWrapIn32Bits) {
    // Origin 0 counts from the start, 1 from the current position and 2 from the size, here 8, so
    // -4 gives 4. Another origin such as 7 leaves the position as it was. Results are cut to
    // signed 32 bits: 0x100000005 becomes 5 and 0x7FFFFFFF + 1 becomes INT32_MIN. Negative
    // positions are kept, not clamped.
    struct Case { int64_t start, offset; int origin; int64_t expected; } cases[] = {
        {3, 5, 0, 5},   {3, 5, 1, 8},   {3, -4, 2, 4},  {3, 5, 7, 3},
        {0, 0x100000005LL, 0, 5},       {0, 0xFFFFFFFFLL, 0, -1},
        {0x7FFFFFFF, 1, 1, INT32_MIN},  {3, -10, 1, -7},
    };
    for (const auto& c : cases) {
        CStream s(8);
        s.SetPosition(c.start);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(s.GetPosition(), c.expected);
    }
    CStream s(8);
    // SetPosition cuts to 32 bits in the same way as Seek.
    s.SetPosition(0x100000002LL);
    EXPECT_EQ(s.GetPosition(), 2);
}

TEST(Stream, NegativePositionNeitherReadsNorWrites) {
    CStream s(0);
    Fill(s, "abcdefgh");
    s.Seek(-4, 0);
    char out[4];
    EXPECT_EQ(s.Read(out, 4), 0);
    // The raw read left the position at -4, so this typed read moves it to 0 without returning any
    // of the data. That is why the position is set back before the write is tried.
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.GetPosition(), 0) << "the width still counts";
    s.Seek(-4, 0);
    EXPECT_EQ(s.Write("XXXX", 4), 0);
    EXPECT_EQ(s.GetPosition(), -4);
    char* hex = nullptr;
    // Converting stops at the position, so a negative one yields no bytes and no text.
    EXPECT_EQ(s.ConvertToHex(&hex), 0);
    EXPECT_EQ(hex, nullptr);
    EXPECT_EQ(Bytes(s), "6162636465666768");
}

TEST(Stream, HexText) {
    CStream s(0);
    // Digits of either case are accepted, while Hex gives upper case. Converting from hex leaves
    // the position at 0, so the tests move to the end before converting back.
    s.ConvertFromHex("0aFF");
    EXPECT_EQ(s.GetSize(), 2);
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(Bytes(s), "0aff");
    EXPECT_EQ(Hex(s), "(null)") << "position 0 gives nothing";
    s.Seek(0, 2);
    EXPECT_EQ(Hex(s), "0AFF");
    s.Seek(10, 0);
    EXPECT_EQ(Hex(s), "0AFF") << "a position past the size stops at the size";

    s.ConvertFromHex("");
    EXPECT_EQ(s.GetSize(), 2) << "an empty text leaves the stream";
    s.ConvertFromHex(nullptr);
    EXPECT_EQ(s.GetSize(), 2);
    s.ConvertFromHex("ABC");
    EXPECT_EQ(s.GetSize(), 1) << "an odd digit is no pair";
    EXPECT_EQ(Bytes(s), "ab");
    // Text without a valid pair empties the stream, whereas an empty or null text leaves it
    // untouched.
    s.ConvertFromHex("zz");
    EXPECT_EQ(s.GetSize(), 0);

    auto random = cltest::RandomBytes(300, 5);
    std::string upper = cltest::ToHex(random.data(), random.size());
    // ToHex writes lower case, so the digits are raised to match what the stream gives back.
    for (auto& c : upper) c = static_cast<char>(toupper(c));
    CStream r(0);
    r.ConvertFromHex(upper.c_str());
    r.Seek(0, 2);
    EXPECT_EQ(Hex(r), upper);
}

TEST(Stream, CopyFromBorrowsOrCopies) {
    CStream source(0);
    Fill(source, "0123456789abcdefghij");
    source.SetPosition(2);
    {
        // The inner scope ends the borrower's life before the source is checked again, so the
        // check after it covers both the write and the destruction of the borrower.
        CStream borrowed(0);
        EXPECT_EQ(borrowed.CopyFrom(&source, 10, true), 10);
        EXPECT_EQ(borrowed.GetSize(), 10);
        EXPECT_EQ(borrowed.GetPosition(), 10);
        // Borrowing shares the source's memory from its position on, so the source has to outlive
        // a stream that is still borrowed. The borrower stands at its end and the source moves on
        // from 2 to 12.
        EXPECT_EQ(borrowed.GetBuffer(), source.GetBuffer() + 2);
        EXPECT_EQ(source.GetPosition(), 12);
        // Growing a borrowed stream moves its bytes to a buffer of its own.
        borrowed.Write("XY", 2);
        // Had the write gone into the shared memory, XY would have replaced "cd" in the source.
        EXPECT_TRUE(!borrowed.IsBorrowed());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(borrowed.GetBuffer()), 12), "23456789abXY");
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(source.GetBuffer()), 20), "0123456789abcdefghij");

    // Borrowing more than is left takes what is left; a heap stream deleted leaves the source alone.
    auto* tail = new CStream(0);
    // The source stands at 12 of 20, so 8 bytes are left. Its position still moves by the full 100
    // asked for, which gives the 112 checked below.
    EXPECT_EQ(tail->CopyFrom(&source, 100, true), 8);
    EXPECT_EQ(tail->GetSize(), 8);
    CStream_Delete(tail);
    CStream_Delete(nullptr);
    EXPECT_EQ(source.GetPosition(), 112);

    // Copying appends at this stream's position.
    CStream copy(0);
    copy.Write(">", 1);
    source.SetPosition(18);
    // From 18 only "ij" is left of the 5 bytes asked for. The return value counts the copied
    // bytes, while the source position moves by the requested length to 23.
    EXPECT_EQ(copy.CopyFrom(&source, 5, false), 2);
    EXPECT_EQ(source.GetPosition(), 23);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.GetBuffer()), 3), ">ij");

    // Length 0: the whole source buffer, and the source ends at its size.
    CStream whole(0);
    source.SetPosition(5);
    // The source position of 5 is ignored here: all 20 bytes are taken from the start.
    EXPECT_EQ(whole.CopyFrom(&source, 0, false), 20);
    EXPECT_EQ(source.GetPosition(), 20);
    EXPECT_EQ(whole.GetSize(), 20);

    // A negative length takes nothing and leaves the source where it was.
    source.SetPosition(4);
    EXPECT_EQ(whole.CopyFrom(&source, -3, false), 0);
    EXPECT_EQ(source.GetPosition(), 4);
}

TEST(Stream, SubStreamsAndSkippedBlocks) {
    // {block length field, bytes after it, expected sub-stream, position afterwards}
    struct Case { int32_t length; std::string data; std::string sub; int64_t position; } cases[] = {
        {3, "abcdef", "abc", 7},
        {10, "abc", "abc", 14},   // the stream ends early
        {-5, "abc", "", 4},       // damaged length
    };
    for (const auto& c : cases) {
        CStream s(0);
        Fill(s, WithLength(c.length, c.data));
        CStream* sub = s.ReadSubStream();
        // Even a damaged length gives a stream, merely an empty one, and the caller owns it.
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->GetPosition(), 0);
        EXPECT_EQ(Contents(*sub), c.sub);
        EXPECT_EQ(s.GetPosition(), c.position) << c.length;
        delete sub;

        s.SetPosition(0);
        // Skipping has to land where reading the block does, so that both ways of passing a block
        // stay in step.
        EXPECT_EQ(s.SkipBlock(), c.position) << c.length;
    }
}

// Files outside the game folder are readable only when the player picked them; the tests'
// temporary folders stand in for such a pick.
struct AllowReading {
    explicit AllowReading(const cltest::TempDir& dir) {
        // The last argument makes the entry cover what lies inside the folder, not just the path
        // itself.
        FileWhitelist_Add(g_Platform.PermittedReadPaths, dir.path().c_str(), true);
    }
    // Done in the destructor so that a failed ASSERT, which returns from the test early, does not
    // leave the permission in the global state for the next test.
    ~AllowReading() { PermittedPaths_Reset(); }
};

TEST(Stream, LoadFromFileKeepsTheBytesFromTheOffset) {
    cltest::TempDir dir;
    AllowReading allow(dir);
    std::string path = dir / "data.bin";
    cltest::WriteFile(path, "HEADERpayload");
    // The file has 13 bytes, so offset 12 keeps the final "d" and 13 keeps nothing. An offset past
    // the end or below zero also gives an empty stream.
    struct Case { int64_t offset; std::string bytes; } cases[] = {
        {0, "HEADERpayload"}, {6, "payload"}, {12, "d"}, {13, ""}, {99, ""}, {-1, ""},
    };
    for (const auto& c : cases) {
        CStream s(0);
        s.WriteInteger(7);  // replaced, position kept
        s.LoadFromFile(path.c_str(), c.offset);
        EXPECT_EQ(Contents(s), c.bytes) << c.offset;
        EXPECT_EQ(s.GetPosition(), 4);
    }
    CStream missing(16);
    // A file that cannot be found still replaces the old content: the 16 bytes are gone and the
    // buffer is null.
    missing.LoadFromFile((dir / "nothing.bin").c_str(), 0);
    EXPECT_EQ(missing.GetSize(), 0);
    EXPECT_EQ(missing.GetBuffer(), nullptr);
}

// ---- compressed sections ----

namespace {

// A stream holding the bytes of a file, position 0.
void LoadBytes(CStream& s, const std::string& bytes) {
    // Writing over a longer old buffer would leave its size and tail in place, so the buffer goes
    // first.
    s.FreeBuffer();
    Fill(s, bytes);
}

std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Data that compresses well but spans several 16 KiB steps on both sides.
std::string Compressible(size_t n) {
    std::string out;
    auto noise = cltest::RandomBytes(n, 3);
    // In each run of 97 bytes the first 90 follow a repeating seven-letter pattern and the last 7
    // are noise, so 200000 bytes hold 14427 noise bytes. The fixed seed gives the same data on
    // each run.
    for (size_t i = 0; i < n; i++) out += static_cast<char>(i % 97 < 90 ? 'a' + i % 7 : noise[i]);
    return out;
}

}  // namespace

TEST(StreamZlib, PythonSectionsDecode) {
    cltest::TempDir dir;
    AllowReading allow(dir);
    const std::pair<std::string, std::string> inputs[] = {
        {"empty", ""},
        {"one", "Q"},
        {"random", Str(cltest::RandomBytes(1000, 9))},
        {"long", Compressible(200000)},
        {"incompressible", Str(cltest::RandomBytes(70000, 4))},
    };
    std::vector<std::string> files;  // pairs of input and section file, all compressed in one Python run
    for (const auto& [name, data] : inputs) {
        files.push_back(dir / name);
        // Input and section paths alternate because the script pairs its arguments by taking every
        // second one.
        files.push_back(dir / (name + ".z"));
        cltest::WriteFile(files[files.size() - 2], data);
    }
    int status = 0;
    // A section is a 4-byte length followed by that many bytes of zlib data. The 0x7777 written
    // behind it serves as a marker: reading it back shows that the decoder left the stream exactly
    // at the section's end.
    cltest::RunPython(
        "import sys, struct, zlib\n"
        "for src, dst in zip(sys.argv[1::2], sys.argv[2::2]):\n"
        "    d = zlib.compress(open(src, 'rb').read())\n"
        "    open(dst, 'wb').write(struct.pack('<i', len(d)) + d + struct.pack('<i', 0x7777))\n",
        files, &status);
    ASSERT_EQ(status, 0);
    for (const auto& [name, data] : inputs) {
        std::string out = dir / (name + ".z");
        CStream s(0);
        s.LoadFromFile(out.c_str(), 0);
        // Even empty input compresses to a header and a checksum, so there are always bytes after
        // the length field.
        ASSERT_GT(s.GetSize(), 4);
        CStream* unpacked = ZDecompressStream(&s);
        ASSERT_NE(unpacked, nullptr) << name;
        EXPECT_EQ(unpacked->GetPosition(), 0);
        // The size has to be the exact unpacked length. Spare room from doubling would count as
        // content here.
        EXPECT_EQ(unpacked->GetSize(), static_cast<int64_t>(data.size())) << name;
        EXPECT_TRUE(Contents(*unpacked) == data) << name;
        EXPECT_EQ(s.ReadInteger(), 0x7777) << "the position ends just past the section";
        delete unpacked;
    }
}

TEST(StreamZlib, CompressedSectionsDecodeInPython) {
    cltest::TempDir dir;
    const std::string inputs[] = {"", "x", Str(cltest::RandomBytes(1000, 21)), Compressible(100000),
                                  Str(cltest::RandomBytes(50000, 22))};
    // Every section is written first, then one Python run checks them all and prints one verdict per file.
    std::vector<std::string> files;
    // The streams are kept after the first loop because the second one decodes the same sections
    // with ZDecompressStream.
    std::vector<std::unique_ptr<CStream>> written;
    int index = 0;
    for (const auto& data : inputs) {
        CStream source(0);
        Fill(source, data);
        // Compress has to take the whole source and not just what follows the position. For the
        // two shortest inputs, position 3 even lies past the end.
        source.SetPosition(3);
        written.push_back(std::make_unique<CStream>(0));
        CStream& s = *written.back();
        // These 4 bytes put the length field at offset 4 and the compressed data at offset 8, the
        // offsets the script uses. They also show that Compress writes at the current position
        // rather than at the start.
        s.WriteInteger(-9);  // something before the section
        s.Compress(&source);
        s.WriteInteger(0x7777);
        EXPECT_EQ(source.GetPosition(), 3) << "the source position is kept";

        std::string path = dir / ("c" + std::to_string(index++));
        cltest::WriteFile(path + ".src", data);
        // Only the bytes up to the position are saved, since the buffer may be larger after
        // doubling.
        cltest::WriteFile(path, std::string(reinterpret_cast<const char*>(s.GetBuffer()),
                                            static_cast<size_t>(s.GetPosition())));
        files.push_back(path);
        files.push_back(path + ".src");
    }
    int status = 0;
    // The section's length may include zero bytes after the end of the zlib data, so the script
    // accepts leftovers if they are all zero. A failed assertion becomes that file's verdict and
    // the next file is still checked; another exception ends the run with a non-zero status.
    std::string verdicts = cltest::RunPython(
        "import sys, struct, zlib\n"
        "def check(path, source):\n"
        "    b = open(path, 'rb').read()\n"
        "    n, = struct.unpack_from('<i', b, 4)\n"
        "    z = zlib.decompressobj()\n"
        "    d = z.decompress(b[8:8 + n])\n"
        "    assert z.eof and z.unused_data.count(0) == len(z.unused_data), 'bad section'\n"
        "    assert struct.unpack_from('<i', b, 8 + n) == (0x7777,), 'bad length'\n"
        "    assert d == open(source, 'rb').read(), 'different bytes'\n"
        "for path, source in zip(sys.argv[1::2], sys.argv[2::2]):\n"
        "    try:\n"
        "        check(path, source)\n"
        "        print('ok')\n"
        "    except AssertionError as e:\n"
        "        print(e)\n",
        files, &status);
    EXPECT_EQ(status, 0) << verdicts;
    index = 0;
    for (const auto& data : inputs) {
        const size_t end = verdicts.find('\n');
        // Takes one line off the front of the verdicts. If the script stopped early, the remaining
        // inputs get an empty string and fail the comparison one by one.
        const std::string out = verdicts.substr(0, end == std::string::npos ? verdicts.size() : end + 1);
        verdicts.erase(0, out.size());
        index++;
        EXPECT_EQ(out, "ok\n") << "input " << index;

        // And back through our own reader.
        CStream& s = *written[static_cast<size_t>(index - 1)];
        // Back to the length field, just behind the leading integer.
        s.SetPosition(4);
        CStream* unpacked = ZDecompressStream(&s);
        ASSERT_NE(unpacked, nullptr);
        EXPECT_TRUE(Contents(*unpacked) == data);
        EXPECT_EQ(s.ReadInteger(), 0x7777);
        CStream_Delete(unpacked);
    }
}

TEST(StreamZlib, DamagedSectionsGiveNull) {
    std::string data = Compressible(60000);
    CStream source(0);
    Fill(source, data);
    CStream good(0);
    good.Compress(&source);
    good.SetPosition(0);
    const int32_t length = good.ReadInteger();
    // Skips the 4-byte length field, so that each case below can put its own length in front.
    std::string section(reinterpret_cast<char*>(good.GetBuffer()) + 4, static_cast<size_t>(length));
    size_t end = section.size();
    while (end > 0 && section[end - 1] == 0) end--;  // the compressed data proper

    std::string flipped = section;
    // Changes a byte in the middle of the compressed data and leaves the header and the length
    // intact.
    flipped[end / 2] = static_cast<char>(flipped[end / 2] ^ 0x55);
    std::string badSum = section;
    // The zlib format ends with a 4-byte checksum of the unpacked data, so this damages the
    // checksum alone.
    badSum[end - 1] = static_cast<char>(badSum[end - 1] ^ 1);
    std::string badHeader = section;
    // The low four bits of the first header byte name the compression method, which is 8 for
    // deflate; zero is no valid method.
    badHeader[0] = 0x00;
    // The first group makes length and data disagree or cuts the data short. Leaving out only the
    // last 4 bytes keeps all the compressed data but loses the checksum, and that must fail too.
    // In the partly present length, 10 00 reads as 16 with the missing bytes as zero, and no data
    // follows.
    const std::pair<const char*, std::string> cases[] = {
        {"length beyond the data", WithLength(length + 1, section)},
        {"cut, length kept", WithLength(length, section.substr(0, end / 3))},
        {"cut, length matching", WithLength(static_cast<int32_t>(end / 3), section.substr(0, end / 3))},
        {"cut before the checksum", WithLength(static_cast<int32_t>(end - 4), section.substr(0, end - 4))},
        {"flipped byte", WithLength(length, flipped)},
        {"bad checksum", WithLength(length, badSum)},
        {"bad header", WithLength(length, badHeader)},
        {"zero length", WithLength(0, section)},
        {"negative length", WithLength(-8, section)},
        {"huge length", WithLength(INT32_MAX, section)},
        {"length only, partly", std::string("\x10\x00", 2)},
        {"nothing", ""},
    };
    for (const auto& [name, bytes] : cases) {
        CStream s(0);
        LoadBytes(s, bytes);
        EXPECT_EQ(ZDecompressStream(&s), nullptr) << name;
    }
    EXPECT_EQ(ZDecompressStream(nullptr), nullptr);
}

TEST(StreamZlib, InflateResults) {
    // Raw deflate and a preset dictionary are not what sections hold.
    int status = 0;
    // Makes three forms of the same text: a complete zlib stream, raw deflate without header and
    // checksum, and a zlib stream that needs a dictionary the reader does not have.
    std::string hex = cltest::RunPython(
        "import zlib\n"
        "c = zlib.compressobj(wbits=-15); raw = c.compress(b'hello hello') + c.flush()\n"
        "c = zlib.compressobj(zdict=b'hello'); dic = c.compress(b'hello hello') + c.flush()\n"
        "print(zlib.compress(b'hello hello').hex(), raw.hex(), dic.hex())\n",
        {}, &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> parts;
    // Print puts a space between the parts and a newline after the last, so each part has a
    // separator behind it, which the loop relies on to move forward and finish.
    for (size_t at = 0; at < hex.size();) {
        size_t next = hex.find_first_of(" \n", at);
        parts.push_back(hex.substr(at, next - at));
        at = next + 1;
    }
    ASSERT_EQ(parts.size(), 3u);
    // In zlib's numbering 0 is success and -3 a data error. The missing dictionary is reported as
    // a data error as well, not under zlib's separate code for it.
    const std::pair<std::string, int> cases[] = {{parts[0], 0}, {parts[1], -3}, {parts[2], -3}};
    for (const auto& [text, expected] : cases) {
        CStream in(0), out(0);
        in.ConvertFromHex(text.c_str());
        EXPECT_EQ(CStream_Inflate(&in, &out), expected) << text;
        // After an error the output stream has to be empty, with no partly unpacked bytes left in
        // it.
        EXPECT_EQ(Contents(out), expected == 0 ? "hello hello" : "") << text;
    }
    CStream empty(0), out(0);
    EXPECT_EQ(CStream_Inflate(&empty, &out), -3) << "no data ends before the end of the compressed data";
}
