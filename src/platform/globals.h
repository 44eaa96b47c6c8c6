// Start and end of the platform layer's global state, in one fixed order. The composition root
// (shell/composition_root.h) runs these around the upper layers' start-up and shut-down.
#pragma once

void Globals_Init();
void Globals_Shutdown();
