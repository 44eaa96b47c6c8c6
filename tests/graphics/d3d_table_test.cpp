// The "3D.." family's registration against its table of entries: names, argument counts, flags,
// order, and which names share a routine.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/builtins_d3d.h"
#include "registration_table.h"
#include "script/function_table.h"
#include "support/builtin_family.h"

namespace {

using regtable::TableRow;

// Each row starts with the inclusive first and last positions of its names, so the span must equal
// the number of names listed: 62 to 65 covers the four light entries. Rows follow on without gaps
// up to 95. After each name comes its argument count, then a flag, so "d3d_light_enable 2/1" takes
// two arguments. Inserting a name shifts the bounds of its row and of the rows after it.
const TableRow kD3DTable[] = {
    {1, 5, true, "d3d_start 0/1, d3d_end 0/1, d3d_set_perspective 1/1, d3d_set_hidden 1/1, d3d_set_depth 1/1"},
    {6, 10, true,
     "d3d_set_lighting 1/1, d3d_set_shading 1/1, d3d_set_fog 4/1, d3d_set_culling 1/1, d3d_set_zwriteenable 1/1"},
    {11, 31, true,
     "d3d_primitive_begin 1/1, d3d_primitive_begin_texture 2/1, d3d_primitive_end 0/1, d3d_vertex 3/1, "
     "d3d_vertex_color 5/1, d3d_vertex_colour 5/1, d3d_vertex_texture 5/1, d3d_vertex_texture_color 7/1, "
     "d3d_vertex_texture_colour 7/1, d3d_vertex_normal 6/1, d3d_vertex_normal_color 8/1, "
     "d3d_vertex_normal_colour 8/1, d3d_vertex_normal_texture 8/1, d3d_vertex_normal_texture_color 10/1, "
     "d3d_vertex_normal_texture_colour 10/1, d3d_draw_block 9/1, d3d_draw_cylinder 11/1, d3d_draw_cone 11/1, "
     "d3d_draw_ellipsoid 10/1, d3d_draw_wall 9/1, d3d_draw_floor 9/1"},
    {32, 61, true,
     "d3d_set_projection 9/1, d3d_set_projection_ext 13/1, d3d_set_projection_ortho 5/1, "
     "d3d_set_projection_perspective 5/1, d3d_transform_set_identity 0/1, d3d_transform_set_translation 3/1, "
     "d3d_transform_set_scaling 3/1, d3d_transform_set_rotation_x 1/1, d3d_transform_set_rotation_y 1/1, "
     "d3d_transform_set_rotation_z 1/1, d3d_transform_set_rotation_axis 4/1, d3d_transform_add_translation 3/1, "
     "d3d_transform_add_scaling 3/1, d3d_transform_add_rotation_x 1/1, d3d_transform_add_rotation_y 1/1, "
     "d3d_transform_add_rotation_z 1/1, d3d_transform_add_rotation_axis 4/1, d3d_transform_stack_clear 0/1, "
     "d3d_transform_stack_empty 0/1, d3d_transform_stack_push 0/1, d3d_transform_stack_pop 0/1, "
     "d3d_transform_stack_top 0/1, d3d_transform_stack_discard 0/1, d3d_transform_vertex 3/1, matrix_get 1/1, "
     "matrix_set 2/1, matrix_build 9/1, matrix_multiply 2/1, frustum_build 0/1, frustum_test_sphere 4/1"},
    {62, 65, true,
     "d3d_light_define_ambient 1/1, d3d_light_define_direction 5/1, d3d_light_define_point 6/1, "
     "d3d_light_enable 2/1"},
    {66, 91, true,
     "d3d_model_create 0/1, d3d_model_destroy 1/1, d3d_model_clear 1/1, d3d_model_load 2/1, d3d_model_save 2/1, "
     "d3d_model_draw 5/1, d3d_model_primitive_begin 2/1, d3d_model_primitive_end 1/1, d3d_model_vertex 4/1, "
     "d3d_model_vertex_color 6/1, d3d_model_vertex_colour 6/1, d3d_model_vertex_texture 6/1, "
     "d3d_model_vertex_texture_color 8/1, d3d_model_vertex_texture_colour 8/1, d3d_model_vertex_normal 7/1, "
     "d3d_model_vertex_normal_color 9/1, d3d_model_vertex_normal_colour 9/1, d3d_model_vertex_normal_texture 9/1, "
     "d3d_model_vertex_normal_texture_color 11/1, d3d_model_vertex_normal_texture_colour 11/1, "
     "d3d_model_block 9/1, d3d_model_cylinder 11/1, d3d_model_cone 11/1, d3d_model_ellipsoid 10/1, "
     "d3d_model_wall 9/1, d3d_model_floor 9/1"},
    {92, 95, true, "Kuvo_EnableAlphaBlend 1/0, draw_enable_alphablend 1/0, draw_texture_flush 0/0, draw_flush 0/0"},
};

// The spelling that names sharing one routine have in common.
std::string TableTwinKey(std::string name) {
    // The search restarts from the beginning after each replacement and ends because "color" does
    // not contain "colour". For example, d3d_model_vertex_colour becomes d3d_model_vertex_color,
    // the key its twin already has.
    for (size_t at; (at = name.find("colour")) != std::string::npos;) name.replace(at, 6, "color");
    // This pair differs by more than the colour spelling, so the loop above cannot bring the two
    // names together and one is mapped by hand.
    if (name == "Kuvo_EnableAlphaBlend") name = "draw_enable_alphablend";
    return name;
}

class D3DRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing comes before registering, because entries left by another test in the same
        // process would upset the positions that the order check relies on.
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kD3D);
    }
    void TearDown() override { Code_Function_Clear(); }
};

TEST_F(D3DRegistration, EntriesFollowTheTableInOrder) {
    // The 95 repeats the last position in kD3DTable and has to change along with the rows.
    // Comparing the result with the size of D3D_Functions() also catches a function added to the
    // family without a row here.
    EXPECT_EQ(regtable::ExpectRegisteredInOrder(kD3DTable, 95), D3D_Functions().size());
}

TEST_F(D3DRegistration, OnlyTwinSpellingsShareARoutine) {
    regtable::ExpectOnlyTwinsShareARoutine(TableTwinKey);
    // The ASSERTs below stop the test if a lookup fails, so the -1 starting values are not used as
    // indices.
    int32_t a = -1, b = -1;
    ASSERT_TRUE(Code_Function_Find("Kuvo_EnableAlphaBlend", &a));
    ASSERT_TRUE(Code_Function_Find("draw_enable_alphablend", &b));
    EXPECT_EQ(Code_Function_Get(a)->routine, Code_Function_Get(b)->routine);
}

}  // namespace
