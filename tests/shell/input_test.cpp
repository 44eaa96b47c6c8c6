// Keyboard and mouse input driven by real SDL events on the offscreen driver: the message pump hands
// them to the input module, and each step's input frame shows every transition exactly once.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/graphics_state.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "support/test_support.h"
#include "platform/ini.h"
#include "port/keys.h"
#include "port/window.h"
#include "script/constants.h"
#include "script/function_table.h"
#include "script/script_state.h"
#include "script/value.h"
#include "shell/builtins_interaction.h"
#include "shell/input.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "world/views.h"
#include "world/world_state.h"
#include "support/builtin_family.h"

namespace {

// The tests push synthetic SDL events into SDL's own queue, run the message pump and the input
// frame, and read the outcome through the script builtins or directly from the global state.
// Events stay queued until Step, so what a test pushes between two Steps lands in one frame, and a
// check made before the next Step still sees the old frame. The input module, the switches, the
// function table and the script variables are globals shared by all tests, so SetUp and TearDown
// put them back to a known state. Tests for recording, playback and virtual keys also write those
// globals directly and call the IO functions themselves.
class Input : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once and the test body does not run, but GoogleTest still
        // calls TearDown, which therefore has to cope with an input module that IO_Init has not
        // set up here.
        if (!PortVideo_Start()) GTEST_SKIP() << "no video driver";
        // Events left in the queue by an earlier test or by starting the video would otherwise
        // turn up in this test's first Step.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // The switches are set before IO_Init because it is IO_Init that decides from them whether
        // to record or play back.
        g_Platform.switches.recordInput = g_Platform.switches.playbackInput = false;
        g_Platform.switches.inputFile = nullptr;
        IO_Init();
        IO_StartFrame();  // the first frame takes the message side from the frame side
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kInteraction);
    }
    void TearDown() override {
        g_Platform.switches.recordInput = g_Platform.switches.playbackInput = false;
        // The recording tests point inputFile at buffers local to the test body, which are gone by
        // now, so the pointer is dropped before anything else runs.
        g_Platform.switches.inputFile = nullptr;
        Code_Function_Clear();
        // IO_End runs while g_Shell.input still holds the module's state; wiping the state first
        // would leave it nothing to end.
        IO_End();
        g_Shell.input = ShellInputState{};
        // The variable owns a CL_ALLOC block and outlives the fixture, so it is freed and set to
        // null, or the next test would start with this one's text.
        if (g_World.variables.keyboardString) CL_FREE(g_World.variables.keyboardString);
        g_World.variables.keyboardString = nullptr;
    }

    // Leaves keysym.sym at zero: the scancode and the modifier bits are all that identify the key.
    // The modifiers are whatever the caller passes and do not follow from earlier Key calls. A
    // failed ASSERT here returns from the helper, not from the test that called it.
    static void Key(SDL_Scancode scancode, bool down, uint16_t mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static void Text(const char* utf8) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // SDL's text field has a fixed size, so snprintf cuts a longer string short and still
        // terminates it.
        snprintf(event.text.text, sizeof event.text.text, "%s", utf8);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static void Button(uint8_t button, bool down, int32_t x, int32_t y) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // Sets the absolute position and leaves the relative motion at zero.
    static void Motion(int32_t x, int32_t y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // Positive y is a turn up, negative a turn down.
    static void Wheel(int32_t y) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // The message pump, then the next step's input frame.
    static void Step() {
        // The pump has to come first: with the order reversed the frame would be built before the
        // queued events were read, and each transition would show one Step late.
        Runner_ProcessMessages();
        IO_StartFrame();
    }

    // Runs a builtin as a script would, by name, with exactly one real argument, even for builtins
    // such as io_clear that have no use for it. Builtins that need two arguments are therefore
    // reached through their IO function instead. The result starts as 0, so a builtin that writes
    // no result reads as 0, while -1 means that the name was not found.
    static double Call(const char* name, double argument) {
        int32_t id = -1;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns double; the test on id below stops the call instead.
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        if (id < 0) return -1;
        RValue result{};
        RValue_InitReal(&result, 0.0);
        RValue arg{};
        RValue_InitReal(&arg, argument);
        g_Script.builtins.CurrentBuiltin = Code_Function_Get(id);
        g_Script.builtins.CurrentBuiltin->routine(result, nullptr, nullptr, 1, &arg);
        return result.val.real;
    }
    // The three flags are independent: a key can be pressed and released in a frame without being
    // down. They are doubles because builtins return reals, and exact comparison works since the
    // values are 0 or 1.
    struct KeyView {
        double down, pressed, released;
        bool operator==(const KeyView&) const = default;
    };
    static KeyView Check(int32_t key) {
        return {Call("keyboard_check", key), Call("keyboard_check_pressed", key), Call("keyboard_check_released", key)};
    }
    static KeyView CheckButton(int32_t button) {
        return {Call("mouse_check_button", button), Call("mouse_check_button_pressed", button),
                Call("mouse_check_button_released", button)};
    }
    static std::string KeyboardString() {
        // A null variable reads as an empty text, so the tests cannot tell the two apart.
        return g_World.variables.keyboardString ? g_World.variables.keyboardString : "";
    }
};

}  // namespace

TEST(InputKeys, ScancodesGiveTheVirtualKeyCodes) {
    struct Case {
        // A plain integer rather than SDL_Scancode, so that the table can also hold values outside
        // the enumeration, such as -1 and 100000.
        int32_t scancode;
        // The side code is the extra left or right code of Shift, Ctrl and Alt, and 0 for keys
        // without one. The two GUI keys have separate main codes, 91 and 92, and so no side code.
        // Unknown and out-of-range scancodes give 0 for both.
        int32_t key, side;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, 65, 0},        {SDL_SCANCODE_Z, 90, 0},         {SDL_SCANCODE_0, 48, 0},
        {SDL_SCANCODE_9, 57, 0},        {SDL_SCANCODE_SPACE, 32, 0},     {SDL_SCANCODE_RETURN, 13, 0},
        {SDL_SCANCODE_KP_ENTER, 13, 0}, {SDL_SCANCODE_ESCAPE, 27, 0},    {SDL_SCANCODE_BACKSPACE, 8, 0},
        {SDL_SCANCODE_LEFT, 37, 0},     {SDL_SCANCODE_UP, 38, 0},        {SDL_SCANCODE_RIGHT, 39, 0},
        {SDL_SCANCODE_DOWN, 40, 0},     {SDL_SCANCODE_F1, 112, 0},       {SDL_SCANCODE_F12, 123, 0},
        {SDL_SCANCODE_KP_0, 96, 0},     {SDL_SCANCODE_KP_9, 105, 0},     {SDL_SCANCODE_KP_DIVIDE, 111, 0},
        {SDL_SCANCODE_DELETE, 46, 0},   {SDL_SCANCODE_SEMICOLON, 186, 0}, {SDL_SCANCODE_GRAVE, 192, 0},
        {SDL_SCANCODE_LSHIFT, 16, 160}, {SDL_SCANCODE_RSHIFT, 16, 161},  {SDL_SCANCODE_LCTRL, 17, 162},
        {SDL_SCANCODE_RCTRL, 17, 163},  {SDL_SCANCODE_LALT, 18, 164},    {SDL_SCANCODE_RALT, 18, 165},
        {SDL_SCANCODE_LGUI, 91, 0},     {SDL_SCANCODE_RGUI, 92, 0},      {SDL_SCANCODE_UNKNOWN, 0, 0},
        {-1, 0, 0},                     {SDL_NUM_SCANCODES, 0, 0},       {100000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scancode);
        EXPECT_EQ(PortKey_VirtualKey(c.scancode), c.key);
        EXPECT_EQ(PortKey_SideKey(c.scancode), c.side);
    }
}

TEST_F(Input, EachKeyTransitionIsSeenOnceOnTheNextStep) {
    Key(SDL_SCANCODE_A, true);
    EXPECT_EQ(Check('A'), (KeyView{0, 0, 0})) << "nothing reaches scripts before the step";
    Step();
    EXPECT_EQ(Check('A'), (KeyView{1, 1, 0}));
    EXPECT_EQ(Check(1), (KeyView{1, 1, 0})) << "any key";
    // Code 0 asks the negative of each question: a key is down, so 0; a key was pressed, so 0; no
    // key was released, so 1.
    EXPECT_EQ(Check(0), (KeyView{0, 0, 1})) << "no key";
    EXPECT_EQ(g_World.variables.keyboardKey, 'A');
    EXPECT_EQ(g_World.variables.keyboardLastKey, 'A');
    Step();
    EXPECT_EQ(Check('A'), (KeyView{1, 0, 0})) << "held, pressed only once";
    Key(SDL_SCANCODE_A, false);
    Step();
    EXPECT_EQ(Check('A'), (KeyView{0, 0, 1}));
    EXPECT_EQ(g_World.variables.keyboardKey, 0);
    // The last key outlives the release, unlike the held key, which falls back to 0.
    EXPECT_EQ(g_World.variables.keyboardLastKey, 'A');
    Step();
    EXPECT_EQ(Check('A'), (KeyView{0, 0, 0}));

    // Down and up between two steps: pressed and released, never down.
    Key(SDL_SCANCODE_B, true);
    Key(SDL_SCANCODE_B, false);
    Step();
    EXPECT_EQ(Check('B'), (KeyView{0, 1, 1}));
    // Codes outside 0 to 255 have to be answered with 0 and must not index the key tables.
    for (int32_t key : {-1, 256, 1000}) {
        EXPECT_EQ(Check(key), (KeyView{0, 0, 0})) << key;
        EXPECT_EQ(Call("keyboard_check_direct", key), 0) << key;
    }
}

// One SDL event drives two codes, the shared one and that of its side, and both go through the
// same transitions. The code of the opposite side has to stay untouched.
TEST_F(Input, ModifiersReportTheSharedCodeThenTheirSide) {
    struct Case {
        SDL_Scancode scancode;
        int32_t shared, side, otherSide;
    } cases[] = {
        {SDL_SCANCODE_RSHIFT, 16, 161, 160},
        {SDL_SCANCODE_LCTRL, 17, 162, 163},
        {SDL_SCANCODE_LALT, 18, 164, 165},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        Key(c.scancode, true);
        Step();
        EXPECT_EQ(Check(c.shared), (KeyView{1, 1, 0}));
        EXPECT_EQ(Check(c.side), (KeyView{1, 1, 0}));
        EXPECT_EQ(Check(c.otherSide), (KeyView{0, 0, 0}));
        // The side code goes down last: it is the held key and the last key.
        EXPECT_EQ(g_World.variables.keyboardKey, c.side);
        EXPECT_EQ(g_World.variables.keyboardLastKey, c.side);
        // Sent without a release in between, as keyboard auto-repeat does.
        Key(c.scancode, true);  // down again while held
        Step();
        EXPECT_EQ(Check(c.side), (KeyView{1, 0, 0})) << "a key already down is not pressed again";
        Key(c.scancode, false);
        Step();
        EXPECT_EQ(Check(c.shared), (KeyView{0, 0, 1}));
        EXPECT_EQ(Check(c.side), (KeyView{0, 0, 1}));
        EXPECT_EQ(g_World.variables.keyboardKey, 0);
        EXPECT_EQ(g_World.variables.keyboardLastKey, c.side);
    }
}

// The held key is the latest one pressed, so B hides A. When B goes up, A is still down and
// becomes the held key again without a new press; 0 comes back once nothing is down.
TEST_F(Input, TheHeldKeyFallsBackToTheOneStillDown) {
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_B, true);
    Step();
    EXPECT_EQ(g_World.variables.keyboardKey, 'B');
    Key(SDL_SCANCODE_B, false);
    Step();
    EXPECT_EQ(g_World.variables.keyboardKey, 'A');
    Key(SDL_SCANCODE_A, false);
    Step();
    EXPECT_EQ(g_World.variables.keyboardKey, 0);
}

TEST_F(Input, TheKeyMapRenamesOrSilencesKeys) {
    Call("keyboard_set_map", 0);  // one argument: maps key 0 to 0, harmless
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("keyboard_set_map", &id));
    // Set through the module because Call passes one argument and a mapping needs two.
    IO_SetKeyMap('A', 'B');
    Key(SDL_SCANCODE_A, true);
    Step();
    EXPECT_EQ(Check('B'), (KeyView{1, 1, 0}));
    EXPECT_EQ(Check('A'), (KeyView{0, 0, 0}));
    EXPECT_EQ(Call("keyboard_get_map", 'A'), 'B');
    // A code beyond the table maps to itself.
    EXPECT_EQ(Call("keyboard_get_map", 300), 300);
    EXPECT_EQ(Call("keyboard_get_map", -1), -1) << "a negative key is not looked up before the map";
    // A is released while it still maps to B. If the map changed first, the release would no
    // longer reach B, which would stay down and spoil the checks below.
    Key(SDL_SCANCODE_A, false);
    Step();
    // A target outside 0 to 255 silences the key: neither its own code nor its former target
    // responds.
    IO_SetKeyMap('A', 300);
    Key(SDL_SCANCODE_A, true);
    Step();
    EXPECT_EQ(Check('A'), (KeyView{0, 0, 0}));
    EXPECT_EQ(Check('B'), (KeyView{0, 0, 0}));
    Call("keyboard_unset_map", 0);
    EXPECT_EQ(Call("keyboard_get_map", 'A'), 'A');
}

TEST_F(Input, TypedTextArrivesAsUtf16Units) {
    Text("h\xC3\xA9");          // h, e-acute
    Text("\xF0\x9F\x98\x80");   // beyond the basic plane: a surrogate pair
    Step();
    const char16_t* units = g_Shell.input.frame.keyboardString;
    EXPECT_EQ(units[0], u'h');
    EXPECT_EQ(units[1], u'\u00E9');
    // The four bytes F0 9F 98 80 are U+1F600. Less 0x10000 that is 0xF600; its high ten bits,
    // 0x3D, give 0xD83D and its low ten bits, 0x200, give 0xDE00.
    EXPECT_EQ(units[2], 0xD83D);
    EXPECT_EQ(units[3], 0xDE00);
    EXPECT_EQ(units[4], 0);
    // The last character is a single UTF-16 unit, so after a surrogate pair it is the low half
    // alone.
    EXPECT_EQ(g_World.variables.keyboardLastChar, 0xDE00);
    // Backspace removes one unit; control characters other than backspace never enter the text.
    Key(SDL_SCANCODE_BACKSPACE, true);
    // Two presses are needed to remove the pair: the first takes 0xDE00, the second 0xD83D, which
    // leaves the h and the e-acute.
    Key(SDL_SCANCODE_BACKSPACE, false);
    Key(SDL_SCANCODE_BACKSPACE, true);
    Key(SDL_SCANCODE_BACKSPACE, false);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_TAB, true);
    Text("!");
    Step();
    // The script variable holds UTF-8, so the single unit 0x00E9 becomes the two bytes C3 A9
    // again. Return and Tab have added nothing.
    EXPECT_EQ(KeyboardString(), "h\xC3\xA9!");
}

// Ctrl with a letter types its control character, as the last character, never into the text; with Alt too
// (AltGr) it types nothing of its own.
TEST_F(Input, CtrlWithALetterTypesItsControlCharacter) {
    Text("x");
    Key(SDL_SCANCODE_C, true, KMOD_LCTRL);
    Step();
    // The control character is the letter's place in the alphabet: C is 3, and Z below is 26.
    EXPECT_EQ(g_World.variables.keyboardLastChar, 3);
    EXPECT_EQ(KeyboardString(), "x");
    Key(SDL_SCANCODE_C, false, KMOD_LCTRL);
    Key(SDL_SCANCODE_Z, true, KMOD_RCTRL);
    Step();
    EXPECT_EQ(g_World.variables.keyboardLastChar, 26);
    Key(SDL_SCANCODE_Z, false);
    // Ctrl together with the right Alt is how AltGr shows up in the modifiers, so Q must not type
    // 17 here.
    Key(SDL_SCANCODE_Q, true, KMOD_LCTRL | KMOD_RALT);
    Key(SDL_SCANCODE_Q, false);
    Key(SDL_SCANCODE_A, true);
    Step();
    EXPECT_EQ(g_World.variables.keyboardLastChar, 26) << "a letter alone, or with Ctrl and Alt, types only through text";
}

TEST_F(Input, TheTextKeepsItsLimitAndBackspaceOnEmptyDoesNothing) {
    // A backspace with nothing typed yet; the full 1024 characters that follow still have to fit.
    IO_OnChar(8);
    for (int32_t i = 0; i < 1024; ++i) IO_OnChar(static_cast<char16_t>('a' + i % 26));
    // IO_Update takes the characters into the input frame, and IO_PublishFrame hands them to the
    // script variables. Calling them apart shows the state in between, which IO_StartFrame passes
    // through in one go.
    IO_Update();
    EXPECT_EQ(KeyboardString().size(), 0u) << "published only by the input frame";
    IO_PublishFrame();
    EXPECT_EQ(KeyboardString().size(), 1024u);
    IO_OnChar(u'Z');  // the 1025th character: the text becomes its last character and the new one
    IO_StartFrame();
    // Index 1023 leaves 9 when divided by 26, so the last character of the full text is 'j' and
    // the expected text is "jZ".
    EXPECT_EQ(KeyboardString(), std::string(1, static_cast<char>('a' + 1023 % 26)) + "Z");
}

TEST_F(Input, AScriptsAssignmentToTheTextHoldsAndTypingContinuesIt) {
    Text("ab");
    Step();
    // The variable owns its text, so the replacement comes from CL_ALLOC and the old block is
    // freed with CL_FREE, as TearDown will do with this one. Four bytes hold "xyz" and its
    // terminator.
    char* text = static_cast<char*>(CL_ALLOC(4));
    memcpy(text, "xyz", 4);
    CL_FREE(g_World.variables.keyboardString);
    g_World.variables.keyboardString = text;
    g_World.variables.keyboardLastKey = 77;
    Text("!");
    Step();
    // Typing continues from the script's text, not from the "ab" typed before; otherwise this
    // would read "ab!".
    EXPECT_EQ(KeyboardString(), "xyz!");
    // No key event came in this step, so the assigned value stands.
    EXPECT_EQ(g_World.variables.keyboardLastKey, 77);
}

TEST_F(Input, MouseButtonsWheelAndPosition) {
    Motion(30, 40);
    Button(SDL_BUTTON_LEFT, true, 31, 41);
    Step();
    EXPECT_EQ(CheckButton(1), (KeyView{1, 1, 0}));
    EXPECT_EQ(CheckButton(-1), (KeyView{1, 1, 0})) << "any button";
    EXPECT_EQ(CheckButton(0), (KeyView{0, 0, 1})) << "no button";
    EXPECT_EQ(g_World.variables.mouseButton, 1);
    EXPECT_EQ(g_World.variables.mouseLastButton, 1);
    // The button event carries its own position, 31 and 41, which replaces the 30 and 40 of the
    // motion before it.
    EXPECT_EQ(g_Graphics.windowInputs.mouseX[0], 31);
    EXPECT_EQ(g_Graphics.windowInputs.mouseY[0], 41);
    Step();
    EXPECT_EQ(CheckButton(1), (KeyView{1, 0, 0}));
    Motion(50, 60);
    Button(SDL_BUTTON_LEFT, false, 50, 60);
    Step();
    EXPECT_EQ(CheckButton(1), (KeyView{0, 0, 1}));
    EXPECT_EQ(g_World.variables.mouseButton, 0);
    EXPECT_EQ(g_Graphics.windowInputs.mouseX[0], 50);

    // Down and up between two steps: released only.
    Button(SDL_BUTTON_RIGHT, true, 50, 60);
    Button(SDL_BUTTON_RIGHT, false, 50, 60);
    Wheel(1);
    Step();
    // SDL numbers the middle button 2 and the right one 3, while the game's codes are 2 for right
    // and 3 for middle. Unlike a key, a button that goes down and up within one step does not
    // report a press.
    EXPECT_EQ(CheckButton(2), (KeyView{0, 0, 1}));
    EXPECT_EQ(g_World.variables.mouseLastButton, 2);
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("mouse_wheel_up", &id));
    EXPECT_EQ(Call("mouse_wheel_up", 0), 1);
    EXPECT_EQ(Call("mouse_wheel_down", 0), 0);
    Step();
    EXPECT_EQ(Call("mouse_wheel_up", 0), 0) << "the wheel counts for one step";
    for (int32_t button : {4, -2, 100}) EXPECT_EQ(CheckButton(button), (KeyView{0, 0, 0})) << button;
}

TEST_F(Input, KeysAScriptPressesReachTheGameOnTheNextStep) {
    // The argument 75.4 has to arrive as key 75.
    Call("keyboard_key_press", 'K' + 0.4);
    EXPECT_EQ(Check('K'), (KeyView{0, 0, 0})) << "not within the step that pressed it";
    Step();
    EXPECT_EQ(Check('K'), (KeyView{1, 1, 0}));
    Call("keyboard_key_release", 'K');
    Step();
    EXPECT_EQ(Check('K'), (KeyView{0, 0, 1}));
    EXPECT_EQ(Call("keyboard_check_direct", 'K'), 0) << "the desktop's keyboard never sees it";
    // 1e300 does not fit an int32_t, so the range has to be checked without relying on a plain
    // conversion to an integer.
    for (double outside : {-1.0, 256.0, 1e300}) Call("keyboard_key_press", outside);
    Step();
    EXPECT_EQ(Check(1), (KeyView{0, 0, 0})) << "keys outside 0-255 press nothing";

    // The starting state is read rather than assumed, because it may be on or off; both directions
    // of the change below depend on it.
    const double before = Call("keyboard_get_numlock", 0);
    Call("keyboard_set_numlock", before);
    Step();
    EXPECT_EQ(Check(kVkNumLock).pressed, 0) << "the current state changes nothing";
    // Switches to the opposite state while testing the threshold: 0.4 counts as off and 0.5 as on.
    // The getter shows the new state at once, but the key press reaches the game with the next
    // Step.
    Call("keyboard_set_numlock", before ? 0.4 : 0.5);
    EXPECT_EQ(Call("keyboard_get_numlock", 0), before ? 0 : 1);
    Step();
    EXPECT_EQ(Check(kVkNumLock).pressed, 1) << "the game sees a NumLock press";
    // Puts NumLock back as it was found, since its state is not part of what TearDown resets.
    Call("keyboard_set_numlock", before);
}

TEST_F(Input, ClearingForgetsHeldKeysAndButtons) {
    Key(SDL_SCANCODE_A, true);
    Button(SDL_BUTTON_LEFT, true, 1, 1);
    Step();
    // No key-up event is sent, so the key would still count as held if the clear touched nothing
    // but the current frame.
    Call("keyboard_clear", 'A');
    EXPECT_EQ(Check('A'), (KeyView{0, 0, 0}));
    Step();
    EXPECT_EQ(Check('A'), (KeyView{0, 0, 0})) << "the message side was cleared too";
    Call("mouse_clear", 1);
    EXPECT_EQ(CheckButton(1), (KeyView{0, 0, 0}));
    Key(SDL_SCANCODE_C, true);
    Step();
    Call("io_clear", 0);
    EXPECT_EQ(Check(1), (KeyView{0, 0, 0}));
    Step();
    EXPECT_EQ(g_World.variables.keyboardLastKey, 0);
}

TEST_F(Input, MouseClearOfAnyButtonTakesEveryButtonAndPressesStillQueued) {
    Button(SDL_BUTTON_MIDDLE, true, 1, 1);
    Button(SDL_BUTTON_RIGHT, true, 1, 1);
    Step();
    // Both buttons must be down first, or the zeros after the clear would prove nothing.
    ASSERT_EQ(CheckButton(2).down, 1);
    ASSERT_EQ(CheckButton(3).down, 1);
    Button(SDL_BUTTON_LEFT, true, 1, 1);  // not yet pumped when the game clears
    Call("mouse_clear", -1);
    for (int32_t button : {1, 2, 3}) EXPECT_EQ(CheckButton(button), (KeyView{0, 0, 0})) << "button " << button;
    Step();
    for (int32_t button : {1, 2, 3}) EXPECT_EQ(CheckButton(button), (KeyView{0, 0, 0})) << "next step, button " << button;
    EXPECT_EQ(CheckButton(0).down, 1) << "no button is held any more";
}

TEST_F(Input, APlayedBackRecordingReproducesTheFrames) {
    cltest::TempDir folder;  // its own folder: other runs of the suite may record at the same time
    std::string path = folder / "input_record.bin";
    // The switch takes a pointer to writable characters, so the path is copied into a terminated
    // buffer. The buffer has to live until the last IO_Init that reads it.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    g_Platform.switches.recordInput = true;
    g_Platform.switches.inputFile = name.data();
    IO_Init();
    ASSERT_TRUE(g_Shell.input.recording);
    IO_Update();  // past the first frame without writing a record
    std::vector<SInputState> recorded;
    Key(SDL_SCANCODE_LEFT, true);
    Motion(10, 20);
    Text("q");
    // Each Step from here on adds one record, and the copy kept beside it is what playback is
    // compared with. The second Step has no new events, so it records the arrow key as held but no
    // longer pressed.
    Step();
    recorded.push_back(g_Shell.input.frame);
    Step();
    recorded.push_back(g_Shell.input.frame);
    Key(SDL_SCANCODE_LEFT, false);
    Button(SDL_BUTTON_MIDDLE, true, 5, 6);
    Wheel(-1);
    Step();
    recorded.push_back(g_Shell.input.frame);
    // The recording is ended before its size is taken, so that all three records are in the file.
    IO_End();
    EXPECT_EQ(std::filesystem::file_size(path), 3u * kInputRecordSize);

    // Playback starts from a blank state, so frames that match can have come from the file alone.
    g_Shell.input = ShellInputState{};
    g_Platform.switches.recordInput = false;
    g_Platform.switches.playbackInput = true;
    IO_Init();
    ASSERT_TRUE(g_Shell.input.playback);
    Key(SDL_SCANCODE_X, true);  // window events during playback never reach the frame
    for (const SInputState& expected : recorded) {
        Step();
        const SInputState& f = g_Shell.input.frame;
        EXPECT_EQ(memcmp(f.keyDown, expected.keyDown, 256), 0);
        EXPECT_EQ(memcmp(f.keyPressed, expected.keyPressed, 256), 0);
        EXPECT_EQ(memcmp(f.keyReleased, expected.keyReleased, 256), 0);
        EXPECT_EQ(memcmp(f.keyboardString, expected.keyboardString, sizeof f.keyboardString), 0);
        EXPECT_EQ(memcmp(f.buttonDown, expected.buttonDown, sizeof f.buttonDown), 0);
        EXPECT_EQ(memcmp(f.buttonPressed, expected.buttonPressed, sizeof f.buttonPressed), 0);
        EXPECT_EQ(memcmp(f.wheelDown, expected.wheelDown, sizeof f.wheelDown), 0);
        EXPECT_EQ(f.lastKey, expected.lastKey);
        EXPECT_EQ(f.currentKey, expected.currentKey);
        EXPECT_EQ(f.mouseX, expected.mouseX);
        EXPECT_EQ(f.mouseY, expected.mouseY);
        EXPECT_EQ(f.mouseLastButton[0], expected.mouseLastButton[0]);
    }
    // 37 is the left arrow, which went up in the third record.
    EXPECT_EQ(Call("keyboard_check_released", 37), 1);
    EXPECT_EQ(Call("keyboard_check", 'X'), 0);
    // Past the end the frame stays as it was, less the per-step flags.
    Step();
    // The middle button stays down from the last record, while its press and the wheel turn
    // belonged to that one step.
    EXPECT_EQ(CheckButton(3), (KeyView{1, 0, 0}));
    EXPECT_EQ(Call("mouse_wheel_down", 0), 0);
    IO_End();

    // A cut-short record is not applied.
    std::filesystem::resize_file(path, kInputRecordSize + 100);
    g_Shell.input = ShellInputState{};
    IO_Init();
    Step();
    EXPECT_EQ(Call("keyboard_check", 37), 1);
    Step();
    EXPECT_EQ(Call("keyboard_check", 37), 1) << "the second, damaged record left the first in place";
    EXPECT_EQ(g_Shell.input.frame.mouseX, recorded[0].mouseX);
}

TEST_F(Input, ARecordingThatCannotOpenIsOff) {
    char missing[] = "/nonexistent-folder/in.bin";
    g_Platform.switches.playbackInput = true;
    g_Platform.switches.inputFile = missing;
    IO_Init();
    EXPECT_FALSE(g_Shell.input.playback);
    // A new IO_Init needs its first frame run again, as in SetUp, before events count.
    IO_StartFrame();
    Key(SDL_SCANCODE_A, true);
    Step();
    EXPECT_EQ(Call("keyboard_check", 'A'), 1) << "the window drives input as usual";
}

TEST_F(Input, VirtualKeysTurnPressesIntoKeyStatesAndOnlyTheFirst32SlotsRespond) {
    struct Slot {
        int32_t index;
        int32_t key, button;
    };
    // Three keys over one rectangle: slot 0 gives a key, slot 1 the right button, slot 40 a key that
    // never responds.
    for (Slot slot : {Slot{0, 'V', 0}, Slot{1, 0, 2}, Slot{40, 'W', 0}}) {
        // The slots are filled by hand, so the derived edges must be kept in step: right is x + w,
        // 10 + 30 = 40, and bottom is y + h, 20 + 30 = 50.
        VirtualKey& key = g_Shell.input.virtualKeys.at(static_cast<size_t>(slot.index));
        key.flags = 1;
        key.x = 10;
        key.y = 20;
        key.w = key.h = 30;
        key.right = 40;
        key.bottom = 50;
        key.key = slot.key;
        key.button = slot.button;
    }
    // A slot with flags set is taken, so with 0 and 1 in use the first free one is 2.
    EXPECT_EQ(IO_FindFreeVirtualKey(), 2);
    Button(SDL_BUTTON_LEFT, true, 15, 25);
    Step();
    EXPECT_EQ(Check('V'), (KeyView{0, 1, 0})) << "pressed, not yet down, on the first step";
    EXPECT_EQ(CheckButton(2), (KeyView{0, 1, 0}));
    EXPECT_EQ(Check('W'), (KeyView{0, 0, 0}));
    Step();
    EXPECT_EQ(Check('V'), (KeyView{1, 0, 0}));
    EXPECT_EQ(Check('W'), (KeyView{0, 0, 0}));
    Button(SDL_BUTTON_LEFT, false, 15, 25);
    Step();
    EXPECT_EQ(Check('V'), (KeyView{0, 0, 1}));
    Step();
    EXPECT_EQ(Check('V'), (KeyView{0, 0, 0}));

    // A press outside every key, and keys deleted or reset, give nothing.
    Button(SDL_BUTTON_LEFT, true, 5, 5);
    Step();
    EXPECT_EQ(Check('V'), (KeyView{0, 0, 0}));
    Button(SDL_BUTTON_LEFT, false, 5, 5);
    // Slot 0 becomes free again; the indexes -1 and 500 lie outside the table and have to be
    // ignored.
    IO_DeleteVirtualKey(0);
    IO_DeleteVirtualKey(-1);
    IO_DeleteVirtualKey(500);
    EXPECT_EQ(IO_FindFreeVirtualKey(), 0);
    IO_ResetVirtualKeys();
    // The same point that drove slot 1 before the reset now touches nothing.
    Button(SDL_BUTTON_LEFT, true, 15, 25);
    Step();
    EXPECT_EQ(CheckButton(2), (KeyView{0, 0, 0}));
}

TEST_F(Input, VirtualKeysAreTouchedInGuiCoordinates) {
    // A 320 x 240 back buffer showing a GUI of half its size: window pixels are twice the GUI's units.
    const SDeviceState saved = g_Graphics.device;
    g_Graphics.device.backBufferWidth = 320;
    g_Graphics.device.backBufferHeight = 240;
    GUI_SetSize(160, 120);
    VirtualKey& key = g_Shell.input.virtualKeys.at(0);
    // The rectangle spans 10 to 40 by 20 to 50 in GUI units, which is 20 to 80 by 40 to 100 in
    // window pixels.
    key = VirtualKey{1, 0, 10, 20, 40, 50, 30, 30, 0, 0, 'V', 0};
    struct Case {
        int32_t x, y;  // window pixels
        bool inside;
    } cases[] = {{60, 80, true}, {21, 41, true}, {79, 99, true}, {15, 25, false}, {81, 60, false}};
    // Window point (60, 80) becomes (30, 40), inside. (15, 25) becomes (7.5, 12.5), outside,
    // though it would hit the rectangle if pixels were taken as GUI units. (81, 60) becomes (40.5,
    // 30), just past the right edge.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        Button(SDL_BUTTON_LEFT, true, c.x, c.y);
        Step();
        EXPECT_EQ(Check('V'), (KeyView{0, c.inside ? 1.0 : 0.0, 0}));
        Button(SDL_BUTTON_LEFT, false, c.x, c.y);
        // The first Step reports the release and the second clears it, so the next case starts
        // with the key at rest.
        Step();
        Step();
    }
    // TearDown does not touch the graphics state, so the GUI size and the device are restored
    // here.
    GUI_ResetSettings();
    g_Graphics.device = saved;
}

TEST_F(Input, VirtualKeysComeFromTheOptionsIni) {
    // The VK_ and MB_ names in the ini are looked up in the constant table, which therefore has to
    // exist before the keys are loaded.
    Code_Constant_Init();
    IniFile ini;
    ini.OpenFromString(
        "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=5\n"
        "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=7\nKEY=vk_left\n"
        "[IO_BUTTON_1]\nX=1\nKEY=MB_LEFT\nBUTTON=MB_RIGHT\n"
        "[IO_BUTTON_2]\nKEY=q\nBUTTON=right\n"
        "[IO_BUTTON_3]\nKEY=VK_NOSUCHKEY\nX=2147483647\nW=10\n"
        "[IO_BUTTON_4]\nKEY=MB_MIDDLE\n");
    IO_LoadVirtualKeys(&ini);
    // A null ini must leave the keys just loaded as they are.
    IO_LoadVirtualKeys(nullptr);
    struct Expect {
        int32_t x, y, right, bottom, u, key, button;
    };
    // Missing entries read as 0. In slot 1 a mouse constant given as KEY yields no key, while
    // BUTTON takes MB_RIGHT as 2. In slot 2 "right" is no constant and gives no button. In slot 3
    // the unknown VK_ name gives 0, and 2147483647 + 10 would overflow, so the right edge stays at
    // 2147483647.
    const Expect expected[] = {
        {10, 20, 40, 60, 7, 'v', 0},  // "vk_left" does not begin "VK_": its first byte
        {1, 0, 1, 0, 0, 0, 2},
        {0, 0, 0, 0, 0, 'q', 0},
        {2147483647, 0, 2147483647, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},
    };
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const VirtualKey& key = g_Shell.input.virtualKeys[static_cast<size_t>(i)];
        const Expect& e = expected[i];
        EXPECT_EQ(key.flags, 1);
        EXPECT_EQ(key.x, e.x);
        EXPECT_EQ(key.y, e.y);
        EXPECT_EQ(key.right, e.right);
        EXPECT_EQ(key.bottom, e.bottom);
        EXPECT_EQ(key.u, e.u);
        EXPECT_EQ(key.button, e.button);
        EXPECT_EQ(key.key, e.key);
    }
    // NUM_BUTTONS is 5, so loading stops after slot 4.
    EXPECT_EQ(g_Shell.input.virtualKeys[5].flags, 0);

    IO_ResetVirtualKeys();
    // The prefix must be "VK_" in capitals, as "vk_left" showed above, but the rest of the name
    // may be in either case.
    ini.OpenFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n[IO_BUTTON_0]\nKEY=VK_Left\n");
    IO_LoadVirtualKeys(&ini);
    EXPECT_EQ(g_Shell.input.virtualKeys[0].key, 37) << "the constant's name matches ignoring case";
    Code_Constant_FreeAll();
}
