// The functions through which other layers set fields of g_World; they read the record directly.
#pragma once
#include <cstdint>
#include <string>

#include "world/world_state.h"

// A new game's score, lives, cursor sprite and room transition.
inline void World_StartGameVariables() {
    g_World.variables.score = 0;
    g_World.variables.lives = -1;
    g_World.variables.cursorSprite = -1;
    g_World.variables.transitionKind = 0;
}
// The frame's measured rates, which the built-in variables read: frames in the last second, the rate
// the last frame's own work would allow, and microseconds since the last step.
inline void World_SetFps(int32_t fps) { g_World.variables.fps = fps; }
inline void World_SetFpsReal(float fpsReal) { g_World.variables.fpsReal = fpsReal; }
inline void World_SetDeltaTime(int64_t deltaTime) { g_World.variables.deltaTime = deltaTime; }
// The run's view and application-surface switches back to their start.
inline void World_ResetRunState() { g_World.run = WorldRunState{}; }
// The application surface is drawn at the end of the frame again, and no view has a target surface.
inline void World_ResetSurfaceTargets() {
    g_World.run.appSurfaceAutoDraw = true;
    g_World.run.viewTargetSurface = 0;
}
// The map of the in-app purchase event being fired, which scripts read as iap_data.
inline void World_SetIapData(int32_t map) { g_World.variables.iapData = map; }
// application_surface_draw_enable: the application surface is drawn into the window at the end of the frame.
inline void World_SetAppSurfaceAutoDraw(bool on) { g_World.run.appSurfaceAutoDraw = on; }
// application_surface_enable: the room is drawn into the application surface.
inline void World_SetAppSurfaceEnabled(bool on) { g_World.views.appSurfaceEnabled = on; }
// No instance waits for its activation (the room ended, or a saved game's rooms replace the current ones).
void World_ClearActivationList();
// The finished asynchronous requests fired, each event seeing its map as async_load.
void World_ProcessAsyncRequests();
inline void World_SetCaptionSettings(bool made) { g_World.variables.captionSettings = made; }
inline void World_SetLayersEnabled(bool enabled) { g_World.layers.enabled = enabled; }
inline void World_SetCollisionTreeOption(bool truncate) { g_World.variables.collisionTreeOption = truncate; }
// The frame's published input for the mouse and keyboard variables: the mouse's room position, its
// button and last button, the key held, the last key and the last character.
inline void World_SetInputVariables(float mouseX, float mouseY, int32_t button, int32_t lastButton, int32_t key,
                                    int32_t lastKey, int32_t lastChar) {
    WorldVariablesState& vars = g_World.variables;
    vars.mouseX = mouseX;
    vars.mouseY = mouseY;
    vars.mouseButton = button;
    vars.mouseLastButton = lastButton;
    vars.keyboardKey = key;
    vars.keyboardLastKey = lastKey;
    vars.keyboardLastChar = lastChar;
}
// The working directory from the game file's path: up to and including its last '/' (or, without
// one, its last '\'). Nothing when it is already known.
void Variable_InitProgramDirectory(const char* gameFilePath);
// keyboard_string takes a copy of the text (kept as it is when the text has not changed).
void World_SetKeyboardString(const std::string& text);
// The values scripts see as variables back to a new game's: score, lives and health with their display
// flags, the cursor sprite, the room transition and async_load.
void World_StartVariables();
// The score, lives and health captions released and forgotten.
void World_ReleaseCaptions();
// The score, lives and health, each with its display flag and its caption (held once, a new record).
void World_SetScore(int32_t score, bool show, const std::string& caption);
void World_SetLives(int32_t lives, bool show, const std::string& caption);
void World_SetHealth(double health, bool show, const std::string& caption);
inline void World_SetTransitionKind(int32_t kind) { g_World.variables.transitionKind = kind; }
inline void World_SetCursorSprite(int32_t sprite) { g_World.variables.cursorSprite = sprite; }
// A new stamp for an event pass: each call answers one more than the last.
inline int64_t World_NewEventPassStamp() { return g_World.room.eventPassCounter++; }
// The score, lives and health captions take their start texts. The captions held before must have been
// released.
void World_StartCaptions();
