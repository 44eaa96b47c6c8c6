// The generator against an independent WELL512a written from the published algorithm, and the
// 8-bit/16-bit text conversions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/random.h"
#include "support/test_support.h"

namespace {

// The authors' formulation of WELL512a (z0/z1/z2 over V0, VM1, VM2, VRm1), which differs in form
// from ours; seeded through the C runtime's rand() step. Reads one operation per argument and
// prints one result line per draw.
const char* kReference = R"PY(
import sys
class Well512a:
    def __init__(self):
        self.mask = 0xDA442D24
        self.seed(0)
    def seed(self, value):
        x = value & 0xFFFFFFFF
        self.state = []
        for _ in range(16):
            x = (((x * 214013 + 2531011) & 0xFFFFFFFF) >> 16) & 0x7FFF
            self.state.append(x)
        self.i = 0
    def draw(self):
        M = 0xFFFFFFFF
        S, i = self.state, self.i
        v0, vm1, vm2, vrm1 = S[i], S[(i + 13) % 16], S[(i + 9) % 16], S[(i + 15) % 16]
        z0 = vrm1
        z1 = (v0 ^ (v0 << 16)) ^ (vm1 ^ (vm1 << 15))
        z2 = vm2 ^ (vm2 >> 11)
        new_v1 = (z1 ^ z2) & M
        S[i] = new_v1
        S[(i + 15) % 16] = ((z0 ^ (z0 << 2)) ^ (z1 ^ (z1 << 18)) ^ (z2 << 28)
                            ^ (new_v1 ^ ((new_v1 << 5) & self.mask))) & M
        self.i = (i + 15) % 16
        return S[self.i]
g = Well512a()
out = []
for op in sys.argv[1:]:
    kind, arg = op.split(':')
    if kind == 'seed': g.seed(int(arg))
    elif kind == 'old': g.mask = 0xDA442D20 if arg == '1' else 0xDA442D24
    elif kind == 'next':
        out += [str(g.draw()) for _ in range(int(arg))]
    elif kind == 'next31': out.append(str(g.draw() & 0x7FFFFFFF))
    elif kind == 'int':
        u, m = g.draw(), abs(int(arg))
        out.append(str(u % m if m else 0))
    elif kind == 'real': out.append((g.draw() * 2.0 ** -32 * float(arg)).hex())
print('\n'.join(out))
)PY";

struct Op {
    std::string kind;
    std::string arg;
};

// Runs the operations here, in the same order, and returns one line per draw.
std::vector<std::string> RunHere(const std::vector<Op>& ops, std::vector<bool>* isReal) {
    std::vector<std::string> lines;
    for (const Op& op : ops) {
        if (op.kind == "seed") {
            Random_Seed(static_cast<int32_t>(std::stoll(op.arg)));
        } else if (op.kind == "old") {
            Random_UseOldVersion(op.arg == "1");
        } else if (op.kind == "next") {
            for (int i = 0; i < std::stoi(op.arg); ++i) {
                lines.push_back(std::to_string(Random_Next()));
                isReal->push_back(false);
            }
        } else if (op.kind == "next31") {
            lines.push_back(std::to_string(Random_Next31()));
            isReal->push_back(false);
        } else if (op.kind == "int") {
            lines.push_back(std::to_string(Random_Int(static_cast<int32_t>(std::stoll(op.arg)))));
            isReal->push_back(false);
        } else if (op.kind == "real") {
            char text[64];
            std::snprintf(text, sizeof text, "%a", Random_Real(std::strtod(op.arg.c_str(), nullptr)));
            lines.push_back(text);
            isReal->push_back(true);
        }
    }
    return lines;
}

void ExpectMatchesReference(const std::vector<Op>& ops) {
    std::vector<std::string> args;
    for (const Op& op : ops) args.push_back(op.kind + ":" + op.arg);
    int status = -1;
    std::istringstream reference(cltest::RunPython(kReference, args, &status));
    ASSERT_EQ(status, 0);

    std::vector<bool> isReal;
    const std::vector<std::string> ours = RunHere(ops, &isReal);
    std::string line;
    size_t n = 0;
    for (; std::getline(reference, line) && n < ours.size(); ++n) {
        if (isReal[n]) {
            // Both sides print exact hex forms, but in different spellings: compare the doubles.
            EXPECT_EQ(std::strtod(line.c_str(), nullptr), std::strtod(ours[n].c_str(), nullptr))
                << "draw " << n << ": reference " << line << ", ours " << ours[n];
        } else {
            EXPECT_EQ(line, ours[n]) << "draw " << n;
        }
    }
    EXPECT_EQ(n, ours.size()) << "reference gave fewer draws";
    EXPECT_FALSE(std::getline(reference, line)) << "reference gave more draws";
}

TEST(Random, DrawsMatchPublishedWell512aForSeveralSeeds) {
    std::vector<Op> ops;
    for (const char* seed : {"0", "1", "-1", "12345", "-2147483648", "2147483647", "1103527590"}) {
        ops.push_back({"seed", seed});
        ops.push_back({"next", "400"});  // several laps of the 16-word state
    }
    ExpectMatchesReference(ops);
}

// Every derived draw takes exactly one step, so the sequence stays aligned with the reference;
// n == 0 still steps (and gives 0), and INT32_MIN's magnitude does not overflow.
TEST(Random, DerivedDrawsTakeOneStepEach) {
    std::vector<Op> ops = {{"seed", "777"}};
    const char* moduli[] = {"10", "-10", "1", "-1", "7", "0", "2147483647", "-2147483648",
                            "1000", "-999"};
    const char* scales[] = {"1.0", "0.5", "-3.25", "100", "1e10", "0.1", "-1", "0"};
    for (int round = 0; round < 20; ++round) {
        for (const char* n : moduli) ops.push_back({"int", n});
        for (const char* x : scales) ops.push_back({"real", x});
        ops.push_back({"next31", ""});
        ops.push_back({"next", "3"});
    }
    ExpectMatchesReference(ops);
}

TEST(Random, OldVersionMaskMatchesReferenceWithoutReseeding) {
    std::vector<Op> ops = {{"seed", "42"}, {"next", "50"}, {"old", "1"}, {"next", "300"},
                           {"int", "100"}, {"old", "0"}, {"next", "50"}};
    ExpectMatchesReference(ops);
    Random_UseOldVersion(false);
}

// The two masks differ only in bit 2, and the mask is applied to a value shifted left by 5, so
// the old-version switch cannot change a draw. Pinned so that nobody "fixes" the algorithm.
TEST(Random, OldVersionSwitchGivesTheSameDraws) {
    std::vector<uint32_t> current, old;
    Random_Seed(9);
    for (int i = 0; i < 200; ++i) current.push_back(Random_Next());
    Random_UseOldVersion(true);
    Random_Seed(9);
    for (int i = 0; i < 200; ++i) old.push_back(Random_Next());
    Random_UseOldVersion(false);
    EXPECT_EQ(current, old);
}

TEST(Random, SameSeedRepeatsAndSeedReadsBack) {
    struct Case {
        int32_t seed;
        uint32_t readBackUnsigned;
    };
    for (const Case& c : {Case{0, 0u}, Case{-1, 4294967295u}, Case{INT32_MIN, 2147483648u}}) {
        EXPECT_EQ(Random_Seed(c.seed), c.seed);
        EXPECT_EQ(static_cast<uint32_t>(Random_GetSeed()), c.readBackUnsigned);
        std::vector<uint32_t> first, second;
        for (int i = 0; i < 40; ++i) first.push_back(Random_Next());
        Random_Seed(c.seed);
        for (int i = 0; i < 40; ++i) second.push_back(Random_Next());
        EXPECT_EQ(first, second) << "seed " << c.seed;
    }
}

TEST(Random, RangesOfDerivedDraws) {
    Random_Seed(2024);
    for (int i = 0; i < 2000; ++i) {
        const int32_t k = Random_Int(-10);
        EXPECT_TRUE(k >= 0 && k < 10) << k;
        EXPECT_GE(Random_Int(INT32_MIN), 0);
        const double r = Random_Real(3.5);
        EXPECT_TRUE(r >= 0.0 && r < 3.5) << r;
        EXPECT_LT(Random_Next31(), 0x80000000u);
    }
}

// Start-up state is that of seed 0 without any initialiser running. A fresh process is needed,
// so the check runs in a re-executed child.
TEST(Random, FirstDrawAfterStartIsThatOfSeedZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int32_t seed = Random_GetSeed();
            const uint32_t first = Random_Next();
            Random_Seed(0);
            std::exit(seed == 0 && first == Random_Next() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Text, BytesToWideSignExtendsEveryByte) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    char16_t* wide = Text_BytesToWide(all.c_str());
    ASSERT_NE(wide, nullptr);
    for (int b = 1; b < 256; ++b) {
        const uint16_t expected = b < 0x80 ? static_cast<uint16_t>(b) : static_cast<uint16_t>(0xFF00 | b);
        EXPECT_EQ(static_cast<uint16_t>(wide[b - 1]), expected) << "byte " << b;
    }
    EXPECT_EQ(wide[255], u'\0');

    // Narrowing keeps the low byte, so the round trip gives the bytes back.
    char* narrow = Text_WideToBytes(wide);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::string(narrow), all);
    CL_FREE(narrow);
    CL_FREE(wide);
}

TEST(Text, SmallCasesAndNull) {
    char16_t* wide = Text_BytesToWide("a\xE9z");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), (std::u16string{u'a', char16_t(0xFFE9), u'z'}));
    CL_FREE(wide);

    wide = Text_BytesToWide("");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], u'\0');
    CL_FREE(wide);

    const char16_t mixed[] = {u'A', char16_t(0x20AC), char16_t(0xFF41), char16_t(0x0100), u'b', 0};
    char* narrow = Text_WideToBytes(mixed);
    ASSERT_NE(narrow, nullptr);
    // 0x0100 narrows to a 0 byte inside the text; the block still holds all five and the end.
    EXPECT_EQ(std::string(narrow, 6), std::string("A\xAC\x41\0b\0", 6));
    CL_FREE(narrow);

    EXPECT_EQ(Text_BytesToWide(nullptr), nullptr);
    EXPECT_EQ(Text_WideToBytes(nullptr), nullptr);
}

}  // namespace
