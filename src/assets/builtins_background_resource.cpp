// The background resource built-ins: queries, run-time creation, editing, saving and prefetching.
#include <climits>
#include <cstdint>

#include "assets/background.h"
#include "assets/builtins_background.h"
#include "graphics/bitmap.h"
#include "graphics/image_readback.h"
#include "graphics/surface.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "platform/console.h"
#include "script/array.h"
#include "script/runtime_error.h"

namespace {

// Gives null when the index names no background, so each caller tests the pointer before using it.
CBackground* BackgroundArg(int32_t argc, RValue* args, int32_t i) {
    return Background_Data(Arg_Int32(argc, args, i));
}

// Common body of the numeric queries: the lambda picks the field, and a missing background answers
// -1. A background 640 wide answers 640 to the width query.
template <typename Field>
void Getter(RValue& result, int32_t argc, RValue* args, Field field) {
    const CBackground* b = BackgroundArg(argc, args, 0);
    Result_Real(result, b ? static_cast<double>(field(*b)) : -1.0);
}

// A new background from a rectangle read back; one that could not be read leaves it empty.
int32_t CreateFromRead(TBitmap* bitmap, bool transparent, bool smooth, bool preload, bool keepAlpha) {
    const int32_t index = Background_Add();
    if (bitmap) {
        Background_Data(index)->CreateFromBitmap(bitmap, transparent, smooth, preload, keepAlpha);
        // The read-back bitmap belongs to this function and is deleted as soon as the background
        // is built, so CreateFromBitmap must not hold on to the pointer.
        delete bitmap;
    }
    return index;
}

// Finds the texture by one of two routes and asks for it to be made ready; false means there was
// no texture to prefetch.
bool Prefetch(const CBackground* b) {
    const int32_t handle = b->GetTexture();
    const TPageEntry* e = TextureHandle_PageEntry(handle);
    // A handle that names a page entry leads to the texture of the whole page, so prefetching one
    // background also covers the other images on that page. Any other handle is used as a texture
    // id itself.
    GRTexture* t = e ? Texture_GetHandle(e->texture) : Texture_GetHandle(handle);
    if (t) GRTexture_Prefetch(t);
    return t != nullptr;
}

}  // namespace

CL_BUILTIN(F_BackgroundExists) { Result_Real(result, Background_Exists(Arg_Int32(argc, args, 0)) ? 1 : 0); }
// Has no -1 answer like the numeric queries; an index out of range gives the text "<undefined>".
CL_BUILTIN(F_BackgroundGetName) { Result_String(result, Background_GetName(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_BackgroundGetWidth) { Getter(result, argc, args, [](const CBackground& b) { return b.width; }); }
CL_BUILTIN(F_BackgroundGetHeight) { Getter(result, argc, args, [](const CBackground& b) { return b.height; }); }
// The flag becomes 1 or 0, so a script can tell a flag that is off (0) from a missing background
// (-1).
CL_BUILTIN(F_BackgroundGetTransparent) {
    Getter(result, argc, args, [](const CBackground& b) { return b.transparent ? 1 : 0; });
}
CL_BUILTIN(F_BackgroundGetSmooth) {
    Getter(result, argc, args, [](const CBackground& b) { return b.smooth ? 1 : 0; });
}
CL_BUILTIN(F_BackgroundGetPreload) {
    Getter(result, argc, args, [](const CBackground& b) { return b.preload ? 1 : 0; });
}

// Does nothing, and raises no error, when either background is missing.
CL_BUILTIN(F_BackgroundSetAlphaFromBackground) {
    CBackground* destination = BackgroundArg(argc, args, 0);
    const CBackground* source = BackgroundArg(argc, args, 1);
    if (destination && source) destination->SetAlphaFrom(source);
}

CL_BUILTIN(F_BackgroundCreateColour) {
    // Preload is optional and counts as true when the script leaves it out.
    const bool preload = argc >= 4 ? Arg_Bool(argc, args, 3) : true;
    const int32_t index = Background_Add();
    // The index was appended on the line before, so the lookup is used without a null test.
    Background_Data(index)->CreateFilled(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1),
                                         static_cast<uint32_t>(Arg_Int32(argc, args, 2)), preload);
    Result_Real(result, index);
}

CL_BUILTIN(F_BackgroundCreateGradient) {
    // Arguments 2 and 3 are the colours and 4 the gradient kind, which puts the optional preload
    // at 5.
    const bool preload = argc >= 6 ? Arg_Bool(argc, args, 5) : true;
    const int32_t index = Background_Add();
    Background_Data(index)->CreateGradient(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1),
                                           static_cast<uint32_t>(Arg_Int32(argc, args, 2)),
                                           static_cast<uint32_t>(Arg_Int32(argc, args, 3)), Arg_Int32(argc, args, 4),
                                           preload);
    Result_Real(result, index);
}

CL_BUILTIN(F_BackgroundCreateFromScreen) {
    TBitmap* bitmap = Graphics_ReadScreenToBitmap(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1),
                                                  Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 3));
    // These flags are integers tested against zero, so a negative value counts as off.
    const bool removeBack = Arg_Int32(argc, args, 4) > 0, smooth = Arg_Int32(argc, args, 5) > 0;
    // The argument count changes more than preload. With seven arguments keepAlpha is false; with
    // six nothing is preloaded and alpha is kept unless the background is removed. For removeBack
    // 0, the six-argument call keeps alpha and the seven-argument call does not.
    if (argc >= 7) {
        Result_Real(result, CreateFromRead(bitmap, removeBack, smooth, Arg_Int32(argc, args, 6) > 0, false));
    } else {
        Result_Real(result, CreateFromRead(bitmap, removeBack, smooth, false, !removeBack));
    }
}

CL_BUILTIN(F_BackgroundCreateFromSurface) {
    // Argument 0 is the surface and 1 to 4 the rectangle, which shifts the flags one place on from
    // the screen version.
    TBitmap* bitmap = Surface_ToBitmap(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2),
                                       Arg_Int32(argc, args, 3), Arg_Int32(argc, args, 4));
    const bool removeBack = Arg_Bool(argc, args, 5), smooth = Arg_Bool(argc, args, 6);
    const bool preload = argc >= 8 ? Arg_Bool(argc, args, 7) : true;
    // Alpha is kept exactly when no background colour is to be removed, whatever the argument
    // count.
    Result_Real(result, CreateFromRead(bitmap, removeBack, smooth, preload, !removeBack));
}

CL_BUILTIN(F_BackgroundAdd) {
    const bool preload = argc >= 4 ? Arg_Bool(argc, args, 3) : true;
    Result_Real(result, Background_AddFromFile(Arg_StringOrNull(argc, args, 0), Arg_Bool(argc, args, 1),
                                               Arg_Bool(argc, args, 2), preload));
}

CL_BUILTIN(F_BackgroundReplace) {
    const int32_t index = Arg_Int32(argc, args, 0);
    // Tested first so that a missing slot raises an error, while a file that fails to load only
    // answers 0. An address also answers 0, since its image arrives later.
    if (!Background_Data(index)) {
        Code_RuntimeError("Trying to replace non-existing background.", false);
        Result_Real(result, 0);
        return;
    }
    const bool preload = argc >= 5 ? Arg_Bool(argc, args, 4) : true;
    const bool replaced = Background_Replace(index, Arg_StringOrNull(argc, args, 1), Arg_Bool(argc, args, 2),
                                             Arg_Bool(argc, args, 3), preload);
    Result_Real(result, replaced ? 1 : 0);
}

CL_BUILTIN(F_BackgroundAddBackground) {
    DebugConsole->Output("unsupported function\n");
    Result_Real(result, -1);
}
CL_BUILTIN(F_BackgroundReplaceBackground) {
    DebugConsole->Output("unsupported function\n");
    Result_Real(result, -1);
}

CL_BUILTIN(F_BackgroundDelete) {
    // The delete call is itself the existence test: its false result is what raises the error.
    if (Background_Delete(Arg_Int32(argc, args, 0))) {
        Result_Real(result, 1);
        return;
    }
    Code_RuntimeError("Trying to delete non-existing background.", false);
    Result_Real(result, 0);
}

CL_BUILTIN(F_BackgroundDuplicate) {
    const int32_t index = Arg_Int32(argc, args, 0);
    // Tested before duplicating so that a missing source raises an error as well as answering -1.
    if (!Background_Exists(index)) {
        Code_RuntimeError("Trying to duplicate non-existing background.", false);
        Result_Real(result, -1);
        return;
    }
    Result_Real(result, Background_Duplicate(index));
}

CL_BUILTIN(F_BackgroundAssign) {
    if (!Background_Assign(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1))) {
        Code_RuntimeError("Error assigning a background.", false);
    }
}

CL_BUILTIN(F_BackgroundSave) {
    const int32_t index = Arg_Int32(argc, args, 0);
    const char* name = Arg_StringOrNull(argc, args, 1);
    // A null file name is reported with the same message as a missing background.
    if (!Background_Exists(index) || !name) {
        Code_RuntimeError("Trying to save non-existing background bitmap.", false);
        return;
    }
    // The answer is not needed here: for a background without a bitmap, Background_Save prints its
    // own console line.
    Background_Save(index, name);
}

CL_BUILTIN(F_BackgroundPrefetch) {
    const int32_t index = Arg_Int32(argc, args, 0);
    // A missing background gets only a console line, and the script receives 0 either way.
    if (const CBackground* b = Background_Data(index)) Prefetch(b);
    else DebugConsole->Output("background_prefetch: Background id %d not found\n", index);
    Result_Real(result, 0);
}

CL_BUILTIN(F_BackgroundPrefetchMulti) {
    // Set first so that each early return below reports failure; only reaching the end replaces it
    // with 0.
    Result_Real(result, -1);
    const RValue* list = Arg_Value(argc, args, 0);
    if (RValue_Kind(list) != VALUE_ARRAY) {
        DebugConsole->Output("background_prefetch_multi: parameter should be array of sprite indices\n");
        return;
    }
    const RValueArray* array = list->val.array;
    // Only a one-row array is accepted, and the row storage must exist before rows[0] is read.
    if (!array || array->rowCount != 1 || !array->rows) {
        DebugConsole->Output("background_prefetch_multi: array parameter invalid\n");
        return;
    }
    const RValueArrayRow& row = array->rows[0];
    for (int32_t i = 0; i < row.length; ++i) {
        const RValue* entry = &row.values[i];
        if (RValue_Kind(entry) != VALUE_REAL) {
            DebugConsole->Output("background_prefetch_multi: array entry %d has wrong type\n", i);
            // One bad entry is skipped and the rest are still prefetched.
            continue;
        }
        const double real = entry->val.real;
        // The range is tested before the cast because converting a double outside int32 is
        // undefined in C++. So 2.7 becomes 2, while 3e9 and NaN, which fails both comparisons,
        // become -1 and end in the "not found" line.
        const int32_t index = real >= INT32_MIN && real <= INT32_MAX ? static_cast<int32_t>(real) : -1;
        if (const CBackground* b = Background_Data(index)) Prefetch(b);
        else DebugConsole->Output("background_prefetch_multi: Background id %d not found\n", index);
    }
    Result_Real(result, 0);
}
