/*
 * Two script built-ins copy pixels between a buffer and a whole surface. Both pass through one
 * shared check, and only the buffer it returns goes on to BufferSurface_Get or BufferSurface_Set,
 * whose bool answer is not handed to the script.
 */
#include "graphics/builtins_buffer_surface.h"

#include "data/builtins_buffer.h"
#include "graphics/buffer_surface.h"
#include "graphics/surface.h"
#include "script/runtime_error.h"

namespace {

// The checks both share; the mode argument is not used. The result stays -1 even after a copy.
IBuffer* CheckSurfaceCall(RValue& result, int32_t argc, const RValue* args, const char* prefix,
                          const char* missingSurface) {
    Result_Real(result, -1.0);
    IBuffer* buffer = BufferArgs_Check(argc, args, "nnnnn", true, prefix);
    // A null buffer skips the surface lookup, so the missing-surface report comes only when the
    // buffer check passed.
    if (buffer && !Surface_Exists(BufferArgs_Int(argc, args, 1))) {
        Code_RuntimeError(missingSurface, false);
        return nullptr;
    }
    return buffer;
}

}  // namespace

CL_BUILTIN(F_BufferGetSurface) {
    IBuffer* buffer = CheckSurfaceCall(result, argc, args, "Error in buffer_get_surface(): ",
                                       "Error in buffer_get_surface(): surface does not exist");
    // Argument 3 is the byte offset and 4 the gap after each row.
    if (buffer) BufferSurface_Get(buffer, BufferArgs_Int(argc, args, 1), BufferArgs_Int(argc, args, 3), BufferArgs_Int(argc, args, 4));
}

CL_BUILTIN(F_BufferSetSurface) {
    IBuffer* buffer = CheckSurfaceCall(result, argc, args, "Error in buffer_set_surface(): ",
                                       "Error in buffer_set_surface(): surface does not exist");
    if (buffer) BufferSurface_Set(buffer, BufferArgs_Int(argc, args, 1), BufferArgs_Int(argc, args, 3), BufferArgs_Int(argc, args, 4));
}
