// The Steam layer: loading the client library from the game's folder, starting and stopping the API
// and the layer's parts, the per-step callback pump, and the overlay, user and language queries.
// Every operation other than the lifecycle is called only while Steam_IsInitialised answers true.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// ---- lifecycle ----
// The application id of the game's header (0: the game does not use Steam).
void Steam_SetAppId(int32_t appId);
// The folder "steam_appid.txt" is written to instead of the executable's folder (tests).
void Steam_SetAppIdFolder(const char* folder);
void Steam_Init();
// Reads "SteamAppId" of section "Mac" from the ini file at path; a value other than 0 starts Steam
// without writing "steam_appid.txt".
void MacAppSteamInit(const char* path);
void Steam_Update();
void Steam_Shutdown();
bool Steam_IsInitialised();
// Shut-down, then every field back to its start (the library unloaded).
void Steam_ResetState();
void Steam_WarningHook(int32_t severity, const char* text);

// ---- overlay, user and languages ----
double SteamOverlay_Activate(uint32_t index);
// Only http and https addresses reach the overlay; any other answers 0.
double SteamOverlay_ActivateWebPage(const char* url);
double SteamOverlay_ActivateUser(const char* dialog, uint64_t userId);
double SteamOverlay_ActivateStore(uint32_t appId);
double SteamOverlay_IsEnabled();
double SteamOverlay_IsActive();
// Texts of the library come back as bounded copies.
std::string SteamFriends_GetPersonaName();
double SteamFriends_RequestUserPersonaName(uint64_t userId);
// Null when the library gives no text.
bool SteamApps_GetCurrentGameLanguage(std::string* text);
bool SteamApps_GetAvailableGameLanguages(std::string* text);
double SteamUser_IsLoggedOn();
int64_t SteamUser_GetSteamId();
double SteamUser_GetAccountId();
double SteamUtils_GetAppId();

// ---- cloud files, screenshots and the older workshop publish ----
double SteamCloud_IsEnabledForApp();
double SteamCloud_IsEnabledForAccount();
double SteamCloud_FilePersisted(const char* name);
double SteamCloud_GetQuotaTotal();
double SteamCloud_GetQuotaFree();
double SteamCloud_FileWrite(const char* name, const void* data, int32_t size);
double SteamCloud_FileWriteFromFile(const char* name, const char* localName);
// A memory-manager copy of the file's bytes with a 0 after them (the caller frees it), or null.
char* SteamCloud_FileRead(const char* name);
double SteamCloud_FileDelete(const char* name);
double SteamCloud_FileExists(const char* name);
double SteamCloud_FileSize(const char* name);
double SteamCloud_FileShare(const char* name);
double SteamWorkshop_PublishFile(const char* file, const char* preview, const char* title, const char* description);
double SteamScreenshots_IsRequested();
double SteamScreenshots_AddToLibrary(const char* fileName, int32_t width, int32_t height);

// ---- workshop items ----
double SteamUGC_Download(uint64_t contentHandle, const char* destName);
double SteamUGC_CreateItem(uint32_t consumerAppId, int32_t fileType);
double SteamUGC_SubmitItemUpdate(uint64_t updateHandle, const char* changeNote);
double SteamUGC_SubscribeItem(uint64_t publishedFileId);
double SteamUGC_UnsubscribeItem(uint64_t publishedFileId);
double SteamUGC_RequestItemDetails(uint64_t publishedFileId, uint32_t maxAgeSeconds);
double SteamUGC_SendQuery(uint64_t queryHandle);
uint64_t SteamUGC_StartItemUpdate(uint32_t consumerAppId, uint64_t publishedFileId);
double SteamUGC_SetItemTitle(uint64_t handle, const char* text);
double SteamUGC_SetItemDescription(uint64_t handle, const char* text);
double SteamUGC_SetItemVisibility(uint64_t handle, int32_t visibility);
double SteamUGC_SetItemTags(uint64_t handle, const char* const* tags, int32_t count);
double SteamUGC_SetItemContent(uint64_t handle, const char* folderName);
double SteamUGC_SetItemPreview(uint64_t handle, const char* fileName);
double SteamUGC_GetItemUpdateProgress(uint64_t handle, int32_t mapIndex);
double SteamUGC_GetNumSubscribedItems();
double SteamUGC_GetSubscribedItems(int32_t listIndex);
double SteamUGC_GetItemInstallInfo(uint64_t publishedFileId, int32_t mapIndex);
double SteamUGC_GetItemUpdateInfo(uint64_t publishedFileId, int32_t mapIndex);
uint64_t SteamUGC_CreateQueryUser(int32_t listType, int32_t matchingType, int32_t sortOrder, uint32_t page);
uint64_t SteamUGC_CreateQueryUserEx(int32_t listType, int32_t matchingType, int32_t sortOrder, uint32_t page,
                                    uint32_t accountId, uint32_t creatorAppId, uint32_t consumerAppId);
uint64_t SteamUGC_CreateQueryAll(int32_t queryType, int32_t matchingType, uint32_t page);
uint64_t SteamUGC_CreateQueryAllEx(int32_t queryType, int32_t matchingType, uint32_t page, uint32_t creatorAppId,
                                   uint32_t consumerAppId);
double SteamUGC_QuerySetCloudFileNameFilter(uint64_t query, const char* text);
double SteamUGC_QuerySetMatchAnyTag(uint64_t query, bool any);
double SteamUGC_QuerySetSearchText(uint64_t query, const char* text);
double SteamUGC_QuerySetRankedByTrendDays(uint64_t query, uint32_t days);
double SteamUGC_QueryAddRequiredTag(uint64_t query, const char* tag);
double SteamUGC_QueryAddExcludedTag(uint64_t query, const char* tag);
double SteamUGC_QuerySetReturnLongDescription(uint64_t query, bool on);
double SteamUGC_QuerySetReturnTotalOnly(uint64_t query, bool on);
double SteamUGC_QuerySetAllowCachedResponse(uint64_t query, uint32_t maxAgeSeconds);

// ---- statistics, achievements and leaderboards ----
double SteamStats_IsReady();
double SteamStats_SetAchievement(const char* name);
double SteamStats_GetAchievement(const char* name);
double SteamStats_ClearAchievement(const char* name);
double SteamStats_SetStatInt(const char* name, int32_t value);
double SteamStats_SetStatFloat(const char* name, double value);
double SteamStats_UpdateAvgRateStat(const char* name, double countThisPeriod, double periodLength);
double SteamStats_GetStatInt(const char* name);
double SteamStats_GetStatFloat(const char* name);
double SteamStats_GetStatAvgRate(const char* name);
double SteamStats_ResetAll(bool achievementsToo);
double SteamLeaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType);
double SteamLeaderboard_UploadScore(const char* name, int32_t score, int32_t bufferIndex);
double SteamLeaderboard_DownloadScores(const char* name, int32_t type, int32_t start, int32_t end);
// Copies text into destination (room for size bytes, terminator included), a backslash before every
// double quote and backslash; the copy stops where the next character and its escape would not fit.
void SteamLeaderboard_EscapeText(char* destination, size_t size, const char* text);
