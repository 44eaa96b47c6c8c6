// The Steam layer's life: whether the game wants Steam, "steam_appid.txt", loading the client library
// from the game's folder through its flat entry points, starting and stopping the API and the parts, the
// per-step dispatch of the client's callbacks and call results to our callback objects; the overlay,
// user-name and language queries.
#include "services/steam.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "data/async_requests.h"
#include "data/ds_services.h"
#include "platform/console.h"
#include "platform/game_paths.h"
#include "platform/ini.h"
#include "platform/native_code.h"
#include "port/shared_library.h"
#include "services/steam_internal.h"

namespace {

constexpr const char* kLibraryName = "libsteam_api.so";

// The names of the overlay's dialogs by index.
constexpr const char* kOverlayDialogs[] = {"Friends",  "Community",         "Players",
                                           "Settings", "OfficialGameGroup", "Achievements"};

}  // namespace

// The overlay's open/closed callback; the flag reads 0 until the first callback.
class CSteamFriendsCallbacks {
public:
    CSteamFriendsCallbacks() { m_overlayCallback.Register(this, &CSteamFriendsCallbacks::OnGameOverlayActivated); }
    void OnGameOverlayActivated(GameOverlayActivated_t* data) {
        if (data->active) {
            overlayActive = 1;
            DebugConsole->Output("Steam overlay now active\n");
        } else {
            overlayActive = 0;
            DebugConsole->Output("Steam overlay now inactive\n");
        }
    }

    uint8_t overlayActive = 0;

private:
    CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t, steamcb::kGameOverlayActivated> m_overlayCallback;
};

namespace {

#define CL_STEAM_FLAT_NAME(symbol, result, parameters) #symbol,
constexpr const char* kEntryPoints[] = {CL_STEAM_FLAT_API(CL_STEAM_FLAT_NAME)};
#undef CL_STEAM_FLAT_NAME

// Resolves every entry point by name; each missing one is logged, and all are tried. A library that
// offers only the older unversioned accessors lacks them all and is not used: its interfaces could
// only be reached through a guessed object layout.
bool Steam_ResolveExports() {
    SteamState& s = Steam();
    auto resolve = [&](const char* name, auto& slot) {
        void* symbol = SharedLibrary_Symbol(s.module, name);
        if (!symbol) {
            DebugConsole->Output("ERROR: Failed to find function %s error %d\n", name, 127);
            s.exportMissing = true;
            return;
        }
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
    };
    SteamFlatApi& api = s.api;
#define CL_STEAM_FLAT_RESOLVE(symbol, result, parameters) resolve(#symbol, api.symbol);
    CL_STEAM_FLAT_API(CL_STEAM_FLAT_RESOLVE)
#undef CL_STEAM_FLAT_RESOLVE
    return !s.exportMissing;
}

// The library is taken only from the game's own folder, never the system's search path, and by the
// same rule as every other native library: the file is opened once and judged (never a file a game wrote,
// never from a save area, never for a game that another game handed over), and that same open file loads.
bool LoadSteamLib() {
    SteamState& s = Steam();
    std::string path = std::string(GetGameDirectory()) + kLibraryName;
    std::string why = "the game has no folder";
    bool refused = true;
    s.module = path[0] == '/' ? NativeCode_Load(path.c_str(), false, &why, &refused) : nullptr;
    if (!s.module && refused) {
        DebugConsole->Output("ERROR: Failed to load %s error %d\n", kLibraryName, ENOENT);
        // A file that is there but may not load is told; a game folder without the library is the usual case.
        if (why != strerror(ENOENT)) Console_Tell("WARNING: library %s could not be loaded: %s\n", path.c_str(), why.c_str());
        s.failureText = "Error loading libsteam_api.so";
        return false;
    }
    if (!s.module) {
        DebugConsole->Output("ERROR: Failed to load %s error %d\n", kLibraryName, ENOEXEC);
        Console_Tell("WARNING: library %s could not be loaded: %s\n", path.c_str(), why.c_str());
        s.failureText = "Error loading libsteam_api.so";
        return false;
    }
    bool ok = Steam_ResolveExports();
    if (!ok) s.failureText = "Failed to find steam api functions";
    return ok;
}

void Steam_FreeLib() {
    SteamState& s = Steam();
    if (s.module) SharedLibrary_Close(s.module);
    s.module = nullptr;
    s.api = SteamFlatApi{};
    s.pipe = 0;
}

bool _steamInit() {
    SteamState& s = Steam();
    if (!s.api.SteamAPI_InitSafe()) {
        DebugConsole->Output("SteamAPI_Init() failed\n");
        s.failureText = "Steam must be running to play this game (SteamAPI_Init() failed)";
        return false;
    }
    // Callbacks are pulled from the client each step and handed to our own objects.
    s.api.SteamAPI_ManualDispatch_Init();
    s.pipe = s.api.SteamAPI_GetHSteamPipe();
    if (SteamUtilsInterface* utils = SteamUtilsApi()) utils->SetWarningMessageHook(Steam_WarningHook);
    SteamStats_Start();
    SteamRemoteStorage_Start();
    SteamScreenshots_Start();
    SteamOverlay_Start();
    SteamUGC_Start();
    s.initialised = true;
    DebugConsole->Output("g_bSteamInitialised being set to true");
    return true;
}

// Writes the id in decimal without a line end, beside the executable (or in the folder set for it).
void WriteAppIdFile(int32_t appId) {
    SteamState& s = Steam();
    std::string folder = s.appIdFolder.empty() ? Process_ExecutableFolder() : s.appIdFolder;
    char path[1024];
    snprintf(path, sizeof path, "%s/steam_appid.txt", folder.c_str());
    DebugConsole->Output("steamfile:%s\n", path);
    FILE* file = fopen(path, "wb");
    if (!file) {
        DebugConsole->Output("Failed to open %s\n", path);
        return;
    }
    fprintf(file, "%d", appId);
    fclose(file);
}

}  // namespace

namespace {

// A copy of a structure the client handed over, with room for at least our declaration of it (a
// shorter record from the client reads as zeros beyond its end).
std::vector<uint8_t> RecordCopy(const void* data, int32_t size, int32_t ours) {
    std::vector<uint8_t> copy(static_cast<size_t>(std::max(size, ours)) + kSteamRecordSlack, 0);
    if (data && size > 0) memcpy(copy.data(), data, static_cast<size_t>(size));
    return copy;
}

void DeliverCallResult(const SteamAPICallCompleted_t& done) {
    SteamState& s = Steam();
    for (size_t i = 0; i < s.callResults.size(); ++i) {
        if (s.callResults[i].second != done.call) continue;
        CCallbackBase* target = s.callResults[i].first;
        if (target->callbackId != done.callbackId) return;
        const int32_t size = static_cast<int32_t>(std::min<uint32_t>(done.size, 1u << 20));
        std::vector<uint8_t> result(static_cast<size_t>(std::max(size, target->DataSize())) + kSteamRecordSlack, 0);
        bool failed = false;
        if (!s.api.SteamAPI_ManualDispatch_GetAPICallResult(s.pipe, done.call, result.data(), size, done.callbackId,
                                                           &failed))
            failed = true;
        s.callResults.erase(s.callResults.begin() + static_cast<std::ptrdiff_t>(i));
        target->flags &= static_cast<uint8_t>(~CCallbackBase::kRegistered);
        // The handler may delete its own object and register others.
        target->RunResult(result.data(), failed, done.call);
        return;
    }
}

void DeliverCallback(int32_t id, const void* data, int32_t size) {
    SteamState& s = Steam();
    std::vector<CCallbackBase*> targets;
    for (auto& [callback, callbackId] : s.callbacks) {
        if (callbackId == id) targets.push_back(callback);
    }
    for (CCallbackBase* target : targets) {
        // A handler run before may have unregistered this one.
        bool still = false;
        for (auto& entry : s.callbacks) still = still || entry.first == target;
        if (!still) continue;
        std::vector<uint8_t> copy = RecordCopy(data, size, target->DataSize());
        target->Run(copy.data());
    }
}

// Every callback and call result the client has for us, in its order, on the main thread.
void Steam_DispatchCallbacks() {
    SteamState& s = Steam();
    s.api.SteamAPI_ManualDispatch_RunFrame(s.pipe);
    CallbackMsg_t message{};
    while (s.initialised && s.api.SteamAPI_ManualDispatch_GetNextCallback(s.pipe, &message)) {
        if (message.callbackId == steamcb::kAPICallCompleted) {
            std::vector<uint8_t> copy = RecordCopy(message.data, message.size, sizeof(SteamAPICallCompleted_t));
            SteamAPICallCompleted_t done;
            memcpy(&done, copy.data(), sizeof done);
            DeliverCallResult(done);
        } else {
            DeliverCallback(message.callbackId, message.data, message.size);
        }
        s.api.SteamAPI_ManualDispatch_FreeLastCallback(s.pipe);
    }
}

}  // namespace

void Steam_RegisterCallback(CCallbackBase* callback, int32_t id) {
    callback->flags |= CCallbackBase::kRegistered;
    Steam().callbacks.emplace_back(callback, id);
}

void Steam_UnregisterCallback(CCallbackBase* callback) {
    callback->flags &= static_cast<uint8_t>(~CCallbackBase::kRegistered);
    auto& list = Steam().callbacks;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].first == callback) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void Steam_RegisterCallResult(CCallbackBase* callback, uint64_t call) {
    callback->flags |= CCallbackBase::kRegistered;
    Steam().callResults.emplace_back(callback, call);
}

void Steam_UnregisterCallResult(CCallbackBase* callback, uint64_t call) {
    callback->flags &= static_cast<uint8_t>(~CCallbackBase::kRegistered);
    auto& list = Steam().callResults;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].first == callback && list[i].second == call) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

const char* const* Steam_EntryPointNames(size_t* count) {
    *count = std::size(kEntryPoints);
    return kEntryPoints;
}

void Steam_SetAppId(int32_t appId) { Steam().appId = appId; }
void Steam_SetAppIdFolder(const char* folder) { Steam().appIdFolder = folder ? folder : ""; }
bool Steam_IsInitialised() { return Steam().initialised; }

void Steam_Init() {
    SteamState& s = Steam();
    if (s.initialised || s.startFailed) {
        DebugConsole->Output("Steam already initialised\n");
        return;
    }
    const int32_t appId = s.appId;
    if (appId == 0) return;
    s.steamWanted = true;
    if (appId < 0) {
        const int32_t shown = appId == INT32_MIN ? INT32_MAX : -appId;
        DebugConsole->Output("Steam being initialised with appId %d\n", shown);
    } else {
        WriteAppIdFile(appId);
    }
    DebugConsole->Output("Steam_Init\n");
    if (LoadSteamLib()) {
        const bool ok = _steamInit();
        DebugConsole->Output("Steam_Init\n");
        if (ok) {
            DebugConsole->Output("LoadSteamLib and _steamInit both ok\n");
            return;
        }
    } else {
        DebugConsole->Output("Failed LoadSteamLib() call\n");
    }
    s.startFailed = true;
    if (s.failureText) DebugConsole->Output("SteamInit failed: %s\n", s.failureText);
    else DebugConsole->Output("SteamInit failed with no msg\n");
    Steam_FreeLib();
}

void MacAppSteamInit(const char* path) {
    if (!path) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    IniFile ini;
    ini.OpenFromString(text.str().c_str());
    const int32_t appId = ini.ReadInt("Mac", "SteamAppId", 0);
    DebugConsole->Output("MacAppSteamInit %d\n", appId);
    if (appId != 0) {
        Steam().appId = appId == INT32_MIN ? INT32_MIN : -appId;
        Steam_Init();
    }
}

void Steam_Update() {
    SteamState& s = Steam();
    if (!s.initialised) return;
    Steam_DispatchCallbacks();
    SteamStats_StorePending();
}

void Steam_Shutdown() {
    SteamState& s = Steam();
    if (!s.initialised) return;
    DebugConsole->Output("Steam_Shutdown\n");
    SteamStats_Stop();
    SteamRemoteStorage_Stop();
    SteamScreenshots_Stop();
    SteamOverlay_Stop();
    SteamUGC_Stop();
    // Requests whose results never came go now, while their call results can still unregister.
    while (!s.requests.empty()) delete s.requests.back();
    s.api.SteamAPI_Shutdown();
    s.initialised = false;
    s.callbacks.clear();
    s.callResults.clear();
    Steam_FreeLib();
    // The copies handed to the client are not needed once it is gone.
    Steam_RemovePrivateFolder();
}

void Steam_ResetState() {
    Steam_Shutdown();
    Steam_FreeLib();
    Steam_RemovePrivateFolder();
    g_Services.steam = SteamState{};
}

void Steam_WarningHook(int32_t, const char* text) {
    if (!text) return;
    char copy[1024];
    Steam_CopyText(copy, sizeof copy, text);
    DebugConsole->Output("%s", copy);
}

// ---- shared pieces ----

SteamPendingRequest::SteamPendingRequest() { Steam().requests.push_back(this); }
SteamPendingRequest::~SteamPendingRequest() {
    auto& list = Steam().requests;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == this) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
}

int32_t SteamEvent_NewMap() { return DsMap_CreateFromPairs(0); }
void SteamEvent_Post(int32_t map) { Async_PostEventMap(map, kSteamEventSubtype); }

void Steam_CopyText(char* destination, size_t size, const char* source) {
    if (!destination || size == 0) return;
    size_t n = 0;
    if (source) {
        while (n + 1 < size && source[n] != '\0') ++n;
        memcpy(destination, source, n);
    }
    destination[n] = '\0';
}

uint32_t Steam_AppId() {
    SteamUtilsInterface* utils = SteamUtilsApi();
    return utils ? utils->GetAppID() : 0;
}

bool Steam_LoggedOn() {
    SteamUserInterface* user = SteamUserApi();
    return user && user->BLoggedOn();
}

// ---- overlay ----

void SteamOverlay_Start() { Steam().overlay = new CSteamFriendsCallbacks(); }
void SteamOverlay_Stop() {
    delete Steam().overlay;
    Steam().overlay = nullptr;
}

double SteamOverlay_Activate(uint32_t index) {
    SteamFriendsInterface* friends = SteamFriendsApi();
    if (!friends || index > 5) return 0.0;
    friends->ActivateGameOverlay(kOverlayDialogs[index]);
    return 1.0;
}

// The overlay's browser opens web pages only: a file: or javascript: address would let a game show
// local files or run script in the user's signed-in browser.
namespace {
bool SteamOverlay_IsWebAddress(const char* url) {
    return url && (strncasecmp(url, "http:", 5) == 0 || strncasecmp(url, "https:", 6) == 0);
}
}  // namespace

double SteamOverlay_ActivateWebPage(const char* url) {
    if (!SteamOverlay_IsWebAddress(url)) {
        DebugConsole->Output("steam_activate_overlay_browser: only http and https addresses are opened\n");
        return 0.0;
    }
    if (SteamFriendsInterface* friends = SteamFriendsApi()) friends->ActivateGameOverlayToWebPage(url);
    return 1.0;
}

double SteamOverlay_ActivateUser(const char* dialog, uint64_t userId) {
    if (SteamFriendsInterface* friends = SteamFriendsApi()) friends->ActivateGameOverlayToUser(dialog ? dialog : "", userId);
    return 1.0;
}

double SteamOverlay_ActivateStore(uint32_t appId) {
    if (SteamFriendsInterface* friends = SteamFriendsApi()) friends->ActivateGameOverlayToStore(appId, 0);
    return 1.0;
}

double SteamOverlay_IsEnabled() {
    SteamUtilsInterface* utils = SteamUtilsApi();
    return utils && utils->IsOverlayEnabled() ? 1.0 : 0.0;
}

double SteamOverlay_IsActive() { return Steam().overlay && Steam().overlay->overlayActive ? 1.0 : 0.0; }

// ---- user and friends ----

namespace {
// Library texts are read no further than this.
constexpr size_t kLibraryTextLimit = 4096;

bool BoundedCopy(const char* text, std::string* out) {
    if (!text) return false;
    *out = std::string(text, strnlen(text, kLibraryTextLimit));
    return true;
}
}  // namespace

std::string SteamFriends_GetPersonaName() {
    SteamFriendsInterface* friends = SteamFriendsApi();
    std::string name;
    if (!friends) return "Unknown";
    BoundedCopy(friends->GetPersonaName(), &name);
    return name;
}

double SteamFriends_RequestUserPersonaName(uint64_t userId) {
    SteamFriendsInterface* friends = SteamFriendsApi();
    if (!friends) return static_cast<double>(Async_TakeRequestId());
    // True: the client fetches the name; the runtime does not listen for it, so no event follows.
    if (friends->RequestUserInformation(userId, true)) return static_cast<double>(Async_TakeRequestId());
    char name[256];
    Steam_CopyText(name, sizeof name, friends->GetFriendPersonaName(userId));
    const int32_t id = Async_TakeRequestId();
    const int32_t map = SteamEvent_NewMap();
    DsMap_AddReal(map, "id", id);
    DsMap_AddString(map, "event_type", "user_persona_name");
    DsMap_AddString(map, "persona_name", name);
    DsMap_AddInt64(map, "steamid", static_cast<int64_t>(userId));
    SteamEvent_Post(map);
    return id;
}

bool SteamApps_GetCurrentGameLanguage(std::string* text) {
    SteamAppsInterface* apps = SteamAppsApi();
    return apps && BoundedCopy(apps->GetCurrentGameLanguage(), text);
}

bool SteamApps_GetAvailableGameLanguages(std::string* text) {
    SteamAppsInterface* apps = SteamAppsApi();
    return apps && BoundedCopy(apps->GetAvailableGameLanguages(), text);
}

double SteamUser_IsLoggedOn() { return Steam_LoggedOn() ? 1.0 : 0.0; }

int64_t SteamUser_GetSteamId() {
    SteamUserInterface* user = SteamUserApi();
    return user ? static_cast<int64_t>(user->GetSteamID()) : 0;
}

double SteamUser_GetAccountId() {
    return static_cast<double>(static_cast<uint32_t>(static_cast<uint64_t>(SteamUser_GetSteamId())));
}

double SteamUtils_GetAppId() { return static_cast<double>(Steam_AppId()); }
