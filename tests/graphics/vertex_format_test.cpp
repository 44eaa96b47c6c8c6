// Vertex formats: layouts, ids and their reuse, the builder's refusals, and the declarations the
// device draws them with.
#include <functional>

#include "port/gl_device_impl.h"
#include "vertex_fixture.h"

namespace {

using FormatTest = VertexTest;

// Offsets are running sums of the element sizes and the stride is the final sum. The six customs
// have types 1 to 6, which take 4, 8, 12, 16, 4 and 4 bytes, so they start at 0, 4, 12, 24, 40 and
// 44 and the stride is 48.
TEST_F(FormatTest, LayoutsPackElementsInOrder) {
    struct Case {
        std::vector<std::string> adders;
        std::vector<int> customs;  // type * 100 + usage, added after the adders
        uint32_t stride;
        std::vector<int32_t> offsets;
        // One bit per element, counted from bit 0 whatever the type or usage: three elements give
        // 7, six give 63.
        uint32_t bits;
    } cases[] = {
        {{"position_3d", "colour", "textcoord"}, {}, 24, {0, 12, 16}, 7},
        {{"position"}, {}, 8, {0}, 1},
        {{"position_3d", "normal", "colour", "textcoord"}, {}, 36, {0, 12, 24, 28}, 15},
        {{}, {101, 202, 303, 404, 505, 606}, 48, {0, 4, 12, 24, 40, 44}, 63},
        {{"colour"}, {414}, 20, {0, 4}, 3},
    };
    for (const Case& c : cases) {
        // The customs come first in the argument list but are added last. In the final case the
        // colour sits at offset 0 and custom 414, type 4 with usage 14, follows at 4, so the
        // stride is 4 + 16 = 20.
        int32_t id = MakeFormat(c.customs, c.adders);
        const CVertexFormat* f = VertexFormat_Get(id);
        ASSERT_NE(f, nullptr) << c.stride;
        EXPECT_EQ(f->stride, c.stride);
        EXPECT_EQ(f->elementBits, c.bits);
        // The size has to stop the test when it differs, because the loop below indexes the
        // elements by the positions of the expected offsets.
        ASSERT_EQ(f->elements.size(), c.offsets.size());
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(f->elements[i].offset, c.offsets[i]) << c.stride << " element " << i;
            EXPECT_EQ(f->elements[i].bit, 1u << i);
        }
        // Deleting the format frees its slot, so no case leaves an entry in the table for the next
        // one.
        Call("vertex_format_delete", {VNum(id)});
    }
}

// An id is the format bit 0x1000000 plus the slot number, so the second format created gets
// 0x1000001.
TEST_F(FormatTest, IdsCarryTheFormatBitAndReuseTheLowestSlot) {
    int32_t first = MakeFormat({}, {"position"});
    int32_t second = MakeFormat({}, {"position_3d"});
    EXPECT_EQ(first, 0x1000000);
    EXPECT_EQ(second, 0x1000001);
    // Slot 0 is freed while slot 1 stays in use, which leaves a hole below a live format.
    Call("vertex_format_delete", {VNum(first)});
    EXPECT_EQ(VertexFormat_Get(first), nullptr);
    // The hole is filled before the table grows: the new format gets 0x1000000 again and not
    // 0x1000002.
    EXPECT_EQ(MakeFormat({}, {"colour"}), first);
    // The reused id must reach the new format: a colour takes 4 bytes, where the deleted 2D
    // position took 8.
    EXPECT_EQ(VertexFormat_Get(first)->stride, 4u);
    // Ids without the bit, or past the table, name nothing.
    for (int32_t id : {5, 0, 1, -1, 0x1000002, 0x1FFFFFF, 0x7FFFFFFF}) EXPECT_EQ(VertexFormat_Get(id), nullptr) << id;
    // Deleting an id that is not there changes nothing.
    Call("vertex_format_delete", {VNum(0x1000005)});
    // The neighbour's id must outlive both the deletion of slot 0 and the deletion of an unknown
    // id.
    EXPECT_NE(VertexFormat_Get(second), nullptr);
}

// A case first brings the builder into a state, then makes one call that must be refused with the
// given text. The case with type 7 and usage 15 but no format begun expects the "haven't started"
// message, so that check comes before the ones on the arguments.
TEST_F(FormatTest, BuilderRefusals) {
    struct Case {
        std::function<void()> before;
        const char* name;
        std::vector<double> args;
        const char* message;
    } cases[] = {
        {[] {}, "vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
        {[] {}, "vertex_format_add_normal", {}, "vertex_format_add_normal(): haven't started a new format."},
        {[] { Call("vertex_format_begin"); }, "vertex_format_begin", {},
         "vertex_format_begin(): Can't start a new format, still creating another one."},
        {[] {}, "vertex_format_begin", {1}, "vertex_format_begin(): Illegal argument count"},
        {[] { Call("vertex_format_begin"); }, "vertex_format_add_custom", {7, 1}, "vertex_format_add_custom(): illegal types"},
        {[] { Call("vertex_format_begin"); }, "vertex_format_add_custom", {0, 1}, "vertex_format_add_custom(): illegal types"},
        {[] { Call("vertex_format_begin"); }, "vertex_format_add_custom", {1, 15}, "vertex_format_add_custom(): illegal usage"},
        {[] { Call("vertex_format_begin"); }, "vertex_format_add_custom", {1, 0}, "vertex_format_add_custom(): illegal usage"},
        {[] { Call("vertex_format_begin"); }, "vertex_format_add_custom", {1}, "vertex_format_add_custom(): Illegal argument count"},
        {[] {}, "vertex_format_add_custom", {7, 15}, "vertex_format_add_custom(): haven't started a new format."},
        {[] {
             // Fills the builder to its limit of 32 elements, so the call under test is the 33rd.
             Call("vertex_format_begin");
             for (int i = 0; i < 32; ++i) Call("vertex_format_add_position");
         },
         "vertex_format_add_normal", {}, "vertex_format_add_normal(): Too many elements"},
        {[] {
             Call("vertex_format_begin");
             // Type 1 with usage 1 is a valid pair, which leaves the element count as the only
             // reason for refusing the next one.
             for (int i = 0; i < 32; ++i) Call("vertex_format_add_custom", {VNum(1), VNum(1)});
         },
         "vertex_format_add_custom", {1, 1}, "vertex_format_add_custom(): Too many elements"},
    };
    for (const Case& c : cases) {
        c.before();
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(VNum(a));
        std::string error = ErrorOf(c.name, std::move(args));
        // The message is searched for inside the error, so any text the runner puts around it does
        // not matter.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.message << "\n got: " << error;
        // Each case starts with no format being built.
        VertexFormat_FreeAll();
    }
}

// The 33rd add is refused without spoiling the format under construction, which can still be ended
// and used.
TEST_F(FormatTest, TheFullFormatStillEndsWith32Elements) {
    Call("vertex_format_begin");
    for (int i = 0; i < 33; ++i) Call("vertex_format_add_textcoord");
    // Drops the error left by the 33rd add before the format is ended.
    ClearError();
    int32_t id = static_cast<int32_t>(Real("vertex_format_end"));
    const CVertexFormat* f = VertexFormat_Get(id);
    ASSERT_NE(f, nullptr);
    // The refused element leaves no trace: 32 texture coordinates of 8 bytes make a stride of 256,
    // and bits 0 to 31 are all set.
    EXPECT_EQ(f->ElementCount(), 32);
    EXPECT_EQ(f->stride, 256u);
    EXPECT_EQ(f->elementBits, 0xFFFFFFFFu);
    // The device takes all of them; texture coordinates past the eighth reach no input.
    ASSERT_NE(f->declaration, nullptr);
    EXPECT_EQ(f->declaration->count, 32);
}

// An index counts the earlier elements with the same custom code, not those with the same declared
// usage. Code 6 appears twice (106 and 106) and gets 0, then 1; the earlier 105 is also a blend
// weight but does not push it up. The three elements of code 2 get 0, 1 and 2 although other codes
// lie between them.
TEST_F(FormatTest, DeclarationUsageIndicesCountEarlierElementsOfTheSameUsageCode) {
    // Usage codes 5 and 6 are both blend weights, 7 and 8 both tangents: each code counts on its own.
    int32_t id = MakeFormat({203, 402, 402, 105, 106, 307, 308, 202, 111, 112, 113, 114, 110, 109, 106, 408});
    const CVertexFormat* f = VertexFormat_Get(id);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->declaration, nullptr);
    struct Expect {
        GLDeclType type;
        GLDeclUsage usage;
        uint8_t index;
    } expected[] = {
        {GLDeclType::Float2, GLDeclUsage::Normal, 0},    {GLDeclType::Float4, GLDeclUsage::Colour, 0},
        {GLDeclType::Float4, GLDeclUsage::Colour, 1},    {GLDeclType::Float1, GLDeclUsage::BlendWeight, 0},
        {GLDeclType::Float1, GLDeclUsage::BlendWeight, 0}, {GLDeclType::Float3, GLDeclUsage::Tangent, 0},
        {GLDeclType::Float3, GLDeclUsage::Tangent, 0},   {GLDeclType::Float2, GLDeclUsage::Colour, 2},
        {GLDeclType::Float1, GLDeclUsage::PositionT, 0}, {GLDeclType::Float1, GLDeclUsage::Fog, 0},
        {GLDeclType::Float1, GLDeclUsage::Depth, 0},     {GLDeclType::Float1, GLDeclUsage::Sample, 0},
        {GLDeclType::Float1, GLDeclUsage::TessFactor, 0}, {GLDeclType::Float1, GLDeclUsage::Binormal, 0},
        {GLDeclType::Float1, GLDeclUsage::BlendWeight, 1}, {GLDeclType::Float4, GLDeclUsage::Tangent, 1},
    };
    // Equal counts are required before the loop reads both arrays with one index.
    ASSERT_EQ(f->declaration->count, static_cast<int32_t>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const GLVertexElement& e = f->declaration->elements[i];
        EXPECT_EQ(e.type, expected[i].type) << i;
        EXPECT_EQ(e.usage, expected[i].usage) << i;
        EXPECT_EQ(e.usageIndex, expected[i].index) << i;
        // The declaration takes its offsets from the format's layout, so the two must agree
        // element by element.
        EXPECT_EQ(e.offset, f->elements[i].offset) << i;
    }
    // The batch finds the stride and declaration by the format's id.
    EXPECT_EQ(VertexFormat_Stride(id), static_cast<int32_t>(f->stride));
    EXPECT_EQ(VertexFormat_Declaration(id), f->declaration);
    // An id that names no format gives a stride of 0.
    EXPECT_EQ(VertexFormat_Stride(0x1000009), 0);
}

TEST_F(FormatTest, DeleteArgumentErrorsAreFatal) {
    struct Case {
        std::vector<RValue> args;
        const char* message;
    };
    // A string is refused even though its text reads as a number: the argument is not converted.
    RValue text;
    RValue_SetString(&text, "1");
    std::vector<Case> cases;
    cases.push_back({{}, "vertex_delete_buffer: Illegal argument count"});
    cases.push_back({{text}, "vertex_delete_buffer: Illegal argument type"});
    cases.push_back({{VNum(1), VNum(2)}, "vertex_delete_buffer: Illegal argument count"});
    for (Case& c : cases) {
        std::string error = ErrorOf("vertex_format_delete", std::move(c.args));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The error must also be marked fatal, whichever of the argument checks raised it.
        EXPECT_NE(error.find("FATAL"), std::string::npos) << error;
    }
}

// A position of two floats and a 4-byte colour make a 12-byte vertex, swapped as three groups of
// four bytes.
TEST_F(FormatTest, EndianSwapReversesEveryComponent) {
    int32_t id = MakeFormat({}, {"position", "colour"});
    const CVertexFormat* f = VertexFormat_Get(id);
    std::vector<uint8_t> data(24);
    // Each byte starts out holding its own index, so the result shows where every byte went.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    // Two vertices from byte 12 of a 24-byte block: the second wraps round to the start.
    VertexFormat_EndianSwap(f, data.data(), 2, 12, 24, true);
    // Both halves are swapped exactly once: bytes 12 to 23 by the first vertex, 0 to 11 by the
    // second after the wrap. Without the wrap the first twelve values would still be in ascending
    // order.
    const uint8_t expected[24] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 19, 18, 17, 16, 23, 22, 21, 20};
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), std::vector<uint8_t>(expected, expected + 24));
}

}  // namespace
