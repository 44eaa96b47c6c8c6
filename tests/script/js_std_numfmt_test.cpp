// Shortest round-trip number text against Python's repr() digits, laid out in the object layer's forms.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "platform/crt.h"
#include "script/js_numfmt.h"
#include "support/test_support.h"

namespace {

// Runs the formatter on a buffer filled with x and returns the text, or "<null>" when the call
// refuses. The end pointer must point at a NUL that the routine wrote itself, within the size it
// was told. size must stay at or below the 512 bytes of the real buffer.
std::string Format(double value, int digits = 0, size_t size = 256) {
    char buffer[512];
    std::memset(buffer, 'x', sizeof buffer);
    char* end = DoubleToShortestString(buffer, &value, digits, size);
    if (end == nullptr) return "<null>";
    EXPECT_EQ(*end, '\0');
    EXPECT_LT(static_cast<size_t>(end - buffer), size);
    return std::string(buffer, static_cast<size_t>(end - buffer));
}

// Python: repr() gives the shortest digits; the layout of the object layer is applied to them.
constexpr const char* kReferenceProgram = R"PY(
import random, struct, sys
from decimal import Decimal
def layout(x):
    if x == 0:
        return '-0' if struct.pack('>d', x)[0] & 0x80 else '0'
    sign = '-' if x < 0 else ''
    t = Decimal(repr(abs(x))).as_tuple()
    digits = ''.join(map(str, t.digits)).rstrip('0')
    n = len(t.digits) + t.exponent
    k = len(digits)
    if n <= -6 or n > k + 20:
        body = digits[0] + ('.' + digits[1:] if k > 1 else '') + 'e' + ('-' if n - 1 < 0 else '+') + str(abs(n - 1))
    elif n <= 0:
        body = '0.' + '0' * (-n) + digits
    elif k > n:
        body = digits[:n] + '.' + digits[n:]
    else:
        body = digits + '0' * (n - k)
    return sign + body
count = int(sys.argv[1])
rng = random.Random(20261213)
values = [float('1e%d' % e) for e in range(-324, 309)]
while len(values) < count + 633:
    bits = rng.getrandbits(64)
    if (bits >> 52) & 0x7FF == 0x7FF:
        continue
    values.append(struct.unpack('>d', bits.to_bytes(8, 'big'))[0])
out = []
for x in values:
    out.append('%016x %s' % (struct.unpack('>Q', struct.pack('>d', x))[0], layout(x)))
sys.stdout.write('\n'.join(out) + '\n')
)PY";

// Each value travels as its 64 bits in hexadecimal, so no decimal conversion can blur it between
// Python and here. The text must equal the reference and must also read back to the same bits.
TEST(JsStdNumfmt, MatchesPythonDigitsAndRoundTrips) {
    int status = -1;
    // 200000 is the number of random bit patterns; the program puts 633 powers of ten, 1e-324 to
    // 1e308, in front of them.
    const std::string reference = cltest::RunPython(kReferenceProgram, {"200000"}, &status);
    ASSERT_EQ(status, 0);
    std::istringstream lines(reference);
    std::string hex, expected;
    size_t checked = 0, mismatches = 0;
    while (lines >> hex >> expected) {
        const double value = std::bit_cast<double>(std::stoull(hex, nullptr, 16));
        const std::string text = Format(value);
        // The count rises on a mismatch alone, because && stops before ++mismatches when the texts
        // agree. This check and the one below share the limit of ten printed failures.
        if (text != expected && ++mismatches <= 10) ADD_FAILURE() << hex << ": " << text << " != " << expected;
        const char* end = nullptr;
        const double back = Crt_StrToDouble(text.c_str(), &end);
        // Comparing bits tells -0 from 0, which == would treat as equal.
        if (std::bit_cast<uint64_t>(back) != std::bit_cast<uint64_t>(value) && ++mismatches <= 10)
            ADD_FAILURE() << hex << ": " << text << " reads back differently";
        // The reader must consume the whole text; stopping early could still give the right value
        // by chance.
        EXPECT_EQ(end, text.c_str() + text.size());
        ++checked;
    }
    // Catches a reference cut short, which would end the loop early without a mismatch.
    EXPECT_EQ(checked, 200000u + 633u);
    EXPECT_EQ(mismatches, 0u);
}

// The switch to exponent form depends on the digit count as well as the size. 1e21 has one digit
// and needs 21 filler zeros, so it becomes 1e+21; 1.5e21 has two digits and needs 20, so it is
// written out. On the small side 0.000001 stays plain and 1e-7 does not. A NaN with its sign bit
// set prints without a sign.
TEST(JsStdNumfmt, LayoutAndSpecialValues) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {100, "100"},
        {-2.5, "-2.5"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e21, "1500000000000000000000"},
        {1.5e22, "1.5e+22"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.2345e-7, "1.2345e-7"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.2345678901234568e20, "123456789012345680000"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::bit_cast<double>(0xFFFFFFFFFFFFFFFFull), "NaN"},
        {0.0, "0"},
        {-0.0, "-0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.value), c.text) << c.text;
}

// A positive digit count asks for that many significant digits, not decimals: 123456 with 3
// becomes 123000. 0.125 is exact in binary, so two digits are a true tie, and it goes to the even
// 0.12.
TEST(JsStdNumfmt, FixedDigitCountRoundsCorrectly) {
    EXPECT_EQ(Format(1.0 / 3.0, 5), "0.33333");
    EXPECT_EQ(Format(2.6, 1), "3");
    EXPECT_EQ(Format(123456.0, 3), "123000");
    EXPECT_EQ(Format(0.125, 2), "0.12");
    EXPECT_EQ(Format(1e21, 1), "1e+21");
}

TEST(JsStdNumfmt, BufferLimits) {
    const double values[] = {0.0, -0.0, 1.0, std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity(), 0.30000000000000004};
    // Nine bytes are refused even for "0", so there is a minimum size that does not depend on the
    // value. Ten are accepted in the next check, where -Infinity fills nine and the NUL the tenth.
    for (double v : values) EXPECT_EQ(Format(v, 0, 9), "<null>") << v;
    EXPECT_EQ(Format(-std::numeric_limits<double>::infinity(), 0, 10), "-Infinity");
    EXPECT_EQ(Format(-1.7976931348623157e308, 0, 10), "<null>");  // 17 digits need 23 bytes
    EXPECT_EQ(Format(-1.7976931348623157e308, 0, 24), "<null>");  // 24 characters and the NUL
    EXPECT_EQ(Format(-1.7976931348623157e308, 0, 25), "-1.7976931348623157e+308");
    EXPECT_EQ(Format(1e20, 0, 21), "<null>");  // 21 characters and the NUL
    EXPECT_EQ(Format(1e20, 0, 22), "100000000000000000000");
    // The requested digit count raises the room demanded, even for a value as short as 5.
    EXPECT_EQ(Format(5.0, 30, 39), "<null>");
    // A negative digit count is accepted and asks for no more than the ten-byte minimum.
    EXPECT_EQ(Format(5.0, -4, 10), "5");
}

}  // namespace
