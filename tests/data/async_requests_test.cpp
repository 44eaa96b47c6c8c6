// The pending-request list: ids shared by every producer, requests at the head and posted events at
// the tail, and the pass that fires progress and completion events with their maps in async_load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/async_requests.h"
#include "data/data_state.h"
#include "data/ds_fixtures.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"

using namespace dstest;

namespace {

// The variable the pass writes as async_load.
int32_t s_asyncLoad = -1;

// One call of the event callback. The index and the text are both taken while the event runs,
// because the pass puts async_load back to -1 and destroys the map before a test can look.
struct Fired {
    int32_t subtype;
    int32_t asyncLoad;
    std::string map;  // key=value pairs of the keys the tests ask for
};
std::vector<Fired> s_fired;
// The keys Record looks up, in output order. SetUp puts back id and status; a test that wants
// others assigns them before it runs a pass.
std::vector<const char*> s_keys;

// Reads one key as text. A dead index gives "no map" and a missing key gives "absent", so a failed
// comparison tells the two apart.
std::string Lookup(int32_t map, const char* key) {
    CDS_Map* m = DsMap_FromIndex(map);
    if (!m) return "no map";
    Val k = S(key);
    SDsMapEntry* e = m->Find(&k);
    return e ? Show(&e->value) : "absent";
}

// The callback handed to Async_ProcessRequests. It finds the map through s_asyncLoad, the same
// variable whose address the pass gets, so it also checks that the variable is set before the
// event fires. Two keys give text such as "id=1 status=200".
void Record(int32_t subtype) {
    std::string text;
    for (const char* key : s_keys) text += std::string(text.empty() ? "" : " ") + key + "=" + Lookup(s_asyncLoad, key);
    s_fired.push_back({subtype, s_asyncLoad, text});
}

int s_cleanups = 0;
// Only counts. The context itself is deleted by the list's code, so nothing may be freed here.
void CountCleanup(HTTP_REQ_CONTEXT*) { ++s_cleanups; }

// A producer's process: a map with the context's id and status; the subtype is the user data.
int ProcessWithMap(HTTP_REQ_CONTEXT* context, void* userData, int* asyncLoad) {
    *asyncLoad = DsMap_CreateFromPairs(2, "id", static_cast<double>(context->id), static_cast<const char*>(nullptr),
                                       "status", static_cast<double>(context->httpStatus),
                                       static_cast<const char*>(nullptr));
    // The returned number is the event's subtype: Subtype(70) stored in the context comes back as
    // 70.
    return static_cast<int>(reinterpret_cast<intptr_t>(userData));
}

// Carries a number in the user data pointer, widened through intptr_t so the cast back in
// ProcessWithMap gives the same value. The pointer is never dereferenced.
void* Subtype(int subtype) { return reinterpret_cast<void*>(static_cast<intptr_t>(subtype)); }

class AsyncRequests : public DsTest {
protected:
    // The recorder's variables are file statics that outlive a test, so each one is set back here.
    void SetUp() override {
        DsTest::SetUp();
        s_asyncLoad = -1;
        s_fired.clear();
        s_keys = {"id", "status"};
        s_cleanups = 0;
    }
    void TearDown() override { DsTest::TearDown(); }
    // Walks from head to tail, so the result shows list order rather than id order.
    static std::vector<int32_t> ListIds() {
        std::vector<int32_t> ids;
        for (HTTP_REQ_CONTEXT* c = Async_ListHead(); c; c = c->next) ids.push_back(c->id);
        return ids;
    }
    // The constructor links the context into the list, which then owns it; callers may drop the
    // result. A kept pointer is dead after the pass that completes the context.
    static HTTP_REQ_CONTEXT* Request(int subtype, const char* url = nullptr, int32_t size = 0) {
        return new HTTP_REQ_CONTEXT(url, size, ProcessWithMap, CountCleanup, Subtype(subtype), false);
    }
};

}  // namespace

TEST_F(AsyncRequests, IdsAreSharedAndTheListOrdersRequestsAndPostedEvents) {
    // Asking does not use up an id: the context made next still gets 0.
    EXPECT_EQ(Async_NextRequestId(), 0);
    HTTP_REQ_CONTEXT* first = Request(70, "http://127.0.0.1/a", 8);
    EXPECT_EQ(first->id, 0) << "the first context ever gets id 0";
    EXPECT_EQ(first->state, kAsyncStateCreated);
    EXPECT_EQ(first->active, 1);
    EXPECT_EQ(first->httpStatus, 200);
    EXPECT_EQ(first->contentLength, -1);
    EXPECT_EQ(first->headersMap, -1);
    EXPECT_STREQ(first->url, "http://127.0.0.1/a");
    ASSERT_EQ(first->dataSize, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(first->data[i], 0xFF);

    Async_PostEventMap(DsMap_Create(), 72);  // id 1, at the tail
    Request(70);                             // id 2, at the head
    Async_PostEventMap(DsMap_Create(), 75);  // id 3, at the tail
    EXPECT_EQ(Async_NextRequestId(), 4);
    // The list grows as 0, then 0 1, then 2 0 1, then 2 0 1 3.
    EXPECT_EQ(ListIds(), (std::vector<int32_t>{2, 0, 1, 3}));
    EXPECT_EQ(Async_FindRequest(1)->state, kAsyncStateComplete) << "posted events are complete at once";
    EXPECT_EQ(Async_FindRequest(9), nullptr);

    // A posted event on an empty list becomes the head.
    Data_ResetState();
    Async_PostEventMap(DsMap_Create(), 72);
    EXPECT_EQ(ListIds(), (std::vector<int32_t>{0}));
}

// Posted events go to the tail, so the walk from the head meets them oldest first.
TEST_F(AsyncRequests, PostedEventsFireInPostingOrderWithTheirOwnMaps) {
    s_keys = {"n"};
    int32_t a = DsMap_CreateFromPairs(1, "n", 1.0, static_cast<const char*>(nullptr));
    int32_t b = DsMap_CreateFromPairs(1, "n", 2.0, static_cast<const char*>(nullptr));
    Async_PostEventMap(a, 72);
    Async_PostEventMap(b, 75);
    EXPECT_EQ(s_asyncLoad, -1);
    Async_ProcessRequests(Record, &s_asyncLoad);
    ASSERT_EQ(s_fired.size(), 2u);
    EXPECT_EQ(s_fired[0].subtype, 72);
    EXPECT_EQ(s_fired[0].asyncLoad, a);
    EXPECT_EQ(s_fired[0].map, "n=1");
    EXPECT_EQ(s_fired[1].subtype, 75);
    EXPECT_EQ(s_fired[1].map, "n=2");
    EXPECT_EQ(s_asyncLoad, -1) << "async_load reads -1 outside the events";
    EXPECT_FALSE(Ds_Exists(a, DS_TYPE_MAP)) << "a map kept past its event is gone";
    EXPECT_FALSE(Ds_Exists(b, DS_TYPE_MAP));
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_TRUE(output.text.empty()) << "the second destroy of the map is quiet: " << output.text;
}

// Requests go in at the head, so the one with id 1 stands before the one with id 0 and fires
// first.
TEST_F(AsyncRequests, RequestsCompletingTogetherFireNewestFirst) {
    HTTP_REQ_CONTEXT* older = Request(70);
    HTTP_REQ_CONTEXT* newer = Request(71);
    Async_ProcessRequests(Record, &s_asyncLoad);
    EXPECT_TRUE(s_fired.empty()) << "not complete yet";
    // A status of its own shows that each event reads its own context and not a shared value.
    older->httpStatus = 404;
    older->state = kAsyncStateComplete;
    newer->state = kAsyncStateComplete;
    Async_ProcessRequests(Record, &s_asyncLoad);
    ASSERT_EQ(s_fired.size(), 2u);
    EXPECT_EQ(s_fired[0].subtype, 71);
    EXPECT_EQ(s_fired[0].map, "id=1 status=200");
    EXPECT_EQ(s_fired[1].subtype, 70);
    EXPECT_EQ(s_fired[1].map, "id=0 status=404");
    EXPECT_EQ(s_cleanups, 2);
    EXPECT_EQ(Async_ListHead(), nullptr);
}

TEST_F(AsyncRequests, ATransferReportsProgressOncePerPassUntilItCompletes) {
    s_keys = {"id", "status", "url", "contentLength", "sizeDownloaded"};
    HTTP_REQ_CONTEXT* transfer = Request(70, "http://127.0.0.1/file");
    // An unfinished request, id 1, stands in front of the transfer, so the walk has to step over
    // it in each pass.
    Request(71)->state = kAsyncStateCreated;
    transfer->state = kAsyncStateTransfer;
    transfer->contentLength = 100;
    transfer->dataLength = 40;
    // A complete event behind the transfer makes the walk start again; the transfer still reports once.
    Async_PostEventMap(DsMap_Create(), 72);
    Async_ProcessRequests(Record, &s_asyncLoad);
    ASSERT_EQ(s_fired.size(), 2u);
    EXPECT_EQ(s_fired[0].subtype, kAsyncSubtypeProgress);
    // A progress map has status 1 in place of the context's HTTP status of 200, and sizeDownloaded
    // comes from dataLength.
    EXPECT_EQ(s_fired[0].map,
              "id=0 status=1 url=\"http://127.0.0.1/file\" contentLength=100 sizeDownloaded=40");
    EXPECT_EQ(s_fired[1].subtype, 72);
    EXPECT_FALSE(Ds_Exists(s_fired[0].asyncLoad, DS_TYPE_MAP)) << "the progress map is destroyed after its event";

    s_fired.clear();
    transfer->dataLength = 100;
    Async_ProcessRequests(Record, &s_asyncLoad);
    ASSERT_EQ(s_fired.size(), 1u);
    EXPECT_NE(s_fired[0].map.find("sizeDownloaded=100"), std::string::npos) << s_fired[0].map;

    s_fired.clear();
    // The completing pass fires the producer's own event alone, with no last progress event before
    // it.
    transfer->state = kAsyncStateComplete;
    Async_ProcessRequests(Record, &s_asyncLoad);
    ASSERT_EQ(s_fired.size(), 1u);
    EXPECT_EQ(s_fired[0].subtype, 70);
    EXPECT_EQ(ListIds(), (std::vector<int32_t>{1})) << "the unfinished request stays";
}

TEST_F(AsyncRequests, ContextsThatReportNothing) {
    struct Case {
        const char* what;
        AsyncProcessFn process;
        int subtype;
    };
    const Case cases[] = {
        {"subtype below 60", ProcessWithMap, 59},
        {"no process", nullptr, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_fired.clear();
        s_cleanups = 0;
        // Learns which index the next map will get. The check below counts on a freed index being
        // handed out again: the map ProcessWithMap makes takes it, and it must be free once more
        // after the pass.
        int32_t mapsBefore = DsMap_Create();
        DsMap_Destroy(mapsBefore);
        HTTP_REQ_CONTEXT* context = new HTTP_REQ_CONTEXT(nullptr, 0, c.process, CountCleanup, Subtype(c.subtype), false);
        context->state = kAsyncStateComplete;
        Async_ProcessRequests(Record, &s_asyncLoad);
        EXPECT_TRUE(s_fired.empty());
        EXPECT_EQ(s_cleanups, 1) << "cleanup and deletion still happen";
        EXPECT_EQ(Async_ListHead(), nullptr);
        EXPECT_FALSE(Ds_Exists(mapsBefore, DS_TYPE_MAP)) << "a map the process made is destroyed all the same";
    }
}

TEST_F(AsyncRequests, InactiveContextsArePassedOverAndTicksRunWhileListed) {
    // A lambda without captures is needed for the plain function pointer in tick, so the counter
    // has to be static. It is set to 0 by hand because a static is initialised only once.
    static int ticks;
    ticks = 0;
    HTTP_REQ_CONTEXT* sleeping = Request(70);
    sleeping->active = 0;
    sleeping->state = kAsyncStateComplete;
    HTTP_REQ_CONTEXT* ticking = Request(71);
    ticking->tick = [](HTTP_REQ_CONTEXT* c) {
        // The second pass both runs this tick and fires the event, so the tick has to come before
        // the check for completion.
        if (++ticks == 2) c->state = kAsyncStateComplete;
    };
    Async_ProcessRequests(Record, &s_asyncLoad);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(s_fired.empty());
    Async_ProcessRequests(Record, &s_asyncLoad);
    EXPECT_EQ(ticks, 2);
    ASSERT_EQ(s_fired.size(), 1u) << "the tick completed it; the inactive one never fires";
    EXPECT_EQ(s_fired[0].subtype, 71);
    EXPECT_EQ(ListIds(), (std::vector<int32_t>{0}));
}

TEST_F(AsyncRequests, ShutDownDropsTheListWithoutEvents) {
    int32_t map = DsMap_Create();
    Async_PostEventMap(map, 72);
    Request(70, "http://127.0.0.1/x", 16);
    Async_AbandonAll();
    EXPECT_EQ(Async_ListHead(), nullptr);
    // Just the request carries CountCleanup; the posted event adds nothing to the count.
    EXPECT_EQ(s_cleanups, 1);
    EXPECT_FALSE(Ds_Exists(map, DS_TYPE_MAP)) << "the posted event's map went with it";
    EXPECT_TRUE(s_fired.empty());
    // The state's reset drops the list too and starts the ids again.
    Request(70);
    Data_ResetState();
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_EQ(Async_NextRequestId(), 0);
    // One cleanup came from Async_AbandonAll and one from the reset, so a reset also runs the
    // cleanup of what it drops.
    EXPECT_EQ(s_cleanups, 2);

    // An event posted without a map drops quietly: no error about a missing map.
    Async_PostEventMap(-1, 75);
    Data_ResetState();
    EXPECT_FALSE(g_Script.errors.errorOccurred);
}
