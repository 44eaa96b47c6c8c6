// The texture built-ins: existence, size fractions, filtering, wrapping, blending and residency.
// They take texture ids only; a page-entry handle counts as an id that does not exist.
#include "graphics/batch.h"
#include "graphics/builtins_graphics.h"
#include "graphics/render_state.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "script/builtin.h"
#include "script/value.h"

// A texture argument as a table id: -1 (no id) for anything outside int32.
static int32_t TextureId(int32_t argc, RValue* args, int i) {
    intptr_t v = Arg_PtrOrInt(argc, args, i);
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : -1;
}

CL_BUILTIN(F_TextureExists) { Result_Real(result, Texture_Exists(TextureId(argc, args, 0)) ? 1 : 0); }
CL_BUILTIN(F_TextureGetWidth) { Result_Real(result, Texture_GetWidthUV(TextureId(argc, args, 0))); }
CL_BUILTIN(F_TextureGetHeight) { Result_Real(result, Texture_GetHeightUV(TextureId(argc, args, 0))); }
CL_BUILTIN(F_TextureSetInterpolation) { Graphics_SetInterpolation(Arg_Bool(argc, args, 0) ? 1 : 0); }
CL_BUILTIN(F_TextureSetInterpolationExt) {
    Graphics_SetInterpolationExt(Arg_Int32(argc, args, 0), Arg_Bool(argc, args, 1) ? 1 : 0);
}
CL_BUILTIN(F_TextureSetRepeat) { Graphics_SetRepeat(Arg_Bool(argc, args, 0) ? 1 : 0); }
CL_BUILTIN(F_TextureSetRepeatExt) { Graphics_SetRepeatExt(Arg_Int32(argc, args, 0), Arg_Bool(argc, args, 1) ? 1 : 0); }
CL_BUILTIN(F_TextureSetBlending) {
    Graphics_FlushBatch();
    Texture_SetStageBlending(Arg_Bool(argc, args, 0));
}
CL_BUILTIN(F_TexturePreload) { Texture_Preload(TextureId(argc, args, 0)); }
CL_BUILTIN(F_TextureSetPriority) { Texture_SetPriority(TextureId(argc, args, 0), Arg_Int32(argc, args, 1)); }
