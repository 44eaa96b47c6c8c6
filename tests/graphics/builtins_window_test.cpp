// The window built-ins, called by name through the function table on a real window and device.
#include <functional>
#include <string>
#include <vector>

#include "assets/builtins_sprite.h"
#include "graphics/builtins_display.h"
#include "graphics/display.h"
#include "builtins_fixture.h"
#include "graphics/graphics_state.h"
#include "script/array.h"
#include "script/runtime_error.h"
#include "script/script_fixtures.h"
#include "platform/switches.h"
#include "support/builtin_family.h"

namespace {

using namespace scripttest;

// Drives the window built-ins by name and checks them against g_Graphics, the global state that
// the built-ins and these tests share. Call and CallReal run a built-in, while CallText and
// CallReals unpack string and array results and free them. Size and mode requests leave their
// trace as a pending size and a countdown, which the tests read directly; the rectangle test runs
// the device reset itself. Mouse tests write the pointer, views and surface size into the mapping
// inputs, so their answers follow from plain arithmetic and not from where the real pointer is.
class WindowBuiltins : public BuiltinsTest {
protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        // The built-ins are looked up by name, so their family has to be registered before a test
        // makes its first call.
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGraphic);
    }

    // Copies the text into a std::string before the result is freed, so the answer outlives the
    // RValue. A null C string is read as an empty one.
    static std::string CallText(const char* name) {
        RValue result = Call(name);
        EXPECT_EQ(RValue_Kind(&result), VALUE_STRING) << name;
        std::string text = RValue_GetCString(&result) ? RValue_GetCString(&result) : "";
        RValue_Free(&result);
        return text;
    }
    // Returns the elements of row 0, copied out before the array is freed. An array with no rows
    // gives an empty vector without failing, which is how the case of no adapters is read; a null
    // array or another kind fails the expectations and also gives an empty vector.
    static std::vector<double> CallReals(const char* name, std::vector<RValue> args) {
        RValue result = Call(name, std::move(args));
        std::vector<double> values;
        EXPECT_EQ(RValue_Kind(&result), VALUE_ARRAY) << name;
        EXPECT_NE(result.val.array, nullptr) << name;
        // EXPECT does not leave the function, so the kind and the pointer are tested again here
        // before the row is dereferenced.
        if (RValue_Kind(&result) == VALUE_ARRAY && result.val.array && result.val.array->rowCount > 0) {
            EXPECT_EQ(result.val.array->rowCount, 1);
            const RValueArrayRow& row = result.val.array->rows[0];
            for (int32_t i = 0; i < row.length; ++i) {
                EXPECT_EQ(RValue_Kind(&row.values[i]), VALUE_REAL);
                values.push_back(row.values[i].val.real);
            }
        }
        RValue_Free(&result);
        return values;
    }

    // The mapping inputs of a 640 x 480 application surface in a client of the given size.
    static void Surface640x480In(int32_t clientWidth, int32_t clientHeight) {
        g_Graphics.device.clientWidth = g_Graphics.device.backBufferWidth = clientWidth;
        g_Graphics.device.clientHeight = g_Graphics.device.backBufferHeight = clientHeight;
        // Clears every mapping input, including the pointer, the room and the views, so tests set
        // those after this call. The device's keepAspect is not part of it and stays as it was.
        g_Graphics.windowInputs = WindowMappingInputs{};
        g_Graphics.windowInputs.appSurfaceInUse = true;
        g_Graphics.windowInputs.appSurfaceWidth = 640;
        g_Graphics.windowInputs.appSurfaceHeight = 480;
    }
};

// A copy of the window and device state that must stay still while the style built-ins run. The
// defaulted comparison covers each member, the four limits element by element, so a field added
// here is compared without more code.
struct WindowSnapshot {
    uint32_t colour;
    std::string caption;
    int32_t limits[4];
    int32_t cursor, countdown, pendingWidth;
    bool fullscreen;
    bool operator==(const WindowSnapshot&) const = default;
};

// The values are matched to the fields by position, so the order here must follow the struct. The
// cursor, the countdown and the pending width all land in int32_t fields, and swapping them would
// still compile.
WindowSnapshot Snapshot() {
    return {g_Graphics.window.colour,
            g_Graphics.window.caption,
            {g_Graphics.window.minWidth, g_Graphics.window.maxWidth, g_Graphics.window.minHeight, g_Graphics.window.maxHeight},
            g_Graphics.window.cursor,
            g_Graphics.window.displayResetCountdown,
            g_Graphics.device.pendingWidth,
            g_Graphics.device.fullscreen};
}

}  // namespace

TEST_F(WindowBuiltins, StyleBuiltInsAnswerFixedValuesAndChangeNothing) {
    WindowSnapshot before = Snapshot();
    for (const char* setter : {"window_set_visible", "window_set_showborder", "window_set_showicons",
                               "window_set_stayontop", "window_set_sizeable"}) {
        Call(setter, {Real(0)});
        Call(setter, {Real(1)});
    }
    Call("window_default");
    Call("window_view_mouse_set", {Real(0), Real(5), Real(5)});
    Call("window_views_mouse_set", {Real(5), Real(5)});
    EXPECT_TRUE(Snapshot() == before);
    // The setters were last called with 1, so a getter that still answers 0 shows that its setter
    // stored nothing.
    struct {
        const char* getter;
        double value;
    } cases[] = {{"window_get_visible", 1},   {"window_get_showborder", 0}, {"window_get_showicons", 0},
                 {"window_get_stayontop", 0}, {"window_get_sizeable", 0}};
    for (const auto& c : cases) EXPECT_EQ(CallReal(c.getter), c.value) << c.getter;
}

TEST_F(WindowBuiltins, FullscreenRequestsOneResetPerChange) {
    EXPECT_EQ(CallReal("window_get_fullscreen"), 0);
    Call("window_set_fullscreen", {Real(1)});
    EXPECT_EQ(g_Graphics.window.displayResetCountdown, 1);
    // Entering full screen records the width the window had, which is the fixture's kW.
    EXPECT_EQ(g_Graphics.device.fullscreenEntryWidth, kW);
    EXPECT_EQ(CallReal("window_get_fullscreen"), 1);
    // Cleared by hand so that a second request would show up as a countdown of 1 again.
    g_Graphics.window.displayResetCountdown = 0;
    Call("window_set_fullscreen", {Bool(true)});
    EXPECT_EQ(g_Graphics.window.displayResetCountdown, 0) << "already full screen";
    // A real of 0.4 counts as false, so this leaves full screen, and a change in that direction
    // asks for a reset too.
    Call("window_set_fullscreen", {Real(0.4)});
    EXPECT_EQ(g_Graphics.window.displayResetCountdown, 1);
    EXPECT_EQ(CallReal("window_get_fullscreen"), 0);
}

TEST_F(WindowBuiltins, CaptionCursorColourAndLimitsAreStored) {
    EXPECT_EQ(CallText("window_get_caption"), "") << "no caption yet";
    // The last two bytes are one character in UTF-8; they must come back unchanged.
    Call("window_set_caption", {String("Cave \xC3\xA9")});
    EXPECT_EQ(CallText("window_get_caption"), "Cave \xC3\xA9");
    Call("window_set_caption", {EmptyString()});
    EXPECT_EQ(CallText("window_get_caption"), "");

    // Neighbouring values differ, so each answer can only come from the set just before it.
    // Negative numbers and 0 are stored as given.
    for (double cursor : {5.0, -12.0, -23.0, -1.0, 0.0}) {
        Call("window_set_cursor", {Real(cursor)});
        EXPECT_EQ(CallReal("window_get_cursor"), cursor);
    }

    // Both spellings reach the same colour; the stored word keeps an opaque top byte.
    Call("window_set_colour", {Real(0x123456)});
    EXPECT_EQ(CallReal("window_get_color"), 0x123456);
    EXPECT_EQ(g_Graphics.window.colour, 0xFF123456u);
    // Minus one comes back as 0xFFFFFF: the getter answers the low 24 bits and leaves out the
    // opaque top byte.
    Call("window_set_color", {Real(-1)});
    EXPECT_EQ(CallReal("window_get_colour"), 0xFFFFFF);

    // Pairs each setter with the address of the field it must write, so one loop checks all four.
    struct {
        const char* setter;
        int32_t* field;
    } limits[] = {{"window_set_min_width", &g_Graphics.window.minWidth},
                  {"window_set_max_width", &g_Graphics.window.maxWidth},
                  {"window_set_min_height", &g_Graphics.window.minHeight},
                  {"window_set_max_height", &g_Graphics.window.maxHeight}};
    int32_t value = 100;
    for (const auto& l : limits) {
        // A limit not yet set is -1. Checking this just before the call also shows that the
        // setters earlier in the table did not write to this field.
        EXPECT_EQ(*l.field, -1) << l.setter;
        Call(l.setter, {Real(value)});
        EXPECT_EQ(*l.field, value) << l.setter;
        value += 50;
    }
}

TEST_F(WindowBuiltins, SizeRequestsWaitForTheCountdown) {
    EXPECT_EQ(CallReal("window_get_width"), kW);
    EXPECT_EQ(CallReal("window_get_height"), kH);
    // For a usable size that differs from the client's, a countdown of 1 stays 1 and otherwise the
    // larger of 10 and the running countdown is kept: 0 and 4 become 10, while 15 stays 15.
    struct {
        int32_t width, height;
        int32_t countdownBefore;
        int32_t pendingWidth, countdownAfter;
    } cases[] = {
        {0, 100, 0, -1, 0},  // no size: nothing at all
        {80, -5, 0, -1, 0},
        {kW, kH, 0, kW, 0},  // the current client size: recorded only
        {80, 60, 0, 80, 10},
        {80, 60, 4, 80, 10},  // a running countdown starts again
        {80, 60, 1, 80, 1},   // a reset already due next frame stays due
        {80, 60, 15, 80, 15},
    };
    for (const auto& c : cases) {
        // A pending size of -1 marks "nothing recorded", which tells an ignored request from one
        // that was stored without starting a countdown.
        g_Graphics.device.pendingWidth = g_Graphics.device.pendingHeight = -1;
        g_Graphics.window.displayResetCountdown = c.countdownBefore;
        Call("window_set_size", {Real(c.width), Real(c.height)});
        EXPECT_EQ(g_Graphics.device.pendingWidth, c.pendingWidth) << c.width << "x" << c.height;
        EXPECT_EQ(g_Graphics.window.displayResetCountdown, c.countdownAfter) << c.width << "x" << c.height;
    }
}

TEST_F(WindowBuiltins, RectangleKeepsItsPlaceThroughTheReset) {
    Call("window_set_rectangle", {Real(37), Real(41), Real(80), Real(60)});
    EXPECT_TRUE(g_Graphics.device.keepPosition);
    EXPECT_EQ(g_Graphics.window.displayResetCountdown, 10);
    // Runs the reset at once instead of counting down from 10. It is an ASSERT because the
    // position and size below are read from the window the reset leaves behind.
    ASSERT_TRUE(Graphics_ResetDevice());
    EXPECT_EQ(CallReal("window_get_x"), 37);
    EXPECT_EQ(CallReal("window_get_y"), 41);
    EXPECT_EQ(CallReal("window_get_width"), 80);
    EXPECT_EQ(CallReal("window_get_height"), 60);

    // A plain move needs no reset: the new position is read back straight away.
    Call("window_set_position", {Real(3), Real(4)});
    EXPECT_EQ(CallReal("window_get_x"), 3);
    EXPECT_EQ(CallReal("window_get_y"), 4);

    Call("window_center");
    // Centring goes by the outer rectangle, not the client size. The halves are integer divisions,
    // so an outer width of 101 on a desktop of 1920 gives x = 1819 / 2 = 909.
    PortRect outer = PortWindow_GetOuterRect(window);
    const SAdapterInfo& primary = g_Graphics.device.adapters.at(0);
    EXPECT_EQ(outer.x, (primary.desktopWidth - outer.width) / 2);
    EXPECT_EQ(outer.y, (primary.desktopHeight - outer.height) / 2);
}

TEST_F(WindowBuiltins, VisibleRectsGiveEightRealsPerAdapter) {
    ASSERT_FALSE(g_Graphics.device.adapters.empty());
    PortRect area;
    ASSERT_TRUE(PortDisplay_GetWorkArea(g_Graphics.device.adapters[0].monitor, area));
    // The work area comes as a position and a size, but the built-in takes and gives edges, so
    // right and bottom are worked out here.
    const double left = area.x, top = area.y, right = area.x + area.width, bottom = area.y + area.height;
    // The first four reals are the overlap of the asked rectangle with the work area, the last
    // four the work area's own edges. With the work area starting at (0, 0), "over the corner"
    // asks for (-10, -20, 5, 6) and gets (0, 0, 5, 6). An overlap of no width counts as none and
    // gives four zeros.
    struct {
        const char* what;
        double x1, y1, x2, y2;
        std::vector<double> first;
    } cases[] = {
        {"outside every monitor", -5000, -5000, -4000, -4000, {0, 0, 0, 0, left, top, right, bottom}},
        {"inside", left + 10, top + 10, left + 20, top + 30,
         {left + 10, top + 10, left + 20, top + 30, left, top, right, bottom}},
        {"over the corner", left - 10, top - 20, left + 5, top + 6, {left, top, left + 5, top + 6, left, top, right, bottom}},
        {"touching the left edge only", left - 10, top, left, top + 5, {0, 0, 0, 0, left, top, right, bottom}},
    };
    for (const auto& c : cases) {
        std::vector<double> values =
            CallReals("window_get_visible_rects", {Real(c.x1), Real(c.y1), Real(c.x2), Real(c.y2)});
        ASSERT_EQ(values.size(), 8 * g_Graphics.device.adapters.size()) << c.what;
        // The expected values are built from adapter 0's work area, so only the first eight reals
        // are compared; further adapters count towards the size check alone.
        EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + 8), c.first) << c.what;
    }
    // No adapter: still an array, of no elements.
    std::vector<SAdapterInfo> saved = g_Graphics.device.adapters;
    // The adapter list is global, so the saved copy is put back below. The check between them is
    // an EXPECT, which lets the restore run even when it fails.
    g_Graphics.device.adapters.clear();
    EXPECT_TRUE(CallReals("window_get_visible_rects", {Real(0), Real(0), Real(10), Real(10)}).empty());
    g_Graphics.device.adapters = saved;
}

TEST_F(WindowBuiltins, MouseInWindowAndThroughTheViews) {
    g_Graphics.windowInputs.mouseX[0] = 123;
    g_Graphics.windowInputs.mouseY[0] = 45;
    // A different value in the next slot shows that the built-ins read slot 0.
    g_Graphics.windowInputs.mouseX[1] = 999;
    EXPECT_EQ(CallReal("window_mouse_get_x"), 123);
    EXPECT_EQ(CallReal("window_mouse_get_y"), 45);
    EXPECT_EQ(CallReal("window_views_mouse_get_x"), 123) << "no room: the window position";
    EXPECT_EQ(CallReal("window_views_mouse_get_y"), 45);

    // A room with view 0 at (100, 100, 320, 240) on a port twice its size, and view 1 over the
    // port's top-left quarter.
    Surface640x480In(640, 480);
    // Set after Surface640x480In, which would otherwise wipe the room and the views.
    g_Graphics.windowInputs.roomExists = true;
    g_Graphics.windowInputs.roomWidth = g_Graphics.windowInputs.roomHeight = 2000;
    g_Graphics.windowInputs.viewVisible[0] = g_Graphics.windowInputs.viewVisible[1] = true;
    Window_SetViewMapping(0, 0, 0, 640, 480, 100, 100, 320, 240, 0, -1);
    Window_SetViewMapping(1, 0, 0, 320, 240, 1000, 1000, 320, 240, 0, -1);
    // At (400, 300) only view 0's port is hit: 100 + 400 x 320 / 640 = 300 and 100 + 300 x 240 /
    // 480 = 250. At (200, 120) view 1's port has the size of its view, so the pointer is simply
    // added to its origin: 1000 + 200 and 1000 + 120.
    struct {
        int32_t mx, my;
        double roomX, roomY;
    } cases[] = {
        {400, 300, 300, 250},    // view 0 only: half the offset from the view's origin
        {200, 120, 1200, 1120},  // both: the higher-numbered view wins
    };
    for (const auto& c : cases) {
        g_Graphics.windowInputs.mouseX[0] = c.mx;
        g_Graphics.windowInputs.mouseY[0] = c.my;
        EXPECT_EQ(CallReal("window_views_mouse_get_x"), c.roomX) << c.mx;
        EXPECT_EQ(CallReal("window_views_mouse_get_y"), c.roomY) << c.my;
    }
    g_Graphics.windowInputs.mouseX[0] = 200;
    g_Graphics.windowInputs.mouseY[0] = 120;
    // View 0 maps the point to 100 + 200 / 2 = 200 and 100 + 120 / 2 = 160. The x equals the
    // window position by chance; the y tells the two apart.
    EXPECT_EQ(CallReal("window_view_mouse_get_x", {Real(0)}), 200) << "one view, whatever covers it";
    EXPECT_EQ(CallReal("window_view_mouse_get_y", {Real(0)}), 160);
    // A minimised window (no client area) scales nothing: the window position comes through.
    g_Graphics.device.clientWidth = g_Graphics.device.clientHeight = 0;
    EXPECT_EQ(CallReal("window_views_mouse_get_x"), 200);
    EXPECT_EQ(CallReal("window_views_mouse_get_y"), 120);
    g_Graphics.windowInputs.viewVisible[0] = g_Graphics.windowInputs.viewVisible[1] = false;
    EXPECT_EQ(CallReal("window_views_mouse_get_x"), 200);
}

TEST_F(WindowBuiltins, ViewMouseInsideTheLetterbox) {
    // A 640 x 480 surface kept at its aspect in an 800 x 480 window: bars of 80 left and right.
    g_Graphics.device.keepAspect = true;
    Surface640x480In(800, 480);
    Window_SetViewMapping(0, 0, 0, 640, 480, 100, 100, 320, 240, 0, -1);
    Window_SetViewMapping(2, 0, 0, 0, 480, 0, 0, 320, 240, 0, -1);  // a port of no width maps nothing
    // The left bar is taken off first: 280 - 80 = 200 on the surface, then 100 + 200 / 2 = 200 in
    // the view. There are no bars above or below, so y is 100 + 120 / 2 = 160.
    g_Graphics.windowInputs.mouseX[0] = 80 + 200;
    g_Graphics.windowInputs.mouseY[0] = 120;
    EXPECT_EQ(CallReal("window_view_mouse_get_x", {Real(0)}), 200);
    EXPECT_EQ(CallReal("window_view_mouse_get_y", {Real(0)}), 160);
    // A view that maps nothing answers the letterbox's x offset for both.
    for (double view : {1.0, 2.0, -1.0, 8.0, 31.0, 32.0, 1e12}) {
        // View 2 has its port of no width and the other numbers were given no mapping after the
        // inputs were cleared; 1e12 does not even fit an int32_t. The y answer is 80 as well,
        // although no bar lies above the picture.
        EXPECT_EQ(CallReal("window_view_mouse_get_x", {Real(view)}), 80) << view;
        EXPECT_EQ(CallReal("window_view_mouse_get_y", {Real(view)}), 80) << view;
    }
    // A client area of no size (minimised) maps nothing either.
    g_Graphics.device.clientWidth = g_Graphics.device.clientHeight = 0;
    EXPECT_EQ(CallReal("window_view_mouse_get_x", {Real(0)}), 80);
    // Without the kept aspect there are no bars, so the same unmapped view answers an offset of 0.
    g_Graphics.device.keepAspect = false;
    EXPECT_EQ(CallReal("window_view_mouse_get_x", {Real(0)}), 0);
}

// window_mouse_set places the pointer relative to the client area while the window is the active one (a
// hidden window is: no other window can be).
TEST_F(WindowBuiltins, MouseSetMovesForTheActiveWindow) {
    ASSERT_TRUE(PortWindow_IsActive(window)) << "a hidden window counts as the active one";
    int32_t cx = 0, cy = 0;
    // The client origin is read before the move because the pointer is read back in global
    // coordinates: an origin of (100, 50) would expect (111, 63).
    PortWindow_GetClientPosition(window, cx, cy);
    Call("window_mouse_set", {Real(11), Real(13)});
    int32_t afterX = -1, afterY = -1;
    PortMouse_GetGlobal(afterX, afterY);
    EXPECT_EQ(afterX, cx + 11);
    EXPECT_EQ(afterY, cy + 13);
}

TEST_F(WindowBuiltins, ArgumentsOfTheWrongKindNameTheBuiltIn) {
    // Arguments are numbered from 1 in the message, and the number in brackets is the kind that
    // was passed: 0 for a real, 1 for a string, 3 for a pointer, 5 for undefined.
    struct {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    } cases[] = {
        {"window_set_caption", {Real(3)}, "window_set_caption argument 1 incorrect type (0) expecting a String (KXGS)"},
        {"window_set_fullscreen", {String("yes")},
         "window_set_fullscreen argument 1 incorrect type (1) expecting a Number (KXGB)"},
        {"window_set_size", {Real(10), Undefined()},
         "window_set_size argument 2 incorrect type (5) expecting a Number (KXGI32)"},
        {"window_get_visible_rects", {Real(0), Real(0), Real(1), Pointer(4)},
         "window_get_visible_rects argument 4 incorrect type (3) expecting a Number (KXGR)"},
        {"window_view_mouse_get_x", {Undefined()},
         "window_view_mouse_get_x argument 1 incorrect type (5) expecting a Number (KXGI32)"},
    };
    for (auto& c : cases) {
        std::string report = ErrorOf([&] {
            RValue result = Call(c.name, c.args);
            RValue_Free(&result);
        });
        // Searched for and not compared whole, because the report holds other text around the
        // message.
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << "\n" << report;
        EXPECT_NE(report.find("FATAL ERROR"), std::string::npos) << c.name;
    }
    // An object is no text and no error: the caption becomes empty.
    Call("window_set_caption", {String("kept")});
    // ErrorOf gives an empty report when nothing was raised. The caption was set to "kept" first,
    // so the empty one read below must come from this call.
    EXPECT_EQ(ErrorOf([] { Call("window_set_caption", {Kind(VALUE_OBJECT)}); }), "");
    EXPECT_EQ(CallText("window_get_caption"), "");
}
