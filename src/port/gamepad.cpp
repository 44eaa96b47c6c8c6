// Game controllers and joysticks over SDL2. The open devices are the process's, like the video
// subsystem: they stay in this file and are closed by PortGamepad_Stop.
#include "port/gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The id is SDL's instance id, which stays with a device while it is attached, unlike its device
// index. With a controller present, the joystick handle belongs to that controller. A padSlot of
// -1 means the device can be read as a joystick only.
struct OpenDevice {
    SDL_JoystickID id = -1;
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;  // null: a joystick without a controller mapping
    int32_t padSlot = -1;
};

bool g_started = false;
bool g_devicesChanged = false;  // set by the event watch, which sees device events before any drain
std::vector<OpenDevice>* g_devices = nullptr;  // in connection order

// Only raises the flag; opening and closing wait for Rescan, which PortGamepad_Pump calls. SDL
// ignores the value an event watch returns.
int SDLCALL WatchDevices(void*, SDL_Event* event) {
    switch (event->type) {
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            g_devicesChanged = true;
            break;
        default:
            break;
    }
    return 0;
}

// Closing a controller also releases its joystick, so just one of the two handles is closed. The
// reset leaves a null joystick, the mark by which Rescan removes the entry.
void Close(OpenDevice& device) {
    if (device.controller) {
        SDL_GameControllerClose(device.controller);
    } else if (device.joystick) {
        SDL_JoystickClose(device.joystick);
    }
    device = OpenDevice{};
}

bool SlotTaken(int32_t slot) {
    for (const OpenDevice& device : *g_devices) {
        if (device.padSlot == slot) return true;
    }
    return false;
}

// Detached devices go first, so that their slots are free for the new ones. Devices that stay keep
// their slots: with pads in 0 and 1, unplugging the first leaves the other in 1, and the next new
// pad takes 0.
void Rescan() {
    std::vector<OpenDevice>& devices = *g_devices;
    for (OpenDevice& device : devices) {
        if (!SDL_JoystickGetAttached(device.joystick)) Close(device);
    }
    // The order of the rest is kept but the list closes up, so joystick 1 becomes joystick 0 when
    // the first device leaves, while pad slots do not move.
    devices.erase(std::remove_if(devices.begin(), devices.end(), [](const OpenDevice& d) { return !d.joystick; }),
                  devices.end());
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        // Device indexes shift as devices come and go, so the instance id decides whether a device
        // is already open.
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (id < 0) continue;
        bool known = std::any_of(devices.begin(), devices.end(), [id](const OpenDevice& d) { return d.id == id; });
        if (known) continue;
        OpenDevice device;
        device.id = id;
        if (SDL_IsGameController(i)) {
            device.controller = SDL_GameControllerOpen(i);
            if (device.controller) device.joystick = SDL_GameControllerGetJoystick(device.controller);
        }
        // Reached for a device without a controller mapping and also when opening it as a
        // controller failed: it then serves as a plain joystick and gets no pad slot.
        if (!device.joystick) {
            device.controller = nullptr;
            device.joystick = SDL_JoystickOpen(i);
        }
        if (!device.joystick) continue;
        if (device.controller) {
            // The lowest free slot wins. With all four taken, the pad is still stored, with
            // padSlot -1.
            for (int32_t slot = 0; slot < kPortPadSlots; ++slot) {
                if (!SlotTaken(slot)) {
                    device.padSlot = slot;
                    break;
                }
            }
        }
        devices.push_back(device);
    }
}

SDL_GameController* PadAt(int32_t slot) {
    // Refusing negative slots matters, because -1 would match the devices that have no slot.
    if (!g_devices || slot < 0 || slot >= kPortPadSlots) return nullptr;
    for (const OpenDevice& device : *g_devices) {
        // A pad pulled out since the last Rescan is still listed, so its attachment is checked on
        // each lookup.
        if (device.padSlot == slot && SDL_JoystickGetAttached(device.joystick)) return device.controller;
    }
    return nullptr;
}

// Counts every open device, pads included, so one controller can be read both as a pad and as a
// joystick.
SDL_Joystick* JoystickAt(int32_t which) {
    if (!g_devices || which < 0 || static_cast<size_t>(which) >= g_devices->size()) return nullptr;
    SDL_Joystick* joystick = (*g_devices)[static_cast<size_t>(which)].joystick;
    return SDL_JoystickGetAttached(joystick) ? joystick : nullptr;
}

// Widened before the sign change because -32768 has no 16-bit opposite: it becomes 32768 and is
// clamped to 32767.
int16_t Flip(int16_t v) { return static_cast<int16_t>(std::clamp(-static_cast<int32_t>(v), -32768, 32767)); }

// Adding 16383, half the divisor, rounds to the nearest step: 64 gives 0, 65 gives 1, 16384 gives
// 128 and 32767 gives 255. Negative readings count as 0.
uint8_t TriggerStep(int16_t v) {
    // SDL's triggers run 0..32767; the pad layout has 256 steps.
    int32_t step = (std::max<int32_t>(v, 0) * 255 + 16383) / 32767;
    return static_cast<uint8_t>(std::min(step, 255));
}

}  // namespace

bool PortGamepad_Start() {
    if (g_started) return true;
    // A game without focus still reads its pads, and a run without a window reads them too.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    g_devices = new std::vector<OpenDevice>();
    SDL_AddEventWatch(WatchDevices, nullptr);
    g_started = true;
    // Cleared before the scan, so that a change reported during it is still picked up by the next
    // pump. The scan itself finds the devices already attached at the start.
    g_devicesChanged = false;
    Rescan();
    return true;
}

void PortGamepad_Stop() {
    if (!g_started) return;
    // The watch goes first, and the handles are closed while the subsystem that made them still
    // runs.
    SDL_DelEventWatch(WatchDevices, nullptr);
    for (OpenDevice& device : *g_devices) Close(device);
    delete g_devices;
    g_devices = nullptr;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_started = false;
    g_devicesChanged = false;
}

bool PortGamepad_Started() { return g_started; }

bool PortGamepad_Pump() {
    if (!g_started) return false;
    // The update polls the hardware and queues device events, and the watch sees each as it is
    // queued. The flag is therefore already set when the flush empties the queue. The flush covers
    // only the joystick and controller range, so keyboard and window events remain.
    SDL_GameControllerUpdate();
    // State is read by polling: the queued device and input events are of no further use, and a run
    // without a window drains nothing else.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
    if (!g_devicesChanged) return false;
    g_devicesChanged = false;
    Rescan();
    return true;
}

// The state is built in a local copy, so the caller's is left unchanged when the slot is empty.
bool PortPad_Read(int32_t slot, PortPadState* out) {
    SDL_GameController* pad = PadAt(slot);
    if (!pad) return false;
    struct Bit {
        SDL_GameControllerButton button;
        uint16_t bit;
    };
    // Buttons absent from this table, such as the guide button, are not reported.
    static const Bit kBits[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadDpadUp},         {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDpadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadDpadLeft},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadDpadRight},
        {SDL_CONTROLLER_BUTTON_START, kPadStart},            {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftThumb},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightThumb},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
        {SDL_CONTROLLER_BUTTON_A, kPadA},                    {SDL_CONTROLLER_BUTTON_B, kPadB},
        {SDL_CONTROLLER_BUTTON_X, kPadX},                    {SDL_CONTROLLER_BUTTON_Y, kPadY},
    };
    PortPadState state;
    for (const Bit& b : kBits) {
        if (SDL_GameControllerGetButton(pad, b.button)) state.buttons |= b.bit;
    }
    state.leftTrigger = TriggerStep(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.rightTrigger = TriggerStep(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // SDL's thumbs point down for positive Y; the pad layout points up.
    state.thumbLX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    state.thumbLY = Flip(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    state.thumbRX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    state.thumbRY = Flip(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
    *out = state;
    return true;
}

int32_t PortPad_Subtype(int32_t slot) {
    SDL_GameController* pad = PadAt(slot);
    if (!pad) return -1;
    // The kind comes from the underlying joystick, because a mapped wheel or guitar is also opened
    // as a game controller.
    switch (SDL_JoystickGetType(SDL_GameControllerGetJoystick(pad))) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return 1;
        case SDL_JOYSTICK_TYPE_WHEEL: return 2;
        case SDL_JOYSTICK_TYPE_ARCADE_STICK: return 3;
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return 4;
        case SDL_JOYSTICK_TYPE_DANCE_PAD: return 5;
        case SDL_JOYSTICK_TYPE_GUITAR: return 6;
        case SDL_JOYSTICK_TYPE_DRUM_KIT: return 8;
        default: return 0;
    }
}

// Each call replaces the effect before it, so two zeros stop the motors at once.
void PortPad_SetRumble(int32_t slot, uint16_t low, uint16_t high) {
    SDL_GameController* pad = PadAt(slot);
    if (!pad) return;
    // Sent every poll: a game that stops polling (paused, hung) stops shaking within this time.
    SDL_GameControllerRumble(pad, low, high, 500);
}

bool PortJoystick_Read(int32_t which, PortJoystickState* out) {
    SDL_Joystick* joystick = JoystickAt(which);
    if (!joystick) return false;
    PortJoystickState state;
    int axes = std::min(SDL_JoystickNumAxes(joystick), 6);
    // Shifts -32768..32767 to 0..65535, so a centred axis reads 32768, while an axis the device
    // lacks keeps the default 32767.
    for (int a = 0; a < axes; ++a) state.pos[a] = static_cast<uint32_t>(SDL_JoystickGetAxis(joystick, a) + 32768);
    // The mask has 32 bits, so further buttons are left out.
    int buttons = std::min(SDL_JoystickNumButtons(joystick), 32);
    for (int b = 0; b < buttons; ++b) {
        if (SDL_JoystickGetButton(joystick, b)) state.buttons |= 1u << b;
    }
    // Only the first hat is read, clockwise from up: right is 9000, a quarter turn. A centred hat
    // keeps 0xFFFF.
    if (SDL_JoystickNumHats(joystick) > 0) {
        switch (SDL_JoystickGetHat(joystick, 0)) {
            case SDL_HAT_UP: state.pov = 0; break;
            case SDL_HAT_RIGHTUP: state.pov = 4500; break;
            case SDL_HAT_RIGHT: state.pov = 9000; break;
            case SDL_HAT_RIGHTDOWN: state.pov = 13500; break;
            case SDL_HAT_DOWN: state.pov = 18000; break;
            case SDL_HAT_LEFTDOWN: state.pov = 22500; break;
            case SDL_HAT_LEFT: state.pov = 27000; break;
            case SDL_HAT_LEFTUP: state.pov = 31500; break;
            default: break;
        }
    }
    *out = state;
    return true;
}

bool PortJoystick_Caps(int32_t which, PortJoystickCaps* out) {
    SDL_Joystick* joystick = JoystickAt(which);
    if (!joystick) return false;
    PortJoystickCaps caps;
    const char* name = SDL_JoystickName(joystick);
    // A longer name is cut to 259 bytes and the terminator; a device without a name leaves the
    // string empty.
    if (name) snprintf(caps.name, sizeof caps.name, "%s", name);
    // SDL reports a failure as a negative count, which becomes 0 here. The counts are the device's
    // own and may exceed the 6 axes and 32 buttons that PortJoystick_Read delivers.
    caps.axes = std::max(SDL_JoystickNumAxes(joystick), 0);
    caps.buttons = std::max(SDL_JoystickNumButtons(joystick), 0);
    caps.hasPov = SDL_JoystickNumHats(joystick) > 0;
    *out = caps;
    return true;
}
