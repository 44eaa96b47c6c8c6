// The sprite resource built-ins: queries, run-time creation, editing, saving and prefetching.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "assets/builtins_sprite.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "assets/sprite_runtime.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap32.h"
#include "graphics/image_png_writer.h"
#include "graphics/image_readback.h"
#include "graphics/surface.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "platform/console.h"
#include "script/array.h"
#include "script/runtime_error.h"

namespace {

// Implements the script routines that query, create, edit, save and prefetch sprites. Sprites are
// looked up by index for each call, and most routines check for a missing sprite and then for the
// kind, since pixel work here is limited to bitmap sprites. Property queries share Getter, while
// screen and surface reads share CreateFromRead and AddFromRead, which also free the bitmap they
// were given or read. Both save routines end in SaveBitmap, and both prefetch routines in
// Prefetch. Failures reach the script in differing ways: a runtime error, a console line, a result
// value or nothing, so check each routine before relying on its result.
CSprite* SpriteArg(int32_t argc, RValue* args, int32_t i) { return Sprite_Get(Arg_Int32(argc, args, i)); }
// Flags of this family are true above 0.
bool FlagArg(int32_t argc, RValue* args, int32_t i) { return Arg_Int32(argc, args, i) > 0; }

// The caller's lambda picks the field, and the value is widened to double because script numbers
// are reals. A missing sprite gives -1 without calling the lambda, so the lambda may take a
// reference and need not test for null.
template <typename Field>
void Getter(RValue& result, int32_t argc, RValue* args, Field field) {
    const CSprite* s = SpriteArg(argc, args, 0);
    Result_Real(result, s ? static_cast<double>(field(*s)) : -1.0);
}

// Writes a 32-bit bitmap as a PNG through the sandbox's save area.
bool SaveBitmap(const char* name, const CBitmap32* bitmap) {
    // The conversion yields a separate TBitmap that this function owns. The pixels pointer below
    // points into it, so it may be deleted only after the PNG has been written.
    TBitmap* rows = bitmap ? bitmap->ToBitmap32() : nullptr;
    if (!rows) return false;
    // Only the address of row 0 is fetched, and the writer gets it with the width and height, so
    // the rows must lie one after another in memory.
    const uint8_t* pixels = rows->GetScanline(0, nullptr, nullptr);
    const bool saved = pixels && Image_SavePNG(name, pixels, bitmap->GetWidth(), bitmap->GetHeight());
    delete rows;
    return saved;
}

// The platform texture a frame handle names: a page entry's page, or a texture id's texture.
GRTexture* HandleTexture(int32_t handle) {
    // The page entry has to be tried first, because a frame handle may stand for an entry on a
    // page; only when there is none is the number used as a texture id itself.
    if (const TPageEntry* e = TextureHandle_PageEntry(handle)) return Texture_GetHandle(e->texture);
    return Texture_GetHandle(handle);
}

void Prefetch(const CSprite* s) {
    // A frame without a platform texture is skipped. Frames that share a page request it once
    // each, and a sprite with no frames does nothing.
    for (int32_t i = 0; i < s->frameCount; ++i) {
        if (GRTexture* t = HandleTexture(s->GetTexture(i))) GRTexture_Prefetch(t);
    }
}

// A new sprite from a bitmap that may not exist (a rectangle that could not be read leaves it empty).
int32_t CreateFromRead(TBitmap* bitmap, bool removeBackground, bool smooth, bool preload, int32_t xorig,
                       int32_t yorig) {
    // The sprite is added before the bitmap is looked at, so a failed read still returns the index
    // of a new, empty sprite rather than an error value.
    const int32_t index = Sprite_AddEmpty();
    if (bitmap) {
        Sprite_Get(index)->CreateFromBitmap(bitmap, true, removeBackground, smooth, preload, xorig, yorig,
                                            !removeBackground);
        // The caller hands the bitmap over for good and must not use or delete it after this call.
        delete bitmap;
    }
    return index;
}

// The read argument is a plain function pointer, so the lambdas passed in cannot capture and get
// the script arguments as parameters instead. The flagsAt argument is the index of the first of
// two neighbouring flags: 5 for the screen form means arguments 5 and 6, and 6 for the surface
// form means 6 and 7, as the surface id pushes everything along by one.
void AddFromRead(CSprite* s, const char* routine, TBitmap* (*read)(int32_t argc, RValue* args), int32_t argc,
                 RValue* args, int32_t flagsAt) {
    if (!s) return;
    if (s->kind != SPRITE_BITMAP) {
        char message[96];
        snprintf(message, sizeof message, "%s: not supported with vector sprites", routine);
        Code_RuntimeError(message, false);
        return;
    }
    // The read comes after the sprite and kind checks, so a refused call never reads pixels back
    // and has no bitmap to free.
    TBitmap* bitmap = read(argc, args);
    if (!bitmap) return;
    const bool removeBackground = FlagArg(argc, args, flagsAt);
    s->AddFrameFromBitmap(bitmap, removeBackground, FlagArg(argc, args, flagsAt + 1), !removeBackground);
    delete bitmap;
}

}  // namespace

// A missing sprite answers 0 here, not the -1 of the property queries below.
CL_BUILTIN(F_SpriteExists) { Result_Real(result, Sprite_IsValid(Arg_Int32(argc, args, 0)) ? 1 : 0); }
CL_BUILTIN(F_SpriteGetName) { Result_String(result, Sprite_GetName(Arg_Int32(argc, args, 0))); }
// With a missing sprite the count is -1, not 0, so a script has to treat any value below 1 as no
// frames.
CL_BUILTIN(F_SpriteGetNumber) { Getter(result, argc, args, [](const CSprite& s) { return s.frameCount; }); }
CL_BUILTIN(F_SpriteGetWidth) { Getter(result, argc, args, [](const CSprite& s) { return s.width; }); }
CL_BUILTIN(F_SpriteGetHeight) { Getter(result, argc, args, [](const CSprite& s) { return s.height; }); }
CL_BUILTIN(F_SpriteGetTransparent) { Getter(result, argc, args, [](const CSprite& s) { return s.transparent; }); }
CL_BUILTIN(F_SpriteGetSmooth) { Getter(result, argc, args, [](const CSprite& s) { return s.smooth; }); }
CL_BUILTIN(F_SpriteGetPreload) { Getter(result, argc, args, [](const CSprite& s) { return s.preload; }); }
CL_BUILTIN(F_SpriteGetXOffset) { Getter(result, argc, args, [](const CSprite& s) { return s.originX; }); }
CL_BUILTIN(F_SpriteGetYOffset) { Getter(result, argc, args, [](const CSprite& s) { return s.originY; }); }
CL_BUILTIN(F_SpriteGetBBoxMode) { Getter(result, argc, args, [](const CSprite& s) { return s.bboxMode; }); }
CL_BUILTIN(F_SpriteGetBBoxLeft) { Getter(result, argc, args, [](const CSprite& s) { return s.bboxLeft; }); }
CL_BUILTIN(F_SpriteGetBBoxRight) { Getter(result, argc, args, [](const CSprite& s) { return s.bboxRight; }); }
CL_BUILTIN(F_SpriteGetBBoxTop) { Getter(result, argc, args, [](const CSprite& s) { return s.bboxTop; }); }
CL_BUILTIN(F_SpriteGetBBoxBottom) { Getter(result, argc, args, [](const CSprite& s) { return s.bboxBottom; }); }
CL_BUILTIN(F_SpriteGetPrecise) { Getter(result, argc, args, [](const CSprite& s) { return s.precise; }); }

CL_BUILTIN(F_SpriteCollisionMask) {
    CSprite* s = SpriteArg(argc, args, 0);
    if (!s) return;
    if (s->kind != SPRITE_BITMAP) {
        Code_RuntimeError("sprite_collision_mask: not supported for vector sprites", false);
        return;
    }
    // This stays set after the call, and it is the same field that sprite_get_precise reports. It
    // is set only once the kind check has passed, so a refused sprite keeps its flag.
    s->precise = true;
    s->CreateCollisionMask(FlagArg(argc, args, 1), Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 3),
                           Arg_Int32(argc, args, 4), Arg_Int32(argc, args, 5), Arg_Int32(argc, args, 6),
                           Arg_Int32(argc, args, 7), static_cast<uint32_t>(Arg_Int32(argc, args, 8)));
}

// Texture caching is the device's: these only answer.
CL_BUILTIN(F_SpriteSetCacheSize) { Result_Real(result, 0); }
CL_BUILTIN(F_SpriteSetCacheSizeExt) { Result_Real(result, 0); }
CL_BUILTIN(F_FontSetCacheSize) { Result_Real(result, 0); }
CL_BUILTIN(F_SpriteGetTpe) { Result_Real(result, 0); }

CL_BUILTIN(F_SpriteSetAlphaFromSprite) {
    CSprite* destination = SpriteArg(argc, args, 0);
    CSprite* source = SpriteArg(argc, args, 1);
    // A missing sprite on either side ends the call without a report. The kind checks below look
    // at the destination first, so with two unsuitable sprites only the destination is named.
    if (!destination || !source) return;
    if (destination->kind != SPRITE_BITMAP) {
        Code_RuntimeError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a "
                          "vector sprite",
                          false);
        return;
    }
    if (source->kind != SPRITE_BITMAP) {
        Code_RuntimeError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                          "transparency from is a vector sprite",
                          false);
        return;
    }
    destination->SetAlphaFromSprite(source);
}

CL_BUILTIN(F_SpriteAdd) {
    const char* name = Arg_StringOrNull(argc, args, 0);
    // The layout matches sprite_replace less its leading index: frame count, two flags, then the
    // origin in the last two arguments. The two fixed values are false here and true there.
    Result_Real(result, Sprite_AddFromFile(name, Arg_Int32(argc, args, 1), false, FlagArg(argc, args, 2),
                                           FlagArg(argc, args, 3), false, Arg_Int32(argc, args, 4),
                                           Arg_Int32(argc, args, 5)));
}

CL_BUILTIN(F_SpriteReplace) {
    const int32_t index = Arg_Int32(argc, args, 0);
    // Three answers are possible: -1 when the index names no sprite, 0 when the replacement fails
    // and 1 when it succeeds.
    if (!Sprite_Get(index)) {
        Result_Real(result, -1);
        return;
    }
    const bool replaced =
        Sprite_Replace(index, Arg_StringOrNull(argc, args, 1), Arg_Int32(argc, args, 2), true, FlagArg(argc, args, 3),
                       FlagArg(argc, args, 4), true, Arg_Int32(argc, args, 5), Arg_Int32(argc, args, 6));
    Result_Real(result, replaced ? 1 : 0);
}

CL_BUILTIN(F_SpriteCreateFromScreen) {
    TBitmap* bitmap = Graphics_ReadScreenToBitmap(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1),
                                                  Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 3));
    // Preload is fixed to true here and to false in the surface form. The bitmap may be null,
    // which CreateFromRead accepts, and it is freed there.
    Result_Real(result, CreateFromRead(bitmap, FlagArg(argc, args, 4), FlagArg(argc, args, 5), true,
                                       Arg_Int32(argc, args, 6), Arg_Int32(argc, args, 7)));
}

CL_BUILTIN(F_SpriteCreateFromSurface) {
    // The surface id takes argument 0, so the rectangle, flags and origin each sit one place later
    // than in the screen form.
    TBitmap* bitmap = Surface_ToBitmap(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2),
                                       Arg_Int32(argc, args, 3), Arg_Int32(argc, args, 4));
    Result_Real(result, CreateFromRead(bitmap, FlagArg(argc, args, 5), FlagArg(argc, args, 6), false,
                                       Arg_Int32(argc, args, 7), Arg_Int32(argc, args, 8)));
}

CL_BUILTIN(F_SpriteAddFromScreen) {
    // Argument 0 is the sprite, so the lambda reads its rectangle from arguments 1 to 4. It
    // captures nothing, which is what lets it convert to the function pointer AddFromRead takes.
    AddFromRead(
        SpriteArg(argc, args, 0), "sprite_add_from_screen",
        [](int32_t n, RValue* a) {
            return Graphics_ReadScreenToBitmap(Arg_Int32(n, a, 1), Arg_Int32(n, a, 2), Arg_Int32(n, a, 3),
                                               Arg_Int32(n, a, 4));
        },
        argc, args, 5);
}

CL_BUILTIN(F_SpriteAddFromSurface) {
    AddFromRead(
        SpriteArg(argc, args, 0), "sprite_add_from_surface",
        [](int32_t n, RValue* a) {
            return Surface_ToBitmap(Arg_Int32(n, a, 1), Arg_Int32(n, a, 2), Arg_Int32(n, a, 3), Arg_Int32(n, a, 4),
                                    Arg_Int32(n, a, 5));
        },
        argc, args, 6);
}

CL_BUILTIN(F_SpriteAddSprite) {
    // No argument is read and no sprite changes; the script gets a console line and -1.
    DebugConsole->Output("unsupported function\n");
    Result_Real(result, -1);
}
CL_BUILTIN(F_SpriteReplaceSprite) {
    DebugConsole->Output("unsupported function\n");
    Result_Real(result, -1);
}

CL_BUILTIN(F_SpriteDelete) {
    const int32_t index = Arg_Int32(argc, args, 0);
    // Failure is -1 and not 0, so a script must not test this result for zero.
    Result_Real(result, Sprite_Delete(index) ? 1 : -1);
}

CL_BUILTIN(F_SpriteDuplicate) {
    const CSprite* s = SpriteArg(argc, args, 0);
    if (s && s->kind == SPRITE_VECTOR) {
        Code_RuntimeError("sprite_duplicate: not supported for vector sprites", false);
    } else if (s && s->kind == SPRITE_SKELETON) {
        Code_RuntimeError("sprite_duplicate: not supported for skeleton based sprites", false);
    } else {
        // A missing sprite also comes this way: both kind tests need a sprite, so the index goes
        // to Sprite_Duplicate, whose return value becomes the result. The two refusals above leave
        // the result untouched.
        Result_Real(result, Sprite_Duplicate(Arg_Int32(argc, args, 0)));
    }
}

namespace {

// The kind checks shared by sprite_assign and sprite_merge, in their order; false after a report.
bool EditableKinds(const char* routine, const CSprite* destination, const CSprite* source) {
    // Both sprites must be non-null, so the callers look for missing ones first.
    const char* message = nullptr;
    char text[160];
    if (destination->kind == SPRITE_VECTOR || source->kind == SPRITE_VECTOR ||
        destination->kind == SPRITE_SKELETON || source->kind == SPRITE_SKELETON) {
        // A vector sprite on either side takes precedence over a skeleton one, and the destination
        // over the source. A skeleton destination with a vector source therefore reports that the
        // source sprite is a vector sprite; two vector sprites name the destination.
        const bool vector = destination->kind == SPRITE_VECTOR || source->kind == SPRITE_VECTOR;
        const int32_t kind = vector ? SPRITE_VECTOR : SPRITE_SKELETON;
        const bool ofDestination = destination->kind == kind;
        snprintf(text, sizeof text, "%s: not supported for %s - %s sprite is a %s sprite", routine,
                 vector ? "vector sprites" : "skeleton based sprites", ofDestination ? "destination" : "source",
                 vector ? "vector" : "skeleton");
        message = text;
    }
    if (!message) return true;
    Code_RuntimeError(message, false);
    return false;
}

}  // namespace

CL_BUILTIN(F_SpriteAssign) {
    const int32_t destination = Arg_Int32(argc, args, 0), source = Arg_Int32(argc, args, 1);
    const CSprite* to = Sprite_Get(destination);
    const CSprite* from = Sprite_Get(source);
    if (!to || !from) {
        Code_RuntimeError("Cannot assign to or from non-existing sprite", false);
        return;
    }
    // The looked-up pointers serve only these checks. The assignment itself works on the two
    // indices.
    if (!EditableKinds("sprite_assign", to, from)) return;
    if (!Sprite_Assign(destination, source)) Code_RuntimeError("Error assigning a sprite.", false);
}

CL_BUILTIN(F_SpriteMerge) {
    CSprite* to = SpriteArg(argc, args, 0);
    const CSprite* from = SpriteArg(argc, args, 1);
    if (!to || !from) {
        Code_RuntimeError("Cannot merge to or from non-existing sprite", false);
        return;
    }
    if (!EditableKinds("sprite_merge", to, from)) return;
    // Unlike sprite_assign, this changes the destination object in place through its pointer.
    to->Merge(from);
}

CL_BUILTIN(F_SpriteSave) {
    const CSprite* s = SpriteArg(argc, args, 0);
    if (!s) return;
    if (s->kind != SPRITE_BITMAP) {
        Code_RuntimeError("sprite_save: not supported for vector sprites", false);
        return;
    }
    const int32_t frame = Arg_Int32(argc, args, 1);
    // Both limits are needed, because the list of kept bitmaps can be shorter than the frame
    // count: a sprite of 4 frames with an empty list gives null here instead of reading past the
    // end. A negative frame also gives null and does not mean the current frame.
    const CBitmap32* bitmap = frame >= 0 && frame < s->frameCount && static_cast<size_t>(frame) < s->bitmaps.size()
                                  ? s->bitmaps[static_cast<size_t>(frame)]
                                  : nullptr;
    if (!bitmap) {
        DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    // The outcome of the save is dropped, so the script gets no result from this routine.
    SaveBitmap(Arg_String(argc, args, 2), bitmap);
}

CL_BUILTIN(F_SpriteSaveStrip) {
    const CSprite* s = SpriteArg(argc, args, 0);
    const char* name = Arg_StringOrNull(argc, args, 1);
    if (!s || !name) return;
    if (s->kind != SPRITE_BITMAP) {
        Code_RuntimeError("sprite_save_strip: not supported for vector sprites", false);
        return;
    }
    if (s->frameCount <= 0) return;
    // Every frame is checked before the strip is allocated. One missing bitmap cancels the whole
    // file, and the copy loop below can index the list without testing again.
    for (int32_t i = 0; i < s->frameCount; ++i) {
        const CBitmap32* b = static_cast<size_t>(i) < s->bitmaps.size() ? s->bitmaps[static_cast<size_t>(i)] : nullptr;
        if (!b || !b->IsValid()) {
            DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
    }
    // The product is formed in 64 bits because it may exceed the int32_t width the bitmap takes:
    // 70000 pixels times 40000 frames is 2800000000, above the limit of 2147483647, and the call
    // ends quietly.
    const int64_t stripWidth = static_cast<int64_t>(s->width) * s->frameCount;
    if (stripWidth > INT32_MAX) return;
    // Filling with 0 matters, as a frame bitmap smaller than the sprite leaves part of its cell
    // unwritten.
    CBitmap32* strip = CBitmap32::CreateFilled(static_cast<int32_t>(stripWidth), s->height, 0);
    int32_t bytes = 0;
    auto* out = reinterpret_cast<uint32_t*>(strip->GetPixelData(&bytes));
    // The copy computes offsets from the requested size, so it runs only if the strip really has
    // that width and height.
    if (out && strip->GetWidth() == stripWidth && strip->GetHeight() == s->height) {
        for (int32_t i = 0; i < s->frameCount; ++i) {
            const CBitmap32* b = s->bitmaps[static_cast<size_t>(i)];
            // Clipping to the sprite's size keeps a larger bitmap from spilling into the next
            // cell. With 4 frames of width 32 the strip is 128 wide, and the pixel at x 5, y 3 of
            // frame 2 goes to 3 * 128 + 2 * 32 + 5 = 453.
            const int32_t w = std::min(b->GetWidth(), s->width), h = std::min(b->GetHeight(), s->height);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    out[static_cast<int64_t>(y) * stripWidth + static_cast<int64_t>(i) * s->width + x] = b->Pixel(x, y);
        }
        SaveBitmap(name, strip);
    }
    // The strip is freed whether or not it was filled and saved.
    delete strip;
}

CL_BUILTIN(F_SpritePrefetch) {
    const int32_t index = Arg_Int32(argc, args, 0);
    const CSprite* s = Sprite_Get(index);
    if (!s) {
        DebugConsole->Output("sprite_prefetch: Sprite id %d not found\n", index);
        // A missing sprite answers 0, the same as a finished prefetch; only a sprite of another
        // kind answers -1. The console line is what tells the first two apart.
        Result_Real(result, 0);
        return;
    }
    if (s->kind != SPRITE_BITMAP) {
        DebugConsole->Output("sprite_prefetch: not supported for vector sprites (sprite id %d)\n", index);
        Result_Real(result, -1);
        return;
    }
    Prefetch(s);
    Result_Real(result, 0);
}

CL_BUILTIN(F_SpritePrefetchMulti) {
    // Set first, so that each early return below leaves -1; only reaching the end changes it to 0.
    Result_Real(result, -1);
    const RValue* list = Arg_Value(argc, args, 0);
    if (RValue_Kind(list) != VALUE_ARRAY) {
        DebugConsole->Output("sprite_prefetch_multi: parameter should be array of sprite indices\n");
        return;
    }
    const RValueArray* array = list->val.array;
    // Exactly one row is accepted, so an array with a second dimension in use is refused. An array
    // that passes but has length 0 skips the loop and answers 0.
    if (!array || array->rowCount != 1 || !array->rows) {
        DebugConsole->Output("sprite_prefetch_multi: array parameter invalid\n");
        return;
    }
    const RValueArrayRow& row = array->rows[0];
    for (int32_t i = 0; i < row.length; ++i) {
        const RValue* entry = &row.values[i];
        // A wrong type or an unknown index skips that entry only, and the result can still be 0.
        if (RValue_Kind(entry) != VALUE_REAL) {
            DebugConsole->Output("sprite_prefetch_multi: array entry %d has wrong type\n", i);
            continue;
        }
        const double real = entry->val.real;
        // The range test must come before the cast, because converting a double outside the
        // int32_t range is undefined. NaN fails both comparisons and also becomes -1. The cast
        // cuts toward zero, so 2.9 names sprite 2.
        const int32_t index = real >= INT32_MIN && real <= INT32_MAX ? static_cast<int32_t>(real) : -1;
        const CSprite* s = Sprite_Get(index);
        if (!s) {
            DebugConsole->Output("sprite_prefetch_multi: Sprite id %d not found\n", index);
            continue;
        }
        if (s->kind != SPRITE_BITMAP) {
            DebugConsole->Output("sprite_prefetch_multi: not supported for vector sprites (sprite id %d)\n", index);
            // Unlike the skipped entries, a sprite of another kind ends the call with -1. Sprites
            // earlier in the array have been prefetched by then, and later ones are not looked at.
            return;
        }
        Prefetch(s);
    }
    Result_Real(result, 0);
}
