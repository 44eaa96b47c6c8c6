/*
 * Keeps the shell's one record; its reset releases window, file, dialogs and pads before
 * assignment overwrites their pointers.
 */
#include "shell/shell_state.h"

#include "shell/dialog.h"
#include "shell/gamepad.h"
#include "port/window.h"

ShellState g_Shell;

void Shell_ResetState() {
    if (g_Shell.window.mainWindow) PortWindow_Destroy(g_Shell.window.mainWindow);
    if (g_Shell.input.file) fclose(g_Shell.input.file);
    Dialog_CloseAll();
    Gamepad_Shutdown();
    g_Shell = ShellState{};
}
