// Native functions of a real shared object (tests/fixtures/ext_lib.c) loaded from a temporary game
// folder through the external-call layer.
#include "services/external_call.h"
#include "services/services_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../script/script_fixtures.h"
#include "data/async_requests.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "platform/console.h"
#include "script/value.h"
#include "platform/game_paths.h"
#include "platform/native_code.h"
#include "platform/sandbox.h"
#include "platform/written_files.h"
#include "port/shared_library.h"
#include "support/test_support.h"
#include "support/watched_events.h"

namespace {

using cltest::WatchedEvents;
using scripttest::StringConsole;

class ExternalCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        cltest::WriteFile(game / "ext_lib.so", cltest::ReadFile(CL_TEST_EXT_LIB));
        GamePaths_SetGameFile((game / "data.win").c_str());
        savedOutput = OutputConsole;
        OutputConsole = &output;
        g_Services.external.callsSwitchedOff = false;
    }
    void TearDown() override {
        OutputConsole = savedOutput;
        Services_ResetState();
        GamePaths_Reset();
    }

    static RValue Real(double value) {
        RValue v;
        RValue_SetUndefined(&v);
        RValue_InitReal(&v, value);
        return v;
    }
    // Strings are released by the test's Values holder.
    RValue String(const char* text) {
        RValue v;
        RValue_SetUndefined(&v);
        RValue_MakeString(&v, text);
        held.push_back(v);
        return v;
    }
    int32_t Define(const char* name, std::vector<int32_t> kinds, bool stringResult = false,
                   const char* library = "ext_lib.so") {
        return External_Define(library, name, 0, static_cast<int32_t>(kinds.size()), kinds.data(), stringResult);
    }
    RValue Call(int32_t id, std::vector<RValue> arguments) {
        RValue result;
        RValue_SetUndefined(&result);
        External_Call(id, static_cast<int32_t>(arguments.size()), arguments.data(), &result);
        held.push_back(result);
        return result;
    }
    double CallReal(int32_t id, std::vector<RValue> arguments) {
        RValue result = Call(id, std::move(arguments));
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
        return result.val.real;
    }

    ~ExternalCallTest() override {
        for (RValue& v : held) RValue_Free(&v);
    }

    cltest::TempDir game;
    StringConsole output;
    tagIConsole* savedOutput = nullptr;
    std::vector<RValue> held;
};

TEST_F(ExternalCallTest, RealsStringsAndMixedKindsReachTheFunctionInOrder) {
    int32_t add = Define("ext_add", {EXTERNAL_REAL, EXTERNAL_REAL});
    int32_t mixed = Define("ext_mixed", {EXTERNAL_REAL, EXTERNAL_STRING, EXTERNAL_REAL, EXTERNAL_STRING});
    int32_t five = Define("ext_weighted5", {0, 0, 0, 0, 0});
    int32_t sixteen = Define("ext_weighted16", std::vector<int32_t>(16, EXTERNAL_REAL));
    ASSERT_GE(add, 0);
    ASSERT_GE(mixed, 0);
    ASSERT_GE(five, 0);
    ASSERT_GE(sixteen, 0);

    EXPECT_EQ(CallReal(add, {Real(2.5), Real(4)}), 6.5);
    EXPECT_EQ(CallReal(mixed, {Real(1), String("ab"), Real(2), String("xyz")}), 1 + 20 + 200 + 3000);
    EXPECT_EQ(CallReal(five, {Real(1), Real(10), Real(100), Real(1000), Real(10000)}), 54321);
    std::vector<RValue> arguments;
    double expected = 0;
    for (int i = 0; i < 16; ++i) {
        arguments.push_back(Real(i * 0.5));
        expected += (i + 1) * (i * 0.5);
    }
    EXPECT_EQ(CallReal(sixteen, arguments), expected);
}

TEST_F(ExternalCallTest, StringResultsAreCopiesAndNullGivesAStringWithoutRecord) {
    int32_t join = Define("ext_join", {EXTERNAL_STRING, EXTERNAL_STRING}, true);
    int32_t nothing = Define("ext_nothing", {}, true);
    ASSERT_GE(join, 0);
    ASSERT_GE(nothing, 0);

    RValue first = Call(join, {String("a"), String("b")});
    RValue second = Call(join, {String("cc"), String("d")});  // the object reuses its buffer
    ASSERT_EQ(RValue_Kind(&first), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(&first), "a+b");
    EXPECT_STREQ(RValue_GetCString(&second), "cc+d");

    RValue none = Call(nothing, {});
    EXPECT_EQ(RValue_Kind(&none), VALUE_STRING);
    EXPECT_EQ(none.val.string, nullptr);
}

TEST_F(ExternalCallTest, ArgumentsPassTheirPayloadWhateverTheirKind) {
    int32_t echo = Define("ext_echo", {EXTERNAL_REAL});
    int32_t bits = Define("ext_pointer_bits", {EXTERNAL_STRING});
    int32_t mixed = Define("ext_mixed", {EXTERNAL_REAL, EXTERNAL_STRING, EXTERNAL_REAL, EXTERNAL_STRING});
    ASSERT_GE(echo, 0);
    ASSERT_GE(bits, 0);

    // A string where a real is declared: the payload's 8 bytes as a double.
    RValue text = String("x");
    double echoed = CallReal(echo, {text});
    EXPECT_EQ(memcmp(&echoed, &text.val, 8), 0);
    RValue int32;
    RValue_SetUndefined(&int32);
    RValue_InitInt32(&int32, 7);
    echoed = CallReal(echo, {int32});
    EXPECT_EQ(memcmp(&echoed, &int32.val, 8), 0);

    // A pointer where a string is declared passes the pointer; other kinds pass null.
    static char marker[8];
    RValue pointer;
    RValue_SetUndefined(&pointer);
    RValue_InitPointer(&pointer, marker);
    EXPECT_EQ(CallReal(bits, {pointer}), static_cast<double>(reinterpret_cast<size_t>(marker)));
    EXPECT_EQ(CallReal(bits, {Real(12)}), 0.0);
    EXPECT_EQ(CallReal(mixed, {Real(0), Real(5), Real(0), String("")}), 990);
}

TEST_F(ExternalCallTest, RefusedDefinitionsAddNothing) {
    struct Case {
        const char* what;
        const char* library;
        const char* name;
        std::vector<int32_t> kinds;
    };
    cltest::WriteFile(game / "notalib.so", "plain text");
    const Case cases[] = {
        {"seventeen arguments", "ext_lib.so", "ext_weighted16", std::vector<int32_t>(17, EXTERNAL_REAL)},
        {"a string among five", "ext_lib.so", "ext_weighted5", {0, 0, 0, 0, EXTERNAL_STRING}},
        {"no such entry point", "ext_lib.so", "ext_missing", {}},
        {"absolute name", CL_TEST_EXT_LIB, "ext_count", {}},
        {"climbing out", "../ext_lib.so", "ext_count", {}},
        {"climbing out with backslashes", "sub\\..\\..\\ext_lib.so", "ext_count", {}},
        {"missing file", "absent.so", "ext_count", {}},
        {"missing file in a folder", "sub/absent.so", "ext_count", {}},
        {"missing .dll not searched for on the system", "libm.dll", "cos", {EXTERNAL_REAL}},
        {"not a shared object", "notalib.so", "ext_count", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t before = External_Count();
        EXPECT_EQ(Define(c.name, c.kinds, false, c.library), -1);
        EXPECT_EQ(External_Count(), before);
    }
    // Only failed loads write their line; the codes are the platform's "not found" and "bad format".
    EXPECT_EQ(output.text,
              "LoadLibraryA failed with error code 126\n"
              "LoadLibraryA failed with error code 126\n"
              "LoadLibraryA failed with error code 126\n"
              "LoadLibraryA failed with error code 126\n"
              "LoadLibraryA failed with error code 126\n"
              "LoadLibraryA failed with error code 126\n"
              "LoadLibraryA failed with error code 193\n");
}

TEST_F(ExternalCallTest, NamesResolveInsideTheGameFolderWhateverTheirCase) {
    ::mkdir((game / "ext").c_str(), 0755);
    cltest::WriteFile(game / "ext/Native.so", cltest::ReadFile(CL_TEST_EXT_LIB));
    const char* names[] = {"ext_lib.dll", "EXT_LIB.SO", "ext\\native.so", "ext/Native.DLL"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        int32_t add = External_Define(name, "ext_add", 0, 2, std::vector<int32_t>{0, 0}.data(), false);
        ASSERT_GE(add, 0);
        EXPECT_EQ(CallReal(add, {Real(1), Real(2)}), 3.0);
    }
}

TEST_F(ExternalCallTest, ALibraryLoadsOnceUntilFreed) {
    char* before = getcwd(nullptr, 0);
    int32_t first = Define("ext_count", {});
    ASSERT_GE(first, 0);
    char* after = getcwd(nullptr, 0);
    EXPECT_STREQ(before, after) << "the object's start-up moved the working folder";
    free(before);
    free(after);

    int32_t second = Define("ext_count", {});
    EXPECT_EQ(CallReal(first, {}), 1.0);
    EXPECT_EQ(CallReal(second, {}), 2.0);  // the same loaded object

    External_Free("ext_lib.so");
    EXPECT_EQ(CallReal(first, {}), 0.0);  // freed definitions call nothing
    EXPECT_EQ(CallReal(second, {}), 0.0);

    // Loaded once, so one release unloads it: a new definition starts the object afresh.
    int32_t third = Define("ext_count", {});
    ASSERT_GE(third, 0);
    EXPECT_EQ(CallReal(third, {}), 1.0);
    EXPECT_EQ(CallReal(first, {}), 0.0);
}

// A library is judged once, as an open file, and that open file is what loads: a name that leads to another file
// by the time of the load (swapped by a rename) changes nothing. A descriptor number a freed library had names
// the next library as itself. Files the runtime wrote for a game, and files outside the game folder, are refused.
TEST_F(ExternalCallTest, TheOpenFileThatWasJudgedIsTheOneThatLoads) {
    const std::string path = game / "ext_lib.so";
    // The library's start-up moves the working folder: the test puts it back.
    char* folder = getcwd(nullptr, 0);
    ASSERT_NE(folder, nullptr);
    // A new file under the name (a library still mapped is never written over).
    auto put = [&](const char* library) {
        cltest::WriteFile(game / "swap.so", cltest::ReadFile(library));
        ASSERT_EQ(rename((game / "swap.so").c_str(), path.c_str()), 0);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        put(CL_TEST_EXT_LIB);
        std::string why;
        const int fd = GamePaths_OpenNativeCode(path.c_str(), true, &why);
        ASSERT_GE(fd, 0) << why;
        // The name now stands for another library.
        put(CL_TEST_STEAM_LIB);
        void* library = SharedLibrary_OpenFile(fd, path.c_str());
        ASSERT_NE(library, nullptr) << SharedLibrary_LastError();
        EXPECT_NE(SharedLibrary_Symbol(library, "ext_add"), nullptr);
        EXPECT_EQ(SharedLibrary_Symbol(library, "SteamAPI_InitSafe"), nullptr);
        SharedLibrary_Close(library);
        // The swapped-in library, judged and loaded the same way, is itself (the number of the freed one's
        // descriptor comes round again).
        const int next = GamePaths_OpenNativeCode(path.c_str(), true, &why);
        ASSERT_GE(next, 0) << why;
        void* other = SharedLibrary_OpenFile(next, path.c_str());
        ASSERT_NE(other, nullptr) << SharedLibrary_LastError();
        EXPECT_NE(SharedLibrary_Symbol(other, "SteamAPI_InitSafe"), nullptr);
        EXPECT_EQ(SharedLibrary_Symbol(other, "ext_add"), nullptr);
        SharedLibrary_Close(other);
    }
    EXPECT_EQ(chdir(folder), 0);
    free(folder);

    // Refused: a file the runtime wrote for a game (through the sandbox's writer), one outside the game folder.
    ::setenv("XDG_DATA_HOME", (game / "home").c_str(), 1);
    GamePaths_SetGameName("Ext Game", false);
    ASSERT_TRUE(LoadSave_WriteWholeFile("written.so", cltest::ReadFile(CL_TEST_EXT_LIB).data(),
                                        static_cast<int>(cltest::ReadFile(CL_TEST_EXT_LIB).size())));
    ASSERT_EQ(link((std::string(GetSavePrePend()) + "written.so").c_str(), (game / "linked.so").c_str()), 0);
    cltest::TempDir elsewhere;
    cltest::WriteFile(elsewhere / "outside.so", cltest::ReadFile(CL_TEST_EXT_LIB));
    struct Case {
        std::string path;
        bool insideGameFolder;
        const char* why;
    };
    const Case refused[] = {
        {game / "linked.so", true, "the file was written by a game"},
        {game / "linked.so", false, "the file was written by a game"},
        {elsewhere / "outside.so", true, " lies outside the game folder"},
        {game / "missing.so", true, "No such file"},
        {game.path(), true, "not a regular file"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_EQ(GamePaths_OpenNativeCode(c.path.c_str(), c.insideGameFolder, &why), -1);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    std::string why;
    const int fd = GamePaths_OpenNativeCode((elsewhere / "outside.so").c_str(), false, &why);
    EXPECT_GE(fd, 0) << why;
    if (fd >= 0) close(fd);
    ::unsetenv("XDG_DATA_HOME");
}

// A library that names another shipped beside it ($ORIGIN in its run path) finds it there, judged as every
// library is: beside a neighbour a game wrote the library is refused, its reason told.
TEST_F(ExternalCallTest, ALibraryFindsTheLibrariesShippedBesideItUnlessAGameWroteThem) {
    // The neighbour written by a game (first: a library loaded once is found again by its name).
    ::mkdir((game / "written").c_str(), 0755);
    cltest::WriteFile(game / "written/ext_dep_user.so", cltest::ReadFile(CL_TEST_EXT_DEP_USER));
    {
        const std::string bytes = cltest::ReadFile(CL_TEST_EXT_DEP);
        cltest::WriteFile(game / "written/ext_dep.so", bytes);
        const int fd = open((game / "written/ext_dep.so").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(WrittenFiles_Mark(fd));
        close(fd);
    }
    output.text.clear();
    EXPECT_EQ(Define("ext_dep_call", {}, false, "written/ext_dep_user.so"), -1);
    EXPECT_EQ(output.text, "LoadLibraryA failed with error code 126\n");
    // The same pair shipped as the player put it.
    ::mkdir((game / "plugins").c_str(), 0755);
    cltest::WriteFile(game / "plugins/ext_dep_user.so", cltest::ReadFile(CL_TEST_EXT_DEP_USER));
    cltest::WriteFile(game / "plugins/ext_dep.so", cltest::ReadFile(CL_TEST_EXT_DEP));
    const int32_t call = Define("ext_dep_call", {}, false, "plugins/ext_dep_user.so");
    ASSERT_GE(call, 0) << output.text;
    EXPECT_EQ(CallReal(call, {}), 43.0);
}

TEST_F(ExternalCallTest, CallsThatCannotBeMadeGiveRealZero) {
    int32_t count = Define("ext_count", {});
    int32_t add = Define("ext_add", {0, 0});
    ASSERT_GE(count, 0);
    RValue wrongCount = Call(add, {Real(1)});
    EXPECT_EQ(RValue_Kind(&wrongCount), VALUE_REAL);
    EXPECT_EQ(wrongCount.val.real, 0.0);
    EXPECT_EQ(CallReal(-1, {}), 0.0);
    EXPECT_EQ(CallReal(External_Count(), {}), 0.0);

    g_Services.external.callsSwitchedOff = true;
    EXPECT_EQ(CallReal(count, {}), 0.0);
    g_Services.external.callsSwitchedOff = false;
    EXPECT_EQ(CallReal(count, {}), 1.0) << "a switched-off call must not enter the object";
}

std::vector<int> s_posted;
void RecordPost(int map, int subtype) {
    s_posted.push_back(map);
    s_posted.push_back(subtype);
}
int s_dummy;

TEST_F(ExternalCallTest, RegisterCallbacksEntryPointsReceiveTheRuntimeRoutines) {
    int32_t post = Define("ext_post", {EXTERNAL_REAL});
    ASSERT_GE(post, 0);
    // Without a full set of routines the registration is not called.
    External_SetRuntimeCallbacks({reinterpret_cast<void*>(&RecordPost), nullptr, &s_dummy, &s_dummy});
    ASSERT_GE(Define("ext_RegisterCallbacks", {0, 0, 0, 0}), 0);
    EXPECT_EQ(CallReal(post, {Real(7)}), -1.0);

    External_SetRuntimeCallbacks({reinterpret_cast<void*>(&RecordPost), &s_dummy, &s_dummy, &s_dummy});
    ASSERT_GE(Define("ext_RegisterCallbacks", {0, 0, 0, 0}), 0);
    EXPECT_EQ(CallReal(post, {Real(7)}), 1.0);
    EXPECT_EQ(s_posted, (std::vector<int>{7, 63}));
}

TEST_F(ExternalCallTest, ASystemLibraryByBareNameIsFoundByTheSystemLoader) {
    int32_t pow = Define("pow", {EXTERNAL_REAL, EXTERNAL_REAL}, false, "libm.so.6");
    ASSERT_GE(pow, 0) << output.text;
    EXPECT_EQ(CallReal(pow, {Real(2), Real(3)}), 8.0);
    EXPECT_EQ(External_ResolveLibrary("libm.so.6"), "libm.so.6");
    // A copy in the game folder comes first.
    cltest::WriteFile(game / "libm.so.6", cltest::ReadFile(CL_TEST_EXT_LIB));
    EXPECT_EQ(External_ResolveLibrary("libm.so.6"), std::string(game / "libm.so.6"));
}

TEST_F(ExternalCallTest, LibrariesOfTheSaveFolderAreNeverLoaded) {
    // A save folder inside the game folder: a library written there by the game must not load, even by
    // a name that would otherwise find it in the game folder.
    ::setenv("XDG_DATA_HOME", (game / "saves").c_str(), 1);
    GamePaths_SetGameName("Ext Game", false);
    std::string save = GetSavePrePend();
    ASSERT_EQ(save.rfind(game.path(), 0), 0u) << save;
    ASSERT_EQ(cltest::RunCommand("mkdir -p " + cltest::ShellQuote(save)), "");
    cltest::WriteFile(save + "planted.so", cltest::ReadFile(CL_TEST_EXT_LIB));
    std::string relative = save.substr(game.path().size() + 1) + "planted.so";
    EXPECT_EQ(External_ResolveLibrary(relative.c_str()), "");
    EXPECT_EQ(Define("ext_count", {}, false, relative.c_str()), -1);
    EXPECT_EQ(External_ResolveLibrary("planted.so"), "planted.so") << "a bare name goes to the system search only";
    EXPECT_EQ(Define("ext_count", {}, false, "planted.so"), -1);
    ::unsetenv("XDG_DATA_HOME");
}

TEST_F(ExternalCallTest, EveryCallShapeReachesTheFunctionWithItsValuesInPlace) {
    // Up to four arguments: every pattern of reals and strings, with a real and a string result. The
    // function adds (i + 1) * 10^i times each value (a string: its length); a real result adds 0.5.
    int shapes = 0;
    for (int count = 0; count <= 4; ++count) {
        for (int pattern = 0; pattern < (1 << count); ++pattern) {
            std::string letters;
            std::vector<int32_t> kinds;
            std::vector<RValue> arguments;
            double expected = 0;
            double weight = 1;
            for (int i = 0; i < count; ++i) {
                bool text = (pattern >> i) & 1;
                letters += text ? 's' : 'r';
                kinds.push_back(text ? EXTERNAL_STRING : EXTERNAL_REAL);
                arguments.push_back(text ? String(std::string(static_cast<size_t>(i + 2), 'x').c_str()) : Real(i + 3));
                expected += (i + 1) * weight * (i + (text ? 2 : 3));
                weight *= 10;
            }
            for (bool stringResult : {false, true}) {
                std::string name = std::string("ext_shape_") + (stringResult ? "s" : "r") + letters;
                SCOPED_TRACE(name);
                int32_t id = Define(name.c_str(), kinds, stringResult);
                ASSERT_GE(id, 0);
                RValue result = Call(id, arguments);
                if (stringResult) {
                    ASSERT_EQ(RValue_Kind(&result), VALUE_STRING);
                    EXPECT_EQ(std::string(RValue_GetCString(&result)), std::to_string(static_cast<long long>(expected)));
                } else {
                    ASSERT_EQ(RValue_Kind(&result), VALUE_REAL);
                    EXPECT_EQ(result.val.real, expected + 0.5);
                }
                ++shapes;
            }
        }
    }
    EXPECT_EQ(shapes, 62);
    // Five to sixteen reals.
    for (int count = 5; count <= 16; ++count) {
        SCOPED_TRACE(count);
        std::string name = "ext_reals" + std::to_string(count);
        int32_t id = Define(name.c_str(), std::vector<int32_t>(static_cast<size_t>(count), EXTERNAL_REAL));
        ASSERT_GE(id, 0);
        std::vector<RValue> arguments;
        double expected = 0;
        for (int i = 0; i < count; ++i) {
            arguments.push_back(Real(100 - 3 * i));
            expected += (i + 1) * (100 - 3 * i);
        }
        EXPECT_EQ(CallReal(id, arguments), expected);
    }
}

TEST_F(ExternalCallTest, RegisteredLibrariesPostEventsWithTheRuntimesOwnMaps) {
    ASSERT_GE(Define("ext_live_RegisterCallbacks", {0, 0, 0, 0}), 0);
    int32_t post = Define("ext_live_post", {EXTERNAL_REAL});
    ASSERT_GE(post, 0);
    double map = CallReal(post, {Real(70)});
    ASSERT_GE(map, 0);
    const int32_t id = static_cast<int32_t>(map);
    struct Entry {
        const char* key;
        bool text;
        double real;
        const char* string;
    };
    const Entry entries[] = {{"first", false, 1.5, nullptr}, {"second", true, 0, "two"},
                             {"third", false, 3.0, nullptr}, {"fourth", true, 0, "four"}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.key);
        CDS_Map* found = DsMap_FromIndex(id);
        ASSERT_NE(found, nullptr);
        RValue key = String(e.key);
        SDsMapEntry* entry = found->Find(&key);
        ASSERT_NE(entry, nullptr);
        if (e.text) {
            ASSERT_EQ(RValue_Kind(&entry->value), VALUE_STRING);
            EXPECT_STREQ(RValue_GetCString(&entry->value), e.string);
        } else {
            EXPECT_EQ(entry->value.val.real, e.real);
        }
    }
    // The event fires in the next pass over the list, with the map in async_load.
    static std::vector<std::pair<int32_t, int32_t>> fired;
    static int32_t* load;
    int32_t asyncLoad = -1;
    load = &asyncLoad;
    fired.clear();
    Async_ProcessRequests([](int32_t subtype) { fired.emplace_back(subtype, *load); }, &asyncLoad);
    EXPECT_EQ(fired, (std::vector<std::pair<int32_t, int32_t>>{{70, id}}));
}

// Sets an environment variable for a scope, then puts back what was there.
class EnvironmentFor {
public:
    EnvironmentFor(const char* name, const std::string& value) : m_name(name) {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentFor() {
        if (m_had) ::setenv(m_name, m_old.c_str(), 1);
        else ::unsetenv(m_name);
    }
    EnvironmentFor(const EnvironmentFor&) = delete;
    EnvironmentFor& operator=(const EnvironmentFor&) = delete;

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// A library, or a name beside it, that a link in the game folder leads out of it is judged by where it leads
// before the file there is opened: the file outside is never opened, not even for reading.
TEST_F(ExternalCallTest, ALinkOutOfTheGameFolderIsJudgedBeforeTheFileItLeadsToIsOpened) {
    cltest::TempDir elsewhere;
    cltest::WriteFile(elsewhere / "outside.so", cltest::ReadFile(CL_TEST_EXT_LIB));
    ASSERT_EQ(symlink((elsewhere / "outside.so").c_str(), (game / "beside.so").c_str()), 0);
    WatchedEvents opened(elsewhere / "outside.so", IN_OPEN);
    ASSERT_TRUE(opened.Watching());
    std::string why;
    EXPECT_EQ(GamePaths_OpenNativeCode((game / "beside.so").c_str(), true, &why), -1);
    EXPECT_NE(why.find(" lies outside the game folder"), std::string::npos) << why;
    // The library beside the link loads (the link is not offered to it).
    EXPECT_GE(Define("ext_count", {}), 0) << output.text;
    EXPECT_EQ(opened.Take(), std::vector<std::string>{});
}

// The private folder of names is never made where a game reaches: with $TMPDIR in the save folder nothing is
// made there while a library loads, and the library still finds the one shipped beside it.
TEST_F(ExternalCallTest, TheFolderOfNamesIsNeverMadeInASaveArea) {
    EnvironmentFor home("XDG_DATA_HOME", game / "home");
    GamePaths_SetGameName("Ext Game", false);
    const std::string save = GetSavePrePend();
    std::filesystem::create_directories(save);
    std::filesystem::create_directories(game / "pair");
    cltest::WriteFile(game / "pair/ext_dep_user.so", cltest::ReadFile(CL_TEST_EXT_DEP_USER));
    cltest::WriteFile(game / "pair/ext_dep.so", cltest::ReadFile(CL_TEST_EXT_DEP));
    WatchedEvents made(save, IN_CREATE);
    ASSERT_TRUE(made.Watching());
    int32_t call = -1;
    {
        EnvironmentFor temporary("TMPDIR", save);
        call = Define("ext_dep_call", {}, false, "pair/ext_dep_user.so");
    }
    ASSERT_GE(call, 0) << output.text;
    EXPECT_EQ(CallReal(call, {}), 43.0);
    EXPECT_EQ(made.Take(), std::vector<std::string>{});
}

// Every name `from` in an object's string table changed to `to` (no longer; zero bytes fill the rest). False
// when the object holds no such name.
bool RenameInObject(std::string& bytes, const std::string& from, const std::string& to) {
    const std::string key = std::string(1, '\0') + from + std::string(1, '\0');
    size_t at = bytes.find(key);
    if (at == std::string::npos || to.size() > from.size()) return false;
    std::string put = to;
    put.resize(from.size(), '\0');
    for (; at != std::string::npos; at = bytes.find(key, at + 1)) bytes.replace(at + 1, from.size(), put);
    return true;
}

// A library whose needs the system loader would look for from the working folder, where a game may have
// written, is refused with the reason: a needed name with a folder part ("./dep.so"), a run path "." or an empty
// run path entry. Each is a copy of the shipped library with only those names changed, and the working folder
// holds the file it needs, written by a game.
TEST_F(ExternalCallTest, ALibraryWhoseNeedsTheLoaderWouldTakeFromTheWorkingFolderIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> changes;  // of the shipped names
        const char* why;
    };
    const Case cases[] = {
        {"a needed name with a folder part", {{"ext_dep.so", "./dep.so"}},
         "it needs \"./dep.so\", which the system would look for from the working folder"},
        {"a relative run path", {{"ext_dep.so", "cwd_dep.so"}, {"$ORIGIN", "."}},
         "its run path names \".\", which the system would look in from the working folder"},
        {"an empty run path entry", {{"ext_dep.so", "cwd_dep.so"}, {"$ORIGIN", ":"}},
         "its run path names the working folder (an empty entry)"},
    };
    cltest::TempDir working;
    for (const char* name : {"dep.so", "cwd_dep.so"}) {
        cltest::WriteFile(working / name, cltest::ReadFile(CL_TEST_EXT_DEP));
        const int fd = open((working / name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(WrittenFiles_Mark(fd));
        close(fd);
    }
    char* kept = getcwd(nullptr, 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(chdir(working.path().c_str()), 0);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = cltest::ReadFile(CL_TEST_EXT_DEP_USER);
        for (const auto& [from, to] : c.changes) ASSERT_TRUE(RenameInObject(bytes, from, to)) << from;
        const std::string path = game / ("user" + std::to_string(index++) + ".so");
        cltest::WriteFile(path, bytes);
        std::string why;
        bool refused = false;
        void* library = NativeCode_Load(path.c_str(), true, &why, &refused);
        if (library) SharedLibrary_Close(library);
        EXPECT_EQ(library, nullptr);
        EXPECT_TRUE(refused);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    EXPECT_EQ(chdir(kept), 0);
    free(kept);
}

// The loader looks in folders for particular processors below each folder it searches before the folder
// itself: a file of the needed name in one of them, with or without one beside the library, leaves the file it
// would take in doubt, and the library is refused with that reason.
TEST_F(ExternalCallTest, ANeedTheGameFolderHoldsForParticularProcessorsIsRefused) {
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "one beside it as well" : "only for particular processors");
        const std::string folder = beside ? "both" : "only";
        ::mkdir((game / folder).c_str(), 0755);
        ::mkdir((game / (folder + "/x86_64")).c_str(), 0755);
        cltest::WriteFile(game / (folder + "/ext_dep_user.so"), cltest::ReadFile(CL_TEST_EXT_DEP_USER));
        cltest::WriteFile(game / (folder + "/x86_64/ext_dep.so"), cltest::ReadFile(CL_TEST_EXT_DEP));
        if (beside) cltest::WriteFile(game / (folder + "/ext_dep.so"), cltest::ReadFile(CL_TEST_EXT_DEP));
        std::string why;
        bool refused = false;
        void* library = NativeCode_Load((game / (folder + "/ext_dep_user.so")).c_str(), true, &why, &refused);
        if (library) SharedLibrary_Close(library);
        EXPECT_EQ(library, nullptr);
        EXPECT_TRUE(refused);
        EXPECT_NE(why.find("\"ext_dep.so\", which the game's folder holds for particular processors"), std::string::npos)
            << why;
    }
}

// A library may name the folder above its own through $ORIGIN ("$ORIGIN/..") while that stays in the game
// folder: from a folder below, it finds the library shipped there. From the game folder itself the place lies
// above it, and the library is refused with that place named, whatever lies there (here a file planted beside
// the folder of names the runtime would have made under $TMPDIR).
TEST_F(ExternalCallTest, AFolderAboveTheGameFolderIsNeverSearched) {
    cltest::TempDir temporary;
    cltest::WriteFile(temporary / "climb_dep.so", cltest::ReadFile(CL_TEST_CLIMB_DEP));
    cltest::WriteFile(game / "climb_user.so", cltest::ReadFile(CL_TEST_CLIMB_USER));
    std::string why;
    bool refused = false;
    void* library = nullptr;
    {
        EnvironmentFor base("TMPDIR", temporary.path());
        library = NativeCode_Load((game / "climb_user.so").c_str(), true, &why, &refused);
    }
    if (library) SharedLibrary_Close(library);
    EXPECT_EQ(library, nullptr);
    EXPECT_TRUE(refused);
    EXPECT_NE(why.find("\"$ORIGIN/..\", above the game's folder"), std::string::npos) << why;
    ::mkdir((game / "sub").c_str(), 0755);
    cltest::WriteFile(game / "sub/climb_user.so", cltest::ReadFile(CL_TEST_CLIMB_USER));
    cltest::WriteFile(game / "climb_dep.so", cltest::ReadFile(CL_TEST_CLIMB_DEP));
    library = NativeCode_Load((game / "sub/climb_user.so").c_str(), true, &why, &refused);
    ASSERT_NE(library, nullptr) << why;
    auto call = reinterpret_cast<double (*)()>(SharedLibrary_Symbol(library, "ext_dep_call"));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call(), 43.0);
    SharedLibrary_Close(library);
}

}  // namespace
