// Memory streams with compressed sections: the first byte picks a compressed section, a bitmap behind a
// compressed section, a serialised 32-bit bitmap, or a walk of blocks, texts, numbers and hex text.
#include <cstring>

#include "fuzz_target.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap32.h"
#include "platform/memory.h"
#include "platform/stream.h"

// The stream works on its own copy of the bytes after the first, and stays empty when there are
// none. Each object read from it belongs to this function and is released at once.
CL_FUZZ_TARGET(stream) {
    Fuzz_Start();
    if (size < 1) return 0;
    const size_t length = size - 1;
    CStream stream;
    if (length) {
        void* copy = CL_ALLOC(length);
        memcpy(copy, data + 1, length);
        stream.Attach(copy, static_cast<int64_t>(length));
    }
    switch (data[0] % 4) {
        case 0:
            while (stream.GetPosition() < stream.GetSize()) {
                // The position must move forward on each pass, or a section that consumed nothing
                // would be read forever. The pointer is only compared with null after the delete,
                // never followed.
                int64_t before = stream.GetPosition();
                CStream* section = ZDecompressStream(&stream);
                CStream_Delete(section);
                if (!section || stream.GetPosition() <= before) break;
            }
            break;
        case 1:
            delete CStream_ReadBitmap(&stream);
            break;
        case 2:
            delete CBitmap32::CreateFromStream(&stream);
            break;
        default:
            // Each step reads an integer whose low two bits pick the next read: 6 gives 2, a real.
            // The cap of 64 bounds the walk even if a read leaves the position unchanged.
            for (int step = 0; step < 64 && stream.GetPosition() < stream.GetSize(); ++step) {
                switch (stream.ReadInteger() & 3) {
                    case 0:
                        CStream_Delete(stream.ReadSubStream());
                        break;
                    case 1:
                        CL_FREE(stream.ReadStringAlloc());
                        break;
                    case 2:
                        stream.ReadReal();
                        break;
                    default: {
                        char* text = stream.ReadStringAlloc();
                        CStream other;
                        // The text is freed only after the conversion has read it.
                        if (text) other.ConvertFromHex(text);
                        CL_FREE(text);
                        break;
                    }
                }
            }
            break;
    }
    return 0;
}
