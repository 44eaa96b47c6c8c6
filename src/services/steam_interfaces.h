// The binary contract between the runtime and the Steam client library (libsteam_api.so).
//
// The runtime reaches the client only through the library's flat C entry points, resolved by name:
// the core calls (SteamAPI_InitSafe, SteamAPI_Shutdown, SteamAPI_GetHSteamPipe), the manual event
// dispatch (SteamAPI_ManualDispatch_*), one versioned accessor per interface (SteamAPI_SteamUtils_v010
// ...; each returns the interface's handle or null) and one function per interface method
// (SteamAPI_ISteamUtils_GetAppID ...; the handle first, then the method's arguments). No C++ object of the
// library is ever called through its table or read through its layout: an interface handle is only passed
// back to the library, and callbacks are pulled from it by the manual dispatch and handed to our own
// callback objects. A library without every one of these entry points is not used.
//
// Every structure the library fills is declared below in the library's own layout (on this platform the
// client's structures are packed to 4 bytes). Texts the library returns stay owned by the library; the
// runtime copies them with a bound and never writes to them.
#pragma once
#include <cstdint>

// ---- callback objects (ours; the library never sees them) ----

class CCallbackBase {
public:
    // Declaring the copy constructor below suppresses the implicit default constructor, so it is
    // asked for here; derived callback objects need it to be constructible without arguments.
    CCallbackBase() = default;
    // A copy would take over flags and callbackId, and so could carry the kRegistered bit without
    // ever having been registered itself. Each object therefore stays at the address where it was
    // made.
    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;

    // The call-result form, the broadcast form, the size of the structure.
    virtual void RunResult(void* data, bool ioFailure, uint64_t call) = 0;
    // Takes the record alone. A broadcast answers no particular call, so it has neither a call
    // handle nor an I/O failure to report, unlike RunResult, whose receiver has to look at
    // ioFailure before it relies on the data.
    virtual void Run(void* data) = 0;
    // Code that holds only a base pointer cannot take sizeof the concrete record, so the derived
    // class supplies it. SteamAPI_ManualDispatch_GetAPICallResult, for one, has to be told how
    // many bytes it may fill.
    virtual int32_t DataSize() = 0;

    // The flags are separate bits and may be set together: 1 | 2 gives 3. A further flag would
    // have to be 4, and setting or clearing one must leave the other bit alone.
    static constexpr uint8_t kRegistered = 1;
    static constexpr uint8_t kGameServer = 2;
    uint8_t flags = 0;
    // Stays 0 until an id is assigned; none of the ids in steamcb is 0, so an object that was
    // never set up matches no message.
    int32_t callbackId = 0;

protected:
    // Protected and not virtual: deleting through a CCallbackBase pointer does not compile, so an
    // object can only be destroyed as its concrete type. Making it public would allow a delete
    // that skips the derived destructor, which is undefined behaviour.
    ~CCallbackBase() = default;
};

// ---- structures (callback ids in the comments) ----

constexpr int32_t kSteamResultOk = 1;
// One failure code among many. Success is therefore tested as equality with kSteamResultOk, as the
// share and publish handlers do; comparing with this value would let the other errors pass as
// success.
constexpr int32_t kSteamResultFail = 2;

#pragma pack(push, 4)
// One message of the manual dispatch.
struct CallbackMsg_t {
    int32_t user;
    // Decides which structure data points to. For 703 that is only a completion notice, and the
    // real result has to be fetched separately.
    int32_t callbackId;
    // Memory of the library, valid until SteamAPI_ManualDispatch_FreeLastCallback is called for
    // the same pipe. Whatever is needed after that has to be copied out first.
    uint8_t* data;
    int32_t size;
};
// Says that an asynchronous call has finished but does not hold its result. The three fields are
// what SteamAPI_ManualDispatch_GetAPICallResult needs to fetch it: which call, which kind of
// record and how long it is.
struct SteamAPICallCompleted_t {  // 703
    // The same handle that the starting function returned, for example FileShare; it is what ties
    // the completion to the object waiting for it.
    uint64_t call;
    // The id of the result, not of this notice: a finished file share arrives as message 703 with
    // 1307 in this field.
    int32_t callbackId;
    // Unsigned here, while GetAPICallResult takes an int32_t size, so passing it on involves a
    // conversion.
    uint32_t size;
};
struct GameOverlayActivated_t {  // 331
    // Nonzero when the overlay opens and 0 when it closes, so one id serves both changes.
    uint8_t active;
};
// The result concerns the game in gameId, which a handler can compare with its own before acting.
// Packing makes this 12 bytes; with natural alignment it would be padded to 16.
struct UserStatsReceived_t {  // 1101
    uint64_t gameId;
    int32_t result;
};
// Same layout as UserStatsReceived_t, but the answer to StoreStats rather than to a request for
// stats. Only the callback id tells the two apart.
struct UserStatsStored_t {  // 1102
    uint64_t gameId;
    int32_t result;
};
// Only the leading game id is declared. The Steam SDK's record goes on with the achievement's name
// and progress, so sizeof this type is not the length of the message.
struct UserAchievementStored_t {  // 1103
    uint64_t gameId;
};
// Answers both FindLeaderboard and FindOrCreateLeaderboard. The board handle means something only
// when found is nonzero, so found is to be tested first.
struct LeaderboardFindResult_t {  // 1104
    uint64_t board;
    uint8_t found;
};
// The scores themselves are not in here. The entries handle is passed to
// GetDownloadedLeaderboardEntry once per row, with index running from 0 to entryCount - 1; an
// entryCount of 0 leaves nothing to fetch.
struct LeaderboardScoresDownloaded_t {  // 1105
    uint64_t board;
    uint64_t entries;
    int32_t entryCount;
};
// Packing moves nearly every field here: board lies at offset 4, score at 12, scoreChanged at 16,
// newRank at 20 and previousRank at 24, 28 bytes in all. With natural alignment board would start
// at 8, and each field after it would be read from the wrong place.
struct LeaderboardScoreUploaded_t {  // 1106
    uint8_t success;
    uint64_t board;
    int32_t score;
    // Separate from success: an upload can succeed and still leave the stored score as it was, for
    // instance when the method keeps the best score and the new one is worse.
    uint8_t scoreChanged;
    int32_t newRank;
    int32_t previousRank;
};
// The file handle lies at offset 4 and the name at 12, which gives 272 bytes. The share handlers
// test ioFailure before they look at result, and this order has to stay, since a failed transfer
// leaves no result to trust.
struct RemoteStorageFileShareResult_t {  // 1307
    int32_t result;
    uint64_t file;
    char fileName[260];
};
// The id sits at offset 4 and the flag at 12; the tail is padded to a multiple of 4, so the size
// is 16 rather than the 24 of natural alignment.
struct RemoteStoragePublishFileResult_t {  // 1309
    int32_t result;
    uint64_t publishedFileId;
    uint8_t legalAgreementRequired;
};
// Answers one SubscribeItem call and can report failure. The broadcast 1321 below has no result
// field, because it announces a subscription that has already happened.
struct RemoteStorageSubscribePublishedFileResult_t {  // 1313
    int32_t result;
    uint64_t publishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {  // 1315
    int32_t result;
    uint64_t publishedFileId;
};
// Answers UGCDownloadToLocation. Offsets are result 0, content 4, appId 12, sizeInBytes 16,
// fileName 20 and owner 280, which ends at 288, the size asserted below.
struct RemoteStorageDownloadUGCResult_t {  // 1317
    int32_t result;
    uint64_t content;
    uint32_t appId;
    int32_t sizeInBytes;
    char fileName[260];
    uint64_t owner;
};
// The id comes first and the app second, at offset 8. ItemInstalled_t holds the same two values
// the other way round, so code for one cannot be reused for the other by a cast.
struct RemoteStoragePublishedFileSubscribed_t {  // 1321
    uint64_t publishedFileId;
    uint32_t appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t {  // 1322
    uint64_t publishedFileId;
    uint32_t appId;
};
struct ScreenshotRequested_t {  // 2302
    // The event carries no data; its arrival is the whole message. ScreenshotCallbacks accordingly
    // ignores the pointer and just sets its requested flag.
    uint8_t unused;
};
// Describes one page of a query. The items are read afterwards with GetQueryUGCResult, using the
// query handle, which must therefore not be released until the last item has been read.
struct SteamUGCQueryCompleted_t {  // 3401
    uint64_t query;
    int32_t result;
    // The bound for the index given to GetQueryUGCResult. totalMatching counts matches across all
    // pages and can be larger, so it must not be used as the loop limit.
    uint32_t resultsReturned;
    uint32_t totalMatching;
    uint8_t cached;
};
// Filled by the library in the caller's memory, so every array length is part of the layout:
// changing one shifts all the fields behind it. The whole record comes to 9764 bytes as declared.
struct SteamUGCDetails_t {
    uint64_t publishedFileId;
    // The status of this one item, apart from the result of the query as a whole; an item is worth
    // reading only when this is kSteamResultOk.
    int32_t result;
    int32_t fileType;
    uint32_t creatorAppId;
    uint32_t consumerAppId;
    char title[129];
    char description[8000];
    // title starts at 24 and takes 129 bytes, so description runs from 153 to 8153. Packing to 4
    // then puts owner at 8156; natural alignment would put it at 8160 and shift the rest.
    uint64_t owner;
    // This and the next two are Unix times in seconds, held unsigned in 32 bits.
    uint32_t timeCreated;
    uint32_t timeUpdated;
    uint32_t timeAddedToUserList;
    int32_t visibility;
    uint8_t banned;
    uint8_t acceptedForUse;
    // Nonzero when the tag list did not fit into tags. A tag missing from the text is then no
    // proof that the item lacks it.
    uint8_t tagsTruncated;
    // One comma-separated text, not an array of tags. It runs from offset 8183 to 9208, so file
    // follows without padding.
    char tags[1025];
    // A content handle, the kind UGCDownloadToLocation takes, and not the item's publishedFileId;
    // previewFile is the same for the preview image.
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
// The details are embedded whole, so cached lies directly behind them at offset 9764, and any
// change to the length of SteamUGCDetails_t moves it.
struct SteamUGCRequestUGCDetailsResult_t {  // 3402
    SteamUGCDetails_t details;
    uint8_t cached;
};
struct CreateItemResult_t {  // 3403
    int32_t result;
    uint64_t publishedFileId;
    uint8_t legalAgreementRequired;
};
// The flag comes before the id here, the reverse of CreateItemResult_t: the id lies at offset 8
// instead of 4. Both records are 16 bytes, so a mix-up would not show in a size check.
struct SubmitItemUpdateResult_t {  // 3404
    int32_t result;
    uint8_t legalAgreementRequired;
    uint64_t publishedFileId;
};
// Carries the app id so that a handler can ignore installs for other apps. The id that follows is
// at offset 4, not 8.
struct ItemInstalled_t {  // 3405
    uint32_t appId;
    uint64_t publishedFileId;
};
struct LeaderboardEntry_t {
    uint64_t user;
    int32_t globalRank;
    int32_t score;
    // A count, not the values: the detail numbers themselves go into the separate array given to
    // GetDownloadedLeaderboardEntry, which holds at most maxDetails of them.
    int32_t details;
    uint64_t content;
};
// A list of texts passed by pointer (tags).
struct SteamParamStringArray_t {
    // Points at texts it does not own. The caller keeps both the pointer array and the texts alive
    // for the call, and count must match the array, as no end marker is declared. A publish
    // without tags passes a null structure pointer instead.
    const char* const* strings;
    int32_t count;
};
#pragma pack(pop)

static_assert(sizeof(LeaderboardEntry_t) == 28, "the client's entries are packed to 4 bytes");
// The same guard for a record with two 64-bit fields and a long text between them: natural
// alignment would give 296 bytes.
static_assert(sizeof(RemoteStorageDownloadUGCResult_t) == 288, "the client's results are packed to 4 bytes");

// Structures the client writes into memory we hand it get this much room beyond our declaration, so
// a client that fills a longer version of the record still writes inside our block.
constexpr size_t kSteamRecordSlack = 1024;

namespace steamcb {
// These are compile-time constants because they serve as template arguments, as in the CCallResult
// members of steam_cloud.cpp. Nothing shown ties an id to its structure, so a wrong pairing can
// compile and then ask the library for another record; the number beside each structure above is
// the one to match.
constexpr int32_t kAPICallCompleted = 703;
constexpr int32_t kGameOverlayActivated = 331;
constexpr int32_t kUserStatsReceived = 1101;
constexpr int32_t kUserStatsStored = 1102;
constexpr int32_t kUserAchievementStored = 1103;
constexpr int32_t kLeaderboardFindResult = 1104;
constexpr int32_t kLeaderboardScoresDownloaded = 1105;
constexpr int32_t kLeaderboardScoreUploaded = 1106;
// Ids are grouped in hundreds by client interface: 1307 is remote storage, whose range starts at
// 1300, while 1100 is for user stats, 2300 for screenshots and 3400 for workshop items.
constexpr int32_t kFileShareResult = 1307;
constexpr int32_t kPublishFileResult = 1309;
// Subscribe and unsubscribe results keep ids of the remote storage range although the calls are
// made through the ISteamUGC entry points.
constexpr int32_t kSubscribeResult = 1313;
constexpr int32_t kUnsubscribeResult = 1315;
constexpr int32_t kDownloadUGCResult = 1317;
constexpr int32_t kPublishedFileSubscribed = 1321;
constexpr int32_t kPublishedFileUnsubscribed = 1322;
// Received through a registered CCallback, since no call of the game starts it; kFileShareResult
// and kPublishFileResult, by contrast, belong to a CCallResult bound to one call.
constexpr int32_t kScreenshotRequested = 2302;
constexpr int32_t kUGCQueryCompleted = 3401;
constexpr int32_t kUGCDetailsResult = 3402;
constexpr int32_t kCreateItemResult = 3403;
constexpr int32_t kSubmitItemUpdateResult = 3404;
constexpr int32_t kItemInstalled = 3405;
}  // namespace steamcb

using SteamWarningHook = void (*)(int32_t severity, const char* text);

// ---- the flat entry points ----
// X(symbol, result, (parameters)): every entry point the runtime calls, in the order they are resolved.
// An interface handle is passed as void*.
#define CL_STEAM_FLAT_API(X)                                                                                     \
    X(SteamAPI_InitSafe, bool, ())                                                                               \
    X(SteamAPI_Shutdown, void, ())                                                                               \
    X(SteamAPI_GetHSteamPipe, int32_t, ())                                                                       \
    X(SteamAPI_ManualDispatch_Init, void, ())                                                                    \
    X(SteamAPI_ManualDispatch_RunFrame, void, (int32_t pipe))                                                    \
    X(SteamAPI_ManualDispatch_GetNextCallback, bool, (int32_t pipe, CallbackMsg_t * message))                    \
    X(SteamAPI_ManualDispatch_FreeLastCallback, void, (int32_t pipe))                                            \
    X(SteamAPI_ManualDispatch_GetAPICallResult, bool,                                                            \
      (int32_t pipe, uint64_t call, void* data, int32_t size, int32_t callbackId, bool* failed))                 \
    X(SteamAPI_SteamApps_v008, void*, ())                                                                        \
    X(SteamAPI_SteamFriends_v017, void*, ())                                                                     \
    X(SteamAPI_SteamRemoteStorage_v016, void*, ())                                                               \
    X(SteamAPI_SteamScreenshots_v003, void*, ())                                                                 \
    X(SteamAPI_SteamUser_v023, void*, ())                                                                        \
    X(SteamAPI_SteamUserStats_v012, void*, ())                                                                   \
    X(SteamAPI_SteamUtils_v010, void*, ())                                                                       \
    X(SteamAPI_SteamUGC_v020, void*, ())                                                                         \
    X(SteamAPI_ISteamUtils_SetWarningMessageHook, void, (void* self, SteamWarningHook hook))                     \
    X(SteamAPI_ISteamUtils_IsOverlayEnabled, bool, (void* self))                                                 \
    X(SteamAPI_ISteamUtils_GetAppID, uint32_t, (void* self))                                                     \
    X(SteamAPI_ISteamFriends_ActivateGameOverlay, void, (void* self, const char* dialog))                        \
    X(SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage, void, (void* self, const char* url, int32_t mode))    \
    X(SteamAPI_ISteamFriends_ActivateGameOverlayToUser, void, (void* self, const char* dialog, uint64_t user))    \
    X(SteamAPI_ISteamFriends_ActivateGameOverlayToStore, void, (void* self, uint32_t appId, int32_t flag))       \
    X(SteamAPI_ISteamFriends_GetPersonaName, const char*, (void* self))                                          \
    X(SteamAPI_ISteamFriends_RequestUserInformation, bool, (void* self, uint64_t user, bool nameOnly))           \
    X(SteamAPI_ISteamFriends_GetFriendPersonaName, const char*, (void* self, uint64_t user))                     \
    X(SteamAPI_ISteamApps_GetCurrentGameLanguage, const char*, (void* self))                                     \
    X(SteamAPI_ISteamApps_GetAvailableGameLanguages, const char*, (void* self))                                  \
    X(SteamAPI_ISteamUser_BLoggedOn, bool, (void* self))                                                         \
    X(SteamAPI_ISteamUser_GetSteamID, uint64_t, (void* self))                                                    \
    X(SteamAPI_ISteamRemoteStorage_IsCloudEnabledForApp, bool, (void* self))                                     \
    X(SteamAPI_ISteamRemoteStorage_IsCloudEnabledForAccount, bool, (void* self))                                 \
    X(SteamAPI_ISteamRemoteStorage_FilePersisted, bool, (void* self, const char* name))                          \
    X(SteamAPI_ISteamRemoteStorage_GetQuota, bool, (void* self, uint64_t * total, uint64_t * available))         \
    X(SteamAPI_ISteamRemoteStorage_FileForget, bool, (void* self, const char* name))                             \
    X(SteamAPI_ISteamRemoteStorage_FileWrite, bool, (void* self, const char* name, const void* data, int32_t size)) \
    X(SteamAPI_ISteamRemoteStorage_SetSyncPlatforms, bool, (void* self, const char* name, uint32_t platforms))   \
    X(SteamAPI_ISteamRemoteStorage_FileExists, bool, (void* self, const char* name))                             \
    X(SteamAPI_ISteamRemoteStorage_GetFileSize, int32_t, (void* self, const char* name))                         \
    X(SteamAPI_ISteamRemoteStorage_FileRead, int32_t, (void* self, const char* name, void* data, int32_t size))  \
    X(SteamAPI_ISteamRemoteStorage_FileDelete, bool, (void* self, const char* name))                             \
    X(SteamAPI_ISteamRemoteStorage_FileShare, uint64_t, (void* self, const char* name))                          \
    X(SteamAPI_ISteamRemoteStorage_PublishWorkshopFile, uint64_t,                                                \
      (void* self, const char* file, const char* preview, uint32_t appId, const char* title,                     \
       const char* description, int32_t visibility, const SteamParamStringArray_t* tags, int32_t fileType))      \
    X(SteamAPI_ISteamRemoteStorage_UGCDownloadToLocation, uint64_t,                                              \
      (void* self, uint64_t content, const char* location, uint32_t priority))                                   \
    X(SteamAPI_ISteamScreenshots_HookScreenshots, void, (void* self, bool hook))                                 \
    X(SteamAPI_ISteamScreenshots_AddScreenshotToLibrary, uint32_t,                                               \
      (void* self, const char* file, const char* thumbnail, int32_t width, int32_t height))                      \
    X(SteamAPI_ISteamUGC_GetNumSubscribedItems, uint32_t, (void* self))                                          \
    X(SteamAPI_ISteamUGC_GetSubscribedItems, uint32_t, (void* self, uint64_t * ids, uint32_t max))               \
    X(SteamAPI_ISteamUGC_GetItemState, uint32_t, (void* self, uint64_t id))                                      \
    X(SteamAPI_ISteamUGC_GetItemInstallInfo, bool,                                                               \
      (void* self, uint64_t id, uint64_t * size, char* folder, uint32_t folderSize, uint32_t* timeStamp))        \
    X(SteamAPI_ISteamUGC_CreateItem, uint64_t, (void* self, uint32_t consumerAppId, int32_t fileType))           \
    X(SteamAPI_ISteamUGC_SubmitItemUpdate, uint64_t, (void* self, uint64_t update, const char* changeNote))      \
    X(SteamAPI_ISteamUGC_SubscribeItem, uint64_t, (void* self, uint64_t id))                                     \
    X(SteamAPI_ISteamUGC_UnsubscribeItem, uint64_t, (void* self, uint64_t id))                                   \
    X(SteamAPI_ISteamUGC_RequestUGCDetails, uint64_t, (void* self, uint64_t id, uint32_t maxAgeSeconds))         \
    X(SteamAPI_ISteamUGC_SendQueryUGCRequest, uint64_t, (void* self, uint64_t query))                            \
    X(SteamAPI_ISteamUGC_StartItemUpdate, uint64_t, (void* self, uint32_t consumerAppId, uint64_t id))           \
    X(SteamAPI_ISteamUGC_SetItemTitle, bool, (void* self, uint64_t update, const char* title))                   \
    X(SteamAPI_ISteamUGC_SetItemDescription, bool, (void* self, uint64_t update, const char* description))       \
    X(SteamAPI_ISteamUGC_SetItemVisibility, bool, (void* self, uint64_t update, int32_t visibility))             \
    X(SteamAPI_ISteamUGC_SetItemTags, bool,                                                                      \
      (void* self, uint64_t update, const SteamParamStringArray_t* tags, bool allowAdminTags))                   \
    X(SteamAPI_ISteamUGC_SetItemContent, bool, (void* self, uint64_t update, const char* folder))                \
    X(SteamAPI_ISteamUGC_SetItemPreview, bool, (void* self, uint64_t update, const char* file))                  \
    X(SteamAPI_ISteamUGC_GetItemUpdateProgress, int32_t,                                                         \
      (void* self, uint64_t update, uint64_t * processed, uint64_t * total))                                      \
    X(SteamAPI_ISteamUGC_GetItemDownloadInfo, bool, (void* self, uint64_t id, uint64_t * downloaded, uint64_t * total)) \
    X(SteamAPI_ISteamUGC_CreateQueryUserUGCRequest, uint64_t,                                                    \
      (void* self, uint32_t accountId, int32_t listType, int32_t matchingType, int32_t sortOrder,                \
       uint32_t creatorAppId, uint32_t consumerAppId, uint32_t page))                                            \
    X(SteamAPI_ISteamUGC_CreateQueryAllUGCRequestPage, uint64_t,                                                 \
      (void* self, int32_t queryType, int32_t matchingType, uint32_t creatorAppId, uint32_t consumerAppId,       \
       uint32_t page))                                                                                           \
    X(SteamAPI_ISteamUGC_SetCloudFileNameFilter, bool, (void* self, uint64_t query, const char* name))           \
    X(SteamAPI_ISteamUGC_SetMatchAnyTag, bool, (void* self, uint64_t query, bool any))                           \
    X(SteamAPI_ISteamUGC_SetSearchText, bool, (void* self, uint64_t query, const char* text))                    \
    X(SteamAPI_ISteamUGC_SetRankedByTrendDays, bool, (void* self, uint64_t query, uint32_t days))                \
    X(SteamAPI_ISteamUGC_AddRequiredTag, bool, (void* self, uint64_t query, const char* tag))                    \
    X(SteamAPI_ISteamUGC_AddExcludedTag, bool, (void* self, uint64_t query, const char* tag))                    \
    X(SteamAPI_ISteamUGC_SetReturnLongDescription, bool, (void* self, uint64_t query, bool on))                  \
    X(SteamAPI_ISteamUGC_SetReturnTotalOnly, bool, (void* self, uint64_t query, bool on))                        \
    X(SteamAPI_ISteamUGC_SetAllowCachedResponse, bool, (void* self, uint64_t query, uint32_t maxAgeSeconds))     \
    X(SteamAPI_ISteamUGC_GetQueryUGCResult, bool,                                                                \
      (void* self, uint64_t query, uint32_t index, SteamUGCDetails_t* details))                                  \
    X(SteamAPI_ISteamUGC_ReleaseQueryUGCRequest, bool, (void* self, uint64_t query))                             \
    X(SteamAPI_ISteamUserStats_RequestCurrentStats, bool, (void* self))                                          \
    X(SteamAPI_ISteamUserStats_StoreStats, bool, (void* self))                                                   \
    X(SteamAPI_ISteamUserStats_SetAchievement, bool, (void* self, const char* name))                             \
    X(SteamAPI_ISteamUserStats_GetAchievement, bool, (void* self, const char* name, bool* achieved))             \
    X(SteamAPI_ISteamUserStats_ClearAchievement, bool, (void* self, const char* name))                           \
    X(SteamAPI_ISteamUserStats_SetStatInt32, bool, (void* self, const char* name, int32_t value))                \
    X(SteamAPI_ISteamUserStats_SetStatFloat, bool, (void* self, const char* name, float value))                  \
    X(SteamAPI_ISteamUserStats_UpdateAvgRateStat, bool,                                                          \
      (void* self, const char* name, float countThisSession, double sessionLength))                              \
    X(SteamAPI_ISteamUserStats_GetStatInt32, bool, (void* self, const char* name, int32_t* value))               \
    X(SteamAPI_ISteamUserStats_GetStatFloat, bool, (void* self, const char* name, float* value))                 \
    X(SteamAPI_ISteamUserStats_ResetAllStats, bool, (void* self, bool achievementsToo))                          \
    X(SteamAPI_ISteamUserStats_FindLeaderboard, uint64_t, (void* self, const char* name))                        \
    X(SteamAPI_ISteamUserStats_FindOrCreateLeaderboard, uint64_t,                                                \
      (void* self, const char* name, int32_t sortMethod, int32_t displayType))                                   \
    X(SteamAPI_ISteamUserStats_GetLeaderboardName, const char*, (void* self, uint64_t board))                    \
    X(SteamAPI_ISteamUserStats_UploadLeaderboardScore, uint64_t,                                                 \
      (void* self, uint64_t board, int32_t method, int32_t score, const int32_t* details, int32_t detailCount))  \
    X(SteamAPI_ISteamUserStats_DownloadLeaderboardEntries, uint64_t,                                             \
      (void* self, uint64_t board, int32_t type, int32_t start, int32_t end))                                    \
    X(SteamAPI_ISteamUserStats_GetDownloadedLeaderboardEntry, bool,                                              \
      (void* self, uint64_t entries, int32_t index, LeaderboardEntry_t* entry, int32_t* details,                 \
       int32_t maxDetails))

// The resolved entry points, one member per symbol.
struct SteamFlatApi {
// Turns a list row into a function pointer. X(SteamAPI_ISteamUtils_GetAppID, uint32_t, (void*
// self)) becomes a member named SteamAPI_ISteamUtils_GetAppID that takes void* and returns
// uint32_t. The parentheses around the parameters keep their commas from splitting the macro
// argument. Each pointer is null until it is resolved and must not be called before that.
#define CL_STEAM_FLAT_MEMBER(symbol, result, parameters) result(*symbol) parameters = nullptr;
    // Members come out in list order under the library's own symbol names, so a new entry point
    // needs just one row in CL_STEAM_FLAT_API. Such a row also raises the demands on the library:
    // one that lacks the symbol is no longer used at all.
    CL_STEAM_FLAT_API(CL_STEAM_FLAT_MEMBER)
#undef CL_STEAM_FLAT_MEMBER
};
