// The shell's mutable state in one record: what was read from the game image (general information and
// options); then the window, the run's control, input, the high-score table, the languages, the interaction
// and dialog settings, the gamepads, saved games and the overlay panel. The image, its load error and the
// debug-information file are the data layer's (g_Data.gameFile, g_Data.debugInfo).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "shell/datafile.h"  // SGeneralInfo, SGameOptions
#include "shell/overlay_panel.h"

// datafile.cpp
struct ShellDatafileState {
    SGeneralInfo generalInfo;
};

// main_window.cpp. The block the keyboard hook shares (the Windows-key block byte is
// g_Graphics.keyboardHookFullscreen).
struct SKeyboardHookState {
    uint8_t focus = 1;  // 1 while the window has the keyboard focus
    void* hook = nullptr;  // the hook is never installed
};
struct PortWindow;
struct GRTexture;
// splash.cpp: the start-up image, loaded on its first frame and kept until it is freed.
struct ShellSplashState {
    GRTexture* texture = nullptr;  // owned
    int32_t width = 0, height = 0;
    bool loadFailed = false;  // a missing or broken image is tried once
};
struct ShellWindowState {
    PortWindow* mainWindow = nullptr;  // owned
    SKeyboardHookState keyboardHook;
    ShellSplashState splash;
};

// startup.cpp, frame.cpp, room_switch.cpp: the run's control and clocks.
struct ShellRunControl {
    bool running = false;          // the main loop goes on while set
    bool quitPosted = false;       // the next message pump ends the main loop
    bool debuggerPaused = false;   // the frame runs no step while set
    bool waitForDebugger = false;  // the first room waits for the debugger
    bool sleepEnabled = true;      // the frame waits for its due time
    bool gameStarted = false;
    int32_t exitCode = 0;
    std::string gamePath;  // absolute once start-up resolved it
    std::string exitPath;  // -exit: the launcher game, run again when this one ends
    bool gameChangeRequested = false;
    std::string changeGamePath;
    std::string changeReturnPath;
    std::string changeSavePrefix;
    bool runnerRestarted = false;  // this run is not the process's first
    std::string executablePath;    // the running program's full path, found once
    // Frame clock, microseconds.
    int64_t dueTime = 0;
    int64_t frameWindowStart = 0;
    int32_t frameCounter = 0;
    int32_t fps = 0;
    int64_t lastWait = 0;
    // Step clock.
    int64_t previousStepTime = 0;
    int64_t deltaTime = 0;
    int64_t stepCounter = 0;
    bool checkedRoutines = true;  // false once release mode put the unchecked built-ins in place
};

// Keyboard and mouse state of one side (input.cpp). Window messages write the message side; each
// step's input frame moves it to the frame side, which scripts and the event passes read.
constexpr int32_t kInputStringUnits = 1025;  // 1024 characters and a terminating 0
constexpr int32_t kInputDevices = 10;
struct SInputState {
    char16_t keyboardString[kInputStringUnits] = {};
    char16_t lastChar = 0;
    int32_t lastKey = 0, currentKey = 0;
    int32_t previousKey = 0;  // message side: the key held when another went down
    uint8_t keyDown[256] = {}, keyPressed[256] = {}, keyReleased[256] = {};
    int32_t mouseButton[kInputDevices] = {}, mouseLastButton[kInputDevices] = {};
    uint8_t buttonDown[kInputDevices][3] = {}, buttonPressed[kInputDevices][3] = {},
            buttonReleased[kInputDevices][3] = {};
    uint8_t wheelUp[kInputDevices] = {}, wheelDown[kInputDevices] = {};
    int32_t deviceX[kInputDevices] = {}, deviceY[kInputDevices] = {};
    int32_t mouseX = 0, mouseY = 0;      // window client pixels
    int32_t screenX = 0, screenY = 0;    // cursor on the screen; only recordings keep it
};

// A pointer (mouse button 1, later touches): state bit 31 set while down.
struct SPointerRecord {
    uint32_t state = 0;
    int32_t x = 0, y = 0;
    int32_t extra[2] = {};
};
constexpr int32_t kPointerRecords = 128;

// An on-screen rectangle that turns pointer presses into a key or mouse-button state.
struct VirtualKey {
    uint16_t flags = 0;  // bit 0 in use, bit 1 visible
    uint16_t index = 0;  // own slot; scripts get index + 1
    int32_t x = 0, y = 0, right = 0, bottom = 0, w = 0, h = 0;  // GUI coordinates
    int32_t u = 0, v = 0;
    int32_t key = 0;     // key code produced, 0: none
    int32_t button = 0;  // mouse button produced when key is 0
};
constexpr int32_t kVirtualKeys = 128;

struct ShellInputState {
    SInputState frame;
    SInputState message;
    SPointerRecord framePointers[kPointerRecords];
    SPointerRecord messagePointers[kPointerRecords];
    std::vector<VirtualKey> virtualKeys;  // allocated by IO_Init
    uint32_t previousVirtualMask = 0;
    int32_t stringLength = 0;  // shared by both sides
    bool firstFrame = true;
    int32_t keyMap[256] = {};
    bool recording = false, playback = false;
    std::string recordPath;
    FILE* file = nullptr;
    // What the input frame last published to the world's variables; a differing value there is a
    // script's assignment and is taken back before the next frame.
    int32_t publishedKey = 0, publishedLastKey = 0, publishedLastChar = 0;
    int32_t publishedButton = 0, publishedLastButton = 0;
    std::string publishedString;
    uint32_t takenLastKeySets = 0;  // the world's count of keyboard_lastkey assignments already taken
    // Key presses and releases a script sent (key, down), in order; they reach the message side with the
    // next message pump, after the script's assignments, as the window system's own key messages do.
    std::vector<std::pair<int32_t, bool>> sentKeys;
};

// highscore.cpp: the ten places, best first, and the display settings the built-ins store (nothing draws with them).
struct HighScoreEntry {
    std::string name;
    bool named = true;  // false: a null name (written with length 0)
    int32_t score = 0;
};
struct HighScoreDisplay {
    int32_t background = 0, colourNew = 0, colourOther = 0, colourThird = 0;
    bool border = true;
    std::string fontName = "Times New Roman";
    int32_t fontSize = 0;
};
struct ShellHighScoreState {
    HighScoreEntry entries[10] = {{"<nobody>"}, {"<nobody>"}, {"<nobody>"}, {"<nobody>"}, {"<nobody>"},
                                  {"<nobody>"}, {"<nobody>"}, {"<nobody>"}, {"<nobody>"}, {"<nobody>"}};
    bool changed = false;
    int32_t lastPlace = 0;
    std::string caption = "Top Ten Players", nobody = "<nobody>", escape = "press <Escape> to close";
    HighScoreDisplay display;
};

// language.cpp: the LANG chunk's tables, texts pointing into the game image.
struct LanguageRecord {
    const char* name = nullptr;
    const char* region = nullptr;
    std::vector<const char*> texts;  // one per entry, in entry order
};
struct ShellLanguageState {
    std::vector<const char*> entryNames;
    std::vector<LanguageRecord> languages;
    int32_t current = -1;
};

// builtins_interaction.cpp: the dialog caption and the splash and show settings (stored, read by nothing).
struct ShellInteractionState {
    std::string dialogCaption;
    std::string splashCaption;
    bool fullscreen = false, border = true, adapt = false, top = false, mainWindow = true, cursor = true;
    bool interrupt = false, stopKey = false, stopMouse = false;
    int32_t width = 0, height = 0, colour = 0;
    double scale = 0;
    bool doubleClick = true;
};

// dialog.cpp: the queue of asynchronous dialogs (newest at the head; the one on screen is the oldest),
// the dialog program showing it, and answers scripted in place of shown dialogs.
// save_game.cpp: the load waiting for the next step. A buffer is remembered by slot and registry tag, so
// one deleted (or replaced) before the step is not read.
struct ShellSaveGameState {
    int32_t queuedBuffer = -1;
    uint64_t queuedTag = 0;
    int32_t temporaryBuffer = -1;  // made by game_load, deleted after the load
    int32_t lastMarker = 851;      // the format marker last read
};

struct DIALOG_REQ_CONTEXT;
struct PortDialogProcess;
struct ScriptedDialogAnswer;
struct ShellDialogState {
    DIALOG_REQ_CONTEXT* queue = nullptr;
    int32_t shownId = -1;  // request id of the modeless dialog on screen, -1 none
    PortDialogProcess* shown = nullptr;
    bool shownFailed = false;  // the dialog could not be shown: it answers as cancelled
    std::vector<ScriptedDialogAnswer>* scripted = nullptr;  // owned; made on first use
};

// gamepad.cpp: the pad slots, whether pads are supported, and the joystick flags.
class CGamepad;
struct ShellGamepadState {
    std::vector<CGamepad*> slots;  // owned; made by Gamepad_Init, freed by Gamepad_Shutdown
    bool started = false;  // the device subsystem was asked to start (Gamepad_Start) since Gamepad_Init
    bool supported = false;
    bool warned = false;  // the missing-support line was logged
    uint32_t joystickFlags = 0x10000;  // bit 0 joystick 1 present, bit 1 joystick 2, bit 16 detect
};

struct ShellState {
    ShellDatafileState datafile;
    SGameOptions options;  // general_header.cpp
    ShellWindowState window;
    ShellRunControl run;
    ShellInputState input;  // input.cpp
    ShellHighScoreState highScore;
    ShellLanguageState language;
    ShellInteractionState interaction;
    ShellDialogState dialog;
    ShellGamepadState gamepad;
    ShellSaveGameState saveGame;
    ShellOverlayState overlay;
};
extern ShellState g_Shell;

// Puts every field back to its start. Closes what the record holds (the main window, the input
// recording's file, the dialogs and gamepads) itself; the textures the page ids name belong to graphics
// and are left to its shut-down, and what the script runtime read from the image to Script_ResetState.
void Shell_ResetState();
