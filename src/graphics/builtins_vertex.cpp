// The vertex-buffer built-ins: creation, the builder with its checked and unchecked writers, submit,
// freeze and the queries; the family's table and the release-mode switch.
#include "graphics/builtins_vertex.h"

#include <cstring>

#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/shader.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "graphics/vertex_buffer.h"
#include "platform/crt.h"
#include "script/function_table.h"
#include "script/runtime_error.h"

namespace {

// Lets scripts fill a vertex buffer one element at a time, then close it and draw or freeze it. A
// script calls vertex_begin, which takes a format and rewinds the record, then the writers, then
// vertex_end, which commits the format that vertex_submit asks for. Each writer comes as two
// routines sharing one Writer description: the checked one finds its element by type and usage and
// tracks it in writtenBits, the unchecked one appends bytes and counts elements. Both advance the
// same length and vertexCount, and VertexBuilder_SelectRoutines swaps one set for the other by
// name.
void Fatal(const char* message) { Code_RuntimeError(message, true); }

// Whether the first count arguments (all of them without a count) are reals; a missing one is not.
bool AllReals(int32_t argc, const RValue* args, int32_t count = -1) {
    // With no count given the whole call is checked, so a call without arguments passes; the
    // argument count needs its own test.
    if (count < 0) count = argc;
    for (int32_t i = 0; i < count; ++i) {
        if (RValue_Kind(Arg_Value(argc, args, i)) != VALUE_REAL) return false;
    }
    return true;
}

// Reads the real field without looking at the kind, so callers must have run AllReals over this
// argument first.
int32_t IndexOf(const RValue& value) { return Crt_DoubleToInt32(value.val.real); }

// A live, unfrozen buffer at the argument's index, or null.
Buffer_Vertex* OpenableBuffer(int32_t argc, const RValue* args) {
    // Goes through IndexOf, so argument 0 must already be known to be a real.
    Buffer_Vertex* record = VertexBuffer_Get(IndexOf(*Arg_Value(argc, args, 0)));
    return record && !record->frozen ? record : nullptr;
}

// A real argument's own number, infinities and not-a-number included; the unchecked writers read an
// argument of another kind through the helpers.
double Number(int32_t argc, const RValue* args, int32_t i) {
    if (i < argc && RValue_Kind(Arg_Value(argc, args, i)) == VALUE_REAL) return Arg_Value(argc, args, i)->val.real;
    return Arg_Real(argc, args, i);
}
// Vertex data holds 32-bit floats, so the script's double is narrowed here.
float F(int32_t argc, const RValue* args, int32_t i) { return static_cast<float>(Number(argc, args, i)); }

// The colour word of a colour (red in the low byte) and an alpha of 0..1: alpha in the top byte.
uint32_t ColourWord(double colour, double alpha) {
    // Converted through 64 bits, then cut to the low 32, so colours above the int32 range keep
    // their bits.
    const uint32_t c = static_cast<uint32_t>(Crt_DoubleToInt64(colour));
    int32_t a = 0;
    // Not-a-number fails both comparisons and leaves alpha at 0. The fraction is cut, not rounded:
    // 0.5 gives 127.
    if (alpha >= 1.0) a = 255;
    else if (alpha > 0.0) a = static_cast<int32_t>(alpha * 255.0);
    // Red and blue trade places while green stays. Colour 0x102030 with alpha 0.5 becomes
    // 0x7F302010.
    return static_cast<uint32_t>(a) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Keeps the low eight bits instead of clamping: 300 is stored as 44 and 256 as 0.
uint8_t ByteOf(double value) { return static_cast<uint8_t>(Crt_DoubleToInt32(value) & 0xFF); }

// What one writer stores: its element, bytes and values.
struct Writer {
    // The exact argument count, with the buffer index included: a position of x and y needs 3.
    int32_t argc;
    int32_t usage;  // 0: any usage
    int32_t type;
};
// The named writers fix both usage and type, so a kFloat2 texture coordinate in the format is
// never taken for a position.
constexpr Writer kPosition{3, vertex_usage::kPosition, vertex_type::kFloat2};
constexpr Writer kPosition3d{4, vertex_usage::kPosition, vertex_type::kFloat3};
constexpr Writer kColour{3, vertex_usage::kColour, vertex_type::kColour};
// Matches the same element as kColour. In a format with a single colour, a vertex takes either
// vertex_colour or vertex_argb, and the second of them is reported as already written.
constexpr Writer kArgb{2, vertex_usage::kColour, vertex_type::kColour};
constexpr Writer kTexcoord{3, vertex_usage::kTexCoord, vertex_type::kFloat2};
constexpr Writer kNormal{4, vertex_usage::kNormal, vertex_type::kFloat3};
// From here on the usage is 0, so the type alone decides. With a kFloat2 position and a kFloat2
// texture coordinate in the format, two vertex_float2 calls fill them in the order of the element
// list.
constexpr Writer kFloat1{2, 0, vertex_type::kFloat1};
constexpr Writer kFloat2{3, 0, vertex_type::kFloat2};
constexpr Writer kFloat3{4, 0, vertex_type::kFloat3};
constexpr Writer kFloat4{5, 0, vertex_type::kFloat4};
constexpr Writer kUbyte4{5, 0, vertex_type::kUByte4};

// The checked path: every check, then the address of the element in the current vertex (null when
// a check failed and was reported, or the block cannot grow).
uint8_t* CheckedElement(const Writer& w, int32_t argc, const RValue* args) {
    // The order of the checks matters: count and kinds come first because OpenableBuffer reads
    // argument 0 as a real without testing it.
    if (argc != w.argc) {
        Fatal("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    if (!AllReals(argc, args)) {
        Fatal("VERTEX BUILDER: Illegal argument type");
        return nullptr;
    }
    Buffer_Vertex* record = OpenableBuffer(argc, args);
    if (!record) {
        Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    // Set by vertex_begin and cleared by vertex_end, so null means that no build is under way.
    const CVertexFormat* format = record->building;
    if (!format) {
        Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    // Room for the whole vertex; with release-mode writes mixed in, a vertex under way may need it too.
    if (!record->ReserveVertex(format->stride)) return nullptr;
    // Tells the two failures at the end apart: the format has no such element, or it has some and
    // all are written.
    bool found = false;
    for (const SVertexElement& e : format->elements) {
        if (e.type != w.type || (w.usage != 0 && e.usage != w.usage)) continue;
        found = true;
        // An element already written is passed over rather than refused, so a format with several
        // of the same type and usage takes them one call after another.
        if (record->writtenBits & e.bit) continue;
        // The vertex fits: ReserveVertex made room for a whole stride past the length.
        uint8_t* at = record->data + record->length + e.offset;
        // The bit is set before the caller stores the value, so a caller given an address must
        // fill the element.
        record->writtenBits |= e.bit;
        // The last missing element completes the vertex, whatever the order of the calls. Only now
        // does length move, by a whole stride. With an 8-byte position and a 4-byte colour, the
        // colour goes to length + 8 and then length grows by 12; the address was taken before that
        // step and still points into the finished vertex.
        if (record->writtenBits == format->elementBits) {
            record->writtenBits = 0;
            ++record->vertexCount;
            record->length += format->stride;
        }
        return at;
    }
    Fatal(found ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return nullptr;
}

// The unchecked path: the next bytes of the block, in the order the script writes. It trusts the
// order, but never a missing buffer or format, nor writes past the block.
uint8_t* FastElement(const Writer& w, int32_t argc, const RValue* args) {
    // Arg_Int32 is used instead of IndexOf because nothing has checked the argument's kind here.
    Buffer_Vertex* record = VertexBuffer_Get(Arg_Int32(argc, args, 0));
    if (!record || !record->building || !record->data) return nullptr;
    // Only the writer's type is used, for its size; its usage and the format's element list are
    // not consulted.
    const uint32_t size = static_cast<uint32_t>(VertexElement_Size(w.type));
    // Must come before the address is taken, since data and length are read only once there is
    // room.
    if (!record->Reserve(size, record->building->stride)) return nullptr;
    uint8_t* at = record->data + record->length;
    record->length += size;
    // Vertices are counted by calls, not bytes: in a format of three elements, each third write
    // adds one vertex. length has already moved with each element, unlike in the checked path,
    // where it waits for the whole vertex.
    if (++record->elementCounter >= record->elementsPerVertex) {
        record->elementCounter = 0;
        ++record->vertexCount;
    }
    return at;
}

// Reads count arguments starting at first; callers pass 1 to skip the buffer index.
void StoreFloats(uint8_t* at, int32_t argc, const RValue* args, int32_t first, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        float f = F(argc, args, first + i);
        // memcpy sets no alignment demand on the element's address.
        memcpy(at + 4 * i, &f, 4);
    }
}
// Stores the word in the machine's own byte order; on a little-endian machine blue is the first
// byte and alpha the last.
void StoreWord(uint8_t* at, uint32_t word) { memcpy(at, &word, 4); }
// Takes arguments 1 to 4 and puts them in the element in that order, each cut to a byte by ByteOf.
void StoreBytes(uint8_t* at, int32_t argc, const RValue* args) {
    for (int32_t i = 0; i < 4; ++i) at[i] = ByteOf(Arg_Real(argc, args, 1 + i));
}

// The texture of a submit: a live texture id, a page-entry handle, or none.
GLTexture* NamedTexture(int32_t argc, const RValue* args, int32_t i) {
    const int64_t handle = static_cast<int64_t>(Arg_PtrOrInt(argc, args, i));
    if (handle == -1) return nullptr;
    // Table ids are tried before page entries. The range test comes first, as the cast to int32
    // would otherwise turn a large handle into some other id.
    if (handle >= 0 && handle <= INT32_MAX && Texture_Exists(static_cast<int32_t>(handle))) {
        return GRTexture_DeviceTexture(Texture_GetHandle(static_cast<int32_t>(handle)));
    }
    // The entry can outlive its texture, so the texture it names is looked up again before use.
    const TPageEntry* entry = TextureHandle_PageEntry(handle);
    if (!entry || !Texture_Exists(entry->texture)) return nullptr;
    return GRTexture_DeviceTexture(Texture_GetHandle(entry->texture));
}

// A script shader samples its base texture: without one it reads the white texture.
GLTexture* SubmitTexture(int32_t argc, const RValue* args, int32_t i) {
    // Null covers both an explicit -1 and a handle that names nothing live, so both get the white
    // texture under a script shader and stay null without one.
    GLTexture* texture = NamedTexture(argc, args, i);
    if (!texture && Shader_IsApplied()) texture = Graphics_GetWhiteTexture();
    return texture;
}

// The kinds that can carry a texture argument: a handle may arrive as a pointer or an integer,
// which AllReals would refuse.
bool TextureKind(const RValue& value) {
    uint32_t kind = RValue_Kind(&value);
    return kind == VALUE_REAL || kind == VALUE_PTR || kind == VALUE_INT32 || kind == VALUE_INT64;
}

}  // namespace

// ---- creation and deletion ----

CL_BUILTIN(F_VertexCreateBuffer) {
    // Set before the checks, so each early return leaves -1 as the result.
    Result_Real(result, -1.0);
    if (argc != 0) {
        Fatal("vertex_create_buffer: Illegal argument count");
        return;
    }
    Result_Real(result, VertexBuffer_CreateRecord(kVertexBufferDefaultSize));
}

CL_BUILTIN(F_VertexCreateBufferExt) {
    Result_Real(result, -1.0);
    if (argc != 1) {
        Fatal("vertex_create_buffer: Illegal argument count");
        return;
    }
    if (!AllReals(argc, args)) {
        Fatal("vertex_create_buffer: Illegal argument type");
        return;
    }
    // A negative or huge size would wrap to a capacity no block can have.
    const int64_t size = Crt_DoubleToInt64(Arg_Value(argc, args, 0)->val.real);
    // Tested while still 64 bits wide, before the cast to uint32 below can change the value.
    if (size < 0 || size > kVertexBufferMaxBytes) {
        Fatal("vertex_create_buffer: Illegal buffer size");
        return;
    }
    // Small requests are raised to 256 bytes: 100 gives 256, 1000 stays 1000, and 0 is allowed.
    Result_Real(result, VertexBuffer_CreateRecord(size < 256 ? 256u : static_cast<uint32_t>(size)));
}

// The result is -1 on success as well; only the reported error tells a failed delete apart.
CL_BUILTIN(F_VertexDeleteBuffer) {
    Result_Real(result, -1.0);
    if (argc != 1) {
        Fatal("vertex_delete_buffer: Illegal argument count");
        return;
    }
    if (!AllReals(argc, args)) {
        Fatal("vertex_delete_buffer: Illegal argument type");
        return;
    }
    if (!VertexBuffer_Delete(IndexOf(*Arg_Value(argc, args, 0)))) Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

// ---- the builder ----

CL_BUILTIN(F_VertexBegin) {
    if (argc != 2) {
        Fatal("vertex_begin: Illegal argument count");
        return;
    }
    if (!AllReals(argc, args)) {
        Fatal("vertex_begin: Illegal argument type");
        return;
    }
    Buffer_Vertex* record = OpenableBuffer(argc, args);
    if (!record) {
        Fatal("vertex_begin: Illegal vertex buffer specified.");
        return;
    }
    CVertexFormat* format = VertexFormat_Get(IndexOf(*Arg_Value(argc, args, 1)));
    if (!format) {
        Fatal("vertex_create_buffer: Illegal vertex format specified");
        return;
    }
    // Beginning again discards the earlier vertices by rewinding the counters. The block itself is
    // kept, and new writes start over at its first byte.
    record->writtenBits = 0;
    record->length = 0;
    record->vertexCount = 0;
    record->elementCounter = 0;
    // From here the writers accept this record; while it is null, both paths refuse to write.
    record->building = format;
    // Used by the unchecked writers alone, to tell when a vertex is complete.
    record->elementsPerVertex = static_cast<uint32_t>(format->ElementCount());
}

CL_BUILTIN(F_VertexEnd) {
    if (argc != 1) {
        Fatal("vertex_end: Illegal argument count");
        return;
    }
    if (!AllReals(argc, args)) {
        Fatal("vertex_end: Illegal argument type");
        return;
    }
    Buffer_Vertex* record = OpenableBuffer(argc, args);
    if (!record) {
        Fatal("vertex_end: Illegal vertex buffer specified.");
        return;
    }
    // writtenBits goes back to 0 with each completed vertex, so anything else means that a checked
    // write left one unfinished. With a position written and its colour missing, the build stays
    // open and the script can still add the colour.
    if (record->writtenBits != 0) {
        Fatal("vertex_end: Must finish writing vertex before end.");
        return;
    }
    // Hands the format over from the builder to the finished buffer: submit looks at format, and
    // freeze demands that building is null.
    record->format = record->building;
    record->building = nullptr;
}

CL_BUILTIN(F_VertexPosition) {
    if (uint8_t* at = CheckedElement(kPosition, argc, args)) StoreFloats(at, argc, args, 1, 2);
}
CL_BUILTIN(F_VertexPosition3d) {
    if (uint8_t* at = CheckedElement(kPosition3d, argc, args)) StoreFloats(at, argc, args, 1, 3);
}
CL_BUILTIN(F_VertexColour) {
    // CheckedElement has already proved the arguments to be reals, so their fields are read
    // directly.
    if (uint8_t* at = CheckedElement(kColour, argc, args)) StoreWord(at, ColourWord(Arg_Value(argc, args, 1)->val.real, Arg_Value(argc, args, 2)->val.real));
}
CL_BUILTIN(F_VertexArgb) {
    if (uint8_t* at = CheckedElement(kArgb, argc, args)) {
        // The word is stored as given, with no channel swap: 0x7F302010 here equals vertex_colour
        // with 0x102030 and alpha 0.5. The 64-bit conversion matters because an opaque word such
        // as 0xFF000000 is larger than int32 can hold.
        StoreWord(at, static_cast<uint32_t>(Crt_DoubleToInt64(Arg_Value(argc, args, 1)->val.real)));
    }
}
CL_BUILTIN(F_VertexTexcoord) {
    if (uint8_t* at = CheckedElement(kTexcoord, argc, args)) StoreFloats(at, argc, args, 1, 2);
}
CL_BUILTIN(F_VertexNormal) {
    if (uint8_t* at = CheckedElement(kNormal, argc, args)) StoreFloats(at, argc, args, 1, 3);
}
CL_BUILTIN(F_VertexFloat1) {
    if (uint8_t* at = CheckedElement(kFloat1, argc, args)) StoreFloats(at, argc, args, 1, 1);
}
CL_BUILTIN(F_VertexFloat2) {
    if (uint8_t* at = CheckedElement(kFloat2, argc, args)) StoreFloats(at, argc, args, 1, 2);
}
CL_BUILTIN(F_VertexFloat3) {
    if (uint8_t* at = CheckedElement(kFloat3, argc, args)) StoreFloats(at, argc, args, 1, 3);
}
CL_BUILTIN(F_VertexFloat4) {
    if (uint8_t* at = CheckedElement(kFloat4, argc, args)) StoreFloats(at, argc, args, 1, 4);
}
CL_BUILTIN(F_VertexUbyte4) {
    if (uint8_t* at = CheckedElement(kUbyte4, argc, args)) StoreBytes(at, argc, args);
}

// The unchecked writers read their values through the argument helpers, which never read past the
// arguments a call gave.
CL_BUILTIN(F_VertexPositionFast) {
    // A call with too few arguments returns before FastElement, which would otherwise move length
    // and the element counter for a value that was not given. The other unchecked writers do the
    // same; extra arguments are ignored.
    if (argc < 3) return;
    if (uint8_t* at = FastElement(kPosition, argc, args)) StoreFloats(at, argc, args, 1, 2);
}
CL_BUILTIN(F_VertexPosition3dFast) {
    if (argc < 4) return;
    if (uint8_t* at = FastElement(kPosition3d, argc, args)) StoreFloats(at, argc, args, 1, 3);
}
CL_BUILTIN(F_VertexColourFast) {
    if (argc < 3) return;
    if (uint8_t* at = FastElement(kColour, argc, args)) StoreWord(at, ColourWord(Arg_Real(argc, args, 1), Arg_Real(argc, args, 2)));
}
CL_BUILTIN(F_VertexArgbFast) {
    if (argc < 2) return;
    if (uint8_t* at = FastElement(kArgb, argc, args)) StoreWord(at, static_cast<uint32_t>(Crt_DoubleToInt64(Arg_Real(argc, args, 1))));
}
CL_BUILTIN(F_VertexTexcoordFast) {
    if (argc < 3) return;
    if (uint8_t* at = FastElement(kTexcoord, argc, args)) StoreFloats(at, argc, args, 1, 2);
}
CL_BUILTIN(F_VertexNormalFast) {
    if (argc < 4) return;
    if (uint8_t* at = FastElement(kNormal, argc, args)) StoreFloats(at, argc, args, 1, 3);
}
CL_BUILTIN(F_VertexFloat1Fast) {
    if (argc < 2) return;
    if (uint8_t* at = FastElement(kFloat1, argc, args)) StoreFloats(at, argc, args, 1, 1);
}
CL_BUILTIN(F_VertexFloat2Fast) {
    if (argc < 3) return;
    if (uint8_t* at = FastElement(kFloat2, argc, args)) StoreFloats(at, argc, args, 1, 2);
}
CL_BUILTIN(F_VertexFloat3Fast) {
    if (argc < 4) return;
    if (uint8_t* at = FastElement(kFloat3, argc, args)) StoreFloats(at, argc, args, 1, 3);
}
CL_BUILTIN(F_VertexFloat4Fast) {
    if (argc < 5) return;
    if (uint8_t* at = FastElement(kFloat4, argc, args)) StoreFloats(at, argc, args, 1, 4);
}
CL_BUILTIN(F_VertexUbyte4Fast) {
    if (argc < 5) return;
    if (uint8_t* at = FastElement(kUbyte4, argc, args)) StoreBytes(at, argc, args);
}

// ---- submit and freeze ----

CL_BUILTIN(F_VertexSubmit) {
    Result_Real(result, -1.0);
    if (argc != 3) {
        Fatal("vertex_submit: Illegal argument count");
        return;
    }
    // Only the first two must be reals; the texture has its own, wider set of kinds.
    if (!AllReals(argc, args, 2) || !TextureKind(*Arg_Value(argc, args, 2))) {
        Fatal("vertex_submit: Illegal argument type");
        return;
    }
    // Looked up without the frozen test, so a frozen buffer gets through here although the writers
    // refuse it.
    Buffer_Vertex* record = VertexBuffer_Get(IndexOf(*Arg_Value(argc, args, 0)));
    if (!record) {
        Fatal("vertex_submit: Illegal vertex buffer specified.");
        return;
    }
    // The format comes from vertex_end, or from the built-ins that make a vertex buffer out of a
    // binary buffer.
    if (!record->format) {
        Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
        return;
    }
    // Kinds run from 1 to 5; a fraction is converted to an integer before the range test.
    const int32_t kind = IndexOf(*Arg_Value(argc, args, 1));
    if (kind < 1 || kind > 5) {
        Fatal("vertex_submit: Primitive type error.");
        return;
    }
    VertexBuffer_Submit(record, kind, SubmitTexture(argc, args, 2));
}

CL_BUILTIN(F_VertexSubmitFast) {
    Result_Real(result, -1.0);
    if (argc < 3) return;
    // Trusted, but a missing buffer or format and an unknown kind still draw nothing.
    VertexBuffer_Submit(VertexBuffer_Get(Arg_Int32(argc, args, 0)), Arg_Int32(argc, args, 1), SubmitTexture(argc, args, 2));
}

CL_BUILTIN(F_VertexFreeze) {
    Result_Real(result, -1.0);
    if (argc != 1) {
        Fatal("vertex_freeze: Illegal argument count");
        return;
    }
    if (!AllReals(argc, args)) {
        Fatal("vertex_freeze: Illegal argument type");
        return;
    }
    // A buffer that is already frozen is refused too, so a second checked freeze reports an error.
    Buffer_Vertex* record = OpenableBuffer(argc, args);
    if (!record) {
        Fatal("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    // Freezing between vertex_begin and vertex_end is refused, as the format is not committed
    // until the end.
    if (record->building) {
        Fatal("vertex_freeze: must end the vertex builder first");
        return;
    }
    VertexBuffer_Freeze(record);
}

CL_BUILTIN(F_VertexFreezeFast) {
    Result_Real(result, -1.0);
    if (argc < 1) return;
    VertexBuffer_Freeze(VertexBuffer_Get(Arg_Int32(argc, args, 0)));
}

// ---- queries ----

CL_BUILTIN(F_VertexGetNumber) {
    if (argc != 1) {
        Fatal("vertex_get_number: Illegal argument count");
        return;
    }
    if (!AllReals(argc, args)) {
        Fatal("vertex_get_number: Illegal argument type");
        return;
    }
    // Frozen buffers can be asked as well. During a build the count covers the complete vertices
    // so far.
    Buffer_Vertex* record = VertexBuffer_Get(IndexOf(*Arg_Value(argc, args, 0)));
    if (!record) {
        Fatal("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    Result_Real(result, record->vertexCount);
}

CL_BUILTIN(F_VertexGetBufferSize) {
    Buffer_Vertex* record = VertexBuffer_Get(Arg_Int32(argc, args, 0));
    if (!record) {
        Result_Real(result, -1.0);
        KXError("Vertex Buffer index is out of range");
        return;
    }
    // The size of the block, not of the data in it: a 256-byte block with 24 bytes written still
    // answers 256.
    Result_Real(result, record->capacity);
}

// ---- registration and release mode ----

namespace {

// Registered with flag 0, in this order, right after the buffer family.
constexpr BuiltinEntry kVertexBufferFunctions[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1, 0},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1, 0},
    {"vertex_begin", F_VertexBegin, 2, 0},
    {"vertex_end", F_VertexEnd, 1, 0},
    {"vertex_position", F_VertexPosition, 3, 0},
    {"vertex_position_3d", F_VertexPosition3d, 4, 0},
    {"vertex_colour", F_VertexColour, 3, 0},
    {"vertex_argb", F_VertexArgb, 2, 0},
    {"vertex_texcoord", F_VertexTexcoord, 3, 0},
    {"vertex_normal", F_VertexNormal, 4, 0},
    {"vertex_float1", F_VertexFloat1, 2, 0},
    {"vertex_float2", F_VertexFloat2, 3, 0},
    {"vertex_float3", F_VertexFloat3, 4, 0},
    {"vertex_float4", F_VertexFloat4, 5, 0},
    {"vertex_ubyte4", F_VertexUbyte4, 5, 0},
    {"vertex_submit", F_VertexSubmit, 3, 0},
    {"vertex_freeze", F_VertexFreeze, 1, 0},
    {"vertex_get_number", F_VertexGetNumber, 1, 0},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1, 0},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2, 0},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4, 0},
};

// One script name with its two routines; both must take the same arguments in the same order,
// since scripts call them through the same name.
struct RoutinePair {
    const char* name;
    BuiltinRoutine checked;
    BuiltinRoutine fast;
};
// Holds the writers, submit and freeze. Creation, deletion, begin, end and the queries are not
// listed and keep their checks in release mode. Each name must be spelled as in the table above,
// whose rows start out with the checked routines.
constexpr RoutinePair kSwitched[] = {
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

}  // namespace

// The span points at a constant array with static storage, so it stays valid for the whole run.
std::span<const BuiltinEntry> VertexBuffer_BuiltinRows() { return kVertexBufferFunctions; }

// Works in both directions: true puts the checked routines back after an earlier switch to the
// unchecked ones.
void VertexBuilder_SelectRoutines(bool checked) {
    for (const RoutinePair& pair : kSwitched) Code_Function_Replace(pair.name, checked ? pair.checked : pair.fast);
}
