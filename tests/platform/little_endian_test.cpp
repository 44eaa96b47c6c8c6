// The little-endian loads and stores against Python's struct, at every offset of a buffer (most of them
// unaligned) and with the sign bit set and clear.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/little_endian.h"
#include "support/test_support.h"

namespace {

// Sixteen bytes give even the 8-byte reads nine start offsets, 0 to 8. Bytes above and below 0x80
// are mixed so that signed reads meet both signs.
constexpr uint8_t kBytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                0xFE, 0x80, 0x7E, 0x10, 0x3F, 0xC0, 0x00, 0x42};

// Formats one short piece of text. Output beyond 63 characters would be cut off silently, but a
// number printed with %.17g fits easily.
template <typename... Args>
std::string Line(const char* format, Args... args) {
    char text[64];
    snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

TEST(LittleEndian, ReadsEveryWidthAtEveryOffsetLikePythonStruct) {
    std::string hex;
    for (uint8_t b : kBytes) hex += Line("%02x", b);
    const std::string reference = cltest::RunPython(
        "import struct, sys\n"
        "data = bytes.fromhex(sys.argv[1])\n"
        "for code in 'HhIiQfd':\n"
        "    size = struct.calcsize('<' + code)\n"
        "    for at in range(len(data) - size + 1):\n"
        "        v = struct.unpack_from('<' + code, data, at)[0]\n"
        "        print(code, at, '%.17g' % v if code in 'fd' else v)\n",
        {hex});
    std::string ours;
    // Builds the same "code offset value" lines as the script, so the calls below must follow the
    // order of its 'HhIiQfd' string. For H at offset 0, the bytes 01 23 make 0x2301 and the line
    // is "H 0 8961".
    const auto each = [&](char code, size_t size, auto read) {
        for (size_t at = 0; at + size <= sizeof kBytes; ++at) {
            ours += Line("%c %zu ", code, at) + read(kBytes + at) + "\n";
        }
    };
    each('H', 2, [](const uint8_t* p) { return Line("%u", unsigned{LE_ReadU16(p)}); });
    each('h', 2, [](const uint8_t* p) { return Line("%d", int{LE_ReadI16(p)}); });
    each('I', 4, [](const uint8_t* p) { return Line("%u", LE_ReadU32(p)); });
    each('i', 4, [](const uint8_t* p) { return Line("%d", LE_ReadI32(p)); });
    each('Q', 8, [](const uint8_t* p) { return Line("%llu", static_cast<unsigned long long>(LE_ReadU64(p))); });
    // Seventeen significant digits identify a double exactly, and widening a float to double loses
    // nothing, so equal text means equal values.
    each('f', 4, [](const uint8_t* p) { return Line("%.17g", static_cast<double>(LE_ReadF32(p))); });
    each('d', 8, [](const uint8_t* p) { return Line("%.17g", LE_ReadF64(p)); });
    EXPECT_EQ(ours, reference);
}

TEST(LittleEndian, WritesLowByteFirstAndReadsBack) {
    // Both writes start at odd offsets. Byte 0 is left out on purpose and must still be zero,
    // which catches a write that starts too early.
    uint8_t buffer[7] = {};
    LE_WriteU32(buffer + 1, 0x89ABCDEFu);
    LE_WriteU16(buffer + 5, 0x0123u);
    const uint8_t expected[7] = {0x00, 0xEF, 0xCD, 0xAB, 0x89, 0x23, 0x01};
    EXPECT_EQ(cltest::ToHex(buffer, sizeof buffer), cltest::ToHex(expected, sizeof expected));
    EXPECT_EQ(LE_ReadU32(buffer + 1), 0x89ABCDEFu);
    EXPECT_EQ(LE_ReadU16(buffer + 5), 0x0123u);
}
