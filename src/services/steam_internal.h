// What the Steam layer's files share: the callback templates, the interface accessors, the event
// convention, and the start and stop of each part.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/services_state.h"
#include "services/steam_interfaces.h"

constexpr int32_t kSteamEventSubtype = 69;

inline SteamState& Steam() { return g_Services.steam; }
inline const SteamFlatApi& SteamFlat() { return Steam().api; }

// The library's interfaces. A pointer to one of these classes is the library's handle of that interface:
// it is only handed back to the library's entry points, never read through. Each method is the flat entry
// point of the same name with the handle first.
#define CL_STEAM_CALL(symbol, ...) SteamFlat().SteamAPI_##symbol(this __VA_OPT__(, ) __VA_ARGS__)
class SteamFriendsInterface {
public:
    SteamFriendsInterface() = delete;
    void ActivateGameOverlay(const char* dialog) { CL_STEAM_CALL(ISteamFriends_ActivateGameOverlay, dialog); }
    // Mode 0: the overlay's own browser, as a modal page.
    void ActivateGameOverlayToWebPage(const char* url) { CL_STEAM_CALL(ISteamFriends_ActivateGameOverlayToWebPage, url, 0); }
    void ActivateGameOverlayToUser(const char* dialog, uint64_t user) {
        CL_STEAM_CALL(ISteamFriends_ActivateGameOverlayToUser, dialog, user);
    }
    void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) {
        CL_STEAM_CALL(ISteamFriends_ActivateGameOverlayToStore, appId, flag);
    }
    const char* GetPersonaName() { return CL_STEAM_CALL(ISteamFriends_GetPersonaName); }
    // True when the name is not known yet and a request went out.
    bool RequestUserInformation(uint64_t user, bool nameOnly) {
        return CL_STEAM_CALL(ISteamFriends_RequestUserInformation, user, nameOnly);
    }
    const char* GetFriendPersonaName(uint64_t user) { return CL_STEAM_CALL(ISteamFriends_GetFriendPersonaName, user); }
};

class SteamUtilsInterface {
public:
    SteamUtilsInterface() = delete;
    void SetWarningMessageHook(SteamWarningHook hook) { CL_STEAM_CALL(ISteamUtils_SetWarningMessageHook, hook); }
    bool IsOverlayEnabled() { return CL_STEAM_CALL(ISteamUtils_IsOverlayEnabled); }
    uint32_t GetAppID() { return CL_STEAM_CALL(ISteamUtils_GetAppID); }
};

class SteamAppsInterface {
public:
    SteamAppsInterface() = delete;
    const char* GetCurrentGameLanguage() { return CL_STEAM_CALL(ISteamApps_GetCurrentGameLanguage); }
    const char* GetAvailableGameLanguages() { return CL_STEAM_CALL(ISteamApps_GetAvailableGameLanguages); }
};

class SteamUserInterface {
public:
    SteamUserInterface() = delete;
    bool BLoggedOn() { return CL_STEAM_CALL(ISteamUser_BLoggedOn); }
    uint64_t GetSteamID() { return CL_STEAM_CALL(ISteamUser_GetSteamID); }
};

class SteamRemoteStorageInterface {
public:
    SteamRemoteStorageInterface() = delete;
    bool IsCloudEnabledForApp() { return CL_STEAM_CALL(ISteamRemoteStorage_IsCloudEnabledForApp); }
    bool IsCloudEnabledForAccount() { return CL_STEAM_CALL(ISteamRemoteStorage_IsCloudEnabledForAccount); }
    bool FilePersisted(const char* name) { return CL_STEAM_CALL(ISteamRemoteStorage_FilePersisted, name); }
    bool GetQuota(uint64_t* total, uint64_t* available) {
        return CL_STEAM_CALL(ISteamRemoteStorage_GetQuota, total, available);
    }
    bool FileForget(const char* name) { return CL_STEAM_CALL(ISteamRemoteStorage_FileForget, name); }
    bool FileWrite(const char* name, const void* data, int32_t size) {
        return CL_STEAM_CALL(ISteamRemoteStorage_FileWrite, name, data, size);
    }
    bool SetSyncPlatforms(const char* name, uint32_t platforms) {
        return CL_STEAM_CALL(ISteamRemoteStorage_SetSyncPlatforms, name, platforms);
    }
    bool FileExists(const char* name) { return CL_STEAM_CALL(ISteamRemoteStorage_FileExists, name); }
    int32_t GetFileSize(const char* name) { return CL_STEAM_CALL(ISteamRemoteStorage_GetFileSize, name); }
    // Bytes read into data, at most size.
    int32_t FileRead(const char* name, void* data, int32_t size) {
        return CL_STEAM_CALL(ISteamRemoteStorage_FileRead, name, data, size);
    }
    bool FileDelete(const char* name) { return CL_STEAM_CALL(ISteamRemoteStorage_FileDelete, name); }
    uint64_t FileShare(const char* name) { return CL_STEAM_CALL(ISteamRemoteStorage_FileShare, name); }
    uint64_t PublishWorkshopFile(const char* file, const char* preview, uint32_t appId, const char* title,
                                 const char* description, int32_t visibility, const SteamParamStringArray_t* tags,
                                 int32_t fileType) {
        return CL_STEAM_CALL(ISteamRemoteStorage_PublishWorkshopFile, file, preview, appId, title, description,
                             visibility, tags, fileType);
    }
    uint64_t UGCDownloadToLocation(uint64_t content, const char* location, uint32_t priority) {
        return CL_STEAM_CALL(ISteamRemoteStorage_UGCDownloadToLocation, content, location, priority);
    }
};

class SteamScreenshotsInterface {
public:
    SteamScreenshotsInterface() = delete;
    void HookScreenshots(bool hook) { CL_STEAM_CALL(ISteamScreenshots_HookScreenshots, hook); }
    uint32_t AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width, int32_t height) {
        return CL_STEAM_CALL(ISteamScreenshots_AddScreenshotToLibrary, file, thumbnail, width, height);
    }
};

class SteamUGCInterface {
public:
    SteamUGCInterface() = delete;
    uint32_t GetNumSubscribedItems() { return CL_STEAM_CALL(ISteamUGC_GetNumSubscribedItems); }
    // Ids written, at most max.
    uint32_t GetSubscribedItems(uint64_t* ids, uint32_t max) { return CL_STEAM_CALL(ISteamUGC_GetSubscribedItems, ids, max); }
    uint32_t GetItemState(uint64_t id) { return CL_STEAM_CALL(ISteamUGC_GetItemState, id); }
    bool GetItemInstallInfo(uint64_t id, uint64_t* size, char* folder, uint32_t folderSize, uint32_t* timeStamp) {
        return CL_STEAM_CALL(ISteamUGC_GetItemInstallInfo, id, size, folder, folderSize, timeStamp);
    }
    uint64_t CreateItem(uint32_t consumerAppId, int32_t fileType) {
        return CL_STEAM_CALL(ISteamUGC_CreateItem, consumerAppId, fileType);
    }
    uint64_t SubmitItemUpdate(uint64_t update, const char* changeNote) {
        return CL_STEAM_CALL(ISteamUGC_SubmitItemUpdate, update, changeNote);
    }
    uint64_t SubscribeItem(uint64_t id) { return CL_STEAM_CALL(ISteamUGC_SubscribeItem, id); }
    uint64_t UnsubscribeItem(uint64_t id) { return CL_STEAM_CALL(ISteamUGC_UnsubscribeItem, id); }
    uint64_t RequestUGCDetails(uint64_t id, uint32_t maxAgeSeconds) {
        return CL_STEAM_CALL(ISteamUGC_RequestUGCDetails, id, maxAgeSeconds);
    }
    uint64_t SendQueryUGCRequest(uint64_t query) { return CL_STEAM_CALL(ISteamUGC_SendQueryUGCRequest, query); }
    uint64_t StartItemUpdate(uint32_t consumerAppId, uint64_t id) {
        return CL_STEAM_CALL(ISteamUGC_StartItemUpdate, consumerAppId, id);
    }
    bool SetItemTitle(uint64_t update, const char* title) { return CL_STEAM_CALL(ISteamUGC_SetItemTitle, update, title); }
    bool SetItemDescription(uint64_t update, const char* description) {
        return CL_STEAM_CALL(ISteamUGC_SetItemDescription, update, description);
    }
    bool SetItemVisibility(uint64_t update, int32_t visibility) {
        return CL_STEAM_CALL(ISteamUGC_SetItemVisibility, update, visibility);
    }
    bool SetItemTags(uint64_t update, const char* const* tags, int32_t count) {
        const SteamParamStringArray_t list{tags, count};
        return CL_STEAM_CALL(ISteamUGC_SetItemTags, update, &list, false);
    }
    bool SetItemContent(uint64_t update, const char* folder) { return CL_STEAM_CALL(ISteamUGC_SetItemContent, update, folder); }
    bool SetItemPreview(uint64_t update, const char* file) { return CL_STEAM_CALL(ISteamUGC_SetItemPreview, update, file); }
    int32_t GetItemUpdateProgress(uint64_t update, uint64_t* processed, uint64_t* total) {
        return CL_STEAM_CALL(ISteamUGC_GetItemUpdateProgress, update, processed, total);
    }
    bool GetItemDownloadInfo(uint64_t id, uint64_t* downloaded, uint64_t* total) {
        return CL_STEAM_CALL(ISteamUGC_GetItemDownloadInfo, id, downloaded, total);
    }
    uint64_t CreateQueryUserUGCRequest(uint32_t accountId, int32_t listType, int32_t matchingType, int32_t sortOrder,
                                       uint32_t creatorAppId, uint32_t consumerAppId, uint32_t page) {
        return CL_STEAM_CALL(ISteamUGC_CreateQueryUserUGCRequest, accountId, listType, matchingType, sortOrder,
                             creatorAppId, consumerAppId, page);
    }
    uint64_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, uint32_t creatorAppId,
                                      uint32_t consumerAppId, uint32_t page) {
        return CL_STEAM_CALL(ISteamUGC_CreateQueryAllUGCRequestPage, queryType, matchingType, creatorAppId,
                             consumerAppId, page);
    }
    bool SetCloudFileNameFilter(uint64_t query, const char* name) {
        return CL_STEAM_CALL(ISteamUGC_SetCloudFileNameFilter, query, name);
    }
    bool SetMatchAnyTag(uint64_t query, bool any) { return CL_STEAM_CALL(ISteamUGC_SetMatchAnyTag, query, any); }
    bool SetSearchText(uint64_t query, const char* text) { return CL_STEAM_CALL(ISteamUGC_SetSearchText, query, text); }
    bool SetRankedByTrendDays(uint64_t query, uint32_t days) {
        return CL_STEAM_CALL(ISteamUGC_SetRankedByTrendDays, query, days);
    }
    bool AddRequiredTag(uint64_t query, const char* tag) { return CL_STEAM_CALL(ISteamUGC_AddRequiredTag, query, tag); }
    bool AddExcludedTag(uint64_t query, const char* tag) { return CL_STEAM_CALL(ISteamUGC_AddExcludedTag, query, tag); }
    bool SetReturnLongDescription(uint64_t query, bool on) {
        return CL_STEAM_CALL(ISteamUGC_SetReturnLongDescription, query, on);
    }
    bool SetReturnTotalOnly(uint64_t query, bool on) { return CL_STEAM_CALL(ISteamUGC_SetReturnTotalOnly, query, on); }
    bool SetAllowCachedResponse(uint64_t query, uint32_t maxAgeSeconds) {
        return CL_STEAM_CALL(ISteamUGC_SetAllowCachedResponse, query, maxAgeSeconds);
    }
    // details must have kSteamRecordSlack bytes of room after the record.
    bool GetQueryUGCResult(uint64_t query, uint32_t index, SteamUGCDetails_t* details) {
        return CL_STEAM_CALL(ISteamUGC_GetQueryUGCResult, query, index, details);
    }
    bool ReleaseQueryUGCRequest(uint64_t query) { return CL_STEAM_CALL(ISteamUGC_ReleaseQueryUGCRequest, query); }
};

class SteamUserStatsInterface {
public:
    SteamUserStatsInterface() = delete;
    bool RequestCurrentStats() { return CL_STEAM_CALL(ISteamUserStats_RequestCurrentStats); }
    bool StoreStats() { return CL_STEAM_CALL(ISteamUserStats_StoreStats); }
    bool SetAchievement(const char* name) { return CL_STEAM_CALL(ISteamUserStats_SetAchievement, name); }
    bool GetAchievement(const char* name, bool* achieved) {
        return CL_STEAM_CALL(ISteamUserStats_GetAchievement, name, achieved);
    }
    bool ClearAchievement(const char* name) { return CL_STEAM_CALL(ISteamUserStats_ClearAchievement, name); }
    bool SetStatInt32(const char* name, int32_t value) { return CL_STEAM_CALL(ISteamUserStats_SetStatInt32, name, value); }
    bool SetStatFloat(const char* name, float value) { return CL_STEAM_CALL(ISteamUserStats_SetStatFloat, name, value); }
    bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) {
        return CL_STEAM_CALL(ISteamUserStats_UpdateAvgRateStat, name, countThisSession, sessionLength);
    }
    bool GetStatInt32(const char* name, int32_t* value) { return CL_STEAM_CALL(ISteamUserStats_GetStatInt32, name, value); }
    bool GetStatFloat(const char* name, float* value) { return CL_STEAM_CALL(ISteamUserStats_GetStatFloat, name, value); }
    bool ResetAllStats(bool achievementsToo) { return CL_STEAM_CALL(ISteamUserStats_ResetAllStats, achievementsToo); }
    uint64_t FindLeaderboard(const char* name) { return CL_STEAM_CALL(ISteamUserStats_FindLeaderboard, name); }
    uint64_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) {
        return CL_STEAM_CALL(ISteamUserStats_FindOrCreateLeaderboard, name, sortMethod, displayType);
    }
    const char* GetLeaderboardName(uint64_t board) { return CL_STEAM_CALL(ISteamUserStats_GetLeaderboardName, board); }
    uint64_t UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                    int32_t detailCount) {
        return CL_STEAM_CALL(ISteamUserStats_UploadLeaderboardScore, board, method, score, details, detailCount);
    }
    uint64_t DownloadLeaderboardEntries(uint64_t board, int32_t type, int32_t start, int32_t end) {
        return CL_STEAM_CALL(ISteamUserStats_DownloadLeaderboardEntries, board, type, start, end);
    }
    bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, LeaderboardEntry_t* entry, int32_t* details,
                                       int32_t maxDetails) {
        return CL_STEAM_CALL(ISteamUserStats_GetDownloadedLeaderboardEntry, entries, index, entry, details, maxDetails);
    }
};
#undef CL_STEAM_CALL

// The accessors are asked afresh before every call; each answers null without a library.
template <class Interface>
Interface* SteamInterface(void* (*accessor)()) {
    return accessor ? static_cast<Interface*>(accessor()) : nullptr;
}
inline SteamFriendsInterface* SteamFriendsApi() {
    return SteamInterface<SteamFriendsInterface>(SteamFlat().SteamAPI_SteamFriends_v017);
}
inline SteamUtilsInterface* SteamUtilsApi() { return SteamInterface<SteamUtilsInterface>(SteamFlat().SteamAPI_SteamUtils_v010); }
inline SteamAppsInterface* SteamAppsApi() { return SteamInterface<SteamAppsInterface>(SteamFlat().SteamAPI_SteamApps_v008); }
inline SteamUserInterface* SteamUserApi() { return SteamInterface<SteamUserInterface>(SteamFlat().SteamAPI_SteamUser_v023); }
inline SteamRemoteStorageInterface* SteamRemoteStorageApi() {
    return SteamInterface<SteamRemoteStorageInterface>(SteamFlat().SteamAPI_SteamRemoteStorage_v016);
}
inline SteamScreenshotsInterface* SteamScreenshotsApi() {
    return SteamInterface<SteamScreenshotsInterface>(SteamFlat().SteamAPI_SteamScreenshots_v003);
}
inline SteamUserStatsInterface* SteamUserStatsApi() {
    return SteamInterface<SteamUserStatsInterface>(SteamFlat().SteamAPI_SteamUserStats_v012);
}
inline SteamUGCInterface* SteamUGCApi() { return SteamInterface<SteamUGCInterface>(SteamFlat().SteamAPI_SteamUGC_v020); }

// Our callback objects, registered with the layer's own dispatch (never with the library).
void Steam_RegisterCallback(CCallbackBase* callback, int32_t id);
void Steam_UnregisterCallback(CCallbackBase* callback);
void Steam_RegisterCallResult(CCallbackBase* callback, uint64_t call);
void Steam_UnregisterCallResult(CCallbackBase* callback, uint64_t call);
// The names of every entry point the layer resolves, in order.
const char* const* Steam_EntryPointNames(size_t* count);

// The game's app id as the utils interface reports it (0 without one).
uint32_t Steam_AppId();
bool Steam_LoggedOn();

// A broadcast callback: registered for its id with the owner's handler.
template <class Owner, class Data, int32_t Id>
class CCallback final : public CCallbackBase {
public:
    using Handler = void (Owner::*)(Data*);
    CCallback() { callbackId = Id; }
    CCallback(Owner* owner, Handler handler) : CCallback() { Register(owner, handler); }
    ~CCallback() { Unregister(); }

    void Register(Owner* owner, Handler handler) {
        if (!owner || !handler) return;
        if (flags & kRegistered) Unregister();
        m_owner = owner;
        m_handler = handler;
        Steam_RegisterCallback(this, Id);
    }
    void Unregister() {
        if (flags & kRegistered) Steam_UnregisterCallback(this);
    }
    void RunResult(void* data, bool, uint64_t) override { (m_owner->*m_handler)(static_cast<Data*>(data)); }
    void Run(void* data) override { (m_owner->*m_handler)(static_cast<Data*>(data)); }
    int32_t DataSize() override { return static_cast<int32_t>(sizeof(Data)); }

private:
    Owner* m_owner = nullptr;
    Handler m_handler = nullptr;
};

// The result of one asynchronous call: acts once, for the call handle it was set with.
template <class Owner, class Data, int32_t Id>
class CCallResult final : public CCallbackBase {
public:
    using Handler = void (Owner::*)(Data*, bool);
    CCallResult() { callbackId = Id; }
    ~CCallResult() { Cancel(); }

    // A call handle of 0 (the interface did not start the call) registers nothing.
    void Set(uint64_t call, Owner* owner, Handler handler) {
        Cancel();
        m_call = call;
        m_owner = owner;
        m_handler = handler;
        if (call != 0) Steam_RegisterCallResult(this, call);
    }
    void Cancel() {
        if (m_call != 0) Steam_UnregisterCallResult(this, m_call);
        m_call = 0;
    }
    bool Pending() const { return m_call != 0; }
    // The handler may delete the object that holds this member: nothing is touched after it.
    void RunResult(void* data, bool ioFailure, uint64_t call) override {
        if (call != m_call) return;
        m_call = 0;
        (m_owner->*m_handler)(static_cast<Data*>(data), ioFailure);
    }
    void Run(void* data) override {
        m_call = 0;
        (m_owner->*m_handler)(static_cast<Data*>(data), false);
    }
    int32_t DataSize() override { return static_cast<int32_t>(sizeof(Data)); }

private:
    uint64_t m_call = 0;
    Owner* m_owner = nullptr;
    Handler m_handler = nullptr;
};

// A request object that lives until its result arrived once; the layer frees those still waiting at
// shut-down (their call results unregister as they go).
class SteamPendingRequest {
public:
    SteamPendingRequest();
    virtual ~SteamPendingRequest();
    SteamPendingRequest(const SteamPendingRequest&) = delete;
    SteamPendingRequest& operator=(const SteamPendingRequest&) = delete;
};

// ---- events ----
// An empty event map; pairs are added in the order the event lists them.
int32_t SteamEvent_NewMap();
void SteamEvent_Post(int32_t map);

// A copy of a library text of at most bound bytes (the library's buffer is never read past it).
void Steam_CopyText(char* destination, size_t size, const char* source);

// ---- parts ----
void SteamStats_Start();
void SteamStats_Stop();
void SteamStats_StorePending();
void SteamRemoteStorage_Start();
void SteamRemoteStorage_Stop();
void SteamScreenshots_Start();
void SteamScreenshots_Stop();
void SteamOverlay_Start();
void SteamOverlay_Stop();
void SteamUGC_Start();
void SteamUGC_Stop();
// ---- local files handed to the client ----
enum class SteamLocalRead { kRead, kMissing, kUnreadable };
// Reads a local file once through the sandbox: the save area first, then the game folder. path gets
// the path the name resolved to (for the log), also when the file is there but could not be read.
SteamLocalRead Steam_ReadLocalFile(const char* name, std::string* bytes, std::string* path);
// A private copy of a local file (named as the name's last part) or of a local folder (regular files
// and folders only, links left out) in the layer's own temporary folder; copy gets its path.
SteamLocalRead Steam_PrivateCopyOfFile(const char* name, std::string* copy, std::string* path);
SteamLocalRead Steam_PrivateCopyOfFolder(const char* name, std::string* copy, std::string* path);
// A fresh folder of our own for one file the client writes or reads.
bool Steam_NewPrivateSlot(std::string* folder);
// The layer's temporary folder, made on first use (null when none could be made); removed with all
// in it at shut-down.
const char* Steam_PrivateFolder();
void Steam_RemovePrivateFolder();
// Moves a file the client downloaded into our folder to the save area under the script's name, by
// the save folder's handles (no link in the save folder is followed); the download is removed.
bool Steam_PlaceDownload(const std::string& download, const char* destName);
