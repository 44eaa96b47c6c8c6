// Steam statistics and achievements (changes stored once per step), and leaderboards: a cache of board
// handles by name, a queue of uploads and downloads waiting for their board, and downloads that reach
// scripts as a JSON text in a "leaderboard_download" event.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/async_requests.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_services.h"
#include "platform/console.h"
#include "platform/digest.h"
#include "platform/little_endian.h"
#include "services/steam.h"
#include "services/steam_internal.h"

namespace {

// A download keeps at most 100 entries with up to 64 details each, whatever range the script asked
// for. The details alone take 100 * (4 + 64 * 4) = 26000 bytes, so the block belongs on the heap
// and not on a stack.
constexpr int32_t kMaxEntries = 100;
constexpr int32_t kMaxDetails = 64;
// 256 bytes are exactly 64 details of 4 bytes, so this limit and kMaxDetails must change together.
constexpr int32_t kMaxDetailBytes = 256;
constexpr int32_t kUploadKeepBest = 1;

// Upload ids live for the process: a relaunched game never sees an id again.
int32_t g_NextUploadId = 1;

// The result block of a download, held as its request context's data.
struct SteamLeaderboardScores {
    uint64_t board;
    char name[128];
    // How many slots at the front of both arrays are filled, 0 to kMaxEntries. The reader clamps
    // it again before using it as a loop bound.
    int32_t count;
    LeaderboardEntry_t entries[kMaxEntries];
    // Runs parallel to entries: details[i] belongs to entries[i]. Only the first count values of a
    // slot mean anything, the rest are zero.
    struct {
        int32_t count;
        int32_t values[kMaxDetails];
    } details[kMaxEntries];
};

// The bound equals the size of the name fields in the cache and the queue, so the comparison
// cannot run past a stored name.
bool SameName(const char* a, const char* b) { return strncmp(a, b, 128) == 0; }

// Linear search, null when the name is unknown. The result points into the vector, so it must not
// be kept across AddEntry or RemoveEntry, which can move the entries.
SteamLeaderboardCacheEntry* FindEntry(const char* name) {
    for (SteamLeaderboardCacheEntry& e : Steam().leaderboards) {
        if (SameName(e.name, name)) return &e;
    }
    return nullptr;
}

// Does not look for an existing entry, so callers check with FindEntry first. A new entry has
// found 0, which the rest of the code reads as "a find is under way".
SteamLeaderboardCacheEntry& AddEntry(const char* name, uint8_t createRequested) {
    std::vector<SteamLeaderboardCacheEntry>& cache = Steam().leaderboards;
    // Grows in steps of 64 while one slot is still free: with a capacity of 64 and 63 entries
    // held, room for 128 is reserved before the new one goes in.
    if (cache.size() + 1 >= cache.capacity()) cache.reserve(cache.capacity() + 64);
    SteamLeaderboardCacheEntry entry;
    Steam_CopyText(entry.name, sizeof entry.name, name);
    entry.createRequested = createRequested;
    cache.push_back(entry);
    return cache.back();
}

// Forgets a board, so that the next request for the name starts a new find. An unknown name
// changes nothing.
void RemoveEntry(const char* name) {
    std::vector<SteamLeaderboardCacheEntry>& cache = Steam().leaderboards;
    for (size_t i = 0; i < cache.size(); ++i) {
        if (SameName(cache[i].name, name)) {
            // The order of the cache carries no meaning, so the last entry fills the gap. When the
            // match is itself the last one, it is assigned to itself and then popped.
            cache[i] = cache.back();
            cache.pop_back();
            return;
        }
    }
}

// Results and queued sends carry only the board's handle, so its name is asked from the client for
// logs and events. The caller gets its own copy.
std::string BoardName(uint64_t board) {
    SteamUserStatsInterface* stats = SteamUserStatsApi();
    char name[128];
    Steam_CopyText(name, sizeof name, stats ? stats->GetLeaderboardName(board) : nullptr);
    return name;
}

}  // namespace

// A score upload or download waiting until the find for its board has answered. isUpload tells
// which fields count: score, uploadId and details for an upload, context, type, start and end for
// a download. The queue owns the request, and whoever unlinks it deletes it.
struct SteamLeaderboardRequest {
    SteamLeaderboardRequest* next = nullptr;
    char name[128] = {};
    bool isUpload = false;
    int32_t score = 0;
    int32_t uploadId = 0;
    std::vector<int32_t> details;
    // Null for an upload. The request does not own it: deleting the request leaves the context
    // alone, and a download ends by setting the context's state.
    HTTP_REQ_CONTEXT* context = nullptr;
    int32_t type = 0, start = 0, end = 0;
};

namespace {

// Declared ahead because Issue, defined inside the class below, ends the waiting requests when a
// find cannot start.
void SteamLeaderboard_DropQueued(const char* name);

// ---- call results ----

class CLeaderboardFindHandler final : public SteamPendingRequest {
public:
    // The name is copied because the object outlives the call that made it. The sort and display
    // values are used only when the board may be created.
    CLeaderboardFindHandler(const char* boardName, bool create, int32_t sort, int32_t display)
        : m_create(create), m_sort(sort), m_display(display) {
        Steam_CopyText(m_name, sizeof m_name, boardName);
    }
    // Starts the find, and is called again by OnFound after an IO failure. It may delete the
    // object before it returns, so no caller may touch a member afterwards.
    void Issue() {
        SteamUserStatsInterface* stats = SteamUserStatsApi();
        uint64_t call = 0;
        if (stats) call = m_create ? stats->FindOrCreateLeaderboard(m_name, m_sort, m_display) : stats->FindLeaderboard(m_name);
        // A missing interface leaves the call handle at 0, so that case and a call refused by the
        // client both show up as "not pending" below.
        m_result.Set(call, this, &CLeaderboardFindHandler::OnFound);
        if (m_result.Pending()) return;
        // The client started no find, so no answer will come: the board counts as not found for now. The
        // requests waiting for it end as for a missing board, and the next request starts a new find.
        const std::string name = m_name;
        DebugConsole->Output("Failed to start finding leaderboard \"%s\"\n", name.c_str());
        // The name was copied out above because m_name goes away here, while the two calls that
        // follow still need it.
        delete this;
        SteamLeaderboard_DropQueued(name.c_str());
        RemoveEntry(name.c_str());
    }
    void OnFound(LeaderboardFindResult_t* result, bool ioFailure);

private:
    char m_name[128];
    bool m_create;
    int32_t m_sort, m_display;
    CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t, steamcb::kLeaderboardFindResult> m_result;
};

// One upload under way, carrying the script's upload id to the event. It must be made with new,
// since it deletes itself: in Start when no call is pending, otherwise at the end of OnUploaded.
class CLeaderboardUploadHandler final : public SteamPendingRequest {
public:
    explicit CLeaderboardUploadHandler(int32_t id) : m_uploadId(id) {}
    void Start(uint64_t call) {
        m_result.Set(call, this, &CLeaderboardUploadHandler::OnUploaded);
        if (!m_result.Pending()) delete this;
    }
    void OnUploaded(LeaderboardScoreUploaded_t* result, bool ioFailure) {
        const std::string name = BoardName(result->board);
        // Both stay 0 after an IO failure or a refusal. A score that was accepted but did not beat
        // the stored one gives success 1 and updated 0.
        int32_t success = 0, updated = 0;
        if (ioFailure) {
            DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", result->score, name.c_str());
        } else if (result->success) {
            DebugConsole->Output(result->scoreChanged ? "uploaded score %d to lb %s - score was updated\n"
                                                      : "uploaded score %d to lb %s - score was not updated\n",
                                 result->score, name.c_str());
            success = 1;
            updated = result->scoreChanged ? 1 : 0;
        } else {
            DebugConsole->Output("Failed to upload score %d to \"%s\"\n", result->score, name.c_str());
        }
        const int32_t map = SteamEvent_NewMap();
        DsMap_AddString(map, "event_type", "leaderboard_upload");
        DsMap_AddString(map, "lb_name", name.c_str());
        DsMap_AddReal(map, "success", success);
        DsMap_AddReal(map, "updated", updated);
        // The same number SteamLeaderboard_UploadScore returned, so that a script can match the
        // event to its call.
        DsMap_AddReal(map, "post_id", m_uploadId);
        DsMap_AddReal(map, "score", result->score);
        SteamEvent_Post(map);
        delete this;
    }

private:
    int32_t m_uploadId;
    CCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t, steamcb::kLeaderboardScoreUploaded> m_result;
};

// One download under way. It keeps the request's id and not a pointer to the context, and looks
// the context up again when the answer comes, because the context may be gone by then.
class CLeaderboardDownloadHandler final : public SteamPendingRequest {
public:
    explicit CLeaderboardDownloadHandler(int32_t id) : m_requestId(id) {}
    void Start(uint64_t call) {
        m_result.Set(call, this, &CLeaderboardDownloadHandler::OnDownloaded);
        if (!m_result.Pending()) delete this;
    }
    void OnDownloaded(LeaderboardScoresDownloaded_t* result, bool ioFailure);

private:
    int32_t m_requestId;
    CCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t, steamcb::kLeaderboardScoresDownloaded>
        m_result;
};

// Copies the scores out of the client into the context's block. The event itself is built later by
// SteamLeaderboard_DownloadProcess, which sees only that block and httpStatus.
void CLeaderboardDownloadHandler::OnDownloaded(LeaderboardScoresDownloaded_t* result, bool ioFailure) {
    HTTP_REQ_CONTEXT* context = Async_FindRequest(m_requestId);
    // The block is written through a cast, so a context without data, or with less than a whole
    // block, has to be turned away before the first write.
    if (!context || !context->data || context->dataSize < static_cast<int32_t>(sizeof(SteamLeaderboardScores))) {
        DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
        delete this;
        return;
    }
    if (ioFailure) {
        context->httpStatus = -1;
        DebugConsole->Output("Download leaderboard scores: IO Failure\n");
    } else {
        context->httpStatus = 1;
        SteamLeaderboardScores* block = reinterpret_cast<SteamLeaderboardScores*>(context->data);
        // The entry count comes from the client and is used to index fixed arrays: 250 becomes
        // 100, and a negative count becomes 0.
        const int32_t count = std::clamp(result->entryCount, 0, kMaxEntries);
        block->board = result->board;
        const std::string name = BoardName(result->board);
        Steam_CopyText(block->name, sizeof block->name, name.c_str());
        block->count = count;
        DebugConsole->Output("got scores for lb:%s %d entries\n", block->name, count);
        SteamUserStatsInterface* stats = SteamUserStatsApi();
        for (int32_t i = 0; i < count; ++i) {
            // Both are cleared for each entry, so one the client does not deliver is stored as
            // zeros and not as a repeat of the entry before it. It still takes its slot.
            LeaderboardEntry_t entry{};
            int32_t values[kMaxDetails] = {};
            if (stats) stats->GetDownloadedLeaderboardEntry(result->entries, i, &entry, values, kMaxDetails);
            block->entries[i] = entry;
            // The entry may name more details than the 64 there was room for, so the count is cut
            // to what the values array really holds.
            block->details[i].count = std::clamp(entry.details, 0, kMaxDetails);
            memcpy(block->details[i].values, values, sizeof values);
        }
    }
    // Set last, when the block and httpStatus are final, since this hands the context over for its
    // event. An IO failure comes through here too, so the script still hears of it, with status
    // -1.
    context->state = kAsyncStateComplete;
    delete this;
}

// Sends a score at once. The keep-best method leaves a better stored score in place. Without
// details the client gets a null pointer and a count of 0.
void SendUpload(uint64_t board, int32_t score, const std::vector<int32_t>& details, int32_t id) {
    SteamUserStatsInterface* stats = SteamUserStatsApi();
    if (!stats) return;
    const uint64_t call = stats->UploadLeaderboardScore(board, kUploadKeepBest, score,
                                                        details.empty() ? nullptr : details.data(),
                                                        static_cast<int32_t>(details.size()));
    (new CLeaderboardUploadHandler(id))->Start(call);
}

// Starts a download for a known board handle. Every way a start can fail ends the context here, so
// the script gets its event even when no answer from the client will come.
void SendDownload(uint64_t board, int32_t type, int32_t start, int32_t end, int32_t id) {
    SteamUserStatsInterface* stats = SteamUserStatsApi();
    const uint64_t call = stats ? stats->DownloadLeaderboardEntries(board, type, start, end) : 0;
    if (call != 0) {
        (new CLeaderboardDownloadHandler(id))->Start(call);
        return;
    }
    // The client started no download, so no answer will come: the request's event fires with status -1.
    DebugConsole->Output("Download leaderboard scores: the client did not start the download\n");
    // The context is found by id and may be gone already, in which case there is nothing left to
    // complete.
    if (HTTP_REQ_CONTEXT* context = Async_FindRequest(id)) {
        context->httpStatus = -1;
        context->state = kAsyncStateComplete;
    }
}

// Sends a request whose board is now known, through the same functions as a request that found its
// board in the cache. The caller has unlinked the request and deletes it afterwards.
void SteamLeaderboard_SendQueued(SteamLeaderboardRequest* request, uint64_t board) {
    const std::string name = BoardName(board);
    if (request->isUpload) {
        DebugConsole->Output("Sending queued LB post: %s, %d \n", name.c_str(), request->score);
        SendUpload(board, request->score, request->details, request->uploadId);
    } else {
        DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name.c_str(), request->context->id,
                             request->type, request->start, request->end);
        SendDownload(board, request->type, request->start, request->end, request->context->id);
    }
}

// Sends each queued request whose board has been found and leaves the others. Because new requests
// go in at the head, the newest goes first: with C for board x, B for board y and A for board x
// queued, finding x sends C, then A, and B stays.
void SteamLeaderboard_RunQueue() {
    // Points at the pointer that leads to the current request, so the head and a request in the
    // middle are unlinked in the same way.
    SteamLeaderboardRequest** link = &Steam().queue;
    while (*link) {
        SteamLeaderboardRequest* request = *link;
        const SteamLeaderboardCacheEntry* entry = FindEntry(request->name);
        if (entry && entry->found) {
            *link = request->next;
            // The request is already out of the list here, so it can be deleted right after
            // sending without leaving a dangling link.
            SteamLeaderboard_SendQueued(request, entry->board);
            delete request;
        } else {
            link = &request->next;
        }
    }
}

// Ends the requests waiting for a board that will not come. A download is completed with status
// -1, so its event still fires. An upload has no context and is freed without an event.
void SteamLeaderboard_DropQueued(const char* name) {
    SteamLeaderboardRequest** link = &Steam().queue;
    while (*link) {
        SteamLeaderboardRequest* request = *link;
        if (SameName(request->name, name)) {
            *link = request->next;
            if (!request->isUpload && request->context) {
                request->context->httpStatus = -1;
                request->context->state = kAsyncStateComplete;
            }
            delete request;
        } else {
            link = &request->next;
        }
    }
}

// Ends a find in one of three ways: an IO failure tries again, a found board releases its waiting
// requests, and a missing board drops them and its cache entry.
void CLeaderboardFindHandler::OnFound(LeaderboardFindResult_t* result, bool ioFailure) {
    SteamLeaderboardCacheEntry* entry = FindEntry(m_name);
    // The cache can lose the entry while the find is under way, for example when it is cleared.
    // There is then no place to keep the handle.
    if (!entry) {
        DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", m_name);
        delete this;
        return;
    }
    if (ioFailure) {
        DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", m_name);
        // The cache entry and the queue stay as they are, so the requests keep waiting for the new
        // try. Issue may have deleted this object, hence the return straight after it.
        Issue();
        return;
    }
    if (result->found) {
        DebugConsole->Output("found leaderboard: %s\n", m_name);
        entry->board = result->board;
        // Only this flag makes the entry's board handle valid; readers check it before they use
        // the handle.
        entry->found = 1;
        delete this;
        // Runs after the entry is marked found, because the queue is matched against the cache. It
        // uses nothing of the deleted object.
        SteamLeaderboard_RunQueue();
        return;
    }
    DebugConsole->Output("Failed to find leaderboard \"%s\"\n", m_name);
    // Both calls read m_name, so the object may be deleted only after them.
    SteamLeaderboard_DropQueued(m_name);
    RemoveEntry(m_name);
    delete this;
}

// Returns true and the handle when the board is known. False means the caller has to queue its
// request, whether the find was started just now or was already under way, so several requests for
// one board share one find.
bool SteamLeaderboard_Find(const char* name, uint64_t* board) {
    if (SteamLeaderboardCacheEntry* entry = FindEntry(name)) {
        if (!entry->found) return false;
        *board = entry->board;
        return true;
    }
    // The entry has to exist before Issue runs: OnFound needs it to store the handle, and Issue
    // removes it again when the find cannot start.
    AddEntry(name, 0);
    (new CLeaderboardFindHandler(name, false, 0, 0))->Issue();
    return false;
}

// Like SteamLeaderboard_Find, but the board is created when it is missing. A plain find under way
// does not hold this back, as it would not create the board.
bool SteamLeaderboard_FindOrCreate(const char* name, uint64_t* board, int32_t sortMethod, int32_t displayType) {
    SteamLeaderboardCacheEntry* entry = FindEntry(name);
    if (entry && entry->found) {
        *board = entry->board;
        return true;
    }
    if (entry) {
        // Limits creation to one call for an entry, so repeated requests do not start more while
        // the first is unanswered.
        if (entry->createRequested) return false;
        entry->createRequested = 1;
    } else {
        AddEntry(name, 1);
    }
    (new CLeaderboardFindHandler(name, true, sortMethod, displayType))->Issue();
    return false;
}

// The download's event: the entries as a JSON text, built in storage that grows with it.
int SteamLeaderboard_DownloadProcess(HTTP_REQ_CONTEXT* context, void*, int* asyncLoad) {
    const SteamLeaderboardScores* block =
        context->data && context->dataSize >= static_cast<int32_t>(sizeof(SteamLeaderboardScores))
            ? reinterpret_cast<const SteamLeaderboardScores*>(context->data)
            : nullptr;
    // OnDownloaded sets httpStatus to 1 for a good answer, and each failure path sets it to -1.
    // The block is checked as well because the context might hold no data.
    const bool ok = context->httpStatus >= 0 && block;
    std::string text;
    int32_t count = 0;
    if (ok) {
        count = std::clamp(block->count, 0, kMaxEntries);
        text = "{\n\"entries\": [\n";
        SteamFriendsInterface* friends = SteamFriendsApi();
        for (int32_t i = 0; i < count; ++i) {
            // An entry named abc with score 50 at rank 1 and no details becomes { "name":"abc" ,
            // "score":50 , "rank":1 }.
            const LeaderboardEntry_t& entry = block->entries[i];
            char raw[256];
            Steam_CopyText(raw, sizeof raw, friends ? friends->GetFriendPersonaName(entry.user) : "");
            // Escaping can double each character: 255 characters become 510, and the terminator
            // makes 511, so a full raw name still fits.
            char name[512];
            SteamLeaderboard_EscapeText(name, sizeof name, raw);
            const int32_t details = std::clamp(block->details[i].count, 0, kMaxDetails);
            char element[1024];
            if (details < 1) {
                snprintf(element, sizeof element, "{ \"name\":\"%s\" , \"score\":%d , \"rank\":%d }", name, entry.score,
                         entry.globalRank);
                text += element;
            } else {
                uint8_t bytes[kMaxDetails * 4];
                for (int32_t k = 0; k < details; ++k) {
                    const uint32_t v = static_cast<uint32_t>(block->details[i].values[k]);
                    // Writes each value with its low byte first, so 258 becomes 2, 1, 0, 0. The
                    // upload reads the script's buffer in the same order, so the decoded bytes
                    // match those that were uploaded.
                    for (int b = 0; b < 4; ++b) bytes[k * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
                }
                // The size comes to 256 / 3 = 85, times 4 is 340, plus 8 is 348. Base64 of the
                // full 256 bytes takes 86 * 4 = 344 characters, and 345 with a terminator.
                char data[kMaxDetails * 4 / 3 * 4 + 8];
                Base64_Encode(bytes, static_cast<size_t>(details) * 4, data);
                snprintf(element, sizeof element, "{ \"name\":\"%s\" , \"score\":%d , \"rank\":%d, \"data\":\"", name,
                         entry.score, entry.globalRank);
                text += element;
                text += data;
                text += "\" }";
            }
            // JSON allows no comma after the last element, so only the entries before it get one.
            text += i + 1 < count ? ",\n" : "\n";
        }
        text += "]}";
    }
    const int32_t map = SteamEvent_NewMap();
    DsMap_AddString(map, "event_type", "leaderboard_download");
    DsMap_AddReal(map, "id", context->id);
    DsMap_AddReal(map, "status", ok ? 0 : -1);
    // After a failure the script finds the number 0 under "lb_name" and "entries" in place of a
    // text, so it should look at "status" first.
    if (ok) DsMap_AddString(map, "lb_name", block->name);
    else DsMap_AddReal(map, "lb_name", 0);
    DsMap_AddReal(map, "num_entries", count);
    if (ok) DsMap_AddString(map, "entries", text.c_str());
    else DsMap_AddReal(map, "entries", 0);
    *asyncLoad = map;
    return kSteamEventSubtype;
}

}  // namespace

// ---- statistics ----

class UserStatCallbacks {
public:
    // The object listens from its construction on, so creating it is all SteamStats_Start does to
    // hear the client's answers.
    UserStatCallbacks() {
        m_stored.Register(this, &UserStatCallbacks::OnStatsStored);
        m_achievement.Register(this, &UserStatCallbacks::OnAchievementStored);
        m_received.Register(this, &UserStatCallbacks::OnStatsReceived);
    }
    // The client may announce statistics of another game too, so each handler drops what does not
    // carry our app id.
    static bool ThisGame(uint64_t gameId) { return gameId == static_cast<uint64_t>(Steam_AppId()); }
    void OnStatsReceived(UserStatsReceived_t* d) {
        if (!ThisGame(d->gameId)) return;
        if (d->result == kSteamResultOk) {
            DebugConsole->Output("Received stats and achievements from Steam\n");
            // Opens the gate: until this is set, WithStats answers 0 without asking the client,
            // and SteamStats_StorePending stores nothing.
            Steam().statsReceived = true;
        } else {
            DebugConsole->Output("RequestStats - failed: %d\n", d->result);
        }
    }
    void OnStatsStored(UserStatsStored_t* d) {
        if (!ThisGame(d->gameId)) return;
        if (d->result == kSteamResultOk) DebugConsole->Output("StoreStats - success\n");
        else if (d->result == 8) DebugConsole->Output("StoreStats - some failed to validate\n");
        else DebugConsole->Output("Error storing stats\n");
    }
    void OnAchievementStored(UserAchievementStored_t* d) {
        if (!ThisGame(d->gameId)) return;
        DebugConsole->Output("achievement store SUCCESS\n");
    }

private:
    CCallback<UserStatCallbacks, UserStatsStored_t, steamcb::kUserStatsStored> m_stored;
    CCallback<UserStatCallbacks, UserAchievementStored_t, steamcb::kUserAchievementStored> m_achievement;
    CCallback<UserStatCallbacks, UserStatsReceived_t, steamcb::kUserStatsReceived> m_received;
};

// Prepares the state for a fresh start. The callbacks are registered and the flags reset before
// the request goes out, so its answer finds a listener and is not overwritten.
void SteamStats_Start() {
    SteamState& s = Steam();
    s.statCallbacks = new UserStatCallbacks();
    s.leaderboards.clear();
    s.leaderboards.reserve(64);
    s.statsReceived = false;
    s.storePending = false;
    if (SteamUserStatsInterface* stats = SteamUserStatsApi()) stats->RequestCurrentStats();
}

// Drops the callbacks, the cache and the waiting requests. Queued uploads are lost without an
// event.
void SteamStats_Stop() {
    SteamState& s = Steam();
    delete s.statCallbacks;
    s.statCallbacks = nullptr;
    s.leaderboards.clear();
    // Download contexts of queued requests stay in the pending-request list and never complete.
    while (SteamLeaderboardRequest* request = s.queue) {
        s.queue = request->next;
        delete request;
    }
}

// Sends all changes made since the last call as one store, which is why the setters only raise a
// flag.
void SteamStats_StorePending() {
    SteamState& s = Steam();
    if (!s.statsReceived || !s.storePending) return;
    DebugConsole->Output("StoreStats called\n");
    SteamUserStatsInterface* stats = SteamUserStatsApi();
    // The flag stays up when the client is gone or refuses the store, so the next call tries
    // again.
    s.storePending = !(stats && stats->StoreStats());
}

namespace {
// Common guard of the statistics functions: runs f with the interface, or returns 0 when the
// statistics have not arrived or the interface is missing.
template <class F>
double WithStats(F f) {
    SteamUserStatsInterface* stats = SteamUserStatsApi();
    if (!Steam().statsReceived || !stats) return 0.0;
    return f(stats);
}
const char* Text(const char* text) { return text ? text : ""; }
// Turns the client's answer into the script's 1 or 0, and marks a store as due only when the
// client accepted the change.
double Changed(bool ok) {
    if (!ok) return 0.0;
    Steam().storePending = true;
    return 1.0;
}
}  // namespace

double SteamStats_IsReady() { return Steam().statsReceived ? 1.0 : 0.0; }
double SteamStats_SetAchievement(const char* name) {
    return WithStats([&](auto* s) { return Changed(s->SetAchievement(Text(name))); });
}
double SteamStats_GetAchievement(const char* name) {
    return WithStats([&](auto* s) {
        bool achieved = false;
        // Needs both: the call must succeed, and the achievement must be unlocked. An unknown name
        // therefore reads as 0, just like a locked one.
        return s->GetAchievement(Text(name), &achieved) && achieved ? 1.0 : 0.0;
    });
}
double SteamStats_ClearAchievement(const char* name) {
    return WithStats([&](auto* s) { return Changed(s->ClearAchievement(Text(name))); });
}
double SteamStats_SetStatInt(const char* name, int32_t value) {
    return WithStats([&](auto* s) { return Changed(s->SetStatInt32(Text(name), value)); });
}
double SteamStats_SetStatFloat(const char* name, double value) {
    // Scripts pass doubles, but the statistic is a 32-bit float, so large whole numbers lose
    // precision: 16777217 becomes 16777216.
    return WithStats([&](auto* s) { return Changed(s->SetStatFloat(Text(name), static_cast<float>(value))); });
}
// The client works out the average from the count and the period's length. Only the count is
// narrowed to float; the length stays a double.
double SteamStats_UpdateAvgRateStat(const char* name, double countThisPeriod, double periodLength) {
    return WithStats([&](auto* s) {
        return Changed(s->UpdateAvgRateStat(Text(name), static_cast<float>(countThisPeriod), periodLength));
    });
}
double SteamStats_GetStatInt(const char* name) {
    return WithStats([&](auto* s) {
        int32_t value = 0;
        return s->GetStatInt32(Text(name), &value) ? static_cast<double>(value) : 0.0;
    });
}
double SteamStats_GetStatFloat(const char* name) {
    return WithStats([&](auto* s) {
        float value = 0;
        return s->GetStatFloat(Text(name), &value) ? static_cast<double>(value) : 0.0;
    });
}
// An average-rate statistic is read as a float like the others, so the plain getter serves it too.
double SteamStats_GetStatAvgRate(const char* name) { return SteamStats_GetStatFloat(name); }
double SteamStats_ResetAll(bool achievementsToo) {
    return WithStats([&](auto* s) {
        s->ResetAllStats(achievementsToo);
        // The reset has to be stored like any other change, so it waits for the next
        // SteamStats_StorePending.
        Steam().storePending = true;
        return 1.0;
    });
}

// ---- leaderboards ----

namespace {

// Puts a request at the head of the queue to wait for its board. When the find for the board could not
// start, the board is not cached and no answer will come: the request ends at once as for a missing board.
void QueueForBoard(SteamLeaderboardRequest* request, const char* name) {
    request->next = Steam().queue;
    Steam().queue = request;
    // The request is linked before this check, so that SteamLeaderboard_DropQueued finds and ends
    // it together with the others for the name.
    if (!FindEntry(name)) SteamLeaderboard_DropQueued(name);
}

}  // namespace

// A result of 1 says only that the player was logged on. The board arrives later, and requests
// made meanwhile wait for it in the queue.
double SteamLeaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType) {
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("Create leaderboard failed: must be logged on\n");
        return 0.0;
    }
    uint64_t board = 0;
    SteamLeaderboard_FindOrCreate(Text(name), &board, sortMethod, displayType);
    return 1.0;
}

// Uploads a score with optional details from a buffer, and returns the id that the event repeats
// as "post_id", or -1 when not logged on. A negative buffer index means no details. A missing
// buffer is logged, and the score still goes out.
double SteamLeaderboard_UploadScore(const char* name, int32_t score, int32_t bufferIndex) {
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("Upload score failed: must be logged on\n");
        return -1.0;
    }
    std::vector<int32_t> details;
    if (bufferIndex >= 0) {
        IBuffer* buffer = Buffer_Get(bufferIndex);
        if (!buffer) {
            DebugConsole->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
        } else {
            // Takes the bytes from the buffer's start up to its current position, but never more
            // than its size. A buffer still at position 0 gives no details.
            int32_t n = std::min(buffer->position, buffer->size);
            if (n > 0) {
                if (n > kMaxDetailBytes) {
                    DebugConsole->Output(
                        "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", n);
                    n = kMaxDetailBytes;
                }
                // The zeros pad the last detail when n is no multiple of 4: 10 bytes give (10 + 3)
                // / 4 = 3 details, and the third holds bytes 8 and 9 followed by two zeros.
                uint8_t block[kMaxDetailBytes] = {};
                memcpy(block, buffer->GetData(), static_cast<size_t>(n));
                details.resize(static_cast<size_t>((n + 3) / 4));
                for (size_t i = 0; i < details.size(); ++i) {
                    details[i] = LE_ReadI32(block + i * 4);
                }
            }
        }
    }
    const int32_t id = g_NextUploadId;
    uint64_t board = 0;
    if (SteamLeaderboard_Find(Text(name), &board)) {
        SendUpload(board, score, details, id);
    } else {
        SteamLeaderboardRequest* request = new SteamLeaderboardRequest();
        Steam_CopyText(request->name, sizeof request->name, Text(name));
        request->isUpload = true;
        request->score = score;
        request->uploadId = id;
        request->details = std::move(details);
        QueueForBoard(request, Text(name));
    }
    ++g_NextUploadId;
    return id;
}

// Returns the id that the download's event carries as "id", or -1, with no event, when the player
// is not logged on.
double SteamLeaderboard_DownloadScores(const char* name, int32_t type, int32_t start, int32_t end) {
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("Download scores failed: must be logged on\n");
        return -1.0;
    }
    // Made before the board is looked up, because both ways need it: a direct send passes its id
    // on, and a queued request keeps the pointer. Its size is that of the whole result block,
    // which OnDownloaded insists on.
    HTTP_REQ_CONTEXT* context = new HTTP_REQ_CONTEXT(nullptr, static_cast<int32_t>(sizeof(SteamLeaderboardScores)),
                                                     SteamLeaderboard_DownloadProcess, nullptr, nullptr, false);
    const int32_t id = context->id;
    uint64_t board = 0;
    if (SteamLeaderboard_Find(Text(name), &board)) {
        SendDownload(board, type, start, end, id);
    } else {
        SteamLeaderboardRequest* request = new SteamLeaderboardRequest();
        Steam_CopyText(request->name, sizeof request->name, Text(name));
        request->context = context;
        request->type = type;
        request->start = start;
        request->end = end;
        QueueForBoard(request, Text(name));
    }
    return id;
}

// Puts a backslash before each quote and backslash, and cuts the result to fit. With size 4 the
// text a"b becomes a\" and the b is left out. Null text gives an empty result.
void SteamLeaderboard_EscapeText(char* destination, size_t size, const char* text) {
    if (!destination || size == 0) return;
    size_t out = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        const bool escape = *p == '"' || *p == '\\';
        // Counts an escaped character as two and keeps one byte for the terminator, so a cut never
        // leaves a lone backslash at the end.
        if (out + (escape ? 2 : 1) >= size) break;
        if (escape) destination[out++] = '\\';
        destination[out++] = *p;
    }
    destination[out] = '\0';
}
