// File sandbox: where game names resolve for reading and writing, what is refused, and the
// whole-file helpers, over real files in a temporary folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_paths.h"
#include "platform/files.h"
#include "platform/permitted_paths.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "platform/sandbox.h"
#include "platform/game_paths.h"
#include "support/capture_console.h"
#include "support/game_folders.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using cltest::ReadFile;
using cltest::TempDir;
using cltest::WriteFile;

using cltest::CaptureConsole;
using cltest::ScopedEnv;

namespace {

// A game folder, a save folder below a fake home, a folder outside both, and symbolic links.
//   root/game/      data.win Readme.TXT sub/level.dat Data/Maps/Map1.txt shadow.txt
//                   escape -> root/outside   inlink -> root/game/sub
//   root/xdg/craftloom/MyGame/ shadow.txt Progress.SAV out -> root/outside  dangle -> root/outside/new.txt
//   root/outside/   secret.txt picked.txt pickdir/inner.txt pickdirx/inner.txt
//   root/work/      a working folder that is not the game folder
class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldCwd = fs::current_path();
        m_oldConsole = DebugConsole;
        DebugConsole = &log;
        R = fs::canonical(tmp.path()).string();
        const std::string& r = R;
        G = r + "/game/";
        V = r + "/xdg/craftloom/MyGame/";
        O = r + "/outside/";
        W = r + "/work/";
        for (const auto& d : {G + "sub", G + "Data/Maps", V, O + "pickdir", O + "pickdirx", W})
            fs::create_directories(d);
        WriteFile(G + "data.win", "FORM");
        WriteFile(G + "Readme.TXT", "readme");
        WriteFile(G + "sub/level.dat", "level");
        WriteFile(G + "Data/Maps/Map1.txt", "map1");
        WriteFile(G + "shadow.txt", "bundle");
        WriteFile(V + "shadow.txt", "save");
        WriteFile(V + "Progress.SAV", "progress");
        WriteFile(O + "secret.txt", "secret");
        WriteFile(O + "picked.txt", "picked");
        WriteFile(O + "pickdir/inner.txt", "inner");
        WriteFile(O + "pickdirx/inner.txt", "innerx");
        fs::create_directory_symlink(r + "/outside", G + "escape");
        fs::create_directory_symlink(G + "sub", G + "inlink");
        fs::create_directory_symlink(r + "/outside", V + "out");
        fs::create_symlink(O + "new.txt", V + "dangle");

        m_home = std::make_unique<ScopedEnv>("HOME", (r + "/home").c_str());
        m_data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", (r + "/xdg").c_str());
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", nullptr);
        cltest::PointAtGame(G, "MyGame");
        ASSERT_EQ(chdir(G.c_str()), 0);
        log.text.clear();
    }

    void TearDown() override {
        fs::current_path(m_oldCwd);
        DebugConsole = m_oldConsole;
        GamePaths_Reset();
        PermittedPaths_Reset();
    }

    static std::string Read(const std::string& name) {
        char out[kLoadSavePathSize];
        LoadSave_ResolveReadPath(out, sizeof out, name.c_str());
        return out;
    }
    static std::string Write(const std::string& name) {
        char out[kLoadSavePathSize];
        LoadSave_ResolveWritePath(out, sizeof out, name.c_str());
        return out;
    }
    // "$G", "$V", "$O", "$W" stand for the folders (each with its trailing '/').
    std::string Expand(std::string text) const {
        const std::pair<const char*, const std::string*> marks[] = {{"$G", &G}, {"$V", &V}, {"$O", &O}, {"$W", &W}};
        for (const auto& [mark, value] : marks)
            for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 2, *value);
        return text;
    }

    TempDir tmp;
    CaptureConsole log;
    std::string R, G, V, O, W;  // the temporary folder and the folders in it

private:
    fs::path m_oldCwd;
    tagIConsole* m_oldConsole = nullptr;
    std::unique_ptr<ScopedEnv> m_home, m_data, m_config;
};

const char* const kRefused = "";

struct Case {
    const char* name;   // game name ($-marks expanded)
    const char* read;   // expected read resolution, "" = refused
    const char* write;  // expected write resolution, "" = refused (and logged)
};

TEST_F(Sandbox, ResolvesNamesFromTheGameFolder) {
    GamePaths_SetSavePrePend(nullptr);
    EXPECT_EQ(std::string(GetGameDirectory()), G);
    EXPECT_EQ(std::string(GetSavePrePend()), V);
    EXPECT_NE(log.text.find("SavePrePend = " + V + "\n"), std::string::npos) << log.text;

    FileWhitelist_Add(g_Platform.PermittedReadPaths, (O + "picked.txt").c_str(), false);
    FileWhitelist_Add(g_Platform.PermittedWritePaths, (O + "picked.txt").c_str(), false);
    FileWhitelist_Add(g_Platform.PermittedWritePaths, (O + "pickdir").c_str(), true);

    const Case cases[] = {
        {"sub/level.dat", "$Gsub/level.dat", "$Vsub/level.dat"},
        {"sub\\level.dat", "$Gsub/level.dat", "$Vsub/level.dat"},
        {"./sub//level.dat", "$Gsub/level.dat", "$Vsub/level.dat"},
        {"sub/../Readme.TXT", "$GReadme.TXT", "$VReadme.TXT"},
        {"$Gsub/level.dat", "$Gsub/level.dat", "$Vsub/level.dat"},
        {"sub/", "$Gsub/", "$Vsub/"},
        {".", "$G", "$V"},  // the working folder itself is the save folder itself
        // climbing out or naming another place
        {"../outside/secret.txt", kRefused, kRefused},
        {"..\\..\\..\\..\\..\\..\\etc\\passwd", kRefused, kRefused},
        {"$Osecret.txt", kRefused, kRefused},
        {"/etc/passwd", kRefused, kRefused},
        {"sub/../../outside/secret.txt", kRefused, kRefused},
        // names written without regard to case
        {"readme.txt", "$GReadme.TXT", "$Vreadme.txt"},
        {"DATA\\maps\\MAP1.txt", "$GData/Maps/Map1.txt", "$VDATA/maps/MAP1.txt"},
        {"data/maps/new.txt", "$GData/Maps/new.txt", "$Vdata/maps/new.txt"},
        {"progress.sav", "$Gprogress.sav", "$VProgress.SAV"},
        // the save folder by full path is a place to write, not to read from the bundle
        {"$Vnotes.txt", kRefused, "$Vnotes.txt"},
        // files and folders the user picked (case-sensitive, on a separator boundary)
        {"$Opicked.txt", "$Opicked.txt", "$Opicked.txt"},
        {"$OPICKED.txt", kRefused, kRefused},
        {"$Opickdir/inner.txt", kRefused, "$Opickdir/inner.txt"},
        {"$Opickdir/deeper/new.txt", kRefused, "$Opickdir/deeper/new.txt"},
        {"$Opickdirx/inner.txt", kRefused, kRefused},
        {"$OPickdir/inner.txt", kRefused, kRefused},
        // symbolic links: inside is fine, a way out is not, also for a link that dangles
        {"inlink/level.dat", "$Ginlink/level.dat", "$Vinlink/level.dat"},
        {"escape/secret.txt", kRefused, "$Vescape/secret.txt"},
        {"ESCAPE/secret.txt", kRefused, "$VESCAPE/secret.txt"},
        {"out/secret.txt", "$Gout/secret.txt", kRefused},
        {"dangle", "$Gdangle", kRefused},
    };
    for (const Case& c : cases) {
        const std::string name = Expand(c.name);
        log.text.clear();
        EXPECT_EQ(Read(name), Expand(c.read)) << "read " << name;
        EXPECT_EQ(log.text, "") << "read " << name;
        std::string written = Write(name);
        EXPECT_EQ(written, Expand(c.write)) << "write " << name;
        if (written.empty())
            EXPECT_EQ(log.text.rfind("Error! not allowing save with filename '", 0), 0u) << name << ": " << log.text;
        else
            EXPECT_EQ(log.text, "") << "write " << name;
    }
}

TEST_F(Sandbox, FullPathErrorLineAndRedirectWarning) {
    EXPECT_EQ(Write("../outside/secret.txt"), "");
    EXPECT_EQ(log.text, "Error! not allowing save with filename '" + O + "secret.txt'\n");

    // A picked file that also lies under the working folder is still written to the save folder.
    FileWhitelist_Add(g_Platform.PermittedWritePaths, (G + "sub/level.dat").c_str(), false);
    log.text.clear();
    EXPECT_EQ(Write(G + "sub/level.dat"), V + "sub/level.dat");
    EXPECT_EQ(log.text, "Warning! Save location - redirected to: '" + V + "sub/level.dat'\n");
}

TEST_F(Sandbox, WorkingFolderApartFromTheGameFolder) {
    ASSERT_EQ(chdir(W.c_str()), 0);
    const Case cases[] = {
        {"sub/level.dat", "$Gsub/level.dat", "$Vsub/level.dat"},
        {"$Wsub/level.dat", "$Gsub/level.dat", "$Vsub/level.dat"},
        {"$Gsub/level.dat", "$Gsub/level.dat", "$Vsub/level.dat"},  // under the start folder
        {"../game/Readme.TXT", "$GReadme.TXT", "$VReadme.TXT"},
        {"../outside/secret.txt", kRefused, kRefused},
        {"$G", "$G", "$V"},  // the start folder itself is the save folder itself
    };
    for (const Case& c : cases) {
        const std::string name = Expand(c.name);
        EXPECT_EQ(Read(name), Expand(c.read)) << "read " << name;
        EXPECT_EQ(Write(name), Expand(c.write)) << "write " << name;
    }

    // Without a start folder a full path in the game folder still reads, but writes nowhere.
    GamePaths_SetStartFolder(nullptr);
    EXPECT_EQ(Read(G + "Readme.TXT"), G + "Readme.TXT");
    EXPECT_EQ(Write(G + "Readme.TXT"), "");
}

// A save folder inside the working folder (a run from the home folder) or inside the start folder: a full
// path already in the save folder names that file, never a copy of the whole path below the save folder.
TEST_F(Sandbox, APathInTheSaveFolderStaysWhenTheSaveFolderLiesInTheWorkingOrStartFolder) {
    GamePaths_SetStartFolder(R.c_str());
    for (const std::string& working : {R, W}) {
        SCOPED_TRACE(working);
        ASSERT_EQ(chdir(working.c_str()), 0);
        EXPECT_EQ(Write(V + "slot.sav"), V + "slot.sav");
        EXPECT_EQ(Write(V + "sub/../Progress.sav"), V + "Progress.SAV");
        ASSERT_TRUE(LoadSave_WriteWholeFile((V + "deep/slot.sav").c_str(), "x", 1));
        EXPECT_EQ(ReadFile(V + "deep/slot.sav"), "x");
        EXPECT_FALSE(fs::exists(V + "xdg"));
    }
}

TEST_F(Sandbox, RefusesNullEmptyAndOverlongNames) {
    char out[kLoadSavePathSize] = "junk";
    LoadSave_ResolveReadPath(out, sizeof out, nullptr);
    EXPECT_STREQ(out, "");
    strcpy(out, "junk");
    LoadSave_ResolveWritePath(out, sizeof out, "");
    EXPECT_STREQ(out, "");
    std::string longName(3000, 'a');
    EXPECT_EQ(Read(longName), "");
    EXPECT_EQ(Write(longName), "");
    // A result that does not fit a small buffer is refused, never cut.
    char small[8] = "junk";
    LoadSave_ResolveReadPath(small, sizeof small, "Readme.TXT");
    EXPECT_STREQ(small, "");
}

TEST_F(Sandbox, SaveFileShadowsBundledFile) {
    int size = -1;
    ASSERT_TRUE(LoadSave_SaveFileExists("shadow.txt"));
    void* block = LoadSave_ReadFileFromSave("shadow.txt", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(block), static_cast<size_t>(size)), "save");
    CL_FREE(block);

    block = LoadSave_ReadFileFromBundle("shadow.txt", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(block), static_cast<size_t>(size)), "bundle");
    CL_FREE(block);

    EXPECT_TRUE(LoadSave_FileExists("README.txt"));
    EXPECT_FALSE(LoadSave_SaveFileExists("README.txt"));
    EXPECT_TRUE(LoadSave_SaveFileExists("PROGRESS.sav"));
    // A folder is not a file, and neither is anything behind a link that leads out.
    EXPECT_FALSE(LoadSave_FileExists("sub"));
    EXPECT_FALSE(LoadSave_FileExists("escape/secret.txt"));
    EXPECT_EQ(LoadSave_ReadFileFromBundle("escape/secret.txt", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(LoadSave_BundleFileSize("sub/level.dat"), 5);
    EXPECT_EQ(LoadSave_SaveFileSize("Progress.SAV"), 8);
    EXPECT_EQ(LoadSave_FileSize((G + "sub").c_str()), -1);
}

TEST_F(Sandbox, WriteWholeFileCreatesFoldersAndReplacesWhole) {
    ASSERT_TRUE(LoadSave_WriteWholeFile("slots\\one\\game.sav", "abc", 3));
    EXPECT_EQ(ReadFile(V + "slots/one/game.sav"), "abc");
    EXPECT_FALSE(fs::exists(G + "slots"));

    ASSERT_TRUE(LoadSave_WriteWholeFile("slots/one/game.sav", "z", 1));
    EXPECT_EQ(ReadFile(V + "slots/one/game.sav"), "z");
    ASSERT_TRUE(LoadSave_WriteWholeFile("slots/one/game.sav", "", 0));
    EXPECT_EQ(ReadFile(V + "slots/one/game.sav"), "");
    // Nothing but the target is left in the folder: the temporary name was renamed over it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(V + "slots/one")) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"game.sav"});

    // The mode of a file that is replaced is kept.
    chmod((V + "slots/one/game.sav").c_str(), 0640);
    ASSERT_TRUE(LoadSave_WriteWholeFile("slots/one/game.sav", "again", 5));
    struct stat st;
    ASSERT_EQ(stat((V + "slots/one/game.sav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Writing through the save folder's link that leads out is refused; nothing appears outside.
    log.text.clear();
    EXPECT_FALSE(LoadSave_WriteWholeFile("dangle", "x", 1));
    EXPECT_FALSE(LoadSave_WriteWholeFile("out/secret.txt", "x", 1));
    EXPECT_FALSE(fs::exists(O + "new.txt"));
    EXPECT_EQ(ReadFile(O + "secret.txt"), "secret");
    EXPECT_NE(log.text.find("Error! not allowing save with filename"), std::string::npos);
}

// A write that fails names the path it was meant for and the system's reason, so a player can tell which
// file and why (a save or screenshot path taken by a folder, here).
TEST_F(Sandbox, AFailedWriteIsLoggedWithItsPathAndReason) {
    fs::create_directories(V + "blocked.sav");
    log.text.clear();
    EXPECT_FALSE(LoadSave_WriteWholeFileOrLog("WARNING: Game save failed, ", "blocked.sav", "x", 1));
    EXPECT_NE(log.text.find("WARNING: Game save failed, " + V + "blocked.sav could not be written: " +
                            std::string(strerror(EISDIR)) + "\n"),
              std::string::npos)
        << log.text;
    log.text.clear();
    EXPECT_TRUE(LoadSave_WriteWholeFileOrLog("WARNING: Game save failed, ", "fine.sav", "x", 1));
    EXPECT_EQ(log.text, "");
}

TEST_F(Sandbox, FailedWritesLoseNothing) {
    WriteFile(V + "keep.sav", "old");
    EXPECT_FALSE(LoadSave_WriteWholeFile("keep.sav", nullptr, 4));
    EXPECT_FALSE(LoadSave_WriteWholeFile("keep.sav", "x", -1));
    EXPECT_FALSE(LoadSave_WriteWholeFile("../outside/keep.sav", "x", 1));
    EXPECT_EQ(ReadFile(V + "keep.sav"), "old");
    EXPECT_FALSE(fs::exists(O + "keep.sav"));

    // A folder where the file should go stays a folder, and no temporary file is left behind.
    fs::create_directories(V + "dir.sav/inside");
    EXPECT_FALSE(LoadSave_WriteWholeFile("dir.sav", "x", 1));
    EXPECT_TRUE(fs::is_directory(V + "dir.sav/inside"));
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(V)) count += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(count, 0u);
}

TEST_F(Sandbox, SaveFolderFollowsXdgRules) {
    struct Setting {
        const char* data;    // XDG_DATA_HOME (null: unset)
        const char* config;  // XDG_CONFIG_HOME
        const char* name;
        bool roaming;
        const char* expected;  // below the temporary folder; "" = no save folder
    };
    const Setting settings[] = {
        {"/xdg", nullptr, "MyGame", false, "/xdg/craftloom/MyGame/"},
        {nullptr, nullptr, "MyGame", false, "/home/.local/share/craftloom/MyGame/"},
        {"relative/dir", nullptr, "MyGame", false, "/home/.local/share/craftloom/MyGame/"},
        {nullptr, "/conf", "MyGame", true, "/conf/craftloom/MyGame/"},
        {nullptr, nullptr, "MyGame", true, "/home/.config/craftloom/MyGame/"},
        {"/xdg", nullptr, "../../etc", false, "/xdg/craftloom/etc/"},
        {"/xdg", nullptr, "a/b\\c", false, "/xdg/craftloom/abc/"},
        // Names that clean to nothing or to dots only get the fallback from the header id (7).
        {"/xdg", nullptr, "....", false, "/xdg/craftloom/game-7/"},
        {"/xdg", nullptr, "", false, "/xdg/craftloom/game-7/"},
        {"/xdg", nullptr, "..", false, "/xdg/craftloom/game-7/"},
        {"/xdg", nullptr, "/", false, "/xdg/craftloom/game-7/"},
        {"/xdg", nullptr, "\\", false, "/xdg/craftloom/game-7/"},
        {"/xdg", nullptr, ".", false, "/xdg/craftloom/game-7/"},
        {"/xdg", nullptr, "...", false, "/xdg/craftloom/game-7/"},
        // Another program's folder cannot be picked: the name stays inside the runtime's folder.
        {nullptr, nullptr, "autostart", true, "/home/.config/craftloom/autostart/"},
        {nullptr, nullptr, "applications", false, "/home/.local/share/craftloom/applications/"},
        {nullptr, nullptr, nullptr, false, ""},  // no game name yet: no save folder
    };
    for (const Setting& s : settings) {
        std::string data = s.data && s.data[0] == '/' ? R + s.data : (s.data ? s.data : "");
        std::string config = s.config ? R + s.config : "";
        ScopedEnv dataEnv("XDG_DATA_HOME", s.data ? data.c_str() : nullptr);
        ScopedEnv configEnv("XDG_CONFIG_HOME", s.config ? config.c_str() : nullptr);
        GamePaths_SetGameName(s.name, s.roaming, 7);
        log.text.clear();
        std::string expected = s.expected[0] ? R + s.expected : "";
        const char* name = s.name ? s.name : "(none)";
        EXPECT_EQ(std::string(GetSavePrePend()), expected) << name;
        // Computed once: logged on the first call only.
        GetSavePrePend();
        EXPECT_EQ(log.text, expected.empty() ? "" : "SavePrePend = " + expected + "\n") << name;
    }
}

// A game started by another with a save folder named keeps that folder when its header names the game;
// the end of the run forgets it, so the launcher returned to computes its own again.
TEST_F(Sandbox, HandedSaveFolderOutlivesTheGameName) {
    const std::string handed = R + "/launcher-saves/child/";
    fs::create_directories(handed);
    GamePaths_HandSavePrePend(handed.c_str());
    GamePaths_SetGameName("Child", false, 3);
    EXPECT_EQ(std::string(GetSavePrePend()), handed);
    GamePaths_SetGameName("Child", true, 3);
    EXPECT_EQ(std::string(GetSavePrePend()), handed);

    GamePaths_Reset();
    GamePaths_SetGameName("Launcher", false, 3);
    EXPECT_NE(std::string(GetSavePrePend()), handed);
    EXPECT_NE(std::string(GetSavePrePend()).find("/craftloom/Launcher/"), std::string::npos);

    // Nothing handed: the name computes the folder as before.
    GamePaths_Reset();
    GamePaths_HandSavePrePend("");
    GamePaths_SetGameName("Launcher", false, 3);
    EXPECT_NE(std::string(GetSavePrePend()).find("/craftloom/Launcher/"), std::string::npos);
}

TEST_F(Sandbox, FileCreatePathDirectories) {
    EXPECT_TRUE(File_CreatePathDirectories((V + "a\\b/c\\file.txt").c_str()));
    EXPECT_TRUE(fs::is_directory(V + "a/b/c"));
    EXPECT_FALSE(fs::exists(V + "a/b/c/file.txt"));
    EXPECT_TRUE(File_CreatePathDirectories((V + "a/b/c/other.txt").c_str()));
    // A slash after the last backslash still separates a folder that is made.
    EXPECT_TRUE(File_CreatePathDirectories((V + "mixed\\slot/file.txt").c_str()));
    EXPECT_TRUE(fs::is_directory(V + "mixed/slot"));
    EXPECT_FALSE(File_CreatePathDirectories("nofolder.txt"));
    EXPECT_FALSE(File_CreatePathDirectories(nullptr));
    WriteFile(V + "plain", "x");
    EXPECT_FALSE(File_CreatePathDirectories((V + "plain/under/file.txt").c_str()));
}

TEST_F(Sandbox, WhitelistEntries) {
    PermittedPathList list;
    EXPECT_FALSE(FileWhitelist_Contains(list, (O + "picked.txt").c_str()));
    FileWhitelist_Add(list, (O + "pickdir/").c_str(), true);
    FileWhitelist_Add(list, (O + "sub/../picked.txt").c_str(), false);
    const std::pair<std::string, bool> checks[] = {
        {O + "picked.txt", true},      {O + "Picked.txt", false},  {O + "picked.txt.bak", false},
        {O + "pickdir", true},         {O + "pickdir/", true},     {O + "pickdir/a/b", true},
        {O + "pickdirx/inner.txt", false}, {O + "pickdir/../secret.txt", false},
    };
    for (const auto& [path, expected] : checks) EXPECT_EQ(FileWhitelist_Contains(list, path.c_str()), expected) << path;
    EXPECT_TRUE(FileWhitelist_ContainsFolder(list, (O + "pickdir/x").c_str()));
    EXPECT_FALSE(FileWhitelist_ContainsFolder(list, (O + "picked.txt").c_str()));
    EXPECT_EQ(list.head.load()->folder, 0);  // the newest entry comes first
    for (PermittedPath* e = list.head.exchange(nullptr); e;) {
        PermittedPath* next = e->next;
        CL_FREE(e->path);
        CL_FREE(e);
        e = next;
    }
}

TEST(PathMakeFull, ResolvesLexically) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/../c", "/a/c"},     {"/a/./b//c/", "/a/b/c/"}, {"\\a\\b\\..\\..\\..", "/"},
        {"/..", "/"},              {"//a", "/a"},             {"/a/b/.", "/a/b"},
    };
    for (const auto& [name, expected] : cases) {
        std::string out;
        ASSERT_TRUE(Path_MakeFull(out, name)) << name;
        EXPECT_EQ(out, expected) << name;
    }
    std::string out;
    EXPECT_FALSE(Path_MakeFull(out, ""));
    EXPECT_FALSE(Path_MakeFull(out, nullptr));
    ASSERT_TRUE(Path_MakeFull(out, "x/y"));
    EXPECT_EQ(out, fs::current_path().string() + "/x/y");
}

// Every file below the folder with its content ("<folder>" for folders, "-> target" for links); the
// folders whose text starts with one of `skip` are left out.
std::map<std::string, std::string> Snapshot(const std::string& folder, const std::vector<std::string>& skip = {}) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        bool skipped = false;
        for (const std::string& s : skip) skipped = skipped || path.compare(0, s.size(), s) == 0;
        if (skipped) {
            if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink()) out[path] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) out[path] = "<folder>";
        else out[path] = ReadFile(path);
    }
    return out;
}

// A game whose name cleans to nothing, or names another program's folder, still saves only inside
// the runtime's own folder: the working folder, the base folders and its own data file stay as they were.
TEST_F(Sandbox, HostileGameNamesNeverAimTheSaveFolder) {
    const std::string conf = R + "/conf/";
    fs::create_directories(conf + "autostart");
    fs::create_directories(R + "/xdg/applications");
    WriteFile(W + ".bashrc", "canary bashrc");
    WriteFile(conf + "autostart/login.desktop", "canary desktop");
    WriteFile(R + "/xdg/applications/app.desktop", "canary app");
    ScopedEnv configEnv("XDG_CONFIG_HOME", conf.c_str());
    const std::vector<std::string> own = {R + "/xdg/craftloom", conf + "craftloom"};
    const auto before = Snapshot(R, own);

    const char* const names[] = {"..", "/", "\\", ".", "...", "", "autostart", "applications"};
    for (const char* name : names) {
        for (bool roaming : {false, true}) {
            SCOPED_TRACE(std::string("name '") + name + "' roaming " + (roaming ? "yes" : "no"));
            cltest::PointAtGame(G, name);
            GamePaths_SetGameName(name, roaming, 42);
            const std::string save = GetSavePrePend();
            const std::string base = roaming ? conf + "craftloom/" : R + "/xdg/craftloom/";
            ASSERT_GT(save.size(), base.size());
            EXPECT_EQ(save.compare(0, base.size(), base), 0) << save;
            ASSERT_EQ(chdir(W.c_str()), 0);

            int size = -1;
            void* data = LoadSave_ReadFileFromSave(".bashrc", &size);
            EXPECT_EQ(data, nullptr);
            CL_FREE(data);
            EXPECT_FALSE(LoadSave_SaveFileExists((W + ".bashrc").c_str()));
            EXPECT_TRUE(LoadSave_WriteWholeFile(".bashrc", "evil", 4));
            EXPECT_EQ(ReadFile(save + ".bashrc"), "evil");
            EXPECT_TRUE(LoadSave_WriteWholeFile("autostart/evil.desktop", "evil", 4));
            EXPECT_TRUE(LoadSave_WriteWholeFile((G + "data.win").c_str(), "evil", 4));
            EXPECT_FALSE(Directory_DeleteRecursive(save.c_str()));
            EXPECT_EQ(Snapshot(R, own), before);
            ASSERT_EQ(chdir(G.c_str()), 0);
            fs::remove_all(save);  // several names share the fallback folder
        }
    }
}

// A picked path spelled through a link to the game or save folder is judged by where it leads: it is
// re-rooted as its plain spelling is, so a picked file never lands in the game folder. Names nobody picked
// stay refused however they lead.
TEST_F(Sandbox, APickedPathThroughALinkIsJudgedByWhereItLeads) {
    fs::create_directory_symlink(R + "/game", O + "togame");
    fs::create_directory_symlink(R + "/xdg/craftloom/MyGame", O + "tosave");
    fs::create_directory_symlink(O + "togame", O + "twice");
    for (const char* picked : {"togame/new.so", "togame/sub/level.dat", "togame/fresh/deep/new.txt", "tosave/x.txt",
                               "twice/libsteam_api.so", "togame"})
        FileWhitelist_Add(g_Platform.PermittedWritePaths, (O + picked).c_str(), false);
    const Case cases[] = {
        {"$Otogame/new.so", kRefused, "$Vnew.so"},
        {"$Otogame/sub/level.dat", kRefused, "$Vsub/level.dat"},
        {"$Otogame/fresh/deep/new.txt", kRefused, "$Vfresh/deep/new.txt"},  // nothing of it exists yet
        {"$Otosave/x.txt", kRefused, "$Vx.txt"},
        {"$Otwice/libsteam_api.so", kRefused, "$Vlibsteam_api.so"},
        {"$Otogame", kRefused, "$V"},
        {"$Otogame/unpicked.so", kRefused, kRefused},
    };
    for (bool apart : {false, true}) {
        SCOPED_TRACE(apart ? "working folder apart from the game folder" : "working in the game folder");
        if (apart) {
            ASSERT_EQ(chdir(W.c_str()), 0);
        }
        for (const Case& c : cases) {
            const std::string name = Expand(c.name);
            EXPECT_EQ(Write(name), Expand(c.write)) << name;
        }
    }
    const auto before = Snapshot(G);
    EXPECT_TRUE(LoadSave_WriteWholeFile((O + "togame/new.so").c_str(), "lib", 3));
    EXPECT_EQ(ReadFile(V + "new.so"), "lib");
    EXPECT_EQ(Snapshot(G), before);
}

// Without a save folder (no game name yet) every save-folder name is refused, never rooted at the
// working folder.
TEST_F(Sandbox, NoSaveFolderRefusesEveryName) {
    GamePaths_SetGameName(nullptr, false);
    ASSERT_EQ(std::string(GetSavePrePend()), "");
    FileWhitelist_Add(g_Platform.PermittedWritePaths, (O + "picked.txt").c_str(), false);
    const auto before = Snapshot(R);
    for (const std::string& name : {std::string("x.txt"), std::string("sub/x.txt"), W + "x.txt", G + "data.win",
                                    O + "picked.txt"}) {
        EXPECT_EQ(Write(name), "") << name;
        EXPECT_FALSE(LoadSave_WriteWholeFile(name.c_str(), "evil", 4)) << name;
        int size = -1;
        EXPECT_EQ(LoadSave_ReadFileFromSave(name.c_str(), &size), nullptr) << name;
        EXPECT_FALSE(LoadSave_SaveFileExists(name.c_str())) << name;
        EXPECT_EQ(LoadSave_SaveFileSize(name.c_str()), -1) << name;
    }
    EXPECT_EQ(Snapshot(R), before);
}

// The folder helpers never pass through a link, at the end of the path or in its middle, refuse
// "." and ".." and the save and game folders themselves, and leave everything as it was when they refuse.
TEST_F(Sandbox, FolderHelpersNeverFollowLinks) {
    fs::create_directories(V + "slot/deep");
    WriteFile(V + "slot/deep/keep.txt", "keep");
    fs::create_directories(O + "victim/sub");
    WriteFile(O + "victim/sub/f.txt", "victim");
    fs::create_directory_symlink(O + "victim", V + "mid");
    fs::create_directory_symlink(O + "victim", V + "endlink");
    fs::create_directories(V + "real");
    fs::create_directory_symlink(O + "victim", V + "real/inner");
    const auto before = Snapshot(R);

    const std::string refusedDeletes[] = {
        V + "mid/sub",        // link in the middle
        V + "real/inner/sub", // link deeper in the middle
        V + "endlink",        // link at the end
        V + "endlink/",
        V + "slot/.",         // the folder it works in
        V + "slot/deep/..",
        V + "slot/./deep",
        V,                    // the save root, with and without its separator
        V.substr(0, V.size() - 1),
        G,                    // the game root
        "/",
    };
    for (const std::string& path : refusedDeletes) EXPECT_FALSE(Directory_DeleteRecursive(path.c_str())) << path;
    EXPECT_EQ(Snapshot(R), before);

    const std::string refusedCreates[] = {
        V + "mid/new",       V + "mid/new/deeper", V + "real/inner/new", V + "endlink",
        V + "endlink/new",   V + "slot/./x",       V + "slot/../x",
    };
    for (const std::string& path : refusedCreates) EXPECT_FALSE(Directory_CreateRecursive(path.c_str())) << path;
    EXPECT_FALSE(File_CreatePathDirectories((V + "mid/new/file.txt").c_str()));
    EXPECT_FALSE(File_CreatePathDirectories((V + "endlink/file.txt").c_str()));
    EXPECT_EQ(Snapshot(R), before);

    // What is not a link is made and deleted as before.
    EXPECT_TRUE(Directory_CreateRecursive((V + "slot/deep/a/b").c_str()));
    EXPECT_TRUE(fs::is_directory(V + "slot/deep/a/b"));
    EXPECT_TRUE(Directory_DeleteRecursive((V + "slot").c_str()));
    EXPECT_FALSE(fs::exists(V + "slot"));
    EXPECT_TRUE(fs::is_directory(V));
    EXPECT_EQ(ReadFile(O + "victim/sub/f.txt"), "victim");
}

// The save folder itself is made on the game's first write.
TEST_F(Sandbox, FirstWriteMakesTheSaveFolder) {
    cltest::PointAtGame(G, "Fresh");
    const std::string save = GetSavePrePend();
    ASSERT_EQ(save, R + "/xdg/craftloom/Fresh/");
    ASSERT_FALSE(fs::exists(save));
    EXPECT_TRUE(LoadSave_WriteWholeFile("x/y.txt", "y", 1));
    EXPECT_EQ(ReadFile(save + "x/y.txt"), "y");
}

// Picked files and folders are used beneath their own folder: a link inside a picked folder, or a
// picked name that is itself a link, leads nowhere, and a replace's temporary file stays beside
// the picked file.
TEST_F(Sandbox, PickedPathsStayBeneathTheirFolder) {
    fs::create_directories(O + "elsewhere");
    WriteFile(O + "elsewhere/canary.txt", "canary");
    fs::create_directory_symlink(O + "elsewhere", O + "pickdir/away");
    fs::create_symlink(O + "elsewhere/canary.txt", O + "pickdir/canary-link.txt");
    FileWhitelist_Add(g_Platform.PermittedReadPaths, (O + "pickdir").c_str(), true);
    FileWhitelist_Add(g_Platform.PermittedWritePaths, (O + "pickdir").c_str(), true);
    FileWhitelist_Add(g_Platform.PermittedWritePaths, (O + "picked.txt").c_str(), false);
    const auto before = Snapshot(O + "elsewhere");

    int size = 0;
    for (const std::string& name : {O + "pickdir/away/canary.txt", O + "pickdir/canary-link.txt"}) {
        EXPECT_EQ(Read(name), kRefused) << name;
        EXPECT_EQ(LoadSave_ReadFileFromBundle(name.c_str(), &size), nullptr) << name;
        EXPECT_FALSE(LoadSave_FileExists(name.c_str())) << name;
        EXPECT_EQ(LoadSave_ReadFileFromSave(name.c_str(), &size), nullptr) << name;
        EXPECT_FALSE(LoadSave_WriteWholeFile(name.c_str(), "overwritten", 11)) << name;
    }
    EXPECT_FALSE(LoadSave_WriteWholeFile((O + "pickdir/away/new.txt").c_str(), "new", 3));
    EXPECT_EQ(Snapshot(O + "elsewhere"), before);

    // What the player picked still works, and nothing but the file changes beside it.
    void* block = LoadSave_ReadFileFromBundle((O + "pickdir/inner.txt").c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(block), size), "inner");
    CL_FREE(block);
    EXPECT_TRUE(LoadSave_WriteWholeFile((O + "picked.txt").c_str(), "replaced", 8));
    EXPECT_EQ(ReadFile(O + "picked.txt"), "replaced");
    EXPECT_TRUE(LoadSave_WriteWholeFile((O + "pickdir/made/new.txt").c_str(), "made", 4));
    EXPECT_EQ(ReadFile(O + "pickdir/made/new.txt"), "made");
    for (const auto& entry : fs::directory_iterator(O))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A spool takes bytes in pieces and puts them in a file's place as a whole write would: nothing is made on
// the disk before the replace (not even the save folder or the file's folders), the file then holds every
// piece in order, keeps a replaced file's permissions and has nothing left beside it; also where the spool
// cannot be linked in and is copied (a picked file on another file system). A dropped spool leaves nothing.
TEST_F(Sandbox, ASpoolReplacesAFileAsAWholeWriteWould) {
    struct SpoolCase {
        const char* game;
        std::string name;
        std::string target;
        bool picked = false;
    };
    std::vector<SpoolCase> cases = {
        {"MyGame", "spool/one/a.bin", V + "spool/one/a.bin"},
        {"MyGame", "Progress.SAV", V + "Progress.SAV"},
        {"Fresh", "x/y.bin", R + "/xdg/craftloom/Fresh/x/y.bin"},
    };
    // A picked file on another file system than the save folder, where there is one.
    struct stat here {}, there {};
    if (stat("/dev/shm", &there) == 0 && stat(R.c_str(), &here) == 0 && here.st_dev != there.st_dev) {
        char shm[] = "/dev/shm/cltest_XXXXXX";
        if (mkdtemp(shm)) {
            const std::string picked = std::string(shm) + "/picked.bin";
            WriteFile(picked, "old");
            cases.push_back({"MyGame", picked, picked, true});
        }
    }
    const std::string letters = [] {
        std::string text;
        for (int i = 0; i < 70000; i++) text += static_cast<char>('a' + i % 26);
        return text;
    }();
    for (const SpoolCase& c : cases) {
        SCOPED_TRACE(c.name);
        cltest::PointAtGame(G, c.game);
        if (c.picked) FileWhitelist_Add(g_Platform.PermittedWritePaths, c.target.c_str(), false);
        const std::string folder = c.target.substr(0, c.target.rfind('/'));
        if (fs::exists(c.target)) chmod(c.target.c_str(), 0640);
        const auto before = Snapshot(R);
        LoadSave_Spool* spool = LoadSave_OpenSpool();
        ASSERT_NE(spool, nullptr);
        for (const std::string& piece : {std::string("ab"), letters, std::string(), std::string("z")})
            LoadSave_SpoolWrite(spool, piece.data(), piece.size());
        LoadSave_SpoolSync(spool);
        EXPECT_EQ(Snapshot(R), before);
        log.text.clear();
        EXPECT_TRUE(LoadSave_SpoolReplaceOrLog(spool, "WARNING: ", c.name.c_str()));
        LoadSave_CloseSpool(spool);
        EXPECT_EQ(log.text.find("could not be written"), std::string::npos) << log.text;
        EXPECT_TRUE(ReadFile(c.target) == "ab" + letters + "z");
        struct stat st;
        ASSERT_EQ(stat(c.target.c_str(), &st), 0);
        if (before.count(c.target)) {
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
    if (cases.size() > 3) fs::remove_all(cases.back().target.substr(0, cases.back().target.rfind('/')));

    cltest::PointAtGame(G, "MyGame");
    const auto before = Snapshot(R);
    LoadSave_Spool* dropped = LoadSave_OpenSpool();
    ASSERT_NE(dropped, nullptr);
    LoadSave_SpoolWrite(dropped, "lost", 4);
    LoadSave_CloseSpool(dropped);
    EXPECT_EQ(Snapshot(R), before);
}

// A spool's replace that cannot be made fails as a whole write would, says why on the log and loses nothing.
TEST_F(Sandbox, ASpoolThatCannotReplaceLosesNothing) {
    fs::create_directories(V + "dir.bin/inside");
    struct Case {
        std::string name;
        std::string reason;  // on the log line
    };
    const Case cases[] = {
        {"dir.bin", strerror(EISDIR)},
        {"../outside/secret.txt", "the name is not allowed: a game writes only in its save folder " + V},
    };
    const auto before = Snapshot(R);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadSave_Spool* spool = LoadSave_OpenSpool();
        ASSERT_NE(spool, nullptr);
        LoadSave_SpoolWrite(spool, "new", 3);
        log.text.clear();
        EXPECT_FALSE(LoadSave_SpoolReplaceOrLog(spool, "WARNING: ", c.name.c_str()));
        LoadSave_CloseSpool(spool);
        EXPECT_NE(log.text.find(" could not be written: " + c.reason + "\n"), std::string::npos) << log.text;
        EXPECT_EQ(Snapshot(R), before);
    }
}

// Names up to the system's path limit work for every name-based helper.
TEST_F(Sandbox, LongNamesBelowThePathLimit) {
    std::string name;
    while (name.size() + 250 < 4000) name += std::string(240, 'd') + "/";
    name += "file.sav";
    ASSERT_TRUE(LoadSave_WriteWholeFile(name.c_str(), "long", 4));
    EXPECT_TRUE(LoadSave_SaveFileExists(name.c_str()));
    EXPECT_EQ(LoadSave_SaveFileSize(name.c_str()), 4);
    int size = 0;
    void* block = LoadSave_ReadFileFromSave(name.c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(block), size), "long");
    CL_FREE(block);
}

// Another process swaps a save subfolder for a link to a folder outside, over and over, while the
// game writes into it: every write lands inside the save folder or fails, and nothing is left outside.
TEST_F(Sandbox, FolderSwappedForALinkDuringWritesLeadsNowhere) {
    fs::create_directories(V + "slot");
    fs::create_directories(O + "target");
    fs::create_directory_symlink(O + "target", V + "swap");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string a = V + "slot", b = V + "swap";
        while (!stop.load(std::memory_order_relaxed))
            syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    });
    int written = 0;
    for (int i = 0; i < 3000; i++) {
        const std::string name = "slot/f" + std::to_string(i % 7) + ".txt";
        if (LoadSave_WriteWholeFile(name.c_str(), "inside", 6)) written++;
        int size = 0;
        if (void* block = LoadSave_ReadFileFromSave(name.c_str(), &size)) CL_FREE(block);
    }
    stop = true;
    swapper.join();
    EXPECT_GT(written, 0);
    EXPECT_TRUE(fs::is_empty(O + "target"));
}

}  // namespace
