// Services of upper layers that the asset layer calls. Each slot starts with a working default (what
// the asset layer does without that layer); the composition root installs the real routines.
#pragma once
#include <cstdint>

// A finished download, on the main thread: the address, the HTTP status and the bytes (null when
// nothing arrived). Stores the index of its result map in asyncLoad and returns the event subtype.
using AssetDownloadDone = int32_t (*)(void* userData, const char* url, int32_t httpStatus, const uint8_t* data,
                                      int32_t size, int32_t* asyncLoad);
// Frees the user data once the download's event has fired.
using AssetDownloadCleanup = void (*)(void* userData);

struct AssetsSlots {
    // Starts an HTTP GET. False when no transfer could start (the default: no HTTP client), and then
    // neither callback runs and the caller keeps the user data.
    bool (*httpGet)(const char* url, AssetDownloadDone done, AssetDownloadCleanup cleanup, void* userData) =
        [](const char*, AssetDownloadDone, AssetDownloadCleanup, void*) { return false; };
    // Whether the general header marks a newer data file (its layer marker is 2 or more): BGND entries
    // then carry tile-set words, and the background drawing built-ins take sprites.
    bool (*newerDataFile)() = [] { return false; };
};
extern AssetsSlots g_AssetsSlots;
