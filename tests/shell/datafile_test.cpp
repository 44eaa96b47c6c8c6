// The game data file: its container and chunk walk, the general header's fields, the two passes, and damaged
// files refused with a message (and the process's exit code).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game_data_fixture.h"
#include "platform/platform_state.h"
#include "script/code.h"
#include "script/globals.h"
#include "script/object.h"
#include "script/script_state.h"
#include "shell/datafile.h"
#include "shell/function_families.h"
#include "shell/shell_state.h"
#include "support/test_support.h"

namespace {

// Adds a readable log to the shared load fixture, whose build, load and error helpers the tests
// below use.
class DataFileLoad : public gamedata::LoadTest {
protected:
    // The log the passes write, through the -debugoutput copy of the runtime's console.
    std::string StartLog() {
        // The log lies in the fixture's own directory. A test has to call this before it runs the
        // passes, or their output is not in the file it reads back.
        std::string path = m_dir / "debug.log";
        m_logName = path;
        g_Platform.switches.debugOutputGiven = true;
        // The switch holds a bare pointer into m_logName, so the string is assigned first and must
        // not change while the switch is in use.
        g_Platform.switches.debugOutputFile = m_logName.data();
        return path;
    }
    // Owns the characters that the debugOutputFile switch points to; a local string would be gone
    // once StartLog returned.
    std::string m_logName;
};

// The recipe most tests build from. The label "inner" follows the outer code's exit.i, so the
// second code has its entry inside the first one's block. The null script holds slot 1 open.
// Several tests insert further keys before the last '}', so the outermost object's brace must stay
// the last one in the text.
const char* const kSmallGame = R"({
  "bytecode_version": 16,
  "header": {"name": "Tiny", "config": "Release", "project_name": "TinyProject", "display_name": "Tiny Game",
             "game_id": 4711, "flags": 32770, "width": 320, "height": 200},
  "globals": ["score"],
  "functions": ["show_debug_message"],
  "strings": ["unused text"],
  "codes": [
    {"name": "csl_Script_hello", "locals": ["n"], "args": 1, "asm": [
      "push.s \"hello\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
      "push.v local.n", "pop.v.v global.score", "exit.i",
      "inner:", "push.i 1", "conv.i.v", "ret.v"]},
    {"name": "csl_Script_hello_inner", "parent": "csl_Script_hello", "entry": "inner", "locals": [], "args": 0}
  ],
  "scripts": [{"name": "hello", "code": "csl_Script_hello"}, null, {"name": "inner", "code": "csl_Script_hello_inner"}]
})";

}  // namespace

TEST_F(DataFileLoad, HeaderTablesAndCodesOfABuiltGame) {
    // The recipe's bytecode calls this function, so its name is registered before the load. The
    // test reads the loaded tables and does not run the code.
    Code_Function_Add("show_debug_message", nullptr, -1);
    ASSERT_TRUE(BuildAndLoad(kSmallGame)) << LoadErrorText();

    EXPECT_EQ(g_Shell.datafile.generalInfo.version, 16);
    EXPECT_TRUE(GameFile_NewerCodeLayout());
    EXPECT_STREQ(g_Shell.datafile.generalInfo.name, "Tiny");
    EXPECT_STREQ(g_Shell.datafile.generalInfo.configName, "Release");
    EXPECT_STREQ(g_Shell.datafile.generalInfo.projectName, "TinyProject");
    EXPECT_STREQ(g_Shell.datafile.generalInfo.displayName, "Tiny Game");
    EXPECT_EQ(g_Shell.datafile.generalInfo.gameId, 4711u);
    EXPECT_EQ(g_Shell.datafile.generalInfo.width, 320);
    EXPECT_EQ(g_Shell.datafile.generalInfo.height, 200);
    EXPECT_EQ(g_Shell.datafile.generalInfo.flags, 32770u);
    EXPECT_TRUE(g_Script.objects.objectLayerOn);
    EXPECT_TRUE(g_Script.variables.newLayout);

    // A lower bound only: the recipe itself accounts for "unused text" and the "hello" that the
    // code pushes, and the file may hold further strings. The listed text has index 0.
    ASSERT_GE(g_Script.loaded.stringCount, 2);
    EXPECT_STREQ(Script_StringText(0), "unused text");
    // The count is the first index past the end; it and -1 both give null.
    EXPECT_EQ(Script_StringText(g_Script.loaded.stringCount), nullptr);
    EXPECT_EQ(Script_StringText(-1), nullptr);

    ASSERT_TRUE(g_Script.loaded.codePresent);
    ASSERT_EQ(g_Script.loaded.codeCount, 2);
    const CodeChunkEntry* outer = Script_CodeEntry(0);
    const CodeChunkEntry* inner = Script_CodeEntry(1);
    ASSERT_TRUE(outer && inner);
    EXPECT_STREQ(outer->name, "csl_Script_hello");
    EXPECT_EQ(outer->locals, 1);
    EXPECT_EQ(outer->arguments, 1);
    EXPECT_EQ(outer->start, 0u);
    EXPECT_EQ(inner->bytecode, outer->bytecode) << "a nested code runs inside its parent's block";
    // Both entries carry the address and length of the whole block. Only start tells them apart,
    // so length is not the number of bytes left after start.
    EXPECT_EQ(inner->length, outer->length);
    EXPECT_EQ(inner->start, 44u);  // after 8 + 4 + 8 + 4 + 8 + 8 + 4 bytes
    EXPECT_EQ(Script_CodeEntry(2), nullptr);

    // The null entry counts as a script and keeps its slot, so "inner" is found at 2 and not at 1.
    EXPECT_EQ(Script_Count(), 3);
    EXPECT_STREQ(Script_GetName(0), "hello");
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_EQ(Script_Find("inner"), 2);
}

TEST_F(DataFileLoad, OlderHeadersKeepTheirDefaults) {
    // Before version 8 the header has no window size or flags; before 10 no display name.
    ASSERT_TRUE(BuildAndLoad(R"({"bytecode_version": 7, "header": {"flags": 32769, "width": 1, "height": 2}})"))
        << LoadErrorText();
    // The recipe asks for 1 by 2 and flags 32769, so any value taken from it would differ from
    // these defaults.
    EXPECT_EQ(g_Shell.datafile.generalInfo.width, 800);
    EXPECT_EQ(g_Shell.datafile.generalInfo.height, 480);
    EXPECT_EQ(g_Shell.datafile.generalInfo.flags, 0x2u);
    EXPECT_FALSE(g_Script.objects.objectLayerOn);
    EXPECT_FALSE(g_Script.variables.newLayout);
    EXPECT_STREQ(g_Shell.datafile.generalInfo.displayName, "Made with Craftloom: Morvel");
    EXPECT_FALSE(GameFile_NewerCodeLayout());
}

TEST_F(DataFileLoad, FormLengthThatDoesNotMatchLoadsNothing) {
    std::string good = gamedata::Build(m_dir, kSmallGame, "good.win");
    ASSERT_FALSE(good.empty());
    // The intact file is built first only for its size. The damage below overwrites the length
    // word and leaves the size as it is, so the figure holds for the second build too.
    uint32_t size = static_cast<uint32_t>(cltest::ReadFile(good).size());
    std::string recipe = std::string(kSmallGame);
    // A correct FORM length is the file size less the 8 bytes of tag and length, so size - 7 is
    // one too many.
    recipe.insert(recipe.rfind('}'), ", \"damage\": [{\"op\": \"set_form_length\", \"value\": " + std::to_string(size - 7) + "}]");
    EXPECT_TRUE(BuildAndLoad(recipe)) << "both passes pass over such a file";
    // The load reports success, so only the untouched tables show that nothing was read.
    EXPECT_FALSE(g_Script.loaded.codePresent);
    EXPECT_EQ(Script_Count(), 0);
    EXPECT_EQ(g_Shell.datafile.generalInfo.version, 0);
}

TEST_F(DataFileLoad, EmptyAndUnknownChunks) {
    std::string log = StartLog();
    Code_Function_Add("show_debug_message", nullptr, -1);
    std::string recipe = std::string(kSmallGame);
    // The unknown chunk stands before FUNC, so there is still a known chunk to reach after it; the
    // log check for FUNC relies on this order.
    recipe.insert(recipe.rfind('}'), R"(, "chunks": [{"tag": "ABCD", "hex": "01020304", "before": "FUNC"},
                                                  {"tag": "ZERO", "hex": "", "before": "CODE"}])");
    std::string path = gamedata::Build(m_dir, recipe);
    ASSERT_FALSE(path.empty());
    uint32_t size = 0;
    uint8_t* image = GameFile_ReadImage(path.c_str(), &size);
    // The passes are called one by one here, to see which of them fails. The image is handed over
    // first, and both passes get the same address and size.
    GameFile_SetImage(image, size);
    // The header pass accepts the unknown chunk; only the second pass returns false for it.
    ASSERT_TRUE(GameFile_ReadHeaderChunks(image, size));
    EXPECT_FALSE(GameFile_ProcessChunks(image, size)) << "an unknown chunk fails the load";
    // The failure shows in the return value alone, with no damage message recorded.
    EXPECT_FALSE(GameFile_HasLoadError());
    EXPECT_EQ(Script_Count(), 3) << "the other chunks are still read";

    std::string text = cltest::ReadFile(log);
    EXPECT_NE(text.find("Process Chunk: ZERO   0\n"), std::string::npos) << text;
    // The number is the tag read as a little-endian word: the bytes 41 42 43 44 of "ABCD" give
    // 0x44434241, which is 1145258561.
    EXPECT_NE(text.find("Process Chunk: ABCD   4\nunknown Chunk ABCD:1145258561\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Process Chunk: FUNC"), std::string::npos) << "walked on after the unknown chunk";
    // The labels form one line, broken only by what a registration logs (the high-score table's load settles
    // the save folder, which logs it).
    EXPECT_NE(text.find("Get Header Information\nInitCSLFunctions\nHighScore.."), std::string::npos) << text;
    EXPECT_NE(text.find("Game..Math..Graphic.."), std::string::npos) << text;
    EXPECT_NE(text.find("Shaders..InitPushFunctions...Kuvo..Fini\n"), std::string::npos);
}

TEST_F(DataFileLoad, DamagedContainersAreRefusedWithAMessage) {
    // The strings come first in most cases, so that cutting a later chunk leaves the header's texts whole.
    const std::string stringsFirst = R"("chunk_order": ["STRG", "GEN8", "SCPT", "CODE", "VARI", "FUNC"], )";
    // Two cases need their numbers. TAIL has one byte of content but a stated length of 0, so the
    // walk finds one stray byte where a chunk header of 8 would start. Offset 20 is the second
    // word of the general header: 8 bytes of FORM, then 8 of chunk tag and length, put its body at
    // 16. The value 4000000000 fits an unsigned 32-bit word but would be negative in a signed one.
    struct {
        const char* what;
        // Further top-level keys for the recipe, without the leading comma, which is added when
        // they are inserted.
        std::string extra;
        // A part of the expected message, searched for anywhere in the text; the common beginning
        // is checked separately.
        const char* message;
    } cases[] = {
        {"chunk cut short by the file's end",
         stringsFirst + R"("damage": [{"op": "truncate_chunk", "tag": "CODE", "keep": 12}])", "runs past the end of the file"},
        {"chunk length past the end",
         stringsFirst + R"("damage": [{"op": "set_chunk_length", "tag": "VARI", "value": 4000000000}])",
         "the chunk at file offset"},
        {"a few bytes after the last chunk",
         stringsFirst + R"("chunks": [{"tag": "TAIL", "hex": "00"}], "damage": [{"op": "set_chunk_length", "tag": "TAIL", "value": 0}])",
         "runs past the end of the file"},
        {"general header name outside the file",
         R"("damage": [{"op": "set_word", "offset": 20, "value": 4000000000}])",
         "a text of the general header lies outside the file"},
        {"general header text without an end in the file",
         R"("damage": [{"op": "truncate_chunk", "tag": "STRG", "keep": 40}])",
         "a text of the general header lies outside the file"},
        {"general header shorter than its version",
         R"("damage": [{"op": "set_chunk_length", "tag": "GEN8", "value": 80}])",
         "the general header of version 16 is too short (80 bytes)"},
    };
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const auto& c : cases) {
        std::string recipe = std::string(kSmallGame);
        recipe.insert(recipe.rfind('}'), ", " + c.extra);
        recipes.push_back({"case" + std::to_string(recipes.size()) + ".win", recipe});
    }
    // The paths are used by the same index as the cases, so both lists must keep one order.
    const std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);  // one builder run for the table
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // The reset takes away what the last case left behind, so the function is registered again
        // after it, before each load.
        gamedata::Reset();
        Code_Function_Add("show_debug_message", nullptr, -1);
        // An empty path from a failed build skips the load and passes this check too; the message
        // checks below tell the two apart.
        EXPECT_FALSE(!paths[i].empty() && Load(paths[i])) << c.what;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(LoadErrorText().rfind("Error on load\nThe game file is damaged: ", 0), 0u) << c.what << LoadErrorText();
        EXPECT_NE(LoadErrorText().find(c.message), std::string::npos) << c.what << ": " << LoadErrorText();
        EXPECT_EQ(LastError(), LoadErrorText()) << "shown as the error";
        // In this fixture the load returns and leaves the request to end in PendingRoom. The last
        // test clears relaunched and headless and gets a process exit instead.
        EXPECT_EQ(g_Script.run.PendingRoom, -100) << "a relaunched game ends";
    }
}

TEST_F(DataFileLoad, ShortGeneralHeaderIsRefused) {
    // A version-16 header needs 104 bytes; give the chunk 60 and move the rest of the file along.
    std::string path = gamedata::Build(m_dir, R"({"bytecode_version": 16, "chunk_order": ["GEN8"]})");
    ASSERT_FALSE(path.empty());
    // Keeps 76 bytes: 8 of FORM, 8 of the GEN8 tag and length, and 60 of its body. Everything
    // behind them is dropped, so the chunk ends exactly with the file.
    std::string bytes = cltest::ReadFile(path).substr(0, 16 + 60);
    // 0x3c is 60, the new chunk length at offset 12. The count of 4 is needed because the zero
    // bytes would otherwise end the string early.
    bytes.replace(12, 4, std::string("\x3c\x00\x00\x00", 4));
    // The FORM length has to follow, here 76 - 8 = 68. With a length that does not match, the
    // passes would skip the file and report success, and the header would never be measured.
    uint32_t rest = static_cast<uint32_t>(bytes.size() - 8);
    bytes.replace(4, 4, std::string(reinterpret_cast<const char*>(&rest), 4));
    cltest::WriteFile(m_dir / "short.win", bytes);
    EXPECT_FALSE(Load(m_dir / "short.win"));
    EXPECT_NE(LoadErrorText().find("the general header of version 16 is too short (60 bytes)"), std::string::npos)
        << LoadErrorText();
}

// The load runs in the child process of the death test, so the changed environment and switches do
// not reach other tests. The file is built before that, in the parent, where a failed build can
// still stop the test. The dialog's text has "\r\n" after its first line, where LoadErrorText has
// "\n".
TEST_F(DataFileLoad, ADamagedFileEndsTheProcessWithCodeOne) {
    std::string recipe = std::string(kSmallGame);
    recipe.insert(recipe.rfind('}'), R"(, "chunk_order": ["STRG", "GEN8", "SCPT", "CODE", "VARI", "FUNC"],
                                         "damage": [{"op": "truncate_chunk", "tag": "FUNC", "keep": 3}])");
    std::string path = gamedata::Build(m_dir, recipe);
    ASSERT_FALSE(path.empty());
    // Without a display the error dialog's text goes to standard error.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            g_Platform.switches.relaunched = false;
            g_Platform.switches.headless = false;
            Load(path);
        },
        ::testing::ExitedWithCode(1), "Error on load\r\nThe game file is damaged: the chunk at file offset");
}
