// The map keys a game makes, played through the runner: whole-number constants (pushed as int32 or
// int64 and made values) arrive as reals, so they and the real of the same value are one key, while an
// int64 made by int64() is a key of its own kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room_code_game.h"

namespace mapkeykindgame {

using datagame::Call;
using datagame::Do;
using datagame::Join;
using datagame::Lines;
using datagame::Text;

const Lines kMap = {"push.v global.m"};
Lines Int(int n) { return {"push.i " + std::to_string(n), "conv.i.v"}; }
Lines Long(int n) { return {"push.l " + std::to_string(n), "conv.l.v"}; }
Lines Real(int n) { return {"push.d " + std::to_string(n), "conv.d.v"}; }
Lines Int64(int n) { return Call("int64", {Real(n)}); }
// show_debug_message(string(<value>))
Lines Show(const Lines& value) { return Do("show_debug_message", {Call("string", {value})}); }
// string(ds_map_find_next(m, key)) + string(ds_map_find_previous(m, key))
Lines Neighbours(const Lines& key) {
    return Join({Call("string", {Call("ds_map_find_next", {kMap, key})}),
                 Call("string", {Call("ds_map_find_previous", {kMap, key})}), {"add.v.v"}});
}

TEST(MapKeyKindGame, ConstantsAreRealKeysAndInt64KeysStandApart) {
    const struct {
        Lines shown;
        const char* want;
    } rows[] = {
        {Call("ds_map_find_value", {kMap, Real(2)}), "two"},
        {Call("ds_map_find_value", {kMap, Long(2)}), "two"},
        {Call("ds_map_find_value", {kMap, Int64(2)}), "undefined"},
        {Call("ds_map_exists", {kMap, Int64(2)}), "0"},
        {Call("ds_map_add", {kMap, Real(2), Text("again")}), "0"},
        {Call("ds_map_find_value", {kMap, Int64(5)}), "five"},
        {Call("ds_map_find_value", {kMap, Int(5)}), "undefined"},
        {Call("ds_map_exists", {kMap, Real(5)}), "0"},
        // Two keys: a key the walk matches has the other one after or before it (the order is the
        // hashes'), a key it does not match has neither.
        {Neighbours(Int64(5)), "2|"},
        {Neighbours(Int(2)), "5|"},
        {Neighbours(Real(5)), "undefinedundefined"},
        {Neighbours(Int64(2)), "undefinedundefined"},
    };
    Lines code = Join({Show(Text("control")), Call("ds_map_create", {}), {"pop.v.v global.m"},
                       Do("ds_map_add", {kMap, Int(2), Text("two")}),
                       Do("ds_map_add", {kMap, Int64(5), Text("five")})});
    for (const auto& row : rows) code = Join({code, Show(row.shown)});
    // Deleting by a key of another kind leaves both entries; by their own kinds it removes them.
    code = Join({code, Do("ds_map_delete", {kMap, Real(5)}), Do("ds_map_delete", {kMap, Int64(2)}),
                 Show(Call("ds_map_size", {kMap})), Do("ds_map_delete", {kMap, Int64(5)}),
                 Do("ds_map_delete", {kMap, Long(2)}), Show(Call("ds_map_size", {kMap}))});
    const std::string shown = datagame::PlayRoomCode(code, {"m"});

    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = shown.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(shown.substr(at, end - at));
    ASSERT_EQ(lines.size(), std::size(rows) + 3) << shown;
    EXPECT_EQ(lines[0], "control");
    for (size_t i = 0; i < std::size(rows); i++) {
        const std::string want = rows[i].want;
        if (want.back() == '|') {  // the other key before or after "undefined"
            const std::string key = want.substr(0, want.size() - 1);
            EXPECT_TRUE(lines[i + 1] == key + "undefined" || lines[i + 1] == "undefined" + key)
                << "row " << i << ": " << lines[i + 1];
        } else {
            EXPECT_EQ(lines[i + 1], want) << "row " << i;
        }
    }
    EXPECT_EQ(lines[std::size(rows) + 1], "2");
    EXPECT_EQ(lines[std::size(rows) + 2], "0");
}

}  // namespace mapkeykindgame
