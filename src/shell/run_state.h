// The run-state values the shell starts and resets between runs (held in g_World.run, where the
// built-in variables read them, and the application surface's values in g_Graphics).
#pragma once

// Start values of the run state: score 0 shown, lives -1, health 100, the captions "Score: ",
// "Lives: " and "Health: ", no cursor sprite, drawing on, and no application surface yet.
void Run_InitGlobals();
// After a run: frees the captions, the game's folders and the global object, clears the game id and
// GUID, and puts the application surface's values back to their start.
void Run_ResetGlobals();
