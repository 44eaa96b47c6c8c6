// The vertex rows in the start-up registration: the buffer family's three copy rows, the vertex-buffer
// family right after it, and the vertex-format family after the shader family's label.
#include <gtest/gtest.h>

#include "graphics/builtins_vertex.h"
#include "script/function_table.h"
#include "shell/function_families.h"
#include "shell/gamepad.h"

namespace {

// What one table entry must hold. A list of these describes a run of neighbouring entries, and its
// order matters, because ExpectRun derives each entry's index from the row's position in the list.
struct Row {
    const char* name;
    BuiltinRoutine routine;
    int32_t argCount;
};

// The rows must sit at consecutive indices from `first`, with their routines, counts and flag 0.
void ExpectRun(int32_t first, const std::vector<Row>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        // Row i is looked up by index and not by name, so an entry inserted, dropped or moved
        // inside a family shows up as a mismatch.
        const BuiltinFunction* f = Code_Function_Get(first + static_cast<int32_t>(i));
        // ASSERT_NE leaves only this helper when it fails; the calling test goes on to its next
        // check.
        ASSERT_NE(f, nullptr) << rows[i].name;
        // Compares the characters, since equal names need not share one address.
        EXPECT_STREQ(f->name, rows[i].name);
        EXPECT_EQ(f->routine, rows[i].routine) << rows[i].name;
        EXPECT_EQ(f->argCount, rows[i].argCount) << rows[i].name;
        EXPECT_EQ(f->flag, 0) << rows[i].name;
    }
}

// Finds the index of an entry by its name, which gives the tests an anchor that does not depend on
// how many entries come before it.
int32_t IdOf(const char* name) {
    int32_t id = -1;
    // An EXPECT, since the ASSERT macros can't be used in a function that returns a value; a
    // failed lookup is reported and the test carries on.
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    return id;
}

TEST(VertexRegistration, RowsFollowTheirFamiliesInOrder) {
    // Registration has to start from an empty table, whatever an earlier test left in it.
    Code_Function_Clear();
    InitCSLFunctions();
    const int32_t create = IdOf("buffer_create");
    // Indices are relative to buffer_create: the three copy rows take 31 to 33, so the
    // vertex-buffer family begins at 34.
    ExpectRun(create + 31, {
                               {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
                               {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
                               {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
                           });
    ExpectRun(create + 34, {
                               {"vertex_create_buffer", F_VertexCreateBuffer, 0},
                               {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
                               {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
                               {"vertex_begin", F_VertexBegin, 2},
                               {"vertex_end", F_VertexEnd, 1},
                               {"vertex_position", F_VertexPosition, 3},
                               {"vertex_position_3d", F_VertexPosition3d, 4},
                               {"vertex_colour", F_VertexColour, 3},
                               {"vertex_argb", F_VertexArgb, 2},
                               {"vertex_texcoord", F_VertexTexcoord, 3},
                               {"vertex_normal", F_VertexNormal, 4},
                               {"vertex_float1", F_VertexFloat1, 2},
                               {"vertex_float2", F_VertexFloat2, 3},
                               {"vertex_float3", F_VertexFloat3, 4},
                               {"vertex_float4", F_VertexFloat4, 5},
                               {"vertex_ubyte4", F_VertexUbyte4, 5},
                               {"vertex_submit", F_VertexSubmit, 3},
                               {"vertex_freeze", F_VertexFreeze, 1},
                               {"vertex_get_number", F_VertexGetNumber, 1},
                               {"vertex_get_buffer_size", F_VertexGetBufferSize, 1},
                               {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2},
                               {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4},
                           });
    // This family is found by name because other entries may lie between it and the vertex
    // buffers.
    const int32_t formats = IdOf("vertex_format_begin");
    // The 22 vertex-buffer rows run from create + 34 to create + 34 + 21, so the format family
    // must begin after that last one.
    EXPECT_GT(formats, create + 34 + 21);
    ExpectRun(formats, {
                           {"vertex_format_begin", F_VertexFormatBegin, 0},
                           {"vertex_format_delete", F_VertexFormatDelete, 1},
                           {"vertex_format_end", F_VertexFormatEnd, 0},
                           {"vertex_format_add_position", F_VertexFormatAddPosition, 0},
                           {"vertex_format_add_position_3d", F_VertexFormatAddPosition3d, 0},
                           {"vertex_format_add_colour", F_VertexFormatAddColour, 0},
                           {"vertex_format_add_normal", F_VertexFormatAddNormal, 0},
                           {"vertex_format_add_textcoord", F_VertexFormatAddTextcoord, 0},
                           {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
                       });
    // Empties the shared table again, so that later tests in the same process do not inherit these
    // entries.
    Code_Function_Clear();
    // The gamepad family opened the pad slots.
    Gamepad_Shutdown();
}

}  // namespace
