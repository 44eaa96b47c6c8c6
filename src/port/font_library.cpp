// FreeType, opened on first use (see lazy_library.h): it pulls in the PNG and Brotli libraries, which a game
// that draws no font made from a font file never needs.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "port/lazy_library.h"

namespace {
// The one record that the forwards below share. The name carries the major version 6, so it is the
// run-time library that is looked for, not the development link.
LazyLibrary g_Font{"libfreetype.so.6", {}, nullptr};
}  // namespace

// Each line gives the return type, the name, the parameters and then the same arguments for
// passing on. The signatures must agree with the FreeType headers included above. The list matches
// the functions font_face.cpp calls, so a new call there needs its line here to go through g_Font
// too. FT_Init_FreeType is the first one that file reaches, since the others need a library or a
// face.
CL_LAZY_FORWARD(g_Font, FT_Error, FT_Done_Face, (FT_Face face), (face))
CL_LAZY_FORWARD(g_Font, FT_Error, FT_Done_FreeType, (FT_Library library), (library))
CL_LAZY_FORWARD(g_Font, FT_UInt, FT_Get_Char_Index, (FT_Face face, FT_ULong charcode), (face, charcode))
CL_LAZY_FORWARD(g_Font, FT_ULong, FT_Get_First_Char, (FT_Face face, FT_UInt *agindex), (face, agindex))
CL_LAZY_FORWARD(g_Font, FT_ULong, FT_Get_Next_Char, (FT_Face face, FT_ULong char_code, FT_UInt *agindex), (face, char_code, agindex))
CL_LAZY_FORWARD(g_Font, FT_Error, FT_Init_FreeType, (FT_Library *alibrary), (alibrary))
CL_LAZY_FORWARD(g_Font, FT_Error, FT_Load_Glyph, (FT_Face face, FT_UInt glyph_index, FT_Int32 load_flags), (face, glyph_index, load_flags))
CL_LAZY_FORWARD(g_Font, FT_Error, FT_New_Memory_Face, (FT_Library library, const FT_Byte* file_base, FT_Long file_size, FT_Long face_index, FT_Face *aface), (library, file_base, file_size, face_index, aface))
CL_LAZY_FORWARD(g_Font, FT_Error, FT_Render_Glyph, (FT_GlyphSlot slot, FT_Render_Mode render_mode), (slot, render_mode))
CL_LAZY_FORWARD(g_Font, FT_Error, FT_Select_Charmap, (FT_Face face, FT_Encoding encoding), (face, encoding))
CL_LAZY_FORWARD(g_Font, FT_Error, FT_Set_Char_Size, (FT_Face face, FT_F26Dot6 char_width, FT_F26Dot6 char_height, FT_UInt horz_resolution, FT_UInt vert_resolution), (face, char_width, char_height, horz_resolution, vert_resolution))
