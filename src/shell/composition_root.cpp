// The composition root: installs the upper layers into the lower layers' slot records and starts the
// upper subsystems after the platform's global state.
#include "shell/composition_root.h"

#include "platform/globals.h"
#include "platform/permitted_paths.h"
#include "shell/modules.h"

// Each module fills the slots of the lower modules it serves, lowest module first.
void CompositionRoot_Install() { Modules_Install(); }

void CompositionRoot_Start() {
    Globals_Init();
    CompositionRoot_Install();
    // The script object table and the built-in variables. The flags of the global variables start
    // empty: the loader makes them.
    Modules_Init();
    Modules_RegisterVariables();
}

void CompositionRoot_Finish() {
    Globals_Shutdown();
    // Every record back to its start, so a relaunch starts clean: upper layers first, since their
    // resets may free values the lower ones still account for. Graphics is left to whoever shut the
    // device down (the root does not); of the platform only the paths picked in dialogs go: the
    // switches and folders come from the command line and hold for the process.
    Modules_Reset();
    PermittedPaths_Reset();
}

void CompositionRoot_Shutdown() {
    Modules_Stop();
    CompositionRoot_Finish();
}
