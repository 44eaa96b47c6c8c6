// pi at each precision against Python's math.pi rounded through struct: a game sees these exact bits.
#include <gtest/gtest.h>

#include <string>

#include "platform/pi.h"
#include "support/test_support.h"

TEST(Pi, EachPrecisionHasTheBitsOfPythonsPiRounded) {
    // Pi is rounded to float before the division by 180, and the quotient is rounded again, so the
    // degree factor carries both roundings. '<' packs little-endian: the first field is db0f4940.
    const std::string reference = cltest::RunPython(
        "import math, struct\n"
        "f = struct.unpack('<f', struct.pack('<f', math.pi))[0]\n"
        "d = struct.unpack('<f', struct.pack('<f', f / 180.0))[0]\n"
        "print(struct.pack('<f', math.pi).hex(), struct.pack('<d', math.pi).hex(), struct.pack('<d', f).hex(),\n"
        "      struct.pack('<f', d).hex())\n");
    const float piFloat = kPiFloat, degToRad = kDegToRadFloat;
    const double piDouble = kPiDouble, widened = kPiFloatWidened;
    // Compares raw bytes in host order, so it relies on a little-endian machine; field order,
    // single spaces and the final newline must mirror Python's print.
    EXPECT_EQ(cltest::ToHex(&piFloat, 4) + " " + cltest::ToHex(&piDouble, 8) + " " + cltest::ToHex(&widened, 8) + " " +
                  cltest::ToHex(&degToRad, 4) + "\n",
              reference);
}
