// Fills the debugger link's slots with the world's and the shell's services.
#pragma once

void DebuggerHooks_Install();
