// The start-up image: "splash.png" beside the game, drawn letterboxed over the window for the first
// frames before the game is prepared.
#pragma once
#include <cstdint>

// True when the game folder holds "splash.png".
bool IsSplashAvailable();
// Draws the image on the current frame (loaded and made a texture on first use); a negative frame
// number frees it. An image that does not decode draws nothing.
void DrawSplash(int32_t frame);
// The letterboxed rectangle of an image in a window: left, top, right, bottom in window pixels.
void Splash_Rect(int32_t windowWidth, int32_t windowHeight, int32_t imageWidth, int32_t imageHeight, float out[4]);
