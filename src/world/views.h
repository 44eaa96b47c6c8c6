// Views: following their targets, the view-to-port mappings the mouse is mapped through, fitting the
// window to a room, copying the application surface onto the window with its letterbox, and the
// transform of the GUI layer.
#pragma once
#include <cstdint>

#include "platform/maths.h"

// Tells the mouse mapping what it reads of the current room: whether there is one, its size and which of
// its views are visible. Called whenever one of them changes, so a room's first step, and an event that
// has just shown or hidden a view, map the mouse through the room as it now is.
void Views_PublishRoom();
// Moves every visible view that follows something, refreshes the eight view mappings and the
// view-to-window scale. Called before the room's views are drawn.
void Room_UpdateViews();
// Sizes the drawing area to the current room's visible ports (or the room), within the screen.
void Room_FitWindow();
// Draws a surface over the window area (x, y, width, height), keeping its aspect ratio when asked;
// with setup, the device states a copy needs are switched off first and the drawn area is recorded
// for the mouse mapping. `mayCopy` says the drawing states are the whole back buffer's as the room drawer
// set them (nothing ran since): a surface that replaces the window (below) at one to one is then copied
// instead of drawn, which gives the same pixels.
void ApplicationSurface_DrawToWindow(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                     bool keepAspect, bool setup, bool mayCopy = false);
// Whether the surface, drawn with setup over the whole back buffer, replaces every pixel of it: it fills
// the back buffer (no letterbox), the world matrix is the identity, the viewport is the whole back buffer,
// every colour channel is written and no shader is applied. The window's clear under it can then be left out.
bool ApplicationSurface_ReplacesWindow(int32_t surface, bool keepAspect);

// The GUI view matrix, its companion and the scales and translations they are made of.
void GUI_ComputeTransform(Matrix4& view, Matrix4& viewInverse, float& scaleX, float& scaleY, float& translateX,
                          float& translateY);
// Sets the GUI view matrix and makes the GUI bounds the current view rectangle.
void GUI_UpdateTransform();
// Whole back-buffer viewport and the GUI projection, then the transform.
void GUI_BeginDraw();
// The GUI settings back to "not set".
void GUI_ResetSettings();
// display_set_gui_size and display_set_gui_maximise: the settings, and the transform at once while the
// GUI layer is being drawn. The maximise values are x scale, y scale, x offset, y offset; count says
// how many of them were given.
void GUI_SetSize(int32_t width, int32_t height);
void GUI_SetMaximise(int32_t count, const float values[4]);

// The size views are scaled to: the application surface's while it is used, else the back buffer's.
void Views_GetDrawingTarget(int32_t& width, int32_t& height);
// True when the application surface is enabled and exists.
bool Views_AppSurfaceInUse();
// Whether the GUI passes are drawing, and view_current.
bool Views_DrawingGui();
int32_t Views_Current();
