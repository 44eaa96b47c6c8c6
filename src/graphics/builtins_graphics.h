// The "Graphic.." family of start-up: every graphics built-in in its fixed order. A built-in's index is
// its position in that order, so each group registers its run of entries in order and
// Function_Graphics_Init calls the groups in order.
#pragma once
#include <cstdint>

void Function_Graphics_Init();

// The groups, in registration order.
void Function_Display_Init();           // display_get_width .. display_set_windows_alternate_sync
void Function_Window_Init();            // window_set_visible .. window_views_mouse_set
void Function_ScreenRead_Init();        // screen_save, screen_save_part, draw_getpixel, draw_getpixel_ext
void Function_DrawColour_Init();        // draw_set_color .. draw_get_alpha_test_ref_value
void Function_DrawShapes_Init();        // draw_clear .. draw_healthbar
void Function_DrawShapesColour_Init();  // draw_point_color .. draw_set_circle_precision
void Function_DrawPrimitive_Init();     // draw_primitive_begin .. draw_vertex_texture_colour
void Function_Texture_Init();           // texture_exists .. texture_set_priority
void Function_Surface_Init();           // surface_create .. surface_copy_part
void Function_VectorAntiAlias_Init();   // draw_enable_swf_aa, draw_set_swf_aa_level, draw_get_swf_aa_level

// The number of the view being drawn (view_current), which the room drawer keeps; draw_getpixel_ext
// maps its room position through that view. Until a source is set the view is 0.
using ViewCurrentSource = int32_t (*)();
void ScreenRead_SetViewSource(ViewCurrentSource source);
