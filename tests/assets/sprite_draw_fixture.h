// A real device with a sprite list to draw from: sprites made at run time from test pictures, the
// view bounds over the whole back buffer, and an oracle that computes what a placed frame shows at
// each pixel from the sprite's own pixels.
#pragma once
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "graphics/device_ops.h"
#include "graphics/draw_fixture.h"
#include "script/function_table.h"
#include "script/script_state.h"
#include "script/value.h"

class SpriteDrawTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        if (HasFatalFailure()) return;
        Sprite_Clear();
        ShowWholeTarget();
    }
    void TearDown() override {
        Sprite_Clear();
        DrawTest::TearDown();
    }

    // Calls a built-in by name with `caller` as self and other, checking the argument count unless told not
    // to; the arguments are freed afterwards.
    static RValue CallBuiltin(CInstance* caller, const char* name, std::vector<RValue> args, bool checkCount = true) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RValue result;
        RValue_InitReal(&result, 0);
        if (id < 0) return result;
        BuiltinFunction* entry = Code_Function_Get(id);
        if (checkCount) {
            EXPECT_EQ(entry->argCount, static_cast<int32_t>(args.size())) << name;
        }
        g_Script.builtins.CurrentBuiltin = entry;
        ClearError();
        entry->routine(result, caller, caller, static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data());
        for (RValue& arg : args) RValue_Free(&arg);
        return result;
    }
    // The result as a real (NaN when it is none), freed.
    static double TakeReal(RValue r) {
        const double value = RValue_Kind(&r) == VALUE_REAL ? r.val.real : NAN;
        RValue_Free(&r);
        return value;
    }

    static void ShowWholeTarget() {
        ViewBounds& b = g_Graphics.viewBounds;
        b.viewLeft = b.viewTop = 0;
        b.viewRight = kW;
        b.viewBottom = kH;
        b.outOfDate = true;
    }

    // A sprite of `frames` frames cut from the picture (a horizontal strip), kept with its own alpha.
    static int32_t AddSprite(const Picture& strip, int32_t frames, int32_t xorig, int32_t yorig) {
        const int32_t index = Sprite_AddEmpty();
        EXPECT_TRUE(Sprite_Get(index)->LoadFromPixels(reinterpret_cast<const uint8_t*>(strip.pixels.data()),
                                                      strip.width, strip.height, frames, false, false, false, xorig,
                                                      yorig, true));
        return index;
    }

    // The message of the last runtime error (without the report around it), "" when there was none.
    static std::string ErrorMessage() {
        const std::string report = LastError();
        const size_t end = report.rfind("\n#");
        const size_t start = end == std::string::npos ? std::string::npos : report.rfind('\n', end - 1);
        return start == std::string::npos ? report : report.substr(start + 1, end - start - 1);
    }

    static void ClearTarget() {
        Graphics_FlushBatch();
        Graphics_Clear(0, 1, 0, 1);
    }

    // What a frame placed by Draw shows at the centre of each pixel: the texel under the inverse of
    // the placement, tinted and faded. Pixels whose centre lies within a hair of a texel edge are
    // left out (either texel is right there), as are pixels the frame does not cover.
    struct Expectation {
        Picture picture{kW, kH, 0};
        std::vector<bool> checked = std::vector<bool>(static_cast<size_t>(kW * kH), true);
    };
    static Expectation Place(const Picture& strip, int32_t frameWidth, int32_t frame, int32_t xorig, int32_t yorig,
                             double x, double y, double xscale, double yscale, double angleDegrees,
                             uint32_t colour = 0xFFFFFF, double alpha = 1) {
        Expectation e;
        const double a = angleDegrees * 3.141592653589793 / 180.0, c = std::cos(a), s = std::sin(a);
        for (int32_t py = 0; py < kH; ++py) {
            for (int32_t px = 0; px < kW; ++px) {
                const double sx = px + 0.5 - x, sy = py + 0.5 - y;
                const double dx = sx * c - sy * s, dy = sx * s + sy * c;
                const double u = dx / xscale + xorig, v = dy / yscale + yorig;
                const size_t at = static_cast<size_t>(py * kW + px);
                const double fu = u - std::floor(u), fv = v - std::floor(v);
                if (fu < 0.02 || fu > 0.98 || fv < 0.02 || fv > 0.98) e.checked[at] = false;
                if (u < 0 || v < 0 || u >= frameWidth || v >= strip.height) continue;
                const uint32_t t = strip.at(frame * frameWidth + static_cast<int32_t>(u), static_cast<int32_t>(v));
                e.picture.pixels[at] = Tint(t, colour, alpha);
            }
        }
        return e;
    }
    // The texel times the colour (red in the colour's low byte) and the alpha, over black.
    static uint32_t Tint(uint32_t texel, uint32_t colour, double alpha) {
        const double r = ((texel >> 16) & 0xFF) * (colour & 0xFF) / 255.0;
        const double g = ((texel >> 8) & 0xFF) * ((colour >> 8) & 0xFF) / 255.0;
        const double b = (texel & 0xFF) * ((colour >> 16) & 0xFF) / 255.0;
        const double k = alpha * ((texel >> 24) & 0xFF) / 255.0;
        auto q = [&](double v) { return static_cast<uint32_t>(std::lround(v * k)); };
        return q(r) << 16 | q(g) << 8 | q(b);
    }
    // Empty when every checked pixel's red, green and blue are within the tolerance.
    static std::string Compare(const Expectation& e, const Picture& actual, int32_t tolerance) {
        std::string out;
        int32_t count = 0;
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                const size_t at = static_cast<size_t>(y * kW + x);
                if (!e.checked[at]) continue;
                const uint32_t want = e.picture.pixels[at], got = actual.pixels[at];
                bool close = true;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const int d = static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF);
                    if (std::abs(d) > tolerance) close = false;
                }
                if (!close && ++count <= 5) {
                    char line[96];
                    snprintf(line, sizeof line, "(%d,%d) expected %06X got %06X\n", x, y, want & 0xFFFFFF,
                             got & 0xFFFFFF);
                    out += line;
                }
            }
        }
        return count ? std::to_string(count) + " pixels differ\n" + out : "";
    }
};
