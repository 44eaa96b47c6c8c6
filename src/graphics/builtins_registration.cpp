// The order of the graphics built-ins. Compiled code calls built-ins by index, so the order is fixed:
// a group not built yet keeps its place here as a comment, and is inserted at that place when its
// subsystem arrives. Until then every built-in after a missing group sits at a lower index than it
// will in the end, which is harmless because names are resolved to indices when the code is loaded.
#include "graphics/builtins_graphics.h"

void Function_Graphics_Init() {
    Function_Display_Init();
    Function_Window_Init();
    Function_ScreenRead_Init();
    Function_DrawColour_Init();
    Function_DrawShapes_Init();
    // Paths: draw_path 4/0 goes here.
    Function_DrawShapesColour_Init();
    Function_DrawPrimitive_Init();
    // Sprites, backgrounds and fonts as textures go here, before the texture_* group:
    //   sprite_get_uvs 2/1, background_get_uvs 2/1, font_get_uvs 2/1, sprite_get_texture 2/1,
    //   background_get_texture 1/1, font_get_texture 1/1.
    Function_Texture_Init();
    // Text (19 entries) goes here: draw_set_font 1/0 .. draw_text_ext_transformed_colour 13/1.
    // Sprite and background drawing (20 entries): draw_self 0/0 .. draw_background_tiled_ext 7/1.
    // Shaders: shader_enable_corner_id 1/1.
    // Tiles (35 entries): tile_get_x 1/0 .. tile_layer_depth 2/0.
    Function_Surface_Init();
    // Skeletal animation (23 entries): skeleton_animation_set 1/1 .. skeleton_slot_data 2/1.
    Function_VectorAntiAlias_Init();
}

// The "3D.." family gets its own routine, Function_D3D_Init, in the start-up row of that family once
// its built-ins exist. Its order: d3d_start .. d3d_set_depth, d3d_set_lighting .. d3d_set_zwriteenable,
// the 3-D primitives and shapes (d3d_primitive_begin .. d3d_draw_floor), projections, the world
// transform and its stack, matrices and frustum (d3d_set_projection .. frustum_test_sphere), lights
// (d3d_light_define_ambient .. d3d_light_enable), models (d3d_model_create .. d3d_model_floor), and
// last Kuvo_EnableAlphaBlend, draw_enable_alphablend, draw_texture_flush, draw_flush.
