// The shell's one ordered list of modules, lowest layer first, and the walks over it: start-up and
// shut-down, the data file's passes, the built-in registration, the frame hooks, a game's start and end,
// dialogs and the resets.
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
// Null, or the first module's message with which the game cannot start (the walk stops there). The
// content stage walks up the list first, then the media stage.
const char* Modules_Start();
void Modules_Stop();   // from the top of the list down
void Modules_Reset();  // from the top of the list down
void Modules_RegisterVariables();
void Modules_RegisterConstants();
void Modules_RunFrame(FramePoint point);
// The frame's bounds: what the modules ask of the frame that begins; the end of the frame.
FrameBegin Modules_BeginFrame();
void Modules_EndFrame(bool stepped);
// A game's start (up the list) and end (down the list); false as soon as a module answered false.
bool Modules_StartGame();
bool Modules_EndGame();
// A dialog holds the main thread (true), and lets it go (false).
void Modules_Modal(bool held);
// The graphics device was just made at start-up.
void Modules_DeviceReady();
// The header pass is over and the window and device exist; the content is still to come.
void Modules_BeforeContent();
// The run's bounds around its games (begin up the list, end down).
void Modules_BeginRun();
void Modules_EndRun();
// What the modules keep of the switches, the general header and the options, as each is read.
void Modules_ApplySwitches();
void Modules_ApplyHeader(const HeaderSettings& header);
void Modules_ApplyOptions(const OptionSettings& options);
// The main window gained (true) or lost (false) the focus.
void Modules_WindowFocus(bool gained);
// The modules' panels of the debug overlay, in list order.
void Modules_DrawOverlay(uint32_t overlaySwitches);
void Modules_RunAsyncPass();  // in list order

// The data file: the reader of a tag in a pass (the first module that lists it), null when none does.
const ModuleChunk* Modules_FindChunk(uint32_t tag, ChunkPass pass);
void Modules_BeginChunks();
bool Modules_EndChunks();  // false as soon as a module recorded a load error
void Modules_ForgetImage();  // from the top of the list down
// Every module's built-in runs, in list order.
std::vector<const BuiltinRun*> Modules_BuiltinRuns();
