// The debug overlay's markers, statistics and drawing.
#include "graphics/overlay.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/batch.h"
#include "graphics/draw_textures.h"
#include "graphics/embedded_images.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/render_state.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/window_mapping.h"
#include "platform/maths.h"
#include "platform/overlay_switches.h"
#include "platform/timing.h"

namespace {

// Times nested sections of a frame, works out the frame rate and draws bars and text over the
// picture. Markers are pushed and popped during the frame; Overlay_CloseFrame ends the outermost
// one and updates the statistics, and Overlay_EndFrame then draws between Overlay_BeginDraw and
// Overlay_EndDraw. All text drawing ends in Overlay_DrawText, which makes one textured quad per
// visible glyph. The state lives in g_Graphics.overlay, and a frame opens by itself when a marker
// arrives while none is open.
constexpr int32_t kFontTextureWidth = 256, kFontTextureHeight = 128;
// Formatted text is cut to 2047 characters and a terminator.
constexpr int32_t kFormatSize = 2048;
// The states Overlay_BeginDraw turns off and puts back.
constexpr int kSavedStateIds[4] = {rs_id::kZEnable, rs_id::kCullMode, rs_id::kLighting, rs_id::kFogEnable};

// Written straight into batch memory, so the members must keep the order and size that
// kLayoutColour describes.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};

OverlayState& S() { return g_Graphics.overlay; }

// ARGB to the vertex order the overlay's callers use.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }

const uint8_t* Glyph(unsigned char code) {
    // The table holds 128 codes; anything past it has no glyph.
    if (code >= kDebugFontGlyphCount) return nullptr;
    // Four bytes for each code: left, top, width and height of the glyph in the font texture, in
    // texels.
    return EmbeddedImages_DebugFontGlyphs() + code * 4;
}

int32_t GlyphWidth(unsigned char code) {
    const uint8_t* g = Glyph(code);
    return g ? g[2] : 0;
}

int32_t FontHeight() {
    int32_t height = 0;
    // Glyph cannot return null here, because the loop stays below the glyph count.
    for (int32_t code = 0; code < kDebugFontGlyphCount; ++code) height = std::max<int32_t>(height, Glyph(static_cast<unsigned char>(code))[3]);
    return height;
}

float BackBufferWidth() { return static_cast<float>(g_Graphics.device.backBufferWidth); }

// The font texture, made again when the texture table no longer holds the one made before (a new
// device).
GLTexture* FontTexture() {
    OverlayState& s = S();
    const uint8_t* data = nullptr;
    int32_t size = 0;
    if (!EmbeddedImages_Find(kEmbeddedDebugFont, &data, &size)) return nullptr;
    // A negative handle means that no font texture has been made yet.
    GRTexture* t = s.fontTexture >= 0 ? Texture_GetHandle(s.fontTexture) : nullptr;
    // The handle alone does not prove that its slot still holds the font, so the image data
    // pointer is compared as well.
    if (!t || t->imageData != data) {
        s.fontTexture = Texture_CreateFromFileData(const_cast<uint8_t*>(data), size);
        t = Texture_GetHandle(s.fontTexture);
    }
    return t ? GRTexture_DeviceTexture(t) : nullptr;
}

void BeginFrameIfClosed() {
    if (!S().frameOpen) Overlay_BeginFrame();
}

float VFormatAndDraw(float x, float y, uint32_t colour, const char* format, va_list args) {
    char text[kFormatSize];
    vsnprintf(text, sizeof text, format, args);
    return Overlay_DrawText(x, y, 1.0f, 1.0f, colour, text, kFormatSize);
}

// Four diagonal copies go first and the text last, so that it lies on top. The 2 added to the
// advance makes room for the outline's pixel on either side.
float Outlined(float x, float y, uint32_t outline, uint32_t colour, const char* text) {
    Overlay_DrawText(x - 1, y - 1, 1, 1, outline, text, kFormatSize);
    Overlay_DrawText(x + 1, y - 1, 1, 1, outline, text, kFormatSize);
    Overlay_DrawText(x - 1, y + 1, 1, 1, outline, text, kFormatSize);
    Overlay_DrawText(x + 1, y + 1, 1, 1, outline, text, kFormatSize);
    return Overlay_DrawText(x, y, 1, 1, colour, text, kFormatSize) + 2;
}

}  // namespace

void Overlay_Init() {
    OverlayState& s = S();
    s.barScale = 66666.664f;
    s.depth = 0;
    s.frameOpen = false;
    s.lineSpacing = FontHeight() + 2;
}

void Overlay_BeginFrame() {
    OverlayState& s = S();
    s.depth = 0;
    // Must be set before the push below: Overlay_PushMarker opens a frame when none is open, and
    // the two would otherwise call each other without end.
    s.frameOpen = true;
    s.frameStart = Timing_Microseconds();
    s.markerCount = 0;
    // The device counters keep running, so their values are noted here and the frame's own counts
    // are later taken as differences.
    s.swapBase = g_Graphics.textureDevice.swapCount;
    s.drawCallBase = g_Graphics.batch.drawCalls;
    // Takes index 0, where Overlay_CloseFrame looks for the whole frame's time.
    Overlay_PushMarker(0xFF000080u, "Total");
}

void Overlay_PushMarker(uint32_t colour, const char* name) {
    BeginFrameIfClosed();
    OverlayState& s = S();
    if (s.markerCount >= kOverlayMaxMarkers) return;
    int32_t index = s.markerCount++;
    OverlayMarker& m = s.markers[index];
    m.start = Timing_Microseconds();
    // A marker that is never popped keeps a length of zero.
    m.end = m.start;
    m.colour = colour;
    m.name = name;
    // The stack holds indices, since markers stay in the order they started but end in nesting
    // order.
    s.open[s.depth++] = index;
}

void Overlay_PopMarker() {
    OverlayState& s = S();
    // A pop without an open marker does nothing.
    if (s.depth <= 0) return;
    s.markers[s.open[--s.depth]].end = Timing_Microseconds();
}

int32_t Overlay_TextureBinds() { return g_Graphics.textureDevice.swapCount - S().swapBase; }
int32_t Overlay_Batches() { return g_Graphics.batch.drawCalls - S().drawCallBase; }

int32_t Overlay_CloseFrame() {
    BeginFrameIfClosed();
    OverlayState& s = S();
    // Ends the innermost open marker, so nested ones must be popped by now for this to be the
    // total. If the total was already popped, its earlier end time stays.
    Overlay_PopMarker();
    s.depth = 0;
    const OverlayMarker& total = s.markers[0];
    // A frame measured as taking no time counts as one microsecond, so the rate stays finite.
    int64_t frameTime = std::max<int64_t>(1, g_Graphics.lastPresentTime + (total.end - total.start));
    // Times are in microseconds: 8000 for the last present plus 12000 measured make 20000, or 50
    // frames a second. The integer rate drops the fraction.
    float rate = 1000000.0f / static_cast<float>(frameTime);
    int32_t fps = static_cast<int32_t>(rate);
    if (s.frameCounter > 100) {
        s.minFps = std::min(s.minFps, fps);
        s.maxFps = std::max(s.maxFps, fps);
        // Not the mean of the run but halfway between the old figure and this frame, so recent
        // frames weigh most: from 60, two frames at 30 give 45 and then 37.
        s.avgFps = static_cast<int32_t>((static_cast<int64_t>(fps) + s.avgFps) / 2);
    }
    ++s.frameCounter;
    s.lastFps = rate;
    return fps;
}

void Overlay_FinishFrame() { S().frameOpen = false; }

void Overlay_EndFrame() {
    // Closing comes before the drawing, which keeps the overlay's own drawing out of the measured
    // time.
    int32_t fps = Overlay_CloseFrame();
    Overlay_BeginDraw();
    if (g_Platform.overlaySwitches & kOverlayFlagTiming) {
        Overlay_DrawTimingBars();
        Overlay_DrawFrameRate(fps);
    }
    Overlay_EndDraw();
    Overlay_FinishFrame();
}

void Overlay_LogFpsStats() {
    const OverlayState& s = S();
    DebugConsole->Output("---------------------------------------------------------------\n");
    DebugConsole->Output("minFPS, maxFPS, avgFPS\n");
    // Rates count from the 102nd frame on: a shorter run has no figures to give.
    if (s.minFps > s.maxFps) DebugConsole->Output("no frame was timed (the first 101 frames are not)\n");
    else DebugConsole->Output("%d, %d, %d\n", s.minFps, s.maxFps, s.avgFps);
    DebugConsole->Output("---------------------------------------------------------------\n");
}

void Overlay_DrawTimingBars() {
    const OverlayState& s = S();
    if (s.markerCount <= 0) return;
    // Two triangles, six vertices, for each marker.
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(4, nullptr, kLayoutColour, s.markerCount * 6));
    if (!v) return;
    float width = static_cast<float>(Window_GetWindowedWidth());
    for (int32_t i = 0; i < s.markerCount; ++i) {
        const OverlayMarker& m = s.markers[i];
        // barScale is the number of microseconds that fills the window width: a marker starting
        // 16667 after the frame start, at 66666.664, begins a quarter of the way across, at 320 of
        // 1280.
        float x1 = static_cast<float>(m.start - s.frameStart) / s.barScale * width;
        float x2 = static_cast<float>(m.end - s.frameStart) / s.barScale * width;
        uint32_t c = SwapRedBlue(m.colour);
        ColourVertex* q = v + i * 6;
        // Bars are drawn in start order at the same height, so nested sections paint over the
        // total, which is the first.
        q[0] = {x1, 10, 0.5f, c};
        q[1] = {x2, 10, 0.5f, c};
        q[2] = {x1, 20, 0.5f, c};
        q[3] = {x2, 10, 0.5f, c};
        q[4] = {x2, 20, 0.5f, c};
        q[5] = {x1, 20, 0.5f, c};
    }
}

void Overlay_DrawFrameRate(int32_t fps) {
    Overlay_DrawTextOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", fps, Overlay_TextureBinds(),
                             Overlay_Batches());
}

// There is one set of saved values, so each call needs its Overlay_EndDraw before the next; a
// nested call would overwrite the caller's states with the overlay's own.
void Overlay_BeginDraw() {
    OverlayState& s = S();
    for (int i = 0; i < 4; ++i) s.savedStates[i] = RenderState_Get(kSavedStateIds[i]);
    Graphics_GetMatrix(kMatrixView, s.savedView);
    Graphics_GetMatrix(kMatrixProjection, s.savedProjection);
    Graphics_GetMatrix(kMatrixWorld, s.savedWorld);
    float wb = BackBufferWidth();
    float hb = static_cast<float>(g_Graphics.device.backBufferHeight);
    int32_t wi = g_Graphics.device.backBufferWidth, hi = g_Graphics.device.backBufferHeight;
    Matrix4 view = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    if (wi > 0 && hi > 0) {
        // The projection has its origin in the middle, so moving everything by half the size puts
        // (0, 0) at the top left corner: 1280 wide gives a shift of about -640.
        view.m[12] = -static_cast<float>(wi / 2) - 1.0f / wb;
        view.m[13] = -static_cast<float>(hi / 2) + 1.0f / hb;
    }
    // Brings the overlay's small z values well inside the depth range of 1 to 32000.
    view.m[14] = 16000.0f;
    Matrix4 projection;
    // The negative height makes y grow downwards.
    Matrix_BuildOrtho(projection, wb, -hb, 1.0f, 32000.0f);
    Graphics_SetMatrix(kMatrixView, view.m);
    Graphics_SetMatrix(kMatrixProjection, projection.m);
    // With depth testing off, later drawing covers earlier drawing, which the outlines and the
    // bars rely on.
    for (int id : kSavedStateIds) RenderState_Set(id, 0);
    RenderState_Set(rs_id::kAlphaBlendEnable, 1);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics_SetMatrix(kMatrixWorld, identity);
}

void Overlay_EndDraw() {
    OverlayState& s = S();
    // Overlay vertices still queued must be drawn before its states and matrices are taken away.
    Graphics_FlushBatch();
    for (int i = 0; i < 4; ++i) RenderState_Set(kSavedStateIds[i], s.savedStates[i]);
    // Blending is not among the saved states: it is left on, whatever it was before.
    RenderState_Set(rs_id::kAlphaBlendEnable, 1);
    Graphics_SetMatrix(kMatrixView, s.savedView);
    Graphics_SetMatrix(kMatrixWorld, s.savedWorld);
    // The saved projection already holds the half-pixel offset: it must not get it twice.
    bool halfPixel = g_Graphics.halfPixel;
    g_Graphics.halfPixel = false;
    Graphics_SetMatrix(kMatrixProjection, s.savedProjection);
    g_Graphics.halfPixel = halfPixel;
}

void Overlay_FillRect(float x, float y, float w, float h, uint32_t colour) {
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(5, nullptr, kLayoutColour, 4));
    if (!v) return;
    // The corners zigzag from bottom left to top left, bottom right and top right, so the two
    // triangles share the middle pair. The colour is stored as given, without the red and blue
    // exchange that Overlay_DrawText makes.
    v[0] = {x, y + h, 0, colour};
    v[1] = {x, y, 0, colour};
    v[2] = {x + w, y + h, 0, colour};
    v[3] = {x + w, y, 0, colour};
}

// Returns how far the pen moved, or 0 for null or empty text. At most n characters are read, so a
// piece of a longer string can be drawn without a terminator. The start is cut to a whole pixel,
// which keeps unscaled glyphs aligned.
float Overlay_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int32_t n) {
    if (!text || n <= 0) return 0;
    int32_t length = static_cast<int32_t>(strnlen(text, static_cast<size_t>(n)));
    float start = static_cast<float>(static_cast<int32_t>(x));
    float pen = start;
    if (length == 0) return 0;
    GLTexture* texture = FontTexture();
    // Reserves for the longest case, a quad for every character. Without vertex memory the loop
    // still runs, so the advance is correct.
    auto* v = static_cast<TexVertex*>(Graphics_AllocVerts(4, texture, kLayoutTextured, length * 6));
    int32_t used = 0;
    uint32_t c = SwapRedBlue(colour);
    for (int32_t i = 0; i < length; ++i) {
        auto code = static_cast<unsigned char>(text[i]);
        if (code == '\t') {
            // Moves to the next multiple of 64 measured from the screen's left edge, not from the
            // text's start: 10 goes to 64 and 65 to 128, while a pen already at 64 stays.
            pen = static_cast<float>(static_cast<int32_t>((pen + 63) / 64) * 64);
            continue;
        }
        const uint8_t* g = Glyph(code);
        // A code without a glyph neither draws nor moves the pen.
        if (!g) continue;
        float w = g[2] * xscale, h = g[3] * yscale;
        // A space only moves the pen and uses no quad.
        if (code != ' ' && v) {
            // Texels become fractions of the texture: a glyph at 64 that is 8 wide runs from 0.25
            // to 0.28125.
            float u1 = static_cast<float>(g[0]) / kFontTextureWidth, v1 = static_cast<float>(g[1]) / kFontTextureHeight;
            float u2 = static_cast<float>(g[0] + g[2]) / kFontTextureWidth;
            float v2 = static_cast<float>(g[1] + g[3]) / kFontTextureHeight;
            TexVertex* q = v + used * 6;
            q[0] = {pen, y, 0.7f, c, u1, v1};
            q[1] = {pen + w, y, 0.7f, c, u2, v1};
            q[2] = {pen, y + h, 0.7f, c, u1, v2};
            q[3] = {pen + w, y, 0.7f, c, u2, v1};
            q[4] = {pen + w, y + h, 0.7f, c, u2, v2};
            q[5] = {pen, y + h, 0.7f, c, u1, v2};
            ++used;
        }
        pen += w;
    }
    // Finished quads are packed at the front, so the unused tail can be given back: "abc d"
    // reserves 5 quads, fills 4 and returns 6 vertices.
    if (v && used < length) Graphics_UnallocVerts((length - used) * 6);
    return pen - start;
}

float Overlay_Printf(float x, float y, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    float advance = VFormatAndDraw(x, y, colour, format, args);
    va_end(args);
    return advance;
}

float Overlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    char text[kFormatSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return Outlined(x, y, outline, colour, text);
}

// Measures at scale 1 and knows no tab stops, so the result matches the drawn advance only for
// text without tabs.
int32_t Overlay_TextWidth(const char* text, int32_t n) {
    if (!text) return 0;
    int32_t width = 0;
    for (int32_t i = 0; i < n && text[i]; ++i) width += GlyphWidth(static_cast<unsigned char>(text[i]));
    return width;
}

void Overlay_DrawTextCentred(float y, uint32_t outline, uint32_t colour, const char* text) {
    // The added 1 rounds an odd remainder up: 101 pixels of text in 1280 start at 590.
    int32_t x = (g_Graphics.device.backBufferWidth - Overlay_TextWidth(text, kFormatSize) + 1) / 2;
    Outlined(static_cast<float>(x), y, outline, colour, text);
}

void Overlay_PrintfCentred(float y, int32_t width, uint32_t colour, const char* format, ...) {
    char text[kFormatSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Centres within the given width rather than the back buffer, so the caller chooses the span,
    // which starts at x = 0.
    int32_t x = (width + 1 - Overlay_TextWidth(text, kFormatSize)) / 2;
    Overlay_DrawText(static_cast<float>(x), y, 1, 1, colour, text, kFormatSize);
}

void Overlay_DrawTextWrapped(int32_t x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    char text[kFormatSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Keeps 4 pixels of the back buffer's width free. The limit does not depend on x.
    int32_t limit = g_Graphics.device.backBufferWidth - 4;
    int32_t spacing = Overlay_LineSpacing();
    const char* p = text;
    while (*p) {
        while (*p == ' ' || *p == '\n') ++p;
        if (!*p) break;
        // The longest run that fits, ended by a newline, or broken at its last space.
        int32_t width = 0, length = 0, lastSpace = -1;
        // Measures character by character and remembers the last space passed, as the place to
        // break if the line overflows.
        while (p[length] && p[length] != '\n') {
            int32_t w = GlyphWidth(static_cast<unsigned char>(p[length]));
            // A line takes at least one character even when that is wider than the limit;
            // otherwise p would not advance and the outer loop would not end.
            if (width + w > limit && length > 0) break;
            if (p[length] == ' ') lastSpace = length;
            width += w;
            ++length;
        }
        // Only a stop inside a word goes back to the last space. If "hello world" overflows at the
        // r, length falls from 8 to 5 and the next pass skips the space. A word longer than the
        // line has no space to return to and is split where it stopped.
        if (p[length] && p[length] != '\n' && p[length] != ' ' && lastSpace > 0) length = lastSpace;
        // Each line is centred by its own width, so length must be final by now.
        int32_t lineX = x == kOverlayCentreX ? (g_Graphics.device.backBufferWidth - Overlay_TextWidth(p, length) + 1) / 2 : x;
        auto fx = static_cast<float>(lineX);
        // An outline colour of 0 means no outline.
        if (outline != 0) {
            Overlay_DrawText(fx - 1, y, 1, 1, outline, p, length);
            Overlay_DrawText(fx + 1, y, 1, 1, outline, p, length);
            Overlay_DrawText(fx, y - 1, 1, 1, outline, p, length);
            Overlay_DrawText(fx, y + 2, 1, 1, outline, p, length);
        }
        Overlay_DrawText(fx, y, 1, 1, colour, p, length);
        y += static_cast<float>(spacing);
        p += length;
    }
}

int32_t Overlay_LineSpacing() {
    const OverlayState& s = S();
    // Measures the font directly while no positive spacing is stored, so text can be laid out
    // before Overlay_Init has run.
    return s.lineSpacing > 0 ? s.lineSpacing : FontHeight() + 2;
}
