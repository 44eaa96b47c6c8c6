// A real device set up for 3-D drawing: orthographic cameras looking down onto the xy plane or
// along y at the xz plane, a helper that calls the 3-D built-ins the way the interpreter does, and
// a comparison of what was drawn with a shape given by its signed distance (a band of pixels along
// the edge may go either way, as rasterisers differ there).
#pragma once
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "graphics/builtins_d3d_shapes.h"
#include "graphics/d3d_model.h"
#include "graphics/d3d_primitive.h"
#include "graphics/d3d_primitive_recorder.h"
#include "graphics/d3d_shapes.h"
#include "script/script_fixtures.h"

class D3DTest : public DrawTest {
protected:
    static constexpr uint32_t kBackground = 0xFF000000u;

    void SetUp() override {
        DrawTest::SetUp();
        if (HasFatalFailure()) return;
        Draw_SetColor(0xFFFFFF);
    }
    void TearDown() override {
        Model_FreeAll();
        g_Graphics.d3dShapes.primitive.recorder = nullptr;
        DrawTest::TearDown();
    }

    // Looking along +z at the xy plane: world x is the column, world y grows upwards (row 128 - y).
    static void CameraTop() { Camera({64, 64, -500}, {64, 64, 0}, {0, 1, 0}); }
    // Looking along +y at the xz plane: world z grows upwards, world x grows to the left (column
    // 128 - x), as a left-handed view from the front shows it.
    static void CameraFront() { Camera({64, -500, 64}, {64, 0, 64}, {0, 0, 1}); }
    static void Camera(Vec3 eye, Vec3 at, Vec3 up) {
        Matrix4 view, projection, identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        Matrix_BuildLookAt(view, eye, at, up);
        Matrix_BuildOrtho(projection, static_cast<float>(kW), static_cast<float>(kH), 1.0f, 2000.0f);
        Graphics_SetMatrix(kMatrixWorld, identity.m);
        Graphics_SetMatrix(kMatrixView, view.m);
        Graphics_SetMatrix(kMatrixProjection, projection.m);
        Draw_Clear(kBackground);
    }

    static RValue R(double d) { return scripttest::Real(d); }
    // Calls a routine with exactly these arguments; the result it leaves.
    static RValue Run(BuiltinRoutine routine, std::vector<RValue> args) {
        RValue result = scripttest::Real(0);
        routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data());
        for (RValue& arg : args) RValue_Free(&arg);
        return result;
    }
    static double RunReal(BuiltinRoutine routine, std::vector<RValue> args) {
        RValue result = Run(routine, std::move(args));
        double value = RValue_Kind(&result) == VALUE_REAL ? result.val.real : NAN;
        RValue_Free(&result);
        return value;
    }

    // Pixels whose centre lies deeper than `band` inside the shape (distance < 0 inside) must have
    // the colour, those further than `band` outside the background (when checked). Empty when it holds.
    static std::string CompareShape(const Picture& p, const std::function<float(float, float)>& distance,
                                    uint32_t colour, bool checkOutside = true, float band = 1.5f) {
        std::string out, map;
        int32_t wrong = 0;
        for (int32_t y = 0; y < p.height; ++y) {
            for (int32_t x = 0; x < p.width; ++x) {
                float d = distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                uint32_t got = p.at(x, y);
                bool bad = (d < -band && got != colour) || (checkOutside && d > band && got != kBackground);
                if (bad && ++wrong <= 4) {
                    char line[96];
                    snprintf(line, sizeof line, "(%d,%d) d=%.2f got %08X\n", x, y, static_cast<double>(d), got);
                    out += line;
                }
                if (x % 2 == 0 && y % 2 == 0) map += bad ? 'X' : got == colour ? '#' : got == kBackground ? '.' : '+';
            }
            if (y % 2 == 0) map += '\n';
        }
        return wrong ? std::to_string(wrong) + " pixels wrong\n" + out + map : "";
    }
    static int32_t CountColour(const Picture& p, uint32_t colour) {
        int32_t n = 0;
        for (uint32_t px : p.pixels) n += px == colour;
        return n;
    }

    // Signed distances in pixel space (column, row).
    static std::function<float(float, float)> Rect(float left, float top, float right, float bottom) {
        return [=](float x, float y) {
            return std::max(std::max(left - x, x - right), std::max(top - y, y - bottom));
        };
    }
    static std::function<float(float, float)> Ellipse(float cx, float cy, float rx, float ry) {
        return [=](float x, float y) {
            float dx = (x - cx) / rx, dy = (y - cy) / ry;
            return (std::sqrt(dx * dx + dy * dy) - 1.0f) * std::min(rx, ry);
        };
    }
    // A triangle given clockwise or anticlockwise: the largest distance to its three edge lines.
    static std::function<float(float, float)> Triangle(float ax, float ay, float bx, float by, float cx, float cy) {
        return [=](float x, float y) {
            auto edge = [&](float x0, float y0, float x1, float y1, float ox, float oy) {
                float nx = y1 - y0, ny = x0 - x1, len = std::sqrt(nx * nx + ny * ny);
                float s = (nx * (ox - x0) + ny * (oy - y0)) > 0 ? -1.0f : 1.0f;  // outward sign
                return s * (nx * (x - x0) + ny * (y - y0)) / len;
            };
            return std::max(edge(ax, ay, bx, by, cx, cy), std::max(edge(bx, by, cx, cy, ax, ay), edge(cx, cy, ax, ay, bx, by)));
        };
    }
};
