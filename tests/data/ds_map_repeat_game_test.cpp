// A game reads a map text that repeats keys (two keys also share one CRC-32): what it sees of the map —
// its size, the finds, the find first / next walk, ds_map_write, and the same after deletes, a replace,
// a set, an add and a copy — is pinned line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room_code_game.h"

// Named, not anonymous: the tests of this folder are compiled as one unit, and their helpers share names.
namespace maprepeatgame {

using datagame::Call;
using datagame::Do;
using datagame::Join;
using datagame::Lines;
using datagame::Text;

std::string Hex(const std::string& text) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) out += {kDigits[c >> 4], kDigits[c & 15]};
    return out;
}

// A text key with a text value.
std::string Pair(const std::string& key, const std::string& value) { return "3:" + Hex(key) + ":" + Hex(value); }

const std::string kMapText = Pair("a", "a1") + "," + Pair("plumless", "p1") + "," + Pair("a", "a2") + "," +
                             Pair("buckeroo", "b1") + ",0::," + Pair("plumless", "p2") + ",0:3FF0:4," +
                             Pair("a", "a3") + ",0::4008," + Pair("buckeroo", "b2") + "," + Pair("zz", "z1") +
                             "," + Pair("a", "a4");

const Lines kMap = {"push.v global.m"};
Lines Real(double d) { return {"push.d " + std::to_string(d), "conv.d.v"}; }
Lines Show(const Lines& value) { return Do("show_debug_message", {Call("string", {value})}); }

// Size, a find of every key, a walk of as many steps as the map holds (and one more), and the text.
Lines ShowMap(const Lines& map) {
    Lines code = Show(Call("ds_map_size", {map}));
    for (const Lines& key : {Text("a"), Text("plumless"), Text("buckeroo"), Text("zz"), Real(0), Real(1)})
        code = Join({code, Show(Call("ds_map_find_value", {map, key}))});
    code = Join({code, Call("ds_map_find_first", {map}), {"pop.v.v global.k"}});
    for (int step = 0; step < 13; step++) {
        code = Join({code, Show({"push.v global.k"}), Show(Call("ds_map_find_value", {map, {"push.v global.k"}})),
                     Call("ds_map_find_next", {map, {"push.v global.k"}}), {"pop.v.v global.k"}});
    }
    return Join({code, Show(Call("ds_map_write", {map}))});
}

TEST(MapRepeatGame, RepeatedKeysShowAsBefore) {
    Lines code = Join({Call("ds_map_create", {}), {"pop.v.v global.m"}, Do("ds_map_read", {kMap, Text(kMapText)}),
                       ShowMap(kMap)});
    code = Join({code, Show(Call("ds_map_delete", {kMap, Text("a")})), Show(Call("ds_map_delete", {kMap, Text("a")})),
                 Show(Call("ds_map_delete", {kMap, Text("buckeroo")})), Do("ds_map_delete", {kMap, Real(0)}),
                 Show(Call("ds_map_replace", {kMap, Text("plumless"), Text("P")})),
                 Do("ds_map_set", {kMap, Text("buckeroo"), Text("B")}),
                 Show(Call("ds_map_add", {kMap, Text("a"), Text("a5")})),
                 Show(Call("ds_map_add", {kMap, Real(0), Text("zero")})), ShowMap(kMap)});
    code = Join({code, Call("ds_map_create", {}), {"pop.v.v global.c"}, Do("ds_map_copy", {{"push.v global.c"}, kMap}),
                 ShowMap({"push.v global.c"})});
    const std::string shown = datagame::PlayRoomCode(code, {"m", "k", "c"});
    // The lines as the runner showed them before entries of one hash were kept off each other's probe.
    const char* expected =
        "12\n"
        "a1\n"
        "p1\n"
        "b1\n"
        "z1\n"
        "0\n"
        "2\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0\n"
        "0::,0::4008,3:61:6131,3:61:6132,3:61:6133,3:61:6134,3:706C756D6C657373:7031,3:6275636B65726F6F:6231,3:706C756D6C657373:7032,3:6275636B65726F6F:6232,3:7A7A:7A31,0:3FF0:40\n"
        "0\n"
        "0\n"
        "0\n"
        "1\n"
        "0\n"
        "0\n"
        "8\n"
        "a3\n"
        "P\n"
        "B\n"
        "z1\n"
        "3\n"
        "2\n"
        "0\n"
        "3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "0::4008,3:61:6133,3:61:6134,3:6275636B65726F6F:42,3:706C756D6C657373:50,3:6275636B65726F6F:6232,3:7A7A:7A31,0:3FF0:40\n"
        "8\n"
        "a3\n"
        "P\n"
        "B\n"
        "z1\n"
        "3\n"
        "2\n"
        "0\n"
        "3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "a\n"
        "a3\n"
        "0::4008,3:61:6133,3:61:6134,3:6275636B65726F6F:42,3:706C756D6C657373:50,3:6275636B65726F6F:6232,3:7A7A:7A31,0:3FF0:40\n";
    EXPECT_EQ(shown, expected);
}

}  // namespace maprepeatgame
