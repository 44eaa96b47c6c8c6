// The "Code Error" dialog in place of the Windows dialog resource: the error text with Abort, Ignore,
// Copy and Clear, shown as an SDL2 message box when a display is present.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The dialog's buttons, by the control ids of the original dialog.
enum ErrorDialogButton : int32_t {
    kErrorDialogAbort = 3,
    kErrorDialogIgnore = 4,
    kErrorDialogCopy = 1063,
    kErrorDialogClear = 1064,
};

// Shows the text until the user ends the dialog: 1 for Abort, 0 for Ignore. Copy puts the text on the
// clipboard (nothing once it is cleared); Clear forgets it and shows " ". Ignore is offered only when
// allowed. Without a display, or when no box can be shown, the text goes to standard error and the
// answer is 0. Once a stop signal was received (port/stop_signals.h) the text goes to standard error and
// the answer is 1. The process that shows the box ends with the runner. Main thread only.
int32_t ErrorDialog_Present(const char* text, bool ignoreAllowed);

// The text as the box shows it: lines longer than `columns` characters (UTF-8 sequences count as one)
// are broken at their last blank within the width, or at the width where a word is longer, so a long
// report cannot make the box wider than the screen (the box takes the columns its screen holds, at most
// kErrorDialogColumns). Copy still copies the text as it was.
constexpr size_t kErrorDialogColumns = 100;
std::string ErrorDialog_Wrap(const char* text, size_t columns = kErrorDialogColumns);

// A back end that shows the dialog once and returns the button pressed (any other value: the box could
// not be shown), and one that puts a text on the clipboard. Null restores the SDL back ends; tests
// install scripted ones.
using ErrorDialogShowFn = int32_t (*)(const char* text, bool ignoreAllowed, void* context);
using ErrorDialogClipboardFn = void (*)(const char* text, void* context);
void ErrorDialog_SetBackEnd(ErrorDialogShowFn show, ErrorDialogClipboardFn clipboard, void* context);
