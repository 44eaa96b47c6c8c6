// The composition root: start-up and shut-down of the modules around the run, through the shell's one
// list of modules (shell/modules.h).
//
// Each lower layer calls what it needs of an upper one through its slot record, whose slots start with
// working defaults; each module's install fills the slots it serves. main() and the tests both go
// through here.
#pragma once

// Every module's install, lowest module first. Only assigns; may run any number of times (test fixtures
// call it on their own).
void CompositionRoot_Install();
// Start-up: the platform's global state (Globals_Init), the slots, then every module's empty tables and
// built-in variables.
void CompositionRoot_Start();
// After the modules stopped (and the shell shut the device and window down): every module's record back
// at its start, from the top of the list down (graphics and the platform's switches and folders
// excepted).
void CompositionRoot_Finish();
// Shut-down: every module's stop from the top of the list down, then CompositionRoot_Finish; runs on
// empty state too.
void CompositionRoot_Shutdown();
