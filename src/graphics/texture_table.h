// The texture table: script-visible texture ids, each wrapping one platform texture with the size
// of its image and the texel sizes that every drawer computes texture coordinates from.
//
// Device textures are released before the device (Graphics_Shutdown frees the table first).
#pragma once
#include <cstdint>

struct GRTexture;

struct TextureEntry {
    GRTexture* texture = nullptr;
    int16_t width = 0;
    int16_t height = 0;
    float texelWidth = 0;
    float texelHeight = 0;
    uint8_t inUse = 0;
};

int32_t Texture_CreateRenderTarget(int32_t width, int32_t height, bool renderTarget);
// size == width x height x 4: 32-bit pixels; otherwise an encoded image or "RAW " block.
int32_t Texture_CreateFromPixels(int32_t width, int32_t height, uint8_t* data, int32_t size);
int32_t Texture_CreateFromFileData(uint8_t* data, int32_t size);
// The bitmap's pixels as a new entry; -1 for a null or invalid bitmap.
class CBitmap32;
int32_t Texture_CreateFromBitmap32(const CBitmap32* bitmap);
int32_t Texture_AddPlatformTexture(GRTexture* texture, int32_t width, int32_t height);
// White pixels with the map's alpha; -1 on failure.
int32_t Texture_CreateFromAlphaMap(int32_t width, int32_t height, const uint8_t* alphaMap);

bool Texture_Exists(int32_t id);
GRTexture* Texture_GetHandle(int32_t id);
// The entry of a live id, null otherwise.
TextureEntry* Texture_GetEntry(int32_t id);
int32_t Texture_Count();
float Texture_GetWidthUV(int32_t id);
float Texture_GetHeightUV(int32_t id);
void Texture_Preload(int32_t id);
void Texture_SetPriority(int32_t id, int32_t priority);

void Texture_Free(int32_t id);
void Texture_ClearTable();
void Texture_FreeAll();

// Device start-up: an empty table, then the 1 x 1 opaque white texture as id 0; its device texture.
struct GLTexture;
GLTexture* Texture_InitWhite();
// The same id 0 taken for the white texture without making it yet, so that the ids after it are the same.
int32_t Texture_ReserveWhite();
// The white texture of a reserved id, made the first time; null without a device.
GLTexture* Texture_MakeWhite(int32_t id);
