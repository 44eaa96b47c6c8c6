// Keyboard and mouse input, double-buffered: window events change only the message side, and the
// step's input frame moves every transition since the previous step to the frame side exactly once.
#include "shell/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "graphics/graphics_state.h"
#include "graphics/state_setters.h"
#include "graphics/window_mapping.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "port/window.h"
#include "script/constants.h"
#include "script/state_setters.h"
#include "script/utf8.h"
#include "script/value_convert.h"
#include "shell/gamepad.h"
#include "shell/main_window.h"
#include "shell/modules.h"
#include "shell/shell_state.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

// Compared with the event's own code in IO_OnPortEvent, before the key map, so remapping a key
// does not move the shortcuts.
constexpr int32_t kKeyReturn = 0x0D, kKeyF4 = 0x73;

ShellInputState& In() { return g_Shell.input; }
SInputState& Frame() { return g_Shell.input.frame; }
SInputState& Message() { return g_Shell.input.message; }

// The key arrays and the key map have 256 entries, so a code must pass this test before it is used
// as an index.
bool KeyInRange(int32_t k) { return k >= 0 && k <= 255; }
// Buttons count from 1 and devices from 0; callers subtract 1 from the button to index the arrays.
bool ButtonInRange(int32_t button, int32_t device) {
    return button >= 1 && button <= 3 && device >= 0 && device < kInputDevices;
}

// Resets keys, text and the buttons and wheel of device 0, but leaves the mouse position. A key
// still held reads as up until its next key-down event.
void ClearSide(SInputState& side) {
    side.keyboardString[0] = 0;
    side.lastChar = 0;
    side.currentKey = side.lastKey = side.previousKey = 0;
    memset(side.keyDown, 0, sizeof side.keyDown);
    memset(side.keyPressed, 0, sizeof side.keyPressed);
    memset(side.keyReleased, 0, sizeof side.keyReleased);
    side.mouseButton[0] = side.mouseLastButton[0] = 0;
    side.wheelUp[0] = side.wheelDown[0] = 0;
    memset(side.buttonDown[0], 0, 3);
    memset(side.buttonPressed[0], 0, 3);
    memset(side.buttonReleased[0], 0, 3);
}

std::string ToUtf8(const char16_t* units) {
    std::string text;
    for (const char16_t* unit = units; *unit; ++unit) {
        char bytes[4];
        char* cursor = bytes;
        // The encoder moves the cursor past what it wrote, so the distance from the start of the
        // buffer is the length of this character.
        UTF8_EncodeChar(&cursor, *unit);
        text.append(bytes, static_cast<size_t>(cursor - bytes));
    }
    return text;
}

// The keyboard and mouse-button variables and the typed text as scripts read them.
void PublishKeysAndText() {
    // Keeps a copy of each value handed to the scripts. TakeScriptAssignments later compares the
    // variables with these copies to find what a script has changed.
    const SInputState& f = Frame();
    In().publishedButton = f.mouseButton[0];
    In().publishedLastButton = f.mouseLastButton[0];
    In().publishedKey = f.currentKey;
    In().publishedLastKey = f.lastKey;
    In().publishedLastChar = f.lastChar;
    World_SetInputVariables(In().publishedButton, In().publishedLastButton, In().publishedKey,
                            In().publishedLastKey, In().publishedLastChar);
    In().publishedString = ToUtf8(f.keyboardString);
    World_SetKeyboardString(In().publishedString);
}

template <typename T>
bool Put(FILE* file, const T& value) {
    // Writes the value as it lies in memory, so the file depends on the field's size and byte
    // order.
    return fwrite(&value, sizeof value, 1, file) == 1;
}
template <typename T>
bool Get(FILE* file, T& value) {
    return fread(&value, sizeof value, 1, file) == 1;
}

// The record's fields in file order; the same walk writes and reads them.
template <typename Field>
bool WalkRecord(SInputState& f, Field field) {
    // Each later step is joined with "ok &&", so after the first failure no further field is read
    // or written. The order here is the file format: moving a field makes existing recordings read
    // back wrongly.
    bool ok = field(f.lastChar);
    for (char16_t& unit : f.keyboardString) ok = ok && field(unit);
    ok = ok && field(f.lastKey) && field(f.currentKey);
    for (auto* keys : {f.keyDown, f.keyReleased, f.keyPressed}) {
        for (int32_t k = 0; k < 256; ++k) ok = ok && field(keys[k]);
    }
    for (int32_t& value : f.mouseLastButton) ok = ok && field(value);
    for (int32_t& value : f.mouseButton) ok = ok && field(value);
    // Released comes before pressed, for the buttons as for the keys above.
    for (auto* buttons : {f.buttonDown, f.buttonReleased, f.buttonPressed}) {
        for (int32_t d = 0; d < kInputDevices; ++d) {
            for (int32_t b = 0; b < 3; ++b) ok = ok && field(buttons[d][b]);
        }
    }
    for (uint8_t& value : f.wheelUp) ok = ok && field(value);
    for (uint8_t& value : f.wheelDown) ok = ok && field(value);
    // The per-device positions and the pointer records are not part of the file, so playback
    // leaves those as they were.
    return ok && field(f.screenX) && field(f.screenY) && field(f.mouseX) && field(f.mouseY);
}

// A script's assignments to the input variables since the last publish, into the input state.
void TakeScriptAssignments() {
    // A variable that differs from its published copy was assigned by a script. If 65 was
    // published and the variable now holds 32, then 32 goes to IO_SetKeyboardKey. This must run
    // before the next publish, which would overwrite the assignment.
    const WorldVariablesState& vars = g_World.variables;
    if (vars.keyboardKey != In().publishedKey) IO_SetKeyboardKey(vars.keyboardKey);
    // The counter also catches an assignment of the value already there. That still matters,
    // because IO_SetLastKey clears the message side's current key as well.
    if (vars.keyboardLastKey != In().publishedLastKey || vars.keyboardLastKeySets != In().takenLastKeySets) {
        IO_SetLastKey(vars.keyboardLastKey);
    }
    In().takenLastKeySets = vars.keyboardLastKeySets;
    if (vars.keyboardLastChar != In().publishedLastChar) {
        // Stored on both sides, since IO_Update copies the message side's character over the
        // frame's; only the low 8 bits are kept.
        Frame().lastChar = Message().lastChar = static_cast<char16_t>(vars.keyboardLastChar & 0xFF);
    }
    if (vars.mouseButton != In().publishedButton) IO_SetMouseButton(vars.mouseButton);
    if (vars.mouseLastButton != In().publishedLastButton) IO_SetMouseLastButton(vars.mouseLastButton);
    const char* text = vars.keyboardString ? vars.keyboardString : "";
    if (In().publishedString != text) IO_SetKeyboardString(text);
    // The values just taken become the new basis for comparison, so the same assignment is not
    // applied twice if this runs again before a publish.
    In().publishedKey = vars.keyboardKey;
    In().publishedLastKey = vars.keyboardLastKey;
    In().publishedLastChar = vars.keyboardLastChar;
    In().publishedButton = vars.mouseButton;
    In().publishedLastButton = vars.mouseLastButton;
    In().publishedString = text;
}

}  // namespace

void IO_ClearLastKey() {
    // Pending assignments are taken first, because the publish at the end writes over all the
    // input variables.
    TakeScriptAssignments();
    Frame().lastKey = 0;
    // Without clearing the message side too, the next IO_Update would bring the old key back.
    Message().lastKey = 0;
    Message().currentKey = 0;
    // keyboard_lastkey reads the cleared key at once.
    PublishKeysAndText();
}
// Reads the message side, so it sees a key event at once and not only after the next input frame.
int32_t IO_MessageLastKey() { return Message().lastKey; }
void IO_ClearLastButton(int32_t device) {
    if (device < 0 || device >= kInputDevices) return;
    TakeScriptAssignments();
    Frame().mouseLastButton[device] = 0;
    // Cleared on both sides for the same reason as the last key.
    Message().mouseLastButton[device] = 0;
    PublishKeysAndText();
}
int32_t IO_MessageLastButton(int32_t device) {
    return device >= 0 && device < kInputDevices ? Message().mouseLastButton[device] : 0;
}

void IO_OnKeyDown(int32_t vk, bool repeat) {
    if (!KeyInRange(vk)) return;
    // The map may hold a value outside 0..255, so the result is checked again; mapping a key to
    // -1, for example, silences it.
    int32_t k = In().keyMap[vk];
    if (!KeyInRange(k)) return;
    SInputState& m = Message();
    // Remembers the key held before this one so that IO_OnKeyUp can return to it. Hold 37, then
    // press and release 32: the current key goes 37, 32, 37.
    if (m.currentKey != m.previousKey) m.previousKey = m.currentKey;
    m.lastKey = k;
    m.currentKey = k;
    // A press counts only when the key was up and the event is no auto-repeat. After a clear, the
    // repeats of a held key set it down again without a new press.
    if (m.keyDown[k] != 1 && !repeat) m.keyPressed[k] = 1;
    m.keyDown[k] = 1;
}

void IO_OnKeyUp(int32_t vk) {
    if (!KeyInRange(vk)) return;
    int32_t k = In().keyMap[vk];
    if (!KeyInRange(k)) return;
    SInputState& m = Message();
    if (k == m.currentKey) {
        if (KeyInRange(m.previousKey) && m.keyDown[m.previousKey]) {
            // The key being released is still marked down here, so it must be ruled out by hand.
            // An auto-repeat makes the previous key equal to the current one, and releasing it
            // then has to give 0.
            m.currentKey = m.previousKey == k ? 0 : m.previousKey;
        } else {
            m.currentKey = 0;
        }
    }
    m.keyDown[k] = 0;
    // A pending press is left in place, so a key tapped between two steps shows as both pressed
    // and released, and not as down.
    m.keyReleased[k] = 1;
}

void IO_OnChar(char16_t ch) {
    SInputState& m = Message();
    int32_t& length = In().stringLength;
    // Set before the filters below, so backspace and control characters are seen here although
    // they add no text.
    m.lastChar = ch;
    // A full buffer starts again with its last character, so typing goes on with one character
    // kept. This also leaves room for the new character and its terminator.
    if (length >= kInputStringUnits - 1) {
        m.keyboardString[0] = m.keyboardString[length - 1];
        m.keyboardString[1] = 0;
        length = 1;
    }
    // Code 8 is backspace: it removes one character and does nothing on an empty text.
    if (ch == 8) {
        if (length > 0) m.keyboardString[--length] = 0;
        return;
    }
    if (ch < 32) return;
    m.keyboardString[length++] = ch;
    m.keyboardString[length] = 0;
}

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
    if (!ButtonInRange(button, 0)) return;
    SInputState& m = Message();
    m.mouseButton[0] = m.mouseLastButton[0] = button;
    // Judged before the button is marked down, so a second down event without a release is not
    // another press.
    if (!m.buttonDown[0][button - 1]) m.buttonPressed[0][button - 1] = 1;
    m.buttonDown[0][button - 1] = 1;
    m.mouseX = x;
    m.mouseY = y;
    // The first pointer record follows button 1 alone. Its top bit says the pointer is down, which
    // is what IO_TestVirtualKeys looks for.
    if (button == 1) In().messagePointers[0] = SPointerRecord{0x80000003u, x, y, {}};
}

void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
    if (!ButtonInRange(button, 0)) return;
    SInputState& m = Message();
    m.mouseButton[0] = 0;
    m.buttonDown[0][button - 1] = 0;
    m.buttonPressed[0][button - 1] = 0;
    m.buttonReleased[0][button - 1] = 1;
    m.mouseX = x;
    m.mouseY = y;
    // State 0 has no top bit, so the virtual keys no longer see this pointer.
    if (button == 1) In().messagePointers[0] = SPointerRecord{0, x, y, {}};
}

void IO_OnMouseMove(int32_t x, int32_t y) {
    Message().mouseX = x;
    Message().mouseY = y;
}

// A flag and not a count: several notches between two steps read as one.
void IO_OnWheelUp() { Message().wheelUp[0] = 1; }
void IO_OnWheelDown() { Message().wheelDown[0] = 1; }

void IO_OnPortEvent(const PortInputEvent& event) {
    switch (event.kind) {
        case PortInputEvent::KeyDown:
            // Alt+F4 in a game another game started ends it the ordinary way, so its launcher runs again.
            if (event.key == kKeyF4 && event.alt && g_Platform.switches.relaunched) Script_SetPendingRoom(kPendingEndGame);
            // A modifier goes down as its shared code, then as its left or right code.
            IO_OnKeyDown(event.key, event.repeat);
            // Coming second, the side code ends up as the last and current key, with the shared
            // code remembered as the previous one.
            if (event.sideKey) IO_OnKeyDown(event.sideKey, event.repeat);
            // Alt+Enter switches between the window and full screen where the game's options allow it.
            if (event.key == kKeyReturn && event.alt && !event.repeat && g_Shell.options.altEnterFullscreen) {
                Window_SetFullscreen(!Window_GetFullscreen());
            }
            break;
        case PortInputEvent::KeyUp:
            IO_OnKeyUp(event.key);
            // The shared code is already up by now, so with the default key map releasing the side
            // code finds no held key to return to and the current key becomes 0.
            if (event.sideKey) IO_OnKeyUp(event.sideKey);
            break;
        case PortInputEvent::Char: IO_OnChar(event.unit); break;
        case PortInputEvent::MouseDown: IO_OnMouseDown(event.button, event.x, event.y); break;
        case PortInputEvent::MouseUp: IO_OnMouseUp(event.button, event.x, event.y); break;
        case PortInputEvent::MouseMove: IO_OnMouseMove(event.x, event.y); break;
        case PortInputEvent::WheelUp: IO_OnWheelUp(); break;
        case PortInputEvent::WheelDown: IO_OnWheelDown(); break;
        case PortInputEvent::FocusGained:
            MainWindow_SetFocus(true);
            Modules_WindowFocus(true);
            break;
        case PortInputEvent::FocusLost:
            // Scripts see the switch to another program as a pause event on the next step; the game's own
            // dialog taking the focus is no such switch.
            MainWindow_SetFocus(false);
            if (!event.ownDialog) Modules_WindowFocus(false);
            break;
        case PortInputEvent::Resized: Window_OnResized(event.x, event.y); break;
    }
}

void IO_Init() {
    // IO_Clear does not touch the pointer records, so they are reset here.
    for (SPointerRecord& record : In().framePointers) record = SPointerRecord{};
    for (SPointerRecord& record : In().messagePointers) record = SPointerRecord{};
    IO_Clear();
    IO_ResetKeyMap();
    In().firstFrame = true;
    const RunnerSwitches& switches = g_Platform.switches;
    In().recording = switches.recordInput;
    In().playback = switches.playbackInput;
    // Closes the file of an earlier run of this function before its handle is replaced.
    if (In().file) {
        fclose(In().file);
        In().file = nullptr;
    }
    if ((In().recording || In().playback) && switches.inputFile && *switches.inputFile) {
        // Playback wins when both switches are set, so the file being read is not opened for
        // writing.
        if (In().playback) In().recording = false;
        In().recordPath = switches.inputFile;
        In().file = fopen(switches.inputFile, In().playback ? "rb" : "w+b");
        // Unbuffered, so fields go to the file as they are written instead of waiting for a buffer
        // to fill.
        if (In().file) setvbuf(In().file, nullptr, _IONBF, 0);
    }
    // Without a file neither mode reads or writes anything.
    if (!In().file) In().recording = In().playback = false;
    In().virtualKeys.assign(kVirtualKeys, VirtualKey{});
    // Each slot carries its own number, which IO_FindFreeVirtualKey returns without counting.
    for (int32_t i = 0; i < kVirtualKeys; ++i) In().virtualKeys[static_cast<size_t>(i)].index = static_cast<uint16_t>(i);
    In().previousVirtualMask = 0;
}

std::string IO_InputFileProblem() {
    const RunnerSwitches& switches = g_Platform.switches;
    const bool playback = switches.playbackInput;
    // An empty result means there is nothing to report, as when neither recording nor playback is
    // asked for.
    if (!playback && !switches.recordInput) return "";
    const std::string path = switches.inputFile ? switches.inputFile : "";
    const std::string head = playback ? "craftloom: cannot play back the recording " + path + ": "
                                      : "craftloom: cannot record input into " + path + ": ";
    if (path.empty()) return head + "no file is named";
    // Opened as the run opens it, less the truncation: a refused run cuts no file short (a recording that
    // did not exist is made, as the run would make it).
    const int fd = playback ? open(path.c_str(), O_RDONLY | O_CLOEXEC)
                            : open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return head + (errno == EISDIR ? "it is a folder" : strerror(errno));
    struct stat info {};
    const bool known = fstat(fd, &info) == 0;
    close(fd);
    // Opening a folder for reading succeeds, so playback finds it out only here; opening one for
    // writing already failed above with EISDIR.
    if (known && S_ISDIR(info.st_mode)) return head + "it is a folder";
    // Only a regular file has a size worth testing. An empty one passes, being zero whole steps.
    if (playback && known && S_ISREG(info.st_mode) && info.st_size % kInputRecordSize != 0) {
        return head + "it is damaged or no recording: its " + std::to_string(info.st_size) +
               " bytes are not a whole number of " + std::to_string(kInputRecordSize) + "-byte steps";
    }
    return "";
}

void IO_End() {
    if (In().file) fclose(In().file);
    In().file = nullptr;
    In().recording = In().playback = false;
    // With the list empty, the virtual-key functions find no slot and do nothing until IO_Init
    // fills it again.
    In().virtualKeys.clear();
    Gamepad_Shutdown();
}

void IO_Update() {
    SInputState& f = Frame();
    SInputState& m = Message();
    // On the first step the frame side is copied over the message side, so key, text and button
    // events that arrived earlier are dropped. The mouse position is not among the copied fields
    // and is kept.
    if (In().firstFrame) {
        m.lastChar = f.lastChar;
        memcpy(m.keyboardString, f.keyboardString, sizeof m.keyboardString);
        m.currentKey = f.currentKey;
        m.lastKey = f.lastKey;
        memcpy(m.keyDown, f.keyDown, 256);
        memcpy(m.keyPressed, f.keyPressed, 256);
        memcpy(m.keyReleased, f.keyReleased, 256);
        m.mouseButton[0] = f.mouseButton[0];
        m.mouseLastButton[0] = f.mouseLastButton[0];
        memcpy(m.buttonDown[0], f.buttonDown[0], 3);
        memcpy(m.buttonPressed[0], f.buttonPressed[0], 3);
        memcpy(m.buttonReleased[0], f.buttonReleased[0], 3);
        m.wheelUp[0] = f.wheelUp[0];
        m.wheelDown[0] = f.wheelDown[0];
        In().firstFrame = false;
    }
    PortMouse_GetGlobal(f.screenX, f.screenY);
    f.mouseX = f.deviceX[0] = m.mouseX;
    f.mouseY = f.deviceY[0] = m.mouseY;
    // Mouse moves change only the message position and not the pointer records, so a held pointer
    // gets its current position here, after IO_StartFrame has copied the records.
    In().framePointers[0].x = m.mouseX;
    In().framePointers[0].y = m.mouseY;
    In().framePointers[0].extra[1] = 0;
    f.lastChar = m.lastChar;
    memcpy(f.keyboardString, m.keyboardString, sizeof f.keyboardString);
    f.lastKey = m.lastKey;
    f.currentKey = m.currentKey;
    // Held keys are a state and are copied whole, while presses and releases below are transitions
    // and are only added.
    memcpy(f.keyDown, m.keyDown, 256);
    // A flag already set on the frame side stays set; IO_StartFrame is what clears these flags
    // before each step.
    for (int32_t k = 0; k < 256; ++k) {
        if (m.keyPressed[k]) f.keyPressed[k] = 1;
        if (m.keyReleased[k]) f.keyReleased[k] = 1;
    }
    f.mouseButton[0] = m.mouseButton[0];
    f.mouseLastButton[0] = m.mouseLastButton[0];
    memcpy(f.buttonDown[0], m.buttonDown[0], 3);
    f.wheelUp[0] = m.wheelUp[0];
    f.wheelDown[0] = m.wheelDown[0];
    for (int32_t b = 0; b < 3; ++b) {
        if (m.buttonPressed[0][b]) f.buttonPressed[0][b] = 1;
        if (m.buttonReleased[0][b]) f.buttonReleased[0][b] = 1;
    }
    // Handed over, the transitions are wiped so that the next step does not see them again. The
    // down states stay, since no new event comes for a key simply held.
    memset(m.keyPressed, 0, 256);
    memset(m.keyReleased, 0, 256);
    m.wheelUp[0] = m.wheelDown[0] = 0;
    memset(m.buttonPressed[0], 0, 3);
    memset(m.buttonReleased[0], 0, 3);
}

void IO_TakeAssignments() {
    // Assignments go first, so a key sent by a script counts as the later event and decides the
    // last key.
    TakeScriptAssignments();
    // Taken out first: a key handler never adds to the list being walked.
    std::vector<std::pair<int32_t, bool>> sent;
    sent.swap(In().sentKeys);
    for (const auto& [key, down] : sent) {
        if (down) {
            // Sent keys take the same path as window events, key map included, and are not treated
            // as auto-repeats.
            IO_OnKeyDown(key, false);
        } else {
            IO_OnKeyUp(key);
        }
    }
}

void IO_SendKey(int32_t key, bool down) {
    // Only queued here; the handlers see the key at the next IO_TakeAssignments, which
    // IO_StartFrame calls before it builds the frame.
    if (KeyInRange(key)) In().sentKeys.emplace_back(key, down);
}

void IO_StartFrame() {
    SInputState& f = Frame();
    // Must come before the frame is rebuilt and published, since publishing overwrites the
    // variables scripts assigned to.
    IO_TakeAssignments();
    // The per-step flags are cleared before either source fills them, so a transition lasts one
    // step.
    memset(f.keyPressed, 0, 256);
    memset(f.keyReleased, 0, 256);
    memset(f.wheelUp, 0, sizeof f.wheelUp);
    memset(f.wheelDown, 0, sizeof f.wheelDown);
    memset(f.buttonPressed, 0, sizeof f.buttonPressed);
    memset(f.buttonReleased, 0, sizeof f.buttonReleased);
    if (In().playback && In().file) {
        // At the end of the file the frame keeps what it had, less the per-step flags.
        IO_ReadRecord(In().file);
    } else {
        memcpy(In().framePointers, In().messagePointers, sizeof In().framePointers);
        // Runs before the virtual keys, which add their flags on top; in the other order the
        // copied down states would erase what they set.
        IO_Update();
        Gamepad_Update();
        IO_TestVirtualKeys();
    }
    if (In().recording && In().file) {
        // Written after the virtual keys are merged in. Playback skips testing them and gets their
        // effect from the record.
        IO_WriteRecord(In().file);
        fflush(In().file);
    }
    IO_PublishFrame();
}

void IO_Clear() {
    // Both sides are cleared, or the next IO_Update would copy the message side's held keys and
    // text back.
    ClearSide(Frame());
    ClearSide(Message());
    In().stringLength = 0;
    // Scripts read the cleared state at once, and an assignment made before the clear is not taken later.
    PublishKeysAndText();
}

// Answers come from the frame side, so window events arriving during a step do not change them.
uint8_t IO_KeyDown(int32_t k) { return KeyInRange(k) ? Frame().keyDown[k] : 0; }
uint8_t IO_KeyPressed(int32_t k) { return KeyInRange(k) ? Frame().keyPressed[k] : 0; }
uint8_t IO_KeyReleased(int32_t k) { return KeyInRange(k) ? Frame().keyReleased[k] : 0; }

void IO_ClearKey(int32_t k) {
    if (!KeyInRange(k)) return;
    // The message side is included so that a held key is not copied down again at the next step;
    // it reads as up until another key-down event.
    for (SInputState* side : {&Frame(), &Message()}) {
        side->keyDown[k] = side->keyPressed[k] = side->keyReleased[k] = 0;
    }
}

bool IO_MouseButtonDown(int32_t button, int32_t device) {
    return ButtonInRange(button, device) && Frame().buttonDown[device][button - 1];
}
bool IO_MouseButtonPressed(int32_t button, int32_t device) {
    return ButtonInRange(button, device) && Frame().buttonPressed[device][button - 1];
}
bool IO_MouseButtonReleased(int32_t button, int32_t device) {
    return ButtonInRange(button, device) && Frame().buttonReleased[device][button - 1];
}

void IO_ClearMouseButton(int32_t button, int32_t device) {
    if (!ButtonInRange(button, device)) return;
    int32_t b = button - 1;
    Frame().buttonDown[device][b] = Frame().buttonPressed[device][b] = Frame().buttonReleased[device][b] = 0;
    // IO_Update refreshes only device 0 from the message side, so the other devices need clearing
    // on the frame side alone.
    if (device == 0) Message().buttonDown[0][b] = Message().buttonPressed[0][b] = Message().buttonReleased[0][b] = 0;
}

uint8_t IO_WheelUp(int32_t device) { return device >= 0 && device < kInputDevices ? Frame().wheelUp[device] : 0; }
uint8_t IO_WheelDown(int32_t device) {
    return device >= 0 && device < kInputDevices ? Frame().wheelDown[device] : 0;
}

void IO_SetKeyMap(int32_t k, int32_t value) {
    // The value is stored unchecked; the key handlers ignore a mapping that leads outside 0..255.
    if (KeyInRange(k)) In().keyMap[k] = value;
}
int32_t IO_GetKeyMap(int32_t k) { return KeyInRange(k) ? In().keyMap[k] : k; }
void IO_ResetKeyMap() {
    for (int32_t k = 0; k < 256; ++k) In().keyMap[k] = k;
}

void IO_SetKeyboardKey(int32_t key) {
    // Changes only the frame side, which the next IO_Update replaces with the message side's key.
    if (KeyInRange(key)) Frame().currentKey = key;
}
void IO_SetLastKey(int32_t key) {
    Frame().lastKey = Message().lastKey = key;
    // The frame keeps its current key until the next IO_Update, which then copies this 0 unless
    // another key has gone down.
    Message().currentKey = 0;
}
void IO_SetLastChar(const char* utf8) {
    // Takes the first byte of the text, not a decoded character.
    if (utf8) Frame().lastChar = Message().lastChar = static_cast<uint8_t>(utf8[0]);
}
void IO_SetKeyboardString(const char* utf8) {
    // A null text gives an empty string, and a long one is cut to leave room for the terminator.
    int32_t count = 0;
    if (utf8) {
        const char* cursor = utf8;
        while (*cursor && count < kInputStringUnits - 1) Frame().keyboardString[count++] = UTF8_DecodeChar(&cursor);
    }
    Frame().keyboardString[count] = 0;
    // Typing continues from the end of the assigned text, so the length must follow it, and the
    // message side needs the same text because IO_OnChar appends there.
    In().stringLength = count;
    memcpy(Message().keyboardString, Frame().keyboardString, sizeof Frame().keyboardString);
}
void IO_SetMouseButton(int32_t button) {
    if (button >= 1 && button <= 3) Frame().mouseButton[0] = button;
}
void IO_SetMouseLastButton(int32_t button) {
    if (button >= 1 && button <= 3) Frame().mouseLastButton[0] = button;
}

void IO_PublishFrame() {
    SInputState& f = Frame();
    for (int32_t d = 0; d < kInputDevices; ++d) {
        // Device 0 uses the mouse position because a played-back record restores that one and not
        // the per-device position.
        Graphics_SetMousePosition(d, d == 0 ? f.mouseX : f.deviceX[d], d == 0 ? f.mouseY : f.deviceY[d]);
    }
    PublishKeysAndText();
}

int32_t IO_FindFreeVirtualKey() {
    // Gives the lowest slot with no flags set, or -1 when there is none.
    for (const VirtualKey& key : In().virtualKeys) {
        if (key.flags == 0) return key.index;
    }
    return -1;
}

void IO_DeleteVirtualKey(int32_t index) {
    // Clearing the flags frees the slot; the other fields keep their old values until it is filled
    // again.
    if (index >= 0 && static_cast<size_t>(index) < In().virtualKeys.size()) In().virtualKeys[static_cast<size_t>(index)].flags = 0;
}

int32_t IO_AddVirtualKey(int32_t x, int32_t y, int32_t w, int32_t h, int32_t keyCode) {
    const int32_t slot = IO_FindFreeVirtualKey();
    if (slot < 0) return -1;
    VirtualKey& key = In().virtualKeys[static_cast<size_t>(slot)];
    key.x = x;
    key.y = y;
    key.w = w;
    key.h = h;
    // Computed in 64 bits: values near the int32 limits never overflow.
    key.right = static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + w, INT32_MIN, INT32_MAX));
    // The sum is cut to the int32 range: y 2147483600 with h 100 gives 2147483647 instead of
    // 2147483700.
    key.bottom = static_cast<int32_t>(std::clamp<int64_t>(int64_t{y} + h, INT32_MIN, INT32_MAX));
    key.u = key.v = 0;
    key.key = keyCode;
    key.button = 0;
    // Bit 1 makes the key active. Bit 2, visibility, starts off and is set by
    // IO_SetVirtualKeyVisible.
    key.flags = 1;
    return slot;
}

void IO_SetVirtualKeyVisible(int32_t index, bool visible) {
    if (index < 0 || static_cast<size_t>(index) >= In().virtualKeys.size()) return;
    uint16_t& flags = In().virtualKeys[static_cast<size_t>(index)].flags;
    // Changes bit 2 alone. IO_TestVirtualKeys looks only at bit 1, so a hidden key still reacts to
    // the pointer.
    flags = static_cast<uint16_t>(visible ? flags | 2u : flags & ~2u);
}

namespace {

// A constant's value by name, ignoring case, in its low 8 bits; 0 when no constant has that name.
int32_t ConstantLowByte(const char* name) {
    const RValue* value = Code_Constant_Lookup(name);
    if (!value) return 0;
    double real = RValue_ToReal(value);
    // Turning a double outside the int32 range, or one that is not finite, into an integer is
    // undefined, so such values give 0 first.
    if (!std::isfinite(real) || std::fabs(real) > 2147483647.0) return 0;
    // Keeps the result within a key code: 321 becomes 65.
    return static_cast<int32_t>(real) & 0xFF;
}

}  // namespace

void IO_LoadVirtualKeys(const IniFile* ini) {
    // The list is empty before IO_Init and after IO_End, and then there are no slots to fill.
    if (!ini || In().virtualKeys.empty()) return;
    int32_t count = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    // Never more buttons than slots: a larger count only repeats the search for a free slot.
    if (count > kVirtualKeys) count = kVirtualKeys;
    for (int32_t i = 0; i < count; ++i) {
        int32_t slot = IO_FindFreeVirtualKey();
        if (slot < 0) continue;
        char section[32];
        // Sections count from 0, so the first button is read from IO_BUTTON_0.
        snprintf(section, sizeof section, "IO_BUTTON_%d", i);
        VirtualKey& key = In().virtualKeys[static_cast<size_t>(slot)];
        key.x = ini->ReadInt(section, "X", 0);
        key.y = ini->ReadInt(section, "Y", 0);
        key.w = ini->ReadInt(section, "W", 0);
        key.h = ini->ReadInt(section, "H", 0);
        key.u = ini->ReadInt(section, "U", 0);
        key.v = ini->ReadInt(section, "V", 0);
        // Computed in 64 bits: values near the int32 limits never overflow.
        key.right = static_cast<int32_t>(std::clamp<int64_t>(int64_t{key.x} + key.w, INT32_MIN, INT32_MAX));
        key.bottom = static_cast<int32_t>(std::clamp<int64_t>(int64_t{key.y} + key.h, INT32_MIN, INT32_MAX));
        const char* text = ini->ReadString(section, "KEY", "");
        if (!text) text = "";
        // "VK_" names are looked up as constants, and other text gives the code of its first byte,
        // so "A" is 65. A "MB_" name or leading blank means no key, leaving the choice to BUTTON
        // below.
        if (strncmp(text, "VK_", 3) == 0) {
            key.key = ConstantLowByte(text);
        } else if (strncmp(text, "MB_", 3) == 0 || isspace(static_cast<unsigned char>(text[0]))) {
            key.key = 0;
        } else {
            key.key = static_cast<uint8_t>(text[0]);
        }
        const char* button = ini->ReadString(section, "BUTTON", "");
        // Only a "MB_" name sets a mouse button. IO_TestVirtualKeys uses it just when the key code
        // is 0.
        key.button = button && strncmp(button, "MB_", 3) == 0 ? ConstantLowByte(button) : 0;
        key.flags = 1;
    }
}

void IO_ResetVirtualKeys() {
    for (VirtualKey& key : In().virtualKeys) key.flags = 0;
}

void IO_TestVirtualKeys() {
    std::vector<VirtualKey>& keys = In().virtualKeys;
    if (keys.empty()) return;
    // Pointer positions are window pixels; keys are placed in GUI coordinates, which the GUI layer's
    // window-to-GUI transform gives (truncated toward zero).
    const Matrix4 toGui = Room_WindowToGui();
    const float* m = toGui.m;
    // Bit i stands for the key in slot i, so only the first 32 slots can react.
    uint32_t mask = 0;
    for (SPointerRecord& record : In().framePointers) {
        // Pointers that are not down press nothing, so hovering over a key has no effect.
        if (!(record.state & 0x80000000u)) continue;
        const double px = record.x, py = record.y;
        // The matrix is stored by columns, with the offsets in m[12] and m[13]. With m[0] 0.5,
        // m[4] 0 and m[12] 10, window x 100 becomes 60.
        const double gx = m[0] * px + m[4] * py + m[12], gy = m[1] * px + m[5] * py + m[13];
        // The state is used up here; while the button stays down, the next IO_StartFrame copies it
        // in again from the message side.
        record.state = 0;
        // A GUI scale of 0 leaves no GUI position for the pointer, and so no key under it.
        if (!(std::fabs(gx) < 9.0e18) || !(std::fabs(gy) < 9.0e18)) continue;
        // Both values are known to be below 9.0e18 in size by now, so they fit in 64 bits.
        const auto x = static_cast<int64_t>(gx), y = static_cast<int64_t>(gy);
        for (size_t i = 0; i < keys.size() && i < 32; ++i) {
            const VirtualKey& key = keys[i];
            if (!(key.flags & 1)) continue;
            // The right and bottom edges are outside the key: x 10 with w 20 covers 10 to 29, so
            // two keys side by side never share a point.
            if (key.x <= x && x < key.right && key.y <= y && y < key.bottom) mask |= 1u << i;
        }
    }
    // Set bits mark keys whose state differs from the previous step.
    uint32_t changed = mask ^ In().previousVirtualMask;
    SInputState& f = Frame();
    for (size_t i = 0; i < keys.size() && i < 32; ++i) {
        const VirtualKey& key = keys[i];
        if (!(key.flags & 1)) continue;
        uint32_t bit = 1u << i;
        // Touched for two steps and then let go, a key gives pressed, then down, then released. On
        // the first step down is not set from here. The flags are added with "or", so a real key
        // held at the same time is kept.
        bool now = (mask & bit) != 0, moved = (changed & bit) != 0;
        uint8_t* pressed = nullptr;
        uint8_t* down = nullptr;
        uint8_t* released = nullptr;
        // A key code takes precedence; the mouse button counts only when the code is 0, and a slot
        // with neither is skipped.
        if (key.key != 0 && KeyInRange(key.key)) {
            pressed = &f.keyPressed[key.key];
            down = &f.keyDown[key.key];
            released = &f.keyReleased[key.key];
        } else if (key.key == 0 && ButtonInRange(key.button, 0)) {
            pressed = &f.buttonPressed[0][key.button - 1];
            down = &f.buttonDown[0][key.button - 1];
            released = &f.buttonReleased[0][key.button - 1];
        } else {
            continue;
        }
        *pressed |= static_cast<uint8_t>(now && moved);
        *down |= static_cast<uint8_t>(now && !moved);
        *released |= static_cast<uint8_t>(!now && moved);
    }
    // Remembered even when nothing changed, as the next step compares against it.
    In().previousVirtualMask = mask;
}

bool IO_WriteRecord(FILE* file) {
    // The lambda is generic because the fields have several types, and each is written at its own
    // size.
    return WalkRecord(Frame(), [file](auto& value) { return Put(file, value); });
}

bool IO_ReadRecord(FILE* file) {
    // Reads into a copy, so a record cut short leaves the frame untouched. Starting from the
    // current frame keeps the fields that the file does not hold.
    SInputState read = Frame();
    if (!WalkRecord(read, [file](auto& value) { return Get(file, value); })) return false;
    read.keyboardString[kInputStringUnits - 1] = 0;  // a damaged record never leaves the text open
    Frame() = read;
    return true;
}
