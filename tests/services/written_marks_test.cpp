// Files the runtime writes for a game on a file system that keeps no user attributes (ramfs): their mark is a
// record in the account's home, which every run of the account reads whatever its data home and no game's save
// area holds, and a write whose mark cannot be made is refused, told, and loses nothing. Each test runs this
// program again in a user and mount namespace of its own, where a ramfs holds the game and its save areas and a
// fresh tmpfs covers the account's home: nothing is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/game_paths.h"
#include "platform/sandbox.h"
#include "support/test_support.h"

namespace {

constexpr const char* kWmChild = "CL_WRITTEN_MARKS_CHILD";

// The account's home as the password database names it.
std::string WmAccountHome() {
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// In the child: a ramfs on <dir>/ram and a fresh tmpfs over the account's home (read-only when asked). False
// with the reason when the machine will not mount them.
bool WmMount(const std::string& dir, bool homeReadOnly, std::string* why) {
    const std::string ram = dir + "/ram";
    const std::string home = WmAccountHome();
    struct stat st;
    if (home.empty() || home == "/" || stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = "the account has no home folder to cover";
        return false;
    }
    if (mkdir(ram.c_str(), 0700) != 0 || mount("ramfs", ram.c_str(), "ramfs", 0, nullptr) != 0 ||
        mount("tmpfs", home.c_str(), "tmpfs", homeReadOnly ? MS_RDONLY : 0, "mode=0700") != 0) {
        *why = std::string("no ramfs or tmpfs could be mounted here: ") + strerror(errno);
        return false;
    }
    return true;
}

// In the parent: runs the test again as the child in namespaces of its own. The reason to skip, or "" once the
// child ran (its failures are this test's).
std::string WmRunChild(const char* test) {
    int status = -1;
    cltest::RunCommand("unshare -Urm true >/dev/null 2>&1", &status);
    if (status != 0) return "no private mounts here (unshare -Urm fails)";
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "this program cannot be run again";
    self[length] = '\0';
    cltest::TempDir dir;
    const std::string output = cltest::RunCommand(
        "unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX; " + std::string(kWmChild) + "=" + cltest::ShellQuote(dir.path()) +
            " exec unshare -Urm " + cltest::ShellQuote(self) + " --gtest_filter=" + test + " 2>&1",
        &status);
    if (output.find("[  SKIPPED ] 1 test") != std::string::npos) return output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return "";
}

// A library a game wrote on the ramfs, hard-linked into a game folder there, is refused by a run with another
// data home, and after a game whose save area holds this run's data home deleted what it could there; a
// library the player put on the same ramfs loads.
TEST(WrittenMarks, AMarkInTheRecordHoldsForEveryDataHomeOfTheAccount) {
    if (const char* dir = getenv(kWmChild)) {
        std::string why;
        if (!WmMount(dir, false, &why)) GTEST_SKIP() << why;
        const std::string ram = std::string(dir) + "/ram/";
        const std::string library = cltest::ReadFile(CL_TEST_EXT_LIB);
        std::filesystem::create_directories(ram + "game");
        GamePaths_SetGameFile((ram + "game/data.win").c_str());
        struct Case {
            const char* what;
            const char* writeHome;    // below the ramfs: the data home of the run that writes
            const char* judgeHome;    // the data home of the run that judges
            const char* deleterHome;  // a game "Other" with this data home deletes deletedName ("": none)
            const char* deletedName;
        };
        const Case cases[] = {
            {"another data home", "one", "two", "", ""},
            {"a save area holding the data home", "d/craftloom/Other/h", "d/craftloom/Other/h", "d",
             "h/craftloom/..written"},
        };
        int index = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string linked = ram + "game/written" + std::to_string(index++) + ".so";
            ::setenv("XDG_DATA_HOME", (ram + c.writeHome).c_str(), 1);
            GamePaths_SetGameName("Files", false);
            ASSERT_TRUE(LoadSave_WriteWholeFile("lib.so", library.data(), static_cast<int>(library.size())));
            ASSERT_EQ(link((std::string(GetSavePrePend()) + "lib.so").c_str(), linked.c_str()), 0);
            if (c.deleterHome[0]) {
                ::setenv("XDG_DATA_HOME", (ram + c.deleterHome).c_str(), 1);
                GamePaths_SetGameName("Other", false);
                LoadSave_DeleteSaveFile(c.deletedName);
            }
            ::setenv("XDG_DATA_HOME", (ram + c.judgeHome).c_str(), 1);
            GamePaths_SetGameName("Files", false);
            EXPECT_EQ(GamePaths_OpenNativeCode(linked.c_str(), true, &why), -1);
            EXPECT_NE(why.find("the file was written by a game"), std::string::npos) << why;
        }
        cltest::WriteFile(ram + "game/shipped.so", library);
        const int fd = GamePaths_OpenNativeCode((ram + "game/shipped.so").c_str(), true, &why);
        EXPECT_GE(fd, 0) << why;
        if (fd >= 0) close(fd);
        GamePaths_Reset();
        ::unsetenv("XDG_DATA_HOME");
        return;
    }
    const std::string skip = WmRunChild("WrittenMarks.AMarkInTheRecordHoldsForEveryDataHomeOfTheAccount");
    if (!skip.empty()) GTEST_SKIP() << skip;
}

// Where neither form of the mark can be made (no user attributes, the account's home read-only), every writer
// refuses the write and says why on standard error: the game's earlier file stays as it was, a renamed file
// stays where it was, and no temporary file is left.
TEST(WrittenMarks, AWriteThatCannotBeMarkedIsRefusedAndLosesNothing) {
    if (const char* dir = getenv(kWmChild)) {
        std::string why;
        if (!WmMount(dir, true, &why)) GTEST_SKIP() << why;
        const std::string ram = std::string(dir) + "/ram/";
        std::filesystem::create_directories(ram + "game");
        GamePaths_SetGameFile((ram + "game/data.win").c_str());
        ::setenv("XDG_DATA_HOME", (ram + "home").c_str(), 1);
        GamePaths_SetGameName("Files", false);
        const std::string save = GetSavePrePend();
        std::filesystem::create_directories(save);
        cltest::WriteFile(save + "keep.bin", "old");
        cltest::WriteFile(save + "move.bin", "moving");
        struct Case {
            const char* what;
            std::function<bool()> write;
            std::string line;  // the start of the line on standard error
        };
        const Case cases[] = {
            {"a whole file", [] { return LoadSave_WriteWholeFile("keep.bin", "new", 3); },
             "WARNING: " + save + "keep.bin could not be written: "},
            {"a file spooled in pieces",
             [] {
                 LoadSave_Spool* spool = LoadSave_OpenSpool();
                 EXPECT_NE(spool, nullptr);
                 LoadSave_SpoolWrite(spool, "new", 3);
                 const bool written = LoadSave_SpoolReplaceOrLog(spool, "WARNING: ", "keep.bin");
                 LoadSave_CloseSpool(spool);
                 return written;
             },
             "WARNING: " + save + "keep.bin could not be written: "},
            {"a rename", [] { return LoadSave_RenameSaveFile("move.bin", "moved.bin"); },
             "WARNING: " + save + "move.bin could not be renamed to " + save + "moved.bin: "},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            testing::internal::CaptureStderr();
            const bool written = c.write();
            const std::string told = testing::internal::GetCapturedStderr();
            EXPECT_FALSE(written);
            EXPECT_NE(told.find(c.line + "it could not be marked as written by the game"), std::string::npos) << told;
        }
        EXPECT_EQ(cltest::ReadFile(save + "keep.bin"), "old");
        EXPECT_EQ(cltest::ReadFile(save + "move.bin"), "moving");
        std::set<std::string> held;
        for (const auto& entry : std::filesystem::directory_iterator(save)) held.insert(entry.path().filename());
        EXPECT_EQ(held, (std::set<std::string>{"keep.bin", "move.bin"}));
        GamePaths_Reset();
        ::unsetenv("XDG_DATA_HOME");
        return;
    }
    const std::string skip = WmRunChild("WrittenMarks.AWriteThatCannotBeMarkedIsRefusedAndLosesNothing");
    if (!skip.empty()) GTEST_SKIP() << skip;
}

}  // namespace
