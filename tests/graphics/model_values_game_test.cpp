// The values a game's model commands keep, seen in the model file: colours, step counts and indices round
// to the nearest integer with halves to even, flags are set from one half, floats keep four decimals; a
// loaded file's integer fields are cut toward zero, and a command of an unknown type is kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// Packs the script into a game with a single 32 by 32 room and one object, whose draw event runs
// the script's lines, then plays that game and returns its exit status, console text and shown
// lines. The script may keep values only in the instance variables named here, which it reads back
// as self.t or self.m. A failed build is recorded but does not stop the play.
cltest::GamePlay ModelValuesPlay(const std::string& name, const graphicsgame::Script& draw) {
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote(name))
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["s", "m", "t", "n"])")
        .Object("drawer", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{0, 0, "drawer"}}, R"("width": 32, "height": 32, "speed": 60)");
    // The game file is built into this directory, so it has to stay in scope until PlayGame has
    // returned.
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    EXPECT_FALSE(path.empty());
    return cltest::PlayGame(dir, path);
}

// Adds commands to the script and reads nothing itself; the lines show up once the game runs. The
// name is pasted in as a script argument, so it must carry its own quotes. The handle goes into t,
// which overwrites whatever the script kept there. Asking for more lines than the file has shows
// empty lines.
void ShowModelFile(graphicsgame::Script& d, const char* name, int lines) {
    d.Store("t", "file_text_open_read", {name});
    // Reading a string stops at the line end, so readln is needed to move on to the next row.
    for (int i = 0; i < lines; ++i) d.Show("file_text_read_string", {"self.t"}).Do("file_text_readln", {"self.t"});
    d.Do("file_text_close", {"self.t"});
}

TEST(ModelValuesGame, SavedValuesRoundAsTheBuiltInsRead) {
    graphicsgame::Script d;
    d.Do("show_debug_message", {"\"control\""});
    d.Store("m", "d3d_model_create", {}).Do("show_debug_message", {"self.m"});
    // The kind 4.5 lies halfway between two integers and goes to the even one, so the first row
    // holds 4.0000.
    d.Do("d3d_model_primitive_begin", {"self.m", "4.5"});
    // The model index 0.5 rounds to 0, so the vertex lands in the model just made. Colour 254.5
    // becomes 254, while alpha 0.25 is a float and stays.
    d.Do("d3d_model_vertex_colour", {"0.5", "1", "2", "3", "254.5", "0.25"});
    // The closing flag 0.5 counts as set and is saved as 1; the step count 24.5 goes to the even
    // 24.
    d.Do("d3d_model_cylinder", {"self.m", "0", "0", "0", "1", "1", "1", "1", "1", "0.5", "24.5"});
    // 1.123456 is saved as 1.1235, and 3.5 steps become 4, the even neighbour.
    d.Do("d3d_model_ellipsoid", {"self.m", "0", "0", "0", "1", "1", "1", "1.123456", "1", "3.5"});
    // Index -1, and 1.5 which rounds to 2, name no model, so neither vertex is added and the saved
    // count stays 4.
    d.Do("d3d_model_vertex", {"-1", "1", "2", "3"});
    d.Do("d3d_model_vertex", {"1.5", "1", "2", "3"});
    d.Show("d3d_model_save", {"self.m", "\"a.mdl\""});
    ShowModelFile(d, "\"a.mdl\"", 6);
    d.Do("game_end");
    const cltest::GamePlay run = ModelValuesPlay("ModelSave", d);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    // A field is eleven characters wide, and a row has ten of them after its type, with unused
    // ones written as zero.
    const std::string z = "     0.0000";
    std::string expect = "control\n0\n-1\n100\n4\n";
    expect += "0     4.0000" + z + z + z + z + z + z + z + z + z + "\n";
    expect += "3     1.0000     2.0000     3.0000   254.0000     0.2500" + z + z + z + z + z + "\n";
    expect += "11" + z + z + z + "     1.0000     1.0000     1.0000     1.0000     1.0000     1.0000    24.0000\n";
    expect += "13" + z + z + z + "     1.0000     1.0000     1.0000     1.1235     1.0000     4.0000" + z + "\n";
    EXPECT_EQ(run.shown, expect) << run.console;
}

// Loading cuts integer fields toward zero and keeps unknown types; a missing file answers 0, arguments of
// the wrong kinds -1; a file of another version and one short of its count leave the model empty; a
// destroyed slot is the next one made.
TEST(ModelValuesGame, LoadedIntegerFieldsAreCutTowardZero) {
    // Cutting differs from rounding in these rows: 255.9 gives 255, the flag 0.7 gives 0, 24.9
    // gives 24, and -7.9 gives -7 and not -8. Type 16 is the unknown one.
    const std::vector<std::string> lines = {"100", "4", "3 1 2 3 255.9 1 0 0 0 0 0", "11 0 0 0 1 1 1 1 1 0.7 24.9", "16 1 2 3 0 0 0 0 0 0 0", "13 0 0 0 1 1 1 1 1 -7.9 0"};
    graphicsgame::Script d;
    d.Do("show_debug_message", {"\"control\""});
    d.Store("t", "file_text_open_write", {"\"b.mdl\""});
    for (const std::string& line : lines) d.Do("file_text_write_string", {"self.t", "\"" + line + "\""}).Do("file_text_writeln", {"self.t"});
    d.Do("file_text_close", {"self.t"});
    d.Store("m", "d3d_model_create", {});
    d.Show("d3d_model_load", {"self.m", "\"b.mdl\""});
    d.Show("d3d_model_save", {"self.m", "\"c.mdl\""});
    ShowModelFile(d, "\"c.mdl\"", 6);
    d.Show("d3d_model_load", {"self.m", "\"nothere.mdl\""});
    d.Show("d3d_model_load", {"self.m", "5"});
    // The version line says 101 where a saved file has 100. The load still answers 1, but the
    // model saved afterwards has a count of 0.
    d.Store("t", "file_text_open_write", {"\"d.mdl\""}).Do("file_text_write_string", {"self.t", "\"101\""}).Do("file_text_writeln", {"self.t"})
        .Do("file_text_write_string", {"self.t", "\"1\""}).Do("file_text_writeln", {"self.t"})
        .Do("file_text_write_string", {"self.t", "\"2 1 1 1\""}).Do("file_text_close", {"self.t"});
    d.Show("d3d_model_load", {"self.m", "\"d.mdl\""});
    d.Do("d3d_model_save", {"self.m", "\"e.mdl\""});
    ShowModelFile(d, "\"e.mdl\"", 2);
    // The count promises three commands and one row follows.
    d.Store("t", "file_text_open_write", {"\"f.mdl\""}).Do("file_text_write_string", {"self.t", "\"100\""}).Do("file_text_writeln", {"self.t"})
        .Do("file_text_write_string", {"self.t", "\"3\""}).Do("file_text_writeln", {"self.t"})
        .Do("file_text_write_string", {"self.t", "\"2 1 1\""}).Do("file_text_close", {"self.t"});
    d.Show("d3d_model_load", {"self.m", "\"f.mdl\""});
    d.Do("d3d_model_save", {"self.m", "\"g.mdl\""});
    // Five lines cover the header, the count and the three promised rows. Since the model is
    // empty, the last three read as blank lines.
    ShowModelFile(d, "\"g.mdl\"", 5);
    d.Do("d3d_model_destroy", {"0"}).Show("d3d_model_create", {});
    d.Do("game_end");
    const cltest::GamePlay run = ModelValuesPlay("ModelLoad", d);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    const std::string z = "     0.0000";
    std::string expect = "control\n1\n-1\n100\n4\n";
    expect += "3     1.0000     2.0000     3.0000   255.0000     1.0000" + z + z + z + z + z + "\n";
    expect += "11" + z + z + z + "     1.0000     1.0000     1.0000     1.0000     1.0000" + z + "    24.0000\n";
    expect += "16     1.0000     2.0000     3.0000" + z + z + z + z + z + z + z + "\n";
    expect += "13" + z + z + z + "     1.0000     1.0000     1.0000     1.0000     1.0000    -7.0000" + z + "\n";
    expect += "0\n-1\n1\n100\n0\n";
    expect += "1\n100\n0\n\n\n\n0\n";
    EXPECT_EQ(run.shown, expect) << run.console;
}

}  // namespace
