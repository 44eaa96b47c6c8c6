// The display built-ins, called by name through the function table on a real device.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/builtins_runs.h"
#include "graphics/builtins_display.h"
#include "graphics/display.h"
#include "builtins_fixture.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "script/array.h"
#include "script/runtime_error.h"
#include "script/script_fixtures.h"
#include "platform/switches.h"

namespace {

using namespace scripttest;

// The display, window and vector anti-aliasing entries of the graphics table, in table order.
void RegisterDisplayEntries() {
    // Entries are added in the order the runs list them. Filtering by family first and by name
    // second drops entries but never reorders the ones that stay.
    for (const BuiltinRun& run : Graphics_BuiltinRuns()) {
        if (run.family != BuiltinFamily::kGraphic) continue;
        for (const BuiltinEntry& entry : std::span(run.rows, run.count)) {
            std::string_view name = entry.name;
            // The anti-aliasing names carry swf_aa in the middle, as in draw_set_swf_aa_level, so
            // they are searched for it. draw_enable_drawevent has to match whole, since a draw_
            // prefix would let in the rest of the drawing built-ins.
            if (name.starts_with("display_") || name.starts_with("window_") || name == "draw_enable_drawevent" ||
                name.find("swf_aa") != std::string_view::npos) {
                Code_Function_Add(entry.name, entry.routine, entry.argCount, entry.flags);
            }
        }
    }
}

// Fixture that brings up the device through its base and then fills the function table with the
// display entries alone, so a test can walk the table from 0 to its count without calling
// unrelated drawing built-ins.
class DisplayBuiltins : public BuiltinsTest {
protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        // Has to follow the base SetUp, which clears the function table and would wipe entries
        // added before it.
        RegisterDisplayEntries();
    }
    void TearDown() override {
        // g_Graphics is global and outlives a test, so switches that a test turned, such as
        // drawEvent or vectorAntiAlias, go back to their defaults here.
        g_Graphics.displaySwitches = DisplaySwitches{};
        BuiltinsTest::TearDown();
    }

    // A device reset loses every surface: whether the one made before a call survived it.
    static int32_t SurfaceBeforeCall() { return Surface_Create(4, 4, -1); }
    // Gives 1 when the surface is gone and 0 when it is still there, so two resets within one call
    // would also count as 1.
    static int ResetsSince(int32_t surface) { return Surface_Exists(surface) ? 0 : 1; }
};

}  // namespace

TEST_F(DisplayBuiltins, EveryEntryReadsOnlyTheArgumentsItIsGiven) {
    // Compiled code does not check counts: no arguments at all, then the registered number of zeros.
    std::string errors = ErrorOf([] {
        // In pass 0 the argument list is empty and Call hands the routine a count of 0 with a null
        // pointer, so reading an argument without looking at the count goes through null. Pass 1
        // supplies as many values as argCount says.
        for (int32_t pass = 0; pass < 2; ++pass) {
            for (int32_t i = 0; i < Code_Function_Count(); ++i) {
                std::string name = Code_Function_Get(i)->name;
                std::vector<RValue> args;
                if (pass == 1) {
                    for (int32_t a = 0; a < Code_Function_Get(i)->argCount; ++a) {
                        args.push_back(name == "window_set_caption" ? String("") : Real(0));
                    }
                }
                RValue result = Call(name.c_str(), args);
                // Call sets the result to real 0 beforehand, so an entry that leaves its result
                // alone still passes as VALUE_REAL. Only the two queries named here have to put
                // another kind in its place.
                uint32_t kind = name == "window_get_caption"         ? VALUE_STRING
                                : name == "window_get_visible_rects" ? VALUE_ARRAY
                                                                     : VALUE_REAL;
                EXPECT_EQ(RValue_Kind(&result), kind) << name;
                RValue_Free(&result);
            }
        }
    });
    // An argument error raised in either pass comes back as text, so the whole walk has to stay
    // silent.
    EXPECT_EQ(errors, "");
}

TEST_F(DisplayBuiltins, QueriesAnswerForThePrimaryDisplay) {
    const SAdapterInfo& primary = g_Graphics.device.adapters.at(0);
    EXPECT_EQ(CallReal("display_get_width"), primary.desktopWidth);
    EXPECT_EQ(CallReal("display_get_height"), primary.desktopHeight);
    // Bits per pixel: a full-colour desktop, which the window system reports as 24 colour bits, is 32.
    PortDisplayMode desktop;
    ASSERT_TRUE(PortDisplay_GetDesktopMode(0, desktop));
    EXPECT_EQ(CallReal("display_get_colordepth"), desktop.bitsPerPixel == 24 ? 32 : desktop.bitsPerPixel)
        << desktop.bitsPerPixel;
    EXPECT_TRUE(desktop.bitsPerPixel == 16 || desktop.bitsPerPixel == 24 || desktop.bitsPerPixel == 32);
    EXPECT_GT(CallReal("display_get_frequency"), 0);
    EXPECT_EQ(CallReal("display_get_orientation"), 0);
    int32_t x = -1, y = -1;
    PortMouse_GetGlobal(x, y);
    EXPECT_EQ(CallReal("display_mouse_get_x"), x);
    EXPECT_EQ(CallReal("display_mouse_get_y"), y);
}

TEST_F(DisplayBuiltins, ModeChangesResetTheDeviceWhateverTheyAnswerAndTestsChangeNothing) {
    // Read before the first call, because the rows ask for this very mode and the loop compares
    // the width with it after each of them.
    const int32_t w = Display_GetWidth(), h = Display_GetHeight(), depth = Display_GetColourDepth();
    struct Case {
        const char* name;
        std::vector<double> args;
        double result;
        int resets;
    } cases[] = {
        {"display_set_size", {0, 0}, 1, 1},  // no change asked for, still a reset
        {"display_set_size", {double(w), double(h)}, 1, 1},
        {"display_set_size", {12345, 678}, 0, 1},
        {"display_set_colordepth", {7}, 0, 1},
        {"display_set_frequency", {0}, 1, 1},
        {"display_set_all", {double(w), double(h), 0, double(depth)}, 1, 1},
        {"display_set_all", {12345, 678, 60, 32}, 0, 1},
        {"display_test_all", {double(w), double(h), 0, 0}, 1, 0},
        {"display_test_all", {12345, 678, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        // Each row needs a surface of its own: the one from the row before is lost whenever that
        // row reset the device.
        const int32_t surface = SurfaceBeforeCall();
        // The answer and the reset are checked apart. 12345 x 678 answers 0 through
        // display_set_size and still costs the surface, while display_test_all answers 0 for the
        // same size and leaves it alone.
        EXPECT_EQ(CallReal(c.name, args), c.result) << c.name << " " << c.args[0];
        EXPECT_EQ(ResetsSince(surface), c.resets) << c.name << " " << c.args[0];
        EXPECT_EQ(Display_GetWidth(), w) << "the desktop keeps its mode";
    }
    // The reset is the real one: a pending window size is applied by it.
    g_Graphics.device.pendingWidth = 40;
    g_Graphics.device.pendingHeight = 30;
    Call("display_set_size", {Real(0), Real(0)});
    EXPECT_EQ(g_Graphics.device.backBufferWidth, 40);
    EXPECT_EQ(g_Graphics.device.backBufferHeight, 30);
    EXPECT_EQ(g_Graphics.device.pendingWidth, -1);
}

TEST_F(DisplayBuiltins, ResetRemembersSettingsForTheNextFrame) {
    struct Case {
        double antialias;
        RValue vsync;
        int32_t multisample;
        bool vsyncFlag;
    } cases[] = {
        {4, Real(1), 4, true},
        {0x110, Real(0), 16, false},  // the low byte only
        {3, Bool(true), 0, true},      // not a sample count: none
        {8, Real(0.5), 8, false},      // a flag is above one half
    };
    for (const Case& c : cases) {
        // Cleared for each row, so the 1 expected below can only come from this call and not from
        // the row before.
        g_Graphics.window.displayResetCountdown = 0;
        const int32_t surface = SurfaceBeforeCall();
        int32_t width = g_Graphics.device.backBufferWidth;
        Call("display_reset", {Real(c.antialias), c.vsync});
        // For 0x110, which is 272, the low byte is 0x10, so 16 samples are stored. For 3 the
        // stored count is 0, yet the vsync flag of the same call is still taken.
        EXPECT_EQ(g_Graphics.device.multisampleType, c.multisample) << c.antialias;
        EXPECT_EQ(g_Graphics.device.vsync, c.vsyncFlag) << c.antialias;
        EXPECT_EQ(g_Graphics.window.displayResetCountdown, 1);
        EXPECT_EQ(ResetsSince(surface), 0) << "nothing changes before the next frame";
        EXPECT_EQ(g_Graphics.device.backBufferWidth, width);
    }
}

TEST_F(DisplayBuiltins, VertexBufferMethodSwitchesBetweenDrawsOfOneFrame) {
    EXPECT_EQ(CallReal("display_get_windows_vertex_buffer_method"), 0);
    ASSERT_TRUE(Graphics_StartFrame());
    Graphics_Clear(0, 1.0f, 0, 1);
    // Each step draws its own band while the previous band's batch is still open.
    struct Step {
        double method;
        double after;
    } steps[] = {{2, 2}, {1, 1}, {7, 1}, {-1, 1}, {0, 0}, {2, 2}};
    int x = 0;
    for (const Step& s : steps) {
        // Drawn before the method changes, so the switch happens with this band not yet flushed. A
        // switch that dropped the open batch would leave a gap 8 pixels wide in the final mask.
        Rect(static_cast<float>(x), 0, static_cast<float>(x + 8), kH, 0xFFFFFFFFu);
        EXPECT_EQ(CallReal("display_set_windows_vertex_buffer_method", {Real(s.method)}), 0);
        // 7 and -1 are outside the accepted methods and leave the 1 set by the step before them in
        // place.
        EXPECT_EQ(CallReal("display_get_windows_vertex_buffer_method"), s.after) << s.method;
        x += 8;
    }
    Rect(static_cast<float>(x), 0, static_cast<float>(x + 8), kH, 0xFFFFFFFFu);
    // Six steps of 8 pixels bring x to 48 and the last band ends at 56, so the mask must be one
    // solid block from 0 to 56 over the full height.
    EXPECT_EQ(Mask(ReadBack(), 0xFFFFFFFFu), RectMask(0, 0, x + 8, kH));
    EXPECT_TRUE(Graphics_EndFrame(false));
    // The last step chose method 2, which shows in the state as vbNone set and vbSingle clear.
    EXPECT_TRUE(g_Graphics.vbNone);
    EXPECT_FALSE(g_Graphics.vbSingle);
}

TEST_F(DisplayBuiltins, AlternateSyncAsksForAReset) {
    EXPECT_EQ(CallReal("display_get_windows_alternate_sync"), 0);
    EXPECT_EQ(CallReal("display_set_windows_alternate_sync", {Real(1)}), 0);
    EXPECT_TRUE(g_Graphics.device.alternateSync);
    EXPECT_EQ(g_Graphics.window.displayResetCountdown, 1);
    EXPECT_EQ(CallReal("display_get_windows_alternate_sync"), 1);
    // Cleared so that the second request is seen on its own: switching off has to ask for a reset
    // just as switching on did.
    g_Graphics.window.displayResetCountdown = 0;
    Call("display_set_windows_alternate_sync", {Bool(false)});
    EXPECT_EQ(CallReal("display_get_windows_alternate_sync"), 0);
    EXPECT_EQ(g_Graphics.window.displayResetCountdown, 1);
}

TEST_F(DisplayBuiltins, DrawingSwitchesAndTheClampedAntiAliasLevel) {
    EXPECT_TRUE(g_Graphics.displaySwitches.drawEvent);
    Call("draw_enable_drawevent", {Real(0)});
    EXPECT_FALSE(g_Graphics.displaySwitches.drawEvent);
    Call("draw_enable_drawevent", {Real(1)});
    EXPECT_TRUE(g_Graphics.displaySwitches.drawEvent);
    Call("draw_enable_swf_aa", {Bool(true)});
    EXPECT_TRUE(g_Graphics.displaySwitches.vectorAntiAlias);

    EXPECT_EQ(CallReal("draw_get_swf_aa_level"), 1.0);
    struct {
        RValue level;
        double stored;
    } cases[] = {{Real(2), 1}, {Real(-1), 0}, {Real(0.25), 0.25}, {Int32(1), 1}, {String("0.5"), 0.5},
                 {String("none"), 0}};
    // Levels are held between 0 and 1, so 2 is stored as 1 and -1 as 0. Text is read as a number,
    // "0.5" giving 0.5, and text without one gives 0.
    for (auto& c : cases) {
        Call("draw_set_swf_aa_level", {c.level});
        EXPECT_EQ(CallReal("draw_get_swf_aa_level"), c.stored);
    }
}

// The pointer moves while the window is the active one, and a window no player can see (hidden, or any on
// the offscreen driver) is: no other window can be. Where the driver has no pointer, it stays where it was put.
TEST_F(DisplayBuiltins, PointerMovesForTheActiveWindow) {
    // Checked first, since the pointer moves only for the active window and the positions below
    // would otherwise fail for a reason unrelated to the built-in.
    ASSERT_TRUE(PortWindow_IsActive(window)) << "a hidden window counts as the active one";
    // Two different positions, so a pointer that happened to rest on one of them cannot pass both.
    for (const auto& [x, y] : {std::pair<int32_t, int32_t>{17, 9}, {40, 3}}) {
        Call("display_mouse_set", {Real(x), Real(y)});
        EXPECT_EQ(CallReal("display_mouse_get_x"), x);
        EXPECT_EQ(CallReal("display_mouse_get_y"), y);
    }
}

TEST_F(DisplayBuiltins, ArgumentsOfTheWrongKindNameTheBuiltIn) {
    struct {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    } cases[] = {
        {"display_set_size", {Undefined(), Real(1)},
         "display_set_size argument 1 incorrect type (5) expecting a Number (KXGI32)"},
        {"display_reset", {Real(0), Pointer(8)}, "display_reset argument 2 incorrect type (3) expecting a Number (KXGB)"},
        {"draw_set_swf_aa_level", {Undefined()},
         "draw_set_swf_aa_level argument 1 incorrect type (5) expecting a Number (KXGR)"},
        {"display_set_windows_vertex_buffer_method", {Pointer(1)},
         "display_set_windows_vertex_buffer_method argument 1 incorrect type (3) expecting a Number (KXGI32)"},
    };
    // Positions in the messages count from 1: display_reset gets a good first argument, so its
    // report has to name argument 2. The number in brackets after "type" is the kind that was
    // passed.
    for (auto& c : cases) {
        std::string report = ErrorOf([&] {
            RValue result = Call(c.name, c.args);
            RValue_Free(&result);
        });
        // Searched for as a part of the report, which carries more text around the message,
        // including the fatal heading checked next.
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << "\n" << report;
        EXPECT_NE(report.find("FATAL ERROR"), std::string::npos) << c.name;
    }
}
