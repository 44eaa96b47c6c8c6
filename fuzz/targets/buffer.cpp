// Buffers and buffer files. Bytes 0-1 pick the buffer type and alignment, bytes 2-5 an offset; the rest is
// the content: copied in, read back by data types the content itself names, decoded as base64, then
// saved as a file and loaded again at the offset.
#include <cstring>
#include <string>

#include "data/buffer.h"
#include "fuzz_target.h"
#include "platform/memory.h"
#include "script/value.h"

namespace {

IBuffer* MakeBuffer(uint8_t type, uint8_t alignment) {
    int32_t kind = type % 5;
    if (kind == buffer_fast) return new Buffer_Fast(0, alignment);
    return new Buffer_Standard(type & 0x80 ? 16 : 0, kind, alignment);
}

}  // namespace

CL_FUZZ_TARGET(buffer) {
    Fuzz_UseFolders();
    if (size < 6) return 0;
    // Offsets are script arguments, not file content: kept near the content, as a game would pass them.
    int32_t offset;
    memcpy(&offset, data + 2, 4);
    offset %= static_cast<int32_t>(size) + 16;
    const uint8_t* content = data + 6;
    const int32_t length = static_cast<int32_t>(size - 6);

    IBuffer* buffer = MakeBuffer(data[0], data[1]);
    buffer->LoadFromMemory(content, length, 0, length, 0);
    buffer->Seek(0, 0);
    RValue value;
    RValue_SetUndefined(&value);
    for (int32_t i = 0; i < length && i < 256; ++i) {
        const int32_t type = content[i] % 14;
        if (buffer->Read(type, &value) != 0) break;
        RValue_Free(&value);
        RValue_SetUndefined(&value);
    }
    RValue_Free(&value);
    buffer->Seek(0, offset);
    CL_FREE(buffer->ReadString());

    const std::string text(reinterpret_cast<const char*>(content), static_cast<size_t>(length));
    buffer->Base64Decode(text.c_str(), offset, -1);

    Fuzz_WriteSaveFile("fuzz_buffer.bin", content, static_cast<size_t>(length));
    buffer->Load("fuzz_buffer.bin", offset, -1, 0);
    buffer->Load("fuzz_buffer.bin", 0, offset, offset);
    delete buffer;
    return 0;
}
