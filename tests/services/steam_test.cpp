// The Steam layer against a stand-in client library (tests/fixtures/steam_stand_in.cpp) built by the
// test build and copied into a temporary game folder: loading, the start and its failures, the
// callback pump, cloud files, screenshots, workshop items, statistics and leaderboards, and the
// steam_* built-ins with and without Steam.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../data/ds_fixtures.h"
#include "data/async_requests.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/data_state.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "fixtures/steam_stand_in.h"
#include "platform/game_paths.h"
#include "platform/memory.h"
#include "platform/permitted_paths.h"
#include "platform/platform_state.h"
#include "platform/sandbox.h"
#include "port/shared_library.h"
#include "script/function_table.h"
#include "script/module.h"
#include "services/services_state.h"
#include "services/steam.h"
#include "services/steam_internal.h"
#include "shell/game_data_fixture.h"
#include "support/builtin_family.h"
#include "support/capture_console.h"
#include "support/game_folders.h"
#include "support/test_support.h"

using namespace dstest;

// Runs the Steam layer as the game does, but against a client library whose answers a test sets
// and whose calls it reads back. A test installs that library in a fresh game folder, starts the
// layer by registering the built-in family, calls built-ins, and advances time by steps. A step
// pumps the client's callbacks and then delivers asynchronous events, which the recorder turns
// into plain text maps for comparison. Tests therefore check three trails: the answer of the
// built-in, the calls the client saw, and the events or log lines that came later. Answers that
// matter during the start must be set before it.
extern const Module g_ServicesModule;

namespace {

using Event = std::map<std::string, std::string>;
// Filled by SteamRecord in order of delivery and emptied by SetUp. Tests that look at several
// rounds clear it themselves, because EventsOf searches the whole list and would count the events
// of an earlier round again.
std::vector<Event> s_events;
// Index of the map that carries the event being delivered. Step passes its address to the
// asynchronous pass, and SteamRecord reads the map through it during the callback. It starts at
// -1, so a value left from an earlier test is not taken for a live map.
int32_t s_steamAsyncLoad = -1;

// Values are kept as Show prints them, so the type is compared too: a string carries quotes, a
// 64-bit integer an i64: prefix and a real neither. The number 66 is thus "66" as a real and
// "i64:66" as an int64. A map index that does not exist gives an empty event, just as an empty map
// does.
Event Flatten(int32_t mapId) {
    Event out;
    CDS_Map* map = DsMap_FromIndex(mapId);
    if (!map) return out;
    for (SDsMapEntry* e = map->FindFirst(); e; e = map->FindNext(&e->key)) {
        const char* key = RValue_GetCString(&e->key);
        // A key without text is filed under "?", which keeps it visible in a failed comparison;
        // several such keys would share that one entry, the last one winning.
        out[key ? key : "?"] = Show(&e->value);
    }
    return out;
}

// Each fired event as its keys and values; a "results_list" is shown as the count of its maps.
void SteamRecord(int32_t subtype) {
    // The fields are copied out here, during delivery, so later checks do not depend on the
    // event's map still existing. The subtype is stored beside them as one more key, which is why
    // complete expected events in the tests list "subtype" too.
    Event event = Flatten(s_steamAsyncLoad);
    event["subtype"] = std::to_string(subtype);
    CDS_Map* map = DsMap_FromIndex(s_steamAsyncLoad);
    Val key = S("results_list");
    if (SDsMapEntry* list = map ? map->Find(&key) : nullptr) {
        CDS_List* l = DsList_FromIndex(static_cast<int32_t>(list->value.val.real));
        // Replaces the list's index, which depends on how many lists exist, with its size, which a
        // test can predict. An index that leads to no list is shown as "missing", so it cannot be
        // confused with an empty list's "0".
        event["results_list"] = l ? std::to_string(l->Size()) : "missing";
        if (l && l->Size() > 0) {
            // The first element is itself the index of a map. Its fields are merged in under a
            // prefix, so published_file_id of the first result becomes first.published_file_id and
            // cannot overwrite a field of the event.
            for (auto& [k, v] : Flatten(static_cast<int32_t>(l->GetItem(0)->val.real))) event["first." + k] = v;
        }
    }
    s_events.push_back(event);
}

// A file that cannot be opened reads as an empty text, the same as an empty file. Tests that must
// prove a file is absent therefore ask the file system instead of comparing with "".
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares the whole recorded call, arguments included, so "HookScreenshots(1)" is not found when
// the client was called with another value.
bool Contains(const std::vector<std::string>& calls, const std::string& call) {
    for (const std::string& c : calls) {
        if (c == call) return true;
    }
    return false;
}

// Holds one game folder, one data folder, the console capture and the test's own handle on the
// client library. Several tests run TearDown and SetUp by hand between cases, so the pair must
// work repeatedly within one test object. References returned by Install point into the loaded
// library and end with TearDown, so they must be fetched again after such a restart.
class SteamTest : public DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        s_events.clear();
        s_steamAsyncLoad = -1;
        // The layer and the function table are global and outlive a test object. Clearing the
        // table also makes function ids start at 0 again, which the registration test relies on
        // when it compares ids with table positions.
        Steam_ResetState();
        Code_Function_Clear();
        // A fresh folder each time: a library once loaded is never written over.
        gameDir = std::make_unique<cltest::TempDir>();
        // The trailing slash is part of the value, because tests build paths by appending a file
        // name directly, as in gameFolder + "local.txt".
        gameFolder = game().path() + "/";
        cltest::PointAtGame(gameFolder, "steamtest");
        // Stands in for the folder of the running executable. Without it the steam_appid.txt
        // written by a start would not be where the tests look for it, in the game's temporary
        // folder.
        Steam_SetAppIdFolder(game().path().c_str());
        // Tests write files straight into the save folder without making it first, so it has to
        // exist before the test body runs.
        std::filesystem::create_directories(GetSavePrePend());
    }
    void TearDown() override {
        // The layer lets go of the client before the test closes its own handle below. In the
        // other order the layer could still hold entry points and callbacks of a library that is
        // no longer loaded.
        Steam_ResetState();
        Async_AbandonAll();
        Code_Function_Clear();
        if (library) SharedLibrary_Close(library);
        // Must be cleared because TearDown can run again after a round that installs no library.
        // In the start test the last case has none, and a handle left over from the case before
        // would be closed twice.
        library = nullptr;
        GamePaths_Reset();
        PermittedPaths_Reset();
        DsTest::TearDown();
    }

    // Copies a stand-in into the game folder and opens it first, so the test can set its answers.
    SteamStandIn& Install(const char* built = CL_TEST_STEAM_LIB) {
        // The layer looks for exactly this file name in the game folder, whichever build is copied
        // there. The default is the complete library; the partial one lacks two exports and makes
        // the start fail.
        const std::string path = gameFolder + "libsteam_api.so";
        cltest::WriteFile(path, cltest::ReadFile(built));
        // Opening the same path twice yields one loaded instance, so the control object fetched
        // here is the one the layer's calls will consult. The extra handle also keeps the library
        // loaded after Steam_Shutdown, so a test can still read the recorded calls.
        library = SharedLibrary_Open(path.c_str());
        EXPECT_NE(library, nullptr) << SharedLibrary_LastError();
        auto control = reinterpret_cast<SteamStandInControlFn>(SharedLibrary_Symbol(library, "SteamStandIn_Control"));
        return *control();
    }
    // Starts the layer the way the start-up does: the family registers, its prepare starts Steam.
    void Start(int32_t appId = 480) {
        // The id has to be in place before the family registers, since the start happens during
        // registration. An id of 0 means Steam is not wanted, and a negative one starts with its
        // positive value but writes no id file.
        Steam_SetAppId(appId);
        cltest::RegisterBuiltinFamily(BuiltinFamily::kSteam);
    }
    // For tests whose answers can be set after the start. Where the start itself must see them, as
    // with initAnswer, statsArrive or the subscribed items, a test calls Install, changes the
    // answers and then calls Start. The log is printed on failure because it says why the start
    // was refused.
    SteamStandIn& StartWithLibrary() {
        SteamStandIn& control = Install();
        Start();
        EXPECT_TRUE(Steam_IsInitialised()) << log.text;
        return control;
    }
    // One step's share of the layer: the callbacks, then the asynchronous pass.
    void Step() {
        // Callbacks come first so that an event they post is delivered by the pass of the same
        // step. With the two swapped, a test that posts a callback and steps once would see its
        // event one step late and fail.
        Steam_Update();
        Async_ProcessRequests(SteamRecord, &s_steamAsyncLoad);
    }
    // Lets the statistics arrive.
    void Ready() { Step(); }
    // Checks the kind before reading the number, because a 64-bit answer sits in another member of
    // the value. Built-ins that answer a string or an int64 are called through CallBuiltin and
    // compared with Show instead.
    double Real(const char* name, std::vector<Val> args = {}) {
        Val r = CallBuiltin(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&r.v), VALUE_REAL) << name;
        return r.v.val.real;
    }
    // The type is compared with quotes around it, since recorded strings keep the quotes Show
    // gives them. The result holds copies in delivery order, so reading a field with [] can add an
    // empty entry to the copy without disturbing the recorded events.
    std::vector<Event> EventsOf(const char* type) {
        std::vector<Event> out;
        for (const Event& e : s_events) {
            auto it = e.find("event_type");
            if (it != e.end() && it->second == std::string("\"") + type + "\"") out.push_back(e);
        }
        return out;
    }

    const cltest::TempDir& game() const { return *gameDir; }

    // Held by pointer because SetUp replaces the folder; the reference that game() returns is
    // therefore good only until the next SetUp.
    std::unique_ptr<cltest::TempDir> gameDir;
    // Must be declared before dataHome, whose initialiser reads this folder's path: members are
    // initialised in the order of their declaration. It keeps the save area of the tests out of
    // the user's real data folder.
    cltest::TempDir data;
    cltest::ScopedEnv dataHome{"XDG_DATA_HOME", data.path().c_str()};
    std::string gameFolder;
    // Gathers console text for the whole life of the test. A check that a line is absent, or that
    // it belongs to one case, needs log.text cleared just before the action.
    cltest::DebugConsoleCapture log;
    void* library = nullptr;
};

// ---- without Steam ----

struct NotAvailable {
    const char* name;
    // Used twice: as the argument count the function table must report, and as the number of
    // arguments passed when the built-in is called with the layer down.
    int32_t args;
    const char* answer;  // as Show prints it; "unchanged" for the real 0 the interpreter prepared
};

// The order of the rows is the order of registration, so a row's position is its function id:
// steam_activate_overlay is 0 and steam_initialised is 4. A new built-in needs its row at the
// matching place and the count of 80 below changed. The answers differ by built-in, -1, 0, a null
// string or an int64 -1, so they cannot be replaced by one common value.
const NotAvailable kNotAvailable[] = {
    {"steam_activate_overlay", 1, "-1"}, {"steam_is_overlay_enabled", 0, "-1"},
    {"steam_is_overlay_activated", 0, "-1"}, {"steam_get_persona_name", 0, "string(null)"},
    {"steam_initialised", 0, "0"}, {"steam_is_cloud_enabled_for_app", 0, "-1"},
    {"steam_is_cloud_enabled_for_account", 0, "-1"}, {"steam_file_persisted", 1, "-1"},
    {"steam_get_quota_total", 0, "-1"}, {"steam_get_quota_free", 0, "-1"}, {"steam_file_write", 3, "-1"},
    {"steam_file_write_file", 2, "-1"}, {"steam_file_read", 1, "string(null)"}, {"steam_file_delete", 1, "-1"},
    {"steam_file_exists", 1, "-1"}, {"steam_file_size", 1, "-1"}, {"steam_file_share", 1, "-1"},
    {"steam_publish_workshop_file", 4, "-1"}, {"steam_is_screenshot_requested", 0, "-1"},
    {"steam_send_screenshot", 3, "-1"}, {"steam_is_user_logged_on", 0, "-1"},
    {"steam_get_user_steam_id", 0, "i64:-1"}, {"steam_current_game_language", 1, "string(null)"},
    {"steam_available_languages", 1, "string(null)"}, {"steam_activate_overlay_browser", 1, "0"},
    {"steam_activate_overlay_user", 2, "0"}, {"steam_activate_overlay_store", 1, "0"},
    {"steam_get_user_persona_name", 1, "0"}, {"steam_set_achievement", 1, "-1"}, {"steam_get_achievement", 1, "-1"},
    {"steam_clear_achievement", 1, "-1"}, {"steam_set_stat_int", 2, "-1"}, {"steam_set_stat_float", 2, "-1"},
    {"steam_set_stat_avg_rate", 3, "-1"}, {"steam_get_stat_int", 1, "-1"}, {"steam_get_stat_float", 1, "-1"},
    {"steam_get_stat_avg_rate", 1, "-1"}, {"steam_reset_all_stats", 0, "unchanged"},
    {"steam_reset_all_stats_achievements", 0, "unchanged"}, {"steam_stats_ready", 0, "-1"},
    {"steam_create_leaderboard", 3, "-1"}, {"steam_upload_score", 2, "-1"},
    {"steam_download_scores_around_user", 3, "-1"}, {"steam_download_scores", 3, "-1"},
    {"steam_download_friends_scores", 1, "-1"}, {"steam_upload_score_buffer", 3, "-1"},
    {"steam_get_app_id", 0, "-1"}, {"steam_get_user_account_id", 0, "-1"}, {"steam_ugc_download", 2, "-1"},
    {"steam_ugc_create_item", 2, "-1"}, {"steam_ugc_start_item_update", 2, "unchanged"},
    {"steam_ugc_set_item_title", 2, "-1"}, {"steam_ugc_set_item_description", 2, "-1"},
    {"steam_ugc_set_item_visibility", 2, "-1"}, {"steam_ugc_set_item_tags", 2, "-1"},
    {"steam_ugc_set_item_content", 2, "-1"}, {"steam_ugc_set_item_preview", 2, "-1"},
    {"steam_ugc_submit_item_update", 2, "-1"}, {"steam_ugc_get_item_update_progress", 2, "-1"},
    {"steam_ugc_subscribe_item", 1, "-1"}, {"steam_ugc_unsubscribe_item", 1, "-1"},
    {"steam_ugc_num_subscribed_items", 0, "-1"}, {"steam_ugc_get_subscribed_items", 1, "-1"},
    {"steam_ugc_get_item_install_info", 2, "-1"}, {"steam_ugc_get_item_update_info", 2, "-1"},
    {"steam_ugc_request_item_details", 2, "-1"}, {"steam_ugc_create_query_user", 4, "i64:-1"},
    {"steam_ugc_create_query_user_ex", 7, "i64:-1"}, {"steam_ugc_create_query_all", 3, "i64:-1"},
    {"steam_ugc_create_query_all_ex", 5, "i64:-1"}, {"steam_ugc_query_set_cloud_filename_filter", 2, "-1"},
    {"steam_ugc_query_set_match_any_tag", 2, "-1"}, {"steam_ugc_query_set_search_text", 2, "-1"},
    {"steam_ugc_query_set_ranked_by_trend_days", 2, "-1"}, {"steam_ugc_query_add_required_tag", 2, "-1"},
    {"steam_ugc_query_add_excluded_tag", 2, "-1"}, {"steam_ugc_query_set_return_long_description", 2, "-1"},
    {"steam_ugc_query_set_return_total_only", 2, "-1"}, {"steam_ugc_query_set_allow_cached_response", 2, "-1"},
    {"steam_ugc_send_query", 1, "-1"},
};

TEST_F(SteamTest, TheFamilyRegistersEightyNamesInOrderWithTheirCounts) {
    // With id 0 Steam never starts, yet the names must still be registered: a game that calls
    // these built-ins has to find them whether or not Steam is there.
    Start(0);
    ASSERT_EQ(std::size(kNotAvailable), 80u);
    for (size_t i = 0; i < std::size(kNotAvailable); ++i) {
        int32_t id = -1;
        // Stops the test when a name is missing, because the id it would have filled in is used on
        // the next two lines.
        ASSERT_TRUE(Code_Function_Find(kNotAvailable[i].name, &id)) << kNotAvailable[i].name;
        EXPECT_EQ(id, static_cast<int32_t>(i)) << kNotAvailable[i].name;
        EXPECT_EQ(Code_Function_Get(id)->argCount, kNotAvailable[i].args) << kNotAvailable[i].name;
    }
}

// Every way the layer can stay down: each built-in answers its fixed value and calls nothing.
TEST_F(SteamTest, EveryBuiltinAnswersItsNotAvailableValueWhenTheLayerIsDown) {
    enum Setup { kNoSteamWanted, kNoLibrary, kInitRefused, kExportsMissing };
    for (Setup setup : {kNoSteamWanted, kNoLibrary, kInitRefused, kExportsMissing}) {
        SCOPED_TRACE(setup);
        // The framework has already run SetUp once, so that round is closed before a new one
        // begins. Each setup thus gets an empty game folder, which matters for the case that must
        // find no library.
        TearDown();
        SetUp();
        // Stays null in the two setups without a library, where there is no call record to
        // compare.
        SteamStandIn* control = nullptr;
        if (setup == kInitRefused) {
            control = &Install();
            control->initAnswer = false;
        }
        if (setup == kExportsMissing) control = &Install(CL_TEST_STEAM_PARTIAL_LIB);
        Start(setup == kNoSteamWanted ? 0 : 480);
        ASSERT_FALSE(Steam_IsInitialised());
        // The failed start may itself have called the client, for instance for the refused
        // initialisation. Comparing with the count taken here restricts the check to calls made by
        // the built-ins.
        const size_t callsBefore = control ? control->calls.size() : 0;
        Val tags = Array({S("a")});
        for (const NotAvailable& row : kNotAvailable) {
            std::vector<Val> args;
            for (int32_t i = 0; i < row.args; ++i) args.push_back(R(1));
            // This built-in takes an array of tags as its second argument, so it gets one here;
            // the number 1 serves for the other arguments.
            if (std::string(row.name) == "steam_ugc_set_item_tags") args[1] = tags;
            Val r = CallBuiltin(row.name, args);
            // "unchanged" is compared as 0 because the built-in leaves the prepared result alone.
            // A built-in that actively answers 0, such as steam_initialised, looks the same at
            // this point.
            EXPECT_EQ(Show(r), std::string(row.answer) == "unchanged" ? "0" : row.answer) << row.name;
        }
        if (control) {
            EXPECT_EQ(control->calls.size(), callsBefore);
        }
        // The game goes on stepping when Steam is absent, so the pump must cope with a layer that
        // is down and must not leave an event behind.
        Step();
        EXPECT_TRUE(s_events.empty());
    }
}

// ---- start and its failures ----

TEST_F(SteamTest, TheStartLogsAndWritesTheAppIdFileAsTheIdSays) {
    // One start per case: the id and the presence of a library go in, and the id file, the log and
    // the state of the layer come out.
    struct Case {
        int32_t appId;
        bool library;
        const char* fileText;  // null: no file
        // Looked for in this order, with other text allowed between them. An empty list is
        // stricter and demands that the start logs nothing at all.
        std::vector<std::string> logLines;
        bool initialised;
    };
    // Id 0 leaves no trace. 480 writes the file and starts, while -480 starts with 480 and writes
    // no file. In the last case the library is missing and the file is there all the same, so
    // writing it does not depend on the load succeeding.
    const Case cases[] = {
        {0, true, nullptr, {}, false},
        {480, true, "480", {"steamfile:", "/steam_appid.txt\n", "Steam_Init\n", "LoadSteamLib and _steamInit both ok\n"}, true},
        {-480, true, nullptr, {"Steam being initialised with appId 480\n", "Steam_Init\n"}, true},
        {480, false, "480",
         {"ERROR: Failed to load libsteam_api.so error 2\n", "Failed LoadSteamLib() call\n",
          "SteamInit failed: Error loading libsteam_api.so\n"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appId);
        TearDown();
        SetUp();
        const std::string file = game() / "steam_appid.txt";
        if (c.library) Install();
        // Comes after the installation and before the start, so that the silent case sees only
        // what the start itself logged.
        log.text.clear();
        Start(c.appId);
        EXPECT_EQ(Steam_IsInitialised(), c.initialised);
        struct stat info;
        if (c.fileText) {
            EXPECT_EQ(ReadText(file), c.fileText);
        } else {
            EXPECT_NE(stat(file.c_str(), &info), 0);
        }
        if (c.logLines.empty()) {
            EXPECT_EQ(log.text, "");
        }
        size_t at = 0;
        for (const std::string& line : c.logLines) {
            size_t found = log.text.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << " in " << log.text;
            // The next search begins behind the match, which is what enforces the order. After a
            // missing line the position stays where it was, so one failure does not make the
            // following lines fail as well.
            if (found != std::string::npos) at = found + line.size();
        }
        Val initialised = CallBuiltin("steam_initialised");
        EXPECT_EQ(Show(initialised), c.initialised ? "1" : "0");
    }
}

// The expected text is one unbroken block. It shows that the search for entry points goes on after
// the first missing one, so a single log names both, and that the library is let go afterwards,
// leaving no module. Steam_Init after a failure answers "already initialised" and does not try
// again, unlike after a shut-down.
TEST_F(SteamTest, ALibraryLackingTwoExportsNamesBothAndTheStartFails) {
    Install(CL_TEST_STEAM_PARTIAL_LIB);
    Start();
    EXPECT_FALSE(Steam_IsInitialised());
    const std::string expected = "ERROR: Failed to find function SteamAPI_ManualDispatch_FreeLastCallback error 127\n"
                                 "ERROR: Failed to find function SteamAPI_SteamUGC_v020 error 127\n"
                                 "Failed LoadSteamLib() call\n"
                                 "SteamInit failed: Failed to find steam api functions\n";
    EXPECT_NE(log.text.find(expected), std::string::npos) << log.text;
    EXPECT_EQ(g_Services.steam.module, nullptr);
    // A failed layer stays failed.
    Steam_Init();
    EXPECT_NE(log.text.find("Steam already initialised\n"), std::string::npos);
}

// The layer reaches the client through its flat entry points only. Every one it resolves is among the
// names the client library exports as it is shipped, and the stand-in offers each of them.
TEST(SteamEntryPoints, EveryEntryPointTheLayerCallsIsExportedByTheClientLibrary) {
    std::set<std::string> exported;
    std::istringstream list(cltest::ReadFile(std::string(CL_FIXTURES_DIR) + "/steam_api_exports.txt"));
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line[0] != '#') exported.insert(line);
    }
    // Proves that the list was found and parsed. Otherwise one unreadable fixture would show up as
    // a failure for each name the layer uses.
    ASSERT_TRUE(exported.count("SteamAPI_Shutdown"));
    void* standIn = SharedLibrary_Open(CL_TEST_STEAM_LIB);
    ASSERT_NE(standIn, nullptr) << SharedLibrary_LastError();
    size_t count = 0;
    const char* const* names = Steam_EntryPointNames(&count);
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(exported.count(names[i])) << names[i] << " is not exported by the client library";
        EXPECT_NE(SharedLibrary_Symbol(standIn, names[i]), nullptr) << names[i] << " is missing from the stand-in";
    }
    SharedLibrary_Close(standIn);
}

TEST_F(SteamTest, ARefusedInitAndAnUnwritableAppIdFolderAreLoggedAndTheGameGoesOn) {
    SteamStandIn& control = Install();
    control.initAnswer = false;
    // Replaces the folder chosen by SetUp with one that does not exist, so the id file cannot be
    // written. The log must then hold both failures, which shows that the start went on to the
    // client after the first one.
    Steam_SetAppIdFolder((game() / "no such folder").c_str());
    Start();
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_NE(log.text.find("Failed to open " + game() / "no such folder/steam_appid.txt" + "\n"), std::string::npos);
    EXPECT_NE(log.text.find("SteamAPI_Init() failed\n"), std::string::npos);
    EXPECT_NE(log.text.find("SteamInit failed: Steam must be running to play this game (SteamAPI_Init() failed)\n"),
              std::string::npos);
}

// Only the game folder may supply the client library. Copies are placed in two other likely
// places, and the start must fail in spite of both; a plain load by file name could pick up
// something from the working folder.
TEST_F(SteamTest, ALibraryElsewhereThanTheGameFolderIsNeverLoaded) {
    // The stand-in sits in the save folder and the working folder, not in the game folder.
    cltest::WriteFile(std::string(GetSavePrePend()) + "libsteam_api.so", cltest::ReadFile(CL_TEST_STEAM_LIB));
    // Makes the data folder the working folder for the rest of the test, so the copy written next
    // really lies in the current directory during the start.
    cltest::CurrentFolder here(data.path());
    cltest::WriteFile(data / "libsteam_api.so", cltest::ReadFile(CL_TEST_STEAM_LIB));
    Start();
    EXPECT_FALSE(Steam_IsInitialised());
}

TEST_F(SteamTest, ShutDownStopsEveryPartAndAStartAfterItWorksAgain) {
    SteamStandIn& control = StartWithLibrary();
    // The registrations made by the start are counted so that the later zero means they were
    // removed, not that there never were any.
    EXPECT_GT(static_cast<int32_t>(g_Services.steam.callbacks.size()), 0);
    EXPECT_NE(log.text.find("stand-in client ready\n"), std::string::npos) << "the warning hook logs";
    Steam_Init();
    EXPECT_NE(log.text.find("Steam already initialised\n"), std::string::npos);
    // A request whose result never comes is freed at shut-down, its call result unregistered.
    Real("steam_ugc_create_item", {R(480), R(0)});
    // No step runs between the request and the shut-down, so its call result is still registered
    // when Steam_Shutdown has to clean it up.
    EXPECT_EQ(static_cast<int32_t>(g_Services.steam.callResults.size()), 1);
    Steam_Shutdown();
    EXPECT_EQ(static_cast<int32_t>(g_Services.steam.callbacks.size()), 0);
    EXPECT_EQ(static_cast<int32_t>(g_Services.steam.callResults.size()), 0);
    EXPECT_TRUE(Contains(control.calls, "SteamAPI_Shutdown"));
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_EQ(g_Services.steam.module, nullptr);
    // A shut-down layer may start again, and the library is loaded anew from the same game folder.
    Steam_Init();
    EXPECT_TRUE(Steam_IsInitialised());
}

// ---- overlay, users, languages ----

TEST_F(SteamTest, OverlayDialogsAreChosenByIndexAndOutOfRangeDoesNothing) {
    SteamStandIn& control = StartWithLibrary();
    // Indices 0 to 5 select a dialog by position. 6 and -1 lie just outside on either side and
    // must answer 0 without a call to the client, which the null name stands for.
    const std::pair<double, const char*> cases[] = {{0, "Friends"},          {1, "Community"},
                                                    {2, "Players"},          {3, "Settings"},
                                                    {4, "OfficialGameGroup"}, {5, "Achievements"},
                                                    {6, nullptr},            {-1, nullptr}};
    for (auto [index, dialog] : cases) {
        control.calls.clear();
        EXPECT_EQ(Real("steam_activate_overlay", {R(index)}), dialog ? 1 : 0) << index;
        if (dialog) {
            EXPECT_EQ(control.calls, std::vector<std::string>{std::string("ActivateGameOverlay(") + dialog + ")"});
        } else {
            EXPECT_TRUE(control.calls.empty());
        }
    }
    control.calls.clear();
    EXPECT_EQ(Real("steam_activate_overlay_store", {R(480)}), 1);
    // The user id is recorded in hexadecimal without its leading zero, so 0x0110000100000099
    // appears as 110000100000099. It exceeds 32 bits, which shows that the id is passed whole.
    EXPECT_EQ(Real("steam_activate_overlay_user", {S("steamid"), I64(0x0110000100000099ll)}), 1);
    EXPECT_EQ(control.calls, (std::vector<std::string>{"ActivateGameOverlayToStore(480,0)",
                                                       "ActivateGameOverlayToUser(steamid,110000100000099)"}));
}

// The overlay's browser is a web browser signed in to the user's account: web pages only.
TEST_F(SteamTest, TheOverlayBrowserOpensWebAddressesOnly) {
    SteamStandIn& control = StartWithLibrary();
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/page", true}, {"HTTP://example.com", true},
        {"file:///etc/passwd", false},      {"javascript:alert(1)", false},
        {"FILE:/home/user/.ssh/id_rsa", false}, {" https://example.com", false},
        {"data:text/html,<b>x</b>", false}, {"steam://run/480", false},
        {"", false},
    };
    for (auto [url, opened] : cases) {
        control.calls.clear();
        EXPECT_EQ(Real("steam_activate_overlay_browser", {S(url)}), opened ? 1 : 0) << url;
        if (opened) {
            EXPECT_EQ(control.calls, std::vector<std::string>{std::string("ActivateGameOverlayToWebPage(") + url + ")"});
        } else {
            EXPECT_TRUE(control.calls.empty()) << url;
        }
    }
}

TEST_F(SteamTest, TheOverlayFlagFollowsTheLastCallbackOfTheStep) {
    SteamStandIn& control = StartWithLibrary();
    GameOverlayActivated_t open{1}, closed{0};
    control.PostCallback(331, &open, sizeof open);
    Step();
    EXPECT_EQ(Real("steam_is_overlay_activated"), 1);
    control.PostCallback(331, &open, sizeof open);
    // Both changes arrive in one step and are both handled, in order: the log shows active and
    // then inactive, and the flag ends at 0.
    control.PostCallback(331, &closed, sizeof closed);
    Step();
    EXPECT_EQ(Real("steam_is_overlay_activated"), 0);
    EXPECT_NE(log.text.find("Steam overlay now active\nSteam overlay now inactive\n"), std::string::npos);
}

TEST_F(SteamTest, APersonaNameTheClientKnowsFiresAtOnceAndAnUnknownOneNever) {
    SteamStandIn& control = StartWithLibrary();
    control.knownNames[0x42] = "Known \"Name\"";
    // Async_NextRequestId looks at the counter without using a number up. The first call answers
    // that number and its event takes the one after, so the second call answers first + 2. The
    // unknown name posts no event, which leaves the counter at first + 3.
    const int32_t first = Async_NextRequestId();
    EXPECT_EQ(Real("steam_get_user_persona_name", {I64(0x42)}), first);
    // The posted event took the next id of the shared counter.
    EXPECT_EQ(Real("steam_get_user_persona_name", {I64(0x43)}), first + 2);
    Step();
    ASSERT_EQ(s_events.size(), 1u);
    // Show adds quotes around the text but does not escape those inside it, hence the uneven look
    // of the name. The id 0x42 is 66 in decimal.
    EXPECT_EQ(s_events[0], (Event{{"id", std::to_string(first)},
                                  {"event_type", "\"user_persona_name\""},
                                  {"persona_name", "\"Known \"Name\"\""},
                                  {"steamid", "i64:66"},
                                  {"subtype", "69"}}));
    EXPECT_EQ(Async_NextRequestId(), first + 3);
}

TEST_F(SteamTest, UserAppAndLanguageQueriesPassTheClientsAnswers) {
    SteamStandIn& control = StartWithLibrary();
    // Both numbers are too large for a signed 32-bit integer, so a signed conversion on the way
    // would turn them negative. The account id is the low half of the Steam id: 0x01100001FFFFFFFE
    // gives 0xFFFFFFFE, which is 4294967294.
    control.appId = 3000000000u;
    control.steamId = 0x01100001FFFFFFFEull;
    EXPECT_EQ(Show(CallBuiltin("steam_get_user_steam_id")), "i64:" + std::to_string(0x01100001FFFFFFFEll));
    EXPECT_EQ(Real("steam_get_user_account_id"), 4294967294.0);
    EXPECT_EQ(Real("steam_get_app_id"), 3000000000.0);
    EXPECT_EQ(Show(CallBuiltin("steam_get_persona_name")), "\"Player One\"");
    EXPECT_EQ(Show(CallBuiltin("steam_current_game_language", {R(0)})), "\"english\"");
    EXPECT_EQ(Show(CallBuiltin("steam_available_languages", {R(0)})), "\"english,french,german\"");
    EXPECT_EQ(Real("steam_is_user_logged_on"), 1);
    // Texts of the library are copied with a bound.
    control.personaName = std::string(5000, 'n');
    // 5000 characters are cut to 4096, and the answer is still a proper text.
    EXPECT_EQ(Show(CallBuiltin("steam_get_persona_name")), "\"" + std::string(4096, 'n') + "\"");
}

TEST_F(SteamTest, TheServicesModulePumpsCallbacksAfterThePollAndShutsSteamDownAtItsStop) {
    bool pumped = false;
    for (const FrameHook& hook : g_ServicesModule.frame) {
        // If the hook is absent the flag stays false, so a module that forgets the pump fails in
        // the same way as one that runs it at another point of the frame.
        if (hook.run == Steam_Update) pumped = hook.point == FramePoint::kStepPoll;
    }
    EXPECT_TRUE(pumped);
    SteamStandIn& control = StartWithLibrary();
    // Calls the module's own stop function, not Steam_Shutdown, so the test fails if the two are
    // no longer connected.
    g_ServicesModule.stop();
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_TRUE(Contains(control.calls, "SteamAPI_Shutdown"));
}

// ---- cloud files and screenshots ----

TEST_F(SteamTest, CloudWritesForgetFirstAndNeverReadPastTheScriptsText) {
    SteamStandIn& control = StartWithLibrary();
    struct Case {
        const char* data;
        double size;
        const char* stored;
        size_t storedSize;
    };
    // The size is limited to the text and its closing zero: "hello" with 1000 stores 5 + 1 = 6
    // bytes. The expected length is given separately because that stored zero would otherwise end
    // the comparison early.
    const Case cases[] = {{"hello", 5, "hello", 5}, {"hello", 3, "hel", 3}, {"hello", 1000, "hello\0", 6},
                          {"", 0, "", 0}};
    for (const Case& c : cases) {
        control.calls.clear();
        EXPECT_EQ(Real("steam_file_write", {S("save.txt"), S(c.data), R(c.size)}), 1) << c.size;
        EXPECT_EQ(control.cloud["save.txt"], std::string(c.stored, c.storedSize)) << c.size;
        // The three calls are forget, write and platforms, in that order; the middle one is judged
        // by the bytes it left in the cloud.
        ASSERT_EQ(control.calls.size(), 3u);
        EXPECT_EQ(control.calls[0], "FileForget(save.txt)");
        EXPECT_EQ(control.calls[2], "SetSyncPlatforms(save.txt,ffffffff)");
    }
    // A write the client refuses answers 0 and sets no platforms.
    control.calls.clear();
    EXPECT_EQ(Real("steam_file_write", {S(""), S("x"), R(1)}), 0);
    // Two calls remain, the forget and the refused write. The platforms call must be missing,
    // since there is no new file to apply it to.
    EXPECT_EQ(control.calls.size(), 2u);
    // A negative size forgets the file and writes nothing: its bytes stay as they were.
    EXPECT_EQ(Real("steam_file_write", {S("save.txt"), S("kept"), R(4)}), 1);
    control.calls.clear();
    EXPECT_EQ(Real("steam_file_write", {S("save.txt"), S("abc"), R(-4)}), 0);
    EXPECT_EQ(control.cloud["save.txt"], "kept");
    ASSERT_EQ(control.calls.size(), 1u);
    EXPECT_EQ(control.calls[0], "FileForget(save.txt)");
}

TEST_F(SteamTest, CloudReadsCopyTheFileUpToItsFirstZeroAndRefuseEmptyOrMissingFiles) {
    SteamStandIn& control = StartWithLibrary();
    // The explicit length keeps the zero in the middle. The file therefore has a size of 7 while
    // reading it as a string gives "abc".
    control.cloud["a.txt"] = std::string("abc\0def", 7);
    control.cloud["empty.txt"] = "";
    EXPECT_EQ(Show(CallBuiltin("steam_file_read", {S("a.txt")})), "\"abc\"");
    // An empty file and a missing one both answer the null string, so a script cannot tell them
    // apart by reading; steam_file_exists and steam_file_size are there for that.
    EXPECT_EQ(Show(CallBuiltin("steam_file_read", {S("empty.txt")})), "string(null)");
    EXPECT_EQ(Show(CallBuiltin("steam_file_read", {S("missing.txt")})), "string(null)");
    EXPECT_NE(log.text.find("File read failed: file does not exist\n"), std::string::npos);
    EXPECT_EQ(Real("steam_file_size", {S("a.txt")}), 7);
    EXPECT_EQ(Real("steam_file_exists", {S("a.txt")}), 1);
    EXPECT_EQ(Real("steam_file_delete", {S("a.txt")}), 1);
    EXPECT_EQ(Real("steam_file_exists", {S("a.txt")}), 0);
    EXPECT_EQ(Real("steam_get_quota_total"), 1000000);
    EXPECT_EQ(Real("steam_get_quota_free"), 999000);
}

TEST_F(SteamTest, ALocalFileIsFoundInTheSaveFolderFirstThenTheGameFolder) {
    SteamStandIn& control = StartWithLibrary();
    cltest::WriteFile(gameFolder + "local.txt", "from the game");
    EXPECT_EQ(Real("steam_file_write_file", {S("cloud.txt"), S("local.txt")}), 1);
    EXPECT_EQ(control.cloud["cloud.txt"], "from the game");
    // Puts a file of the same name into the save folder while the game's copy stays. The next
    // upload must take the new text, which proves the order of the search and not merely that both
    // places are searched.
    cltest::WriteFile(std::string(GetSavePrePend()) + "local.txt", "from the save");
    EXPECT_EQ(Real("steam_file_write_file", {S("cloud.txt"), S("local.txt")}), 1);
    EXPECT_EQ(control.cloud["cloud.txt"], "from the save");
    EXPECT_EQ(Real("steam_file_write_file", {S("cloud.txt"), S("nowhere.txt")}), 0);
    EXPECT_NE(log.text.find("Failed to find local file nowhere.txt\n"), std::string::npos);
    // A local name that climbs out of the game's folders answers 0, like a file that is not there.
    EXPECT_EQ(Real("steam_file_write_file", {S("cloud.txt"), S("../../etc/passwd")}), 0);
}

TEST_F(SteamTest, FileSharesLogTheirResults) {
    SteamStandIn& control = StartWithLibrary();
    control.cloud["f.txt"] = "x";
    // The answer is what the script gets at once, and the line is what the log holds after the
    // next step. They can disagree: with result 9 the call answers 1, because the share was
    // started, and the failure appears only later.
    struct Case {
        bool loggedOn;
        const char* name;
        int32_t result;
        bool io;
        double answer;
        const char* line;
        bool starts = true;  // whether the client starts the share's call
    };
    const Case cases[] = {
        {false, "f.txt", 1, false, 0, "File share failed: must be logged on\n"},
        {true, "g.txt", 1, false, 0, "File share failed: \"g.txt\" does not exist, must write first\n"},
        {true, "f.txt", 1, false, 1, "File share success\n"},
        {true, "f.txt", 9, false, 1, "File share failed with error: 9\n"},
        {true, "f.txt", 1, true, 1, "File share failed : IO Failure\n"},
        {true, "f.txt", 1, false, 0, "File share failed: the client did not start the share\n", false},
    };
    for (const Case& c : cases) {
        log.text.clear();
        control.loggedOn = c.loggedOn;
        control.shareResult = c.result;
        control.shareIoFailure = c.io;
        control.shareStarts = c.starts;
        EXPECT_EQ(Real("steam_file_share", {S(c.name)}), c.answer);
        Step();
        EXPECT_NE(log.text.find(c.line), std::string::npos) << log.text;
    }
    EXPECT_TRUE(s_events.empty()) << "cloud results reach the log only";
    // The call result of a finished share must be gone in the failing cases too; one left
    // registered after an I/O failure or an unstarted call would remain until the shut-down.
    EXPECT_EQ(static_cast<int32_t>(g_Services.steam.callResults.size()), 0);
}

TEST_F(SteamTest, APublishSharesItsFilesThenPublishesAfterTheLastShare) {
    SteamStandIn& control = StartWithLibrary();
    control.cloud["item.bin"] = "x";
    control.cloud["preview.png"] = "p";
    // Run without and with a preview image, because the publish has to wait for one share in the
    // first round and for two in the second.
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview);
        control.calls.clear();
        EXPECT_EQ(Real("steam_publish_workshop_file", {S("item.bin"), S(preview ? "preview.png" : ""), S("T"), S("D")}),
                  1);
        // A second publish while the first is under way answers 0. The expected calls below
        // contain nothing from it, so it is refused before any file is shared.
        EXPECT_EQ(Real("steam_publish_workshop_file", {S("item.bin"), S(""), S("T"), S("D")}), 0);
        EXPECT_NE(log.text.find("Workshop publish already in progress...\n"), std::string::npos);
        Step();  // the shares arrive; the publish goes out
        const std::vector<std::string> expected =
            preview ? std::vector<std::string>{"FileShare(item.bin)", "FileShare(preview.png)",
                                               "PublishWorkshopFile(item.bin,preview.png,480,T,D,0,0)"}
                    : std::vector<std::string>{"FileShare(item.bin)", "PublishWorkshopFile(item.bin,,480,T,D,0,0)"};
        EXPECT_EQ(control.calls, expected);
        Step();  // the publish result
        EXPECT_NE(log.text.find("workshop publish success\n"), std::string::npos);
        // The flag must fall once the result is in, or the next round of this loop would be
        // refused as still in progress.
        EXPECT_FALSE(g_Services.steam.publish.publishing);
    }
    // A failed share drops the publish.
    control.calls.clear();
    // The share starts, so the built-in answers 1, and then reports a failure. No publish call may
    // follow, and the flag has to be cleared on this path as well.
    control.shareResult = 2;
    EXPECT_EQ(Real("steam_publish_workshop_file", {S("item.bin"), S(""), S("T"), S("D")}), 1);
    Step();
    EXPECT_EQ(control.calls, std::vector<std::string>{"FileShare(item.bin)"});
    EXPECT_FALSE(g_Services.steam.publish.publishing);
    // Files must be in the cloud first.
    EXPECT_EQ(Real("steam_publish_workshop_file", {S("nothing.bin"), S(""), S("T"), S("D")}), 0);
    EXPECT_NE(log.text.find("Write file \"nothing.bin\" to remote storage first\n"), std::string::npos);
}

// A share or a publish that the client does not start never reports: the publish fails at once (or when
// its other share has reported) instead of refusing every later publish as still in progress.
TEST_F(SteamTest, APublishTheClientDoesNotStartEndsAndTheNextOneGoesOut) {
    SteamStandIn& control = StartWithLibrary();
    control.cloud["item.bin"] = "x";
    control.cloud["preview.png"] = "p";
    struct Case {
        const char* preview;
        bool shareStarts, publishStarts;
        double answer;
        const char* line;
    };
    // When no share starts, the built-in can answer 0 at once, with or without a preview. When
    // only the publish fails to start, the answer has already been 1, because that call goes out
    // in a later step after the share reported.
    const Case cases[] = {
        {"", false, true, 0, "File share failed: the client did not start the share\n"},
        {"preview.png", false, true, 0, "File share failed: the client did not start the share\n"},
        {"", true, false, 1, "Error publishing to workshop - the client did not start the publish\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preview) + (c.shareStarts ? " publish" : " share"));
        log.text.clear();
        control.shareStarts = c.shareStarts;
        control.publishStarts = c.publishStarts;
        EXPECT_EQ(Real("steam_publish_workshop_file", {S("item.bin"), S(c.preview), S("T"), S("D")}), c.answer);
        Step();
        Step();
        EXPECT_NE(log.text.find(c.line), std::string::npos) << log.text;
        EXPECT_FALSE(g_Services.steam.publish.publishing);
        // The next publish goes out and succeeds.
        control.shareStarts = control.publishStarts = true;
        control.calls.clear();
        EXPECT_EQ(Real("steam_publish_workshop_file", {S("item.bin"), S(""), S("T"), S("D")}), 1);
        Step();
        Step();
        EXPECT_EQ(control.calls,
                  (std::vector<std::string>{"FileShare(item.bin)", "PublishWorkshopFile(item.bin,,480,T,D,0,0)"}));
        EXPECT_EQ(log.text.find("Workshop publish already in progress"), std::string::npos) << log.text;
        EXPECT_NE(log.text.find("workshop publish success\n"), std::string::npos) << log.text;
        EXPECT_FALSE(g_Services.steam.publish.publishing);
    }
}

TEST_F(SteamTest, ScreenshotsAnswerOneRequestAndHandlesAsUnsigned) {
    SteamStandIn& control = StartWithLibrary();
    EXPECT_TRUE(Contains(control.calls, "HookScreenshots(1)"));
    EXPECT_EQ(Real("steam_is_screenshot_requested"), 0);
    ScreenshotRequested_t request{};
    // Three requests in one step count as one: the first question answers 1 and resets the flag,
    // and the second answers 0.
    for (int i = 0; i < 3; ++i) control.PostCallback(2302, &request, sizeof request);
    Step();
    EXPECT_EQ(Real("steam_is_screenshot_requested"), 1);
    EXPECT_EQ(Real("steam_is_screenshot_requested"), 0);

    cltest::WriteFile(gameFolder + "shot.png", "png");
    // The highest 32-bit handle must come out as 4294967295. Read as signed it would be -1, which
    // is the answer for a file that was not found.
    control.screenshotHandle = 0xFFFFFFFFu;
    EXPECT_EQ(Real("steam_send_screenshot", {S("shot.png"), R(640), R(480)}), 4294967295.0);
    // The client gets a private copy of the image, named as it, outside the game's folders.
    const std::string call = control.calls.back();
    EXPECT_EQ(control.handed.back(), "png");
    EXPECT_EQ(call.find(gameFolder), std::string::npos) << call;
    EXPECT_NE(call.find("/shot.png,640,480)"), std::string::npos) << call;
    EXPECT_EQ(Real("steam_send_screenshot", {S("none.png"), R(1), R(1)}), -1);
    EXPECT_NE(log.text.find("steam_send_screenshot: failed to find file none.png\n"), std::string::npos);
}

// ---- statistics ----

TEST_F(SteamTest, StatisticsAnswerZeroUntilTheyArriveAndChangesStoreOncePerStep) {
    SteamStandIn& control = StartWithLibrary();
    // Set before the first step, while the client already knows the value but its statistics have
    // not been delivered to the layer. The built-ins must answer 0 until then, and setting an
    // achievement must not reach the client.
    control.intStats["kills"] = 12;
    control.achievements["WIN"] = false;
    EXPECT_EQ(Real("steam_stats_ready"), 0);
    EXPECT_EQ(Real("steam_get_stat_int", {S("kills")}), 0);
    EXPECT_EQ(Real("steam_set_achievement", {S("WIN")}), 0);
    EXPECT_FALSE(control.achievements["WIN"]);
    Ready();
    EXPECT_EQ(Real("steam_stats_ready"), 1);
    EXPECT_EQ(Real("steam_get_stat_int", {S("kills")}), 12);
    EXPECT_EQ(Real("steam_get_stat_int", {S("unknown")}), 0);

    control.calls.clear();
    EXPECT_EQ(Real("steam_set_achievement", {S("WIN")}), 1);
    EXPECT_EQ(Real("steam_set_stat_float", {S("speed"), R(2.5)}), 1);
    EXPECT_EQ(Real("steam_get_achievement", {S("WIN")}), 1);
    EXPECT_EQ(Real("steam_get_stat_float", {S("speed")}), 2.5);
    EXPECT_EQ(control.floatStats["speed"], 2.5f);
    // Two changes are followed by two steps. The first sends a single StoreStats for both changes,
    // and the second has nothing left to send.
    Step();
    Step();
    EXPECT_EQ(control.calls, std::vector<std::string>{"StoreStats"});

    // A refused store is tried again every step until it is taken.
    control.calls.clear();
    // Two steps are refused, the third is accepted and the fourth is quiet, which makes three
    // calls. A layer that forgot the change after a refusal would make one, and one that never
    // cleared it would make four.
    control.storeAnswer = false;
    EXPECT_EQ(Real("steam_clear_achievement", {S("WIN")}), 1);
    Step();
    Step();
    control.storeAnswer = true;
    Step();
    Step();
    EXPECT_EQ(control.calls, (std::vector<std::string>{"StoreStats", "StoreStats", "StoreStats"}));
    EXPECT_EQ(Real("steam_set_stat_avg_rate", {S("rate"), R(10), R(4)}), 1);
    // The average is the count over the session length, 10 / 4 = 2.5.
    EXPECT_EQ(Real("steam_get_stat_avg_rate", {S("rate")}), 2.5);
    CallBuiltin("steam_reset_all_stats_achievements");
    EXPECT_TRUE(Contains(control.calls, "ResetAllStats(1)"));
}

TEST_F(SteamTest, StatisticsOfAnotherGameOrAFailedRequestLeaveThemNotReady) {
    for (bool otherGame : {true, false}) {
        TearDown();
        SetUp();
        SteamStandIn& control = Install();
        control.statsArrive = false;
        Start();
        // First another game's id with a good result, then the right id with result 3. Either
        // field alone must be enough to keep the statistics from becoming ready.
        UserStatsReceived_t received{otherGame ? 999u : 480u, otherGame ? 1 : 3};
        control.PostCallback(1101, &received, sizeof received);
        Step();
        EXPECT_EQ(Real("steam_stats_ready"), 0);
        if (!otherGame) {
            EXPECT_NE(log.text.find("RequestStats - failed: 3\n"), std::string::npos);
        }
    }
}

// ---- leaderboards ----

TEST_F(SteamTest, AnUploadToAnUnknownBoardQueuesUntilTheBoardIsFound) {
    SteamStandIn& control = StartWithLibrary();
    control.boards["hiscores"] = 0xB1;
    // The board is not known yet, so the built-in answers an id at once while the score waits for
    // the find. Both uploads get their own id, one apart.
    const double first = Real("steam_upload_score", {S("hiscores"), R(250)});
    const double second = Real("steam_upload_score", {S("hiscores"), R(300)});
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(control.calls.back(), "FindLeaderboard(hiscores)");
    Step();  // found: the queue goes out, newest first
    // Looks at the last two calls only, since the start and the find come before them. 300 was
    // queued second and is sent first.
    const std::vector<std::string> tail(control.calls.end() - 2, control.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"UploadLeaderboardScore(hiscores,1,300)",
                                              "UploadLeaderboardScore(hiscores,1,250)"}));
    Step();  // the uploads' results
    auto uploads = EventsOf("leaderboard_upload");
    ASSERT_EQ(uploads.size(), 2u);
    // Results follow the order of sending, so the first event belongs to the second request. A
    // script has to match them by post_id and not by the order of its own calls.
    EXPECT_EQ(uploads[0]["post_id"], std::to_string(static_cast<int>(second)));
    EXPECT_EQ(uploads[0]["score"], "300");
    EXPECT_EQ(uploads[0]["lb_name"], "\"hiscores\"");
    EXPECT_EQ(uploads[0]["success"], "1");
    EXPECT_EQ(uploads[0]["updated"], "1");
    // The board is known now: the next upload goes straight out.
    control.calls.clear();
    Real("steam_upload_score", {S("hiscores"), R(5)});
    EXPECT_EQ(control.calls, std::vector<std::string>{"UploadLeaderboardScore(hiscores,1,5)"});
}

TEST_F(SteamTest, BufferDetailsAreTheWrittenBytesAsLittleEndianWordsUpTo256Bytes) {
    SteamStandIn& control = StartWithLibrary();
    control.boards["b"] = 0xB2;
    // Makes the board known in advance. The uploads in the loop then go straight out, and each
    // leaves exactly one call to compare.
    Real("steam_upload_score", {S("b"), R(1)});
    Step();
    struct Case {
        int32_t written;
        std::string details;
    };
    std::string sixtyFour;
    for (int i = 0; i < 64; ++i) sixtyFour += ",4030201";
    // Bytes run 1, 2, 3, 4 and repeat, so a full word is 0x04030201, shown as 4030201. Ten bytes
    // make two words and the rest 01 02, padded with zeros to 0x201. 300 bytes are cut to 256,
    // which is 64 words.
    const Case cases[] = {{10, ",4030201,4030201,201"}, {0, ""}, {300, sixtyFour}};
    for (const Case& c : cases) {
        const int32_t index = Buffer_Create(512, buffer_fixed, 1);
        IBuffer* buffer = Buffer_Get(index);
        for (int32_t i = 0; i < 512; ++i) buffer->GetData()[i] = static_cast<uint8_t>(1 + i % 4);
        // The write position is what counts as written, not the size of 512. The bytes behind it
        // are filled too, so reading past the position would show up in the recorded call.
        buffer->position = c.written;
        control.calls.clear();
        Real("steam_upload_score_buffer", {S("b"), R(7), R(index)});
        EXPECT_EQ(control.calls, std::vector<std::string>{"UploadLeaderboardScore(b,1,7" + c.details + ")"}) << c.written;
        Buffer_Delete(index);
    }
    EXPECT_NE(log.text.find("requested upload of 300 bytes was truncated to max of 256 bytes\n"), std::string::npos);
    control.calls.clear();
    // A buffer that does not exist costs only the details: the score itself is still uploaded, and
    // the log names the index.
    Real("steam_upload_score_buffer", {S("b"), R(7), R(99)});
    EXPECT_EQ(control.calls, std::vector<std::string>{"UploadLeaderboardScore(b,1,7)"});
    EXPECT_NE(log.text.find("buffer index 99 does not exist - no data will be uploaded\n"), std::string::npos);
}

TEST_F(SteamTest, DownloadsBecomeAnEntriesTextOfAtMostAHundredElements) {
    SteamStandIn& control = StartWithLibrary();
    control.boards["b"] = 0xB3;
    control.knownNames[1] = "Ann \"The\" \\Ace";
    control.knownNames[2] = "Bob";
    // The two words of the second entry are "abcdefgh" in little-endian order, which is
    // YWJjZGVmZ2g= in Base64. The first entry has no words, and its element then carries no data
    // field at all.
    control.entries = {{1, 1, 900, {}}, {2, 2, 800, {0x64636261, 0x68676665}}};
    struct Case {
        int32_t count;
        int32_t elements;
    };
    // A small list, one above the limit and an empty one. For 150 entries both the text and
    // num_entries must say 100, so a script can trust the number to match the elements.
    for (Case c : {Case{2, 2}, Case{150, 100}, Case{0, 0}}) {
        s_events.clear();
        control.entryCount = c.count;
        const double id = Real("steam_download_scores", {S("b"), R(1), R(10)});
        // Three steps are enough for the longest path, where the first finds the board and a later
        // one brings the entries. Exactly one event must have come out by then.
        Step();  // the board is found (first time) or the entries arrive
        Step();
        Step();
        auto downloads = EventsOf("leaderboard_download");
        ASSERT_EQ(downloads.size(), 1u) << c.count;
        Event& e = downloads[0];
        EXPECT_EQ(e["id"], std::to_string(static_cast<int>(id)));
        EXPECT_EQ(e["status"], "0");
        EXPECT_EQ(e["lb_name"], "\"b\"");
        EXPECT_EQ(e["num_entries"], std::to_string(c.elements));
        const std::string& text = e["entries"];
        if (c.count == 0) {
            EXPECT_EQ(text, "\"{\n\"entries\": [\n]}\"");
            continue;
        }
        size_t elements = 0;
        // Counts the openings of elements. The search moves on by one character after a match, or
        // it would find the same place for ever.
        for (size_t at = text.find("{ \"name\""); at != std::string::npos; at = text.find("{ \"name\"", at + 1)) ++elements;
        EXPECT_EQ(elements, static_cast<size_t>(c.elements));
        if (c.count == 2) {
            // A quote or backslash in a player's name gets a backslash, because the script is
            // going to parse this text as JSON and a bare quote would end the name early.
            EXPECT_EQ(text, "\"{\n\"entries\": [\n"
                            "{ \"name\":\"Ann \\\"The\\\" \\\\Ace\" , \"score\":900 , \"rank\":1 },\n"
                            "{ \"name\":\"Bob\" , \"score\":800 , \"rank\":2, \"data\":\"YWJjZGVmZ2g=\" }\n]}\"");
        }
    }
    EXPECT_TRUE(Contains(control.calls, "DownloadLeaderboardEntries(b,0,1,10)"));
    control.calls.clear();
    Real("steam_download_friends_scores", {S("b")});
    Real("steam_download_scores_around_user", {S("b"), R(-2), R(2)});
    // The second argument tells the three built-ins apart: 0 for the plain download, 1 around the
    // user and 2 for friends. The range around the user may start below zero, and -2 must arrive
    // unchanged.
    EXPECT_EQ(control.calls, (std::vector<std::string>{"DownloadLeaderboardEntries(b,2,0,0)",
                                                       "DownloadLeaderboardEntries(b,1,-2,2)"}));
}

TEST_F(SteamTest, ABoardThatDoesNotExistDropsItsQueueAndFailedFindsAreRetried) {
    SteamStandIn& control = StartWithLibrary();
    const double download = Real("steam_download_scores", {S("nope"), R(1), R(10)});
    Real("steam_upload_score", {S("nope"), R(3)});
    Step();
    auto downloads = EventsOf("leaderboard_download");
    ASSERT_EQ(downloads.size(), 1u);
    // The failed download still fires, so a script waiting for its id gets an answer. Its name and
    // entries are the number 0, not strings. The dropped upload fires nothing.
    EXPECT_EQ(downloads[0], (Event{{"event_type", "\"leaderboard_download\""},
                                   {"id", std::to_string(static_cast<int>(download))},
                                   {"status", "-1"},
                                   {"lb_name", "0"},
                                   {"num_entries", "0"},
                                   {"entries", "0"},
                                   {"subtype", "69"}}));
    EXPECT_EQ(EventsOf("leaderboard_upload").size(), 0u);
    EXPECT_NE(log.text.find("Failed to find leaderboard \"nope\"\n"), std::string::npos);
    // The board is forgotten completely, so a later request for the same name starts a new find
    // and does not join a dead queue.
    EXPECT_TRUE(g_Services.steam.leaderboards.empty());

    // Two I/O failures, then the board: the find is sent three times and the upload once.
    control.boards["late"] = 0xB4;
    // The first two steps each bring a failure and a new find, the third finds the board and sends
    // the upload, and the fourth collects its result.
    control.findIoFailures = 2;
    control.calls.clear();
    Real("steam_upload_score", {S("late"), R(8)});
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(control.calls, (std::vector<std::string>{"FindLeaderboard(late)", "FindLeaderboard(late)",
                                                       "FindLeaderboard(late)", "UploadLeaderboardScore(late,1,8)"}));
    EXPECT_NE(log.text.find("IO Error finding leaderboard \"late\" - retrying\n"), std::string::npos);
}

// A find the client does not start never answers: the requests waiting for that board end as for a
// missing board (a download fires with status -1, an upload is dropped), and the next request finds anew.
TEST_F(SteamTest, AFindTheClientDoesNotStartEndsItsRequestsAndTheNextRequestFindsAgain) {
    SteamStandIn& control = StartWithLibrary();
    control.boards["b"] = 0xB5;
    control.findsNotStarted = 2;  // each request starts a find of its own: neither starts
    const double download = Real("steam_download_scores", {S("b"), R(1), R(10)});
    Real("steam_upload_score", {S("b"), R(3)});
    Step();
    auto downloads = EventsOf("leaderboard_download");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0]["id"], std::to_string(static_cast<int>(download)));
    EXPECT_EQ(downloads[0]["status"], "-1");
    EXPECT_EQ(EventsOf("leaderboard_upload").size(), 0u);
    EXPECT_NE(log.text.find("Failed to start finding leaderboard \"b\"\n"), std::string::npos) << log.text;
    EXPECT_TRUE(g_Services.steam.leaderboards.empty());
    // The client starts finds again: the next upload finds the board and goes out.
    const double upload = Real("steam_upload_score", {S("b"), R(4)});
    Step();
    Step();
    auto uploads = EventsOf("leaderboard_upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["post_id"], std::to_string(static_cast<int>(upload)));
    EXPECT_EQ(uploads[0]["score"], "4");

    // A create the client does not start leaves nothing behind: the next create asks again.
    control.findsNotStarted = 1;
    control.calls.clear();
    // Answers 1 although the client started nothing, so this answer does not promise a board. The
    // second call must reach the client again, which it would not if the first had left a pending
    // entry.
    EXPECT_EQ(Real("steam_create_leaderboard", {S("c"), R(1), R(1)}), 1);
    EXPECT_EQ(Real("steam_create_leaderboard", {S("c"), R(1), R(1)}), 1);
    EXPECT_EQ(control.calls,
              (std::vector<std::string>{"FindOrCreateLeaderboard(c,1,1)", "FindOrCreateLeaderboard(c,1,1)"}));
    Step();
    EXPECT_TRUE(log.text.find("found leaderboard: c\n") != std::string::npos) << log.text;

    // A download the client does not start fires its event with status -1, whether it went out at once
    // (the board known) or from the queue.
    control.downloadStarts = false;
    s_events.clear();
    control.boards["d"] = 0xB6;
    const double known = Real("steam_download_scores", {S("b"), R(1), R(10)});
    const double queued = Real("steam_download_scores", {S("d"), R(1), R(10)});
    Step();
    Step();
    downloads = EventsOf("leaderboard_download");
    // Collected by id, because the known board and the queued one may fail in different steps and
    // the order of their events is not what is being tested.
    std::map<std::string, std::string> statusById;
    for (auto& event : downloads) statusById[event["id"]] = event["status"];
    EXPECT_EQ(statusById, (std::map<std::string, std::string>{{std::to_string(static_cast<int>(known)), "-1"},
                                                              {std::to_string(static_cast<int>(queued)), "-1"}}));
    EXPECT_NE(log.text.find("Download leaderboard scores: the client did not start the download\n"), std::string::npos);
}

TEST_F(SteamTest, LeaderboardCallsNeedALoggedOnUser) {
    SteamStandIn& control = StartWithLibrary();
    control.loggedOn = false;
    const int32_t next = Async_NextRequestId();
    EXPECT_EQ(Real("steam_upload_score", {S("b"), R(1)}), -1);
    EXPECT_EQ(Real("steam_download_scores", {S("b"), R(1), R(2)}), -1);
    EXPECT_EQ(Real("steam_create_leaderboard", {S("b"), R(1), R(1)}), 0);
    // Refused requests must not use up ids. The comparison works because asking for the next id
    // does not advance the counter.
    EXPECT_EQ(Async_NextRequestId(), next);
    control.loggedOn = true;
    control.calls.clear();
    EXPECT_EQ(Real("steam_create_leaderboard", {S("new"), R(2), R(1)}), 1);
    // The first create is still waiting for its result, so the second answers 1 without asking the
    // client again; one recorded call is expected for the two.
    EXPECT_EQ(Real("steam_create_leaderboard", {S("new"), R(2), R(1)}), 1);
    EXPECT_EQ(control.calls, std::vector<std::string>{"FindOrCreateLeaderboard(new,2,1)"});
}

TEST(SteamLeaderboardEscape, QuotesAndBackslashesGetABackslashAndTheCopyStaysInItsRoom) {
    struct Case {
        const char* text;
        size_t room;
        const char* expected;
    };
    // The room includes the closing zero, so "abcdef" in 4 keeps "abc". In ab"c the escaped quote
    // would need two places and only one is free, so the copy stops at "ab" and never ends in a
    // lone backslash. A null text gives an empty string.
    const Case cases[] = {{"plain", 64, "plain"},     {"a\"b", 64, "a\\\"b"}, {"a\\b", 64, "a\\\\b"},
                          {"\"\"", 64, "\\\"\\\""}, {"abcdef", 4, "abc"},   {"ab\"c", 4, "ab"},
                          {nullptr, 8, ""}};
    for (const Case& c : cases) {
        char out[64];
        // Filled with a letter beforehand, so a missing closing zero cannot be hidden by zeros
        // that happened to be there.
        memset(out, 'x', sizeof out);
        SteamLeaderboard_EscapeText(out, c.room, c.text);
        EXPECT_STREQ(out, c.expected);
        EXPECT_LT(strlen(out), c.room);
    }
}

// ---- workshop items ----

// An installed item's folder is a place the game may write, and its files read through the save area's rule
// first, as the game's file readers take them.
TEST_F(SteamTest, InstalledItemsOfThisGameBecomeReadableWritableAndAnnounced) {
    SteamStandIn& control = Install();
    // Lies outside both the game folder and the save area, so access to it can come only from the
    // layer's permission for installed items.
    cltest::TempDir items;
    const std::string folder = items / "item1";
    const std::string legacyFolder = items / "legacy";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(legacyFolder);
    cltest::WriteFile(folder + "/level.dat", "level");
    cltest::WriteFile(legacyFolder + "/old.bin", "old");
    control.items[11] = {folder, 4, 5};
    // This item's path names a file and not a folder. The layer must permit the folder around it,
    // or reading old.bin below would fail.
    control.items[12] = {legacyFolder + "/old.bin", 4 | 2, 3};
    control.items[13] = {items / "other", 4, 1};
    // Item 11 is subscribed before the start and must be usable from the start on. Items 12 and 13
    // become known only through the callbacks further down.
    control.subscribed = {11};
    Start();
    EXPECT_NE(log.text.find("Found 1 subscribed items\n"), std::string::npos);
    EXPECT_TRUE(FileWhitelist_Contains(g_Platform.PermittedWritePaths, (folder + "/level.dat").c_str()));
    EXPECT_TRUE(LoadSave_SaveFileExists((folder + "/level.dat").c_str()));
    EXPECT_TRUE(LoadSave_WriteWholeFile((folder + "/made.dat").c_str(), "made", 4));
    EXPECT_EQ(cltest::ReadFile(folder + "/made.dat"), "made");

    // The game's id comes first here and the item's second. Item 13 belongs to another game, so it
    // gets neither an event nor access to its folder.
    ItemInstalled_t legacy{480, 12}, other{999, 13};
    control.PostCallback(3405, &legacy, sizeof legacy);
    control.PostCallback(3405, &other, sizeof other);
    Step();
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0], (Event{{"event_type", "\"ugc_item_installed\""}, {"published_file_id", "i64:12"}, {"subtype", "69"}}));
    int size = 0;
    void* bytes = LoadSave_ReadFileFromSave((legacyFolder + "/old.bin").c_str(), &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)), "old");
    CL_FREE(bytes);
    EXPECT_FALSE(FileWhitelist_Contains(g_Platform.PermittedWritePaths, (items / "other/x").c_str()));
    EXPECT_FALSE(LoadSave_WriteWholeFile((items / "other/x").c_str(), "x", 1)) << "another game's item stays shut";

    // In these two structures the order is reversed: the item's id first, then the game's.
    // Swapping them would make the callback look like one of another game.
    RemoteStoragePublishedFileSubscribed_t subscribed{77, 480};
    RemoteStoragePublishedFileUnsubscribed_t unsubscribed{78, 480};
    control.PostCallback(1321, &subscribed, sizeof subscribed);
    control.PostCallback(1322, &unsubscribed, sizeof unsubscribed);
    Step();
    ASSERT_EQ(s_events.size(), 3u);
    EXPECT_EQ(s_events[1]["event_type"], "\"ugc_item_subscribed\"");
    EXPECT_EQ(s_events[2]["published_file_id"], "i64:78");

    // The install info of an item fills the map and whitelists its folder too.
    const int32_t map = DsMap_Create();
    EXPECT_EQ(Real("steam_ugc_get_item_install_info", {I64(11), R(map)}), 1);
    EXPECT_EQ(Flatten(map), (Event{{"size_on_disk", "5"}, {"legacy_item", "0"}, {"folder", "\"" + folder + "\""}}));
    EXPECT_EQ(Real("steam_ugc_get_item_install_info", {I64(404), R(map)}), 0);
    EXPECT_TRUE(Flatten(map).empty()) << "the map is cleared even when the item is unknown";
}

TEST_F(SteamTest, ADownloadLandsInTheSaveFolderAndOnlyThere) {
    SteamStandIn& control = StartWithLibrary();
    const int32_t next = Async_NextRequestId();
    // The answer is the request id, and the event repeats it; the handle 0x1234 comes back as
    // 4660.
    EXPECT_EQ(Real("steam_ugc_download", {I64(0x1234), S("item.dat")}), next);
    Step();
    const std::string saved = std::string(GetSavePrePend()) + "item.dat";
    EXPECT_EQ(ReadText(saved), "workshop bytes");
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0], (Event{{"id", std::to_string(next)},
                                  {"event_type", "\"ugc_download\""},
                                  {"result", "1"},
                                  {"original_filename", "\"remote_item.dat\""},
                                  {"dest_filename", "\"item.dat\""},
                                  {"ugc_handle", "i64:4660"},
                                  {"subtype", "69"}}));
    // Folders of the name are made inside the save folder; '\\' separates as '/' does.
    Real("steam_ugc_download", {I64(1), S("mods\\deep/item2.dat")});
    Step();
    EXPECT_EQ(ReadText(std::string(GetSavePrePend()) + "mods/deep/item2.dat"), "workshop bytes");
    control.calls.clear();
    for (const char* name : {"../escape.dat", "sub/../../escape.dat", "/tmp/escape.dat", "..\\escape.dat", ""}) {
        EXPECT_EQ(Real("steam_ugc_download", {I64(1), S(name)}), -1) << name;
    }
    EXPECT_TRUE(control.calls.empty());
}

// Links planted in the save folder, before the call or while the download is under way: nothing
// outside the save folder is ever written, and the script learns the download did not land.
TEST_F(SteamTest, ADownloadNeverWritesThroughALinkInTheSaveFolder) {
    SteamStandIn& control = StartWithLibrary();
    cltest::TempDir outside;
    const std::string save = GetSavePrePend();
    // Its content would change if a download were written through a link to it, and its folder is
    // listed after each case to catch files that were newly created.
    cltest::WriteFile(outside / "target.dat", "precious");
    std::filesystem::create_directories(save + "sub");
    struct Case {
        const char* what;
        const char* dest;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it points at
        bool plantAfterCall;
    };
    // A link may sit at a folder of the path, deeper down or at the file itself. A dangling one
    // matters because writing through it would create the target, and the chain hides the outside
    // target behind a second link. The last case adds its link after the request was accepted, so
    // a check made only at the call would miss it.
    const Case cases[] = {
        {"folder link", "mods/item.dat", {{save + "mods", outside.path()}}, false},
        {"deeper folder link", "sub\\deep\\item.dat", {{save + "sub/deep", outside.path()}}, false},
        {"file link", "item.dat", {{save + "item.dat", outside / "target.dat"}}, false},
        {"dangling link", "new.dat", {{save + "new.dat", outside / "new.dat"}}, false},
        {"chain", "hop1.dat", {{save + "hop1.dat", save + "hop2.dat"}, {save + "hop2.dat", outside / "chained.dat"}}, false},
        {"link planted while downloading", "late.dat", {{save + "late.dat", outside / "late.dat"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_events.clear();
        auto plant = [&] {
            for (auto& [link, target] : c.links) ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
        };
        if (!c.plantAfterCall) plant();
        const double id = Real("steam_ugc_download", {I64(0x77), S(c.dest)});
        if (c.plantAfterCall) plant();
        Step();
        Step();
        // Two outcomes are accepted: a refusal at the call, which leaves no event to expect, or a
        // started download whose single event does not report result 1.
        if (id >= 0) {
            auto downloads = EventsOf("ugc_download");
            ASSERT_EQ(downloads.size(), 1u);
            EXPECT_NE(downloads[0]["result"], "1");
        }
        EXPECT_EQ(cltest::ReadFile(outside / "target.dat"), "precious");
        std::vector<std::string> there;
        for (auto& entry : std::filesystem::directory_iterator(outside.path())) there.push_back(entry.path().filename());
        EXPECT_EQ(there, std::vector<std::string>{"target.dat"});
        for (auto& [link, target] : c.links) {
            // The link has to survive as a link, so the layer may not replace it with the
            // downloaded file either. It is removed afterwards because the next case starts with
            // the same save folder.
            EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
            std::filesystem::remove(link);
        }
    }
    (void)control;
}

// A thread swaps the local file (or folder) for a link to one outside and back, as fast as it can,
// while the game hands it to the client again and again: the client only ever sees the local bytes.
TEST_F(SteamTest, LocalFilesHandedToTheClientNeverFollowALinkSwappedIn) {
    SteamStandIn& control = StartWithLibrary();
    cltest::TempDir outside;
    cltest::WriteFile(outside / "secret.txt", "SECRET");
    std::filesystem::create_directories(outside / "secrets");
    cltest::WriteFile(outside / "secrets/inner.txt", "SECRET");
    const std::string save = GetSavePrePend();
    cltest::WriteFile(save + "local.txt", "LOCAL");
    // The swapped entries live side by side in the save folder: a real file and a link for the
    // first three kinds, a real folder and a link to a folder for the last.
    ASSERT_EQ(symlink((outside / "secret.txt").c_str(), (save + "swap.txt").c_str()), 0);
    std::filesystem::create_directories(save + "content");
    cltest::WriteFile(save + "content/inner.txt", "LOCAL");
    ASSERT_EQ(symlink((outside / "secrets").c_str(), (save + "swapdir").c_str()), 0);
    Val handle = CallBuiltin("steam_ugc_start_item_update", {R(480), I64(5)});

    struct Kind {
        const char* what;
        const char* swapA;
        const char* swapB;
        std::function<bool(std::string*)> hand;  // false when the handing was refused
    };
    const Kind kinds[] = {
        {"cloud upload", "local.txt", "swap.txt",
         [&](std::string* seen) {
             // Removed before each try, so the text checked afterwards was stored by this upload
             // and not by an earlier one.
             control.cloud.erase("cloud.txt");
             if (Real("steam_file_write_file", {S("cloud.txt"), S("local.txt")}) != 1) return false;
             *seen = control.cloud["cloud.txt"];
             return true;
         }},
        {"screenshot", "local.txt", "swap.txt",
         [&](std::string* seen) {
             if (Real("steam_send_screenshot", {S("local.txt"), R(1), R(1)}) < 0) return false;
             *seen = control.handed.back();
             return true;
         }},
        {"item preview", "local.txt", "swap.txt",
         [&](std::string* seen) {
             if (Real("steam_ugc_set_item_preview", {handle, S("local.txt")}) != 1) return false;
             *seen = control.handed.back();
             return true;
         }},
        {"item content", "content", "swapdir",
         [&](std::string* seen) {
             if (Real("steam_ugc_set_item_content", {handle, S("content")}) != 1) return false;
             *seen = control.handed.back();
             return true;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const std::string a = save + kind.swapA, b = save + kind.swapB;
        std::atomic<bool> stop{false};
        // The exchange is a single atomic step, so both names exist at every moment and the local
        // name is either the real entry or the link. A check followed by a separate opening by
        // name could therefore be caught in between.
        std::thread swapper([&] {
            while (!stop.load()) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        });
        int handed = 0, leaked = 0;
        // Under a loaded machine the swapper can win every early try: keep trying until one is handed.
        for (int i = 0; i < 3000 || (handed == 0 && i < 60000); ++i) {
            std::string seen;
            // Refusing is a correct outcome while the link is in place. What may not happen is a
            // successful call that handed over the outside text.
            if (!kind.hand(&seen)) continue;
            ++handed;
            if (seen != "LOCAL") ++leaked;
            control.calls.clear();
        }
        // The thread is joined before anything else, since it uses this round's local paths by
        // reference and the folder entries must stand still for the clean-up below.
        stop = true;
        swapper.join();
        // Without one success the count of leaks would be zero for the wrong reason.
        EXPECT_GT(handed, 0);
        EXPECT_EQ(leaked, 0) << "of " << handed;
        // Leave the local entry in place for the next kind.
        if (std::filesystem::is_symlink(a)) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        log.text.clear();
    }
}

TEST_F(SteamTest, RequestsAnswerTheirIdAndTheirEventsCarryIt) {
    StartWithLibrary();
    // Five different requests are sent before a single step, so their results arrive together.
    // Each event must still carry the id of its own request.
    const int32_t create = static_cast<int32_t>(Real("steam_ugc_create_item", {R(480), R(0)}));
    const int32_t subscribe = static_cast<int32_t>(Real("steam_ugc_subscribe_item", {I64(55)}));
    const int32_t unsubscribe = static_cast<int32_t>(Real("steam_ugc_unsubscribe_item", {I64(56)}));
    const int32_t submit = static_cast<int32_t>(Real("steam_ugc_submit_item_update", {I64(9), S("notes")}));
    const int32_t details = static_cast<int32_t>(Real("steam_ugc_request_item_details", {I64(321), R(60)}));
    EXPECT_EQ(subscribe, create + 1);
    Step();
    auto e = EventsOf("ugc_create_item");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0], (Event{{"id", std::to_string(create)},
                           {"event_type", "\"ugc_create_item\""},
                           {"result", "1"},
                           {"legal_agreement_required", "1"},
                           {"published_file_id", "i64:" + std::to_string(0xABCDEF0123ll)},
                           {"subtype", "69"}}));
    e = EventsOf("ugc_subscribe_item");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]["id"], std::to_string(subscribe));
    EXPECT_EQ(e[0]["published_file_id"], "i64:55");
    e = EventsOf("ugc_unsubscribe_item");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]["result"], "0") << "an I/O failure reports result 0";
    EXPECT_EQ(e[0]["id"], std::to_string(unsubscribe));
    e = EventsOf("ugc_update_item");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]["id"], std::to_string(submit));
    EXPECT_EQ(e[0]["legal_agreement_required"], "0");
    e = EventsOf("ugc_item_details");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]["id"], std::to_string(details));
    EXPECT_EQ(e[0]["cached_data"], "1");
    EXPECT_EQ(e[0]["published_file_id"], "i64:321");
    // Text fields the client filled to the brim are read no further than their size.
    EXPECT_EQ(e[0]["title"], "\"" + std::string(129, 'T') + "\"");
    EXPECT_EQ(e[0]["tags"], "\"" + std::string(1025, 'g') + "\"");
    EXPECT_EQ(e[0]["time_created"], "4000000000");
    EXPECT_EQ(e[0]["account_id_owner"], "66");
    EXPECT_EQ(static_cast<int32_t>(g_Services.steam.callResults.size()), 0);
}

TEST_F(SteamTest, QueryResultsListTheItemsTheClientGaveAndReleaseTheQuery) {
    SteamStandIn& control = StartWithLibrary();
    control.queryResults = 3;
    // The client refuses to give the item at index 1. The event still reports 3 results, as the
    // client counted them, while the list holds the 2 that could be read; a script must go by the
    // size of the list.
    control.refusedResults = {1};
    Val query = CallBuiltin("steam_ugc_create_query_all", {R(0), R(2), R(1)});
    ASSERT_EQ(RValue_Kind(&query.v), VALUE_INT64);
    // The script's three arguments end up first, second and last; the layer adds the game's id 480
    // before the last one.
    EXPECT_EQ(control.calls.back(), "CreateQueryAllUGCRequest(0,2,0,480,1)");
    const int32_t id = static_cast<int32_t>(Real("steam_ugc_send_query", {query}));
    Step();
    ASSERT_EQ(s_events.size(), 1u);
    Event& e = s_events[0];
    EXPECT_EQ(e["id"], std::to_string(id));
    EXPECT_EQ(e["num_results"], "3");
    EXPECT_EQ(e["total_matching"], "13");
    EXPECT_EQ(e["cached_data"], "0");
    EXPECT_EQ(e["results_list"], "2");
    EXPECT_EQ(e["first.published_file_id"], "i64:9000");
    char hex[32];
    snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(query.v.val.int64));
    // The release is the last recorded call, so it comes after the results were read from the
    // query.
    EXPECT_EQ(control.calls.back(), std::string("ReleaseQueryUGCRequest(") + hex + ")");
    // No results: no list, but the cached flag is there.
    s_events.clear();
    control.queryResults = 0;
    Real("steam_ugc_send_query", {query});
    Step();
    ASSERT_EQ(s_events.size(), 1u);
    // Uses count because reading a missing key with [] would create it, and a test for absence
    // could then no longer be trusted.
    EXPECT_EQ(s_events[0].count("results_list"), 0u);
    EXPECT_EQ(s_events[0].count("cached_data"), 1u);

    control.calls.clear();
    CallBuiltin("steam_ugc_create_query_user", {R(1), R(2), R(3), R(4)});
    CallBuiltin("steam_ugc_create_query_user_ex", {R(1), R(2), R(3), R(4), R(5), R(6), R(7)});
    // The plain form fills in the user's account and the game's id, 66 and 480. The extended form
    // takes them from its arguments: 5 for the account, 6 and 7 for the two ids. In both the
    // script's fourth argument moves to the end.
    EXPECT_EQ(control.calls, (std::vector<std::string>{"CreateQueryUserUGCRequest(66,1,2,3,0,480,4)",
                                                       "CreateQueryUserUGCRequest(5,1,2,3,6,7,4)"}));
}

TEST_F(SteamTest, ItemUpdatesPassTheirValuesThrough) {
    SteamStandIn& control = StartWithLibrary();
    Val handle = CallBuiltin("steam_ugc_start_item_update", {R(480), I64(5)});
    EXPECT_EQ(Show(handle), "i64:" + std::to_string(0x600000005ll));
    control.calls.clear();
    // Entries that are not strings are left out, so "one", 3, "two" becomes two tags. An array
    // without a single string answers 0 and makes no call, as the record below shows.
    EXPECT_EQ(Real("steam_ugc_set_item_tags", {handle, Array({S("one"), R(3), S("two")})}), 1);
    EXPECT_EQ(Real("steam_ugc_set_item_tags", {handle, Array({R(1), R(2)})}), 0);
    EXPECT_EQ(Real("steam_ugc_set_item_title", {handle, S("Title")}), 1);
    EXPECT_EQ(control.calls, (std::vector<std::string>{"SetItemTags(one|two)", "SetItemTitle(Title)"}));

    // The content goes to the client as a private copy of its files and folders; links are left out.
    std::filesystem::create_directories(gameFolder + "content/sub");
    cltest::WriteFile(gameFolder + "content/inner.txt", "inside");
    cltest::WriteFile(gameFolder + "content/sub/deeper.txt", "deeper");
    ASSERT_EQ(symlink("/etc", (gameFolder + "content/elsewhere").c_str()), 0);
    EXPECT_EQ(Real("steam_ugc_set_item_content", {handle, S("content")}), 1);
    EXPECT_NE(log.text.find("Found content directory: " + gameFolder + "content\n"), std::string::npos) << log.text;
    EXPECT_EQ(control.handed.back(), "inside");
    const std::string call = control.calls.back();
    ASSERT_EQ(call.rfind("SetItemContent(", 0), 0u) << call;
    // Cuts the path out of the recorded call: "SetItemContent(" has 15 characters, and together
    // with the closing bracket 16 are dropped.
    const std::string copy = call.substr(15, call.size() - 16);
    EXPECT_EQ(copy.find(gameFolder), std::string::npos) << copy;
    EXPECT_EQ(cltest::ReadFile(copy + "/sub/deeper.txt"), "deeper");
    // The link's own status is asked for, without following it, so the check would notice a copied
    // link even if its target did not exist.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(copy + "/elsewhere")));
    Steam_Shutdown();
    EXPECT_FALSE(std::filesystem::exists(copy)) << "the copies go with the layer";
    Steam_Init();
    EXPECT_EQ(Real("steam_ugc_set_item_content", {handle, S("missing")}), 0);
    EXPECT_NE(log.text.find("ERROR:failed to find content directory missing\n"), std::string::npos);
    EXPECT_EQ(Real("steam_ugc_set_item_preview", {handle, S("missing.png")}), 0);

    const int32_t map = DsMap_Create();
    // A status the layer has a name for and one it has none for; the code is passed on in both
    // cases. The byte counts are above 4294967295, so they would come out wrong if narrowed to 32
    // bits.
    for (auto [status, name] : {std::pair{3, "\"UploadingContent\""}, std::pair{7, "\"unknown\""}}) {
        control.updateStatus = status;
        EXPECT_EQ(Real("steam_ugc_get_item_update_progress", {handle, R(map)}), 1);
        EXPECT_EQ(Flatten(map), (Event{{"status_code", std::to_string(status)},
                                       {"status_string", name},
                                       {"bytes_processed", "5000000000"},
                                       {"bytes_total", "6000000000"}}));
    }
}

TEST_F(SteamTest, SubscribedItemsFillTheListAndANegativeListIsLeftAlone) {
    SteamStandIn& control = Install();
    // The first id needs more than 32 bits and must reach the list as an int64 to stay exact.
    control.subscribed = {0x1111111111ull, 2};
    Start();
    const int32_t list = DsList_Create();
    // An old entry makes the difference visible: the call with list -1 leaves it there, and the
    // successful call clears it first, which gives 2 entries and not 3.
    DsList_AddInt64(list, 99);
    EXPECT_EQ(Real("steam_ugc_get_subscribed_items", {R(-1)}), 0);
    EXPECT_EQ(DsList_FromIndex(list)->Size(), 1);
    EXPECT_EQ(Real("steam_ugc_get_subscribed_items", {R(list)}), 2);
    CDS_List* l = DsList_FromIndex(list);
    ASSERT_EQ(l->Size(), 2);
    EXPECT_EQ(Show(l->GetItem(0)), "i64:" + std::to_string(0x1111111111ll));
    EXPECT_EQ(Real("steam_ugc_num_subscribed_items"), 2);

    // The state 8 | 16 sets both needs_update and is_downloading, and the last two numbers are the
    // bytes loaded so far and in total.
    control.items[2] = {"/nowhere", 8 | 16, 0, 10, 20};
    const int32_t map = DsMap_Create();
    EXPECT_EQ(Real("steam_ugc_get_item_update_info", {I64(2), R(map)}), 1);
    EXPECT_EQ(Flatten(map), (Event{{"needs_update", "1"}, {"is_downloading", "1"}, {"bytes_downloaded", "10"}, {"bytes_total", "20"}}));
}

// The application-id file goes beside the running executable: a copy of the runner in a folder of its own
// writes it there, and neither the game's folder nor the save area gets one. The start then fails (no client
// library here) and the game plays on.
TEST(SteamAppIdFile, TheRunnerWritesItBesideItselfAndTheGamePlaysOn) {
    cltest::TempDir dir;
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "game");
    // Uses a copy so that the runner's own folder is a temporary one, apart from the game's
    // folder. Otherwise the file would land in the build folder and could be left over from an
    // earlier run.
    std::filesystem::copy_file(CL_RUNNER, dir / "bin/craftloom");
    std::filesystem::permissions(dir / "bin/craftloom", std::filesystem::perms::owner_all);
    // The first room prints one line and ends. Finding that line in the output proves that the
    // game ran past the failed start of Steam.
    const std::string code = gamedata::AsmLines(
        {"push.s \"played on\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v", "exit.i"});
    const std::string recipe = "{\"header\": {\"steam_app_id\": 480, \"room_order\": [0]}, \"rooms\": "
                               "[{\"name\": \"first\", \"creation_code\": {\"asm\": " + code + "}}]}";
    const std::string game = gamedata::Build(dir, recipe, "game/steamed.win");
    ASSERT_FALSE(game.empty());
    int status = -1;
    // The data folder is redirected through the environment so that the save area can be searched
    // afterwards, and error output is joined to the normal output to appear in a failure message.
    const std::string run = cltest::RunCommand(
        "XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " " + cltest::ShellQuote(dir / "bin/craftloom") +
            " -headless -noaudio -game " + cltest::ShellQuote(game) + " -output " +
            cltest::ShellQuote(dir / "output.txt") + " -debugoutput " + cltest::ShellQuote(dir / "log.txt") +
            " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << run;
    EXPECT_EQ(cltest::ReadFile(dir / "bin/steam_appid.txt"), "480");
    EXPECT_FALSE(std::filesystem::exists(dir / "game/steam_appid.txt"));
    // The run may not have created a data folder at all, and walking through a missing one would
    // throw an exception.
    if (std::filesystem::exists(dir / "data")) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "data"))
            EXPECT_NE(entry.path().filename(), "steam_appid.txt") << entry.path();
    }
    const std::string log = cltest::ReadFile(dir / "log.txt");
    EXPECT_NE(log.find("steamfile:" + dir / "bin/steam_appid.txt" + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed LoadSteamLib() call\n"), std::string::npos) << log;
    EXPECT_NE(cltest::ReadFile(dir / "output.txt").find("played on\n"), std::string::npos) << run;
}

}  // namespace
