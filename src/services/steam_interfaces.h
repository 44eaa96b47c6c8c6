// The binary contract between the runtime and the Steam client library (libsteam_api.so).
//
// Convention, which any library that stands in for the client must follow:
// - The library exports 16 functions with C linkage, resolved by name: SteamAPI_Init,
//   SteamAPI_RunCallbacks, SteamAPI_Shutdown, the nine interface accessors SteamApps, SteamClient,
//   SteamFriends, SteamRemoteStorage, SteamScreenshots, SteamUser, SteamUserStats, SteamUtils, SteamUGC
//   (no argument; each returns its interface object or null), and SteamAPI_RegisterCallback,
//   SteamAPI_UnregisterCallback, SteamAPI_RegisterCallResult, SteamAPI_UnregisterCallResult.
// - Each interface is a C++ abstract class below whose virtual functions are called through the
//   object's table, in the order they are declared here (the Itanium C++ ABI of the platform compiler).
// - Callbacks and call results are objects derived from CCallbackBase. The library keeps the pointers it
//   was given by the register entry points, sets bit 0 of `flags` when it registers one and clears it
//   when it unregisters one, and calls `Run` (broadcast callbacks) or `RunResult` (call results, with
//   the call handle) only from inside SteamAPI_RunCallbacks. A handler may unregister and delete its own
//   object while it runs, and may start new calls.
// - Every structure is passed by pointer in the layout declared here. Texts the library returns stay
//   owned by the library; the runtime copies them with a bound and never writes to them.
#pragma once
#include <cstdint>

// ---- callback objects ----

class CCallbackBase {
public:
    CCallbackBase() = default;
    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;

    // Table order: the call-result form, the broadcast form, the size of the structure.
    virtual void RunResult(void* data, bool ioFailure, uint64_t call) = 0;
    virtual void Run(void* data) = 0;
    virtual int32_t DataSize() = 0;

    static constexpr uint8_t kRegistered = 1;
    static constexpr uint8_t kGameServer = 2;
    uint8_t flags = 0;
    int32_t callbackId = 0;

protected:
    ~CCallbackBase() = default;
};

// ---- structures (callback ids in the comments) ----

constexpr int32_t kSteamResultOk = 1;
constexpr int32_t kSteamResultFail = 2;

#pragma pack(push, 8)
struct GameOverlayActivated_t {  // 331
    uint8_t active;
};
struct UserStatsReceived_t {  // 1101
    uint64_t gameId;
    int32_t result;
};
struct UserStatsStored_t {  // 1102
    uint64_t gameId;
    int32_t result;
};
struct UserAchievementStored_t {  // 1103
    uint64_t gameId;
};
struct LeaderboardFindResult_t {  // 1104
    uint64_t board;
    uint8_t found;
};
struct LeaderboardScoresDownloaded_t {  // 1105
    uint64_t board;
    uint64_t entries;
    int32_t entryCount;
};
struct LeaderboardScoreUploaded_t {  // 1106
    uint8_t success;
    uint64_t board;
    int32_t score;
    uint8_t scoreChanged;
};
struct RemoteStorageFileShareResult_t {  // 1307
    int32_t result;
    uint64_t file;
};
struct RemoteStoragePublishFileResult_t {  // 1309
    int32_t result;
    uint64_t publishedFileId;
};
struct RemoteStorageSubscribePublishedFileResult_t {  // 1313
    int32_t result;
    uint64_t publishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {  // 1315
    int32_t result;
    uint64_t publishedFileId;
};
struct RemoteStorageDownloadUGCResult_t {  // 1317
    int32_t result;
    uint64_t content;
    char fileName[260];
};
struct RemoteStoragePublishedFileSubscribed_t {  // 1321
    uint64_t publishedFileId;
    uint32_t appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t {  // 1322
    uint64_t publishedFileId;
    uint32_t appId;
};
struct ScreenshotRequested_t {  // 2302
    uint8_t unused;
};
struct SteamUGCQueryCompleted_t {  // 3401
    uint64_t query;
    int32_t result;
    uint32_t resultsReturned;
    uint32_t totalMatching;
    uint8_t cached;
};
struct SteamUGCDetails_t {
    uint64_t publishedFileId;
    int32_t result;
    int32_t fileType;
    uint32_t creatorAppId;
    uint32_t consumerAppId;
    char title[129];
    char description[8000];
    uint64_t owner;
    uint32_t timeCreated;
    uint32_t timeUpdated;
    uint32_t timeAddedToUserList;
    int32_t visibility;
    uint8_t banned;
    uint8_t acceptedForUse;
    uint8_t tagsTruncated;
    char tags[1025];
    uint64_t file;
    uint64_t previewFile;
    char fileName[260];
    int32_t fileSize;
    int32_t previewFileSize;
    char url[256];
    uint32_t votesUp;
    uint32_t votesDown;
    float score;
    uint32_t numChildren;
};
struct SteamUGCRequestUGCDetailsResult_t {  // 3402
    SteamUGCDetails_t details;
    uint8_t cached;
};
struct CreateItemResult_t {  // 3403
    int32_t result;
    uint64_t publishedFileId;
    uint8_t legalAgreementRequired;
};
struct SubmitItemUpdateResult_t {  // 3404
    int32_t result;
    uint8_t legalAgreementRequired;
};
struct ItemInstalled_t {  // 3405
    uint32_t appId;
    uint64_t publishedFileId;
};
struct LeaderboardEntry_t {
    uint64_t user;
    int32_t globalRank;
    int32_t score;
    int32_t details;
    uint64_t content;
};
#pragma pack(pop)

namespace steamcb {
constexpr int32_t kGameOverlayActivated = 331;
constexpr int32_t kUserStatsReceived = 1101;
constexpr int32_t kUserStatsStored = 1102;
constexpr int32_t kUserAchievementStored = 1103;
constexpr int32_t kLeaderboardFindResult = 1104;
constexpr int32_t kLeaderboardScoresDownloaded = 1105;
constexpr int32_t kLeaderboardScoreUploaded = 1106;
constexpr int32_t kFileShareResult = 1307;
constexpr int32_t kPublishFileResult = 1309;
constexpr int32_t kSubscribeResult = 1313;
constexpr int32_t kUnsubscribeResult = 1315;
constexpr int32_t kDownloadUGCResult = 1317;
constexpr int32_t kPublishedFileSubscribed = 1321;
constexpr int32_t kPublishedFileUnsubscribed = 1322;
constexpr int32_t kScreenshotRequested = 2302;
constexpr int32_t kUGCQueryCompleted = 3401;
constexpr int32_t kUGCDetailsResult = 3402;
constexpr int32_t kCreateItemResult = 3403;
constexpr int32_t kSubmitItemUpdateResult = 3404;
constexpr int32_t kItemInstalled = 3405;
}  // namespace steamcb

// ---- interfaces ----
// Interfaces are never deleted by the runtime: their destructors are protected and not in the table.

using SteamWarningHook = void (*)(int32_t severity, const char* text);

class SteamClientInterface {
public:
    virtual void SetWarningMessageHook(SteamWarningHook hook) = 0;

protected:
    ~SteamClientInterface() = default;
};

class SteamFriendsInterface {
public:
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t user) = 0;
    virtual void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) = 0;
    virtual const char* GetPersonaName() = 0;
    // True when the name is not known yet and a request went out.
    virtual bool RequestUserInformation(uint64_t user, bool nameOnly) = 0;
    virtual const char* GetFriendPersonaName(uint64_t user) = 0;

protected:
    ~SteamFriendsInterface() = default;
};

class SteamUtilsInterface {
public:
    virtual bool IsOverlayEnabled() = 0;
    virtual uint32_t GetAppID() = 0;

protected:
    ~SteamUtilsInterface() = default;
};

class SteamAppsInterface {
public:
    virtual const char* GetCurrentGameLanguage() = 0;
    virtual const char* GetAvailableGameLanguages() = 0;

protected:
    ~SteamAppsInterface() = default;
};

class SteamUserInterface {
public:
    virtual bool BLoggedOn() = 0;
    virtual uint64_t GetSteamID() = 0;

protected:
    ~SteamUserInterface() = default;
};

class SteamRemoteStorageInterface {
public:
    virtual bool IsCloudEnabledForApp() = 0;
    virtual bool IsCloudEnabledForAccount() = 0;
    virtual bool FilePersisted(const char* name) = 0;
    virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
    virtual bool FileForget(const char* name) = 0;
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
    virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    // Bytes read into data, at most size.
    virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
    virtual bool FileDelete(const char* name) = 0;
    virtual uint64_t FileShare(const char* name) = 0;
    virtual uint64_t PublishWorkshopFile(const char* file, const char* preview, uint32_t appId, const char* title,
                                         const char* description, int32_t visibility, const char* const* tags,
                                         int32_t tagCount, int32_t fileType) = 0;
    virtual uint64_t UGCDownloadToLocation(uint64_t content, const char* location, uint32_t priority) = 0;

protected:
    ~SteamRemoteStorageInterface() = default;
};

class SteamScreenshotsInterface {
public:
    virtual void HookScreenshots(bool hook) = 0;
    virtual uint32_t AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                            int32_t height) = 0;

protected:
    ~SteamScreenshotsInterface() = default;
};

class SteamUGCInterface {
public:
    virtual uint32_t GetNumSubscribedItems() = 0;
    // Ids written, at most max.
    virtual uint32_t GetSubscribedItems(uint64_t* ids, uint32_t max) = 0;
    virtual uint32_t GetItemState(uint64_t id) = 0;
    virtual bool GetItemInstallInfo(uint64_t id, uint64_t* size, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp) = 0;
    virtual uint64_t CreateItem(uint32_t consumerAppId, int32_t fileType) = 0;
    virtual uint64_t SubmitItemUpdate(uint64_t update, const char* changeNote) = 0;
    virtual uint64_t SubscribeItem(uint64_t id) = 0;
    virtual uint64_t UnsubscribeItem(uint64_t id) = 0;
    virtual uint64_t RequestUGCDetails(uint64_t id, uint32_t maxAgeSeconds) = 0;
    virtual uint64_t SendQueryUGCRequest(uint64_t query) = 0;
    virtual uint64_t StartItemUpdate(uint32_t consumerAppId, uint64_t id) = 0;
    virtual bool SetItemTitle(uint64_t update, const char* title) = 0;
    virtual bool SetItemDescription(uint64_t update, const char* description) = 0;
    virtual bool SetItemVisibility(uint64_t update, int32_t visibility) = 0;
    virtual bool SetItemTags(uint64_t update, const char* const* tags, int32_t count) = 0;
    virtual bool SetItemContent(uint64_t update, const char* folder) = 0;
    virtual bool SetItemPreview(uint64_t update, const char* file) = 0;
    virtual int32_t GetItemUpdateProgress(uint64_t update, uint64_t* processed, uint64_t* total) = 0;
    virtual bool GetItemDownloadInfo(uint64_t id, uint64_t* downloaded, uint64_t* total) = 0;
    virtual uint64_t CreateQueryUserUGCRequest(uint32_t accountId, int32_t listType, int32_t matchingType,
                                               int32_t sortOrder, uint32_t creatorAppId, uint32_t consumerAppId,
                                               uint32_t page) = 0;
    virtual uint64_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, uint32_t creatorAppId,
                                              uint32_t consumerAppId, uint32_t page) = 0;
    virtual bool SetCloudFileNameFilter(uint64_t query, const char* name) = 0;
    virtual bool SetMatchAnyTag(uint64_t query, bool any) = 0;
    virtual bool SetSearchText(uint64_t query, const char* text) = 0;
    virtual bool SetRankedByTrendDays(uint64_t query, uint32_t days) = 0;
    virtual bool AddRequiredTag(uint64_t query, const char* tag) = 0;
    virtual bool AddExcludedTag(uint64_t query, const char* tag) = 0;
    virtual bool SetReturnLongDescription(uint64_t query, bool on) = 0;
    virtual bool SetReturnTotalOnly(uint64_t query, bool on) = 0;
    virtual bool SetAllowCachedResponse(uint64_t query, uint32_t maxAgeSeconds) = 0;
    virtual bool GetQueryUGCResult(uint64_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
    virtual bool ReleaseQueryUGCRequest(uint64_t query) = 0;

protected:
    ~SteamUGCInterface() = default;
};

class SteamUserStatsInterface {
public:
    virtual bool RequestCurrentStats() = 0;
    virtual bool StoreStats() = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    virtual bool SetStatInt32(const char* name, int32_t value) = 0;
    virtual bool SetStatFloat(const char* name, float value) = 0;
    virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
    virtual bool GetStatInt32(const char* name, int32_t* value) = 0;
    virtual bool GetStatFloat(const char* name, float* value) = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;
    virtual uint64_t FindLeaderboard(const char* name) = 0;
    virtual uint64_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
    virtual const char* GetLeaderboardName(uint64_t board) = 0;
    virtual uint64_t UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                            int32_t detailCount) = 0;
    virtual uint64_t DownloadLeaderboardEntries(uint64_t board, int32_t type, int32_t start, int32_t end) = 0;
    virtual bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, LeaderboardEntry_t* entry,
                                               int32_t* details, int32_t maxDetails) = 0;

protected:
    ~SteamUserStatsInterface() = default;
};

// ---- exports ----
extern "C" {
using SteamApiInitFn = bool (*)();
using SteamApiRunCallbacksFn = void (*)();
using SteamApiShutdownFn = void (*)();
using SteamAppsFn = SteamAppsInterface* (*)();
using SteamClientFn = SteamClientInterface* (*)();
using SteamFriendsFn = SteamFriendsInterface* (*)();
using SteamRemoteStorageFn = SteamRemoteStorageInterface* (*)();
using SteamScreenshotsFn = SteamScreenshotsInterface* (*)();
using SteamUserFn = SteamUserInterface* (*)();
using SteamUserStatsFn = SteamUserStatsInterface* (*)();
using SteamUtilsFn = SteamUtilsInterface* (*)();
using SteamUGCFn = SteamUGCInterface* (*)();
using SteamRegisterCallbackFn = void (*)(CCallbackBase* callback, int32_t callbackId);
using SteamUnregisterCallbackFn = void (*)(CCallbackBase* callback);
using SteamRegisterCallResultFn = void (*)(CCallbackBase* callback, uint64_t call);
using SteamUnregisterCallResultFn = void (*)(CCallbackBase* callback, uint64_t call);
}
