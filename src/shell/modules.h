// The shell's one ordered list of modules, lowest layer first, and the walks over it: start-up and
// shut-down, the data file's passes, the built-in registration, the frame hooks and the resets.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "script/module.h"

// The list the walks use: the runtime's own, or the one a test put in place.
std::span<const Module* const> Modules_List();
// The runtime's own list, whatever a test put in place.
std::span<const Module* const> Modules_RuntimeList();
// Tests: the walks use `list` until it is called again with an empty one.
void Modules_UseList(std::span<const Module* const> list);

void Modules_Init();
void Modules_Install();
// Null, or the first module's message with which the game cannot start (the walk stops there).
const char* Modules_Start();
void Modules_Stop();   // from the top of the list down
void Modules_Reset();  // from the top of the list down
void Modules_RegisterVariables();
void Modules_RegisterConstants();
void Modules_RunFrame(FramePoint point);
void Modules_RunAsyncPass();  // in list order

// The data file: the reader of a tag in a pass (the first module that lists it), null when none does.
const ModuleChunk* Modules_FindChunk(uint32_t tag, ChunkPass pass);
void Modules_BeginChunks();
bool Modules_EndChunks();  // false as soon as a module recorded a load error
void Modules_ForgetImage();  // from the top of the list down
// Every module's built-in runs, in list order.
std::vector<const BuiltinRun*> Modules_BuiltinRuns();
