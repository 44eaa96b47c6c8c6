// The steam_* built-ins: each answers its "not available" value while the Steam layer is not
// initialised (without reading its arguments), else calls one operation of the layer.
#include "services/steam_builtins.h"

#include <cstring>
#include <string>
#include <vector>

#include "script/array.h"
#include "script/builtin.h"
#include "services/steam.h"

namespace {

// Argument readers in the order the routines take them: the last argument first.
#define CL_STEAM_GATE(value)                 \
    if (!Steam_IsInitialised()) {            \
        Result_Real(result, (value));        \
        return;                              \
    }
// Expands to a bare return and uses the name result from the CL_BUILTIN signature, so it works
// only directly inside a built-in with no return value. It has to stand before the first argument
// is read. The null text is the same answer the language queries and the file read give when the
// layer has nothing to return.
#define CL_STEAM_GATE_TEXT()                 \
    if (!Steam_IsInitialised()) {            \
        Result_String(result, nullptr);      \
        return;                              \
    }
// Answers -1 as a 64-bit integer, so a script gets the same kind of value whether Steam is off or
// the call went through. It is for the built-ins that return ids and query handles, which a real
// could round.
#define CL_STEAM_GATE_INT64()                \
    if (!Steam_IsInitialised()) {            \
        Result_Int64(result, -1);            \
        return;                              \
    }

// Null passes through to the layer's operation as it is. F_SteamFileWrite is the exception: it
// replaces null data, though not a null name, because it measures the text itself.
const char* Text(int32_t argc, RValue* args, int32_t i) { return Arg_StringOrNull(argc, args, i); }
// Keeps the 64 bits and changes only how they are read: -1 becomes 18446744073709551615. It undoes
// the cast to int64_t that the handle-creating built-ins apply, so a handle with its top bit set
// survives the trip through a script.
uint64_t U64(int32_t argc, RValue* args, int32_t i) { return static_cast<uint64_t>(Arg_Int64(argc, args, i)); }

// The index wraps instead of being checked: a script's -1 reaches the layer as 4294967295. Whether
// an index is in range is left to SteamOverlay_Activate.
CL_BUILTIN(F_SteamActivateOverlay) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamOverlay_Activate(static_cast<uint32_t>(Arg_Int32(argc, args, 0))));
}
CL_BUILTIN(F_SteamIsOverlayEnabled) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamOverlay_IsEnabled());
}
CL_BUILTIN(F_SteamIsOverlayActivated) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamOverlay_IsActive());
}
// The returned std::string is a temporary that lives until the end of the statement. The pointer
// from c_str() is therefore good during the Result_String call and must not be kept in a variable
// for a later line.
CL_BUILTIN(F_SteamGetPersonaName) {
    CL_STEAM_GATE_TEXT();
    Result_String(result, SteamFriends_GetPersonaName().c_str());
}
// Has no gate because the gate's condition is itself the answer: 0 while Steam is off, where most
// of the other built-ins give -1. Scripts can call it first to tell "off" from a failed operation.
CL_BUILTIN(F_SteamInitialised) { Result_Real(result, Steam_IsInitialised() ? 1.0 : 0.0); }
CL_BUILTIN(F_SteamIsCloudEnabledForApp) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamCloud_IsEnabledForApp());
}
CL_BUILTIN(F_SteamIsCloudEnabledForAccount) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamCloud_IsEnabledForAccount());
}
// The name goes on unchecked, null included. The same holds for the other cloud calls that take
// just a name.
CL_BUILTIN(F_SteamFilePersisted) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamCloud_FilePersisted(Text(argc, args, 0)));
}
CL_BUILTIN(F_SteamGetQuotaTotal) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamCloud_GetQuotaTotal());
}
CL_BUILTIN(F_SteamGetQuotaFree) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamCloud_GetQuotaFree());
}
// The size the script gives is cut to the text's bytes and its terminator: nothing past the text is read.
// A negative size goes on as it is: the write is refused and the cloud file keeps its bytes.
CL_BUILTIN(F_SteamFileWrite) {
    CL_STEAM_GATE(-1);
    // The three arguments are read in separate statements, last one first. Reading them inside the
    // call would leave the order to the compiler, since C++ does not fix the order in which
    // function arguments are evaluated.
    int32_t size = Arg_Int32(argc, args, 2);
    const char* data = Text(argc, args, 1);
    const char* name = Text(argc, args, 0);
    // Needed before strlen, which must not be given null. Null data then counts as an empty text
    // with room for one byte, its terminator.
    if (!data) data = "";
    const size_t room = strlen(data) + 1;
    // With "save" the room is 5: a size of 100 becomes 5, while 3 stays 3 and writes "sav". The
    // test for size > 0 must come first, because a negative size cast to size_t is huge and would
    // be cut to the room, turning a refused write into a full one. The cast back to int32_t cannot
    // overflow, as room is smaller than size here.
    if (size > 0 && static_cast<size_t>(size) > room) size = static_cast<int32_t>(room);
    Result_Real(result, SteamCloud_FileWrite(name, data, size));
}
CL_BUILTIN(F_SteamFileWriteFile) {
    CL_STEAM_GATE(-1);
    // Takes the second argument before the call so that the last-to-first reading order holds; the
    // name is then the one argument read inside the call expression.
    const char* local = Text(argc, args, 1);
    Result_Real(result, SteamCloud_FileWriteFromFile(Text(argc, args, 0), local));
}
CL_BUILTIN(F_SteamFileRead) {
    CL_STEAM_GATE_TEXT();
    // The buffer comes from the memory manager and is this function's to hand over.
    // Result_OwnedText takes it as it is, without the copy that Result_String would need, so it
    // must not be freed or used after that line. A failed read gives null, which becomes a null
    // text and not an empty one.
    char* text = SteamCloud_FileRead(Text(argc, args, 0));
    if (text) Result_OwnedText(result, text);
    else Result_String(result, nullptr);
}
CL_BUILTIN(F_SteamFileDelete) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamCloud_FileDelete(Text(argc, args, 0)));
}
CL_BUILTIN(F_SteamFileExists) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamCloud_FileExists(Text(argc, args, 0)));
}
CL_BUILTIN(F_SteamFileSize) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamCloud_FileSize(Text(argc, args, 0)));
}
CL_BUILTIN(F_SteamFileShare) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamCloud_FileShare(Text(argc, args, 0)));
}
CL_BUILTIN(F_SteamPublishWorkshopFile) {
    CL_STEAM_GATE(-1);
    // Four texts of the same type follow one another, so a swapped pair would still compile. The
    // script's order is file, preview, title, description, the same as the layer's; the reads just
    // run backwards.
    const char* description = Text(argc, args, 3);
    const char* title = Text(argc, args, 2);
    const char* preview = Text(argc, args, 1);
    Result_Real(result, SteamWorkshop_PublishFile(Text(argc, args, 0), preview, title, description));
}
CL_BUILTIN(F_SteamIsScreenshotRequested) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamScreenshots_IsRequested());
}
CL_BUILTIN(F_SteamSendScreenshot) {
    CL_STEAM_GATE(-1);
    // Height is the script's third argument and width its second. They are read in reverse but
    // passed on as width, height.
    const int32_t height = Arg_Int32(argc, args, 2);
    const int32_t width = Arg_Int32(argc, args, 1);
    Result_Real(result, SteamScreenshots_AddToLibrary(Text(argc, args, 0), width, height));
}
CL_BUILTIN(F_SteamIsUserLoggedOn) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamUser_IsLoggedOn());
}
CL_BUILTIN(F_SteamGetUserSteamId) {
    CL_STEAM_GATE_INT64();
    // Steam ids are 64-bit numbers, commonly near 7.6e16, well above 2^53 (about 9.0e15), where a
    // double stops holding every integer. A real result would change the low digits and name
    // another account.
    Result_Int64(result, SteamUser_GetSteamId());
}
CL_BUILTIN(F_SteamCurrentGameLanguage) {
    CL_STEAM_GATE_TEXT();
    std::string text;
    // The layer's bool separates "no text given" (a null result) from an empty text. The pointer
    // belongs to the local string, so the result has to be set before the function returns.
    Result_String(result, SteamApps_GetCurrentGameLanguage(&text) ? text.c_str() : nullptr);
}
CL_BUILTIN(F_SteamAvailableLanguages) {
    CL_STEAM_GATE_TEXT();
    std::string text;
    // Same pattern as F_SteamCurrentGameLanguage: the local string owns the bytes, and false from
    // the layer turns into a null text.
    Result_String(result, SteamApps_GetAvailableGameLanguages(&text) ? text.c_str() : nullptr);
}
// The gate of this built-in and of the next three answers 0, not -1. For a web page that is also
// the answer to a refused address, so a script that needs to know the reason has to ask
// steam_initialised.
CL_BUILTIN(F_SteamActivateOverlayBrowser) {
    CL_STEAM_GATE(0);
    Result_Real(result, SteamOverlay_ActivateWebPage(Text(argc, args, 0)));
}
CL_BUILTIN(F_SteamActivateOverlayUser) {
    CL_STEAM_GATE(0);
    // The user id is the second argument and goes through U64, as an id cut to 32 bits would lose
    // its upper half.
    const uint64_t user = U64(argc, args, 1);
    Result_Real(result, SteamOverlay_ActivateUser(Text(argc, args, 0), user));
}
CL_BUILTIN(F_SteamActivateOverlayStore) {
    CL_STEAM_GATE(0);
    Result_Real(result, SteamOverlay_ActivateStore(static_cast<uint32_t>(Arg_Int32(argc, args, 0))));
}
// Answers a number, not the name: the layer's operation only requests it. F_SteamGetPersonaName is
// the one that returns a text directly, for the local user.
CL_BUILTIN(F_SteamGetUserPersonaName) {
    CL_STEAM_GATE(0);
    Result_Real(result, SteamFriends_RequestUserPersonaName(U64(argc, args, 0)));
}
CL_BUILTIN(F_SteamSetAchievement) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamStats_SetAchievement(Text(argc, args, 0)));
}
CL_BUILTIN(F_SteamGetAchievement) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamStats_GetAchievement(Text(argc, args, 0)));
}
CL_BUILTIN(F_SteamClearAchievement) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamStats_ClearAchievement(Text(argc, args, 0)));
}
CL_BUILTIN(F_SteamSetStatInt) {
    CL_STEAM_GATE(-1);
    const int32_t value = Arg_Int32(argc, args, 1);
    Result_Real(result, SteamStats_SetStatInt(Text(argc, args, 0), value));
}
CL_BUILTIN(F_SteamSetStatFloat) {
    CL_STEAM_GATE(-1);
    // Stays a double up to the layer. The value is not narrowed here, unlike in F_SteamSetStatInt,
    // which reads its argument as a 32-bit integer.
    const double value = Arg_Real(argc, args, 1);
    Result_Real(result, SteamStats_SetStatFloat(Text(argc, args, 0), value));
}
CL_BUILTIN(F_SteamSetStatAvgRate) {
    CL_STEAM_GATE(-1);
    // The script's order is name, count, period length. Count and length are both doubles, so
    // exchanging them would compile and give a wrong rate.
    const double length = Arg_Real(argc, args, 2);
    const double count = Arg_Real(argc, args, 1);
    Result_Real(result, SteamStats_UpdateAvgRateStat(Text(argc, args, 0), count, length));
}
CL_BUILTIN(F_SteamGetStatInt) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamStats_GetStatInt(Text(argc, args, 0)));
}
CL_BUILTIN(F_SteamGetStatFloat) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamStats_GetStatFloat(Text(argc, args, 0)));
}
CL_BUILTIN(F_SteamGetStatAvgRate) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamStats_GetStatAvgRate(Text(argc, args, 0)));
}
// These two leave the result as the interpreter prepared it.
CL_BUILTIN(F_SteamResetAllStats) {
    // The flag false keeps the achievements; the built-in below passes true to clear them as well.
    // The layer's return value is dropped, so a script cannot tell from the result whether the
    // reset took place.
    if (Steam_IsInitialised()) SteamStats_ResetAll(false);
}
CL_BUILTIN(F_SteamResetAllStatsAchievements) {
    if (Steam_IsInitialised()) SteamStats_ResetAll(true);
}
CL_BUILTIN(F_SteamStatsReady) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamStats_IsReady());
}
CL_BUILTIN(F_SteamCreateLeaderboard) {
    CL_STEAM_GATE(-1);
    // Sort method and display type are neighbouring integers passed on without a range check; sort
    // is argument 1 and display is argument 2.
    const int32_t display = Arg_Int32(argc, args, 2);
    const int32_t sort = Arg_Int32(argc, args, 1);
    Result_Real(result, SteamLeaderboard_Create(Text(argc, args, 0), sort, display));
}
CL_BUILTIN(F_SteamUploadScore) {
    CL_STEAM_GATE(-1);
    const int32_t score = Arg_Int32(argc, args, 1);
    // The -1 fills the place where F_SteamUploadScoreBuffer passes the script's buffer index. Both
    // built-ins share one layer operation, and giving -1 to the buffer form makes the same call as
    // this one.
    Result_Real(result, SteamLeaderboard_UploadScore(Text(argc, args, 0), score, -1));
}
CL_BUILTIN(F_SteamDownloadScoresAroundUser) {
    CL_STEAM_GATE(-1);
    const int32_t end = Arg_Int32(argc, args, 2);
    const int32_t start = Arg_Int32(argc, args, 1);
    // The three download built-ins differ in the type they pass: 1 here for entries around the
    // user, 0 for the plain range, 2 for friends. Start and end are signed, so a range such as -4
    // to 5, which reaches to both sides of the user, arrives unchanged.
    Result_Real(result, SteamLeaderboard_DownloadScores(Text(argc, args, 0), 1, start, end));
}
CL_BUILTIN(F_SteamDownloadScores) {
    CL_STEAM_GATE(-1);
    const int32_t end = Arg_Int32(argc, args, 2);
    const int32_t start = Arg_Int32(argc, args, 1);
    Result_Real(result, SteamLeaderboard_DownloadScores(Text(argc, args, 0), 0, start, end));
}
CL_BUILTIN(F_SteamDownloadFriendsScores) {
    CL_STEAM_GATE(-1);
    // The script gives no range for friends, so both bounds are passed as 0.
    Result_Real(result, SteamLeaderboard_DownloadScores(Text(argc, args, 0), 2, 0, 0));
}
CL_BUILTIN(F_SteamUploadScoreBuffer) {
    CL_STEAM_GATE(-1);
    // The buffer index is passed on without checking here that such a buffer exists.
    const int32_t buffer = Arg_Int32(argc, args, 2);
    const int32_t score = Arg_Int32(argc, args, 1);
    Result_Real(result, SteamLeaderboard_UploadScore(Text(argc, args, 0), score, buffer));
}
CL_BUILTIN(F_SteamGetAppId) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamUtils_GetAppId());
}
CL_BUILTIN(F_SteamGetUserAccountId) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamUser_GetAccountId());
}
CL_BUILTIN(F_SteamUgcDownload) {
    CL_STEAM_GATE(-1);
    // The destination name is read first and the content handle last, inside the call. The handle
    // keeps all of its 64 bits through U64.
    const char* name = Text(argc, args, 1);
    Result_Real(result, SteamUGC_Download(U64(argc, args, 0), name));
}
CL_BUILTIN(F_SteamUgcCreateItem) {
    CL_STEAM_GATE(-1);
    const int32_t type = Arg_Int32(argc, args, 1);
    Result_Real(result, SteamUGC_CreateItem(static_cast<uint32_t>(Arg_Int32(argc, args, 0)), type));
}
CL_BUILTIN(F_SteamUgcStartItemUpdate) {
    // Leaves the result untouched while Steam is off, whereas the query-creating built-ins answer
    // an int64 -1 in that case. Using a gate here would change what scripts see.
    if (!Steam_IsInitialised()) return;
    const uint64_t id = U64(argc, args, 1);
    // The handle is returned as a signed integer with the same bits. The item setters, the submit
    // and the progress query turn it back through U64, so scripts should store it and pass it on
    // without doing arithmetic on it.
    Result_Int64(result, static_cast<int64_t>(SteamUGC_StartItemUpdate(static_cast<uint32_t>(Arg_Int32(argc, args, 0)), id)));
}
CL_BUILTIN(F_SteamUgcSetItemTitle) {
    CL_STEAM_GATE(-1);
    const char* text = Text(argc, args, 1);
    Result_Real(result, SteamUGC_SetItemTitle(U64(argc, args, 0), text));
}
CL_BUILTIN(F_SteamUgcSetItemDescription) {
    CL_STEAM_GATE(-1);
    const char* text = Text(argc, args, 1);
    Result_Real(result, SteamUGC_SetItemDescription(U64(argc, args, 0), text));
}
CL_BUILTIN(F_SteamUgcSetItemVisibility) {
    CL_STEAM_GATE(-1);
    // Signed and unchecked: the number the script gives is the one the layer receives.
    const int32_t visibility = Arg_Int32(argc, args, 1);
    Result_Real(result, SteamUGC_SetItemVisibility(U64(argc, args, 0), visibility));
}
// The texts of the array's first row, in order; values of other kinds are passed over.
CL_BUILTIN(F_SteamUgcSetItemTags) {
    CL_STEAM_GATE(-1);
    // The array is borrowed, not copied. The pointers collected below point into its strings, so
    // nothing may change or free the array before SteamUGC_SetItemTags returns.
    const RValue* tags = Arg_Value(argc, args, 1);
    const uint64_t handle = U64(argc, args, 0);
    std::vector<const char*> texts;
    // The order of the tests matters: val.array is meaningful only for an array value, and rows[0]
    // may be read only once the array, its row count and its row storage are known to be there. An
    // argument that fails a test is treated like an array without texts.
    if (RValue_Kind(tags) == VALUE_ARRAY && tags->val.array && tags->val.array->rowCount > 0 &&
        tags->val.array->rows) {
        const RValueArrayRow& row = tags->val.array->rows[0];
        for (int32_t i = 0; i < row.length; ++i) {
            // Skipping a value closes the gap: "map", 5, "hard" gives two tags, not three with a
            // hole. An empty string is still a string and is kept.
            if (RValue_Kind(&row.values[i]) == VALUE_STRING) texts.push_back(RValue_GetCString(&row.values[i]));
        }
    }
    // With no text left the layer is not called, so this built-in cannot be used to clear an
    // item's tags. The 0 differs from the gate's -1, which lets a script tell an unusable array
    // from Steam being off.
    if (texts.empty()) {
        Result_Real(result, 0.0);
        return;
    }
    Result_Real(result, SteamUGC_SetItemTags(handle, texts.data(), static_cast<int32_t>(texts.size())));
}
CL_BUILTIN(F_SteamUgcSetItemContent) {
    CL_STEAM_GATE(-1);
    const char* folder = Text(argc, args, 1);
    Result_Real(result, SteamUGC_SetItemContent(U64(argc, args, 0), folder));
}
CL_BUILTIN(F_SteamUgcSetItemPreview) {
    CL_STEAM_GATE(-1);
    const char* file = Text(argc, args, 1);
    Result_Real(result, SteamUGC_SetItemPreview(U64(argc, args, 0), file));
}
CL_BUILTIN(F_SteamUgcSubmitItemUpdate) {
    CL_STEAM_GATE(-1);
    // The change note may be null and is passed on in that state; the handle is the one
    // steam_ugc_start_item_update returned.
    const char* note = Text(argc, args, 1);
    Result_Real(result, SteamUGC_SubmitItemUpdate(U64(argc, args, 0), note));
}
CL_BUILTIN(F_SteamUgcGetItemUpdateProgress) {
    CL_STEAM_GATE(-1);
    // An index supplied by the script, handed on without a check that such a map exists. The two
    // item-info built-ins below treat theirs the same way.
    const int32_t map = Arg_Int32(argc, args, 1);
    Result_Real(result, SteamUGC_GetItemUpdateProgress(U64(argc, args, 0), map));
}
CL_BUILTIN(F_SteamUgcSubscribeItem) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamUGC_SubscribeItem(U64(argc, args, 0)));
}
CL_BUILTIN(F_SteamUgcUnsubscribeItem) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamUGC_UnsubscribeItem(U64(argc, args, 0)));
}
CL_BUILTIN(F_SteamUgcNumSubscribedItems) {
    CL_STEAM_GATE(-1);
    Result_Real(result, SteamUGC_GetNumSubscribedItems());
}
CL_BUILTIN(F_SteamUgcGetSubscribedItems) {
    CL_STEAM_GATE(-1);
    // The script names the list by index, and the real that comes back is the layer's own answer,
    // not the list.
    Result_Real(result, SteamUGC_GetSubscribedItems(Arg_Int32(argc, args, 0)));
}
CL_BUILTIN(F_SteamUgcGetItemInstallInfo) {
    CL_STEAM_GATE(-1);
    const int32_t map = Arg_Int32(argc, args, 1);
    Result_Real(result, SteamUGC_GetItemInstallInfo(U64(argc, args, 0), map));
}
CL_BUILTIN(F_SteamUgcGetItemUpdateInfo) {
    CL_STEAM_GATE(-1);
    const int32_t map = Arg_Int32(argc, args, 1);
    Result_Real(result, SteamUGC_GetItemUpdateInfo(U64(argc, args, 0), map));
}
CL_BUILTIN(F_SteamUgcRequestItemDetails) {
    CL_STEAM_GATE(-1);
    // A negative age wraps to a very large one: -1 becomes 4294967295 seconds, about 136 years, so
    // it does not act as "no cached answer".
    const uint32_t age = static_cast<uint32_t>(Arg_Int32(argc, args, 1));
    Result_Real(result, SteamUGC_RequestItemDetails(U64(argc, args, 0), age));
}
CL_BUILTIN(F_SteamUgcCreateQueryUser) {
    CL_STEAM_GATE_INT64();
    // Read from index 3 down to 0, with the last read placed inside the call. As that expression
    // holds a single read, the order stays fixed. A negative page wraps to a large unsigned
    // number.
    const uint32_t page = static_cast<uint32_t>(Arg_Int32(argc, args, 3));
    const int32_t sort = Arg_Int32(argc, args, 2);
    const int32_t matching = Arg_Int32(argc, args, 1);
    Result_Int64(result, static_cast<int64_t>(SteamUGC_CreateQueryUser(Arg_Int32(argc, args, 0), matching, sort, page)));
}
CL_BUILTIN(F_SteamUgcCreateQueryUserEx) {
    CL_STEAM_GATE_INT64();
    // Account, creator and consumer are all uint32_t, so the compiler would not notice an
    // exchange. Script and layer use the same order: list, matching, sort, page, account, creator,
    // consumer.
    const uint32_t consumer = static_cast<uint32_t>(Arg_Int32(argc, args, 6));
    const uint32_t creator = static_cast<uint32_t>(Arg_Int32(argc, args, 5));
    const uint32_t account = static_cast<uint32_t>(Arg_Int32(argc, args, 4));
    const uint32_t page = static_cast<uint32_t>(Arg_Int32(argc, args, 3));
    const int32_t sort = Arg_Int32(argc, args, 2);
    const int32_t matching = Arg_Int32(argc, args, 1);
    Result_Int64(result, static_cast<int64_t>(SteamUGC_CreateQueryUserEx(Arg_Int32(argc, args, 0), matching, sort, page,
                                                                         account, creator, consumer)));
}
CL_BUILTIN(F_SteamUgcCreateQueryAll) {
    CL_STEAM_GATE_INT64();
    // The page is argument 2 here and argument 3 in the user queries, because this form has no
    // sort order.
    const uint32_t page = static_cast<uint32_t>(Arg_Int32(argc, args, 2));
    const int32_t matching = Arg_Int32(argc, args, 1);
    Result_Int64(result, static_cast<int64_t>(SteamUGC_CreateQueryAll(Arg_Int32(argc, args, 0), matching, page)));
}
CL_BUILTIN(F_SteamUgcCreateQueryAllEx) {
    CL_STEAM_GATE_INT64();
    // Creator is argument 3 and consumer argument 4. Both are application ids of the same type, so
    // keep the names matched to the indexes when editing.
    const uint32_t consumer = static_cast<uint32_t>(Arg_Int32(argc, args, 4));
    const uint32_t creator = static_cast<uint32_t>(Arg_Int32(argc, args, 3));
    const uint32_t page = static_cast<uint32_t>(Arg_Int32(argc, args, 2));
    const int32_t matching = Arg_Int32(argc, args, 1);
    Result_Int64(result, static_cast<int64_t>(
                             SteamUGC_CreateQueryAllEx(Arg_Int32(argc, args, 0), matching, page, creator, consumer)));
}

// The query setters: (query handle, value).
template <double (*Set)(uint64_t, const char*)>
CL_BUILTIN(F_SteamUgcQueryText) {
    // Set is a template argument, not a runtime value, so each setter named in the table yields
    // its own plain function with the signature an entry needs. The gate and the reading order are
    // thereby written once for all text setters.
    CL_STEAM_GATE(-1);
    const char* text = Text(argc, args, 1);
    Result_Real(result, Set(U64(argc, args, 0), text));
}
// Any integer other than 0 counts as true, so 2 and -1 both switch the option on.
template <double (*Set)(uint64_t, bool)>
CL_BUILTIN(F_SteamUgcQueryFlag) {
    CL_STEAM_GATE(-1);
    const bool flag = Arg_Int32(argc, args, 1) != 0;
    Result_Real(result, Set(U64(argc, args, 0), flag));
}
// Serves values of different meaning, days for the trend ranking and seconds for the cached
// answer. Negative numbers wrap as in F_SteamUgcRequestItemDetails.
template <double (*Set)(uint64_t, uint32_t)>
CL_BUILTIN(F_SteamUgcQueryCount) {
    CL_STEAM_GATE(-1);
    const uint32_t value = static_cast<uint32_t>(Arg_Int32(argc, args, 1));
    Result_Real(result, Set(U64(argc, args, 0), value));
}
CL_BUILTIN(F_SteamUgcSendQuery) {
    CL_STEAM_GATE(-1);
    // The handle is the int64 a create-query built-in returned, so the setters have to be applied
    // to it before this call for them to shape the query.
    Result_Real(result, SteamUGC_SendQuery(U64(argc, args, 0)));
}

}  // namespace

// The functions above have internal linkage, so this table is the way the rest of the program
// reaches them. The third column is the script's argument count and must be above the highest
// index a function reads: steam_ugc_create_query_user_ex reads index 6 and lists 7. Rows and
// kSteamFunctionCount have to change together: an extra row does not compile, while a missing one
// leaves a zeroed entry with a null name at the end.
const BuiltinEntry kSteamFunctions[kSteamFunctionCount] = {
    {"steam_activate_overlay", F_SteamActivateOverlay, 1, 0},
    {"steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0, 0},
    {"steam_is_overlay_activated", F_SteamIsOverlayActivated, 0, 0},
    {"steam_get_persona_name", F_SteamGetPersonaName, 0, 0},
    {"steam_initialised", F_SteamInitialised, 0, 0},
    {"steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, 0, 0},
    {"steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, 0, 0},
    {"steam_file_persisted", F_SteamFilePersisted, 1, 0},
    {"steam_get_quota_total", F_SteamGetQuotaTotal, 0, 0},
    {"steam_get_quota_free", F_SteamGetQuotaFree, 0, 0},
    {"steam_file_write", F_SteamFileWrite, 3, 0},
    {"steam_file_write_file", F_SteamFileWriteFile, 2, 0},
    {"steam_file_read", F_SteamFileRead, 1, 0},
    {"steam_file_delete", F_SteamFileDelete, 1, 0},
    {"steam_file_exists", F_SteamFileExists, 1, 0},
    {"steam_file_size", F_SteamFileSize, 1, 0},
    {"steam_file_share", F_SteamFileShare, 1, 0},
    {"steam_publish_workshop_file", F_SteamPublishWorkshopFile, 4, 0},
    {"steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0, 0},
    {"steam_send_screenshot", F_SteamSendScreenshot, 3, 0},
    {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0, 0},
    {"steam_get_user_steam_id", F_SteamGetUserSteamId, 0, 0},
    {"steam_current_game_language", F_SteamCurrentGameLanguage, 1, 0},
    {"steam_available_languages", F_SteamAvailableLanguages, 1, 0},
    {"steam_activate_overlay_browser", F_SteamActivateOverlayBrowser, 1, 0},
    {"steam_activate_overlay_user", F_SteamActivateOverlayUser, 2, 0},
    {"steam_activate_overlay_store", F_SteamActivateOverlayStore, 1, 0},
    {"steam_get_user_persona_name", F_SteamGetUserPersonaName, 1, 0},
    {"steam_set_achievement", F_SteamSetAchievement, 1, 0},
    {"steam_get_achievement", F_SteamGetAchievement, 1, 0},
    {"steam_clear_achievement", F_SteamClearAchievement, 1, 0},
    {"steam_set_stat_int", F_SteamSetStatInt, 2, 0},
    {"steam_set_stat_float", F_SteamSetStatFloat, 2, 0},
    {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3, 0},
    {"steam_get_stat_int", F_SteamGetStatInt, 1, 0},
    {"steam_get_stat_float", F_SteamGetStatFloat, 1, 0},
    {"steam_get_stat_avg_rate", F_SteamGetStatAvgRate, 1, 0},
    {"steam_reset_all_stats", F_SteamResetAllStats, 0, 0},
    {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0, 0},
    {"steam_stats_ready", F_SteamStatsReady, 0, 0},
    {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3, 0},
    {"steam_upload_score", F_SteamUploadScore, 2, 0},
    {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3, 0},
    {"steam_download_scores", F_SteamDownloadScores, 3, 0},
    {"steam_download_friends_scores", F_SteamDownloadFriendsScores, 1, 0},
    {"steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3, 0},
    {"steam_get_app_id", F_SteamGetAppId, 0, 0},
    {"steam_get_user_account_id", F_SteamGetUserAccountId, 0, 0},
    {"steam_ugc_download", F_SteamUgcDownload, 2, 0},
    {"steam_ugc_create_item", F_SteamUgcCreateItem, 2, 0},
    {"steam_ugc_start_item_update", F_SteamUgcStartItemUpdate, 2, 0},
    {"steam_ugc_set_item_title", F_SteamUgcSetItemTitle, 2, 0},
    {"steam_ugc_set_item_description", F_SteamUgcSetItemDescription, 2, 0},
    {"steam_ugc_set_item_visibility", F_SteamUgcSetItemVisibility, 2, 0},
    {"steam_ugc_set_item_tags", F_SteamUgcSetItemTags, 2, 0},
    {"steam_ugc_set_item_content", F_SteamUgcSetItemContent, 2, 0},
    {"steam_ugc_set_item_preview", F_SteamUgcSetItemPreview, 2, 0},
    {"steam_ugc_submit_item_update", F_SteamUgcSubmitItemUpdate, 2, 0},
    {"steam_ugc_get_item_update_progress", F_SteamUgcGetItemUpdateProgress, 2, 0},
    {"steam_ugc_subscribe_item", F_SteamUgcSubscribeItem, 1, 0},
    {"steam_ugc_unsubscribe_item", F_SteamUgcUnsubscribeItem, 1, 0},
    {"steam_ugc_num_subscribed_items", F_SteamUgcNumSubscribedItems, 0, 0},
    {"steam_ugc_get_subscribed_items", F_SteamUgcGetSubscribedItems, 1, 0},
    {"steam_ugc_get_item_install_info", F_SteamUgcGetItemInstallInfo, 2, 0},
    {"steam_ugc_get_item_update_info", F_SteamUgcGetItemUpdateInfo, 2, 0},
    {"steam_ugc_request_item_details", F_SteamUgcRequestItemDetails, 2, 0},
    {"steam_ugc_create_query_user", F_SteamUgcCreateQueryUser, 4, 0},
    {"steam_ugc_create_query_user_ex", F_SteamUgcCreateQueryUserEx, 7, 0},
    {"steam_ugc_create_query_all", F_SteamUgcCreateQueryAll, 3, 0},
    {"steam_ugc_create_query_all_ex", F_SteamUgcCreateQueryAllEx, 5, 0},
    {"steam_ugc_query_set_cloud_filename_filter", F_SteamUgcQueryText<SteamUGC_QuerySetCloudFileNameFilter>, 2, 0},
    {"steam_ugc_query_set_match_any_tag", F_SteamUgcQueryFlag<SteamUGC_QuerySetMatchAnyTag>, 2, 0},
    {"steam_ugc_query_set_search_text", F_SteamUgcQueryText<SteamUGC_QuerySetSearchText>, 2, 0},
    {"steam_ugc_query_set_ranked_by_trend_days", F_SteamUgcQueryCount<SteamUGC_QuerySetRankedByTrendDays>, 2, 0},
    {"steam_ugc_query_add_required_tag", F_SteamUgcQueryText<SteamUGC_QueryAddRequiredTag>, 2, 0},
    {"steam_ugc_query_add_excluded_tag", F_SteamUgcQueryText<SteamUGC_QueryAddExcludedTag>, 2, 0},
    {"steam_ugc_query_set_return_long_description", F_SteamUgcQueryFlag<SteamUGC_QuerySetReturnLongDescription>, 2, 0},
    {"steam_ugc_query_set_return_total_only", F_SteamUgcQueryFlag<SteamUGC_QuerySetReturnTotalOnly>, 2, 0},
    {"steam_ugc_query_set_allow_cached_response", F_SteamUgcQueryCount<SteamUGC_QuerySetAllowCachedResponse>, 2, 0},
    {"steam_ugc_send_query", F_SteamUgcSendQuery, 1, 0},
};
