// The asset layer's runs, each at its place within its family.
#include "assets/builtins_runs.h"

#include "assets/builtins_background.h"
#include "assets/builtins_particle.h"
#include "assets/builtins_sprite.h"
#include "assets/builtins_text.h"

namespace {

// Supplies the built-in registry with the asset layer's rows, cut into runs because rows from
// elsewhere sit between them in the same families. Each row pairs a script-visible name with a
// routine and its argument count. Assets_BuiltinRuns then ties each table to a family and to the
// position of its first row. Later positions follow from the order inside the table, so adding,
// removing or moving a row shifts the ones behind it and can make a run collide with the next. The
// particle rows are not listed here but fetched by a call.
constexpr BuiltinEntry kSpriteUvs[] = {
    // Sprites, backgrounds and fonts as textures.
    {"sprite_get_uvs", F_SpriteGetUVs, 2, 1},
    {"background_get_uvs", F_BackgroundGetUVs, 2, 1},
    {"font_get_uvs", F_FontGetUVs, 2, 1},
    {"sprite_get_texture", F_SpriteGetTexture, 2, 1},
    {"background_get_texture", F_BackgroundGetTexture, 1, 1},
    {"font_get_texture", F_FontGetTexture, 1, 1},
};

// Thirty-nine rows starting at position 159, so they fill 159 to 197 of the graphic family. The
// color and colour spellings are separate rows sharing one routine, and both count: dropping one
// spelling would move each later row up by one. The argument count has to cover the highest index
// the routine reads; draw_sprite_general is registered with 16, and F_DrawSpriteGeneral reads
// arguments 0 to 15.
constexpr BuiltinEntry kTextSpriteBackground[] = {
    // Text.
    {"draw_set_font", F_DrawSetFont, 1, 0},
    {"draw_set_halign", F_DrawSetHAlign, 1, 0},
    {"draw_set_valign", F_DrawSetVAlign, 1, 0},
    {"string_width", F_StringWidth, 1, 0},
    {"string_height", F_StringHeight, 1, 0},
    {"string_width_ext", F_StringWidthExt, 3, 0},
    {"string_height_ext", F_StringHeightExt, 3, 0},
    {"draw_text", F_DrawText, 3, 0},
    {"draw_text_ext", F_DrawTextExt, 5, 0},
    {"draw_text_transformed", F_DrawTextTransformed, 6, 1},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8, 1},
    {"draw_text_color", F_DrawTextColour, 8, 1},
    {"draw_text_colour", F_DrawTextColour, 8, 1},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11, 1},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11, 1},
    {"draw_text_ext_color", F_DrawTextExtColour, 10, 1},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10, 1},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13, 1},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13, 1},
    // Sprite drawing.
    {"draw_self", F_DrawSelf, 0, 0},
    {"draw_sprite", F_DrawSprite, 4, 0},
    {"draw_sprite_ext", F_DrawSpriteExt, 9, 1},
    {"draw_sprite_pos", F_DrawSpritePos, 11, 0},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6, 0},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8, 1},
    {"draw_sprite_part", F_DrawSpritePart, 8, 0},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12, 1},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16, 1},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4, 0},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8, 1},
    // Background drawing.
    {"draw_background", F_DrawBackground, 3, 0},
    {"draw_background_ext", F_DrawBackgroundExt, 8, 1},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5, 0},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7, 1},
    {"draw_background_part", F_DrawBackgroundPart, 7, 0},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11, 1},
    {"draw_background_general", F_DrawBackgroundGeneral, 15, 1},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3, 0},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7, 1},
};

// Twenty-two rows, positions 0 to 21 of the resource family. The next run starts at 26, so
// positions 22 to 25 are not filled from here and the two tables cannot be joined. Position, not
// subject, decides what belongs in a table, which is why font_set_cache_size stands among the
// sprite rows. The names sprite_name and sprite_get_name lead to the same routine.
constexpr BuiltinEntry kSpriteResources[] = {
    // Sprites.
    {"sprite_name", F_SpriteGetName, 1, 0},
    {"sprite_exists", F_SpriteExists, 1, 0},
    {"sprite_get_name", F_SpriteGetName, 1, 0},
    {"sprite_get_number", F_SpriteGetNumber, 1, 0},
    {"sprite_get_width", F_SpriteGetWidth, 1, 0},
    {"sprite_get_height", F_SpriteGetHeight, 1, 0},
    {"sprite_get_transparent", F_SpriteGetTransparent, 1, 0},
    {"sprite_get_smooth", F_SpriteGetSmooth, 1, 0},
    {"sprite_get_preload", F_SpriteGetPreload, 1, 0},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1, 0},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1, 0},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1, 0},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1, 0},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1, 0},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1, 0},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1, 0},
    {"sprite_get_precise", F_SpriteGetPrecise, 1, 0},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9, 0},
    {"sprite_set_cache_size", F_SpriteSetCacheSize, 2, 0},
    {"sprite_set_cache_size_ext", F_SpriteSetCacheSizeExt, 3, 0},
    {"font_set_cache_size", F_FontSetCacheSize, 2, 0},
    {"sprite_get_tpe", F_SpriteGetTpe, 2, 0},
};

// Forty-one rows from position 26 fill 26 to 66. The eleven sound rows then take 67 to 77, which
// gives kFontResources its start at 78 (26 + 41 + 11). A row added here would land on the first
// sound position unless the later starts move too. Sprite and background rows share one table
// because no other rows come between them.
constexpr BuiltinEntry kSpriteToBackgroundResources[] = {
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2, 1},
    {"sprite_add", F_SpriteAdd, 6, 1},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8, 1},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7, 1},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9, 1},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8, 1},
    {"sprite_replace", F_SpriteReplace, 7, 1},
    {"sprite_add_sprite", F_SpriteAddSprite, 1, 1},
    {"sprite_replace_sprite", F_SpriteReplaceSprite, 2, 1},
    {"sprite_save_strip", F_SpriteSaveStrip, 2, 1},
    {"sprite_delete", F_SpriteDelete, 1, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1, 1},
    {"sprite_assign", F_SpriteAssign, 2, 1},
    {"sprite_merge", F_SpriteMerge, 2, 1},
    {"sprite_save", F_SpriteSave, 3, 1},
    {"sprite_prefetch", F_SpritePrefetch, 1, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1, 1},
    // Backgrounds.
    {"background_name", F_BackgroundGetName, 1, 0},
    {"background_exists", F_BackgroundExists, 1, 0},
    {"background_get_name", F_BackgroundGetName, 1, 0},
    {"background_get_width", F_BackgroundGetWidth, 1, 0},
    {"background_get_height", F_BackgroundGetHeight, 1, 0},
    {"background_get_transparent", F_BackgroundGetTransparent, 1, 0},
    {"background_get_smooth", F_BackgroundGetSmooth, 1, 0},
    {"background_get_preload", F_BackgroundGetPreload, 1, 0},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2, 1},
    {"background_create_color", F_BackgroundCreateColour, 3, 1},
    {"background_create_colour", F_BackgroundCreateColour, 3, 1},
    {"background_replace", F_BackgroundReplace, 4, 1},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6, 1},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7, 1},
    {"background_create_gradient", F_BackgroundCreateGradient, 5, 1},
    {"background_add", F_BackgroundAdd, 3, 1},
    {"background_add_background", F_BackgroundAddBackground, 1, 1},
    {"background_replace_background", F_BackgroundReplaceBackground, 2, 1},
    {"background_delete", F_BackgroundDelete, 1, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1, 1},
    {"background_assign", F_BackgroundAssign, 2, 1},
    {"background_save", F_BackgroundSave, 2, 1},
    {"background_prefetch", F_BackgroundPrefetch, 1, 1},
    {"background_prefetch_multi", F_BackgroundPrefetchMulti, 1, 1},
};

// The audio module's eleven sound rows (sound_name .. audio_delete) sit between these two runs.
constexpr BuiltinEntry kFontResources[] = {
    {"font_name", F_FontGetName, 1, 0},
    {"font_exists", F_FontExists, 1, 0},
    {"font_get_name", F_FontGetName, 1, 0},
    {"font_get_fontname", F_FontGetFontName, 1, 0},
    {"font_get_size", F_FontGetSize, 1, 0},
    {"font_get_bold", F_FontGetBold, 1, 0},
    {"font_get_italic", F_FontGetItalic, 1, 0},
    {"font_get_first", F_FontGetFirst, 1, 0},
    {"font_get_last", F_FontGetLast, 1, 0},
    {"font_add", F_FontAdd, 6, 1},
    {"font_replace", F_FontReplace, 7, 1},
    {"font_add_sprite", F_FontAddSprite, 4, 1},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4, 1},
    {"font_replace_sprite", F_FontReplaceSprite, 5, 1},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5, 1},
    {"font_delete", F_FontDelete, 1, 1},
};

}  // namespace

// Each run names its family, the position of its first row and the rows themselves. For example,
// the six rows of kSpriteUvs placed at 143 occupy 143 to 148 and leave 149 to 158 open before the
// next graphic run at 159. The start numbers are written by hand, so they must be kept in step
// with the table lengths.
std::span<const BuiltinRun> Assets_BuiltinRuns() {
    // The array is static because the returned span only points at it; an ordinary local would be
    // gone when the caller reads it. It is built on the first call, so Particle_BuiltinRows is not
    // called during static initialisation, where the order between source files is not fixed.
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kGraphic, 143, kSpriteUvs),
        Builtin_Run(BuiltinFamily::kGraphic, 159, kTextSpriteBackground),
        Builtin_Run(BuiltinFamily::kResource, 0, kSpriteResources),
        Builtin_Run(BuiltinFamily::kResource, 26, kSpriteToBackgroundResources),
        Builtin_Run(BuiltinFamily::kResource, 78, kFontResources),
        Builtin_Run(BuiltinFamily::kParticle, 0, Particle_BuiltinRows()),
    };
    // The span takes its length from the array, so a new run needs no separate count.
    return runs;
}
