// Copies between vertex buffers and binary buffers: byte-exact against the layout Python's struct
// packs, round trips, ranges, wrapping, and the refusals in their order.
#include <cstdio>

#include "data/buffer.h"
#include "support/test_support.h"
#include "vertex_fixture.h"

namespace {

// Gives each test a finished vertex buffer vb with known contents, and Reference() to build the
// same bytes independently of the builder, so that copies are compared with something the code
// under test did not produce.
class VertexCopy : public VertexTest {
protected:
    // Ten vertices of position_3d, colour, textcoord (stride 24), each value from its index.
    void SetUp() override {
        // Runs first, because the calls below go through the base fixture's helpers.
        VertexTest::SetUp();
        fmt = MakeFormat({}, {"position_3d", "colour", "textcoord"});
        vb = static_cast<int32_t>(Real("vertex_create_buffer"));
        Call("vertex_begin", {VNum(vb), VNum(fmt)});
        for (int i = 0; i < 10; ++i) {
            // Vertex 4, for example, is position (4, 2, -4), colour 0x102034 and texcoord (0.25,
            // 0.75). Halves and sixteenths are exact in a float, so the byte comparison does not
            // hang on rounding.
            Call("vertex_position_3d", {VNum(vb), VNum(i), VNum(i * 0.5), VNum(-i)});
            Call("vertex_colour", {VNum(vb), VNum(0x102030 + i), VNum(0.5)});
            Call("vertex_texcoord", {VNum(vb), VNum(i / 16.0), VNum(1 - i / 16.0)});
        }
        Call("vertex_end", {VNum(vb)});
        // A fatal failure in SetUp keeps the test body from running on a half-built buffer.
        ASSERT_EQ(LastError(), "");
    }
    // The same vertices packed by Python, as bytes.
    static std::vector<uint8_t> Reference() {
        // The '<' in the pack format means little-endian without padding: six fields of 4 bytes,
        // 24 a vertex. The colour swaps its outer bytes and takes alpha 127, which is 0.5 * 255
        // cut down: 0x102030 becomes 0x7F302010.
        const char* program =
            "import struct, sys\n"
            "out = b''\n"
            "for i in range(10):\n"
            "    c = 0x102030 + i\n"
            "    argb = 127 << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16) & 0xFF\n"
            "    out += struct.pack('<fffIff', i, i * 0.5, -i, argb, i / 16.0, 1 - i / 16.0)\n"
            "sys.stdout.write(out.hex())\n";
        int status = -1;
        std::string hex = cltest::RunPython(program, {}, &status);
        // EXPECT rather than ASSERT, because ASSERT can be used only in functions that return
        // void. If Python fails, the callers' comparisons with the result fail as well.
        EXPECT_EQ(status, 0);
        std::vector<uint8_t> bytes;
        // Takes two hex digits for a byte; the i + 1 bound leaves out a lone trailing character.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return bytes;
    }
    // Returns the buffer's whole size, not just the used part, so comparisons also cover the size
    // and the bytes a copy left alone. A missing buffer gives an empty vector.
    static std::vector<uint8_t> Bytes(int32_t buffer) {
        IBuffer* b = Buffer_Get(buffer);
        if (!b) return {};
        return std::vector<uint8_t>(b->data, b->data + b->size);
    }

    int32_t fmt = -1, vb = -1;
};

TEST_F(VertexCopy, BuffersHoldThePackedLayoutAndComeBackAsVertices) {
    const std::vector<uint8_t> reference = Reference();
    // Fatal, because the slices below index into these 240 bytes.
    ASSERT_EQ(reference.size(), 240u);
    EXPECT_EQ(std::vector<uint8_t>(VertexBuffer_Get(vb)->data, VertexBuffer_Get(vb)->data + 240), reference);

    const int32_t whole = static_cast<int32_t>(Real("buffer_create_from_vertex_buffer", {VNum(vb), VNum(0), VNum(1)}));
    ASSERT_GE(whole, 0);
    EXPECT_EQ(Buffer_Get(whole)->size, 240);
    EXPECT_EQ(Bytes(whole), reference);

    // Back into a vertex buffer: the same ten vertices.
    const int32_t again = static_cast<int32_t>(Real("vertex_create_buffer_from_buffer", {VNum(whole), VNum(fmt)}));
    ASSERT_GE(again, 0);
    EXPECT_EQ(Real("vertex_get_number", {VNum(again)}), 10);
    const Buffer_Vertex* r = VertexBuffer_Get(again);
    EXPECT_EQ(r->length, 240u);
    // The 240 bytes land in a block of 256, while the _ext function tested further down makes a
    // block of exactly the size copied.
    EXPECT_EQ(r->capacity, 256u);
    EXPECT_EQ(std::vector<uint8_t>(r->data, r->data + 240), reference);
    // It is committed and closed: it can be copied out again.
    const int32_t twice = static_cast<int32_t>(Real("buffer_create_from_vertex_buffer", {VNum(again), VNum(1), VNum(4)}));
    EXPECT_EQ(Bytes(twice), reference);

    // first and count are what the call asks for, fromVertex and vertices what it should deliver.
    // A count running past the end is cut to what is left: from vertex 8 of 10, five asked gives
    // two.
    struct Range {
        double first, count;
        size_t fromVertex, vertices;
    } ranges[] = {{0, 10, 0, 10}, {3, 4, 3, 4}, {8, 5, 8, 2}, {9, 100, 9, 1}};
    for (const Range& g : ranges) {
        const int32_t part = static_cast<int32_t>(
            Real("buffer_create_from_vertex_buffer_ext", {VNum(vb), VNum(0), VNum(1), VNum(g.first), VNum(g.count)}));
        EXPECT_EQ(Bytes(part), std::vector<uint8_t>(reference.begin() + static_cast<long>(g.fromVertex * 24),
                                                    reference.begin() + static_cast<long>((g.fromVertex + g.vertices) * 24)))
            << g.first << " " << g.count;
    }
}

TEST_F(VertexCopy, CopyIntoExistingBuffers) {
    const std::vector<uint8_t> reference = Reference();
    // first and count are in vertices, offset is in bytes of the destination, and expected is the
    // destination's whole content afterwards.
    struct Case {
        int type;
        int size;
        double first, count, offset;
        std::vector<uint8_t> expected;
    };
    // The bytes of n vertices from vertex v on, at 24 bytes each.
    auto slice = [&](size_t v, size_t n) {
        return std::vector<uint8_t>(reference.begin() + static_cast<long>(v * 24), reference.begin() + static_cast<long>((v + n) * 24));
    };
    std::vector<Case> cases;
    // Start 8, five asked: the two that are left, at offset 4 of a fixed buffer.
    {
        // The 48 copied bytes fill 4 to 51; the zeros on both sides check that nothing else is
        // touched.
        std::vector<uint8_t> e(60, 0);
        std::vector<uint8_t> s = slice(8, 2);
        std::copy(s.begin(), s.end(), e.begin() + 4);
        cases.push_back({buffer_fixed, 60, 8, 5, 4, e});
    }
    // A fixed buffer too small: clipped at its end.
    {
        std::vector<uint8_t> s = slice(0, 1);
        // Two vertices are 48 bytes, but from offset 10 only 20 fit into 30, so the copy stops
        // inside the first vertex. Clipping is not reported as an error.
        cases.push_back({buffer_fixed, 30, 0, 2, 10, {}});
        cases.back().expected.assign(30, 0);
        std::copy(s.begin(), s.begin() + 20, cases.back().expected.begin() + 10);
    }
    // A grow buffer grows to take them.
    cases.push_back({buffer_grow, 8, 1, 3, 0, slice(1, 3)});
    // A wrap buffer wraps round its start.
    {
        std::vector<uint8_t> s = slice(2, 1);
        std::vector<uint8_t> e(16, 0);
        // 24 bytes go round a block of 16 from offset 10, so the last eight overwrite the first
        // eight: byte 16 of the vertex lands on index 10, where byte 0 was. The loop has to run in
        // copy order for the later byte to win.
        for (size_t i = 0; i < 24; ++i) e[(10 + i) % 16] = s[i];
        cases.push_back({buffer_wrap, 16, 2, 1, 10, e});
    }
    for (const Case& c : cases) {
        const int32_t dest = Buffer_Create(c.size, c.type, 1);
        ClearError();
        Call("buffer_copy_from_vertex_buffer", {VNum(vb), VNum(c.first), VNum(c.count), VNum(dest), VNum(c.offset)});
        EXPECT_EQ(LastError(), "") << c.type;
        // For the grow buffer this also fixes the new size: from 8 to exactly 72 bytes, three
        // vertices.
        EXPECT_EQ(Bytes(dest), c.expected) << "type " << c.type << " first " << c.first;
        Buffer_Delete(dest);
    }
}

TEST_F(VertexCopy, VertexBuffersFromBufferRanges) {
    const std::vector<uint8_t> reference = Reference();
    const int32_t source = Buffer_Create(240, buffer_wrap, 1);
    memcpy(Buffer_Get(source)->data, reference.data(), 240);
    // memcpy goes past the buffer's own writing functions, so the used size is set by hand.
    Buffer_Get(source)->usedSize = 240;
    // offset is in bytes and count in vertices, so 216 is the start of vertex 9.
    struct Case {
        double offset, count;
        std::vector<uint8_t> expected;
    };
    // Vertex 9 followed by vertex 0: what two vertices read from offset 216 give when the source
    // wraps at 240.
    std::vector<uint8_t> wrapped(reference.begin() + 216, reference.end());
    wrapped.insert(wrapped.end(), reference.begin(), reference.begin() + 24);
    Case cases[] = {
        {24, 2, std::vector<uint8_t>(reference.begin() + 24, reference.begin() + 72)},
        {216, 2, wrapped},  // the wrap buffer goes round to its start
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        const int32_t v = static_cast<int32_t>(
            Real("vertex_create_buffer_from_buffer_ext", {VNum(source), VNum(fmt), VNum(c.offset), VNum(c.count)}));
        ASSERT_GE(v, 0) << c.offset;
        const Buffer_Vertex* r = VertexBuffer_Get(v);
        // The block is exactly as large as the vertices asked for, down to 0 for a count of 0,
        // with no minimum size.
        EXPECT_EQ(r->capacity, c.expected.size());
        EXPECT_EQ(r->length, c.expected.size());
        EXPECT_EQ(r->vertexCount, static_cast<int32_t>(c.count));
        EXPECT_EQ(std::vector<uint8_t>(r->data, r->data + r->length), c.expected) << c.offset;
    }
    // A fixed source clipped at its end: the bytes it cannot supply stay 0.
    const int32_t fixed = Buffer_Create(240, buffer_fixed, 1);
    memcpy(Buffer_Get(fixed)->data, reference.data(), 240);
    const int32_t v = static_cast<int32_t>(
        Real("vertex_create_buffer_from_buffer_ext", {VNum(fixed), VNum(fmt), VNum(216), VNum(2)}));
    std::vector<uint8_t> clipped(reference.begin() + 216, reference.end());
    // 24 bytes are left in the source after offset 216; the second vertex's 24 are zeros, yet the
    // block still has its full 48.
    clipped.resize(48, 0);
    EXPECT_EQ(std::vector<uint8_t>(VertexBuffer_Get(v)->data, VertexBuffer_Get(v)->data + 48), clipped);
    // A negative count has no length.
    std::string error = ErrorOf("vertex_create_buffer_from_buffer_ext", {VNum(fixed), VNum(fmt), VNum(0), VNum(-1)});
    EXPECT_NE(error.find("vertex_create_buffer_from_buffer_ext: could not create vertex buffer"), std::string::npos) << error;
}

TEST_F(VertexCopy, RefusalsInTheirOrder) {
    // Created but not built, so it has no vertices to copy.
    const int32_t empty = static_cast<int32_t>(Real("vertex_create_buffer"));
    const int32_t buffer = Buffer_Create(16, buffer_fixed, 1);
    // Several cases carry more than one bad argument to fix which check comes first. With count 0
    // and destination 77, which does not exist, the count is reported; with start 10 of 10
    // vertices and the same destination, the start is. Changing the order of the checks breaks
    // these cases.
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;
        bool fatal;
    } cases[] = {
        {"buffer_create_from_vertex_buffer", {static_cast<double>(vb), 0}, "buffer_create_from_vertex_buffer: Illegal argument count", false},
        {"buffer_create_from_vertex_buffer", {40, 0, 1}, "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.", false},
        {"buffer_create_from_vertex_buffer", {static_cast<double>(empty), 0, 0},
         "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.", false},
        {"buffer_create_from_vertex_buffer", {static_cast<double>(vb), 0, 1025}, "buffer_create_from_vertex_buffer: Illegal alignment size", false},
        {"buffer_create_from_vertex_buffer_ext", {static_cast<double>(vb), 0, 0, -5, 0},
         "buffer_create_from_vertex_buffer_ext: Illegal alignment size", false},
        {"buffer_create_from_vertex_buffer_ext", {static_cast<double>(vb), 0, 1, 0, 0},
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.", false},
        {"buffer_create_from_vertex_buffer_ext", {static_cast<double>(vb), 0, 1, 10, 1},
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.", false},
        {"buffer_create_from_vertex_buffer_ext", {static_cast<double>(vb), 0, 1, -1, 1},
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.", false},
        {"buffer_copy_from_vertex_buffer", {99, 0, 1, 0, 0}, "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index", false},
        {"buffer_copy_from_vertex_buffer", {static_cast<double>(empty), 0, 1, 0, 0},
         "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer.", false},
        {"buffer_copy_from_vertex_buffer", {static_cast<double>(vb), 0, 0, 77, 0},
         "buffer_copy_from_vertex_buffer: Specified number of verts invalid.", false},
        {"buffer_copy_from_vertex_buffer", {static_cast<double>(vb), 10, 1, 77, 0},
         "buffer_copy_from_vertex_buffer: Specified start vertex out of range.", false},
        {"buffer_copy_from_vertex_buffer", {static_cast<double>(vb), 0, 1, 77, 0},
         "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index", false},
        {"vertex_create_buffer_from_buffer", {static_cast<double>(buffer)}, "vertex_create_buffer_from_buffer: Illegal argument count", true},
        {"vertex_create_buffer_from_buffer", {77, static_cast<double>(fmt)}, "vertex_create_buffer_from_buffer: specified buffer doesn't exists", true},
        {"vertex_create_buffer_from_buffer", {static_cast<double>(buffer), 3},
         "vertex_create_buffer_from_buffer: specified vertex format doesn't exist", true},
        {"vertex_create_buffer_from_buffer_ext", {77, static_cast<double>(fmt), 0, 1},
         "vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists", true},
        {"vertex_create_buffer_from_buffer_ext", {static_cast<double>(buffer), 0x1000007, 0, 1},
         "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist", true},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(VNum(a));
        std::string error = ErrorOf(c.name, std::move(args));
        EXPECT_NE(error.find(c.message), std::string::npos) << c.message << "\n got: " << error;
        // Compares both ways: the buffer_ functions must report without FATAL, and the
        // vertex_create_ functions must report with it.
        EXPECT_EQ(error.find("FATAL") != std::string::npos, c.fatal) << c.message;
    }
}

}  // namespace
