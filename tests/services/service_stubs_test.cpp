// The service family's fixed-answer built-ins, virtual keys, URL opening with a stand-in opener found
// on PATH, pause events through the services' frame hook, the script-call queue, and the push and
// Windows 8 families, each called by its registered name through the function table.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../script/script_fixtures.h"
#include "../script/variables_fixtures.h"
#include "data/ds_services.h"
#include "platform/game_paths.h"
#include "script/function_table.h"
#include "script/module.h"
#include "services/push_win8.h"
#include "services/slots.h"
#include "services/service_tick.h"
#include "services/services_state.h"
#include "services/url_open.h"
#include "shell/input.h"
#include "shell/modules.h"
#include "shell/shell_state.h"
#include "support/builtin_family.h"
#include "support/capture_console.h"
#include "support/test_support.h"
#include "port/children.h"

namespace {

using scripttest::Real;

// Fixture that fills the function table with three built-in families and calls them by their
// registered names. Each result and each string argument is kept in `held` until TearDown, so the
// tests pass plain RValue copies around and never free one themselves. The shell's virtual keys
// are wired in as the services' input slots, and the global state touched here is reset around
// every test.
class ServiceStubsTest : public scripttest::ScriptStateTest {
public:
    // The result is pushed even when the built-in raised an error, so after ErrorOf a test reads
    // the answer from `held.back()`. The returned copy shares the reference that `held` owns and
    // must not be freed by the caller.
    RValue Call(const char* name, std::vector<RValue> args) {
        RValue result = cltest::CallBuiltinByName(name, args);
        held.push_back(result);
        return result;
    }
    // The kind check is not fatal: a result of another kind fails the test but its `val.real` is
    // still returned, so the caller's own comparison runs too.
    double CallReal(const char* name, std::vector<RValue> args) {
        RValue result = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << name;
        return result.val.real;
    }
    // The message of the runtime error a call raises (without the report's frame), "" for none.
    std::string ErrorOf(const char* name, std::vector<RValue> args) {
        // The report is cut from the end first, so the later search for the last blank line cannot
        // land inside the closing frame. A report of "head, blank line, Illegal argument count,
        // ####..." comes out as "Illegal argument count". A report without a blank line is
        // returned whole.
        std::string report = scripttest::ErrorOf([&] { Call(name, args); });
        const size_t frame = report.rfind("\n####");
        if (frame != std::string::npos) report.erase(frame);
        const size_t start = report.rfind("\n\n");
        return start == std::string::npos ? report : report.substr(start + 2);
    }
    // The string belongs to `held`, so it lives until TearDown. Every S() also becomes the new
    // `held.back()`; build the arguments before the call, or the last element is no longer that
    // call's result.
    RValue S(const char* text) {
        held.push_back(scripttest::String(text));
        return held.back();
    }

protected:
    void SetUp() override {
        ScriptStateTest::SetUp();
        Code_Function_Clear();
        for (BuiltinFamily family : {BuiltinFamily::kPushNotifications, BuiltinFamily::kServices,
                                     BuiltinFamily::kPlatformStubs}) {
            cltest::RegisterBuiltinFamily(family);
        }
        // Done after the registration, so that anything the families' start left in the service
        // state is cleared as well.
        Services_ResetState();
        // Copied before the slots below are overwritten. A test may then replace the whole table,
        // as the one with no input layer does, and TearDown still puts the earlier one back.
        savedHost = g_ServicesSlots;
        // The input layer's slots, reached as the shell installs them.
        g_Shell.input.virtualKeys.assign(kVirtualKeys, VirtualKey{});
        // The index is the key's own position from 0, while the handles that scripts get count
        // from 1.
        for (int32_t i = 0; i < kVirtualKeys; ++i) g_Shell.input.virtualKeys[static_cast<size_t>(i)].index = static_cast<uint16_t>(i);
        // The size is read at each call, so the count follows the vector and is not fixed at the
        // time of SetUp.
        g_ServicesSlots.virtualKeyCount = [] { return static_cast<int32_t>(g_Shell.input.virtualKeys.size()); };
        g_ServicesSlots.virtualKeyAdd = IO_AddVirtualKey;
        g_ServicesSlots.virtualKeyDelete = IO_DeleteVirtualKey;
        g_ServicesSlots.virtualKeySetVisible = IO_SetVirtualKeyVisible;
        // These flags are global and outlive a test, so each test starts with both of them down.
        g_Script.errors.errorOccurred = false;
        g_Script.errors.errorsFinal = false;
    }
    void TearDown() override {
        // Results and argument strings are released first, while the script state they were made
        // under still stands.
        for (RValue& v : held) RValue_Free(&v);
        g_ServicesSlots = savedHost;
        g_Shell.input.virtualKeys.clear();
        Services_ResetState();
        Code_Function_Clear();
        // Undoes the game file and save folder that the URL test for local files sets.
        GamePaths_Reset();
        ScriptStateTest::TearDown();
    }

    // Text piles up here from the start of the test, SetUp included. Tests that compare one call's
    // lines clear `log.text` just before that call.
    cltest::DebugConsoleCapture log;
    ServicesSlots savedHost;
    // Owns every value made through Call and S, and is freed as a whole in TearDown. Right after a
    // call the last element is that call's result.
    std::vector<RValue> held;
};

// ---- virtual keys ----

TEST_F(ServiceStubsTest, VirtualKeysFillTheInputSlotsAndCheckTheirArguments) {
    // The answer is a handle, the slot's position plus one, so handle 1 is `virtualKeys[0]`.
    // Position and size are stored as edges: right is 10 + 30 = 40 and bottom is 20 + 40 = 60.
    EXPECT_EQ(CallReal("virtual_key_add", {Real(10), Real(20), Real(30.9), Real(40), Real(65)}), 1);
    // The other name draws from the same slots, so it gets the next handle and does not start
    // again at 1.
    EXPECT_EQ(CallReal("Kuvo_AddVirtualKey", {Real(1), Real(2), Real(3), Real(4), Real(66)}), 2);
    const VirtualKey& first = g_Shell.input.virtualKeys[0];
    EXPECT_EQ(first.flags, 1) << "in use, not shown";
    EXPECT_EQ(first.right, 40) << "width truncated to 30";
    EXPECT_EQ(first.bottom, 60);
    EXPECT_EQ(first.key, 65);

    EXPECT_EQ(ErrorOf("virtual_key_show", {Real(1)}), "");
    // Flags are bits: 1 for in use and 2 for shown. Showing turns 1 into 3, and hiding takes only
    // the 2 away, so the slot stays taken.
    EXPECT_EQ(g_Shell.input.virtualKeys[0].flags, 3);
    EXPECT_EQ(ErrorOf("virtual_key_hide", {Real(1)}), "");
    EXPECT_EQ(g_Shell.input.virtualKeys[0].flags, 1);

    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    };
    // Every row must be refused. Handles start at 1, so 0 is just below the range and 129 lies
    // above it.
    const Case cases[] = {
        {"virtual_key_add", {Real(1), Real(2), S("3"), Real(4), Real(5)}, "Illegal argument type"},
        {"virtual_key_add", {Real(1), Real(2), Real(3), Real(4)}, "Illegal argument count"},
        {"virtual_key_show", {Real(0)}, "Illegal virtual key handle"},
        {"virtual_key_hide", {Real(129)}, "Illegal virtual key handle"},
        {"virtual_key_delete", {S("1")}, "Illegal argument"},
        {"Kuvo_DeleteVirtualKey", {}, "Illegal argument count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of all slots, so the loop below can show that a refused call changed the flags of
        // none of them, not only of the one it named.
        auto before = g_Shell.input.virtualKeys;
        EXPECT_EQ(ErrorOf(c.name, c.args), c.error);
        EXPECT_EQ(held.back().val.real, 0.0);
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(g_Shell.input.virtualKeys[i].flags, before[i].flags) << i;
    }

    EXPECT_EQ(ErrorOf("virtual_key_delete", {Real(1)}), "");
    EXPECT_EQ(g_Shell.input.virtualKeys[0].flags, 0);
    // Handle 2 is still in use here, so getting 1 again shows that the search for a free slot
    // begins at the front.
    EXPECT_EQ(CallReal("virtual_key_add", {Real(0), Real(0), Real(1), Real(1), Real(0)}), 1) << "the freed slot";
}

TEST_F(ServiceStubsTest, VirtualKeyAddAnswersZeroWhenEverySlotIsTaken) {
    // Fills the table in order, handle i + 1 for slot i. ASSERT stops at the first wrong handle,
    // because the full-table check after the loop means nothing unless every slot is taken.
    for (int32_t i = 0; i < kVirtualKeys; ++i) ASSERT_EQ(CallReal("virtual_key_add", {Real(0), Real(0), Real(1), Real(1), Real(1)}), i + 1);
    EXPECT_EQ(CallReal("virtual_key_add", {Real(0), Real(0), Real(1), Real(1), Real(1)}), 0);
    // Without an input layer there are no slots at all.
    g_ServicesSlots = ServicesSlots{};
    // The keys added above are still in the shell's vector, but the services can no longer reach
    // them: adding answers 0 and handle 1, valid a moment ago, is refused.
    EXPECT_EQ(CallReal("virtual_key_add", {Real(0), Real(0), Real(1), Real(1), Real(1)}), 0);
    EXPECT_EQ(ErrorOf("virtual_key_show", {Real(1)}), "Illegal virtual key handle");
}

// ---- fixed answers and argument checks ----

TEST_F(ServiceStubsTest, AdvertisingSlotsAreZeroToFour) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    };
    // The slot is the last argument of ads_move: 4 is accepted, while 5 and -1 fall just outside
    // the range. Kuvo_DisableAds takes no slot, so it has nothing to check.
    const Case cases[] = {
        {"ads_move", {Real(1), Real(2), Real(4)}, ""},
        {"ads_move", {Real(1), Real(2), Real(5)}, "Illegal advertising slot number"},
        {"ads_move", {Real(1), Real(2), Real(-1)}, "Illegal advertising slot number"},
        {"ads_disable", {Real(0)}, ""},
        {"ads_disable", {Real(5)}, "Illegal advertising slot number"},
        {"Kuvo_DisableAds", {}, ""},
        {"ads_get_display_width", {Real(4)}, ""},
        {"ads_get_display_height", {Real(7)}, "Illegal advertising slot number"},
        {"Kuvo_EnableAds", {Real(0), Real(0), Real(0), Real(0), Real(0)}, ""},
        {"Kuvo_EnableAds", {Real(0), Real(0), Real(0), Real(0)}, "Illegal argument count"},
        {"Kuvo_EnableAds", {Real(0), Real(0), S("x"), Real(0), Real(0)}, "Illegal argument type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.error);
        EXPECT_EQ(ErrorOf(c.name, c.args), c.error);
        // Holds for the refused rows too: an error still leaves a real 0 as the answer, not an
        // unset value.
        EXPECT_EQ(RValue_Kind(&held.back()), VALUE_REAL);
        EXPECT_EQ(held.back().val.real, 0.0);
    }
}

TEST_F(ServiceStubsTest, FixedAnswersOfServicesThatDoNotExistHere) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        uint32_t kind;
        double real;        // for reals
        const char* text;   // for strings; null: a string without text
    };
    const Case cases[] = {
        {"facebook_status", {}, VALUE_STRING, 0, "IDLE"},
        {"facebook_user_id", {}, VALUE_STRING, 0, ""},
        {"facebook_accesstoken", {}, VALUE_STRING, 0, ""},
        {"facebook_login", {Real(1), Real(2)}, VALUE_REAL, 0, nullptr},
        {"facebook_post_message", {S("a"), S("b"), S("c"), S("d"), S("e"), S("f"), S("g")}, VALUE_REAL, 0, nullptr},
        {"ads_interstitial_available", {}, VALUE_REAL, 0, nullptr},
        {"playhaven_add_notification_badge", {Real(1), Real(2), Real(3), Real(4), S("t")}, VALUE_REAL, 0, nullptr},
        {"shop_leave_rating", {S("a"), S("b"), S("c"), S("d")}, VALUE_REAL, 0, nullptr},
        {"clickable_exists", {Real(3)}, VALUE_REAL, 0, nullptr},
        {"gravemakerLogin", {S("u"), S("p")}, VALUE_STRING, 0, nullptr},
        {"gravemakerIsLoaded", {}, VALUE_STRING, 0, nullptr},
        {"immersion_play_effect", {Real(3)}, VALUE_REAL, 0, nullptr},
        {"extension_stubfunc_real", {}, VALUE_REAL, 0, nullptr},
        {"extension_stubfunc_string", {}, VALUE_STRING, 0, nullptr},
        {"url_get_domain", {S("x")}, VALUE_STRING, 0, "localhost"},
        {"xboxone_get_user_count", {}, VALUE_REAL, -1, nullptr},
        {"psn_check_free_space", {Real(1), Real(2)}, VALUE_REAL, -1, nullptr},
        {"xboxlive_fire_event", {S("e"), Real(1), Real(2)}, VALUE_REAL, -1, nullptr},
        {"push_get_first_local_notification", {Real(0)}, VALUE_REAL, -1, nullptr},
        {"push_cancel_local_notification", {S("x")}, VALUE_REAL, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.name, c.args), "");
        RValue result = held.back();
        // Fatal, because the branches below read the value as the kind the row names.
        ASSERT_EQ(RValue_Kind(&result), c.kind);
        if (c.kind == VALUE_REAL) {
            EXPECT_EQ(result.val.real, c.real);
        } else {
            // A string result may carry no text at all, which is not the same as an empty text.
            // Rows with a null `text` demand the first, and the others compare the characters.
            const char* text = RValue_GetCString(&result);
            if (c.text) EXPECT_STREQ(text ? text : "<null>", c.text);
            else EXPECT_EQ(text, nullptr);
        }
    }
    // Checked once after the loop, without any clearing, so one stray line from any row, or from
    // SetUp, fails here.
    EXPECT_EQ(log.text, "") << "none of these logs anything";
}

TEST_F(ServiceStubsTest, AnalyticsParametersMustBeStringNumberPairs) {
    struct Case {
        const char* what;
        std::vector<RValue> args;
        const char* error;
    };
    // The first argument is the event's name and pairs are read from the second on. With "level",
    // "a", 1, 5 the pair ("a", 1) passes and the 5 left over is ignored; with "level", "a", 1,
    // "b", "x" the second pair fails because "x" is not a number.
    const Case cases[] = {
        {"a key and a real", {S("level"), S("score"), Real(10)}, ""},
        {"a key and a string", {S("level"), S("score"), S("ten")}, "malformed analytics parameter must be string, number pair"},
        {"a real for a key", {S("level"), Real(1), Real(10)}, "malformed analytics parameter must be string, number pair"},
        {"only a key: no pair examined", {S("level"), S("score")}, ""},
        {"the second pair is bad", {S("level"), S("a"), Real(1), S("b"), S("x")}, "malformed analytics parameter must be string, number pair"},
        {"a trailing key is not a pair", {S("level"), S("a"), Real(1), Real(5)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf("analytics_event_ext", c.args), c.error);
        EXPECT_EQ(held.back().val.real, 0.0);
    }
}

TEST_F(ServiceStubsTest, WindowsPhoneTilesLogOneLineEach) {
    const std::string unsupported = "Windows Phone functionality not supported on this platform\n";
    struct Case {
        const char* name;
        std::vector<RValue> args;
        std::string line;
    };
    // Wrong arguments to these built-ins raise no script error: the usage line in the log is the
    // only sign, and the answer is 0 either way. winphone_tile_wide_content accepts any arguments,
    // so even an empty list gives the plain unsupported line.
    const Case cases[] = {
        {"winphone_tile_title", {S("t")}, unsupported},
        {"winphone_tile_title", {Real(1)}, "incorrect arguments to winphone_tile_title( title )\n"},
        {"winphone_tile_back_content_wide", {}, "incorrect arguments to winphone_tile_back_content_wide( content )\n"},
        {"winphone_tile_front_image", {Real(2)}, "incorrect arguments to winphone_tile_front_image( filename )\n"},
        {"winphone_tile_small_background_image", {S("a"), S("b")}, "incorrect arguments to winphone_tile_small_background_image( filename )\n"},
        {"winphone_tile_count", {Real(3)}, unsupported},
        {"winphone_tile_count", {S("3")}, "incorrect arguments to winphone_tile_count( count )\n"},
        {"winphone_tile_background_colour", {S("red")}, "incorrect arguments to winphone_tile_background_color( color )\n"},
        {"winphone_tile_wide_content", {Real(1), Real(2)}, unsupported},
        {"winphone_tile_wide_content", {}, unsupported},
        {"winphone_tile_cycle_images", {S("a"), Real(1), S("c")}, unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.text.clear();
        EXPECT_EQ(ErrorOf(c.name, c.args), "");
        EXPECT_EQ(log.text, c.line);
        EXPECT_EQ(held.back().val.real, 0.0);
    }
    const std::string cycleUsage = "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n";
    std::vector<RValue> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(S("f"));
    // Unlike the tiles above, this one both logs its usage and raises an error. No argument, a
    // single number and ten names, one past the limit of nine, all give the same count error, even
    // though the single number is wrong by type.
    for (const std::vector<RValue>& args : {std::vector<RValue>{}, std::vector<RValue>{Real(1)}, ten}) {
        SCOPED_TRACE(args.size());
        log.text.clear();
        EXPECT_EQ(ErrorOf("winphone_tile_cycle_images", args), "Illegal argument count");
        EXPECT_EQ(log.text, cycleUsage);
    }
}

TEST_F(ServiceStubsTest, PushAndWindows8FamiliesSayNotSupported) {
    EXPECT_EQ(CallReal("push_local_notification", {Real(0), Real(10), S("t"), S("m")}), 0);
    EXPECT_EQ(CallReal("push_local_notification", {Real(0), Real(10), S("t"), S("m")}), 0);
    // Two equal lines for two calls: the message is repeated each time, not given once per run.
    EXPECT_EQ(log.text, "Push notification functionality not supported on this platform\n"
                        "Push notification functionality not supported on this platform\n");
    for (const char* name : {"win8_device_touchscreen_available", "win8_livetile_tile_clear", "win8_secondarytile_pin"}) {
        log.text.clear();
        EXPECT_EQ(CallReal(name, {}), 0) << name;
        EXPECT_EQ(log.text, "Windows8 functionality not supported\n") << name;
    }

    log.text.clear();
    PushEventQueue_Add(true, 3, "first");
    PushEventQueue_Add(false, 7, "second");
    EXPECT_EQ(log.text, "Queue PushEvent: type=3\nQueue PushEvent: type=7\n");
    ASSERT_EQ(PushEventQueue_Size(), 2u);
    // New events go in at the front, so the second one added, type 7, is read first and its
    // `false` is stored as 0.
    const PushEvent& newest = g_Services.kuvo.pushEvents.front();
    EXPECT_EQ(newest.type, 7);
    EXPECT_EQ(newest.text, "second");
    EXPECT_EQ(newest.flag, 0);
    PushEventQueue_Process();
    EXPECT_EQ(PushEventQueue_Size(), 2u) << "nothing on this platform reads the queue";
    // Processing left both events in place, so the reset is what empties the queue.
    Services_ResetState();
    EXPECT_EQ(PushEventQueue_Size(), 0u);
}

// ---- pause events ----

TEST_F(ServiceStubsTest, APauseRequestMakesExactlyOneStepPausedThroughTheFrameHook) {
    // One step of the game: run the modules hooked to the input frame, where a request is taken
    // up, then ask the script side whether it is paused.
    auto step = [&] {
        Modules_RunFrame(FramePoint::kInputFrame);
        return CallReal("os_is_paused", {});
    };
    EXPECT_EQ(step(), 0);
    PauseEvent_Request();
    EXPECT_EQ(CallReal("os_is_paused", {}), 0) << "only the tick raises it";
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(CallReal("Kuvo_OSPauseEvent", {}), 1);
    EXPECT_EQ(step(), 0);
    // One line when the state is raised and one when it is lowered. Steps without a change and the
    // queries themselves add nothing.
    EXPECT_EQ(log.text, "Pause event has been registered for this frame\nPause event has been unregistered\n");

    // Two requests before one tick still give one paused step; a request during a paused step adds one.
    PauseEvent_Request();
    // A request is a flag and not a count, so the second changes nothing: the steps read 1, then
    // 0.
    PauseEvent_Request();
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(step(), 0);
    PauseEvent_Request();
    EXPECT_EQ(step(), 1);
    // Made while the game is already paused, so the next tick takes up the new request instead of
    // ending the pause: 1, 1, 0.
    PauseEvent_Request();
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(step(), 0);

    PauseEvent_Request();
    EXPECT_EQ(step(), 1);
    // Setting the state directly needs no tick, unlike a request.
    PauseEvent_Set(false);
    EXPECT_EQ(CallReal("os_is_paused", {}), 0) << "cleared at once";
}

// No window at all: no other window can be the active one (the freeze option reads the same answer).
TEST_F(ServiceStubsTest, WithoutAWindowTheGameCountsAsHavingTheFocus) {
    EXPECT_EQ(CallReal("window_has_focus", {}), 1);
}

// ---- the script-call queue ----

TEST_F(ServiceStubsTest, WithoutPostsTheQueueIsNeverMade) {
    // Processing must cope with the -1 that stands for no queue, and must not create one just to
    // find it empty.
    ScriptCallbacks_Process();
    EXPECT_EQ(g_Services.kuvo.callbackQueue, -1);
}

// ---- URL opening ----

// A stand-in "xdg-open" first on PATH that writes each argument it gets on a line of a record file.
class UrlOpenTest : public ServiceStubsTest {
protected:
    void SetUp() override {
        ServiceStubsTest::SetUp();
        record = bin / "record.txt";
        const std::string opener = bin / "xdg-open";
        // The record is written under a temporary name and then moved within the same folder, so
        // it appears under its final name only when complete. TakeRecord waits for that name and
        // could otherwise read half a file.
        cltest::WriteFile(opener,
                          "#!/bin/sh\n"
                          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$CL_URL_RECORD.tmp\"\n"
                          "mv \"$CL_URL_RECORD.tmp\" \"$CL_URL_RECORD\"\n");
        // Without the execute bit the search along PATH would not run this script.
        chmod(opener.c_str(), 0755);
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
        setenv("PATH", (std::string(bin.path()) + ":" + savedPath).c_str(), 1);
        setenv("CL_URL_RECORD", record.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("CL_URL_RECORD");
        ServiceStubsTest::TearDown();
    }
    // What the opener received, or "<not run>".
    std::string TakeRecord() {
        // The opener is a process of its own and may still be running when the built-in has
        // returned, so its record is waited for rather than read at once.
        if (!cltest::WaitUntil([&] { return access(record.c_str(), F_OK) == 0; })) return "<not run>";
        std::string text = cltest::ReadFile(record);
        // Removed so that the next call waits for a new record and does not read this one again.
        unlink(record.c_str());
        return text;
    }

    cltest::TempDir bin;
    std::string record;
    std::string savedPath;
};

TEST_F(UrlOpenTest, WebAndMailAddressesReachTheOpenerAsOneArgument) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* received;
    };
    // The opener prints one line per argument, so a single line shows that the address was not
    // split at its space, and the unchanged ";$(x)" that no shell expanded it. Backslashes become
    // slashes and doubled slashes shrink. A scheme in capitals is accepted and passed on as
    // written.
    const Case cases[] = {
        {"url_open", {S("https://example.com//a\\b//c?q=1 2;$(x)")}, "https://example.com/a/b/c?q=1 2;$(x)\n"},
        {"url_open_ext", {S("http:\\\\example.org"), S("_blank")}, "http://example.org\n"},
        {"Kuvo_OpenURL_full", {S("MAILTO:someone@example.com"), S("_blank"), S("")}, "MAILTO:someone@example.com\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.name, c.args), "");
        EXPECT_EQ(held.back().val.real, 0.0);
        EXPECT_EQ(TakeRecord(), c.received);
    }
}

TEST_F(UrlOpenTest, RefusedAddressesAnswerOneOrZeroAndStartNothing) {
    const std::string refused = "Could not launch openUrl";
    struct Case {
        std::vector<RValue> args;
        std::string error;
        double answer;
        const char* log;
    };
    // Two kinds of refusal. An address that reaches the launching step and is turned down there
    // answers 1 and logs a reason; the one with a line break passes the scheme check and fails
    // only at the start. Rows stopped earlier, by a file scheme, a missing protocol or bad
    // arguments, answer 0 and log no OpenURL line. "C:\nowhere.txt" counts as having no protocol
    // despite its colon.
    const Case cases[] = {
        {{S("ftp://example.com/x")}, refused, 1, "OpenURL: Only http, https and mailto addresses are opened.\n"},
        {{S("javascript:alert(1)")}, refused, 1, "OpenURL: Only http, https and mailto addresses are opened.\n"},
        {{S("https://example.com/\nsecond")}, refused, 1, "OpenURL: Failed to start the opener.\n"},
        {{S("FILE:///etc/passwd")}, "file URI protocol not support.", 0, ""},
        {{S("no_such_file.txt")},
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.", 0,
         ""},
        {{S("C:\\nowhere.txt")},
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.", 0,
         ""},
        {{Real(3)}, "Illegal argument type", 0, ""},
        {{}, "Illegal argument count", 0, ""},
        {{S("https://example.com/"), S("_blank")}, "Illegal argument count", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        log.text.clear();
        EXPECT_EQ(ErrorOf("url_open", c.args), c.error);
        EXPECT_EQ(held.back().val.real, c.answer);
        std::string opener;  // the opener's own lines (the sandbox may log a refused name too)
        for (size_t at = log.text.find("OpenURL:"); at != std::string::npos; at = log.text.find("OpenURL:", at + 1)) {
            // Takes the text from the marker up to and including its line break, so several lines
            // join into the same form as the expected log.
            opener += log.text.substr(at, log.text.find('\n', at) - at + 1);
        }
        EXPECT_EQ(opener, c.log);
    }
    // That something does not happen cannot be waited for, so an opener started by mistake gets
    // 200 ms to leave its record. No row above takes a record away, so this one check covers them
    // all.
    usleep(200 * 1000);
    EXPECT_NE(access(record.c_str(), F_OK), 0) << "the opener never ran";
}

TEST_F(UrlOpenTest, AFileOfTheGameOpensByItsPathSavedFilesFirst) {
    cltest::TempDir game, save;
    GamePaths_SetGameFile((game / "data.win").c_str());
    GamePaths_SetSavePrePend((std::string(save.path()) + "/").c_str());
    cltest::WriteFile(game / "manual.txt", "shipped");
    // The same name with different contents in both folders, so the text that comes back tells
    // which folder was searched first.
    cltest::WriteFile(game / "both.txt", "shipped");
    cltest::WriteFile(save / "both.txt", "saved");
    EXPECT_EQ(CallReal("url_open", {S("manual.txt")}), 0);
    std::string got = TakeRecord();
    EXPECT_EQ(cltest::ReadFile(got.substr(0, got.size() - 1)), "shipped");
    EXPECT_EQ(CallReal("url_open", {S("both.txt")}), 0);
    got = TakeRecord();
    EXPECT_EQ(cltest::ReadFile(got.substr(0, got.size() - 1)), "saved");
}

TEST(OpenUrlSlashes, RunsOfSlashesBecomeOneExceptAfterTheColon) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://a//b", "http://a/b"},   {"http:\\\\a\\\\b", "http://a/b"},  {"//a", "/a"},
        {"http:///a", "http://a"},       {"a:b//c", "a:b/c"},                {"mailto:x@y", "mailto:x@y"},
        {"", ""},                        {"x:////", "x://"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(OpenUrl_NormaliseSlashes(in), out) << in;
}

}  // namespace
