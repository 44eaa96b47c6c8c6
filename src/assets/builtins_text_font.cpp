// The font routines of the resource family.
#include <cstdint>

#include "assets/builtins_text.h"
#include "assets/font.h"
#include "assets/sprite_list.h"
#include "script/runtime_error.h"

namespace {

int32_t I(int32_t argc, RValue* args, int32_t i) { return Arg_Int32(argc, args, i); }
bool B(int32_t argc, RValue* args, int32_t i) { return Arg_Bool(argc, args, i); }
const char* S(int32_t argc, RValue* args, int32_t i) { return Arg_String(argc, args, i); }

constexpr const char* kNoFontToReplace = "Trying to replace non-existing font.";

// Whether the sprite a font is made from exists; if not, `message` is reported and `failed` is the result.
bool FontSpriteExists(RValue& result, int32_t sprite, const char* message, double failed) {
    if (Sprite_IsValid(sprite)) return true;
    Code_RuntimeError(message, false);
    Result_Real(result, failed);
    return false;
}

}  // namespace

CL_BUILTIN(F_FontExists) { Result_Real(result, Font_Exists(I(argc, args, 0)) ? 1 : 0); }

CL_BUILTIN(F_FontGetName) { Result_String(result, Font_GetName(I(argc, args, 0))); }

CL_BUILTIN(F_FontGetFontName) {
    CFontCL* font = Font_Data(I(argc, args, 0));
    Result_String(result, font ? font->GetName() : "");
}

CL_BUILTIN(F_FontGetSize) {
    CFontCL* font = Font_Data(I(argc, args, 0));
    Result_Real(result, font ? font->GetSize() : 0);
}

CL_BUILTIN(F_FontGetBold) {
    CFontCL* font = Font_Data(I(argc, args, 0));
    Result_Real(result, font && font->GetBold() ? 1 : 0);
}

CL_BUILTIN(F_FontGetItalic) {
    CFontCL* font = Font_Data(I(argc, args, 0));
    Result_Real(result, font && font->GetItalic() ? 1 : 0);
}

CL_BUILTIN(F_FontGetFirst) {
    CFontCL* font = Font_Data(I(argc, args, 0));
    Result_Real(result, font ? font->GetFirst() : -1);
}

CL_BUILTIN(F_FontGetLast) {
    CFontCL* font = Font_Data(I(argc, args, 0));
    Result_Real(result, font ? font->GetLast() : -1);
}

CL_BUILTIN(F_FontAdd) {
    Result_Real(result, Font_Add(S(argc, args, 0), I(argc, args, 1), B(argc, args, 2), B(argc, args, 3),
                                 I(argc, args, 4), I(argc, args, 5)));
}

CL_BUILTIN(F_FontReplace) {
    const int32_t index = I(argc, args, 0);
    if (!Font_Exists(index)) {
        Code_RuntimeError(kNoFontToReplace, false);
        Result_Real(result, 0);
        return;
    }
    Font_Replace(index, S(argc, args, 1), I(argc, args, 2), B(argc, args, 3), B(argc, args, 4), I(argc, args, 5),
                 I(argc, args, 6));
    Result_Real(result, 1);
}

CL_BUILTIN(F_FontAddSprite) {
    const int32_t sprite = I(argc, args, 0);
    if (!FontSpriteExists(result, sprite, "Trying to create font from non-existing sprite.", -1)) return;
    Result_Real(result, Font_AddSprite(sprite, I(argc, args, 1), B(argc, args, 2), I(argc, args, 3)));
}

CL_BUILTIN(F_FontAddSpriteExt) {
    const int32_t sprite = I(argc, args, 0);
    if (!FontSpriteExists(result, sprite, "Trying to create font from non-existing sprite.", -1)) return;
    Result_Real(result, Font_AddSpriteExt(sprite, S(argc, args, 1), B(argc, args, 2), I(argc, args, 3)));
}

// An empty slot is reported and then filled all the same.
CL_BUILTIN(F_FontReplaceSprite) {
    const int32_t index = I(argc, args, 0);
    if (!Font_Exists(index)) Code_RuntimeError(kNoFontToReplace, false);
    const int32_t sprite = I(argc, args, 1);
    if (!FontSpriteExists(result, sprite, "Trying to replace font from non-existing sprite.", 0)) return;
    Result_Real(result, Font_ReplaceSprite(index, sprite, I(argc, args, 2), B(argc, args, 3), I(argc, args, 4)) ? 1 : 0);
}

CL_BUILTIN(F_FontReplaceSpriteExt) {
    const int32_t index = I(argc, args, 0);
    if (!Font_Exists(index)) Code_RuntimeError(kNoFontToReplace, false);
    const int32_t sprite = I(argc, args, 1);
    if (!FontSpriteExists(result, sprite, "Trying to replace font from non-existing sprite.", 0)) return;
    Result_Real(result,
                Font_ReplaceSpriteExt(index, sprite, S(argc, args, 2), B(argc, args, 3), I(argc, args, 4)) ? 1 : 0);
}

CL_BUILTIN(F_FontDelete) {
    const int32_t index = I(argc, args, 0);
    if (!Font_Exists(index)) {
        Code_RuntimeError("Trying to delete non-existing font.", false);
        Result_Real(result, 0);
        return;
    }
    Font_Delete(index);
    Result_Real(result, 1);
}
