// A container text that ends before its counts are met reads zeros (the real 0) for what it lacks, played
// through the runner; a count far beyond anything the text could back is refused and the container keeps
// its contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room_code_game.h"
#include "shell/game_data_fixture.h"

// Named, not anonymous: the tests of this folder are compiled as one unit, and their helpers share names.
namespace shorttextgame {

using namespace datagame;

Lines Num(int value) { return {"push.i " + std::to_string(value), "conv.i.v"}; }
Lines C() { return {"push.v global.c"}; }
Lines Show(const Lines& value) { return Do("show_debug_message", {value}); }
// A new container of the kind in global.c holding "keep", then the text read into it.
Lines Make(const std::string& kind, const Lines& filling, const std::string& text) {
    return Join({Call("ds_" + kind + "_create", {}), {"pop.v.v global.c"}, filling,
                 Do("ds_" + kind + "_read", {C(), Text(text)})});
}

TEST(ShortTextGame, MissingRecordsReadAsZero) {
    const Lines code = Join({
        // A priority queue of one pair with neither record present.
        Make("priority", Do("ds_priority_add", {C(), Text("keep"), Num(5)}), "F501000001000000"),
        Show(Call("ds_priority_size", {C()})), Show(Call("ds_priority_find_min", {C()})),
        Show(Call("ds_priority_find_priority", {C(), Num(0)})),
        // A list of three whose first string has one of its two bytes.
        Make("list", Do("ds_list_add", {C(), Text("keep")}), "2D01000003000000010000000200000061"),
        Show(Call("ds_list_size", {C()})), Show(Call("ds_list_find_value", {C(), Num(0)})),
        Show(Call("ds_list_find_value", {C(), Num(2)})),
        // A 2 x 2 grid without cells.
        Join({Call("ds_grid_create", {Num(1), Num(1)}), {"pop.v.v global.c"},
              Do("ds_grid_set", {C(), Num(0), Num(0), Text("keep")}),
              Do("ds_grid_read", {C(), Text("590200000200000002000000")})}),
        Show(Call("ds_grid_width", {C()})), Show(Call("ds_grid_get", {C(), Num(1), Num(1)})),
        // A queue of two without its records, and a stack of two.
        Make("queue", Do("ds_queue_enqueue", {C(), Text("keep")}), "C9000000020000000000000002000000"),
        Show(Call("ds_queue_size", {C()})), Show(Call("ds_queue_dequeue", {C()})),
        Make("stack", Do("ds_stack_push", {C(), Text("keep")}), "6500000002000000"),
        Show(Call("ds_stack_size", {C()})), Show(Call("ds_stack_pop", {C()})),
    });
    EXPECT_EQ(datagame::PlayRoomCode(code, {"c"}), "1\n0\n0\n3\na\n0\n2\n0\n2\n0\n2\n0\n");
}

TEST(ShortTextGame, CountsNoTextCouldBackAreRefused) {
    const Lines code = Join({
        Make("list", Do("ds_list_add", {C(), Text("keep")}), "2D010000FFFFFF7F"),
        Show(Call("ds_list_size", {C()})), Show(Call("ds_list_find_value", {C(), Num(0)})),
        Make("priority", Do("ds_priority_add", {C(), Text("keep"), Num(5)}), "F5010000FFFFFF7F"),
        Show(Call("ds_priority_find_max", {C()})),
        Join({Call("ds_grid_create", {Num(1), Num(1)}), {"pop.v.v global.c"},
              Do("ds_grid_set", {C(), Num(0), Num(0), Text("keep")}),
              Do("ds_grid_read", {C(), Text("590200000020000000200000")})}),
        Show(Call("ds_grid_get", {C(), Num(0), Num(0)})),
        Make("queue", Do("ds_queue_enqueue", {C(), Text("keep")}), "C90000000000000000000000FFFFFF7F"),
        Show(Call("ds_queue_head", {C()})),
    });
    EXPECT_EQ(datagame::PlayRoomCode(code, {"c"}), "1\nkeep\nkeep\nkeep\nkeep\n");
}

}  // namespace shorttextgame
