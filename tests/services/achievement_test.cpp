// The achievement queue and its file in a real save area, the delivery state machine, the achievement
// and social built-ins' checks, and cloud requests failing through real asynchronous events.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "data/async_requests.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "script/module.h"
#include "services/achievement_builtins.h"
#include "services/achievement_cache.h"
#include "service_rows_fixture.h"
#include "support/test_support.h"

// Runs the achievement queue through start, processing and shut-down, and compares both the queue
// in memory and the cache file's bytes with an encoding made by a separate Python run. The
// fixtures stack: AchievementCacheTest adds the cache path and a simulated restart, and CloudTest
// adds the collecting of asynchronous events. Tests work on the global g_Services state and on
// captured debug and output text, which loops clear before each case so that an old message cannot
// satisfy a new check. Order matters: a file is written first, Restart loads it, and only then may
// Enable switch the service on.
extern const Module g_ServicesModule;

namespace {

using namespace servicetest;

// A copy of a queue entry that holds its own text, so expected lists and snapshots stay valid when
// the queue changes or is reset.
struct Entry {
    int32_t type;
    std::string text;
    // Raw 32 bits. Entries of type 2 in these tests mostly carry a float's bit pattern here
    // instead of a count.
    uint32_t value;
};

// The cache file's bytes made by Python's struct module, as the outside reference of the layout.
std::string ReferenceBytes(const std::vector<Entry>& entries) {
    std::vector<std::string> args;
    for (const Entry& e : entries) {
        args.push_back(std::to_string(e.type));
        // Hex carries non-ASCII bytes through the command line unchanged. An empty text still
        // takes up its argument, because the script reads its arguments in threes.
        args.push_back(cltest::ToHex(e.text.data(), e.text.size()));
        args.push_back(std::to_string(e.value));
    }
    // A record is a little-endian signed 32-bit type, the text, a zero byte and a little-endian
    // unsigned 32-bit value. {1, "a", 1} gives 01 00 00 00 61 00 01 00 00 00, ten bytes. There is
    // no header or count, so an empty list gives an empty file.
    const std::string hex = cltest::RunPython(
        "import struct, sys\n"
        "a = sys.argv[1:]\n"
        "out = b''\n"
        "for i in range(0, len(a), 3):\n"
        "    out += struct.pack('<i', int(a[i])) + bytes.fromhex(a[i + 1]) + b'\\0'\n"
        "    out += struct.pack('<I', int(a[i + 2]))\n"
        "print(out.hex())\n",
        args);
    std::string bytes;
    // Two digits make one byte, up to the newline that print adds. For an empty list the output is
    // that newline alone and the result is an empty string.
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Takes a snapshot in queue order, so an expected list checks the order as well as the contents.
std::vector<Entry> Queue() {
    std::vector<Entry> out;
    for (const AchievementEntry& e : g_Services.achievements.queue) out.push_back({e.Type, e.Text, e.Value});
    return out;
}

// Values compare as bit patterns, so a float has to come back from the file exactly, not just
// closely.
bool operator==(const Entry& a, const Entry& b) { return a.type == b.type && a.text == b.text && a.value == b.value; }
// Lets the test library print entries in traces and failures. The value is shown as an unsigned
// integer: 1.5f appears as 1069547520.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.type << " \"" << e.text << "\" " << e.value << "}";
}

// 1.5 has an exact float form, 0x3FC00000, so no rounding can blur the comparison with the file's
// bytes.
const uint32_t kOneAndAHalf = std::bit_cast<uint32_t>(1.5f);

class AchievementCacheTest : public ServiceRowsTest {
protected:
    // File names are appended straight to `save`, so that path has to end with a separator
    // already.
    std::string CachePath() const { return save + kAchievementCacheFile; }
    // Reads the disk again on each call, so a check sees the file as it is at that moment.
    std::string CacheBytes() const { return cltest::ReadFile(CachePath()); }
    // A new run: the state forgotten, then the family's start again.
    void Restart() {
        // The reset must come first: loading adds nothing while entries are queued, so without it
        // the old queue would hide what the file holds.
        Services_ResetState();
        AchievementCache_Start();
    }
    // Call this after Restart, never before it, because the start switches the service off again.
    void Enable() { g_Services.achievements.serviceEnabled = true; }
    AchievementDelivery State() const { return g_Services.achievements.state; }
};

// ---- the cache file ------------------------------------------------------------------------------

TEST_F(AchievementCacheTest, QueuedEntriesRoundTripThroughTheFileInItsExactLayout) {
    // The edges of each field: values with the top bit set, an empty text, UTF-8 bytes, a
    // 300-character text, and the types 9 and -1. Storing and loading must not filter by type;
    // that is left to delivery.
    const std::vector<std::vector<Entry>> cases = {
        {{1, "first_win", 7}},
        {{1, "a", 0xFFFFFFFFu}, {2, "leaderboard", kOneAndAHalf}, {3, "", 0}},
        {{3, "caf\xC3\xA9 \xE2\x82\xAC", 12345}, {9, "unknown type", 1}, {-1, std::string(300, 'x'), 0x80000000u}},
    };
    for (const std::vector<Entry>& entries : cases) {
        SCOPED_TRACE(::testing::PrintToString(entries));
        // Without this, Restart would load the previous case's entries and the new ones would be
        // queued behind them.
        std::filesystem::remove(CachePath());
        Restart();
        for (const Entry& e : entries) AchievementCache_Add(e.type, e.text.c_str(), e.value);
        // No shut-down comes between the adds and this check, so adding an entry must itself write
        // the file. Hex keeps zero bytes visible in a failure message.
        EXPECT_EQ(cltest::ToHex(CacheBytes().data(), CacheBytes().size()),
                  cltest::ToHex(ReferenceBytes(entries).data(), ReferenceBytes(entries).size()));
        Restart();
        EXPECT_EQ(Queue(), entries);
        EXPECT_FALSE(g_Services.achievements.serviceEnabled) << "the start switches the service off";
    }
}

TEST_F(AchievementCacheTest, LoadingKeepsFileOrderAndLeavesAnIntactFileAsItWas) {
    const std::vector<Entry> entries = {{1, "one", 1}, {2, "two", kOneAndAHalf}, {1, "three", 3}};
    const std::string bytes = ReferenceBytes(entries);
    cltest::WriteFile(CachePath(), bytes);
    // Equal bytes alone could not tell an untouched file from one rewritten with the same
    // contents, so the time is taken before the start.
    const auto before = std::filesystem::last_write_time(CachePath());
    Restart();
    EXPECT_EQ(Queue(), entries);
    EXPECT_EQ(CacheBytes(), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(CachePath()), before) << "an intact file is not rewritten";
    EXPECT_EQ(debug.text.find("damaged"), std::string::npos);
    // A second load while entries are queued adds nothing.
    AchievementCache_Load();
    // A load that ignored the queued entries would give six here.
    EXPECT_EQ(Queue().size(), 3u);
}

TEST_F(AchievementCacheTest, ADamagedFileIsLoggedAndKeepsItsWholeRecordsAndEverythingElse) {
    const std::vector<Entry> good = {{1, "kept", 5}, {2, "also kept", kOneAndAHalf}};
    // 31 bytes: 13 for the first record (4 type, 4 text, 1 zero, 4 value) and 18 for the second,
    // whose text has nine characters.
    const std::string whole = ReferenceBytes(good);
    struct Case {
        const char* what;
        std::string bytes;
        size_t kept;  // leading entries of `good` that survive
    };
    // The first three cases add a broken third record after two whole ones. The fourth drops the
    // last 8 bytes, which are the value, the zero byte and "ept", so the second record ends inside
    // its text at "also k". Explicit lengths are needed because a string built from a bare literal
    // would stop at its first zero byte.
    const Case cases[] = {
        {"type cut short", whole + std::string("\x01\x00", 2), 2},
        {"text without its zero byte", whole + std::string("\x01\x00\x00\x00name", 8), 2},
        {"value cut short", whole + std::string("\x01\x00\x00\x00n\x00\x07\x00", 8), 2},
        {"second record cut in its text", whole.substr(0, whole.size() - 8), 1},
        {"three stray bytes", std::string("\xFF\xFF\xFF", 3), 0},
    };
    cltest::WriteFile(save + "other.sav", "neighbour");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        debug.text.clear();
        cltest::WriteFile(CachePath(), c.bytes);
        Restart();
        // With `kept` at 0 this list is empty, and the file is then expected to be empty too.
        const std::vector<Entry> expected(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.kept));
        EXPECT_EQ(Queue(), expected);
        EXPECT_NE(debug.text.find("Achievement cache \"playerachievementcache.dat\" is damaged"), std::string::npos)
            << debug.text;
        EXPECT_EQ(CacheBytes(), ReferenceBytes(expected)) << "the file is brought in line with what was kept";
        EXPECT_EQ(cltest::ReadFile(save + "other.sav"), "neighbour");
    }
}

TEST_F(AchievementCacheTest, AnEmptyQueueEmptiesTheFileButMakesNoneAndARunThatNeverLoadedWritesNothing) {
    // No posts and no file: shut-down makes no file.
    KuvoFunctions_Shutdown();
    // With nothing queued and no file present, saving must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(CachePath()));

    // A file whose entries are all delivered is emptied, so the next start loads nothing again.
    cltest::WriteFile(CachePath(), ReferenceBytes({{1, "only", 1}}));
    Restart();
    Enable();
    AchievementCache_Process();
    // The test plays the service's part: the first Process call starts the delivery, this reports
    // its outcome, and the next Process call acts on it.
    AchievementCache_SetDeliveryState(AchievementDelivery::kDelivered);
    AchievementCache_Process();
    EXPECT_TRUE(Queue().empty());
    EXPECT_TRUE(std::filesystem::exists(CachePath()));
    // Emptied, not deleted: the file still exists with a length of zero.
    EXPECT_EQ(CacheBytes(), "");
    KuvoFunctions_Shutdown();
    Restart();
    EXPECT_TRUE(Queue().empty());

    // Shut-down of a run whose start never loaded the file leaves the file alone.
    const std::string bytes = ReferenceBytes({{1, "waiting", 2}});
    cltest::WriteFile(CachePath(), bytes);
    // A reset without a start leaves the queue empty while the file still holds an entry. Saving
    // that empty queue at shut-down would wipe out the waiting entry.
    Services_ResetState();
    KuvoFunctions_Shutdown();
    EXPECT_EQ(CacheBytes(), bytes);
}

TEST_F(AchievementCacheTest, TheQueueHoldsAtMost2049Entries) {
    std::vector<Entry> many;
    // 51 more than the queue holds, with numbered texts so that the check shows which end is
    // dropped: a0 to a2048 stay, a2049 to a2099 go.
    for (int i = 0; i < 2100; ++i) many.push_back({1, "a" + std::to_string(i), static_cast<uint32_t>(i)});
    cltest::WriteFile(CachePath(), ReferenceBytes(many));
    Restart();
    const std::vector<Entry> kept(many.begin(), many.begin() + 2049);
    EXPECT_EQ(Queue(), kept);
    EXPECT_EQ(CacheBytes(), ReferenceBytes(kept)) << "the dropped tail leaves the file";
    // An add to a full queue is dropped; it does not push out an older entry.
    AchievementCache_Add(1, "one more", 1);
    EXPECT_EQ(Queue().size(), 2049u);
    // Too many records is not damage: the file is shortened without the damage message.
    EXPECT_EQ(debug.text.find("damaged"), std::string::npos);
}

TEST_F(AchievementCacheTest, TheServicesModuleSavesTheQueueAtShutDown) {
    AchievementCache_Add(1, "queued", 4);
    // The add has already written the file. Removing it means that the bytes checked below can
    // only come from the module's stop.
    std::filesystem::remove(CachePath());
    ASSERT_NE(g_ServicesModule.stop, nullptr);
    g_ServicesModule.stop();
    EXPECT_EQ(CacheBytes(), ReferenceBytes({{1, "queued", 4}}));
}

// ---- delivery --------------------------------------------------------------------------------------

TEST_F(AchievementCacheTest, DeliveryRemovesDeliveredEntriesRequeuesFailuresAndDropsUnknownTypes) {
    // Type 5 stands for one that delivery does not know. It sits in the middle so that the order
    // after each step shows which entry moved.
    const Entry a{1, "a", 1}, bad{5, "bad", 0}, b{2, "b", kOneAndAHalf};
    cltest::WriteFile(CachePath(), ReferenceBytes({a, bad, b}));
    Restart();

    // Off: nothing moves.
    for (int i = 0; i < 3; ++i) AchievementCache_Process();
    EXPECT_EQ(State(), AchievementDelivery::kIdle);
    Enable();

    // Checks one full wait: with the counter at 600, 600 Process calls still leave the state in
    // back-off and the 601st returns it to idle. The next entry can only be taken up after that.
    auto runBackOff = [&] {
        ASSERT_EQ(State(), AchievementDelivery::kBackOff);
        ASSERT_EQ(g_Services.achievements.backOff, 600);
        for (int i = 0; i < 600; ++i) AchievementCache_Process();
        EXPECT_EQ(State(), AchievementDelivery::kBackOff) << "600 frames of waiting";
        AchievementCache_Process();
        EXPECT_EQ(State(), AchievementDelivery::kIdle);
    };

    AchievementCache_Process();
    EXPECT_EQ(State(), AchievementDelivery::kWaiting);
    AchievementCache_Process();
    // Further Process calls do not resend or time out here; the state waits for SetDeliveryState.
    EXPECT_EQ(State(), AchievementDelivery::kWaiting) << "the service moves the state on";

    // A failure sends the entry to the back and waits.
    AchievementCache_SetDeliveryState(AchievementDelivery::kFailed);
    AchievementCache_Process();
    // The failed entry goes from front to back, {a, bad, b} to {bad, b, a}, so it cannot block the
    // others. The file follows the new order.
    EXPECT_EQ(Queue(), (std::vector<Entry>{bad, b, a}));
    EXPECT_EQ(CacheBytes(), ReferenceBytes({bad, b, a}));
    runBackOff();

    // An entry of another type is dropped, with the same wait.
    AchievementCache_Process();
    // The drop takes a single Process call from idle, without passing through the waiting state.
    EXPECT_EQ(Queue(), (std::vector<Entry>{b, a}));
    EXPECT_EQ(CacheBytes(), ReferenceBytes({b, a}));
    runBackOff();

    // Delivered entries leave the queue and the file.
    for (const std::vector<Entry>& left : {std::vector<Entry>{a}, std::vector<Entry>{}}) {
        AchievementCache_Process();
        ASSERT_EQ(State(), AchievementDelivery::kWaiting);
        AchievementCache_SetDeliveryState(AchievementDelivery::kDelivered);
        AchievementCache_Process();
        // Success needs no back-off, so the next round can start its delivery at once. The entry
        // that failed earlier is now delivered last.
        EXPECT_EQ(State(), AchievementDelivery::kIdle);
        EXPECT_EQ(Queue(), left);
        EXPECT_EQ(CacheBytes(), ReferenceBytes(left));
    }
}

// ---- achievement and social built-ins -------------------------------------------------------------

TEST_F(AchievementCacheTest, AvailabilityFollowsTheServiceWhichThisPlatformSwitchesOff) {
    EXPECT_EQ(Show(CallBuiltin("achievement_available")), "0");
    EXPECT_EQ(Show(CallBuiltin("Kuvo_AchievementsAvailable")), "0");
    Enable();
    EXPECT_EQ(Show(CallBuiltin("achievement_available")), "1");
    // The service is on at this point, so the 0 comes from the refused argument count and not from
    // availability.
    EXPECT_EQ(Show(CallBuiltin("achievement_available", {R(1)})), "0");
    EXPECT_EQ(Errors("Illegal argument count"), 1);
}

TEST_F(AchievementCacheTest, PostsCheckTheirArgumentsAndNeverQueueOnThisPlatform) {
    struct Case {
        std::vector<Val> args;
        const char* error;  // null: accepted
    };
    const std::vector<Case> cases = {
        {{S("ach"), R(100)}, nullptr},
        {{R(1), R(100)}, "Illegal argument type"},
        {{S("ach"), S("100")}, "Illegal argument type"},
        {{S("ach"), R(1), R(2)}, "Illegal argument count"},
        {{S("ach")}, "Illegal argument count"},
        {{}, "Illegal argument count"},
    };
    for (const char* name : {"achievement_post", "Kuvo_PostAchievement", "achievement_increment",
                             "achievement_post_score", "Kuvo_PostScore"}) {
        for (bool enabled : {false, true}) {
            g_Services.achievements.serviceEnabled = enabled;
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(name) + " with " + std::to_string(c.args.size()) + " arguments" +
                             (enabled ? ", service on" : ""));
                output.text.clear();
                // Accepted and refused calls both return 0, so only the reported error tells them
                // apart.
                EXPECT_EQ(Show(CallBuiltin(name, c.args)), "0");
                if (c.error) EXPECT_EQ(Errors(c.error), 1) << output.text;
                else EXPECT_EQ(output.text, "");
            }
        }
    }
    // Checked once after all the combinations, including those with the service on. An add would
    // also have written the file, so its absence confirms that nothing was queued.
    EXPECT_TRUE(Queue().empty());
    EXPECT_FALSE(std::filesystem::exists(CachePath()));
}

TEST_F(AchievementCacheTest, TheOtherAchievementAndSocialBuiltinsGiveTheirFixedAnswers) {
    struct Case {
        const char* name;
        std::vector<Val> args;
        const char* result;
    };
    // Show puts strings in quotes, so "0" is the number zero while "\"\"" is an empty string. The
    // last two rows must return a string.
    const std::vector<Case> cases = {
        {"achievement_login", {}, "0"},
        {"achievement_logout", {}, "0"},
        {"achievement_show", {R(1), S("board")}, "0"},
        {"achievement_load_leaderboard", {S("board"), R(1), R(10), R(0)}, "0"},
        {"achievement_get_pic", {S("player")}, "0"},
        {"achievement_get_info", {S("player")}, "0"},
        {"achievement_send_challenge", {S("to"), S("ach"), R(1), R(2), S("msg")}, "0"},
        {"achievement_show_challenge_notifications", {R(1), R(1), R(1)}, "0"},
        {"achievement_load_friends", {}, "0"},
        {"achievement_reset", {}, "0"},
        {"achievement_login_status", {}, "0"},
        {"Kuvo_OF_IsOnline", {}, "0"},
        {"achievement_map_achievement", {S("a"), S("b")}, "0"},
        {"achievement_map_leaderboard", {S("a"), S("b")}, "0"},
        {"achievement_map_leaderboard", {S("a"), S("b"), R(3)}, "0"},
        {"openfeint_send_challenge", {S("a"), S("b"), S("c")}, "0"},
        {"openfeint_set_url", {S("http://127.0.0.1/")}, "0"},
        {"openfeint_send_result", {R(1), S("won")}, "0"},
        {"openfeint_accept_challenge", {}, "\"\""},
        {"Kuvo_OF_AcceptChallenge", {}, "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Show(CallBuiltin(c.name, c.args)), c.result);
    }
    // Covers the whole loop: none of these calls may print anything, unlike achievement_event
    // below.
    EXPECT_EQ(output.text, "");
    CallBuiltin("achievement_event", {S("levelup")});
    EXPECT_EQ(output.text, "Calling F_Kuvo_AchievementEvent\n");
    // Wrong counts of the plain login and logout are reported.
    output.text.clear();
    CallBuiltin("achievement_login", {R(1)});
    CallBuiltin("Kuvo_LogoutAchievements", {R(1)});
    EXPECT_EQ(Errors("Illegal argument count"), 2);
}

// ---- cloud requests ---------------------------------------------------------------------------------

struct Fired {
    int32_t subtype;
    // The event's map as text, taken while the event runs, because the map is no longer reachable
    // through s_asyncLoad after the pass.
    std::string map;
};
// File-level state, because Record is handed over as a plain function and has no fixture to write
// to.
std::vector<Fired> s_fired;
// Holds the index of the current event's map. It is -1 outside an event, and the pass must set it
// back to that.
int32_t s_asyncLoad = -1;

// Keeps three outcomes apart in the text: no map at all, a map without the key, and a key with its
// value. A missing key therefore cannot pass for a 0.
std::string Lookup(int32_t map, const char* key) {
    CDS_Map* m = DsMap_FromIndex(map);
    if (!m) return "no map";
    Val k = S(key);
    SDsMapEntry* e = m->Find(&k.v);
    return e ? Show(&e->value) : "absent";
}

// Must run inside the event, while s_asyncLoad names a live map. The fixed key order lets a test
// compare the whole event as one string.
void Record(int32_t subtype) {
    std::string text;
    for (const char* key : {"id", "status", "errorString", "resultString", "description"}) {
        text += std::string(text.empty() ? "" : " ") + key + "=" + Lookup(s_asyncLoad, key);
    }
    s_fired.push_back({subtype, text});
}

class CloudTest : public AchievementCacheTest {
protected:
    void SetUp() override {
        AchievementCacheTest::SetUp();
        // These outlive a single test, so events left by an earlier one have to be cleared here.
        s_fired.clear();
        s_asyncLoad = -1;
    }
    static void Pass() { Async_ProcessRequests(Record, &s_asyncLoad); }
    // Builds the text that Record gives for a failed request. The result and description keys are
    // expected to be present with the number 0, not absent.
    static std::string Failed(int id, const std::string& message) {
        return "id=" + std::to_string(id) + " status=-1 errorString=\"" + message +
               "\" resultString=0 description=0";
    }
};

TEST_F(CloudTest, RequestsThatCannotStartFailThroughTheirOwnEvent) {
    cltest::WriteFile(save + "saved.txt", "in the save area");
    cltest::WriteFile(game + "bundled.txt", "in the game folder");
    const std::string noCloud = "cloud saving is not available on this platform";
    struct Case {
        const char* name;
        std::vector<Val> args;
        std::string error;    // the event's errorString
        std::string logged;   // DebugConsole
    };
    // Files found in the save area or the game folder still fail, but for want of a cloud; files
    // that cannot be opened fail earlier with their own message. A number as the data is accepted
    // as long as the description is a string.
    const std::vector<Case> cases = {
        {"cloud_string_save", {S("data"), S("desc")}, noCloud, ""},
        {"cloud_string_save", {R(1), S("desc")}, noCloud, ""},
        {"cloud_synchronise", {}, noCloud, ""},
        {"cloud_file_save", {S("saved.txt"), S("desc")}, noCloud, ""},
        {"cloud_file_save", {S("bundled.txt"), S("desc")}, noCloud, ""},
        {"cloud_file_save", {S("missing.txt"), S("desc")}, "Failed to open file: missing.txt",
         "ERROR!!! :: Failed to open file: missing.txt\n"},
        {"cloud_file_save", {S("../../escape.txt"), S("desc")}, "Failed to open file: ../../escape.txt",
         "ERROR!!! :: Failed to open file: ../../escape.txt\n"},
    };
    // Asking for the next id does not use it up, so the first request must receive this one and
    // each later request one more.
    int expectedId = Async_NextRequestId();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.args.empty() ? "" : Show(c.args[0])));
        debug.text.clear();
        s_fired.clear();
        const Val id = CallBuiltin(c.name, c.args);
        EXPECT_EQ(Show(id), std::to_string(expectedId)) << "each request has its own id";
        EXPECT_EQ(output.text, "");
        if (c.logged.empty()) EXPECT_EQ(debug.text, "");
        else EXPECT_TRUE(debug.text.ends_with(c.logged)) << debug.text;  // after the sandbox's own refusal
        Pass();
        // One pass delivers the request's event, and delivers it once.
        ASSERT_EQ(s_fired.size(), 1u);
        EXPECT_EQ(s_fired[0].subtype, 67);
        EXPECT_EQ(s_fired[0].map, Failed(expectedId, c.error));
        EXPECT_EQ(s_asyncLoad, -1);
        ++expectedId;
    }
}

TEST_F(CloudTest, BadCallsAreRefusedWithoutARequest) {
    struct Case {
        const char* name;
        std::vector<Val> args;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"cloud_string_save", {R(1), R(2)}, "Illegal argument type"},
        {"cloud_file_save", {R(1), R(2)}, "Illegal argument type"},
        {"cloud_string_save", {S("only")}, "Illegal argument count"},
        {"cloud_file_save", {S("a"), S("b"), S("c")}, "Illegal argument count"},
    };
    const int32_t next = Async_NextRequestId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output.text.clear();
        EXPECT_EQ(Show(CallBuiltin(c.name, c.args)), "0");
        EXPECT_EQ(Errors(c.error), 1) << output.text;
    }
    // An unchanged counter and an empty request list together show that a refused call never
    // created a request.
    EXPECT_EQ(Async_NextRequestId(), next);
    EXPECT_EQ(Async_ListHead(), nullptr);
    // The cloud rows carry flag 1.
    for (const char* name : {"cloud_file_save", "cloud_string_save", "cloud_synchronise"}) {
        int32_t id = -1;
        // Stops the test if the name is not found, so that Get is not called with an id of -1.
        ASSERT_TRUE(Code_Function_Find(name, &id));
        EXPECT_EQ(Code_Function_Get(id)->flag, 1) << name;
    }
}

TEST_F(CloudTest, TheCompletionMapSplitsTheDataByStatus) {
    struct Case {
        int32_t status;
        std::string data;
        std::string map;  // without the id
    };
    // With status 0 the data splits at its zero byte: "a\0b", 3 bytes, gives description "a" and
    // result "b". Without a zero byte all of it becomes the description and the result is empty. A
    // positive status puts the whole data in resultString, a negative one in errorString.
    const Case cases[] = {
        {0, std::string("a\0b", 3), "status=0 errorString=0 resultString=\"b\" description=\"a\""},
        {0, "", "status=0 errorString=0 resultString=\"\" description=\"\""},
        {0, "only", "status=0 errorString=0 resultString=\"\" description=\"only\""},
        {200, "stored", "status=200 errorString=0 resultString=\"stored\" description=0"},
        {-3, "refused", "status=-3 errorString=\"refused\" resultString=0 description=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        s_fired.clear();
        // Builds a request by hand, since the cloud built-ins above only produce failures. This
        // way the completion step can be given any status and data.
        HTTP_REQ_CONTEXT* context = new HTTP_REQ_CONTEXT(nullptr, static_cast<int32_t>(c.data.size()),
                                                         Cloud_CompletionProcess, nullptr, nullptr, false);
        // Copies by length and not as a C string, so the zero byte inside "a\0b" is kept. Empty
        // data has nothing to copy.
        if (!c.data.empty()) memcpy(context->data, c.data.data(), c.data.size());
        context->dataLength = static_cast<int32_t>(c.data.size());
        context->httpStatus = c.status;
        // Marks the request as finished, so the next pass fires its event without any transfer
        // taking place.
        context->state = kAsyncStateComplete;
        // Copied before the pass so that the check below does not need the context any more.
        const int32_t id = context->id;
        Pass();
        ASSERT_EQ(s_fired.size(), 1u);
        EXPECT_EQ(s_fired[0].subtype, 67);
        EXPECT_EQ(s_fired[0].map, "id=" + std::to_string(id) + " " + c.map);
    }
}

}  // namespace
