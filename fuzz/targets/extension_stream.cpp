// The stream form of an extension file record (with its function and constant records), from the
// input's bytes.
#include "fuzz_target.h"
#include "platform/stream.h"
#include "services/extension.h"

CL_FUZZ_TARGET(extension_stream) {
    CStream stream;
    if (size) stream.Write(data, static_cast<int64_t>(size));
    stream.SetPosition(0);
    CExtensionFile file;
    Extension_LoadFile(&stream, &file);
    return 0;
}
