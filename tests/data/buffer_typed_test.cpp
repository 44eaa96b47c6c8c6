// Buffer types, alignment, the wrap phase, fast buffers and every data type's encoding against
// Python's struct module.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "data/buffer_fixture.h"

using namespace buffertest;

namespace {

// Returns the status of Write: 0 when the value went in, otherwise one of the kBuffer codes. The
// value is handed over as a real whatever the type, so the conversion is the buffer's work.
int32_t WriteReal(IBuffer& b, int32_t type, double value) {
    Val v = R(value);
    return b.Write(type, &v.v);
}

// Returns the real left in the value even when the read failed. A failed read leaves -3 there,
// which a signed type could also hold, so pass status where the two must be told apart.
double ReadReal(IBuffer& b, int32_t type, int32_t* status = nullptr) {
    Val out;
    int32_t s = b.Read(type, &out.v);
    if (status) *status = s;
    return out.v.val.real;
}

TEST(BufferAlignment, RoundsUpToAPowerOfTwoCappedAt1024) {
    const std::pair<int32_t, int32_t> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {3, 4}, {4, 4}, {5, 8}, {600, 1024},
                                                 {1024, 1024}, {5000, 1024}, {INT32_MAX, 1024}};
    // Values below 1 become 1, others go up to the next power of two (5 gives 8, 600 gives 1024),
    // and anything larger stops at 1024.
    for (auto [asked, rounded] : cases) EXPECT_EQ(Buffer_RoundAlignment(asked), rounded) << asked;
    Buffer_Standard b(10, buffer_fixed, 600);
    EXPECT_EQ(b.alignment, 1024);
    // The block's address is aligned too, not just the offsets inside it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 1024, 0u);
    // A fixed buffer counts its whole size as used from the start, before anything is written.
    EXPECT_EQ(b.usedSize, 10);
}

TEST(BufferTyped, AlignedWritesLeaveZeroGapsAndFixedBuffersRefuseWhatDoesNotFit) {
    Buffer_Standard aligned(16, buffer_fixed, 4);
    EXPECT_EQ(WriteReal(aligned, buffer_u8, 0xAB), 0);
    EXPECT_EQ(WriteReal(aligned, buffer_u32, 0x01020304), 0);
    // The u8 leaves the position at 1. The u32 moves up to offset 4, the next multiple of the
    // alignment, and ends at 8; bytes 1 to 3 stay zero and the value is stored low byte first.
    EXPECT_EQ(Hex(aligned, 0, 8), "ab00000004030201");
    EXPECT_EQ(aligned.position, 8);

    Buffer_Standard fixed(4, buffer_fixed, 1);
    EXPECT_EQ(WriteReal(fixed, buffer_u32, 1), 0);
    // The second u32 would need bytes 4 to 7 of a 4-byte buffer. It is refused as a whole: neither
    // the position nor the stored bytes change.
    EXPECT_EQ(WriteReal(fixed, buffer_u32, 2), kBufferNoRoom);
    EXPECT_EQ(fixed.position, 4);
    EXPECT_EQ(Hex(fixed), "01000000");

    // A read that does not fit gives -3 and leaves the position.
    Buffer_Standard reader(8, buffer_fixed, 1);
    // From offset 6 a u32 needs bytes 6 to 9, but the buffer ends after byte 7.
    reader.Seek(0, 6);
    int32_t status = 0;
    EXPECT_EQ(ReadReal(reader, buffer_u32, &status), -3.0);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(reader.position, 6);
}

TEST(BufferTyped, GrowBuffersDoubleUntilTheValueFitsAndNeverOverflow) {
    Buffer_Standard grow(1, buffer_grow, 8);
    EXPECT_EQ(WriteReal(grow, buffer_u8, 1), 0);
    EXPECT_EQ(WriteReal(grow, buffer_u8, 2), 0);
    // With alignment 8 the second byte goes to offset 8 and needs 9 bytes, so the size doubles
    // from 1 through 2, 4 and 8 to 16.
    EXPECT_EQ(grow.size, 16);
    EXPECT_EQ(Hex(grow, 0, 9), "010000000000000002");
    EXPECT_EQ(grow.position, 9);

    // From size 0 the first write takes exactly what it needs instead of doubling nothing for ever.
    Buffer_Standard empty(4, buffer_grow, 1);
    ASSERT_TRUE(empty.Resize(0));
    EXPECT_EQ(WriteReal(empty, buffer_f64, 1.5), 0);
    EXPECT_EQ(empty.size, 8);
    EXPECT_EQ(ReadReal(empty, buffer_f64), -3.0);  // the position is past the value
    EXPECT_EQ(empty.Seek(0, 0), 0);
    EXPECT_EQ(ReadReal(empty, buffer_f64), 1.5);

    // A position near the top of the int32 range cannot make the size wrap or ask for 2 GiB.
    Buffer_Standard far(8, buffer_grow, 1);
    // The seek alone does not grow the buffer. The write would end at INT32_MAX + 2, so the end
    // has to be worked out in more than 32 bits before it is compared.
    far.Seek(0, INT32_MAX - 2);
    EXPECT_EQ(WriteReal(far, buffer_u32, 7), kBufferNoRoom);
    EXPECT_EQ(far.size, 8);
    Buffer_Standard farAligned(8, buffer_grow, 1024);
    // Here the alignment step is what overflows: INT32_MAX - 100 rounded up to a multiple of 1024
    // is 2^31, one more than an int32 holds.
    farAligned.Seek(0, INT32_MAX - 100);
    EXPECT_EQ(WriteReal(farAligned, buffer_u8, 7), kBufferNoRoom);
    EXPECT_EQ(farAligned.size, 8);
    // WriteBytes answers with the amount written, so a refusal is 0 here and not an error code.
    EXPECT_EQ(far.WriteBytes("abcd", 1, 4), 0);
    EXPECT_EQ(far.size, 8);
}

TEST(BufferTyped, WrapBuffersKeepValuesAlignedToTheWrittenStream) {
    Buffer_Standard wrap(6, buffer_wrap, 4);
    // Alignment follows the stream and not the offset. The second u16 goes to 4 and ends at 6,
    // which is offset 0 again; phase 2 records that 6 mod 4 is 2. The third value therefore skips
    // to stream position 8, which is offset 2, and lands between the other two.
    EXPECT_EQ(WriteReal(wrap, buffer_u16, 0x1111), 0);
    EXPECT_EQ(WriteReal(wrap, buffer_u16, 0x2222), 0);
    EXPECT_EQ(wrap.position, 0);
    EXPECT_EQ(wrap.wrapPhase, 2);
    EXPECT_EQ(WriteReal(wrap, buffer_u16, 0x3333), 0);
    EXPECT_EQ(Hex(wrap), "111133332222");

    // A one-byte value written into the last byte leaves the position at the end; the next access wraps.
    Buffer_Standard bytes(2, buffer_wrap, 1);
    EXPECT_EQ(WriteReal(bytes, buffer_u8, 1), 0);
    EXPECT_EQ(WriteReal(bytes, buffer_u8, 2), 0);
    EXPECT_EQ(bytes.position, 2);
    // The pending wrap happens now: the 3 goes to offset 0 and replaces the 1.
    EXPECT_EQ(WriteReal(bytes, buffer_u8, 3), 0);
    EXPECT_EQ(Hex(bytes), "0302");

    // A u32 runs round the end.
    Buffer_Standard round(6, buffer_wrap, 1);
    round.Seek(0, 4);
    // Offsets 4 and 5 take the low bytes 01 and 02, then offsets 0 and 1 take 03 and 04. The read
    // below joins them in the same order and stops at 2.
    EXPECT_EQ(WriteReal(round, buffer_u32, 0x04030201), 0);
    EXPECT_EQ(Hex(round), "030400000102");
    round.Seek(0, 4);
    EXPECT_EQ(ReadReal(round, buffer_u32), 0x04030201);
    EXPECT_EQ(round.position, 2);
}

TEST(BufferTyped, WrapPhaseAndRelativeSeeksUseEuclideanModulo) {
    Buffer_Standard wrap(6, buffer_wrap, 4);
    // Origin 1 is relative to the position: 0 - 1 is -1, which is 5 modulo the size 6.
    EXPECT_EQ(wrap.Seek(1, -1), 5);
    EXPECT_EQ(wrap.wrapPhase, 2);  // (0 - 6) mod 4, never negative
    // Far seeks are brought back in one step, whichever the direction.
    EXPECT_EQ(wrap.Seek(1, INT32_MIN), Buffer_Modulo(5 + static_cast<int64_t>(INT32_MIN), 6));
    EXPECT_GE(wrap.wrapPhase, 0);
    EXPECT_LT(wrap.wrapPhase, 4);
    EXPECT_EQ(wrap.Seek(1, INT32_MAX), Buffer_Modulo(wrap.position + static_cast<int64_t>(INT32_MAX), 6));
    EXPECT_GE(wrap.wrapPhase, 0);

    Buffer_Standard four(4, buffer_wrap, 1);
    EXPECT_EQ(four.Seek(1, -1), 3);
    // Origin 2 counts back from the end and stops at the start instead of wrapping: 4 - 10 gives
    // 0, where a modulo would give 2.
    EXPECT_EQ(four.Seek(2, 10), 0);
    EXPECT_EQ(four.Seek(2, 1), 3);
    EXPECT_EQ(four.Seek(7, 1), 3);  // an unknown origin changes nothing
    Buffer_Standard fixed(4, buffer_fixed, 1);
    // Outside wrap buffers a relative seek below the start stops at 0.
    EXPECT_EQ(fixed.Seek(1, -9), 0);
    EXPECT_EQ(fixed.Seek(0, 9), 9);  // past the end: typed writes fail there
    EXPECT_EQ(WriteReal(fixed, buffer_u8, 1), kBufferNoRoom);
}

TEST(BufferTyped, AWrapBufferOfSizeZeroRefusesEverythingWithoutLooping) {
    Buffer_Standard wrap(4, buffer_wrap, 4);
    // With size 0 there is no modulus to reduce an offset by and no room for a split value to
    // advance through, so each operation has to check for this size first.
    ASSERT_TRUE(wrap.Resize(0));
    Val v = R(1);
    EXPECT_EQ(wrap.Write(buffer_u32, &v.v), kBufferNoRoom);
    int32_t status = 0;
    EXPECT_EQ(ReadReal(wrap, buffer_u32, &status), -3.0);
    EXPECT_EQ(status, -1);
    Val out;
    wrap.Peek(3, buffer_u8, &out.v);
    // A peek that cannot be served answers 0, unlike a read, which answers -3.
    EXPECT_EQ(out.v.val.real, 0.0);
    wrap.Poke(3, buffer_u8, &v.v);
    // The seek has nowhere to go and stays at 0.
    EXPECT_EQ(wrap.Seek(1, 5), 0);
    EXPECT_EQ(wrap.WriteBytes("ab", 1, 2), 0);
    char back[2];
    EXPECT_EQ(wrap.ReadBytes(back, 1, 2), 0);
}

TEST(BufferTyped, PeekAndPokeLeaveThePositionAndWrapOnlyInWrapBuffers) {
    Buffer_Standard fixed(4, buffer_fixed, 1);
    Val out;
    Val v = R(0x0201);
    fixed.Poke(3, buffer_u16, &v.v);  // would pass the end: nothing
    EXPECT_EQ(Hex(fixed), "00000000");
    fixed.Poke(2, buffer_u16, &v.v);
    EXPECT_EQ(Hex(fixed), "00000102");
    fixed.Peek(3, buffer_u16, &out.v);
    EXPECT_EQ(out.v.val.real, 0.0);
    fixed.Peek(-1, buffer_u8, &out.v);
    EXPECT_EQ(out.v.val.real, 0.0);
    fixed.Peek(2, buffer_u16, &out.v);
    EXPECT_EQ(out.v.val.real, 0x0201);
    EXPECT_EQ(fixed.position, 0);

    Buffer_Standard wrap(4, buffer_wrap, 1);
    // The value is split: its low byte 01 goes to offset 3 and its high byte 02 to offset 0.
    wrap.Poke(3, buffer_u16, &v.v);
    EXPECT_EQ(Hex(wrap), "02000001");
    wrap.Peek(3, buffer_u16, &out.v);
    EXPECT_EQ(out.v.val.real, 0x0201);
    // 7 mod 4 is 3, the byte that holds 01.
    wrap.Peek(7, buffer_u8, &out.v);  // reduced modulo the size
    EXPECT_EQ(out.v.val.real, 1);
    // Strings poke their text (and NUL); u64 and f16 poke nothing.
    Val text = S("ab");
    wrap.Poke(0, buffer_string, &text.v);
    // The text takes offsets 0 to 2 with its NUL, so the 01 at offset 3 survives.
    EXPECT_EQ(Hex(wrap), "61620001");
    wrap.Poke(0, buffer_u64, &v.v);
    EXPECT_EQ(Hex(wrap), "61620001");
}

TEST(BufferTyped, StringsAndTextsReadUpToTheNulOrTheUsedSize) {
    Buffer_Standard b(16, buffer_grow, 1);
    Val abc = S("abc");
    // A string takes its NUL along, three letters making four bytes, while a text does not and
    // ends at 7. The zero at offset 7 is the buffer's own initial byte.
    EXPECT_EQ(b.Write(buffer_string, &abc.v), 0);
    EXPECT_EQ(b.position, 4);
    EXPECT_EQ(b.Write(buffer_text, &abc.v), 0);
    EXPECT_EQ(b.position, 7);
    EXPECT_EQ(Hex(b, 0, 8), "6162630061626300");
    Val number = R(5);
    // A real is not converted to text for a string write, f16 has no encoding and 99 is no type.
    // The three refusals leave the position at 7.
    EXPECT_EQ(b.Write(buffer_string, &number.v), kBufferUnsupported);
    EXPECT_EQ(b.Write(buffer_f16, &number.v), kBufferUnsupported);
    EXPECT_EQ(b.Write(99, &number.v), kBufferUnsupported);
    EXPECT_EQ(b.position, 7);
    b.Seek(0, 0);
    Val out;
    EXPECT_EQ(b.Read(buffer_string, &out.v), 0);
    EXPECT_EQ(Show(out), "\"abc\"");
    EXPECT_EQ(b.position, 4);
    // A text without a NUL before the used size ends there.
    Buffer_Standard unterminated(3, buffer_fixed, 1);
    unterminated.WriteBytes("xyz", 1, 3);
    unterminated.Seek(0, 1);
    // The used size is 3, so the read from offset 1 takes two letters and does not look for a NUL
    // beyond them.
    EXPECT_EQ(unterminated.Read(buffer_text, &out.v), 0);
    EXPECT_EQ(Show(out), "\"yz\"");
    // The engine's string pair goes through the scratch value; null writes the single byte 4.
    Buffer_Standard pair(8, buffer_grow, 1);
    EXPECT_EQ(pair.WriteString("hi"), 0);
    EXPECT_EQ(pair.WriteString(nullptr), 0);
    pair.Seek(0, 0);
    EXPECT_EQ(cltest::TakeText(pair.ReadString()), "hi");
    EXPECT_EQ(cltest::TakeText(pair.ReadString()), "\x04");
}

TEST(BufferTyped, FastBuffersTakeOnlyBytes) {
    Buffer_Fast fast(2, 8);
    Val v = R(300);
    EXPECT_EQ(fast.Write(buffer_u16, &v.v), kBufferFastWrongType);
    // 300 is 0x12C, of which the low byte 0x2C, or 44, is kept. The two bytes end up side by side
    // although the alignment asked for is 8.
    EXPECT_EQ(fast.Write(buffer_u8, &v.v), 0);
    EXPECT_EQ(fast.Write(buffer_u8, &v.v), 0);
    EXPECT_EQ(fast.Write(buffer_u8, &v.v), kBufferNoRoom);
    EXPECT_EQ(fast.position, 2);
    EXPECT_EQ(Hex(fast), "2c2c");
    fast.Seek(0, 0);
    Val out;
    EXPECT_EQ(fast.Read(buffer_u8, &out.v), 0);
    EXPECT_EQ(out.v.val.real, 44);
    EXPECT_EQ(fast.Read(buffer_s8, &out.v), kBufferFastWrongType);
    Val seven = R(7);
    fast.Poke(1, buffer_u8, &seven.v);
    // Offset 2 lies outside the two bytes, so this poke does nothing.
    fast.Poke(2, buffer_u8, &seven.v);
    fast.Peek(1, buffer_u8, &out.v);
    EXPECT_EQ(out.v.val.real, 7);
    // A type other than u8 gives 0 from a peek, where Read reports an error code.
    fast.Peek(1, buffer_u16, &out.v);
    EXPECT_EQ(out.v.val.real, 0);
}

// The conversions of the type table: truncation, the low bits, bool's threshold, u64's payload.
TEST(BufferTyped, ConversionsOfTheTypeTable) {
    // One conversion: the value written, the bytes expected in hex, and what reading them back
    // gives.
    struct Case {
        int32_t type;
        double value;
        const char* bytes;
        double readBack;
    };
    const Case cases[] = {
        {buffer_u32, -1, "ffffffff", 4294967295.0},
        {buffer_s32, 3000000000.0, "00000080", -2147483648.0},
        {buffer_s32, NAN, "00000080", -2147483648.0},
        {buffer_u8, 257.9, "01", 1},
        {buffer_s8, -1.5, "ff", -1},
        {buffer_u16, -2, "feff", 65534},
        {buffer_bool, 0.5, "00", 0},
        {buffer_bool, 0.51, "01", 1},
        {buffer_u64, 5.0, "0000000000001440", 5.0},
        {buffer_f32, 0.1, "cdcccc3d", static_cast<double>(0.1f)},
    };
    // Some rows worth tracing: 257.9 truncates to 257, whose low byte is 1; 3000000000 and NaN
    // both become the lowest int32; bool needs more than 0.5; u64 stores the eight bytes of the
    // double 5.0 and not the integer 5.
    for (const Case& c : cases) {
        Buffer_Standard b(8, buffer_fixed, 1);
        EXPECT_EQ(WriteReal(b, c.type, c.value), 0) << c.type;
        EXPECT_EQ(Hex(b, 0, b.position), c.bytes) << c.type << " " << c.value;
        b.Seek(0, 0);
        EXPECT_EQ(ReadReal(b, c.type), c.readBack) << c.type << " " << c.value;
    }
    Buffer_Standard b(1, buffer_fixed, 1);
    Val seven = R(7);
    b.Poke(0, buffer_u8, &seven.v);
    // Reading a bool gives the raw byte, 7, without reducing it to 0 or 1.
    EXPECT_EQ(ReadReal(b, buffer_bool), 7);
    // f16 has a size although writing it is refused. Strings and texts report 0, since their
    // length depends on the value.
    EXPECT_EQ(Buffer_SizeOf(buffer_f16), 2);
    EXPECT_EQ(Buffer_SizeOf(buffer_string), 0);
    EXPECT_EQ(Buffer_SizeOf(buffer_text), 0);
    EXPECT_EQ(Buffer_SizeOf(0), 0);
    EXPECT_EQ(Buffer_SizeOf(buffer_u64), 8);
}

// Every data type written from in-range values gives the bytes Python's struct packs, and those bytes
// read back as the value struct unpacks.
TEST(BufferTyped, EveryDataTypeAgreesWithPythonStruct) {
    // Text is null for the numeric types; where it is set, value is not used.
    struct Case {
        int32_t type;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {buffer_u8, 0, nullptr}, {buffer_u8, 255, nullptr}, {buffer_s8, -128, nullptr}, {buffer_s8, 127, nullptr},
        {buffer_u16, 65535, nullptr}, {buffer_u16, 4660, nullptr}, {buffer_s16, -32768, nullptr},
        {buffer_s16, 12345, nullptr}, {buffer_u32, 4294967295.0, nullptr}, {buffer_u32, 305419896, nullptr},
        {buffer_s32, -2147483648.0, nullptr}, {buffer_s32, 2147483647, nullptr}, {buffer_f32, 3.14159265358979, nullptr},
        {buffer_f32, -1e-40, nullptr}, {buffer_f32, 1e38, nullptr}, {buffer_f64, 2.718281828459045, nullptr},
        {buffer_f64, -1e-310, nullptr}, {buffer_f64, 1.7976931348623157e308, nullptr}, {buffer_bool, 1, nullptr},
        {buffer_bool, 0, nullptr}, {buffer_u64, 123456.789, nullptr}, {buffer_u64, -0.0, nullptr},
        {buffer_string, 0, "h\xc3\xa9llo"}, {buffer_text, 0, "w\xc3\xb6rld"}, {buffer_string, 0, ""},
    };
    // Python: one line per case, the packed bytes in hex and the unpacked value.
    std::ostringstream input;
    // 17 significant digits are enough for a double to survive the trip through decimal text
    // unchanged.
    input.precision(17);
    for (const Case& c : cases) {
        // The leading t tells a text from a number and keeps an empty text visible to Python's
        // split, which would otherwise find one field on the line.
        input << c.type << " ";
        if (c.text) input << "t" << cltest::ToHex(c.text, strlen(c.text)) << "\n";
        else input << c.value << "\n";
    }
    // Type 12 is packed as a double because u64 keeps the double's bytes. The x before the
    // returned text keeps that field from being empty, as the stream reads below need three fields
    // per line. An empty buffer_text case would still break this, since its packed bytes print as
    // nothing.
    const std::string program = R"(
import struct, sys
fmt = {1: '<B', 2: '<b', 3: '<H', 4: '<h', 5: '<I', 6: '<i', 8: '<f', 9: '<d', 10: '<?', 12: '<d'}
for line in sys.argv[1].splitlines():
    t, v = line.split()
    t = int(t)
    if v.startswith('t'):
        text = bytes.fromhex(v[1:])
        packed = text + (b'\0' if t == 11 else b'')
        print(packed.hex(), 'text', 'x' + text.hex())
        continue
    x = float(v)
    if t in (8, 9, 12):
        packed = struct.pack(fmt[t], x)
    elif t == 10:
        packed = struct.pack(fmt[t], x > 0.5)
    else:
        packed = struct.pack(fmt[t], int(x))
    back = struct.unpack(fmt[t], packed)[0]
    print(packed.hex(), 'num', repr(float(back)))
)";
    std::istringstream lines(cltest::RunPython(program, {input.str()}));
    for (const Case& c : cases) {
        std::string packed, kind, back;
        ASSERT_TRUE(lines >> packed >> kind >> back) << "python output ended";
        Buffer_Standard b(64, buffer_fixed, 1);
        Val v = c.text ? S(c.text) : R(c.value);
        ASSERT_EQ(b.Write(c.type, &v.v), 0) << c.type;
        EXPECT_EQ(Hex(b, 0, b.position), packed) << "type " << c.type << " value " << c.value;
        // Python's bytes read back as Python's value.
        Buffer_Standard r(64, buffer_fixed, 1);
        std::vector<uint8_t> raw;
        // Two hex digits make one byte.
        for (size_t i = 0; i + 1 < packed.size(); i += 2) raw.push_back(uint8_t(std::stoi(packed.substr(i, 2), nullptr, 16)));
        r.WriteBytes(raw.data(), 1, int32_t(raw.size()));
        // A fixed buffer counts all 64 bytes as used, so the used size is cut to the packed
        // length; a text without a NUL must end there.
        r.usedSize = int32_t(raw.size());
        r.Seek(0, 0);
        Val out;
        ASSERT_EQ(r.Read(c.type, &out.v), 0);
        if (kind == "text") {
            const char* got = RValue_GetCString(&out.v);
            EXPECT_EQ("x" + cltest::ToHex(got, strlen(got)), back) << c.type;
        } else {
            // strtod, since stod refuses subnormal values.
            const double expected = strtod(back.c_str(), nullptr);
            EXPECT_EQ(out.v.val.real, expected) << "type " << c.type << " value " << c.value;
            // -0.0 equals 0.0 in the comparison above, so the sign is checked on its own.
            EXPECT_EQ(std::signbit(out.v.val.real), std::signbit(expected));
        }
    }
}

}  // namespace
