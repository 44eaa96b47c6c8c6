// draw_path: paths belong to the world, which draws them through the slot.
#include "assets/builtins_draw_path.h"

#include "assets/slots.h"
#include "script/runtime_error.h"

CL_BUILTIN(F_DrawPath) {
    if (!g_AssetsSlots.drawPath(Arg_Int32(argc, args, 0), Arg_Float(argc, args, 1), Arg_Float(argc, args, 2),
                                Arg_Bool(argc, args, 3)))
        Code_RuntimeError("Trying to drawn non-existing path.", false);
}
