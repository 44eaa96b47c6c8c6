// The composition root: the one place where the upper layers are wired into the lower ones.
//
// Each lower layer calls what it needs of an upper one through its slot record (g_PortSlots,
// g_PlatformSlots, g_ScriptSlots, g_GraphicsSlots), whose slots start with working defaults. Start-up
// installs the real routines into those records and then starts the upper subsystems, in one fixed
// order; shut-down runs the reverse. main() and the tests both go through here.
#pragma once

// Installs every upper layer's routines into the lower layers' slot records, lowest record first.
// Only assigns; may run any number of times (test fixtures call it on their own).
void CompositionRoot_Install();
// Start-up: the platform's global state (Globals_Init), the slots, then the upper subsystems' tables.
void CompositionRoot_Start();
// Shut-down in the reverse order, ending with every subsystem's record back at its start (graphics
// and the platform's switches and folders excepted); runs on empty state too.
void CompositionRoot_Shutdown();
