// Files the runtime writes for a game on a file system that keeps no user attributes (ramfs): their mark is a
// record in the account's home, which every run of the account reads whatever its data home and no game's save
// area holds, and a write whose mark cannot be made is refused, told, and loses nothing. The record holds each
// living file once and lets the ones that are gone go, also while several runs add to it at once; a record a
// game could reach takes no marks, and no game's file function reaches it. Each test runs this program again in
// a user and mount namespace of its own, where a ramfs holds the game and its save areas and a fresh tmpfs (or
// ramfs) covers the account's home: nothing is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/game_paths.h"
#include "platform/permitted_paths.h"
#include "platform/platform_state.h"
#include "platform/sandbox.h"
#include "platform/written_files.h"
#include "support/test_support.h"

namespace {

constexpr const char* kWmChild = "CL_WRITTEN_MARKS_CHILD";
constexpr const char* kWmCase = "CL_WRITTEN_MARKS_CASE";

// The account's home as the password database names it.
std::string WmAccountHome() {
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// In the child: a ramfs on <dir>/ram and a fresh tmpfs over the account's home (read-only when asked, a ramfs
// when asked: a home without user attributes). False with the reason when the machine will not mount them.
bool WmMount(const std::string& dir, bool homeReadOnly, std::string* why, const char* homeKind = "tmpfs") {
    const std::string ram = dir + "/ram";
    const std::string home = WmAccountHome();
    struct stat st;
    if (home.empty() || home == "/" || stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = "the account has no home folder to cover";
        return false;
    }
    if (mkdir(ram.c_str(), 0700) != 0 || mount("ramfs", ram.c_str(), "ramfs", 0, nullptr) != 0 ||
        mount(homeKind, home.c_str(), homeKind, homeReadOnly ? MS_RDONLY : 0, "mode=0700") != 0) {
        *why = std::string("no ramfs or tmpfs could be mounted here: ") + strerror(errno);
        return false;
    }
    return true;
}

// In the parent: runs the test again as the child in namespaces of its own (with the case number `which`, read
// back by WmCase). The reason to skip, or "" once the child ran (its failures are this test's).
std::string WmRunChild(const char* test, int which = 0) {
    int status = -1;
    cltest::RunCommand("unshare -Urm true >/dev/null 2>&1", &status);
    if (status != 0) return "no private mounts here (unshare -Urm fails)";
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "this program cannot be run again";
    self[length] = '\0';
    cltest::TempDir dir;
    const std::string output = cltest::RunCommand(
        "unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX; " + std::string(kWmCase) + "=" + std::to_string(which) + " " +
            std::string(kWmChild) + "=" + cltest::ShellQuote(dir.path()) +
            " exec unshare -Urm " + cltest::ShellQuote(self) + " --gtest_filter=" + test + " 2>&1",
        &status);
    if (output.find("[  SKIPPED ] 1 test") != std::string::npos) return output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return "";
}

// The case number the parent handed this child.
int WmCase() {
    const char* which = getenv(kWmCase);
    return which ? atoi(which) : 0;
}

// Runs every case of the test as a child of its own; the reason to skip when none could run.
std::string WmRunCases(const char* test, int count) {
    std::string skipped;
    int ran = 0;
    for (int which = 0; which < count; which++) {
        const std::string skip = WmRunChild(test, which);
        if (skip.empty()) ran++;
        else skipped += skip;
    }
    return ran ? "" : skipped;
}

// One entry of the record as the runtime lays it: a file's device, inode and modification time.
struct WmEntry {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool operator==(const WmEntry&) const = default;
};
static_assert(sizeof(WmEntry) == 32);

WmEntry WmEntryOf(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::vector<WmEntry> WmEntries() {
    const std::string bytes = cltest::ReadFile(WrittenFiles_RecordPath());
    std::vector<WmEntry> entries(bytes.size() / sizeof(WmEntry));
    memcpy(entries.data(), bytes.data(), entries.size() * sizeof(WmEntry));
    return entries;
}

size_t WmCount(const std::vector<WmEntry>& entries, const WmEntry& wanted) {
    return static_cast<size_t>(std::count(entries.begin(), entries.end(), wanted));
}

// What another run adds to the record: the entry of a file it wrote.
void WmAppend(const WmEntry& entry) {
    const std::string record = WrittenFiles_RecordPath();
    std::filesystem::create_directories(std::filesystem::path(record).parent_path());
    const int fd = open(record.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_EQ(write(fd, &entry, sizeof entry), static_cast<ssize_t>(sizeof entry));
    close(fd);
}

// Why native code is refused from the file when it is hard-linked into the game folder ("" when it loads).
std::string WmRefusal(const std::string& file, const std::string& gameFolder) {
    static int count = 0;
    const std::string linked = gameFolder + "/linked" + std::to_string(count++) + ".so";
    if (link(file.c_str(), linked.c_str()) != 0) return std::string("no link: ") + strerror(errno);
    std::string why;
    const int fd = GamePaths_OpenNativeCode(linked.c_str(), true, &why);
    if (fd >= 0) {
        close(fd);
        why.clear();
    }
    unlink(linked.c_str());
    return why;
}

constexpr const char* kWmWritten = "the file was written by a game, and native code never loads from one";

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

// The record holds each living file once: a file marked again (renamed, or marked twice) adds nothing. A file
// the runtime deleted or replaced is let go, and once enough are gone the record is written afresh without them,
// keeping every living file and what other runs added meanwhile: a game that saves one file again and again
// keeps the record small.
TEST(WrittenMarks, TheRecordHoldsEachLivingFileOnceAndLetsTheGoneOnesGo) {
    if (const char* dir = getenv(kWmChild)) {
        std::string why;
        if (!WmMount(dir, false, &why)) GTEST_SKIP() << why;
        const std::string ram = std::string(dir) + "/ram/";
        const std::string game = ram + "game";
        std::filesystem::create_directories(game);
        GamePaths_SetGameFile((game + "/data.win").c_str());
        ::setenv("XDG_DATA_HOME", (ram + "data").c_str(), 1);
        GamePaths_SetGameName("Files", false);
        const std::string save = GetSavePrePend();

        ASSERT_TRUE(LoadSave_WriteWholeFile("keep.bin", "keep", 4));
        ASSERT_TRUE(LoadSave_RenameSaveFile("keep.bin", "kept.bin"));
        const int fd = open((save + "kept.bin").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(WrittenFiles_Mark(fd));
        EXPECT_TRUE(WrittenFiles_Mark(fd));
        close(fd);
        EXPECT_EQ(WmEntries(), std::vector<WmEntry>{WmEntryOf(save + "kept.bin")});

        ASSERT_TRUE(LoadSave_WriteWholeFile("gone.bin", "gone", 4));
        const WmEntry gone = WmEntryOf(save + "gone.bin");
        ASSERT_TRUE(LoadSave_DeleteSaveFile("gone.bin"));
        // Files another run wrote: their entries come while this run goes on.
        cltest::WriteFile(game + "/other.so", "other");
        cltest::WriteFile(game + "/later.so", "later");
        WmAppend(WmEntryOf(game + "/other.so"));
        constexpr int kSaves = 300;
        size_t replacedHeld = 0;
        std::vector<WmEntry> replaced;
        for (int i = 0; i < kSaves; i++) {
            if (i == kSaves / 2) WmAppend(WmEntryOf(game + "/later.so"));
            if (i > 0) replaced.push_back(WmEntryOf(save + "churn.bin"));
            const std::string text = std::to_string(i);
            ASSERT_TRUE(LoadSave_WriteWholeFile("churn.bin", text.data(), static_cast<int>(text.size())));
        }
        const std::vector<WmEntry> entries = WmEntries();
        // Four living files; what is let go waits until it is 64 entries (or as many as the living ones).
        EXPECT_LE(entries.size(), 4u + 64u + 2u);
        for (const std::string& file : {save + "kept.bin", save + "churn.bin", game + "/other.so", game + "/later.so"}) {
            SCOPED_TRACE(file);
            EXPECT_EQ(WmCount(entries, WmEntryOf(file)), 1u);
            EXPECT_EQ(WmRefusal(file, game), kWmWritten);
        }
        EXPECT_EQ(WmCount(entries, gone), 0u);
        for (const WmEntry& old : replaced) replacedHeld += WmCount(entries, old);
        EXPECT_LE(replacedHeld, 32u);
        // A file the player put there was never written by a game, and loads.
        cltest::WriteFile(game + "/shipped.so", "shipped");
        EXPECT_EQ(WmRefusal(game + "/shipped.so", game), "");
        GamePaths_Reset();
        ::unsetenv("XDG_DATA_HOME");
        return;
    }
    const std::string skip = WmRunChild("WrittenMarks.TheRecordHoldsEachLivingFileOnceAndLetsTheGoneOnesGo");
    if (!skip.empty()) GTEST_SKIP() << skip;
}

// Runs of the account that write at once, each saving one file again and again and keeping others, add to the
// record and write it afresh under one lock: no living file's entry is lost, and the record stays small.
TEST(WrittenMarks, RunsThatMarkAtOnceLoseNoFileAndKeepTheRecordSmall) {
    if (const char* dir = getenv(kWmChild)) {
        std::string why;
        if (!WmMount(dir, false, &why)) GTEST_SKIP() << why;
        const std::string ram = std::string(dir) + "/ram/";
        const std::string game = ram + "game";
        std::filesystem::create_directories(game);
        GamePaths_SetGameFile((game + "/data.win").c_str());
        ::setenv("XDG_DATA_HOME", (ram + "data").c_str(), 1);
        GamePaths_SetGameName("Files", false);
        const std::string save = GetSavePrePend();
        constexpr int kRuns = 3;
        constexpr int kSaves = 200;
        constexpr int kKeepEvery = 20;
        std::vector<pid_t> runs;
        for (int run = 0; run < kRuns; run++) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                bool ok = true;
                const std::string churn = "run" + std::to_string(run) + "-churn.bin";
                for (int i = 0; i < kSaves; i++) {
                    const std::string text = std::to_string(i);
                    ok = LoadSave_WriteWholeFile(churn.c_str(), text.data(), static_cast<int>(text.size())) && ok;
                    if (i % kKeepEvery == 0) {
                        const std::string keep = "run" + std::to_string(run) + "-keep" + text + ".bin";
                        ok = LoadSave_WriteWholeFile(keep.c_str(), text.data(), static_cast<int>(text.size())) && ok;
                    }
                }
                _exit(ok ? 0 : 1);
            }
            runs.push_back(pid);
        }
        for (const pid_t pid : runs) {
            int status = -1;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const std::vector<WmEntry> entries = WmEntries();
        size_t living = 0;
        for (const auto& file : std::filesystem::directory_iterator(save)) {
            SCOPED_TRACE(file.path().string());
            living++;
            EXPECT_EQ(WmCount(entries, WmEntryOf(file.path())), 1u);
            EXPECT_EQ(WmRefusal(file.path(), game), kWmWritten);
        }
        EXPECT_EQ(living, static_cast<size_t>(kRuns * (1 + kSaves / kKeepEvery)));
        EXPECT_LE(entries.size(), living + 64u + 2u * kRuns);
        GamePaths_Reset();
        ::unsetenv("XDG_DATA_HOME");
        return;
    }
    const std::string skip = WmRunChild("WrittenMarks.RunsThatMarkAtOnceLoseNoFileAndKeepTheRecordSmall");
    if (!skip.empty()) GTEST_SKIP() << skip;
}

// A record a game could reach (the account's home is this run's save folder, or lies where a data home keeps a
// save folder, "<base>/craftloom/<name>") takes no marks: a file that would need one is not written, and that is
// told with the reason. Whatever the data home, no game's file function deletes, replaces, adds to or renames
// the record, renames a file onto it or removes a folder that holds it (also through a folder the player
// picked): a file an earlier run recorded stays refused as native code.
TEST(WrittenMarks, NoGameReachesTheRecordAndARecordAGameCouldReachTakesNoMarks) {
    struct Case {
        const char* what;
        bool exposed;  // the record lies where a game could reach it
    };
    const Case cases[] = {
        {"the home is this run's save folder", true},
        {"the home lies where a data home keeps a save folder", true},
        {"a folder the player picked holds the record", false},
    };
    if (const char* dir = getenv(kWmChild)) {
        const int which = WmCase();
        const Case& c = cases[which];
        SCOPED_TRACE(c.what);
        std::string why;
        if (!WmMount(dir, false, &why, which == 0 ? "ramfs" : "tmpfs")) GTEST_SKIP() << why;
        const std::string ram = std::string(dir) + "/ram/";
        const std::string game = ram + "game";
        std::filesystem::create_directories(game);
        GamePaths_SetGameFile((game + "/data.win").c_str());
        std::string home = WmAccountHome();
        if (which == 0) {
            GamePaths_SetGameName("Files", false);
            GamePaths_SetSavePrePend(home.c_str());
        } else if (which == 1) {
            // A kiosk account whose home the password database names below a folder "craftloom".
            home = ram + "base/craftloom/kiosk";
            std::filesystem::create_directories(home);
            const std::string passwd = ram + "passwd";
            cltest::WriteFile(passwd, "kiosk:x:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) +
                                          "::" + home + ":/bin/sh\n");
            if (mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
                GTEST_SKIP() << "the password database cannot be covered here: " << strerror(errno);
            ::setenv("XDG_DATA_HOME", (ram + "base").c_str(), 1);
            GamePaths_SetGameName("kiosk", false);
            ASSERT_EQ(GetSavePrePend(), home + "/");
        } else {
            ::setenv("XDG_DATA_HOME", (ram + "data").c_str(), 1);
            GamePaths_SetGameName("Files", false);
            FileWhitelist_Add(g_Platform.PermittedWritePaths, (home + "/.local").c_str(), true);
        }
        const std::string record = WrittenFiles_RecordPath();
        ASSERT_EQ(record, home + "/.local/share/craftloom/..written");
        // A file an earlier run recorded, and a file the player left beside the record's folder.
        cltest::WriteFile(game + "/planted.so", "planted");
        WmAppend(WmEntryOf(game + "/planted.so"));
        const std::string held = cltest::ReadFile(record);
        ASSERT_EQ(WmRefusal(game + "/planted.so", game), kWmWritten);
        const std::string share = home + "/.local/share/";
        cltest::WriteFile(share + "player.bin", "player");
        struct Attempt {
            const char* what;
            std::function<bool()> act;
        };
        const Attempt attempts[] = {
            {"a deletion", [&] { return LoadSave_DeleteSaveFile(record.c_str()); }},
            {"a write over it", [&] { return LoadSave_WriteWholeFile(record.c_str(), "", 0); }},
            {"an addition", [&] { return LoadSave_AppendToFile(record.c_str(), "x", 1, 0); }},
            {"a rename", [&] { return LoadSave_RenameSaveFile(record.c_str(), (share + "moved").c_str()); }},
            {"a rename onto it",
             [&] { return LoadSave_RenameSaveFile((share + "player.bin").c_str(), record.c_str()); }},
            {"the removal of a folder holding it",
             [&] {
                 char path[kLoadSavePathSize];
                 LoadSave_ResolveWritePath(path, sizeof path, (home + "/.local").c_str());
                 return path[0] && Directory_DeleteRecursive(path);
             }},
        };
        for (const Attempt& attempt : attempts) {
            SCOPED_TRACE(attempt.what);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(attempt.act());
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(cltest::ReadFile(record), held);
            EXPECT_EQ(WmRefusal(game + "/planted.so", game), kWmWritten);
        }
        // Another file beside the record: refused where the record could be reached, written through the folder
        // the player picked.
        bool unmarked = false;
        testing::internal::CaptureStderr();
        const bool written = LoadSave_WriteWholeFile((share + "new.bin").c_str(), "new", 3, &unmarked);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, !c.exposed) << told;
        EXPECT_EQ(unmarked, c.exposed);
        if (c.exposed) {
            EXPECT_NE(told.find("could not be marked as written by the game"), std::string::npos) << told;
            EXPECT_NE(told.find("where a game could remove it"), std::string::npos) << told;
        }
        EXPECT_EQ(std::filesystem::exists(share + "new.bin"), !c.exposed);
        EXPECT_EQ(cltest::ReadFile(record), held);
        PermittedPaths_Reset();
        GamePaths_Reset();
        ::unsetenv("XDG_DATA_HOME");
        return;
    }
    const std::string skip =
        WmRunCases("WrittenMarks.NoGameReachesTheRecordAndARecordAGameCouldReachTakesNoMarks", std::size(cases));
    if (!skip.empty()) GTEST_SKIP() << skip;
}

}  // namespace
