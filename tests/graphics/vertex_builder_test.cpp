// The vertex builder: element order, refusals, growth, the stored bytes, and the unchecked writers
// of release mode, which trust the order but never a missing buffer or format.
#include <cstring>

#include "shell/release_mode.h"
#include "shell/shell_state.h"
#include "vertex_fixture.h"

namespace {

// The tests drive the builder by script function name through Call and Real, then look straight at
// the Buffer_Vertex record, so that a wrong length, count or stored byte shows up directly.
class BuilderTest : public VertexTest {
protected:
    // position_3d, colour, textcoord: stride 24.
    int32_t Format24() { return MakeFormat({}, {"position_3d", "colour", "textcoord"}); }
    // Tests keep the returned pointer across later writes, but read r->data anew at each use,
    // because a write that grows the block changes data and capacity inside the record. The
    // pointer must not be used after its buffer is deleted.
    static const Buffer_Vertex* Record(int32_t index) { return VertexBuffer_Get(index); }
    // Copies four bytes out instead of casting the pointer, so the offset needs no alignment. The
    // offset counts bytes from the start of the block and is not checked: offset + 4 has to stay
    // inside it.
    static float FloatAt(const Buffer_Vertex* r, uint32_t offset) {
        float f;
        memcpy(&f, r->data + offset, 4);
        return f;
    }
    // Reads the bytes in the machine's own order, so the colour words the tests expect assume a
    // little-endian machine.
    static uint32_t WordAt(const Buffer_Vertex* r, uint32_t offset) {
        uint32_t w;
        memcpy(&w, r->data + offset, 4);
        return w;
    }
};

// Writes colour, texcoord, position into a format that lists position, colour, textcoord. A
// checked writer finds its place by the element's type, so the position still ends up at offset 0.
TEST_F(BuilderTest, ElementsInAnyOrderLandAtTheirOffsets) {
    int32_t fmt = Format24();
    int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
    EXPECT_EQ(vb, 0);
    Call("vertex_begin", {VNum(vb), VNum(fmt)});
    Call("vertex_colour", {VNum(vb), VNum(255), VNum(0.5)});
    Call("vertex_texcoord", {VNum(vb), VNum(0.25), VNum(0.75)});
    // Two of the three elements are in, so the vertex does not count yet; the position below
    // completes it.
    EXPECT_EQ(Real("vertex_get_number", {VNum(vb)}), 0);
    Call("vertex_position_3d", {VNum(vb), VNum(1), VNum(2), VNum(3)});
    EXPECT_EQ(LastError(), "");
    const Buffer_Vertex* r = Record(vb);
    EXPECT_EQ(r->vertexCount, 1);
    EXPECT_EQ(r->length, 24u);
    EXPECT_EQ(FloatAt(r, 0), 1.0f);
    // The position's z, two floats in. The position takes bytes 0 to 11, the colour 12 to 15 and
    // the textcoord 16 to 23.
    EXPECT_EQ(FloatAt(r, 8), 3.0f);
    // Red 255 with alpha 0.5: 0x7FFF0000, bytes 00 00 FF 7F.
    EXPECT_EQ(WordAt(r, 12), 0x7FFF0000u);
    EXPECT_EQ(FloatAt(r, 16), 0.25f);
    EXPECT_EQ(FloatAt(r, 20), 0.75f);
    EXPECT_EQ(Real("vertex_end", {VNum(vb)}), 0);
    // vertex_end commits the format to the record and closes the builder, which leaves building
    // null. The record is updated in place, so the pointer fetched before the call still shows it.
    EXPECT_EQ(r->format, VertexFormat_Get(fmt));
    EXPECT_EQ(r->building, nullptr);
}

TEST_F(BuilderTest, StoredValues) {
    // Each format has a single element, so one writer call completes a vertex. The float 1.5 is
    // 0x3FC00000, stored low byte first. vertex_ubyte4 keeps the low eight bits: 256 gives 0 and
    // -1 gives 255. vertex_argb wraps at 2^32: 4294967297 is stored as 1.
    struct Case {
        std::vector<int> customs;
        const char* writer;
        std::vector<double> values;
        // For vertex_colour the bytes run blue, green, red, alpha: 0x0000FF has its red in the low
        // byte, and it lands third. Alpha is clamped to 0..1, scaled by 255 and cut down: 2.0
        // gives 0xFF, -1.0 gives 0, and 0.999 gives 254.745, stored as 0xFE.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{102}, "vertex_float1", {1.5}, {0x00, 0x00, 0xC0, 0x3F}},
        {{201}, "vertex_position", {-2, 0.5}, {0, 0, 0, 0xC0, 0, 0, 0, 0x3F}},
        {{601}, "vertex_ubyte4", {1, 255, 256, -1}, {1, 255, 0, 255}},
        {{502}, "vertex_argb", {4294967295.0 + 2}, {1, 0, 0, 0}},
        {{502}, "vertex_argb", {0x80102030}, {0x30, 0x20, 0x10, 0x80}},
        {{502}, "vertex_colour", {0x0000FF, 2.0}, {0, 0, 0xFF, 0xFF}},
        {{502}, "vertex_colour", {0xFF0000, -1.0}, {0xFF, 0, 0, 0}},
        {{502}, "vertex_colour", {0x00FF00, 0.999}, {0, 0xFF, 0, 0xFE}},
        {{401}, "vertex_float4", {1, 2, 3, 4}, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40}},
    };
    for (const Case& c : cases) {
        int32_t fmt = MakeFormat(c.customs);
        int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
        Call("vertex_begin", {VNum(vb), VNum(fmt)});
        std::vector<RValue> args{VNum(vb)};
        for (double v : c.values) args.push_back(VNum(v));
        // Drops whatever the setup calls reported, so that the check after the call speaks for the
        // writer alone.
        ClearError();
        Call(c.writer, std::move(args));
        EXPECT_EQ(LastError(), "") << c.writer;
        const Buffer_Vertex* r = Record(vb);
        // Stops the test if the write did not complete a vertex, since the bytes compared next
        // would then not be the writer's.
        ASSERT_EQ(r->vertexCount, 1) << c.writer;
        EXPECT_EQ(std::vector<uint8_t>(r->data, r->data + c.bytes.size()), c.bytes) << c.writer;
        Call("vertex_delete_buffer", {VNum(vb)});
        Call("vertex_format_delete", {VNum(fmt)});
    }
}

TEST_F(BuilderTest, CheckedWritersRefuse) {
    int32_t fmt = Format24();
    // With two textcoords in the format, two vertex_texcoord calls fill one each, and it takes a
    // third to be refused.
    int32_t two = MakeFormat({}, {"position_3d", "textcoord", "textcoord"});
    int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
    // Created but not begun, for the case that writes to a buffer with no open builder.
    int32_t idle = static_cast<int32_t>(Real("vertex_create_buffer"));
    RValue text;
    // The string looks like a number, yet the checked writer refuses it by type and does not
    // convert it.
    RValue_SetString(&text, "0");
    struct Case {
        // Runs just before its case to put vb in the state the refusal needs, since the cases
        // share one buffer and leave its builder open.
        std::function<void()> before;
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    std::vector<Case> cases;
    // Captures the ids by value. Cases that need a longer setup call it first from their own
    // lambda.
    auto begin = [=] { Call("vertex_begin", {VNum(vb), VNum(fmt)}); };
    cases.push_back({begin, "vertex_position_3d", {VNum(vb), VNum(1), VNum(2)}, "VERTEX BUILDER: Illegal argument count"});
    cases.push_back({begin, "vertex_position_3d", {VNum(vb), VNum(1), VNum(2), text},
                     "VERTEX BUILDER: Illegal argument type"});
    cases.push_back({begin, "vertex_texcoord", {VNum(99), VNum(0), VNum(0)}, "VERTEX BUILDER: Illegal vertex buffer specified."});
    cases.push_back({begin, "vertex_texcoord", {VNum(-1), VNum(0), VNum(0)}, "VERTEX BUILDER: Illegal vertex buffer specified."});
    cases.push_back({begin, "vertex_texcoord", {VNum(idle), VNum(0), VNum(0)},
                     "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"});
    // The colour and texcoord are still missing, so a second position cannot start a new vertex
    // and counts as a repeat.
    cases.push_back({[=] {
                         begin();
                         Call("vertex_position_3d", {VNum(vb), VNum(0), VNum(0), VNum(0)});
                     },
                     "vertex_position_3d", {VNum(vb), VNum(0), VNum(0), VNum(0)},
                     "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"});
    cases.push_back({begin, "vertex_normal", {VNum(vb), VNum(0), VNum(0), VNum(0)},
                     "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"});
    cases.push_back({begin, "vertex_float4", {VNum(vb), VNum(0), VNum(0), VNum(0), VNum(0)},
                     "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"});
    // Both textcoords are taken and the position is still missing, so the vertex is incomplete and
    // the third texcoord has no free element left to go to.
    cases.push_back({[=] {
                         Call("vertex_begin", {VNum(vb), VNum(two)});
                         Call("vertex_texcoord", {VNum(vb), VNum(1), VNum(2)});
                         Call("vertex_texcoord", {VNum(vb), VNum(3), VNum(4)});
                     },
                     "vertex_texcoord", {VNum(vb), VNum(5), VNum(6)},
                     "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"});
    // Only the position is written, which leaves the vertex incomplete when vertex_end is called.
    cases.push_back({[=] {
                         begin();
                         Call("vertex_position_3d", {VNum(vb), VNum(0), VNum(0), VNum(0)});
                     },
                     "vertex_end", {VNum(vb)}, "vertex_end: Must finish writing vertex before end."});
    cases.push_back({begin, "vertex_begin", {VNum(vb), VNum(5)}, "vertex_create_buffer: Illegal vertex format specified"});
    cases.push_back({begin, "vertex_begin", {VNum(vb)}, "vertex_begin: Illegal argument count"});
    cases.push_back({begin, "vertex_end", {VNum(40)}, "vertex_end: Illegal vertex buffer specified."});
    cases.push_back({begin, "vertex_get_number", {VNum(40)}, "vertex_get_number: specified vertex buffer doesn't exists"});
    cases.push_back({begin, "vertex_delete_buffer", {VNum(40)}, "vertex_delete_buffer: Invalid vertex buffer specified"});
    cases.push_back({begin, "vertex_create_buffer_ext", {VNum(-5)}, "vertex_create_buffer: Illegal buffer size"});
    // 4294967306 would become a legal 10 if it were cut to 32 bits; the refusal shows that the
    // range is tested on the full number.
    cases.push_back({begin, "vertex_create_buffer_ext", {VNum(4294967296.0 + 10)}, "vertex_create_buffer: Illegal buffer size"});
    for (Case& c : cases) {
        c.before();
        const Buffer_Vertex* r = Record(vb);
        // Length, count and bytes are taken after the setup, so what the setup wrote is not held
        // against the refused call.
        const uint32_t length = r->length;
        const int32_t count = r->vertexCount;
        // Copies the block up to its capacity, not its length, because the elements of an
        // unfinished vertex lie beyond length and a stray write there must show too.
        const std::vector<uint8_t> before(r->data, r->data + r->capacity);
        // The arguments are moved out, which is why the loop takes its cases by non-const
        // reference; a case can run once.
        std::string error = ErrorOf(c.name, std::move(c.args));
        // Looks for the message inside the report, which carries more text around it, such as the
        // FATAL checked next.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.message << "\n got: " << error;
        EXPECT_NE(error.find("FATAL"), std::string::npos) << c.message;
        // A refused writer writes nothing.
        EXPECT_EQ(r->length, length) << c.message;
        EXPECT_EQ(r->vertexCount, count) << c.message;
        EXPECT_EQ(std::vector<uint8_t>(r->data, r->data + r->capacity), before) << c.message;
    }
    // vertex_end refused leaves the builder open.
    EXPECT_NE(Record(vb)->building, nullptr);
}

TEST_F(BuilderTest, CapacityGrowsByHalfPlusAStride) {
    int32_t fmt = Format24();
    int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer_ext", {VNum(10)}));
    // A request for 10 bytes still gets 256, the smallest block here, while the 1000 asked for
    // further down is kept as it is.
    EXPECT_EQ(Real("vertex_get_buffer_size", {VNum(vb)}), 256);
    Call("vertex_begin", {VNum(vb), VNum(fmt)});
    // Ten vertices of 24 bytes make 240, which fits in 256, so the block must not grow during the
    // loop.
    for (int i = 0; i < 10; ++i) {
        Call("vertex_position_3d", {VNum(vb), VNum(i), VNum(i), VNum(i)});
        Call("vertex_colour", {VNum(vb), VNum(0), VNum(1)});
        Call("vertex_texcoord", {VNum(vb), VNum(0), VNum(0)});
    }
    EXPECT_EQ(Real("vertex_get_buffer_size", {VNum(vb)}), 256);
    // The first element of the eleventh vertex (length 240) needs 264 bytes.
    Call("vertex_texcoord", {VNum(vb), VNum(0), VNum(0)});
    // Half of 256 is 128, and the stride adds 24: 408 bytes, enough for the 264 needed. Room for
    // the whole vertex is made at its first element.
    EXPECT_EQ(Real("vertex_get_buffer_size", {VNum(vb)}), 256 + 128 + 24);
    EXPECT_EQ(Real("vertex_create_buffer_ext", {VNum(1000)}), vb + 1);
    EXPECT_EQ(Real("vertex_get_buffer_size", {VNum(vb + 1)}), 1000);
    // No buffer has this id, and the size comes back as -1 without a fatal error.
    EXPECT_EQ(Real("vertex_get_buffer_size", {VNum(vb + 2)}), -1);
}

TEST_F(BuilderTest, RebuildingKeepsTheBlockAndTheCommittedFormat) {
    int32_t fmt = MakeFormat({}, {"position"});
    int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
    Call("vertex_begin", {VNum(vb), VNum(fmt)});
    // Three vertices of two floats, 24 bytes, so that the second vertex_begin has a length and a
    // count to reset.
    for (int i = 0; i < 3; ++i) Call("vertex_position", {VNum(vb), VNum(i), VNum(i)});
    Call("vertex_end", {VNum(vb)});
    Call("vertex_begin", {VNum(vb), VNum(fmt)});
    const Buffer_Vertex* r = Record(vb);
    EXPECT_EQ(r->vertexCount, 0);
    EXPECT_EQ(r->length, 0u);
    // The format committed by the first vertex_end stays on the record while the second build is
    // open, before anything is committed again.
    EXPECT_EQ(r->format, VertexFormat_Get(fmt));
    EXPECT_EQ(r->capacity, kVertexBufferDefaultSize);
}

TEST_F(BuilderTest, ReleaseModeSwapsTheRoutines) {
    auto routine = [](const char* name) {
        // Stays -1 if the name is not found, and the lambda then returns null, so a missing
        // function fails the comparison instead of being looked up by a bad id.
        int32_t id = -1;
        Code_Function_Find(name, &id);
        return id >= 0 ? Code_Function_Get(id)->routine : nullptr;
    };
    struct Pair {
        const char* name;
        BuiltinRoutine checked, fast;
    } pairs[] = {
        {"vertex_position", F_VertexPosition, F_VertexPositionFast},
        {"vertex_position_3d", F_VertexPosition3d, F_VertexPosition3dFast},
        {"vertex_colour", F_VertexColour, F_VertexColourFast},
        {"vertex_argb", F_VertexArgb, F_VertexArgbFast},
        {"vertex_texcoord", F_VertexTexcoord, F_VertexTexcoordFast},
        {"vertex_normal", F_VertexNormal, F_VertexNormalFast},
        {"vertex_float1", F_VertexFloat1, F_VertexFloat1Fast},
        {"vertex_float2", F_VertexFloat2, F_VertexFloat2Fast},
        {"vertex_float3", F_VertexFloat3, F_VertexFloat3Fast},
        {"vertex_float4", F_VertexFloat4, F_VertexFloat4Fast},
        {"vertex_ubyte4", F_VertexUbyte4, F_VertexUbyte4Fast},
        {"vertex_submit", F_VertexSubmit, F_VertexSubmitFast},
        {"vertex_freeze", F_VertexFreeze, F_VertexFreezeFast},
    };
    for (const Pair& p : pairs) EXPECT_EQ(routine(p.name), p.checked) << p.name;
    // The argument says whether the routines check: false puts the fast ones in the function
    // table, true brings the checked ones back.
    Runner_SetReleaseMode(false);
    EXPECT_FALSE(g_Shell.run.checkedRoutines);
    for (const Pair& p : pairs) EXPECT_EQ(routine(p.name), p.fast) << p.name;
    // Only these are swapped.
    EXPECT_EQ(routine("vertex_begin"), F_VertexBegin);
    EXPECT_EQ(routine("vertex_end"), F_VertexEnd);
    // Besides testing the way back, this leaves the checked routines in the table when the test
    // ends.
    Runner_SetReleaseMode(true);
    EXPECT_TRUE(g_Shell.run.checkedRoutines);
    for (const Pair& p : pairs) EXPECT_EQ(routine(p.name), p.checked) << p.name;
}

TEST_F(BuilderTest, UncheckedWritersStoreInCallOrder) {
    int32_t fmt = Format24();
    int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer_ext", {VNum(16)}));
    Call("vertex_begin", {VNum(vb), VNum(fmt)});
    // Swaps the writers after vertex_begin: the open builder carries on, and later calls by the
    // same names reach the unchecked writers.
    VertexBuilder_SelectRoutines(false);
    // The texcoord first: its 8 bytes go to offset 0 of the vertex.
    Call("vertex_texcoord", {VNum(vb), VNum(0.5), VNum(0.25)});
    const Buffer_Vertex* r = Record(vb);
    EXPECT_EQ(FloatAt(r, 0), 0.5f);
    EXPECT_EQ(FloatAt(r, 4), 0.25f);
    Call("vertex_colour", {VNum(vb), VNum(0xFF), VNum(1)});
    Call("vertex_position_3d", {VNum(vb), VNum(7), VNum(8), VNum(9)});
    EXPECT_EQ(r->vertexCount, 1);
    EXPECT_EQ(r->length, 24u);
    EXPECT_EQ(r->writtenBits, 0u);
    // Many more vertices than the block holds: it grows, and never past its end.
    for (int i = 0; i < 1000; ++i) Call("vertex_float4", {VNum(vb), VNum(i), VNum(0), VNum(0), VNum(1)});
    // The first vertex's 24 bytes plus 1000 writes of 16. An unchecked write moves the length on
    // by its own size at once, without waiting for a complete vertex.
    EXPECT_EQ(r->length, 24u + 16000u);
    EXPECT_GE(r->capacity, r->length);
    // The x of the last vertex_float4: 24 + 999 * 16 = 16008.
    EXPECT_EQ(FloatAt(r, 24 + 999 * 16), 999.0f);
    // Vertices are counted by elements, not bytes: the format has three, so 1000 writes add 333
    // vertices and leave one element over.
    EXPECT_EQ(r->vertexCount, 1 + 1000 / 3);
    // vertex_end never complains after unchecked writes.
    ClearError();
    // That one left-over element would be an unfinished vertex to the checked writers.
    Call("vertex_end", {VNum(vb)});
    EXPECT_EQ(LastError(), "");
}

TEST_F(BuilderTest, UncheckedRoutinesIgnoreMissingBuffersAndFormats) {
    int32_t fmt = Format24();
    int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
    VertexBuilder_SelectRoutines(false);
    // Cleared once for the whole test; the LastError check at the end covers each call made from
    // here on.
    ClearError();
    // No builder open, buffers that do not exist, a deleted buffer, calls short of arguments.
    Call("vertex_position_3d", {VNum(vb), VNum(1), VNum(2), VNum(3)});
    Call("vertex_position_3d", {VNum(77), VNum(1), VNum(2), VNum(3)});
    Call("vertex_position_3d", {VNum(-3), VNum(1), VNum(2), VNum(3)});
    Call("vertex_texcoord", {VNum(vb)});
    Call("vertex_submit", {VNum(vb), VNum(4), VNum(-1)});
    Call("vertex_submit", {VNum(99), VNum(4), VNum(-1)});
    Call("vertex_freeze", {VNum(vb)});
    Call("vertex_freeze", {VNum(1234)});
    EXPECT_EQ(Record(vb)->length, 0u);
    EXPECT_FALSE(Record(vb)->frozen);
    // A format deleted under an open builder: the writers find no format.
    Call("vertex_begin", {VNum(vb), VNum(fmt)});
    Call("vertex_format_delete", {VNum(fmt)});
    Call("vertex_position_3d", {VNum(vb), VNum(1), VNum(2), VNum(3)});
    // The builder is open but its format is gone, so the position is dropped and the length stays
    // 0.
    EXPECT_EQ(Record(vb)->length, 0u);
    Call("vertex_delete_buffer", {VNum(vb)});
    // The id now names a deleted buffer, and the write is ignored in silence.
    Call("vertex_position_3d", {VNum(vb), VNum(1), VNum(2), VNum(3)});
    EXPECT_EQ(LastError(), "");
}

TEST_F(BuilderTest, SwitchingModesMidVertexStaysInsideTheBlock) {
    int32_t fmt = Format24();
    int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer_ext", {VNum(256)}));
    Call("vertex_begin", {VNum(vb), VNum(fmt)});
    // Checked writes add to the length only when a vertex is complete, so after this position the
    // length is still 0.
    Call("vertex_position_3d", {VNum(vb), VNum(1), VNum(2), VNum(3)});
    // Unchecked writes fill the block to its last byte while a checked vertex is under way...
    VertexBuilder_SelectRoutines(false);
    // 64 floats of 4 bytes fill the 256 exactly, and the last one must fit without growth.
    for (int i = 0; i < 64; ++i) Call("vertex_float1", {VNum(vb), VNum(i)});
    const Buffer_Vertex* r = Record(vb);
    EXPECT_EQ(r->length, 256u);
    EXPECT_EQ(r->capacity, 256u);
    // ...and the checked writer that completes it grows the block first.
    VertexBuilder_SelectRoutines(true);
    ClearError();
    // The colour's place is counted from the current length, 256 + 12 = 268, which lies past the
    // end of the block until it has grown.
    Call("vertex_colour", {VNum(vb), VNum(0xFF), VNum(1)});
    Call("vertex_texcoord", {VNum(vb), VNum(0.5), VNum(0.5)});
    EXPECT_EQ(LastError(), "");
    EXPECT_GE(r->capacity, r->length);
    // The completed vertex adds a full stride, though just two of its elements were written since
    // the switch.
    EXPECT_EQ(r->length, 256u + 24u);
    EXPECT_EQ(WordAt(r, 256 + 12), 0xFFFF0000u);
}

TEST_F(BuilderTest, DeletingAFormatDetachesItsBuffers) {
    int32_t fmt = MakeFormat({}, {"position"});
    int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
    Call("vertex_begin", {VNum(vb), VNum(fmt)});
    Call("vertex_position", {VNum(vb), VNum(1), VNum(2)});
    Call("vertex_end", {VNum(vb)});
    Call("vertex_format_delete", {VNum(fmt)});
    // A new format takes the freed id: the buffer must not take it for its own.
    int32_t other = MakeFormat({}, {"position_3d", "colour"});
    // The test depends on the id being reused; otherwise a buffer that remembered its format by id
    // would go unnoticed.
    EXPECT_EQ(other, fmt);
    EXPECT_EQ(Record(vb)->format, nullptr);
    // With its format detached the buffer counts as unfinished, even though vertex_end was called
    // on it earlier.
    std::string error = ErrorOf("vertex_submit", {VNum(vb), VNum(4), VNum(-1)});
    EXPECT_NE(error.find("vertex_submit: Must finish with vertex_end() before submitting."), std::string::npos) << error;
}

}  // namespace
