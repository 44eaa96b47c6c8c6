// The Steam layer's mutable state: the loaded client library and its entry points, our callback registry, the start flags,
// and the objects of the layer's parts that live while it is initialised.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "services/steam_interfaces.h"

class CSteamFriendsCallbacks;
class UserStatCallbacks;
class RemoteStorageCallbacks;
class ScreenshotCallbacks;
class CUGCCallbacks;
class SteamPendingRequest;
struct SteamLeaderboardRequest;

struct SteamLeaderboardCacheEntry {
    uint64_t board = 0;
    char name[128] = {};
    uint8_t found = 0;
    uint8_t createRequested = 0;
};

struct SteamPublishState {
    bool publishing = false;
    bool shareFailed = false;
    int32_t pendingShares = 0;
    std::string file, preview, title, description;
};

struct SteamState {
    // From the general header: 0 no Steam; negative: its absolute value, and no "steam_appid.txt".
    int32_t appId = 0;
    // Where "steam_appid.txt" goes; empty: the executable's folder.
    std::string appIdFolder;

    void* module = nullptr;
    SteamFlatApi api;
    int32_t pipe = 0;  // the client's pipe, for the manual dispatch
    bool exportMissing = false;
    bool initialised = false;
    bool startFailed = false;
    bool steamWanted = false;
    const char* failureText = nullptr;

    CSteamFriendsCallbacks* overlay = nullptr;

    UserStatCallbacks* statCallbacks = nullptr;
    bool statsReceived = false;
    bool storePending = false;
    std::vector<SteamLeaderboardCacheEntry> leaderboards;
    SteamLeaderboardRequest* queue = nullptr;  // newest first

    RemoteStorageCallbacks* remoteStorage = nullptr;
    SteamPublishState publish;
    ScreenshotCallbacks* screenshots = nullptr;
    CUGCCallbacks* ugc = nullptr;

    // The layer's own temporary folder for the files handed to the client, and the copies made in it.
    std::string privateFolder;
    uint32_t privateCount = 0;

    // Our callback objects by callback id, and our call results by call handle, in registration order.
    std::vector<std::pair<CCallbackBase*, int32_t>> callbacks;
    std::vector<std::pair<CCallbackBase*, uint64_t>> callResults;

    // Every request object whose result has not arrived yet; freed at shut-down.
    std::vector<SteamPendingRequest*> requests;
};
