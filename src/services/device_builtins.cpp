// Pointer devices, sensors, the GUI layer's size and the application surface switches.
#include "services/device_builtins.h"

#include <cmath>

#include "assets/texture_uvs.h"
#include "graphics/graphics_state.h"
#include "graphics/state_setters.h"
#include "graphics/window_mapping.h"
#include "platform/crt.h"
#include "services/os_platform.h"
#include "services/slots.h"
#include "services/services_state.h"
#include "world/views.h"
#include "world/world_state.h"

namespace {

// Answers script calls by converting their arguments, reading or changing shared window, view and
// service state, and storing a number or an array in result. Button queries pass through
// CheckButton and ButtonRule to a platform slot, while positions are read from the window inputs
// or the room mapping. ToGui and F_ApplicationGetPosition both take the drawn area from
// Window_MapMouse, so they agree on the letterbox. Device numbers 0 to 9 are accepted where the
// mouse arrays are indexed.
constexpr int32_t kDevices = 10;

// Rounds where a plain cast would cut the fraction off: 0.8 means device 1 here, not 0.
int32_t Nearest(int32_t argc, const RValue* args, int32_t i) { return Crt_RoundToInt32(Arg_Real(argc, args, i)); }

// Button 0: none of the three held; -1: any; 1-3: that button; anything else: false.
bool ButtonRule(MouseButtonState state, int32_t device, int32_t button) {
    // Both special values need the same scan, which stops at the first button the slot reports; 0
    // then gives the opposite of -1. If only button 2 matches, -1 is true and 0 is false. The
    // state goes along, so with kPressed a 0 asks that none of the three reports kPressed.
    if (button == 0 || button == -1) {
        bool any = false;
        for (int32_t b = 1; b <= 3 && !any; ++b) any = g_ServicesSlots.mouseButton(state, b, device);
        return button == -1 ? any : !any;
    }
    return button >= 1 && button <= 3 && g_ServicesSlots.mouseButton(state, button, device);
}

void CheckButton(RValue& result, int32_t argc, const RValue* args, MouseButtonState state) {
    Result_Real(result, ButtonRule(state, Nearest(argc, args, 0), Nearest(argc, args, 1)) ? 1 : 0);
}

// The window position of device d in GUI units along one axis: the window's letterbox offset taken
// off and the GUI size over the drawn span as the scale, in single precision.
double ToGui(int32_t device, bool vertical) {
    if (device < 0 || device >= kDevices) return 0.0;
    int32_t ox = 0, oy = 0, right = 0, bottom = 0;
    Window_MapMouse(ox, oy, right, bottom);
    const WorldViewsState& views = g_World.views;
    const int32_t guiSize = vertical ? views.guiHeight : views.guiWidth;
    const float window = static_cast<float>(static_cast<int32_t>(vertical ? Os_GetWindowHeight() : Os_GetWindowWidth()));
    // This offset is taken off twice for the span, which counts on bars of equal size at both ends
    // of the axis.
    const float offset = static_cast<float>(vertical ? oy : ox);
    // A window without drawn area (minimised, not yet made) keeps positions as they are.
    const float span = window - 2.0f * offset;
    // A negative GUI size means none is set and gives scale 1, and the span test keeps zero and
    // negative spans out of the division. A window of 1000 with an offset of 100 and a GUI size of
    // 400 has a span of 800 and a scale of 0.5.
    const float scale = guiSize >= 0 && span > 0.0f ? static_cast<float>(guiSize) / span : 1.0f;
    const float raw = static_cast<float>(vertical ? g_Graphics.windowInputs.mouseY[device]
                                                  : g_Graphics.windowInputs.mouseX[device]);
    // With those numbers a pointer at 300 gives 150 - 50 = 100. A pointer in the leading bar comes
    // out negative (50 gives -25), and floor takes -0.5 to -1 rather than to 0.
    return std::floor(raw * scale - offset * scale);
}

double RawPosition(int32_t device, bool vertical) {
    // The script's number indexes the arrays directly, so the range test has to come first.
    if (device < 0 || device >= kDevices) return 0.0;
    return vertical ? g_Graphics.windowInputs.mouseY[device] : g_Graphics.windowInputs.mouseX[device];
}

}  // namespace

CL_BUILTIN(F_DeviceMouseCheckButton) { CheckButton(result, argc, args, MouseButtonState::kDown); }
CL_BUILTIN(F_DeviceMouseCheckButtonPressed) { CheckButton(result, argc, args, MouseButtonState::kPressed); }
CL_BUILTIN(F_DeviceMouseCheckButtonReleased) { CheckButton(result, argc, args, MouseButtonState::kReleased); }

CL_BUILTIN(F_DeviceMouseX) { Result_Real(result, Mouse_GetRoomX(Nearest(argc, args, 0))); }
CL_BUILTIN(F_DeviceMouseY) { Result_Real(result, Mouse_GetRoomY(Nearest(argc, args, 0))); }
CL_BUILTIN(F_DeviceMouseRawX) { Result_Real(result, RawPosition(Nearest(argc, args, 0), false)); }
CL_BUILTIN(F_DeviceMouseRawY) { Result_Real(result, RawPosition(Nearest(argc, args, 0), true)); }
// These two convert the device with Arg_Int32 and not with Nearest, so a fraction follows that
// function's rule.
CL_BUILTIN(F_DeviceMouseXToGui) { Result_Real(result, ToGui(Arg_Int32(argc, args, 0), false)); }
CL_BUILTIN(F_DeviceMouseYToGui) { Result_Real(result, ToGui(Arg_Int32(argc, args, 0), true)); }

CL_BUILTIN(F_DeviceGetTiltX) { Result_Real(result, g_Services.os.tiltX); }
CL_BUILTIN(F_DeviceGetTiltY) { Result_Real(result, g_Services.os.tiltY); }
CL_BUILTIN(F_DeviceGetTiltZ) { Result_Real(result, g_Services.os.tiltZ); }
CL_BUILTIN(F_DeviceIsKeypadOpen) { Result_Real(result, g_Services.os.keypadOpen ? 1 : 0); }

CL_BUILTIN(F_DisplaySetGuiSize) {
    GUI_SetSize(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1));
    Result_Real(result, 0);
}

CL_BUILTIN(F_DisplaySetGuiMaximise) {
    float values[4] = {};
    // The count is passed along with the values, so an argument left out can be told from a zero.
    // Six arguments are cut to 4; two leave the last two values at 0 with a count of 2.
    const int32_t count = argc < 4 ? argc : 4;
    for (int32_t i = 0; i < count; ++i) values[i] = Arg_Float(argc, args, i);
    GUI_SetMaximise(count, values);
    Result_Real(result, 0);
}

CL_BUILTIN(F_DisplayGetGuiWidth) {
    const int32_t width = g_World.views.guiWidth;
    // Zero counts as a size that was set and is returned; only a negative one falls back to the
    // window.
    Result_Real(result, width >= 0 ? width : Os_GetWindowWidth());
}

CL_BUILTIN(F_DisplayGetGuiHeight) {
    const int32_t height = g_World.views.guiHeight;
    Result_Real(result, height >= 0 ? height : Os_GetWindowHeight());
}

CL_BUILTIN(F_CslReleaseMode) {
    // The slot gets the flag turned round: 0 passes true, while 0.5 and 1 pass false.
    g_ServicesSlots.setReleaseMode(Arg_Real(argc, args, 0) < 0.5);
    Result_Real(result, 0);
}

CL_BUILTIN(F_ApplicationSurfaceDrawEnable) {
    World_SetAppSurfaceAutoDraw(Arg_Real(argc, args, 0) > 0.5);
    Result_Real(result, 0);
}

CL_BUILTIN(F_ApplicationSurfaceEnable) {
    // Switching the surface off and on again brings it back at the size it had.
    if (Views_AppSurfaceInUse()) {
        // The size has to be recorded before the switch below, while the surface is still in use.
        // When it is not in use, the size requested earlier stays untouched.
        const ApplicationSurface& surface = g_Graphics.applicationSurface;
        Graphics_SetApplicationSurfaceRequestedSize(surface.width, surface.height);
    }
    World_SetAppSurfaceEnabled(Arg_Real(argc, args, 0) > 0.5);
    Result_Real(result, 0);
}

CL_BUILTIN(F_ApplicationSurfaceIsEnabled) { Result_Real(result, g_World.views.appSurfaceEnabled ? 1 : 0); }

CL_BUILTIN(F_ApplicationGetPosition) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_MapMouse(left, top, right, bottom);
    const double position[4] = {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                                static_cast<double>(bottom)};
    Result_RealArray(result, position, 4);
}
