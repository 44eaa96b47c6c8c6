// The text built-ins of the graphics family and the texture queries of fonts.
#include <cstdint>

#include "assets/builtins_text.h"
#include "assets/font.h"
#include "assets/text.h"
#include "assets/texture_uvs.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "script/array.h"
#include "script/runtime_error.h"
#include "script/value_convert.h"

namespace {

constexpr const char* kNoTextureFont = "trying to get texture from non-existing font";

float F(int32_t argc, RValue* args, int32_t i) { return Arg_Float(argc, args, i); }
int32_t I(int32_t argc, RValue* args, int32_t i) { return Arg_Int32(argc, args, i); }
uint32_t Col(int32_t argc, RValue* args, int32_t i) { return static_cast<uint32_t>(Arg_Int32(argc, args, i)); }

// The handle scripts see for a font's image: its page entry's handle, else its texture id.
int32_t FontHandle(const CFontCL* font, TPageEntry** entry) {
    int32_t id = -1;
    *entry = font->GetTexture(&id);
    if (!*entry) return id;
    return TPage_IndexOf(*entry) >= 0 ? TextureHandle_FromPageEntry(*entry) : (*entry)->texture;
}

// The value argument of the draw_text family as text; the buffer is freed by the caller.
struct ValueText {
    TextBuffer buffer{};
    explicit ValueText(const RValue* value) { RValue_ToString(&buffer, value); }
    ~ValueText() { TextBuffer_Free(&buffer); }
    ValueText(const ValueText&) = delete;
    ValueText& operator=(const ValueText&) = delete;
    const char* Text() const { return buffer.base ? buffer.base : ""; }
};

}  // namespace

CL_BUILTIN(F_FontGetTexture) {
    CFontCL* font = Font_Data(Arg_Int32(argc, args, 0));
    if (!font) {
        Code_RuntimeError(kNoTextureFont, false);
        return;
    }
    TPageEntry* entry = nullptr;
    const int32_t handle = FontHandle(font, &entry);
    Result_Pointer(result, reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
}

CL_BUILTIN(F_FontGetUVs) {
    CFontCL* font = Font_Data(Arg_Int32(argc, args, 0));
    if (!font) {
        Code_RuntimeError(kNoTextureFont, false);
        return;
    }
    TPageEntry* e = nullptr;
    FontHandle(font, &e);
    double uvs[4] = {0, 0, 1, 1};  // the whole texture when the entry has none
    PageEntry_UVs(e, uvs);
    Result_RealArray(result, uvs, 4);
}

CL_BUILTIN(F_DrawSetFont) { Text_SetFont(I(argc, args, 0)); }
CL_BUILTIN(F_DrawSetHAlign) { Text_SetHAlign(I(argc, args, 0)); }
CL_BUILTIN(F_DrawSetVAlign) { Text_SetVAlign(I(argc, args, 0)); }

// The measuring routines lay out a private copy: the script's string is never changed.
CL_BUILTIN(F_StringWidth) {
    const char* text = Arg_StringOrNull(argc, args, 0);
    Result_Real(result, text ? Text_Width(text, -1) : 0);
}

CL_BUILTIN(F_StringHeight) {
    const char* text = Arg_StringOrNull(argc, args, 0);
    Result_Real(result, text ? Text_Height(text, -1, -1) : 0);
}

CL_BUILTIN(F_StringWidthExt) {
    const char* text = Arg_StringOrNull(argc, args, 0);
    Result_Real(result, text ? Text_Width(text, I(argc, args, 2)) : 0);
}

CL_BUILTIN(F_StringHeightExt) {
    const char* text = Arg_StringOrNull(argc, args, 0);
    Result_Real(result, text ? Text_Height(text, I(argc, args, 1), I(argc, args, 2)) : 0);
}

CL_BUILTIN(F_DrawText) {
    ValueText text(Arg_Value(argc, args, 2));
    Text_Draw(F(argc, args, 0), F(argc, args, 1), text.Text(), -1, -1);
}

CL_BUILTIN(F_DrawTextExt) {
    ValueText text(Arg_Value(argc, args, 2));
    Text_Draw(F(argc, args, 0), F(argc, args, 1), text.Text(), I(argc, args, 3), I(argc, args, 4));
}

CL_BUILTIN(F_DrawTextTransformed) {
    ValueText text(Arg_Value(argc, args, 2));
    Text_DrawTransformed(F(argc, args, 0), F(argc, args, 1), text.Text(), -1, -1, F(argc, args, 3), F(argc, args, 4),
                         F(argc, args, 5));
}

CL_BUILTIN(F_DrawTextExtTransformed) {
    ValueText text(Arg_Value(argc, args, 2));
    Text_DrawTransformed(F(argc, args, 0), F(argc, args, 1), text.Text(), I(argc, args, 3), I(argc, args, 4),
                         F(argc, args, 5), F(argc, args, 6), F(argc, args, 7));
}

CL_BUILTIN(F_DrawTextColour) {
    ValueText text(Arg_Value(argc, args, 2));
    Text_DrawColour(F(argc, args, 0), F(argc, args, 1), text.Text(), -1, -1, Col(argc, args, 3), Col(argc, args, 4),
                    Col(argc, args, 5), Col(argc, args, 6), F(argc, args, 7));
}

CL_BUILTIN(F_DrawTextTransformedColour) {
    ValueText text(Arg_Value(argc, args, 2));
    Text_DrawTransformedColour(F(argc, args, 0), F(argc, args, 1), text.Text(), -1, -1, F(argc, args, 3),
                               F(argc, args, 4), F(argc, args, 5), Col(argc, args, 6), Col(argc, args, 7),
                               Col(argc, args, 8), Col(argc, args, 9), F(argc, args, 10));
}

CL_BUILTIN(F_DrawTextExtColour) {
    ValueText text(Arg_Value(argc, args, 2));
    Text_DrawColour(F(argc, args, 0), F(argc, args, 1), text.Text(), I(argc, args, 3), I(argc, args, 4),
                    Col(argc, args, 5), Col(argc, args, 6), Col(argc, args, 7), Col(argc, args, 8), F(argc, args, 9));
}

CL_BUILTIN(F_DrawTextExtTransformedColour) {
    ValueText text(Arg_Value(argc, args, 2));
    Text_DrawTransformedColour(F(argc, args, 0), F(argc, args, 1), text.Text(), I(argc, args, 3), I(argc, args, 4),
                               F(argc, args, 5), F(argc, args, 6), F(argc, args, 7), Col(argc, args, 8),
                               Col(argc, args, 9), Col(argc, args, 10), Col(argc, args, 11), F(argc, args, 12));
}
