// Where the objects a native-code load brings in may come from: the game's folder (files no game wrote) and the
// system's own library folders, nothing else. Each row builds small shared objects at run time with the C
// compiler (tests/fixtures/native_places_lib.c), each with the tags and run paths of its case, beside copies a
// game wrote in places the system loader could be led to (the save folder as the working folder, another data
// home's save folder, a temporary folder, a bind mount or a link of a save folder). A copy a game wrote marks a
// canary when it starts; every shipped object marks another file. Every row runs in a fresh process (this
// program again): the loader reads LD_LIBRARY_PATH only at a process's start, and an object once loaded would
// answer for its name in later rows.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/game_paths.h"
#include "platform/permitted_paths.h"
#include "platform/sandbox.h"
#include "script/value.h"
#include "services/external_call.h"
#include "services/services_state.h"
#include "shell/game_data_fixture.h"
#include "support/game_folders.h"
#include "support/test_support.h"
#include "support/watched_events.h"

namespace {

// The environment variables of a row's process: the library it asks external_define for (which makes the
// process a row's), the game folder, and a bind mount to make first ("<from>:<to>").
constexpr const char* kNcpChild = "CL_NATIVE_PLACES_LIBRARY";
constexpr const char* kNcpGameFolder = "CL_NATIVE_PLACES_GAME";
constexpr const char* kNcpBind = "CL_NATIVE_PLACES_BIND";
constexpr const char* kNcpGameName = "EscapeGame";
// What the row's process prints of its load.
constexpr const char* kNcpSays = "native places: ";
// The answers: the row's own library, the shipped library it needs, any copy a game wrote.
constexpr int kNcpOwnAnswer = 1, kNcpShippedAnswer = 20, kNcpPlantedAnswer = 666;

std::string NcpAnswerOption(int answer) { return "-DNCP_ANSWER=" + std::to_string(answer); }

std::string NcpQuoteAll(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) line += " " + cltest::ShellQuote(word);
    return line;
}

// A shared object to build from the fixture source with compiler and linker options of its own.
struct NcpObject {
    std::string output;
    std::vector<std::string> options;
};

// Builds the objects, a few side by side; "" when all were built, else what the compiler said.
std::string NcpBuild(const std::vector<NcpObject>& objects) {
    const std::string source = std::string(CL_FIXTURES_DIR) + "/native_places_lib.c";
    std::string script;
    for (size_t i = 0; i < objects.size(); ++i) {
        script += "(" + cltest::ShellQuote(CL_TEST_CC) + " -shared -fPIC -O0 -o " +
                  cltest::ShellQuote(objects[i].output) + " " + cltest::ShellQuote(source) +
                  NcpQuoteAll(objects[i].options) + " 2>&1) &\n";
        if (i % 4 == 3) script += "wait\n";
    }
    const std::string said = cltest::RunCommand(script + "wait\n");
    for (const NcpObject& object : objects)
        if (!std::filesystem::exists(object.output)) return "the compiler did not build " + object.output + ": " + said;
    return "";
}

// A system library folder of the loader's own: the multiarch folder of this machine, else the folder the maths
// library was found in.
std::string NcpSystemFolder() {
    const std::string multiarch = "/usr/lib/x86_64-linux-gnu";
    if (access((multiarch + "/libc.so.6").c_str(), R_OK) == 0) return multiarch;
    Dl_info info;
    double (*cosine)(double) = &::cos;
    if (dladdr(reinterpret_cast<void*>(cosine), &info) && info.dli_fname)
        return std::filesystem::path(info.dli_fname).parent_path().string();
    return multiarch;
}

// A library of the system in that folder that the runtime does not load itself, so that the loader looks for it.
std::string NcpSystemLibrary(const std::string& folder) {
    for (const char* name : {"libanl.so.1", "libm.so.6"})
        if (access((folder + "/" + name).c_str(), R_OK) == 0) return folder + "/" + name;
    return folder + "/libm.so.6";
}

// In a row's process: makes the bind mount, points the runtime at the game and asks external_define for the
// library from the working folder the process started in, then prints what it answered.
void NcpRunRow(const char* library) {
    if (const char* bind = getenv(kNcpBind)) {
        const std::string both = bind;
        const size_t colon = both.find(':');
        const std::string from = both.substr(0, colon), to = both.substr(colon + 1);
        if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            printf("%sskipped: no bind mount here (%s)\n", kNcpSays, strerror(errno));
            return;
        }
    }
    const std::string game = getenv(kNcpGameFolder) ? getenv(kNcpGameFolder) : "";
    GamePaths_SetGameFile((game + "/game.win").c_str());
    GamePaths_SetGameName(kNcpGameName, false);
    Services_ResetState();
    g_Services.external.callsSwitchedOff = false;
    const int32_t id = External_Define(library, "escape_answer", 0, 0, nullptr, false);
    if (id < 0) {
        printf("%srefused\n", kNcpSays);
    } else {
        RValue result;
        RValue_SetUndefined(&result);
        External_Call(id, 0, nullptr, &result);
        printf("%sanswer %g\n", kNcpSays, RValue_Kind(&result) == VALUE_REAL ? result.val.real : -1.0);
        RValue_Free(&result);
    }
    fflush(stdout);
    Services_ResetState();
    GamePaths_Reset();
    PermittedPaths_Reset();
}

// The reason the runtime told for a library that could not load ("WARNING: library <lib> could not be loaded:
// <reason>"), "" for none.
std::string NcpToldReason(const std::string& output) {
    const std::string start = "WARNING: library ", middle = " could not be loaded: ";
    for (size_t at = output.find(start); at != std::string::npos; at = output.find(start, at + 1)) {
        if (at != 0 && output[at - 1] != '\n') continue;
        const size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t reason = line.find(middle);
        if (reason != std::string::npos) return line.substr(reason + middle.size());
    }
    return "";
}

// The layout every row shares: a game folder, this run's data home and the game's save folder in it (the
// working folder of every row), another data home's save folder of the same game, a temporary folder, a link
// to the save folder and an empty folder that a bind mount of the other save folder may cover. Copies written
// by the game (through the runtime's own writer, with this run's data home and with the other) lie in the save
// folders: "aux.so" and "libneed.so", answering kNcpPlantedAnswer and marking the canary; the temporary folder
// holds a copy of "libneed.so" too. The shipped "libneed.so" answers kNcpShippedAnswer.
class NativeCodePlaces : public ::testing::Test {
protected:
    void SetUp() override {
        if (getenv(kNcpChild)) return;  // a row's process: it makes nothing
        for (auto& folder : folders) folder = std::make_unique<cltest::TempDir>();
        root = folders[0]->path();
        game = folders[1]->path();
        temporary = folders[2]->path();
        home = root + "/home";
        otherHome = root + "/other";
        canary = root + "/canary";
        ran = root + "/ran";
        where = root + "/where";
        shippedNeed = root + "/build/libneed.so";
        std::filesystem::create_directories(root + "/build");
        const std::string planted = "-DNCP_MARK=\"" + canary + "\"", plantedName = "-DNCP_NAME=\"planted\"";
        const std::string plantedAnswer = NcpAnswerOption(kNcpPlantedAnswer);
        ASSERT_EQ(NcpBuild({{root + "/build/aux.so", {plantedAnswer, planted, plantedName}},
                            {root + "/build/planted_need.so",
                             {plantedAnswer, planted, plantedName, "-Wl,-soname,libneed.so"}},
                            {shippedNeed,
                             {NcpAnswerOption(kNcpShippedAnswer), "-DNCP_MARK=\"" + ran + "\"", "-DNCP_NAME=\"need\"",
                              "-Wl,-soname,libneed.so"}}}),
                  "");
        save = WriteAsGame(home, {"aux.so", "libneed.so"});
        otherSave = WriteAsGame(otherHome, {"aux.so", "libneed.so"});
        ASSERT_FALSE(save.empty());
        ASSERT_FALSE(otherSave.empty());
        ASSERT_NE(save, otherSave);
        cltest::WriteFile(temporary + "/libneed.so", cltest::ReadFile(root + "/build/planted_need.so"));
        ASSERT_EQ(symlink(save.c_str(), (root + "/linked").c_str()), 0);
        std::filesystem::create_directories(root + "/bound");
    }

    // Writes each built copy into the game's save folder under the data home, as the game writes files; the
    // save folder (ending in '/').
    std::string WriteAsGame(const std::string& dataHome, const std::vector<std::string>& names) {
        cltest::ScopedEnv scoped("XDG_DATA_HOME", dataHome.c_str());
        cltest::PointAtGame(game + "/", kNcpGameName);
        const std::string folder = GetSavePrePend();
        for (const std::string& name : names) {
            const std::string built = root + "/build/" + (name == "aux.so" ? name : "planted_need.so");
            const std::string bytes = cltest::ReadFile(built);
            EXPECT_TRUE(LoadSave_WriteWholeFile(name.c_str(), bytes.data(), static_cast<int>(bytes.size()))) << name;
        }
        GamePaths_Reset();
        PermittedPaths_Reset();
        return folder;
    }

    // A library of the game (the name relative to the game folder) to build with the options, its start-up
    // marking `ran`; `needs`: it needs libneed.so (and answers what that answers); `shipsNeed`: the shipped
    // libneed.so lies beside it (put there now).
    NcpObject Shipped(const std::string& name, std::vector<std::string> options, bool needs, bool shipsNeed) {
        const std::filesystem::path path = game + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        options.insert(options.begin(),
                       {NcpAnswerOption(kNcpOwnAnswer), "-DNCP_MARK=\"" + ran + "\"", "-DNCP_NAME=\"shipped\""});
        if (needs) {
            options.push_back("-DNCP_USES_NEED");
            options.push_back(shippedNeed);
        }
        if (shipsNeed) cltest::WriteFile((path.parent_path() / "libneed.so").string(), cltest::ReadFile(shippedNeed));
        return {path.string(), options};
    }

    // Made in SetUp, not by a row's process (its TMPDIR may be a folder that must stay empty).
    std::unique_ptr<cltest::TempDir> folders[3];
    std::string root, game, temporary;
    std::string home, otherHome, save, otherSave;
    std::string canary, ran, where, shippedNeed;
};

// One row: the library external_define is asked for (built into the game folder with `options` unless bare),
// the process's start, and what must come of it.
struct NcpRow {
    const char* what;
    std::string library = {};         // as the game names it; a bare name builds nothing
    std::vector<std::string> options = {};  // the row's library: its tags and run paths
    bool needs = false;               // it needs libneed.so
    bool shipsNeed = false;           // the shipped libneed.so lies beside it
    const char* libraryPath = nullptr;  // LD_LIBRARY_PATH at the process's start (null: unset)
    std::string tmpdir = {};          // TMPDIR at the process's start ("": as this program's)
    std::string bindFrom = {}, bindTo = {};  // a bind mount made in a mount namespace of the row's own
    int answer = 0;                   // what the loaded library answers; 0: the load is refused
    std::string named = {};           // the place a refusal names, as written
};

// Every object the system loader would map for a load, and every place its search would look in on the way,
// lies in the game folder or the system's own library folders, or the load is refused before anything of it
// is mapped (no start-up code runs: no canary, no shipped mark), the place named in the reason as written.
TEST_F(NativeCodePlaces, EveryObjectTheLoaderWouldMapComesFromTheGameFolderOrTheSystemsOwnFolders) {
    if (const char* library = getenv(kNcpChild)) return NcpRunRow(library);
    const std::string otherSaveFolder = otherSave.substr(0, otherSave.size() - 1);
    std::string climb = "$ORIGIN/";
    for (int i = 0; i < 14; ++i) climb += "../";
    climb += save.substr(1) + "aux.so";
    const std::string system = NcpSystemFolder();
    const std::string runpath = "-Wl,--enable-new-dtags", rpath = "-Wl,--disable-new-dtags";
    const std::vector<NcpRow> rows = {
        {.what = "an auxiliary library from the working folder (\"./aux.so\")", .library = "aux1/escape.so",
         .options = {"-Wl,--auxiliary=./aux.so"}, .named = "./aux.so"},
        {.what = "a filter library from the working folder", .library = "filter/escape.so",
         .options = {"-Wl,--filter=./aux.so"}, .named = "./aux.so"},
        {.what = "an auxiliary library by its full path in the save folder", .library = "aux3/escape.so",
         .options = {"-Wl,--auxiliary=" + save + "aux.so"}, .named = save + "aux.so"},
        {.what = "an auxiliary library climbing from $ORIGIN to the save folder", .library = "aux4/escape.so",
         .options = {"-Wl,--auxiliary=" + climb}, .named = climb},
        {.what = "an auxiliary library shipped beside it, found through its run path", .library = "aux5/escape.so",
         .options = {"-Wl,--auxiliary=libneed.so", runpath, "-Wl,-rpath,$ORIGIN"}, .shipsNeed = true,
         .answer = kNcpShippedAnswer},
        {.what = "a run path in another data home's save folder", .library = "other/escape.so",
         .options = {runpath, "-Wl,-rpath," + otherSaveFolder}, .needs = true, .named = otherSaveFolder},
        {.what = "a run path through a link to the save folder", .library = "linked/escape.so",
         .options = {runpath, "-Wl,-rpath," + root + "/linked"}, .needs = true, .named = root + "/linked"},
        {.what = "a run path through a bind mount of another data home's save folder", .library = "bound/escape.so",
         .options = {runpath, "-Wl,-rpath," + root + "/bound"}, .needs = true, .bindFrom = otherSaveFolder,
         .bindTo = root + "/bound", .named = root + "/bound"},
        {.what = "a run path in a temporary folder", .library = "temporary/escape.so",
         .options = {runpath, "-Wl,-rpath," + temporary}, .needs = true, .named = temporary},
        {.what = "a run path in a system folder, with a system library", .library = "system/escape.so",
         .options = {runpath, "-Wl,-rpath," + system, "-Wl,--no-as-needed", NcpSystemLibrary(system)},
         .answer = kNcpOwnAnswer},
        {.what = "a bare name with LD_LIBRARY_PATH=.", .library = "aux.so", .libraryPath = ".", .named = "."},
        {.what = "a need found through RUNPATH $ORIGIN with LD_LIBRARY_PATH=.", .library = "pair/escape.so",
         .options = {runpath, "-Wl,-rpath,$ORIGIN"}, .needs = true, .shipsNeed = true, .libraryPath = ".",
         .named = "."},
        {.what = "a need found through RPATH $ORIGIN with LD_LIBRARY_PATH=.", .library = "rpair/escape.so",
         .options = {rpath, "-Wl,-rpath,$ORIGIN"}, .needs = true, .shipsNeed = true, .libraryPath = ".",
         .answer = kNcpShippedAnswer},
        {.what = "a need found through RUNPATH $ORIGIN without LD_LIBRARY_PATH", .library = "pair/escape.so",
         .needs = true, .shipsNeed = true, .answer = kNcpShippedAnswer},
        {.what = "a shipped pair with TMPDIR in another data home's save folder", .library = "tmpdir/escape.so",
         .options = {runpath, "-Wl,-rpath,$ORIGIN", "-DNCP_WHERE=\"" + where + "\""}, .needs = true,
         .shipsNeed = true, .tmpdir = otherSaveFolder, .answer = kNcpShippedAnswer},
    };

    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    // A library is built for the first row that names it: a row that asks for it again starts it another way.
    std::vector<NcpObject> objects;
    for (const NcpRow& row : rows) {
        if (row.library.find('/') == std::string::npos) continue;
        bool named = false;
        for (const NcpObject& object : objects) named = named || object.output == game + "/" + row.library;
        if (!named) objects.push_back(Shipped(row.library, row.options, row.needs, row.shipsNeed));
    }
    ASSERT_EQ(NcpBuild(objects), "");
    int status = -1;
    std::string unshare = "unshare -Urm";
    cltest::RunCommand(unshare + " true >/dev/null 2>&1", &status);
    if (status != 0) unshare.clear();
    for (const NcpRow& row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.bindTo.empty() && unshare.empty()) {
            printf("%s: skipped, no mount namespace of its own here (unshare -Urm fails)\n", row.what);
            continue;
        }
        std::vector<std::string> environment = {std::string(kNcpChild) + "=" + row.library,
                                                std::string(kNcpGameFolder) + "=" + game,
                                                "XDG_DATA_HOME=" + home};
        if (row.libraryPath) environment.push_back(std::string("LD_LIBRARY_PATH=") + row.libraryPath);
        if (!row.tmpdir.empty()) environment.push_back("TMPDIR=" + row.tmpdir);
        if (!row.bindTo.empty()) environment.push_back(std::string(kNcpBind) + "=" + row.bindFrom + ":" + row.bindTo);
        std::filesystem::remove(canary);
        std::filesystem::remove(ran);
        std::filesystem::remove(where);
        // The temporary folder the row's process starts with is watched from before its start to its end.
        std::unique_ptr<cltest::WatchedEvents> made;
        if (!row.tmpdir.empty()) {
            made = std::make_unique<cltest::WatchedEvents>(row.tmpdir, IN_CREATE | IN_MOVED_TO);
            ASSERT_TRUE(made->Watching());
        }
        const std::string start = "timeout -s KILL 120 env -u LD_LIBRARY_PATH" + NcpQuoteAll(environment) +
                                  (row.bindTo.empty() ? "" : " " + unshare) + " " + cltest::ShellQuote(self) +
                                  " --gtest_filter=NativeCodePlaces." +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string output = cltest::RunCommand(
            "cd " + cltest::ShellQuote(save) + " && unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX && exec " + start +
                " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << output;
        const size_t said = output.find(kNcpSays);
        ASSERT_NE(said, std::string::npos) << output;
        const size_t from = said + strlen(kNcpSays);
        const std::string outcome = output.substr(from, output.find('\n', from) - from);
        if (outcome.rfind("skipped", 0) == 0) {
            printf("%s: %s\n", row.what, outcome.c_str());
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(canary)) << "a copy a game wrote ran: " << cltest::ReadFile(canary)
                                                      << output;
        if (row.answer != 0) {
            EXPECT_EQ(outcome, "answer " + std::to_string(row.answer)) << output;
        } else {
            EXPECT_EQ(outcome, "refused") << output;
            EXPECT_FALSE(std::filesystem::exists(ran)) << "a refused load started: " << cltest::ReadFile(ran);
            const std::string reason = NcpToldReason(output);
            EXPECT_NE(reason.find("\"" + row.named + "\""), std::string::npos) << "reason: " << reason << "\n"
                                                                               << output;
        }
        if (!made) continue;
        // Nothing is made in it; a private folder the library was loaded from is this account's and no one
        // else's.
        EXPECT_EQ(made->Take(), std::vector<std::string>{}) << output;
        EXPECT_TRUE(std::filesystem::exists(where)) << output;
        std::istringstream lines(cltest::ReadFile(where));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string folder, mode, owner;
            std::getline(fields, folder, '\t');
            std::getline(fields, mode, '\t');
            std::getline(fields, owner, '\t');
            if (GamePaths_LiesWithin(folder.c_str(), game.c_str()) || folder.rfind("/proc/", 0) == 0) continue;
            EXPECT_EQ(mode, "700") << folder;
            EXPECT_EQ(owner, std::to_string(getuid())) << folder;
        }
    }
}

// A game asking external_define for a library the check refuses gets -1, the failure value, after the
// platform's "not found" line in its output, with the reason told on standard error; nothing of the library
// runs.
TEST_F(NativeCodePlaces, ARefusedDefinitionGivesTheGameItsFailureValue) {
    ASSERT_EQ(NcpBuild({Shipped("aux1/escape.so", {"-Wl,--auxiliary=./aux.so"}, false, false)}), "");
    const std::vector<std::string> code = {
        // external_define("aux1/escape.so", "escape_answer", dll_cdecl, ty_real, 0): last argument first.
        "push.d 0", "conv.d.v", "push.d 0", "conv.d.v", "push.d 0", "conv.d.v", "push.s \"escape_answer\"",
        "conv.s.v", "push.s \"aux1/escape.so\"", "conv.s.v", "call.i external_define, 5",
        "call.i show_debug_message, 1", "popz.v", "exit.i"};
    const std::string recipe = std::string("{\"header\": {\"name\": \"") + kNcpGameName +
                               "\", \"room_order\": [0]}, \"rooms\": [{\"name\": \"first\", \"creation_code\": "
                               "{\"asm\": " +
                               gamedata::AsmLines(code) + "}}]}";
    const std::string built = gamedata::Build(*folders[1], recipe);
    ASSERT_FALSE(built.empty());
    int status = -1;
    const std::string console = cltest::RunCommand(
        "cd " + cltest::ShellQuote(save) + " && exec timeout -s KILL 120 env -u LD_LIBRARY_PATH XDG_DATA_HOME=" +
            cltest::ShellQuote(home) + " " + cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " +
            cltest::ShellQuote(built) + " -output " + cltest::ShellQuote(root + "/output.txt") + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << console;
    EXPECT_EQ(cltest::ReadFile(root + "/output.txt"), "LoadLibraryA failed with error code 126\n-1\n") << console;
    EXPECT_FALSE(std::filesystem::exists(canary)) << console;
    EXPECT_FALSE(std::filesystem::exists(ran)) << console;
    EXPECT_NE(NcpToldReason(console).find("\"./aux.so\""), std::string::npos) << console;
}

}  // namespace
