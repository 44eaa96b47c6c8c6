// Copies between vertex buffers and binary buffers: vertex buffers made from a buffer's bytes, and
// buffers made from or filled with a vertex buffer's vertices. Both hold the same little-endian bytes.
#include <bit>
#include <cstring>
#include <string>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "graphics/builtins_vertex.h"
#include "graphics/vertex_buffer.h"
#include "platform/crt.h"
#include "script/runtime_error.h"

namespace {

// Moves vertices between the two kinds of buffer as raw bytes, changing nothing but the byte order
// on big-endian machines. Going in, a new vertex buffer is filled and then committed to a format,
// so it can be submitted without vertex_begin and vertex_end. Going out, the source must be
// unfrozen and have a format, data and at least one vertex, and the byte range is cut to what
// VertexBytes reports. Sizes are worked out in 64 bits and narrowed only after they have been
// limited.
bool AllReals(int32_t argc, const RValue* args) {
    for (int32_t i = 0; i < argc; ++i) {
        if (RValue_Kind(Arg_Value(argc, args, i)) != VALUE_REAL) return false;
    }
    return true;
}

// Reads the real field directly, so the argument count and AllReals must have been checked before.
// buffer_copy_from_vertex_buffer makes no such checks and reads through Arg_Int32 instead.
int32_t Int(int32_t argc, const RValue* args, int32_t i) { return Crt_DoubleToInt32(Arg_Value(argc, args, i)->val.real); }

// Bytes of the complete vertices (never more than were written).
int64_t VertexBytes(const Buffer_Vertex* record) {
    // Needs a committed format. The product can exceed length because the unchecked writers count
    // elements rather than bytes: one vertex_float1 in a format of a single 12-byte element counts
    // as a vertex but adds 4 bytes, so the answer is 4, not 12.
    int64_t bytes = static_cast<int64_t>(record->vertexCount) * record->format->stride;
    return bytes < record->length ? bytes : record->length;
}

// The swap works in place, so it must run once on each copy and on the copy only, never on the
// source.
void SwapIfBigEndian(const CVertexFormat* format, uint8_t* data, int32_t count, int64_t start, int64_t length,
                     bool wraps) {
    // On little-endian machines the call is dropped at compile time, and the casts to void keep
    // the unused parameters from raising warnings.
    if constexpr (std::endian::native == std::endian::big) {
        VertexFormat_EndianSwap(format, data, count, start, length, wraps);
    } else {
        (void)format, (void)data, (void)count, (void)start, (void)length, (void)wraps;
    }
}

// A vertex buffer committed to a format, holding `length` bytes in a block of `capacity` bytes.
Buffer_Vertex* NewVertexBuffer(uint32_t capacity, int32_t* index) {
    *index = VertexBuffer_CreateRecord(capacity);
    // Null when no record could be made; callers test the record, not the index.
    return VertexBuffer_Get(*index);
}

// Leaves the record as a finished build would: format set, no build under way and no vertex half
// written. It touches only the bookkeeping, so the caller must fill the block with length bytes
// itself.
void Commit(Buffer_Vertex* record, CVertexFormat* format, uint32_t length, int32_t vertexCount) {
    record->format = format;
    record->building = nullptr;
    record->writtenBits = 0;
    record->elementCounter = 0;
    record->elementsPerVertex = static_cast<uint32_t>(format->ElementCount());
    record->length = length;
    record->vertexCount = vertexCount;
}

}  // namespace

CL_BUILTIN(F_VertexCreateBufferFromBuffer) {
    Result_Real(result, -1.0);
    // Here the errors are raised with true as the second argument, while the built-ins that copy
    // out of a vertex buffer pass false.
    if (argc != 2) {
        Code_RuntimeError("vertex_create_buffer_from_buffer: Illegal argument count", true);
        return;
    }
    if (!AllReals(argc, args)) {
        Code_RuntimeError("vertex_create_buffer_from_buffer: Illegal argument type", true);
        return;
    }
    IBuffer* buffer = Buffer_Get(Int(argc, args, 0));
    if (!buffer) {
        Code_RuntimeError("vertex_create_buffer_from_buffer: specified buffer doesn't exists", true);
        return;
    }
    CVertexFormat* format = VertexFormat_Get(Int(argc, args, 1));
    if (!format) {
        Code_RuntimeError("vertex_create_buffer_from_buffer: specified vertex format doesn't exist", true);
        return;
    }
    // Takes the bytes in use, not the whole allocation, and limits them to the buffer's size. A
    // buffer without data counts as empty and still yields a vertex buffer, with no vertices.
    int32_t used = buffer->usedSize;
    if (used > buffer->size) used = buffer->size;
    if (used < 0 || !buffer->data) used = 0;
    int32_t index = -1;
    // The block gets at least 256 bytes, the same minimum as in vertex_create_buffer_ext, but
    // length is set from the real number of bytes below.
    Buffer_Vertex* record = NewVertexBuffer(used < 256 ? 256u : static_cast<uint32_t>(used), &index);
    if (!record) {
        Code_RuntimeError("vertex_create_buffer_from_buffer: could not create vertex buffer", true);
        return;
    }
    if (used > 0) memcpy(record->data, buffer->data, static_cast<size_t>(used));
    // A trailing part of a vertex stays in the data but is not counted.
    const int32_t count = format->stride ? static_cast<int32_t>(static_cast<uint32_t>(used) / format->stride) : 0;
    // With 100 bytes in use and a stride of 12, count is 8 and length stays 100, so the last 4
    // bytes belong to no counted vertex.
    Commit(record, format, static_cast<uint32_t>(used), count);
    SwapIfBigEndian(format, record->data, count, 0, used, false);
    // The index replaces -1 only now, when the record is complete.
    Result_Real(result, index);
}

CL_BUILTIN(F_VertexCreateBufferFromBufferExt) {
    Result_Real(result, -1.0);
    if (argc != 4) {
        Code_RuntimeError("vertex_create_buffer_from_buffer_ext: Illegal argument count", true);
        return;
    }
    if (!AllReals(argc, args)) {
        Code_RuntimeError("vertex_create_buffer_from_buffer_ext: Illegal argument type", true);
        return;
    }
    IBuffer* buffer = Buffer_Get(Int(argc, args, 0));
    if (!buffer) {
        Code_RuntimeError("vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists", true);
        return;
    }
    CVertexFormat* format = VertexFormat_Get(Int(argc, args, 1));
    if (!format) {
        Code_RuntimeError("vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist", true);
        return;
    }
    // The source offset is in bytes, while the count is in vertices.
    const int32_t sourceOffset = Int(argc, args, 2);
    const int32_t count = Int(argc, args, 3);
    // A negative count has no length; a length past the limit no block.
    const int64_t length = static_cast<int64_t>(count) * format->stride;
    int32_t index = -1;
    // The limit is tested on the 64-bit product, so a large count cannot wrap round to a small
    // size that would pass.
    Buffer_Vertex* record = count >= 0 && length <= kVertexBufferMaxBytes
                                ? NewVertexBuffer(static_cast<uint32_t>(length), &index)
                                : nullptr;
    if (!record) {
        Code_RuntimeError("vertex_create_buffer_from_buffer_ext: could not create vertex buffer", true);
        return;
    }
    // Bytes the buffer cannot supply stay 0.
    if (length > 0 && buffer->data && buffer->size > 0) {
        // Starts at sourceOffset in the source and at 0 in the new block; a wrapping source is
        // flagged so that the read may run on past its end.
        Buffer_CopyToMemory(record->data, static_cast<int32_t>(length), buffer->data, buffer->size, sourceOffset,
                            static_cast<int32_t>(length), 0, false, buffer->type == buffer_wrap);
    }
    // All the requested vertices are counted, including those whose bytes the source could not
    // supply.
    Commit(record, format, static_cast<uint32_t>(length), count);
    SwapIfBigEndian(format, record->data, count, 0, length, false);
    Result_Real(result, index);
}

namespace {

// The checks the two creators share; the vertex buffer, or null when one failed (reported).
const Buffer_Vertex* CheckedSource(const char* name, int32_t argc, const RValue* args) {
    // Reads arguments 0 and 2 directly, so both callers check the count and the kinds before they
    // come here.
    const Buffer_Vertex* record = VertexBuffer_Get(Int(argc, args, 0));
    std::string prefix(name);
    if (!record) {
        Code_RuntimeError((prefix + ": Specified vertex buffer doesn't exist.").c_str(), false);
        return nullptr;
    }
    if (record->frozen) {
        Code_RuntimeError((prefix + ": Can't create buffer from frozen vertex buffer.").c_str(), false);
        return nullptr;
    }
    // Also guarantees what CreateFrom relies on: a format to take the stride from and a block to
    // read.
    if (record->vertexCount <= 0 || !record->format || !record->data) {
        Code_RuntimeError((prefix + ": Can't create buffer from empty vertex buffer.").c_str(), false);
        return nullptr;
    }
    const int32_t alignment = Int(argc, args, 2);
    // Alignments from 1 to 1024 are accepted, both ends included.
    if (alignment < 1 || alignment > 1024) {
        Code_RuntimeError((prefix + ": Illegal alignment size").c_str(), false);
        return nullptr;
    }
    return record;
}

// A new buffer holding `count` vertices from `first`; its index or -1.
int32_t CreateFrom(const Buffer_Vertex* record, int32_t type, int32_t alignment, int64_t first, int64_t count) {
    // Everything stays in int64 until the range is limited, as vertices times stride may not fit
    // in int32.
    const int64_t stride = record->format->stride;
    const int64_t available = VertexBytes(record);
    int64_t from = first * stride;
    int64_t bytes = count * stride;
    // The start is limited first, so the subtraction on the next line cannot go negative. With a
    // stride of 12 and 100 bytes available, 2 vertices from vertex 8 start at 96, and their 24
    // bytes are cut to 4.
    if (from > available) from = available;
    if (bytes > available - from) bytes = available - from;
    // The new buffer is exactly as large as the limited range, so it holds no padding for vertices
    // that were cut.
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes), type, alignment);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        Code_RuntimeError("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
        // The index is handed back as Buffer_Create gave it, and it becomes the script's result.
        return index;
    }
    if (bytes > 0) {
        Buffer_CopyFromMemory(buffer, record->data, static_cast<int32_t>(available), static_cast<int32_t>(from),
                              static_cast<int32_t>(bytes), 0, false, false, false);
        // Only the new buffer is swapped; the vertex buffer keeps its native order and can still
        // be drawn. The division counts whole vertices, so a cut one at the end is left out.
        SwapIfBigEndian(record->format, buffer->data, static_cast<int32_t>(bytes / stride), 0, buffer->size, false);
    }
    return index;
}

}  // namespace

CL_BUILTIN(F_BufferCreateFromVertexBuffer) {
    Result_Real(result, -1.0);
    if (argc != 3) {
        Code_RuntimeError("buffer_create_from_vertex_buffer: Illegal argument count", false);
        return;
    }
    if (!AllReals(argc, args)) {
        Code_RuntimeError("buffer_create_from_vertex_buffer: Illegal argument type", false);
        return;
    }
    const Buffer_Vertex* record = CheckedSource("buffer_create_from_vertex_buffer", argc, args);
    if (!record) return;
    // Starts at vertex 0 and asks for all of them; the -1 set at the top gives way to the new
    // index.
    Result_Real(result, CreateFrom(record, Int(argc, args, 1), Int(argc, args, 2), 0, record->vertexCount));
}

CL_BUILTIN(F_BufferCreateFromVertexBufferExt) {
    Result_Real(result, -1.0);
    if (argc != 5) {
        Code_RuntimeError("buffer_create_from_vertex_buffer_ext: Illegal argument count", false);
        return;
    }
    if (!AllReals(argc, args)) {
        Code_RuntimeError("buffer_create_from_vertex_buffer_ext: Illegal argument type", false);
        return;
    }
    const Buffer_Vertex* record = CheckedSource("buffer_create_from_vertex_buffer_ext", argc, args);
    if (!record) return;
    const int32_t first = Int(argc, args, 3);
    int32_t count = Int(argc, args, 4);
    if (count <= 0) {
        Code_RuntimeError("buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.", false);
        return;
    }
    // Keeps first within the counted vertices, so the subtraction below leaves at least 1.
    if (first < 0 || first >= record->vertexCount) {
        Code_RuntimeError("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.", false);
        return;
    }
    // Asking for too many is no error: with 10 vertices, 5 from vertex 8 become 2.
    if (count > record->vertexCount - first) count = record->vertexCount - first;
    Result_Real(result, CreateFrom(record, Int(argc, args, 1), Int(argc, args, 2), first, count));
}

CL_BUILTIN(F_BufferCopyFromVertexBuffer) {
    // Argument 0 is the source, 1 the first vertex, 2 the count, 3 the destination buffer and 4
    // the offset in it. No result is set on any path.
    const Buffer_Vertex* record = VertexBuffer_Get(Arg_Int32(argc, args, 0));
    int32_t first = Arg_Int32(argc, args, 1);
    int32_t count = Arg_Int32(argc, args, 2);
    const int32_t destinationIndex = Arg_Int32(argc, args, 3);
    const int32_t destinationOffset = Arg_Int32(argc, args, 4);
    if (!record) {
        Code_RuntimeError("buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index", false);
        return;
    }
    if (record->frozen) {
        Code_RuntimeError("buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.", false);
        return;
    }
    if (record->vertexCount <= 0 || !record->format || !record->data) {
        Code_RuntimeError("buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer.", false);
        return;
    }
    if (count <= 0) {
        Code_RuntimeError("buffer_copy_from_vertex_buffer: Specified number of verts invalid.", false);
        return;
    }
    if (first < 0 || first >= record->vertexCount) {
        Code_RuntimeError("buffer_copy_from_vertex_buffer: Specified start vertex out of range.", false);
        return;
    }
    if (count > record->vertexCount - first) count = record->vertexCount - first;
    // Looked up after the source checks, so a call with both a bad source and a bad destination
    // reports the source.
    IBuffer* destination = Buffer_Get(destinationIndex);
    if (!destination) {
        Code_RuntimeError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index", false);
        return;
    }
    const int64_t stride = record->format->stride;
    const int64_t available = VertexBytes(record);
    const int64_t from = static_cast<int64_t>(first) * stride;
    int64_t bytes = static_cast<int64_t>(count) * stride;
    // Vertices can be counted beyond the bytes written, as VertexBytes allows for; a start past
    // those bytes copies nothing and reports nothing.
    if (from >= available || bytes <= 0) return;
    if (bytes > available - from) bytes = available - from;
    // A wrapping destination is flagged both to the copy and to the swap, so the two treat the end
    // of the buffer alike.
    const bool wraps = destination->type == buffer_wrap;
    const int32_t end =
        Buffer_CopyFromMemory(destination, record->data, static_cast<int32_t>(available), static_cast<int32_t>(from),
                              static_cast<int32_t>(bytes), destinationOffset,
                              destination->type == buffer_grow || destination->size == 0, wraps, false);
    // The copy reports where it ended, and stepping back by bytes gives the place where the swap
    // starts. A negative end skips the swap.
    if (end >= 0) {
        SwapIfBigEndian(record->format, destination->data, count, end - bytes, destination->size, wraps);
    }
}
