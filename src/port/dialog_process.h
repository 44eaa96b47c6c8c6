// Dialogs shown by a separate dialog program (zenity) started with an argument list, never a shell, and
// the yes/no question box over SDL2. A dialog runs beside the game: the caller polls it (modeless) or waits
// for it while the window messages are pumped (modal).
#pragma once
#include <string>

enum PortDialogKind {
    kPortDialogEntry,     // one line of text with a default
    kPortDialogQuestion,  // yes or no
    kPortDialogInfo,      // a message with one button
    kPortDialogLogin,     // a user name and a password
    kPortDialogOpenFile,  // an existing file's path
    kPortDialogSaveFile,  // a path to write, overwriting confirmed
};

struct PortDialogRequest {
    PortDialogKind kind = kPortDialogInfo;
    std::string caption, text, entry;  // entry: the default text or the starting file name
    std::string filter;                 // file dialogs: the program's filter arguments, "name|pattern ..." pairs
    std::string folder;                 // file dialogs: the starting folder
};

struct PortDialogProcess;

// Whether dialogs can be shown: a display is named and the dialog program can be found.
bool PortDialog_Available();
// Starts the dialog; null (and a console line) when it cannot be shown.
PortDialogProcess* PortDialog_Start(const PortDialogRequest& request);
// True once the dialog has ended: ok tells OK or Yes from Cancel, No or a closed window; answer holds what
// it printed without the last line break (a login: the user name, one 0 byte, the password).
bool PortDialog_Poll(PortDialogProcess* dialog, bool* ok, std::string* answer);
// Ends a dialog still shown, reaps the program and wipes what it printed.
void PortDialog_Free(PortDialogProcess* dialog);

// A blocking yes/no box over SDL2; -1 when no box could be shown.
int PortDialog_AskYesNo(const char* caption, const char* question);
