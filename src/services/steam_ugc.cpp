// Steam workshop items: subscriptions and installs, item creation and updates, queries and content
// downloads. Requests answer their request id at once; their results come back as Steam events with
// that id. The folders of installed items become readable by the game's file functions.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/async_requests.h"
#include "data/ds_services.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/game_paths.h"
#include "platform/memory.h"
#include "platform/permitted_paths.h"
#include "platform/platform_state.h"
#include "platform/sandbox.h"
#include "services/steam.h"
#include "services/steam_internal.h"

namespace {

// Single bits of the value GetItemState returns, so they are tested with & and may be set
// together: 24 means both "needs update" and "downloading".
constexpr uint32_t kItemStateLegacy = 2;
constexpr uint32_t kItemStateNeedsUpdate = 8;
constexpr uint32_t kItemStateDownloading = 16;

// Makes an item's folder reachable for the game. It is called each time an item's install
// information is read, so the same folder may come here many times.
void SteamUGC_WhitelistFolder(const char* path, uint32_t state) {
    std::string folder = path;
    if (state & kItemStateLegacy) {
        // For a legacy item the client reports the path of a file and not of a folder, so the
        // directory that holds it is used. The returned text is ours to free.
        char* directory = Path_GetDirectory(path);
        folder = directory ? directory : "";
        CL_FREE(directory);
    }
    // A legacy path without a directory ends up empty here, and an empty folder must not reach the
    // list.
    if (folder.empty()) return;
    // The item's folder joins the places the game may write, as a file picked in a save dialog does; the
    // game's readers look there too (the save area's rule first), so its files also read.
    if (!FileWhitelist_CoversFolder(g_Platform.PermittedWritePaths, folder.c_str())) {
        // Reached only when no listed path covers the folder yet, which keeps the list from
        // growing with each repeated call.
        DebugConsole->Output("Adding Workshop Item to whitelist: %s\n", folder.c_str());
        FileWhitelist_Add(g_Platform.PermittedWritePaths, folder.c_str(), true);
    }
}

// Asks the client where an item is installed and lists that folder. An item that is subscribed but
// not installed yet has no install information and is passed over; OnItemInstalled brings it here
// later.
void SteamUGC_WhitelistItem(uint64_t id) {
    SteamUGCInterface* ugc = SteamUGCApi();
    if (!ugc) return;
    const uint32_t state = ugc->GetItemState(id);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[1024] = {};
    if (ugc->GetItemInstallInfo(id, &size, folder, sizeof folder, &stamp)) {
        // Ends the text within the array whatever the client wrote into it.
        folder[sizeof folder - 1] = '\0';
        SteamUGC_WhitelistFolder(folder, state);
    }
}

// Posts the short event shared by the subscribe, unsubscribe and install announcements. The id
// goes in as Int64 because a double holds whole numbers exactly only up to 2^53.
void PostItemEvent(const char* type, uint64_t id) {
    const int32_t map = SteamEvent_NewMap();
    DsMap_AddString(map, "event_type", type);
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(id));
    SteamEvent_Post(map);
}

// A result map's first pairs: "id", "event_type", "result".
int32_t BeginResult(int32_t id, const char* type, int32_t code, bool ioFailure) {
    const int32_t map = SteamEvent_NewMap();
    DsMap_AddReal(map, "id", id);
    DsMap_AddString(map, "event_type", type);
    // After an IO failure the code in the library's structure counts for nothing, so the script
    // gets 0, which differs from the code for success.
    DsMap_AddReal(map, "result", ioFailure ? 0 : code);
    return map;
}

// A fixed-size text field of a library structure, read no further than its size.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Copies an item's record into a map, both for a details answer and for each element of a query's
// result list. Ids and handles are 64 bits wide and go in as Int64, since a double would round
// large ones.
void SteamUGC_AddDetails(const SteamUGCDetails_t& d, int32_t map) {
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(d.publishedFileId));
    DsMap_AddReal(map, "result", d.result);
    DsMap_AddReal(map, "file_type", d.fileType);
    DsMap_AddReal(map, "creator_app_id", d.creatorAppId);
    DsMap_AddReal(map, "consumer_app_id", d.consumerAppId);
    DsMap_AddString(map, "title", Field(d.title, sizeof d.title).c_str());
    DsMap_AddString(map, "description", Field(d.description, sizeof d.description).c_str());
    DsMap_AddInt64(map, "steam_id_owner", static_cast<int64_t>(d.owner));
    DsMap_AddReal(map, "time_created", d.timeCreated);
    DsMap_AddReal(map, "time_updated", d.timeUpdated);
    DsMap_AddReal(map, "time_added_to_user_list", d.timeAddedToUserList);
    DsMap_AddReal(map, "visibility", d.visibility);
    DsMap_AddReal(map, "banned", d.banned ? 1 : 0);
    DsMap_AddReal(map, "accepted_for_use", d.acceptedForUse ? 1 : 0);
    DsMap_AddReal(map, "tags_truncated", d.tagsTruncated ? 1 : 0);
    DsMap_AddString(map, "tags", Field(d.tags, sizeof d.tags).c_str());
    DsMap_AddInt64(map, "handle_file", static_cast<int64_t>(d.file));
    DsMap_AddInt64(map, "handle_preview_file", static_cast<int64_t>(d.previewFile));
    DsMap_AddString(map, "filename", Field(d.fileName, sizeof d.fileName).c_str());
    DsMap_AddReal(map, "file_size", d.fileSize);
    DsMap_AddReal(map, "preview_file_size", d.previewFileSize);
    DsMap_AddString(map, "url", Field(d.url, sizeof d.url).c_str());
    DsMap_AddReal(map, "votes_up", d.votesUp);
    DsMap_AddReal(map, "votes_down", d.votesDown);
    DsMap_AddReal(map, "score", d.score);
    DsMap_AddReal(map, "num_children", d.numChildren);
    // The low 32 bits of a 64-bit Steam id are the account number: 76561197960265729 gives 1. The
    // value is stored signed, so account 3000000000 appears as -1294967296.
    DsMap_AddReal(map, "account_id_owner", static_cast<int32_t>(static_cast<uint32_t>(d.owner)));
}

// One outstanding request: its id, its call result, and what it posts when the result arrives. The
// object deletes itself after its result ran once.
template <class Data, int32_t Id>
class UGCRequest final : public SteamPendingRequest {
public:
    using Post = void (*)(UGCRequest* request, const Data* data, bool ioFailure);
    // The post function is fixed at construction, so the answer can be handled without any further
    // lookup. It must not delete the request, as OnResult does that.
    UGCRequest(int32_t id, Post post) : requestId(id), m_post(post) {}
    // May delete the object before it returns, so the caller must fill in the other fields first
    // and not touch the request afterwards.
    void Start(uint64_t call) {
        m_result.Set(call, this, &UGCRequest::OnResult);
        // A call that did not start never answers: nothing is kept for it.
        if (!m_result.Pending()) delete this;
    }
    void OnResult(Data* data, bool ioFailure) {
        m_post(this, data, ioFailure);
        delete this;
    }

    // The id the script was given when it made the request; the post functions put it into the
    // event as "id".
    int32_t requestId;
    // Used by downloads only: the name the script gave, kept to place the file and to repeat it in
    // the event.
    char destination[1024] = {};
    std::string download;  // where the client writes a content download, in our own folder

private:
    Post m_post;
    CCallResult<UGCRequest, Data, Id> m_result;
};

using DownloadRequest = UGCRequest<RemoteStorageDownloadUGCResult_t, steamcb::kDownloadUGCResult>;
using CreateRequest = UGCRequest<CreateItemResult_t, steamcb::kCreateItemResult>;
using SubmitRequest = UGCRequest<SubmitItemUpdateResult_t, steamcb::kSubmitItemUpdateResult>;
using SubscribeRequest = UGCRequest<RemoteStorageSubscribePublishedFileResult_t, steamcb::kSubscribeResult>;
using UnsubscribeRequest = UGCRequest<RemoteStorageUnsubscribePublishedFileResult_t, steamcb::kUnsubscribeResult>;
using DetailsRequest = UGCRequest<SteamUGCRequestUGCDetailsResult_t, steamcb::kUGCDetailsResult>;
using QueryRequest = UGCRequest<SteamUGCQueryCompleted_t, steamcb::kUGCQueryCompleted>;

// Finishes a download: moves the file from our own folder to the destination, then posts the
// event. The event's result is a success only when the file has reached its place as well.
void PostDownload(DownloadRequest* r, const RemoteStorageDownloadUGCResult_t* d, bool io) {
    int32_t code = d->result;
    if (!io && code == kSteamResultOk && !Steam_PlaceDownload(r->download, r->destination)) {
        DebugConsole->Output("steam_ugc_download: could not write %s\n", r->destination);
        // The client succeeded but the file did not get into the save folder, and the script must
        // not go looking for it there.
        code = kSteamResultFail;
    } else if (!r->download.empty()) {
        // Reached after a successful placing and after a failed transfer, so that nothing is left
        // behind in our folder. If no file is there, unlink just fails, and its result is not
        // needed.
        unlink(r->download.c_str());
    }
    const int32_t map = BeginResult(r->requestId, "ugc_download", code, io);
    DsMap_AddString(map, "original_filename", Field(d->fileName, sizeof d->fileName).c_str());
    DsMap_AddString(map, "dest_filename", r->destination);
    DsMap_AddInt64(map, "ugc_handle", static_cast<int64_t>(d->content));
    SteamEvent_Post(map);
}

// The new item's id in this event is what a script needs next, to start an update that gives the
// item its title and content.
void PostCreate(CreateRequest* r, const CreateItemResult_t* d, bool io) {
    const int32_t map = BeginResult(r->requestId, "ugc_create_item", d->result, io);
    DsMap_AddReal(map, "legal_agreement_required", d->legalAgreementRequired ? 1 : 0);
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(d->publishedFileId));
    SteamEvent_Post(map);
}

void PostSubmit(SubmitRequest* r, const SubmitItemUpdateResult_t* d, bool io) {
    const int32_t map = BeginResult(r->requestId, "ugc_update_item", d->result, io);
    DsMap_AddReal(map, "legal_agreement_required", d->legalAgreementRequired ? 1 : 0);
    SteamEvent_Post(map);
}

void PostSubscribe(SubscribeRequest* r, const RemoteStorageSubscribePublishedFileResult_t* d, bool io) {
    const int32_t map = BeginResult(r->requestId, "ugc_subscribe_item", d->result, io);
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(d->publishedFileId));
    SteamEvent_Post(map);
}

void PostUnsubscribe(UnsubscribeRequest* r, const RemoteStorageUnsubscribePublishedFileResult_t* d, bool io) {
    const int32_t map = BeginResult(r->requestId, "ugc_unsubscribe_item", d->result, io);
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(d->publishedFileId));
    SteamEvent_Post(map);
}

// Posts the answer for a single item. The details are added only for a success, so a script has to
// check "result" before it reads any of the other keys.
void PostDetails(DetailsRequest* r, const SteamUGCRequestUGCDetailsResult_t* d, bool io) {
    // Worked out in the same way as in BeginResult, so that the details are present exactly when
    // the event reports success.
    const int32_t result = io ? 0 : d->details.result;
    const int32_t map = BeginResult(r->requestId, "ugc_item_details", d->details.result, io);
    DsMap_AddReal(map, "cached_data", d->cached ? 1 : 0);
    if (result == kSteamResultOk) SteamUGC_AddDetails(d->details, map);
    SteamEvent_Post(map);
}

// Posts a query's answer with one map per item in "results_list", then gives the query back to the
// client. The list is missing when the query failed or returned no items.
void PostQuery(QueryRequest* r, const SteamUGCQueryCompleted_t* d, bool io) {
    const int32_t result = io ? 0 : d->result;
    const int32_t map = BeginResult(r->requestId, "ugc_query", d->result, io);
    DsMap_AddReal(map, "num_results", d->resultsReturned);
    DsMap_AddReal(map, "total_matching", d->totalMatching);
    DsMap_AddInt64(map, "ugc_query_handle", static_cast<int64_t>(d->query));
    DsMap_AddReal(map, "cached_data", d->cached ? 1 : 0);
    SteamUGCInterface* ugc = SteamUGCApi();
    if (result == kSteamResultOk && d->resultsReturned > 0 && ugc) {
        const int32_t list = DsList_Create();
        DsMap_AddList(map, "results_list", list);
        // The details record is large: one on the heap, with room for a longer record of the client,
        // reused for every index.
        std::vector<uint8_t> room(sizeof(SteamUGCDetails_t) + kSteamRecordSlack);
        SteamUGCDetails_t* details = reinterpret_cast<SteamUGCDetails_t*>(room.data());
        for (uint32_t i = 0; i < d->resultsReturned; ++i) {
            // Cleared for each index, so nothing of the previous item can show through in the next
            // one.
            std::fill(room.begin(), room.end(), 0);
            // An index the client cannot deliver is left out, so the list may be shorter than
            // "num_results".
            if (!ugc->GetQueryUGCResult(d->query, i, details)) continue;
            const int32_t item = DsMap_Create();
            SteamUGC_AddDetails(*details, item);
            DsList_AddMap(list, item);
        }
    }
    // Must come after the loop, because the results are read through this handle. It is released
    // after a failure too. The handle in the event therefore only tells a script which query was
    // answered and cannot be sent again.
    if (ugc) ugc->ReleaseQueryUGCRequest(d->query);
    SteamEvent_Post(map);
}

// Common path of the item requests: takes an id, makes the request object and starts the client's
// call. The arguments travel as a plain pointer because the lambdas capture nothing and so convert
// to function pointers. They may sit on the caller's stack, as the call is made before this
// returns.
template <class Request>
double StartRequest(typename Request::Post post, uint64_t (*call)(SteamUGCInterface*, void*), void* args) {
    SteamUGCInterface* ugc = SteamUGCApi();
    // Taken before the interface is checked, so the script gets a fresh id even without Steam,
    // though no event will follow then.
    const int32_t id = Async_TakeRequestId();
    if (!ugc) return id;
    Request* request = new Request(id, post);
    request->Start(call(ugc, args));
    return id;
}

// A destination name stays inside the save folder: no full path, no ".." part.
bool SafeDestination(const char* name) {
    // Null and empty names are refused here, so the code below can read the first character
    // freely.
    if (!name || !name[0] || name[0] == '/' || name[0] == '\\') return false;
    // Refuses a drive prefix such as "C:", which also names a place outside the save folder.
    if (strlen(name) > 1 && name[1] == ':') return false;
    const char* part = name;
    while (true) {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        if (!*end) return true;
        // Steps over the separator. Two slashes in a row give an empty part, which is harmless to
        // the check.
        part = end + 1;
    }
}

}  // namespace

// Subscriptions and installs of this game's items, announced by the client at any time.
class CUGCCallbacks {
public:
    // Registers for all three announcements at construction, so they can arrive from then on until
    // SteamUGC_Stop deletes the object.
    CUGCCallbacks() {
        m_subscribed.Register(this, &CUGCCallbacks::OnItemSubscribed);
        m_unsubscribed.Register(this, &CUGCCallbacks::OnItemUnsubscribed);
        m_installed.Register(this, &CUGCCallbacks::OnItemInstalled);
    }
    void OnItemSubscribed(RemoteStoragePublishedFileSubscribed_t* d) {
        // The client announces items of other games as well, so each handler compares the app id
        // first.
        if (d->appId != Steam_AppId()) return;
        DebugConsole->Output("Steam UGC - an item was subscribed (%ld)\n",
                             static_cast<long>(static_cast<uint32_t>(d->publishedFileId)));
        PostItemEvent("ugc_item_subscribed", d->publishedFileId);
    }
    void OnItemUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* d) {
        if (d->appId != Steam_AppId()) return;
        DebugConsole->Output("Steam UGC - an item was unsubscribed (%ld)\n",
                             static_cast<long>(static_cast<uint32_t>(d->publishedFileId)));
        PostItemEvent("ugc_item_unsubscribed", d->publishedFileId);
    }
    void OnItemInstalled(ItemInstalled_t* d) {
        if (d->appId != Steam_AppId()) return;
        DebugConsole->Output("SteamUGC - an item was installed (%x)\n", static_cast<uint32_t>(d->publishedFileId));
        // The folder is listed before the event is posted, so a script that reacts to the event
        // can open the item's files at once.
        SteamUGC_WhitelistItem(d->publishedFileId);
        PostItemEvent("ugc_item_installed", d->publishedFileId);
    }

private:
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t, steamcb::kPublishedFileSubscribed> m_subscribed;
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t, steamcb::kPublishedFileUnsubscribed>
        m_unsubscribed;
    CCallback<CUGCCallbacks, ItemInstalled_t, steamcb::kItemInstalled> m_installed;
};

// Starts listening, then lists the folders of items that are already subscribed, so a game can
// read them from its first step without asking for their install information.
void SteamUGC_Start() {
    Steam().ugc = new CUGCCallbacks();
    SteamUGCInterface* ugc = SteamUGCApi();
    const uint32_t count = ugc ? ugc->GetNumSubscribedItems() : 0;
    DebugConsole->Output("Found %d subscribed items\n", static_cast<int32_t>(count));
    // The count sizes an allocation, so it is held to 1048576 ids, which is 8 MiB. Past this line
    // the interface cannot be null, since without one the count is 0.
    if (count == 0 || count > (1u << 20)) return;
    std::vector<uint64_t> ids(count);
    // The client may fill in fewer ids than it counted a moment ago, and the min keeps a larger
    // answer from running past the vector.
    const uint32_t got = std::min(ugc->GetSubscribedItems(ids.data(), count), count);
    for (uint32_t i = 0; i < got; ++i) SteamUGC_WhitelistItem(ids[i]);
}

void SteamUGC_Stop() {
    delete Steam().ugc;
    Steam().ugc = nullptr;
}

// ---- requests ----

double SteamUGC_Download(uint64_t contentHandle, const char* destName) {
    // The name must lead into the save folder now (no link out of it on the way); the client writes
    // into a folder of our own, and the result moves the file into place by the save folder's handle.
    char resolved[kLoadSavePathSize] = {};
    // The path stays empty when the name is refused, when there is no save folder, or when the
    // name does not resolve, so one test below covers all three.
    if (SafeDestination(destName) && GetSavePrePend()[0]) LoadSave_ResolveWritePath(resolved, sizeof resolved, destName);
    std::string slot;
    // The order matters: a non-empty path proves that destName is not null before strlen reads it,
    // and the private slot is made only once the name has passed. The length limit leaves room for
    // the terminator in the request's 1024 bytes.
    if (!resolved[0] || strlen(destName) >= 1024 || !Steam_NewPrivateSlot(&slot)) {
        DebugConsole->Output("steam_ugc_download: refused destination %s\n", destName ? destName : "");
        return -1.0;
    }
    SteamRemoteStorageInterface* storage = SteamRemoteStorageApi();
    const int32_t id = Async_TakeRequestId();
    if (!storage) return id;
    DownloadRequest* request = new DownloadRequest(id, PostDownload);
    // Both fields are set before Start, which may delete the request when the client refuses the
    // call.
    Steam_CopyText(request->destination, sizeof request->destination, destName);
    request->download = slot + "/download";
    request->Start(storage->UGCDownloadToLocation(contentHandle, request->download.c_str(), 0));
    return id;
}

// Asks for a new, empty item. Its id arrives in the "ugc_create_item" event and not as the return
// value, which is the request id.
double SteamUGC_CreateItem(uint32_t consumerAppId, int32_t fileType) {
    // Packs the arguments for the void pointer of StartRequest; the lambda casts it back to the
    // same type.
    struct A { uint32_t app; int32_t type; } a{consumerAppId, fileType};
    return StartRequest<CreateRequest>(
        PostCreate, [](SteamUGCInterface* u, void* p) { auto* x = static_cast<A*>(p); return u->CreateItem(x->app, x->type); },
        &a);
}

// Sends off the changes gathered on an update handle. A null note is replaced by an empty one.
double SteamUGC_SubmitItemUpdate(uint64_t updateHandle, const char* changeNote) {
    struct A { uint64_t handle; const char* note; } a{updateHandle, changeNote ? changeNote : ""};
    return StartRequest<SubmitRequest>(
        PostSubmit,
        [](SteamUGCInterface* u, void* p) { auto* x = static_cast<A*>(p); return u->SubmitItemUpdate(x->handle, x->note); },
        &a);
}

// A single argument needs no struct: the address of the parameter itself is passed and read before
// this function returns.
double SteamUGC_SubscribeItem(uint64_t publishedFileId) {
    return StartRequest<SubscribeRequest>(
        PostSubscribe, [](SteamUGCInterface* u, void* p) { return u->SubscribeItem(*static_cast<uint64_t*>(p)); },
        &publishedFileId);
}

double SteamUGC_UnsubscribeItem(uint64_t publishedFileId) {
    return StartRequest<UnsubscribeRequest>(
        PostUnsubscribe, [](SteamUGCInterface* u, void* p) { return u->UnsubscribeItem(*static_cast<uint64_t*>(p)); },
        &publishedFileId);
}

// The "cached_data" key of the event tells whether the answer came from the client's cache, which
// the maximum age in seconds allows for.
double SteamUGC_RequestItemDetails(uint64_t publishedFileId, uint32_t maxAgeSeconds) {
    struct A { uint64_t id; uint32_t age; } a{publishedFileId, maxAgeSeconds};
    return StartRequest<DetailsRequest>(
        PostDetails,
        [](SteamUGCInterface* u, void* p) { auto* x = static_cast<A*>(p); return u->RequestUGCDetails(x->id, x->age); },
        &a);
}

// Sends a query made by one of the create functions. Its filters must be set before this, and the
// handle is used up by it, because PostQuery releases it once the answer has come.
double SteamUGC_SendQuery(uint64_t queryHandle) {
    return StartRequest<QueryRequest>(
        PostQuery, [](SteamUGCInterface* u, void* p) { return u->SendQueryUGCRequest(*static_cast<uint64_t*>(p)); },
        &queryHandle);
}

// ---- item updates ----

uint64_t SteamUGC_StartItemUpdate(uint32_t consumerAppId, uint64_t publishedFileId) {
    SteamUGCInterface* ugc = SteamUGCApi();
    return ugc ? ugc->StartItemUpdate(consumerAppId, publishedFileId) : 0;
}

namespace {
const char* Text(const char* text) { return text ? text : ""; }
// Runs f with the workshop interface and gives the script 1 when the client accepted the call, or
// 0 when it refused or there is no interface.
template <class F>
double WithUGC(F f) {
    SteamUGCInterface* ugc = SteamUGCApi();
    return ugc && f(ugc) ? 1.0 : 0.0;
}
}  // namespace

double SteamUGC_SetItemTitle(uint64_t handle, const char* text) {
    return WithUGC([&](auto* u) { return u->SetItemTitle(handle, Text(text)); });
}
double SteamUGC_SetItemDescription(uint64_t handle, const char* text) {
    return WithUGC([&](auto* u) { return u->SetItemDescription(handle, Text(text)); });
}
double SteamUGC_SetItemVisibility(uint64_t handle, int32_t visibility) {
    return WithUGC([&](auto* u) { return u->SetItemVisibility(handle, visibility); });
}
// The array goes to the client as it is, so count must not exceed the number of strings in tags.
double SteamUGC_SetItemTags(uint64_t handle, const char* const* tags, int32_t count) {
    return WithUGC([&](auto* u) { return u->SetItemTags(handle, tags, count); });
}

// The client uploads the content and the preview later, by name: it gets private copies made now,
// read beneath the folders' handles.
double SteamUGC_SetItemContent(uint64_t handle, const char* folderName) {
    std::string copy, path;
    // Copying first means later changes the game makes in its folder do not reach the upload. Only
    // the copy is handed to the client; path serves the log.
    if (Steam_PrivateCopyOfFolder(Text(folderName), &copy, &path) != SteamLocalRead::kRead) {
        DebugConsole->Output("ERROR:failed to find content directory %s\n", Text(folderName));
        return 0.0;
    }
    DebugConsole->Output("Found content directory: %s\n", path.c_str());
    SteamUGCInterface* ugc = SteamUGCApi();
    const int32_t result = ugc && ugc->SetItemContent(handle, copy.c_str()) ? 1 : 0;
    DebugConsole->Output("SetItemContent result=%d\n", result);
    return result;
}

// Works like SteamUGC_SetItemContent, but for a single file. A file that cannot be read ends here
// with 0, before the client is asked.
double SteamUGC_SetItemPreview(uint64_t handle, const char* fileName) {
    std::string copy, path;
    if (Steam_PrivateCopyOfFile(fileName, &copy, &path) != SteamLocalRead::kRead) {
        DebugConsole->Output("ERROR:failed to find preview file %s\n", Text(fileName));
        return 0.0;
    }
    DebugConsole->Output("found preview file: %s\n", path.c_str());
    SteamUGCInterface* ugc = SteamUGCApi();
    const int32_t result = ugc && ugc->SetItemPreview(handle, copy.c_str()) ? 1 : 0;
    DebugConsole->Output("SetItemPreview result=%d\n", result);
    return result;
}

// Writes the state of an update into the script's map. It returns 1 in every case, so
// "status_code" is what tells the states apart. A negative map index asks for nothing to be
// written.
double SteamUGC_GetItemUpdateProgress(uint64_t handle, int32_t mapIndex) {
    // Indexed by the client's status code, so the order must not change: code 3 is
    // "UploadingContent". Codes outside 0 to 5 give "unknown".
    static constexpr const char* kStatus[] = {"Invalid",           "PreparingConfig",      "PreparingContent",
                                              "UploadingContent",  "UploadingPreviewFile", "CommittingChanges"};
    SteamUGCInterface* ugc = SteamUGCApi();
    uint64_t processed = 0, total = 0;
    const int32_t status = ugc ? ugc->GetItemUpdateProgress(handle, &processed, &total) : 0;
    if (mapIndex >= 0) {
        // The map is emptied first, so no key from an earlier call is left in it.
        DsMap_Clear(mapIndex);
        DsMap_AddReal(mapIndex, "status_code", status);
        DsMap_AddString(mapIndex, "status_string", status >= 0 && status <= 5 ? kStatus[status] : "unknown");
        // Byte counts go in as doubles, which are exact up to 2^53 and so suffice for file sizes.
        DsMap_AddReal(mapIndex, "bytes_processed", static_cast<double>(processed));
        DsMap_AddReal(mapIndex, "bytes_total", static_cast<double>(total));
    }
    return 1.0;
}

// ---- subscribed and installed items ----

double SteamUGC_GetNumSubscribedItems() {
    SteamUGCInterface* ugc = SteamUGCApi();
    return ugc ? static_cast<double>(ugc->GetNumSubscribedItems()) : 0.0;
}

// Fills the script's list with the ids of the subscribed items and returns how many were added.
double SteamUGC_GetSubscribedItems(int32_t listIndex) {
    if (listIndex < 0) return 0.0;
    // Happens before the client is asked, so the list is empty, and not out of date, when this
    // returns 0.
    DsList_Clear(listIndex);
    SteamUGCInterface* ugc = SteamUGCApi();
    const uint32_t count = ugc ? ugc->GetNumSubscribedItems() : 0;
    // The same limit as in SteamUGC_Start, for the same allocation. A count of 0 also stands for a
    // missing interface, so ugc can be used below.
    if (count == 0 || count > (1u << 20)) return 0.0;
    std::vector<uint64_t> ids(count);
    const uint32_t got = std::min(ugc->GetSubscribedItems(ids.data(), count), count);
    for (uint32_t i = 0; i < got; ++i) DsList_AddInt64(listIndex, static_cast<int64_t>(ids[i]));
    return got;
}

// Tells where an item is installed, and also opens that folder to the game, as SteamUGC_Start and
// the install callback do.
double SteamUGC_GetItemInstallInfo(uint64_t publishedFileId, int32_t mapIndex) {
    SteamUGCInterface* ugc = SteamUGCApi();
    const uint32_t state = ugc ? ugc->GetItemState(publishedFileId) : 0;
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[512] = {};
    const bool ok = ugc && ugc->GetItemInstallInfo(publishedFileId, &size, folder, sizeof folder, &stamp);
    folder[sizeof folder - 1] = '\0';
    if (mapIndex >= 0) {
        // Without install information the map stays empty, so a script cannot take the data of an
        // earlier item for this one.
        DsMap_Clear(mapIndex);
        if (ok) {
            DsMap_AddReal(mapIndex, "size_on_disk", static_cast<double>(size));
            DsMap_AddReal(mapIndex, "legacy_item", (state & kItemStateLegacy) ? 1 : 0);
            DsMap_AddString(mapIndex, "folder", folder);
        }
    }
    // Done even when no map was given. The state is needed because a legacy item's path names a
    // file.
    if (ok) SteamUGC_WhitelistFolder(folder, state);
    return ok ? 1.0 : 0.0;
}

// Reports how far an item's download has come. The two flags come from the state bits, but the map
// is filled only when the client has download information for the item.
double SteamUGC_GetItemUpdateInfo(uint64_t publishedFileId, int32_t mapIndex) {
    SteamUGCInterface* ugc = SteamUGCApi();
    uint64_t downloaded = 0, total = 0;
    const bool ok = ugc && ugc->GetItemDownloadInfo(publishedFileId, &downloaded, &total);
    const uint32_t state = ugc ? ugc->GetItemState(publishedFileId) : 0;
    if (mapIndex >= 0) {
        DsMap_Clear(mapIndex);
        if (ok) {
            // A state of 8 gives "needs_update" 1 and "is_downloading" 0, and a state of 24 gives
            // 1 for both.
            DsMap_AddReal(mapIndex, "needs_update", (state & kItemStateNeedsUpdate) ? 1 : 0);
            DsMap_AddReal(mapIndex, "is_downloading", (state & kItemStateDownloading) ? 1 : 0);
            DsMap_AddReal(mapIndex, "bytes_downloaded", static_cast<double>(downloaded));
            DsMap_AddReal(mapIndex, "bytes_total", static_cast<double>(total));
        }
    }
    return ok ? 1.0 : 0.0;
}

// ---- queries ----

uint64_t SteamUGC_CreateQueryUser(int32_t listType, int32_t matchingType, int32_t sortOrder, uint32_t page) {
    SteamUGCInterface* ugc = SteamUGCApi();
    if (!ugc) return 0;
    // The query wants the 32-bit account number and not the whole Steam id, so the cast keeps the
    // low half.
    const uint32_t account = static_cast<uint32_t>(static_cast<uint64_t>(SteamUser_GetSteamId()));
    // Passes 0 as the creator app and this game as the consumer app. The Ex variant lets the
    // script choose both, and the account too.
    return ugc->CreateQueryUserUGCRequest(account, listType, matchingType, sortOrder, 0, Steam_AppId(), page);
}

uint64_t SteamUGC_CreateQueryUserEx(int32_t listType, int32_t matchingType, int32_t sortOrder, uint32_t page,
                                    uint32_t accountId, uint32_t creatorAppId, uint32_t consumerAppId) {
    SteamUGCInterface* ugc = SteamUGCApi();
    return ugc ? ugc->CreateQueryUserUGCRequest(accountId, listType, matchingType, sortOrder, creatorAppId,
                                                consumerAppId, page)
               : 0;
}

// The counterpart of SteamUGC_CreateQueryUser for the items of all users, with the same fixed
// choice of apps.
uint64_t SteamUGC_CreateQueryAll(int32_t queryType, int32_t matchingType, uint32_t page) {
    SteamUGCInterface* ugc = SteamUGCApi();
    return ugc ? ugc->CreateQueryAllUGCRequest(queryType, matchingType, 0, Steam_AppId(), page) : 0;
}

uint64_t SteamUGC_CreateQueryAllEx(int32_t queryType, int32_t matchingType, uint32_t page, uint32_t creatorAppId,
                                   uint32_t consumerAppId) {
    SteamUGCInterface* ugc = SteamUGCApi();
    return ugc ? ugc->CreateQueryAllUGCRequest(queryType, matchingType, creatorAppId, consumerAppId, page) : 0;
}

// This and the functions below change a query that has not been sent yet, and each returns 1 only
// when the client accepted the setting. A null text is passed on as an empty one.
double SteamUGC_QuerySetCloudFileNameFilter(uint64_t query, const char* text) {
    return WithUGC([&](auto* u) { return u->SetCloudFileNameFilter(query, Text(text)); });
}
// Decides how several required tags combine: with true an item needs only one of them, otherwise
// all of them.
double SteamUGC_QuerySetMatchAnyTag(uint64_t query, bool any) {
    return WithUGC([&](auto* u) { return u->SetMatchAnyTag(query, any); });
}
double SteamUGC_QuerySetSearchText(uint64_t query, const char* text) {
    return WithUGC([&](auto* u) { return u->SetSearchText(query, Text(text)); });
}
double SteamUGC_QuerySetRankedByTrendDays(uint64_t query, uint32_t days) {
    return WithUGC([&](auto* u) { return u->SetRankedByTrendDays(query, days); });
}
double SteamUGC_QueryAddRequiredTag(uint64_t query, const char* tag) {
    return WithUGC([&](auto* u) { return u->AddRequiredTag(query, Text(tag)); });
}
double SteamUGC_QueryAddExcludedTag(uint64_t query, const char* tag) {
    return WithUGC([&](auto* u) { return u->AddExcludedTag(query, Text(tag)); });
}
double SteamUGC_QuerySetReturnLongDescription(uint64_t query, bool on) {
    return WithUGC([&](auto* u) { return u->SetReturnLongDescription(query, on); });
}
double SteamUGC_QuerySetReturnTotalOnly(uint64_t query, bool on) {
    return WithUGC([&](auto* u) { return u->SetReturnTotalOnly(query, on); });
}
// Lets the client answer from its cache when the stored answer is no older than the given number
// of seconds. The "ugc_query" event shows under "cached_data" whether it did.
double SteamUGC_QuerySetAllowCachedResponse(uint64_t query, uint32_t maxAgeSeconds) {
    return WithUGC([&](auto* u) { return u->SetAllowCachedResponse(query, maxAgeSeconds); });
}
