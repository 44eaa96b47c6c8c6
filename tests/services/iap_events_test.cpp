// Store answers reaching a built game's objects: the asynchronous pass fires each answer's subtype 66
// event before the other asynchronous results, with the answer's map in iap_data (not async_load).
#include <string>

#include "data/async_requests.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "services/iap.h"
#include "services/services_state.h"
#include "shell/modules.h"
#include "support/builtin_family.h"
#include "world/variables.h"
#include "../world/event_game_fixture.h"

namespace {

constexpr int32_t kOther = 7;
constexpr int32_t kAsyncSystem = 75;
// The tag that system_event records, which tells its records apart from the values store_answer
// records.
constexpr int32_t kSystemTag = 500;

// Builds a one-room game in which obj_shop handles both the store event and the system event,
// while obj_bystander handles neither. Firing order and instance selection can then be read from
// the recorded list alone.
class IapEventsTest : public eventgame::EventGameTest {
protected:
    void SetUp() override {
        EventGameTest::SetUp();
        Services_ResetState();
        Ds_FreeAll();
        // The start-up's built-in variables, iap_data and async_load among them, and the purchase rows.
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Init();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kServices);
        const std::string record = R"("call.i test_record, 1", "popz.v")";
        // store_answer pushes a value and records it three times, so each run leaves three records
        // in a fixed order: iap_data, the result of iap_status(), then async_load. system_event
        // leaves a single record. The test's index arithmetic depends on these counts.
        LoadCodes(R"([{"name": "store_answer", "asm": ["push.v self.iap_data", )" + record +
                      R"(, "call.i iap_status, 0", )" + record + R"(, "push.v self.async_load", )" + record +
                      R"(]}, {"name": "system_event", "asm": )" + eventgame::Recording(kSystemTag) + "}]",
                  R"(, "functions": ["test_record", "test_goto", "iap_status"],
                      "builtin_vars": ["argument0", "argument1", "argument_count", "iap_data", "async_load"])");
        MakeRoom({});
        Object(0, -1, "obj_shop");
        Object(1, -1, "obj_bystander");
        Event(0, kOther, kIapEventSubtype, "store_answer");
        Event(0, kOther, kAsyncSystem, "system_event");
        ObjectLists_Build();
    }
    void TearDown() override {
        // Results still queued refer to ds maps by id, so they are dropped before the pools are
        // emptied.
        Async_AbandonAll();
        Services_ResetState();
        Ds_FreeAll();
        EventGameTest::TearDown();
    }
};

TEST_F(IapEventsTest, AnswersFireBeforeOtherResultsWithTheirMapInIapData) {
    CInstance* first = AddInstance(100001, 0);
    CInstance* second = AddInstance(100002, 0);
    AddInstance(100003, 1);                       // its object has no such event
    AddInstance(100004, 0)->i_marked = true;      // being destroyed
    AddInstance(100005, 0)->i_deactivated = true;  // deactivated
    // Starting from -1 shows that the map id found later was put there by the pass.
    EXPECT_EQ(g_World.variables.iapData, -1);

    // A system result posted first, then the store's answer to an activation (no store: unavailable).
    Async_PostEventMap(DsMap_Create(), kAsyncSystem);
    Iap_SubmitRequest(IapRequest{});
    // Submitting only moves the status to activating; the answer arrives during the pass, which is
    // why the event can observe a different status.
    EXPECT_EQ(g_Services.iap.storeStatus, kIapStoreActivating);
    Modules_RunAsyncPass();

    const std::vector<eventgame::Recorded>& records = eventgame::Records();
    // Two eligible obj_shop instances give 2 * 3 store records plus 2 * 1 system records. A
    // further record would mean that a bystander, marked or deactivated instance had run. ASSERT
    // stops here on a mismatch, before the fixed indexes below are used.
    ASSERT_EQ(records.size(), 8u);
    const int32_t map = records[0].tag;
    EXPECT_GE(map, 0);
    for (size_t i = 0; i < 2; ++i) {
        // Instance i owns records 3i to 3i + 2, so the second one starts at index 3.
        const eventgame::Recorded* r = &records[3 * i];
        EXPECT_EQ(r[0].tag, map) << "iap_data holds the answer's map";
        EXPECT_EQ(r[1].tag, kIapStoreUnavailable) << "the answer was applied before the event";
        EXPECT_EQ(r[2].tag, -1) << "async_load is not touched";
        EXPECT_EQ(r[0].type, kOther);
        EXPECT_EQ(r[0].number, kIapEventSubtype);
        EXPECT_EQ(r[0].other, r[0].self);
    }
    EXPECT_EQ(records[0].self, first);
    EXPECT_EQ(records[3].self, second);
    // The system result was posted first, yet its records come last, at 6 and 7.
    EXPECT_EQ(records[6].tag, kSystemTag);
    EXPECT_EQ(records[7].tag, kSystemTag);
    EXPECT_EQ(g_World.variables.iapData, map) << "iap_data keeps the last map";
    // The map is gone once the pass ends, so the id left in iap_data no longer names a live map.
    EXPECT_FALSE(Ds_Exists(map, DS_TYPE_MAP));

    eventgame::Records().clear();
    // With nothing new posted, a second pass must not deliver either result again.
    Modules_RunAsyncPass();
    EXPECT_TRUE(eventgame::Records().empty());
}

}  // namespace
