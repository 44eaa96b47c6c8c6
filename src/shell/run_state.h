// The run-state values the shell starts and resets between runs (the variables' values in g_World, the
// running flags and step counter in g_Shell.run, and the application surface's values in g_Graphics).
#pragma once

// Start values of the run state: score 0 shown, lives -1, health 100, the captions "Score: ",
// "Lives: " and "Health: ", no cursor sprite, drawing on, not running nor paused, step counter 0, and
// no application surface yet.
void Run_InitGlobals();
// After a run: frees the captions, the game's folders and the global object, clears the game id and
// GUID, and puts the application surface's values back to their start.
void Run_ResetGlobals();
