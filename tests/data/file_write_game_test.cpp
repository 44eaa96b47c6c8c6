// Games played through the runner that write files: every writing built-in takes a full path under
// working_directory as a name in the save area wherever the runner was started from, and a write the
// system refuses is told on the debug output and on standard error instead of being lost in silence. A read that
// the file rules refuse is told the same way.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/test_support.h"

namespace {

using Asm = std::vector<std::string>;

Asm FwJoin(std::initializer_list<Asm> parts) {
    Asm all;
    for (const Asm& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Asm FwText(const std::string& text) { return {"push.s " + gamedata::Quote(text), "conv.s.v"}; }
Asm FwNumber(double value) { return {"push.d " + std::to_string(value), "conv.d.v"}; }
Asm FwGlobal(const std::string& name) { return {"push.v global." + name}; }
// working_directory + name
Asm FwUnderStart(const std::string& name) {
    return FwJoin({{"push.v self.working_directory"}, FwText(name), {"add.v.v"}});
}
// A call with its arguments (pushed last first); its value stays on the stack.
Asm FwCall(const std::string& function, std::vector<Asm> arguments = {}) {
    Asm lines;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) lines.insert(lines.end(), it->begin(), it->end());
    lines.push_back("call.i " + function + ", " + std::to_string(arguments.size()));
    return lines;
}
Asm FwDo(const std::string& function, std::vector<Asm> arguments = {}) {
    return FwJoin({FwCall(function, std::move(arguments)), {"popz.v"}});
}
Asm FwSet(const std::string& global, const Asm& value) { return FwJoin({value, {"pop.v.v global." + global}}); }
Asm FwShow(const Asm& value) { return FwJoin({value, {"call.i show_debug_message, 1", "popz.v"}}); }

// One game named "Files" whose only instance runs `create` and ends the game.
std::string FwGame(const Asm& create, const std::vector<std::string>& globals) {
    std::string names;
    for (const std::string& name : globals) names += (names.empty() ? "\"" : ", \"") + name + "\"";
    return R"({"bytecode_version": 16, "header": {"name": "Files", "room_order": [0]},
        "builtin_vars": ["working_directory"], "globals": [)" +
           names + R"(], "objects": [{"name": "writer", "events": [{"kind": "create", "asm": )" +
           gamedata::AsmLines(FwJoin({create, FwDo("game_end")})) +
           R"(}]}], "rooms": [{"name": "r", "instances": [{"object": 0}]}]})";
}

struct FwRun {
    int status = -1;
    std::string console;  // standard output and error
    std::string shown;    // the game's -output file
    std::string debug;    // the runtime's -debugoutput file
};

// Plays the game headless from the test's own folder (never the game's), its save area below dir/data.
// With `mount` the runner runs in its own mount namespace after that command (a save folder that is
// read-only or full).
FwRun FwPlay(const cltest::TempDir& dir, const std::string& game, const std::string& mount = "") {
    FwRun run;
    std::string command = "env XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " " + cltest::ShellQuote(CL_RUNNER) +
                          " -headless -noaudio -game " + cltest::ShellQuote(game) + " -output " +
                          cltest::ShellQuote(dir / "output.txt") + " -debugoutput " + cltest::ShellQuote(dir / "debug.txt");
    if (!mount.empty()) command = "unshare -Urm bash -c " + cltest::ShellQuote(mount + " && exec " + command);
    run.console = cltest::RunCommand("timeout -s KILL 120 " + command + " 2>&1", &run.status);
    run.shown = cltest::ReadFile(dir / "output.txt");
    run.debug = cltest::ReadFile(dir / "debug.txt");
    return run;
}

// Whether this system lets an unprivileged process mount in a namespace of its own.
bool FwPrivateMountsWork() {
    int status = -1;
    cltest::RunCommand("unshare -Urm bash -c 'mount -t tmpfs tmpfs /tmp' >/dev/null 2>&1", &status);
    return status == 0;
}

// A shipped archive for zip_unzip, made by Python's zipfile: one entry, "inner.txt" holding "zipped".
bool FwShippedZip(const std::string& path) {
    int status = -1;
    cltest::RunCommand(cltest::PythonCommand() + "-c " +
                           cltest::ShellQuote("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                                              "z.writestr('inner.txt','zipped'); z.close()") +
                           " " + cltest::ShellQuote(path),
                       &status);
    return status == 0;
}

// Each writer names its file as working_directory + name; the game then asks file_exists (or
// directory_exists) of the plain name, and the file must lie in the save area.
TEST(FileWriteGame, EveryWriterTakesAPathUnderTheStartFolderAsANameInTheSaveArea) {
    cltest::TempDir dir;
    ASSERT_TRUE(FwShippedZip(dir / "pack.zip"));
    struct Case {
        const char* what;
        Asm write;
        const char* check;  // the plain name file_exists must find
        const char* inSave;  // the file below the save area, with its contents
        const char* contents;
    };
    const Case cases[] = {
        {"buffer_save", FwDo("buffer_save", {FwGlobal("buf"), FwUnderStart("w.bin")}), "w.bin", "w.bin", "ABCD"},
        {"buffer_save_ext", FwDo("buffer_save_ext", {FwGlobal("buf"), FwUnderStart("we.bin"), FwNumber(1), FwNumber(2)}),
         "we.bin", "we.bin", "BC"},
        {"ini_close",
         FwJoin({FwDo("ini_open", {FwUnderStart("a.ini")}), FwDo("ini_write_string", {FwText("s"), FwText("k"), FwText("v")}),
                 FwDo("ini_close")}),
         "a.ini", "a.ini", "[s]\r\nk=\"v\"\r\n"},
        {"file_text_close",
         FwJoin({FwSet("f", FwCall("file_text_open_write", {FwUnderStart("t.txt")})),
                 FwDo("file_text_write_string", {FwGlobal("f"), FwText("text")}), FwDo("file_text_close", {FwGlobal("f")})}),
         "t.txt", "t.txt", "text"},
        {"file_text_open_append",
         FwJoin({FwSet("f", FwCall("file_text_open_append", {FwUnderStart("ap.txt")})),
                 FwDo("file_text_write_string", {FwGlobal("f"), FwText("more")}), FwDo("file_text_close", {FwGlobal("f")})}),
         "ap.txt", "ap.txt", "more"},
        {"file_bin_close",
         FwJoin({FwSet("f", FwCall("file_bin_open", {FwUnderStart("b.bin"), FwNumber(1)})),
                 FwDo("file_bin_write_byte", {FwGlobal("f"), FwNumber(65)}), FwDo("file_bin_close", {FwGlobal("f")})}),
         "b.bin", "b.bin", "A"},
        {"file_close",
         FwJoin({FwDo("file_open_write", {FwUnderStart("single.txt")}), FwDo("file_write_string", {FwText("one")}),
                 FwDo("file_close")}),
         "single.txt", "single.txt", "one"},
        {"file_copy", FwDo("file_copy", {FwText("pack.zip"), FwUnderStart("copy.zip")}), "copy.zip", "copy.zip", nullptr},
        {"file_rename",
         FwJoin({FwDo("buffer_save", {FwGlobal("buf"), FwText("old.bin")}),
                 FwDo("file_rename", {FwUnderStart("old.bin"), FwUnderStart("new.bin")})}),
         "new.bin", "new.bin", "ABCD"},
        {"zip_unzip", FwDo("zip_unzip", {FwText("pack.zip"), FwUnderStart("unpacked")}), "unpacked/inner.txt",
         "unpacked/inner.txt", "zipped"},
        {"ds_map_secure_save", FwDo("ds_map_secure_save", {FwCall("ds_map_create"), FwUnderStart("m.dat")}), "m.dat",
         "m.dat", nullptr},
    };
    // A 4-byte buffer holding ABCD.
    Asm create = FwSet("buf", FwCall("buffer_create", {FwNumber(4), FwNumber(1), FwNumber(1)}));
    for (char c : std::string("ABCD")) create = FwJoin({create, FwDo("buffer_write", {FwGlobal("buf"), FwNumber(1), FwNumber(c)})});
    for (const Case& c : cases) create = FwJoin({create, c.write, FwShow(FwCall("file_exists", {FwText(c.check)}))});
    create = FwJoin({create, FwDo("directory_create", {FwUnderStart("made")}),
                     FwShow(FwCall("directory_exists", {FwText("made")}))});
    std::string game = gamedata::Build(dir, FwGame(create, {"buf", "f"}));
    ASSERT_FALSE(game.empty());
    FwRun run = FwPlay(dir, game);
    EXPECT_EQ(run.status, 0) << run.console;
    std::string expected;
    for (size_t i = 0; i <= std::size(cases); i++) expected += "1\n";
    EXPECT_EQ(run.shown, expected) << run.debug;
    const std::filesystem::path save = dir / "data/craftloom/Files";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(std::filesystem::is_regular_file(save / c.inSave)) << run.debug;
        if (c.contents) {
            EXPECT_EQ(cltest::ReadFile(save / c.inSave), c.contents);
        }
        // Every file a game writes (or moves) carries the written-file mark: native code never loads from it.
        EXPECT_GE(getxattr((save / c.inSave).c_str(), "user.craftloom.written", nullptr, 0), 0) << strerror(errno);
    }
    EXPECT_TRUE(std::filesystem::is_directory(save / "made"));
    EXPECT_EQ(run.debug.find("not allowing save"), std::string::npos) << run.debug;
    // Nothing was written beside the game.
    for (const char* name : {"w.bin", "a.ini", "t.txt", "b.bin", "single.txt", "unpacked", "made"})
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
}

// working_directory itself is the save folder itself: zip_unzip extracts there, directory_destroy leaves it.
// A destination the sandbox refuses (an empty name, a folder elsewhere) extracts nothing, yet the archive's
// entries are counted.
TEST(FileWriteGame, ZipUnzipIntoTheStartFolderItselfOrARefusedFolder) {
    cltest::TempDir dir;
    int status = -1;
    cltest::RunCommand(cltest::PythonCommand() + "-c " +
                           cltest::ShellQuote("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                                              "z.writestr('inner.txt','zipped'); z.writestr('sub/two.txt','2'); z.close()") +
                           " " + cltest::ShellQuote(dir / "pack.zip"),
                       &status);
    ASSERT_EQ(status, 0);
    const Asm exists = FwShow(FwCall("file_exists", {FwText("inner.txt")}));
    const Asm create = FwJoin({FwShow(FwCall("zip_unzip", {FwText("pack.zip"), FwText("")})), exists,
                               FwShow(FwCall("zip_unzip", {FwText("pack.zip"), FwText("/nowhere")})), exists,
                               FwShow(FwCall("zip_unzip", {FwText("pack.zip"), {"push.v self.working_directory"}})),
                               exists, FwShow(FwCall("directory_exists", {{"push.v self.working_directory"}})),
                               // The save folder itself is never destroyed.
                               FwDo("directory_destroy", {{"push.v self.working_directory"}}), exists});
    std::string game = gamedata::Build(dir, FwGame(create, {}));
    ASSERT_FALSE(game.empty());
    FwRun run = FwPlay(dir, game);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "2\n0\n2\n0\n2\n1\n1\n1\n") << run.debug;
    const std::string save = dir / "data/craftloom/Files/";
    EXPECT_EQ(cltest::ReadFile(save + "inner.txt"), "zipped");
    EXPECT_EQ(cltest::ReadFile(save + "sub/two.txt"), "2");
    EXPECT_FALSE(std::filesystem::exists("/nowhere"));
}

// Archive members whose names differ only in case are both written: the save area matches names without
// regard to case, so the later member's bytes land in the earlier one's file. A member that would leave the
// folder is refused: its name and reason on a line of their own, then the failure line, which has no line end.
TEST(FileWriteGame, ZipUnzipWritesCaseTwinsAndEndsItsFailureLineWithoutALineEnd) {
    cltest::TempDir dir;
    int status = -1;
    cltest::RunCommand(cltest::PythonCommand() + "-c " +
                           cltest::ShellQuote("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                                              "z.writestr('Twin.txt','upper'); z.writestr('twin.txt','lower'); "
                                              "z.writestr('../up.txt','climb'); z.close()") +
                           " " + cltest::ShellQuote(dir / "twins.zip"),
                       &status);
    ASSERT_EQ(status, 0);
    const Asm create = FwJoin({FwShow(FwCall("zip_unzip", {FwText("twins.zip"), FwText("out")})),
                               FwShow(FwText("after")),
                               FwSet("f", FwCall("file_text_open_read", {FwText("out/TWIN.TXT")})),
                               FwShow(FwCall("file_text_read_string", {FwGlobal("f")})),
                               FwDo("file_text_close", {FwGlobal("f")})});
    std::string game = gamedata::Build(dir, FwGame(create, {"f"}));
    ASSERT_FALSE(game.empty());
    FwRun run = FwPlay(dir, game);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "3\nafter\nlower\n") << run.debug;
    const std::filesystem::path out = dir / "data/craftloom/Files/out";
    EXPECT_EQ(cltest::ReadFile(out / "Twin.txt"), "lower");
    EXPECT_FALSE(std::filesystem::exists(out / "twin.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data/craftloom/Files/up.txt"));
    const std::string failure = "UNZIP: ../up.txt: outside the folder\nUNZIP: Failed to write compressed file entry :o";
    const size_t at = run.debug.find(failure);
    ASSERT_NE(at, std::string::npos) << run.debug;
    // Nothing is added to the failure line: what the runtime logs next follows it on the same line.
    const std::string next = run.debug.substr(at + failure.size(), 2);
    EXPECT_TRUE(next != " (" && next.substr(0, 1) != "\n") << run.debug;
    EXPECT_EQ(run.debug.find("twin.txt"), std::string::npos) << run.debug;
}

// The writers of the save area, each writing to its own name. `big` is a text of 8192 bytes, `buf` a
// buffer of 65536 bytes and `map` a ds map holding `big`, so each file outgrows a nearly full folder.
struct FwWriter {
    const char* what;
    Asm write;
    const char* file;  // the name below the save area
};

std::vector<FwWriter> FwWriters() {
    return {
        {"buffer_save", FwDo("buffer_save", {FwGlobal("buf"), FwText("w.bin")}), "w.bin"},
        {"buffer_save_ext", FwDo("buffer_save_ext", {FwGlobal("buf"), FwText("we.bin"), FwNumber(0), FwNumber(65536)}),
         "we.bin"},
        {"ini_close",
         FwJoin({FwDo("ini_open", {FwText("a.ini")}), FwDo("ini_write_string", {FwText("s"), FwText("k"), FwGlobal("big")}),
                 FwShow(FwCall("string_length", {FwCall("ini_close")}))}),
         "a.ini"},
        {"file_text_close",
         FwJoin({FwSet("f", FwCall("file_text_open_write", {FwText("t.txt")})),
                 FwDo("file_text_write_string", {FwGlobal("f"), FwGlobal("big")}), FwDo("file_text_close", {FwGlobal("f")})}),
         "t.txt"},
        {"file_text_open_append",
         FwJoin({FwSet("f", FwCall("file_text_open_append", {FwText("ap.txt")})),
                 FwDo("file_text_write_string", {FwGlobal("f"), FwGlobal("big")}), FwDo("file_text_close", {FwGlobal("f")})}),
         "ap.txt"},
        {"file_bin_close",
         FwJoin({FwSet("f", FwCall("file_bin_open", {FwText("b.bin"), FwNumber(1)})), FwDo("file_bin_seek", {FwGlobal("f"), FwNumber(8191)}),
                 FwDo("file_bin_write_byte", {FwGlobal("f"), FwNumber(65)}), FwDo("file_bin_close", {FwGlobal("f")})}),
         "b.bin"},
        {"file_close",
         FwJoin({FwDo("file_open_write", {FwText("single.txt")}), FwDo("file_write_string", {FwGlobal("big")}), FwDo("file_close")}),
         "single.txt"},
        {"ds_map_secure_save", FwDo("ds_map_secure_save", {FwGlobal("map"), FwText("m.dat")}), "m.dat"},
        {"zip_unzip", FwShow(FwCall("zip_unzip", {FwText("pack.zip"), FwText("unpacked")})), "unpacked/inner.bin"},
        {"file_copy", FwShow(FwCall("file_copy", {FwText("pack.zip"), FwText("copy.zip")})), "copy.zip"},
    };
}

// Makes the writers' game (with a shipped archive holding one 16 KiB entry) in dir.
std::string FwWritersGame(const cltest::TempDir& dir) {
    int status = -1;
    cltest::RunCommand(cltest::PythonCommand() + "-c " +
                           cltest::ShellQuote("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                                              "z.writestr('inner.bin',bytes(16384)); z.close()") +
                           " " + cltest::ShellQuote(dir / "pack.zip"),
                       &status);
    if (status != 0) return "";
    Asm create = FwJoin({FwSet("big", FwCall("string_repeat", {FwText("x"), FwNumber(8192)})),
                         FwSet("buf", FwCall("buffer_create", {FwNumber(65536), FwNumber(0), FwNumber(1)})),
                         FwSet("map", FwCall("ds_map_create")),
                         FwDo("ds_map_add", {FwGlobal("map"), FwText("k"), FwGlobal("big")})});
    for (const FwWriter& writer : FwWriters()) create = FwJoin({create, writer.write});
    create = FwJoin({create, FwShow(FwText("played on"))});
    return gamedata::Build(dir, FwGame(create, {"big", "buf", "map", "f"}));
}

// Each writer's lost file is named with the system's reason on the debug output and on standard error;
// file_copy answers -1; the game plays on and ends normally.
void FwExpectEveryLossTold(const FwRun& run, const std::string& save, const std::string& reason) {
    EXPECT_EQ(run.status, 0) << run.console;
    // ini_close still gives the ini's text; zip_unzip counts the archive's entries; file_copy fails.
    EXPECT_EQ(run.shown, "8203\n1\n-1\nplayed on\n") << run.console;
    for (const FwWriter& writer : FwWriters()) {
        SCOPED_TRACE(writer.what);
        const std::string line = save + writer.file + " could not be written: " + reason + "\n";
        EXPECT_NE(run.debug.find(line), std::string::npos) << line << run.debug;
        EXPECT_NE(run.console.find(line), std::string::npos) << line << run.console;
    }
}

TEST(FileWriteGame, AFileTheSystemWillNotTakeIsToldWithItsNameAndReason) {
    cltest::TempDir dir;
    std::string game = FwWritersGame(dir);
    ASSERT_FALSE(game.empty());
    // A folder already stands where each file should go.
    const std::string save = dir / "data/craftloom/Files/";
    for (const FwWriter& writer : FwWriters()) std::filesystem::create_directories(save + writer.file);
    FwRun run = FwPlay(dir, game);
    FwExpectEveryLossTold(run, save, strerror(EISDIR));
}

TEST(FileWriteGame, ASaveFolderThatIsReadOnlyOrFullLosesNoFileInSilence) {
    if (!FwPrivateMountsWork()) GTEST_SKIP() << "no private mounts here";
    struct Case {
        const char* what;
        const char* options;  // of the file system mounted on the save folder
        int error;
    };
    const Case cases[] = {
        {"read-only", "ro", EROFS},
        {"full", "size=4k", ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cltest::TempDir dir;
        std::string game = FwWritersGame(dir);
        ASSERT_FALSE(game.empty());
        const std::string save = dir / "data/craftloom/Files/";
        std::filesystem::create_directories(save);
        FwRun run = FwPlay(dir, game, "mount -t tmpfs -o " + std::string(c.options) + " tmpfs " + cltest::ShellQuote(save));
        FwExpectEveryLossTold(run, save, strerror(c.error));
        EXPECT_TRUE(std::filesystem::is_empty(save)) << "the mount stays the runner's own";
    }
}

// Where a file cannot carry the written-file mark (the save folder on a ramfs, which keeps no user attributes, and
// the account's home read-only, so that no record of the file can be kept), every writer refuses it and answers
// the game a failure: -1 from the calls that answer 0 when they write, the empty text from ini_close, 0 from
// zip_unzip (as for an archive that cannot be opened); file_copy and file_rename answer their failure as ever.
TEST(FileWriteGame, AWriteRefusedForWantOfTheMarkAnswersAFailure) {
    if (!FwPrivateMountsWork()) GTEST_SKIP() << "no private mounts here";
    const passwd* account = getpwuid(getuid());
    const std::string home = account && account->pw_dir ? account->pw_dir : "";
    if (home.empty() || home == "/" || !std::filesystem::is_directory(home)) GTEST_SKIP() << "no home folder";
    cltest::TempDir dir;
    ASSERT_TRUE(FwShippedZip(dir / "pack.zip"));
    struct Case {
        const char* what;
        Asm call;            // shows the answer
        const char* answer;  // as shown
    };
    const Asm buf = FwGlobal("buf");
    const Case cases[] = {
        {"buffer_save", FwShow(FwCall("buffer_save", {buf, FwText("w.bin")})), "-1"},
        {"buffer_save_ext", FwShow(FwCall("buffer_save_ext", {buf, FwText("we.bin"), FwNumber(0), FwNumber(4)})), "-1"},
        {"ini_close",
         FwJoin({FwDo("ini_open", {FwText("a.ini")}), FwDo("ini_write_string", {FwText("s"), FwText("k"), FwText("v")}),
                 FwShow(FwCall("ini_close"))}),
         ""},
        {"file_text_close",
         FwJoin({FwSet("f", FwCall("file_text_open_write", {FwText("t.txt")})),
                 FwDo("file_text_write_string", {FwGlobal("f"), FwText("text")}),
                 FwShow(FwCall("file_text_close", {FwGlobal("f")}))}),
         "-1"},
        {"file_text_close after file_text_open_append",
         FwJoin({FwSet("f", FwCall("file_text_open_append", {FwText("ap.txt")})),
                 FwDo("file_text_write_string", {FwGlobal("f"), FwText("more")}),
                 FwShow(FwCall("file_text_close", {FwGlobal("f")}))}),
         "-1"},
        {"file_bin_close",
         FwJoin({FwSet("f", FwCall("file_bin_open", {FwText("b.bin"), FwNumber(1)})),
                 FwDo("file_bin_write_byte", {FwGlobal("f"), FwNumber(65)}),
                 FwShow(FwCall("file_bin_close", {FwGlobal("f")}))}),
         "-1"},
        {"file_bin_rewrite",
         FwJoin({FwSet("f", FwCall("file_bin_open", {FwText("r.bin"), FwNumber(1)})),
                 FwDo("file_bin_write_byte", {FwGlobal("f"), FwNumber(65)}),
                 FwShow(FwCall("file_bin_rewrite", {FwGlobal("f")})), FwDo("file_bin_close", {FwGlobal("f")})}),
         "-1"},
        {"file_close",
         FwJoin({FwDo("file_open_write", {FwText("single.txt")}), FwDo("file_write_string", {FwText("one")}),
                 FwShow(FwCall("file_close"))}),
         "-1"},
        {"ds_map_secure_save", FwShow(FwCall("ds_map_secure_save", {FwCall("ds_map_create"), FwText("m.dat")})), "-1"},
        {"zip_unzip", FwShow(FwCall("zip_unzip", {FwText("pack.zip"), FwText("unpacked")})), "0"},
        {"file_copy", FwShow(FwCall("file_copy", {FwText("pack.zip"), FwText("copy.zip")})), "-1"},
        {"file_rename", FwShow(FwCall("file_rename", {FwText("old.bin"), FwText("new.bin")})), "0"},
    };
    Asm create = FwSet("buf", FwCall("buffer_create", {FwNumber(4), FwNumber(1), FwNumber(1)}));
    std::string expected;
    for (const Case& c : cases) {
        create = FwJoin({create, c.call});
        expected += std::string(c.answer) + "\n";
    }
    std::string game = gamedata::Build(dir, FwGame(create, {"buf", "f"}));
    ASSERT_FALSE(game.empty());
    const std::string save = dir / "data/craftloom/Files";
    const std::string mount = "mkdir -p " + cltest::ShellQuote(save) + " && mount -t ramfs ramfs " +
                              cltest::ShellQuote(save) + " && printf old > " + cltest::ShellQuote(save + "/old.bin") +
                              " && mount -t tmpfs -o ro tmpfs " + cltest::ShellQuote(home);
    FwRun run = FwPlay(dir, game, mount);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, expected) << run.console;
    // Each file was refused for want of the mark, and said so.
    size_t told = 0;
    for (size_t at = run.console.find("could not be marked as written by the game"); at != std::string::npos;
         at = run.console.find("could not be marked as written by the game", at + 1))
        told++;
    EXPECT_GE(told, std::size(cases)) << run.console;
}

// The save folder cannot be made (the data home lies on a read-only file system, under a file, or in a
// folder this user may not write): every writer names its file and the folder's own reason, never the
// missing folder's "No such file or directory".
TEST(FileWriteGame, ASaveFolderThatCannotBeMadeIsToldWithItsReason) {
    struct Case {
        const char* what;
        int error;
        const char* mount;  // a file system mounted on the data home, "" for none
        bool needsPrivateMounts;
        bool needsNonRoot;  // file modes do not bind the superuser
    };
    const Case cases[] = {
        {"data home on a read-only file system", EROFS, "ro", true, false},
        {"data home is a regular file", ENOTDIR, "", false, false},
        {"data home may not be written", EACCES, "", false, true},
    };
    const bool mounts = FwPrivateMountsWork();
    const bool root = geteuid() == 0;
    int played = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.needsPrivateMounts && !mounts) || (c.needsNonRoot && root)) continue;
        cltest::TempDir dir;
        std::string game = FwWritersGame(dir);
        ASSERT_FALSE(game.empty());
        const std::string home = dir / "data";
        std::string mount;
        if (c.error == ENOTDIR) {
            cltest::WriteFile(home, "a file");
        } else {
            std::filesystem::create_directories(home);
            if (c.error == EACCES) std::filesystem::permissions(home, std::filesystem::perms::owner_read |
                                                                          std::filesystem::perms::owner_exec);
            else mount = "mount -t tmpfs -o " + std::string(c.mount) + " tmpfs " + cltest::ShellQuote(home);
        }
        const std::string save = home + "/craftloom/Files/";
        FwRun run = FwPlay(dir, game, mount);
        FwExpectEveryLossTold(run, save, "the save folder " + save + " could not be made: " + strerror(c.error));
        EXPECT_EQ(run.console.find(strerror(ENOENT)), std::string::npos) << run.console;
        if (c.error == EACCES) std::filesystem::permissions(home, std::filesystem::perms::owner_all);
        played++;
    }
    EXPECT_GT(played, 0);
}

// Two games append to one file at once, a line per open and close, to a file shipped beside the game: each close
// adds the lines to the end of the file as it is then, so the save area's copy holds the shipped text once and
// every line of both games (a close that put back its whole copy of the file would drop the other's lines).
TEST(FileWriteGame, TwoGamesAppendingToOneFileAtOnceKeepEveryLine) {
    cltest::TempDir dir;
    constexpr int kLines = 400;
    const Asm create = FwJoin({FwSet("n", FwNumber(0)), {"top:"},
                               FwSet("f", FwCall("file_text_open_append", {FwText("log.txt")})),
                               FwDo("file_text_write_string", {FwGlobal("f"), FwText("line")}),
                               FwDo("file_text_writeln", {FwGlobal("f")}), FwDo("file_text_close", {FwGlobal("f")}),
                               FwSet("n", FwJoin({FwGlobal("n"), {"push.i 1", "add.i.v"}})), FwGlobal("n"),
                               {"push.i " + std::to_string(kLines), "set.i.v lt", "bt top"}});
    const std::string game = gamedata::Build(dir, FwGame(create, {"n", "f"}));
    ASSERT_FALSE(game.empty());
    cltest::WriteFile(dir / "log.txt", "shipped\r\n");
    std::string runs;
    for (const char* which : {"a", "b"}) {
        runs += "env XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " timeout -s KILL 120 " +
                cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " + cltest::ShellQuote(game) + " -output " +
                cltest::ShellQuote(dir / (std::string(which) + ".txt")) + " & " + which + "=$!; ";
    }
    const std::string report = cltest::RunCommand(runs + "wait $a; echo \"a:$?\"; wait $b; echo \"b:$?\"");
    EXPECT_NE(report.find("a:0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("b:0\n"), std::string::npos) << report;
    const std::string written = cltest::ReadFile(dir / "data/craftloom/Files/log.txt");
    std::string expected = "shipped\r\n";
    for (int i = 0; i < 2 * kLines; i++) expected += "line\r\n";
    EXPECT_EQ(written.size(), expected.size()) << "every line of both games";
    EXPECT_EQ(written, expected);
    EXPECT_EQ(cltest::ReadFile(dir / "log.txt"), "shipped\r\n") << "the shipped file stays as it was";
    EXPECT_GE(getxattr((dir / "data/craftloom/Files/log.txt").c_str(), "user.craftloom.written", nullptr, 0), 0)
        << strerror(errno);
}

// A name outside the save area is refused when a file is opened for writing, before anything is written:
// that is told where every refused write is told, on standard error with the name in full, and the line
// says where a game may write.
TEST(FileWriteGame, AFileOpenedForWritingOutsideTheSaveAreaIsToldOnStandardError) {
    cltest::TempDir dir;
    cltest::TempDir elsewhere;  // outside the game's folder and the runner's working folder
    struct Case {
        const char* what;
        Asm write;
        const char* file;  // below the folder elsewhere
    };
    const std::string outside = elsewhere.path() + "/";
    const Case cases[] = {
        {"file_text_open_write", FwShow(FwCall("file_text_open_write", {FwText(outside + "t.txt")})), "t.txt"},
        {"file_text_open_append", FwShow(FwCall("file_text_open_append", {FwText(outside + "a.txt")})), "a.txt"},
        {"file_bin_open", FwShow(FwCall("file_bin_open", {FwText(outside + "b.bin"), FwNumber(1)})), "b.bin"},
        // A writer that refuses when it writes, for the same line.
        {"buffer_save", FwDo("buffer_save", {FwCall("buffer_create", {FwNumber(1), FwNumber(1), FwNumber(1)}),
                                             FwText(outside + "w.bin")}),
         "w.bin"},
    };
    Asm create;
    for (const Case& c : cases) create = FwJoin({create, c.write});
    std::string game = gamedata::Build(dir, FwGame(create, {}));
    ASSERT_FALSE(game.empty());
    FwRun run = FwPlay(dir, game);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, "-1\n-1\n-1\n") << run.debug;
    const std::string save = dir / "data/craftloom/Files/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = "WARNING: " + outside + c.file +
                                 " could not be written: the name is not allowed: a game writes only in its save folder " +
                                 save + "\n";
        // Under -headless the debug output reaches only its file: what the console shows came on standard error.
        EXPECT_EQ(run.console.find(line), run.console.rfind(line)) << run.console;
        EXPECT_NE(run.console.find(line), std::string::npos) << run.console;
        EXPECT_NE(run.debug.find(line), std::string::npos) << run.debug;
        EXPECT_FALSE(std::filesystem::exists(outside + c.file));
    }
}

// A name that the file rules refuse for reading (outside the game folder, the save area and the files the player
// picked) is told as a refused write is: once, on standard error and the debug output, with where a game may read.
// The file is there, so nothing but the rules keeps it from the game. A name the rules take and no file answers is
// only missing, and says nothing.
TEST(FileWriteGame, AReadOutsideTheRulesIsToldOnStandardErrorAsARefusedWriteIs) {
    cltest::TempDir dir;
    cltest::TempDir elsewhere;  // outside the game's folder and the runner's working folder
    const std::string outside = elsewhere.path() + "/";
    for (const char* file : {"t.txt", "b.bin", "l.bin", "s.ini", "c.txt", "p.png", "m.dat", "single.txt"})
        cltest::WriteFile(outside + file, "there");
    struct Case {
        const char* what;
        Asm read;
        const char* file;  // below the folder elsewhere
    };
    const Case cases[] = {
        {"file_text_open_read", FwShow(FwCall("file_text_open_read", {FwText(outside + "t.txt")})), "t.txt"},
        {"file_bin_open", FwShow(FwCall("file_bin_open", {FwText(outside + "b.bin"), FwNumber(0)})), "b.bin"},
        {"buffer_load", FwShow(FwCall("buffer_load", {FwText(outside + "l.bin")})), "l.bin"},
        {"ini_open", FwJoin({FwDo("ini_open", {FwText(outside + "s.ini")}), FwDo("ini_close")}), "s.ini"},
        {"file_copy", FwShow(FwCall("file_copy", {FwText(outside + "c.txt"), FwText("copy.txt")})), "c.txt"},
        {"sprite_add", FwShow(FwCall("sprite_add", {FwText(outside + "p.png"), FwNumber(1), FwNumber(0), FwNumber(0),
                                                     FwNumber(0), FwNumber(0)})),
         "p.png"},
        {"ds_map_secure_load", FwShow(FwCall("ds_map_secure_load", {FwText(outside + "m.dat")})), "m.dat"},
        {"file_open_read", FwDo("file_open_read", {FwText(outside + "single.txt")}), "single.txt"},
    };
    // Missing only: the game folder and the save area are where a game reads.
    Asm create = FwJoin({FwShow(FwCall("file_text_open_read", {FwText("absent.txt")})),
                         FwShow(FwCall("buffer_load", {FwText("absent.bin")}))});
    for (const Case& c : cases) create = FwJoin({create, c.read});
    std::string game = gamedata::Build(dir, FwGame(create, {}));
    ASSERT_FALSE(game.empty());
    FwRun run = FwPlay(dir, game);
    EXPECT_EQ(run.status, 0) << run.console;
    const std::string save = dir / "data/craftloom/Files/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = "WARNING: " + outside + c.file +
                                 " could not be read: the name is not allowed: a game reads only from its folder " +
                                 dir.path() + "/, its save folder " + save + " and files the player picked\n";
        EXPECT_NE(run.console.find(line), std::string::npos) << run.console;
        EXPECT_EQ(run.console.find(line), run.console.rfind(line)) << run.console;
        EXPECT_NE(run.debug.find(line), std::string::npos) << run.debug;
    }
    EXPECT_EQ(run.console.find("absent"), std::string::npos) << run.console;
    size_t lines = 0;
    for (size_t at = run.console.find("could not be read"); at != std::string::npos;
         at = run.console.find("could not be read", at + 1))
        ++lines;
    EXPECT_EQ(lines, std::size(cases)) << run.console;
}

}  // namespace
