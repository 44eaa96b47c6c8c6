// Services of upper layers that the asset layer calls. Each slot starts with a working default (what
// the asset layer does without that layer); the composition root installs the real routines.
#pragma once
#include <cstdint>

#include "script/function_table.h"

// A finished download, on the main thread: the address, the HTTP status and the bytes (null when
// nothing arrived). Stores the index of its result map in asyncLoad and returns the event subtype.
using AssetDownloadDone = int32_t (*)(void* userData, const char* url, int32_t httpStatus, const uint8_t* data,
                                      int32_t size, int32_t* asyncLoad);
// Frees the user data once the download's event has fired.
using AssetDownloadCleanup = void (*)(void* userData);

// What the built-in effects need of the world: the current room's speed and size and the measured
// frame rate. The defaults are those of a room at its start values.
struct EffectRoomInfo {
    int32_t speed = 30;
    int32_t fps = 30;
    int32_t width = 640;
    int32_t height = 480;
};

struct AssetsSlots {
    // Starts an HTTP GET. False when no transfer could start (the default: no HTTP client), and then
    // neither callback runs and the caller keeps the user data.
    bool (*httpGet)(const char* url, AssetDownloadDone done, AssetDownloadCleanup cleanup, void* userData) =
        [](const char*, AssetDownloadDone, AssetDownloadCleanup, void*) { return false; };
    // Fills what the world knows; without a room the fields keep their defaults.
    void (*effectRoom)(EffectRoomInfo* info) = [](EffectRoomInfo*) {};
    // Whether the general header marks a newer data file (its layer marker is 2 or more): BGND entries
    // then carry tile-set words, and the background drawing built-ins take sprites.
    bool (*newerDataFile)() = [] { return false; };
};
extern AssetsSlots g_AssetsSlots;
