// Dialogs that ask the player: the modal forms block the script call and answer at once; the
// asynchronous forms return a request id and answer later through the asynchronous dialog event
// (subtype 63), one dialog on screen at a time, in the order they were asked for.
//
// Text, login, file and asynchronous dialogs are shown by the dialog program; the modal yes/no question is an
// SDL box. The asynchronous dialog on screen is polled in each asynchronous pass. With no display or no dialog
// program a dialog gives its failure answer (Cancel, No, the message acknowledged) and a console line. A
// login's answer is copied by explicit lengths, never logged, and wiped when freed; the default password is
// never handed to the dialog program. Scripted answers stand in for the dialog program in tests. Keys scripts
// press reach the game's own input only, and NumLock changes only the game's view of the keyboard.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "port/dialog_process.h"

constexpr int32_t kAsyncSubtypeDialog = 63;
constexpr size_t kDialogTextBytes = 8193;  // what the shared text buffers keep of a text

enum DialogType : int32_t { kDialogInputQuery = 0, kDialogQuestion = 1, kDialogMessage = 2, kDialogLogin = 3 };

// Modal: false on Cancel (or when no dialog can be shown); on OK *text becomes a new memory-manager copy
// of the typed text (the previous one freed).
bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, char** text);
// True for Yes.
bool Dialog_ShowQuestion(const char* caption, const char* question);

// Asynchronous: the request id.
int32_t DialogAsync_InputQuery(const char* caption, const char* prompt, const char* defaultText);
int32_t DialogAsync_Question(const char* caption, const char* question);
int32_t DialogAsync_Message(const char* caption, const char* message);
int32_t DialogAsync_Login(const char* userName, const char* password);

// Starts the dialog program for a request (null when it cannot). A headless run that cannot show one says so
// on standard error naming -headless, and the request goes unanswered.
PortDialogProcess* Dialog_StartProgram(const PortDialogRequest& request);

// Answers given in place of a shown dialog, oldest first, while any are queued (tests and scripted runs).
// A dialog shown while none is queued gets the dialog program as usual.
struct ScriptedDialogAnswer {
    bool ok = true;
    std::string text;  // a login: the user name, one 0 byte, the password
};
void Dialog_QueueScriptedAnswer(const ScriptedDialogAnswer& answer);

// Shut-down: the dialog on screen closed, the queue forgotten (the pending list deletes the requests).
void Dialog_CloseAll();
