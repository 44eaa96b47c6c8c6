// The texture built-ins: existence, size fractions, filtering, wrapping, blending and residency.
// They take texture ids only; a page-entry handle counts as an id that does not exist.
#include "graphics/batch.h"
#include "graphics/builtins_graphics.h"
#include "graphics/render_state.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "script/function_table.h"
#include "script/value.h"

namespace {

#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)

// A texture argument as a table id: -1 (no id) for anything outside int32.
int32_t TextureId(RValue* args, int i) {
    intptr_t v = KXGetPtrOrInt(args, i);
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : -1;
}

BUILTIN(F_TextureExists) { RValue_InitReal(&result, Texture_Exists(TextureId(args, 0)) ? 1 : 0); }
BUILTIN(F_TextureGetWidth) { RValue_InitReal(&result, Texture_GetWidthUV(TextureId(args, 0))); }
BUILTIN(F_TextureGetHeight) { RValue_InitReal(&result, Texture_GetHeightUV(TextureId(args, 0))); }
BUILTIN(F_TextureSetInterpolation) { (void)result; Graphics_SetInterpolation(KXGetBool(args, 0) ? 1 : 0); }
BUILTIN(F_TextureSetInterpolationExt) {
    (void)result;
    Graphics_SetInterpolationExt(KXGetInt32(args, 0), KXGetBool(args, 1) ? 1 : 0);
}
BUILTIN(F_TextureSetRepeat) { (void)result; Graphics_SetRepeat(KXGetBool(args, 0) ? 1 : 0); }
BUILTIN(F_TextureSetRepeatExt) { (void)result; Graphics_SetRepeatExt(KXGetInt32(args, 0), KXGetBool(args, 1) ? 1 : 0); }
BUILTIN(F_TextureSetBlending) {
    (void)result;
    Graphics_FlushBatch();
    Texture_SetStageBlending(KXGetBool(args, 0));
}
BUILTIN(F_TexturePreload) { (void)result; Texture_Preload(TextureId(args, 0)); }
BUILTIN(F_TextureSetPriority) { (void)result; Texture_SetPriority(TextureId(args, 0), KXGetInt32(args, 1)); }

#undef BUILTIN

}  // namespace

void Function_Texture_Init() {
    Code_Function_Add("texture_exists", F_TextureExists, 1, 1);
    Code_Function_Add("texture_set_interpolation", F_TextureSetInterpolation, 1, 1);
    Code_Function_Add("texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2, 1);
    Code_Function_Add("texture_set_blending", F_TextureSetBlending, 1, 1);
    Code_Function_Add("texture_set_repeat", F_TextureSetRepeat, 1, 1);
    Code_Function_Add("texture_set_repeat_ext", F_TextureSetRepeatExt, 2, 1);
    Code_Function_Add("texture_get_width", F_TextureGetWidth, 1, 1);
    Code_Function_Add("texture_get_height", F_TextureGetHeight, 1, 1);
    Code_Function_Add("texture_preload", F_TexturePreload, 1, 1);
    Code_Function_Add("texture_set_priority", F_TextureSetPriority, 2, 1);
}
