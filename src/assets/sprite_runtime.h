// Sprites made while the game runs: from image files and http(s) addresses, duplicated and
// assigned. The frame-level operations (loading a strip, adding and merging frames, alpha from
// another sprite) are CSprite members declared with the class.
#pragma once
#include <cstdint>

// The user data of a download: the sprite it fills and how.
struct SpriteRequest {
    int32_t index;
    int32_t frameCount;
    int32_t xorig;
    int32_t yorig;
    int32_t flags;  // bit 0 precise, bit 1 remove background, bit 2 smooth, bit 3 preload
};

// Appends a sprite loaded from a file of the save area or the game folder, or one that an address
// fills once its download arrives. The new index, or -1 (and nothing left behind) when it fails.
int32_t Sprite_AddFromFile(const char* name, int32_t frameCount, bool precise, bool removeBackground, bool smooth,
                           bool preload, int32_t xorig, int32_t yorig);
// Loads a file into an existing slot (an address starts a download and gives false at once).
bool Sprite_Replace(int32_t index, const char* name, int32_t frameCount, bool precise, bool removeBackground,
                    bool smooth, bool preload, int32_t xorig, int32_t yorig);
// A download's completion: the asynchronous map ("filename", "id", "http_status", "status") and
// subtype 60; the image goes into the sprite when it decodes.
int32_t Sprite_OnImageLoaded(void* request, const char* url, int32_t httpStatus, const uint8_t* data, int32_t size,
                             int32_t* asyncLoad);
void Sprite_FreeRequest(void* request);
// A new sprite with its own copy of the frames (read back from the texture pages for data-file
// sprites); -1 for a missing sprite.
int32_t Sprite_Duplicate(int32_t index);
// Makes the destination slot a copy of the source; false when either index is out of range or the
// source slot is empty.
bool Sprite_Assign(int32_t destination, int32_t source);

// The address with its query string (from '?') and fragment dropped, for log lines.
void Sprite_AddressForLog(const char* url, char* out, int32_t size);
