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

// The accessors are asked afresh before every call; each answers null without a library.
inline SteamFriendsInterface* SteamFriendsApi() { return Steam().api.Friends ? Steam().api.Friends() : nullptr; }
inline SteamUtilsInterface* SteamUtilsApi() { return Steam().api.Utils ? Steam().api.Utils() : nullptr; }
inline SteamAppsInterface* SteamAppsApi() { return Steam().api.Apps ? Steam().api.Apps() : nullptr; }
inline SteamUserInterface* SteamUserApi() { return Steam().api.User ? Steam().api.User() : nullptr; }
inline SteamClientInterface* SteamClientApi() { return Steam().api.Client ? Steam().api.Client() : nullptr; }
inline SteamRemoteStorageInterface* SteamRemoteStorageApi() {
    return Steam().api.RemoteStorage ? Steam().api.RemoteStorage() : nullptr;
}
inline SteamScreenshotsInterface* SteamScreenshotsApi() {
    return Steam().api.Screenshots ? Steam().api.Screenshots() : nullptr;
}
inline SteamUserStatsInterface* SteamUserStatsApi() {
    return Steam().api.UserStats ? Steam().api.UserStats() : nullptr;
}
inline SteamUGCInterface* SteamUGCApi() { return Steam().api.UGC ? Steam().api.UGC() : nullptr; }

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
        if (Steam().api.RegisterCallback) Steam().api.RegisterCallback(this, Id);
    }
    void Unregister() {
        if ((flags & kRegistered) && Steam().api.UnregisterCallback) Steam().api.UnregisterCallback(this);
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
        if (call != 0 && Steam().api.RegisterCallResult) Steam().api.RegisterCallResult(this, call);
    }
    void Cancel() {
        if (m_call != 0 && Steam().api.UnregisterCallResult) Steam().api.UnregisterCallResult(this, m_call);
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
