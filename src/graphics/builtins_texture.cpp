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
static int32_t TextureId(RValue* args, int i) {
    intptr_t v = KXGetPtrOrInt(args, i);
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : -1;
}

CL_BUILTIN(F_TextureExists) { Result_Real(result, Texture_Exists(TextureId(args, 0)) ? 1 : 0); }
CL_BUILTIN(F_TextureGetWidth) { Result_Real(result, Texture_GetWidthUV(TextureId(args, 0))); }
CL_BUILTIN(F_TextureGetHeight) { Result_Real(result, Texture_GetHeightUV(TextureId(args, 0))); }
CL_BUILTIN(F_TextureSetInterpolation) { Graphics_SetInterpolation(KXGetBool(args, 0) ? 1 : 0); }
CL_BUILTIN(F_TextureSetInterpolationExt) {
    Graphics_SetInterpolationExt(KXGetInt32(args, 0), KXGetBool(args, 1) ? 1 : 0);
}
CL_BUILTIN(F_TextureSetRepeat) { Graphics_SetRepeat(KXGetBool(args, 0) ? 1 : 0); }
CL_BUILTIN(F_TextureSetRepeatExt) { Graphics_SetRepeatExt(KXGetInt32(args, 0), KXGetBool(args, 1) ? 1 : 0); }
CL_BUILTIN(F_TextureSetBlending) {
    Graphics_FlushBatch();
    Texture_SetStageBlending(KXGetBool(args, 0));
}
CL_BUILTIN(F_TexturePreload) { Texture_Preload(TextureId(args, 0)); }
CL_BUILTIN(F_TextureSetPriority) { Texture_SetPriority(TextureId(args, 0), KXGetInt32(args, 1)); }
