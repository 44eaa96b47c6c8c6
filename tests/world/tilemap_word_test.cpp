// The tile word built-ins: bits put in and read out, the kinds they accept, their reports and the
// words they give back as reals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/builtins_tile.h"
#include "../script/builtins_call.h"

namespace {

using builtintest::Call;
using builtintest::CallReal;
using scripttest::ErrorOf;
using scripttest::Int64;
using scripttest::Real;
using scripttest::String;

// Calls the tile word functions by name through the function table and compares the results, value
// kinds and error texts they leave. SetUp empties that table and registers the ten functions under
// test, and TearDown empties it again, so no registration outlives its test. Call returns the
// whole result and CallReal its number, while ErrorOf runs a lambda and hands back the text
// reported meanwhile.
class TileWords : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_Clear();
        const BuiltinEntry words[] = {
            {"tile_empty", F_TileEmpty, 1, 1},         {"tile_index", F_TileIndex, 2, 1},
            {"tile_flip", F_TileFlip, 2, 1},           {"tile_mirror", F_TileMirror, 2, 1},
            {"tile_rotate", F_TileRotate, 2, 1},       {"tile_get_empty", F_TileGetEmpty, 1, 1},
            {"tile_get_index", F_TileGetIndex, 1, 1},  {"tile_get_flip", F_TileGetFlip, 1, 1},
            {"tile_get_mirror", F_TileGetMirror, 1, 1}, {"tile_get_rotate", F_TileGetRotate, 1, 1},
        };
        Builtin_Register(words);
    }
    void TearDown() override { Code_Function_Clear(); }
};

// In these words the tile index starts at bit 4, so index 5 reads 5 << 4 = 80, and flip, mirror
// and rotate are worth 2, 4 and 8. tile_empty clears bits 4 to 19 and keeps the rest: 94 becomes
// 14. A switch counts as on just above 0.5, so 0.6 sets mirror and 0.5 does not.
TEST_F(TileWords, WordsArePutTogetherAndPickedApart) {
    const struct {
        const char* name;
        std::vector<double> args;
        // Words come back signed, hence the casts to int32_t: 0xFFF0000F is expected as -1048561.
        double result;
    } cases[] = {
        {"tile_index", {0, 5}, 80},
        {"tile_get_index", {80}, 5},
        {"tile_empty", {80 + 14}, 14},
        {"tile_empty", {-1}, static_cast<int32_t>(0xFFF0000Fu)},
        {"tile_get_empty", {80}, 0},
        {"tile_get_empty", {14}, 1},
        {"tile_flip", {0, 1}, 2},
        {"tile_flip", {2, 0}, 0},
        {"tile_mirror", {0, 0.6}, 4},
        {"tile_mirror", {0, 0.5}, 0},
        {"tile_rotate", {1, 1}, 9},
        {"tile_rotate", {9, 0}, 1},
        // The index is not masked: it reaches bit 20, and the index read back is 0.
        {"tile_index", {0, 65536}, 1048576},
        {"tile_get_index", {1048576}, 0},
        {"tile_index", {0xF, -1}, -1},
        // Words are signed 32-bit: a real of 2^31 or more reads as 0x80000000.
        {"tile_get_index", {4294967295.0}, 0},
        {"tile_flip", {4294967295.0, 1}, static_cast<int32_t>(0x80000002u)},
        {"tile_index", {-2147483648.0, 3}, static_cast<int32_t>(0x80000030u)},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        EXPECT_EQ(CallReal(c.name, args), c.result) << c.name << "(" << c.args[0] << ", ...)";
    }
}

TEST_F(TileWords, TheThreeTurnSettersAllGiveReals) {
    for (const char* name : {"tile_flip", "tile_mirror", "tile_rotate"}) {
        builtintest::Result r = Call(name, {Real(16), Real(1)});
        EXPECT_EQ(r.kind(), static_cast<uint32_t>(VALUE_REAL)) << name;
    }
}

// The argument is tested bit by bit: 0xFFFFFFF8 has bit 3 set and gives 1 for rotate, while 2 has
// no mirror bit and gives 0.
TEST_F(TileWords, TurnGettersTakeOnly64BitIntegers) {
    EXPECT_EQ(CallReal("tile_get_flip", {Int64(2)}), 1);
    EXPECT_EQ(CallReal("tile_get_mirror", {Int64(2)}), 0);
    EXPECT_EQ(CallReal("tile_get_rotate", {Int64(0xFFFFFFF8)}), 1);
    // Starting from 0 shows that the -1 checked below was returned by the call after its report.
    double result = 0;
    std::string error = ErrorOf([&] { result = CallReal("tile_get_flip", {Real(2)}); });
    EXPECT_NE(error.find("tilemap_tile_get_flip() - parameter wrong type"), std::string::npos) << error;
    EXPECT_EQ(result, -1);
}

// The reports carry a tilemap_ prefix that the registered names lack. tile_get_index refuses the
// int64 80 here, though it takes the real 80, the reverse of the turn getters.
TEST_F(TileWords, WrongCountsAndKindsAreReportedUnderTheReportName) {
    const struct {
        const char* name;
        std::vector<RValue> (*args)();
        const char* message;
    } cases[] = {
        {"tile_empty", [] { return std::vector<RValue>{String("a")}; }, "tilemap_tile_empty() - parameter wrong type"},
        {"tile_get_index", [] { return std::vector<RValue>{Int64(80)}; },
         "tilemap_tile_get_index() - parameter wrong type"},
        {"tile_index", [] { return std::vector<RValue>{Real(1)}; }, "tilemap_tile_index() - wrong number of arguments"},
        {"tile_rotate", [] { return std::vector<RValue>{Real(1), Real(1), Real(1)}; },
         "tilemap_tile_rotate() - wrong number of arguments"},
    };
    for (const auto& c : cases) {
        double result = 0;
        std::string error = ErrorOf([&] { result = CallReal(c.name, c.args()); });
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(result, -1) << c.name;
    }
}

}  // namespace
