// file_rename played through the runner: a rename moves a save-area file only where the new name can be
// taken as it is. It makes no folder, so into a folder that does not exist it answers 0 and the file stays
// where it was; it never replaces a file already under the new name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room_code_game.h"

// Named, not anonymous: the tests of this folder are compiled as one unit, and their helpers share names.
namespace renamegame {

using namespace datagame;

// Writes a text file of one line into the save area.
Lines Write(const std::string& name, const std::string& text) {
    return Join({Call("file_text_open_write", {Text(name)}), {"pop.v.v global.f"},
                 Do("file_text_write_string", {{"push.v global.f"}, Text(text)}),
                 Do("file_text_close", {{"push.v global.f"}})});
}
Lines Show(const Lines& value) { return Do("show_debug_message", {value}); }
// The first line of a file.
Lines FirstLine(const std::string& name) {
    return Join({Call("file_text_open_read", {Text(name)}), {"pop.v.v global.f"},
                 Show(Call("file_text_read_string", {{"push.v global.f"}})),
                 Do("file_text_close", {{"push.v global.f"}})});
}

TEST(FileRenameGame, ARenameTakesTheNewNameOnlyWhereItIsFree) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        const char* answer;    // what file_rename answers
        const char* oldStays;  // file_exists of the old name afterwards
        const char* newHolds;  // the first line under the new name afterwards, or null when it is missing
    };
    const Case cases[] = {
        {"into the save area's own folder", "a.txt", "b.txt", "1", "0", "a"},
        {"into a folder that exists", "c.txt", "there/c.txt", "1", "0", "c"},
        {"into a folder that does not exist", "d.txt", "nowhere/d.txt", "0", "1", nullptr},
        {"into a folder below one that does not exist", "e.txt", "no/such/e.txt", "0", "1", nullptr},
        {"onto a file that is there", "g.txt", "taken.txt", "0", "1", "taken"},
        {"of a file that is not there", "missing.txt", "m.txt", "0", "0", nullptr},
    };
    Lines code = Join({Write("taken.txt", "taken"), Do("directory_create", {Text("there")})});
    std::string expected;
    for (const Case& c : cases) {
        if (std::string(c.from) != "missing.txt") code = Join({code, Write(c.from, std::string(1, c.from[0]))});
        code = Join({code, Show(Call("file_rename", {Text(c.from), Text(c.to)})),
                     Show(Call("file_exists", {Text(c.from)})),
                     c.newHolds ? FirstLine(c.to) : Show(Call("file_exists", {Text(c.to)}))});
        expected += std::string(c.answer) + "\n" + c.oldStays + "\n" + (c.newHolds ? c.newHolds : "0") + "\n";
    }
    // A failed rename made none of the folders of its new name.
    code = Join({code, Show(Call("directory_exists", {Text("nowhere")})), Show(Call("directory_exists", {Text("no")}))});
    expected += "0\n0\n";
    EXPECT_EQ(PlayRoomCode(code, {"f"}), expected);
}

}  // namespace renamegame
