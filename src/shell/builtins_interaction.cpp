// The "Interaction.." family: what scripts ask of the keyboard and the mouse. Each query reads the
// frame side, so every event of one step sees the same input.
#include "shell/builtins_interaction.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/fullscreen.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/permitted_paths.h"
#include "platform/platform_state.h"
#include "platform/timing.h"
#include "port/dialog_process.h"
#include "port/keys.h"
#include "port/message_box.h"
#include "script/runtime_error.h"
#include "script/value_convert.h"
#include "shell/builtins_gamepad.h"
#include "shell/dialog.h"
#include "shell/highscore.h"
#include "shell/input.h"
#include "shell/shell_state.h"
#include "shell/startup.h"

namespace {

// Key 0: no key held; key 1: any key; 2-255: that key.
template <uint8_t (*State)(int32_t)>
bool KeyRule(int32_t key) {
    // Keys 0 and 1 are taken here as questions about the whole keyboard, so they do not reach
    // State as keys of their own. Any other number goes to State unchecked, including the -2 that
    // RoundArg may give.
    if (key == 0 || key == 1) {
        bool any = false;
        // The scan stops at the first key that answers. With only key 65 held, any becomes true at
        // k = 65, so key 1 gives true and key 0 gives false.
        for (int32_t k = 0; k <= 255 && !any; ++k) any = State(k) != 0;
        return key == 1 ? any : !any;
    }
    return State(key) != 0;
}

// Button 0: none held; -1: any; 1-3: that button of device 0.
template <bool (*State)(int32_t, int32_t)>
bool ButtonRule(int32_t button) {
    if (button == 0 || button == -1) {
        // Only buttons 1 to 3 of device 0 count towards none and any.
        bool any = State(1, 0) || State(2, 0) || State(3, 0);
        return button == -1 ? any : !any;
    }
    return State(button, 0);
}

// Reads a number as a key or button by rounding to the nearest whole one, halves away from zero:
// 64.6 gives 65 and 2.5 gives 3.
int32_t RoundArg(int32_t argc, RValue* args, int32_t i) {
    double value = Arg_Real(argc, args, i);
    if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) return -2;  // matches no key or button
    return static_cast<int32_t>(std::lround(value));
}

CL_BUILTIN(F_KeyboardSetMap) {
    // Argument 0 is passed first and argument 1 second; the remapping itself is kept by the IO
    // layer, and keyboard_unset_map resets all of it.
    IO_SetKeyMap(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1));
    Result_Real(result, 0);
}
CL_BUILTIN(F_KeyboardGetMap) { Result_Real(result, IO_GetKeyMap(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_KeyboardUnsetMap) {
    IO_ResetKeyMap();
    Result_Real(result, 0);
}
// KeyRule is instantiated with the state function for each of the three key queries, so down,
// pressed and released share the meaning of keys 0 and 1.
CL_BUILTIN(F_KeyboardCheck) { Result_Real(result, KeyRule<IO_KeyDown>(Arg_Int32(argc, args, 0)) ? 1 : 0); }
CL_BUILTIN(F_KeyboardCheckPressed) {
    Result_Real(result, KeyRule<IO_KeyPressed>(Arg_Int32(argc, args, 0)) ? 1 : 0);
}
CL_BUILTIN(F_KeyboardCheckReleased) {
    Result_Real(result, KeyRule<IO_KeyReleased>(Arg_Int32(argc, args, 0)) ? 1 : 0);
}
// Asks the port layer directly rather than the frame side, and without KeyRule, so 0 and 1 have no
// special meaning here.
CL_BUILTIN(F_KeyboardCheckDirect) { Result_Real(result, PortKey_IsDown(Arg_Int32(argc, args, 0)) ? 1 : 0); }
CL_BUILTIN(F_MouseCheckButton) {
    Result_Real(result, ButtonRule<IO_MouseButtonDown>(Arg_Int32(argc, args, 0)) ? 1 : 0);
}
CL_BUILTIN(F_MouseCheckButtonPressed) {
    Result_Real(result, ButtonRule<IO_MouseButtonPressed>(Arg_Int32(argc, args, 0)) ? 1 : 0);
}
CL_BUILTIN(F_MouseCheckButtonReleased) {
    // This query rounds its argument through RoundArg, while the down and pressed queries use
    // Arg_Int32. A value that is not finite becomes -2 and so avoids the none and any cases.
    Result_Real(result, ButtonRule<IO_MouseButtonReleased>(RoundArg(argc, args, 0)) ? 1 : 0);
}
// The wheel is read for device 0, as the buttons are.
CL_BUILTIN(F_MouseWheelUp) { Result_Real(result, IO_WheelUp(0) ? 1 : 0); }
CL_BUILTIN(F_MouseWheelDown) { Result_Real(result, IO_WheelDown(0) ? 1 : 0); }
CL_BUILTIN(F_KeyboardClear) {
    // The waiting messages are taken before the clear, for the same reason as in mouse_clear
    // below.
    Runner_ProcessMessages();
    IO_ClearKey(Arg_Int32(argc, args, 0));
    Result_Real(result, 0);
}
// A press still waiting in the message queue is taken first, so it cannot arrive after the clear;
// -1 clears every button.
CL_BUILTIN(F_MouseClear) {
    Runner_ProcessMessages();
    const int32_t button = Arg_Int32(argc, args, 0);
    if (button == -1) {
        // The three buttons match those ButtonRule looks at, so after this clear its any and none
        // questions cover the same set.
        for (int32_t b = 1; b <= 3; ++b) IO_ClearMouseButton(b, 0);
    } else {
        IO_ClearMouseButton(button, 0);
    }
    Result_Real(result, 0);
}
CL_BUILTIN(F_IoClear) {
    // Pumping first matters here too: a key still in the queue would otherwise be recorded right
    // after everything was cleared.
    Runner_ProcessMessages();
    IO_Clear();
    Result_Real(result, 0);
}

// The settings live in the shell's global state, so what one call writes stays for later calls.
// The splash rows, the show rows, the double-click switch and the dialog caption share this one
// struct.
ShellInteractionState& Settings() { return g_Shell.interaction; }

// The splash and show routines have nothing to show on this platform: they read their arguments, keep
// their settings and report success.
CL_BUILTIN(F_SplashSetCaption) { Settings().splashCaption = Arg_String(argc, args, 0); }
CL_BUILTIN(F_SplashSetFullscreen) { Settings().fullscreen = Arg_Bool(argc, args, 0); }
CL_BUILTIN(F_SplashSetBorder) { Settings().border = Arg_Bool(argc, args, 0); }
// Both sizes are stored as they come; no range is checked here.
CL_BUILTIN(F_SplashSetSize) {
    Settings().width = Arg_Int32(argc, args, 0);
    Settings().height = Arg_Int32(argc, args, 1);
}
CL_BUILTIN(F_SplashSetAdapt) { Settings().adapt = Arg_Bool(argc, args, 0); }
CL_BUILTIN(F_SplashSetTop) { Settings().top = Arg_Bool(argc, args, 0); }
CL_BUILTIN(F_SplashSetColor) { Settings().colour = Arg_Int32(argc, args, 0); }
CL_BUILTIN(F_SplashSetMain) { Settings().mainWindow = Arg_Bool(argc, args, 0); }
CL_BUILTIN(F_SplashSetScale) { Settings().scale = Arg_Real(argc, args, 0); }
CL_BUILTIN(F_SplashSetCursor) { Settings().cursor = Arg_Bool(argc, args, 0); }
CL_BUILTIN(F_SplashSetInterrupt) { Settings().interrupt = Arg_Bool(argc, args, 0); }
CL_BUILTIN(F_SplashSetStopKey) { Settings().stopKey = Arg_Bool(argc, args, 0); }
CL_BUILTIN(F_SplashSetStopMouse) { Settings().stopMouse = Arg_Bool(argc, args, 0); }
CL_BUILTIN(F_SplashShow) {
    (void)Arg_String(argc, args, 0);
    // Three splash_show rows share this routine. It reads only the first of their two arguments,
    // then clears the input as the show and dialog calls do.
    IO_Clear();
}
CL_BUILTIN(F_ShowMedia) {
    (void)Arg_String(argc, args, 0);
    Settings().fullscreen = Arg_Bool(argc, args, 1);
    // The two settings are kept as opposites: a true second argument gives fullscreen on and
    // mainWindow off. This overwrites what splash_set_fullscreen and splash_set_main stored
    // before.
    Settings().mainWindow = !Settings().fullscreen;
    IO_Clear();
}
CL_BUILTIN(F_ShowText) {
    (void)Arg_String(argc, args, 0);
    Settings().fullscreen = Arg_Bool(argc, args, 1);
    Settings().mainWindow = !Settings().fullscreen;
    // The third argument replaces the colour that splash_set_color stored; the fourth one of the
    // row is not read.
    Settings().colour = Arg_Int32(argc, args, 2);
    IO_Clear();
}
// Hands the script's text and its flag to the runtime's own error path, in that order.
CL_BUILTIN(F_ShowError) { Code_RuntimeError(Arg_String(argc, args, 0), Arg_Bool(argc, args, 1)); }
CL_BUILTIN(F_ShowInfo) {
    DebugConsole->Output("show_info(str) not supported\n");
    IO_Clear();
}
CL_BUILTIN(F_LoadInfo) { DebugConsole->Output("load_info(str) not supported\n"); }
CL_BUILTIN(F_ShowMessageExt) {
    DebugConsole->Output("show_message_ext(str,but1,but2,but3) not impleneted\n");
    // The result is 1 whichever button texts are given, so a script that branches on the answer
    // follows its branch for 1.
    Result_Real(result, 1);
    IO_Clear();
}

// The message-styling calls only log that they are not there.
template <const char* Text>
void LogOnly(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    // The text goes through "%s" instead of being the format itself, so a percent sign in it would
    // be printed as it is.
    DebugConsole->Output("%s", Text);
}
// These texts are named arrays because a string literal cannot be a template argument. Each array
// gives LogOnly its own instantiation, which is what lets one template fill eleven rows without
// reading any script argument.
constexpr char kMessageBackground[] = "message_background(back) not impleneted\n";
constexpr char kMessageButton[] = "message_button(spr) not impleneted\n";
constexpr char kMessageAlpha[] = "message_alpha(alpha) not impleneted\n";
constexpr char kMessageTextFont[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char kMessageButtonFont[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char kMessageInputFont[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char kMessageMouseColor[] = "message_mouse_color(col) not impleneted\n";
constexpr char kMessageInputColor[] = "message_input_color(col) not impleneted\n";
constexpr char kMessagePosition[] = "message_position(x,y) not impleneted\n";
constexpr char kMessageSize[] = "message_size(w,h)not impleneted\n";
constexpr char kMessageCaption[] = "message_caption(show,str) not impleneted\n";

// Nothing is written to the result, so the caller gets the call's default; the input is cleared
// all the same.
CL_BUILTIN(F_ShowMenu) {
    DebugConsole->Output("show_menu(str,default) not implemented.\n");
    IO_Clear();
}
CL_BUILTIN(F_ShowMenuPos) {
    DebugConsole->Output("show_menu_pos(X,Y,str,default) not implemented.\n");
    IO_Clear();
}
CL_BUILTIN(F_GetColor) {
    DebugConsole->Output("get_color(def) is not implemented\n");
    IO_Clear();
}
CL_BUILTIN(F_GetDirectory) {
    DebugConsole->Output("get_directory(dname) not implemented.\n");
    // An empty text is set explicitly, so a script that expects a path gets a string and not a
    // number.
    Result_String(result, "");
    IO_Clear();
}
CL_BUILTIN(F_GetDirectoryAlt) {
    DebugConsole->Output("get_directory_alt(capt,root) not implemented.\n");
    Result_String(result, "");
    IO_Clear();
}

// NumLock and the keys scripts press act on the game's own keyboard state, never on the desktop's.
CL_BUILTIN(F_KeyboardGetNumlock) { Result_Real(result, PortKey_NumLock() ? 1 : 0); }
CL_BUILTIN(F_KeyboardSetNumlock) {
    // Values from 0.5 up switch it on; NaN fails the comparison and counts as off.
    const bool on = Arg_Real(argc, args, 0) >= 0.5;
    // Leaving early when nothing changes keeps a repeated call from sending NumLock key events the
    // game would see.
    if (PortKey_NumLock() == on) return;
    PortKey_SetNumLock(on);
    // The state is set first, then a press and a release are sent, so the key does not stay held
    // after the switch.
    IO_SendKey(kVkNumLock, true);
    IO_SendKey(kVkNumLock, false);
}
CL_BUILTIN(F_KeyboardKeyPress) {
    // The key is rounded, not cut off, so 64.6 presses 65. The release call rounds in the same
    // way, so the same argument names the same key in both.
    const int32_t key = RoundArg(argc, args, 0);
    IO_SendKey(key, true);
}
CL_BUILTIN(F_KeyboardKeyRelease) {
    const int32_t key = RoundArg(argc, args, 0);
    IO_SendKey(key, false);
}
// Takes the waiting messages once and returns; unlike io_clear it leaves the recorded input alone.
CL_BUILTIN(F_IoHandle) { Runner_ProcessMessages(); }
CL_BUILTIN(F_DeviceMouseDbclickEnable) { Settings().doubleClick = Arg_Bool(argc, args, 0); }
// Waits for the next key or button press; a run that is ending stops the wait.
CL_BUILTIN(F_KeyboardWait) {
    // The last key is forgotten first; otherwise a key recorded before the call would end the wait
    // at once.
    IO_ClearLastKey();
    while (!IO_MessageLastKey() && g_Shell.run.running) {
        // The loop has to pump messages itself, since no new step begins while a script waits
        // inside this call. The same pump is what lets a request to end the run come through and
        // stop the loop.
        Runner_ProcessMessages();
        // The pause between two looks keeps the wait from using a whole processor core.
        Timing_Sleep(50000);
    }
}
CL_BUILTIN(F_MouseWait) {
    // Works like keyboard_wait, with the last button of device 0 in place of the last key.
    IO_ClearLastButton(0);
    while (!IO_MessageLastButton(0) && g_Shell.run.running) {
        Runner_ProcessMessages();
        Timing_Sleep(50000);
    }
}
// Accepts its argument and does nothing, so scripts that call it still run.
CL_BUILTIN(F_BrowserInputCapture) {}

// Message text: the value as text (integral reals without decimals), '#' as a line break.
std::string MessageText(int32_t argc, RValue* args, int32_t i) {
    // Strings are taken as they are; other values are turned into text through a TextBuffer, whose
    // memory is copied into the string before it is freed here. A null text from either path
    // counts as empty.
    const RValue* value = Arg_Value(argc, args, i);
    std::string text;
    if (RValue_Kind(value) == VALUE_STRING) {
        const char* s = RValue_GetCString(value);
        text = s ? s : "";
    } else if (value) {
        TextBuffer buffer{};
        RValue_ToString(&buffer, value);
        text = buffer.base ? buffer.base : "";
        TextBuffer_Free(&buffer);
    }
    // The replacement edits the characters in place, so it gets a writable copy with its own
    // terminator. "Line one#Line two" comes back as two lines. Returning data() ends the text at
    // the first null character.
    std::vector<char> editable(text.begin(), text.end());
    editable.push_back('\0');
    Text_HashToNewline(editable.data());
    return editable.data();
}

// The pointer stays good only until dialogCaption is assigned again. Interaction_Prepare fills it,
// so it has to run before a dialog is shown.
const char* Caption() { return Settings().dialogCaption.c_str(); }

CL_BUILTIN(F_ShowMessage) {
    const std::string text = MessageText(argc, args, 0);
    // The text is built first; then fullscreen is left, before the box opens, so that the box is
    // not shown over a fullscreen game.
    Graphics_LeaveFullscreenForDialog();
    MessageBox_ShowOk(Caption(), text.c_str());
    // Input recorded while the box was open is dropped, so the key or click that closed it is not
    // read as game input. The other blocking dialogs end in the same way.
    IO_Clear();
}
CL_BUILTIN(F_ShowQuestion) {
    const std::string text = MessageText(argc, args, 0);
    // The yes or no becomes 1 or 0, the form in which the key and mouse queries answer too.
    Result_Real(result, Dialog_ShowQuestion(Caption(), text.c_str()) ? 1 : 0);
    IO_Clear();
}
CL_BUILTIN(F_ShowMessageAsync) {
    const std::string text = MessageText(argc, args, 0);
    // The result is the number DialogAsync_Message returns for the request, not an answer from the
    // player.
    Result_Real(result, DialogAsync_Message(Caption(), text.c_str()));
    IO_Clear();
}
CL_BUILTIN(F_ShowQuestionAsync) {
    const std::string text = MessageText(argc, args, 0);
    Result_Real(result, DialogAsync_Question(Caption(), text.c_str()));
    IO_Clear();
}
// get_string and get_integer: the message is used as it is, the default as message text.
CL_BUILTIN(F_GetString) {
    const std::string fallback = MessageText(argc, args, 1);
    // Starts as null so that the release below can tell whether the dialog handed any text over.
    char* typed = nullptr;
    const bool ok = Dialog_InputQuery(Caption(), Arg_String(argc, args, 0), fallback.c_str(), &typed);
    // Cancel gives an empty string and not the fallback, which serves only as the text offered in
    // the dialog. get_integer differs here: it leaves the result alone on Cancel.
    Result_String(result, ok && typed ? typed : "");
    // The typed text belongs to this call. It is released after the result is set, and also when
    // the dialog was cancelled but still gave a text.
    if (typed) CL_FREE(typed);
    IO_Clear();
}
// The answer is read with atof, so a fraction is kept: "3.7" gives 3.7, "12abc" gives 12, and a
// text with no number at its start gives 0.
CL_BUILTIN(F_GetInteger) {
    const std::string fallback = MessageText(argc, args, 1);
    char* typed = nullptr;
    // On Cancel the call keeps its default result.
    if (Dialog_InputQuery(Caption(), Arg_String(argc, args, 0), fallback.c_str(), &typed) && typed)
        Result_Real(result, atof(typed));
    if (typed) CL_FREE(typed);
    IO_Clear();
}
// Also serves get_integer_async, so the request for a number starts the same text dialog as the
// one for a string.
CL_BUILTIN(F_GetStringAsync) {
    const std::string fallback = MessageText(argc, args, 1);
    Result_Real(result, DialogAsync_InputQuery(Caption(), Arg_String(argc, args, 0), fallback.c_str()));
    IO_Clear();
}
CL_BUILTIN(F_GetLoginAsync) {
    // Both arguments are used as they are, without the '#' replacement, and the input is not
    // cleared.
    Result_Real(result, DialogAsync_Login(Arg_String(argc, args, 0), Arg_String(argc, args, 1)));
}

// The save dialog's default extension: after the first '|', the text after the first '.' up to the next
// separator ("Text|*.txt" gives "txt"); it is added to a chosen name that has no extension.
std::string WithDefaultExtension(const std::string& path, const std::string& filter) {
    const size_t bar = filter.find('|');
    if (bar == std::string::npos) return path;
    // The search starts behind the bar, so a dot in the description, as in "Ver. 2|*.sav", is not
    // taken for the extension's.
    const size_t dot = filter.find('.', bar + 1);
    if (dot == std::string::npos) return path;
    const size_t end = filter.find_first_of("|;", dot + 1);
    // For "Text|*.txt|All|*.*" the dot is at 6 and the next separator at 10, so 10 - 6 - 1 = 3
    // characters give "txt". Without a further separator the rest of the filter is taken.
    const std::string extension = filter.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
    // A pattern such as "*.*" yields "*", which cannot be part of a real name, so the path stays
    // as chosen.
    if (extension.empty() || extension.find_first_of("*?") != std::string::npos) return path;
    const size_t slash = path.rfind('/');
    // Only the part after the last slash is examined, so a dot in a folder name does not count:
    // "/home/a.b/save" becomes "/home/a.b/save.txt". Any dot in the name itself, even a leading
    // one, leaves the path alone.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.find('.') == std::string::npos ? path + "." + extension : path;
}

// File dialogs: a chosen path becomes readable (open) or writable (save) for the rest of the run.
void FileDialog(RValue& result, PortDialogKind kind, const char* filter, const char* name, const char* folder,
                const char* title) {
    // The request gets its own copies of the texts, with null turned into empty, because a
    // std::string must not be built from a null pointer.
    PortDialogRequest request;
    request.kind = kind;
    request.caption = title ? title : "";
    request.filter = filter ? filter : "";
    // At most 260 characters of the suggested name are used; strnlen also keeps a longer text from
    // being read past that point.
    request.entry = name ? std::string(name, strnlen(name, 260)) : "";
    request.folder = folder ? folder : "";
    std::string path;
    // Starting from false with an empty path makes a dialog that could not be started look like a
    // cancelled one.
    bool ok = false;
    if (PortDialogProcess* dialog = Dialog_StartProgram(request)) {
        // Remembers whether the run was alive when the dialog opened. If it was already ending,
        // the break below does not apply and the player can still answer.
        const bool running = g_Shell.run.running;
        while (!PortDialog_Poll(dialog, &ok, &path)) {
            Runner_ProcessMessages();
            if (running && !g_Shell.run.running) break;  // the run was asked to end: no file is chosen
            Timing_Sleep(50000);
        }
        // Both ways out of the loop, an answer or the end of the run, come through here, so the
        // dialog is released exactly once.
        PortDialog_Free(dialog);
    }
    // The extension has to be added before the path is permitted; otherwise the permission would
    // be for "save" while the script is given "save.txt".
    if (ok && !path.empty() && kind == kPortDialogSaveFile) path = WithDefaultExtension(path, request.filter);
    if (ok && !path.empty()) {
        // An opened file is added to the read list only and a saved one to the write list only.
        FileWhitelist_Add(kind == kPortDialogOpenFile ? g_Platform.PermittedReadPaths : g_Platform.PermittedWritePaths,
                          path.c_str(), false);
    }
    Result_String(result, ok ? path.c_str() : "");
    IO_Clear();
}
CL_BUILTIN(F_GetOpenFilename) {
    // The short forms pass null for the folder and the title, which FileDialog turns into empty
    // texts. The _ext forms take them from arguments 2 and 3.
    FileDialog(result, kPortDialogOpenFile, Arg_StringOrNull(argc, args, 0), Arg_StringOrNull(argc, args, 1), nullptr,
               nullptr);
}
CL_BUILTIN(F_GetSaveFilename) {
    FileDialog(result, kPortDialogSaveFile, Arg_StringOrNull(argc, args, 0), Arg_StringOrNull(argc, args, 1), nullptr,
               nullptr);
}
CL_BUILTIN(F_GetOpenFilenameExt) {
    FileDialog(result, kPortDialogOpenFile, Arg_StringOrNull(argc, args, 0), Arg_StringOrNull(argc, args, 1),
               Arg_StringOrNull(argc, args, 2), Arg_StringOrNull(argc, args, 3));
}
CL_BUILTIN(F_GetSaveFilenameExt) {
    FileDialog(result, kPortDialogSaveFile, Arg_StringOrNull(argc, args, 0), Arg_StringOrNull(argc, args, 1),
               Arg_StringOrNull(argc, args, 2), Arg_StringOrNull(argc, args, 3));
}

// The first number of a row is its argument count. Shell_BuiltinRuns places the table at position
// 0 of its family, so a row's place here is its position there: inserting, removing or reordering
// rows shifts those that follow. Several names share a routine, such as get_string_async and
// get_integer_async, so a change to one of these changes each of its names.
constexpr BuiltinEntry kInteractionFunctions[] = {
    {"splash_set_caption", F_SplashSetCaption, 1, 1},
    {"splash_set_fullscreen", F_SplashSetFullscreen, 1, 1},
    {"splash_set_border", F_SplashSetBorder, 1, 1},
    {"splash_set_size", F_SplashSetSize, 2, 1},
    {"splash_set_adapt", F_SplashSetAdapt, 1, 1},
    {"splash_set_top", F_SplashSetTop, 1, 1},
    {"splash_set_color", F_SplashSetColor, 1, 1},
    {"splash_set_main", F_SplashSetMain, 1, 1},
    {"splash_set_scale", F_SplashSetScale, 1, 1},
    {"splash_set_cursor", F_SplashSetCursor, 1, 1},
    {"splash_set_interrupt", F_SplashSetInterrupt, 1, 1},
    {"splash_set_stop_key", F_SplashSetStopKey, 1, 1},
    {"splash_set_stop_mouse", F_SplashSetStopMouse, 1, 1},
    {"splash_show_video", F_SplashShow, 2, 1},
    {"splash_show_image", F_SplashShow, 2, 1},
    {"splash_show_text", F_SplashShow, 2, 1},
    {"show_image", F_ShowMedia, 3, 1},
    {"show_video", F_ShowMedia, 3, 1},
    {"show_text", F_ShowText, 4, 1},
    {"show_message", F_ShowMessage, 1, 0},
    {"show_question", F_ShowQuestion, 1, 0},
    {"show_message_async", F_ShowMessageAsync, 1, 0},
    {"show_question_async", F_ShowQuestionAsync, 1, 0},
    {"show_error", F_ShowError, 2, 0},
    {"show_info", F_ShowInfo, 0, 0},
    {"load_info", F_LoadInfo, 1, 0},
    {"highscore_show", F_HighscoreShow, 1, 0},
    {"highscore_set_background", F_HighscoreSetBackground, 1, 0},
    {"highscore_set_border", F_HighscoreSetBorder, 1, 0},
    {"highscore_set_font", F_HighscoreSetFont, 3, 0},
    {"highscore_set_strings", F_HighscoreSetStrings, 3, 0},
    {"highscore_set_colors", F_HighscoreSetColors, 3, 0},
    {"highscore_show_ext", F_HighscoreShowExt, 7, 0},
    {"highscore_clear", F_HighscoreClear, 0, 0},
    {"highscore_add", F_HighscoreAdd, 2, 0},
    {"highscore_add_current", F_HighscoreAddCurrent, 0, 0},
    {"highscore_value", F_HighscoreValue, 1, 0},
    {"highscore_name", F_HighscoreName, 1, 0},
    {"draw_highscore", F_DrawHighscore, 4, 0},
    {"show_message_ext", F_ShowMessageExt, 4, 0},
    {"message_background", LogOnly<kMessageBackground>, 1, 0},
    {"message_button", LogOnly<kMessageButton>, 1, 0},
    {"message_alpha", LogOnly<kMessageAlpha>, 1, 0},
    {"message_text_font", LogOnly<kMessageTextFont>, 4, 0},
    {"message_button_font", LogOnly<kMessageButtonFont>, 4, 0},
    {"message_input_font", LogOnly<kMessageInputFont>, 4, 0},
    {"message_mouse_color", LogOnly<kMessageMouseColor>, 1, 0},
    {"message_input_color", LogOnly<kMessageInputColor>, 1, 0},
    {"message_position", LogOnly<kMessagePosition>, 2, 0},
    {"message_size", LogOnly<kMessageSize>, 2, 0},
    {"message_caption", LogOnly<kMessageCaption>, 2, 0},
    {"show_menu", F_ShowMenu, 2, 0},
    {"show_menu_pos", F_ShowMenuPos, 4, 0},
    {"get_integer", F_GetInteger, 2, 0},
    {"get_integer_async", F_GetStringAsync, 2, 0},
    {"get_string", F_GetString, 2, 0},
    {"get_string_async", F_GetStringAsync, 2, 0},
    {"get_login_async", F_GetLoginAsync, 2, 0},
    {"get_color", F_GetColor, 1, 0},
    {"get_open_filename", F_GetOpenFilename, 2, 0},
    {"get_save_filename", F_GetSaveFilename, 2, 0},
    {"get_open_filename_ext", F_GetOpenFilenameExt, 4, 0},
    {"get_save_filename_ext", F_GetSaveFilenameExt, 4, 0},
    {"get_directory", F_GetDirectory, 1, 0},
    {"get_directory_alt", F_GetDirectoryAlt, 2, 0},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1, 0},
    {"keyboard_key_press", F_KeyboardKeyPress, 1, 0},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1, 0},
    {"keyboard_set_map", F_KeyboardSetMap, 2, 0},
    {"keyboard_get_map", F_KeyboardGetMap, 1, 0},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0, 0},
    {"keyboard_check", F_KeyboardCheck, 1, 0},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1, 0},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1, 0},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1, 0},
    {"mouse_check_button", F_MouseCheckButton, 1, 0},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1, 0},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1, 0},
    {"mouse_wheel_up", F_MouseWheelUp, 0, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0, 0},
    {"joystick_exists", F_JoystickExists, 1, 0},
    {"joystick_direction", F_JoystickDirection, 1, 0},
    {"joystick_name", F_JoystickName, 1, 0},
    {"joystick_axes", F_JoystickAxes, 1, 0},
    {"joystick_buttons", F_JoystickButtons, 1, 0},
    {"joystick_has_pov", F_JoystickHasPov, 1, 0},
    {"joystick_check_button", F_JoystickCheckButton, 2, 0},
    {"joystick_xpos", F_JoystickXpos, 1, 0},
    {"joystick_ypos", F_JoystickYpos, 1, 0},
    {"joystick_zpos", F_JoystickZpos, 1, 0},
    {"joystick_rpos", F_JoystickRpos, 1, 0},
    {"joystick_upos", F_JoystickUpos, 1, 0},
    {"joystick_vpos", F_JoystickVpos, 1, 0},
    {"joystick_pov", F_JoystickPov, 1, 0},
    {"keyboard_clear", F_KeyboardClear, 1, 0},
    {"mouse_clear", F_MouseClear, 1, 0},
    {"io_clear", F_IoClear, 0, 0},
    {"io_handle", F_IoHandle, 0, 0},
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 1, 0},
    {"keyboard_wait", F_KeyboardWait, 0, 0},
    {"mouse_wait", F_MouseWait, 0, 0},
    {"browser_input_capture", F_BrowserInputCapture, 1, 0},
};

}  // namespace

void Interaction_Prepare() {
    // A game without a display name gets an empty caption, since assigning a null pointer to the
    // string would be undefined.
    Settings().dialogCaption = g_Shell.datafile.generalInfo.displayName ? g_Shell.datafile.generalInfo.displayName : "";
}

// The table has static storage, so the span stays valid for the whole run.
std::span<const BuiltinEntry> Interaction_BuiltinRows() { return kInteractionFunctions; }
