// Surfaces: render-target textures of the texture table under surface ids of their own, the
// surface stack of saved drawing states behind surface_set_target, and drawing them.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

struct SurfaceEntry {
    int32_t id = 0;
    int32_t textureId = -1;
    int32_t width = 0;
    int32_t height = 0;
};

// One saved drawing state of surface_set_target on slot 0.
struct SavedSurfaceState {
    int32_t viewport[4];
    int32_t view[4];
    float angle;
    int32_t orthographic;
    int32_t slots[4];
};

struct SurfaceTable {
    std::map<int32_t, SurfaceEntry> entries;
    int32_t nextId = 0;
    int32_t slots[4] = {-1, -1, -1, -1};
    std::vector<SavedSurfaceState> stack;
};

constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);

// The application surface as the room drawer owns it; surfaces read and write it here.
struct ApplicationSurface {
    int32_t id = kNoApplicationSurface;
    int32_t width = 0, height = 0;
    int32_t requestedWidth = 0, requestedHeight = 0;
    bool resizeRequested = false;
};

struct GLTexture;

int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
SurfaceEntry* Surface_Find(int32_t id);
bool Surface_Exists(int32_t id);
bool Surface_Free(int32_t id, bool force);
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
bool Surface_SetTarget(int32_t slot, int32_t id);
bool Surface_ResetTarget();
void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
// A rectangle of the surface as a new block of width x height pixels (B, G, R, A) from the memory
// manager, or null.
uint8_t* Surface_ReadPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
// The same rectangle as a new 32-bit platform bitmap (the caller deletes it), or null.
class TBitmap;
TBitmap* Surface_ToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
void Surface_FreeAll();
int32_t Surface_StackDepth();
// The surface bound to render-target slot 0..3, -1 for none.
int32_t Surface_SlotSurface(int32_t slot);

// The messages of the surface layer.
extern const char* const kSurfaceStackFullMessage;
extern const char* const kSurfaceUnbalancedMessage;

// What the device layer asks of the surfaces: the render-target stack around frames and device
// releases, the texture table's white texture at device start-up and the textures' release at shut-down.
void Surface_PopAllTargets();
void Surface_UnwindTargets();
GLTexture* Surface_CreateWhiteTexture();
void Surface_ReleaseTextures();
// Back to the start: no surfaces, ids from 0 (tests).
void Surface_ResetAll();
