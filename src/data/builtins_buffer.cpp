// The buffer built-ins that need nothing above the data layer: creation and deletion, typed access,
// files, copies, fills, sizes, digests and base64.
#include "data/builtins_buffer.h"

#include <string>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "platform/crt.h"
#include "script/runtime_error.h"

namespace {

// Joins the caller's prefix to the message, so a shared check can name the built-in that failed.
void Report(const char* prefix, const char* message) {
    const std::string text = std::string(prefix) + message;
    Code_RuntimeError(text.c_str(), false);
}

// Any non-null pointer that is not a buffer, for checks that find no buffer.
IBuffer* const kChecked = reinterpret_cast<IBuffer*>(alignof(IBuffer));

// A buffer made empty by buffer_load and buffer_base64_decode takes a slot only once it was filled.
void StoreNew(RValue& result, IBuffer* buffer) {
    // Nothing may create another buffer between these two calls: the slot counts as empty until
    // the store, and a second search would give the same index.
    const int32_t index = Buffer_AllocSlot();
    Buffer_Store(index, buffer);
    Result_Real(result, index);
}

}  // namespace

// Reads the argument as a real without looking at its kind, so the kinds must have been checked
// before.
int32_t BufferArgs_Int(int32_t argc, const RValue* args, int32_t index) { return Crt_DoubleToInt32(Arg_Value(argc, args, index)->val.real); }

// Takes one letter per argument: n wants a real, s a string, and another letter accepts anything,
// so "nn*" means two reals and a value the caller judges itself. The length of the string is also
// the exact argument count. Null means the error is already reported and the caller just returns.
// Without needsBuffer, success gives kChecked, which may be compared with null but must not be
// dereferenced.
IBuffer* BufferArgs_Check(int32_t argc, const RValue* args, const char* kinds, bool needsBuffer, const char* prefix) {
    const int32_t expected = static_cast<int32_t>(std::char_traits<char>::length(kinds));
    if (argc != expected) {
        Report(prefix, "Illegal argument count");
        return nullptr;
    }
    for (int32_t i = 0; i < expected; ++i) {
        const uint32_t kind = RValue_Kind(Arg_Value(argc, args, i));
        if ((kinds[i] == 'n' && kind != VALUE_REAL) || (kinds[i] == 's' && kind != VALUE_STRING)) {
            Report(prefix, "Illegal argument type");
            return nullptr;
        }
    }
    if (!needsBuffer) return kChecked;
    // The buffer index is taken from argument 0, so a built-in that needs a buffer must have it
    // first.
    IBuffer* buffer = Buffer_Get(BufferArgs_Int(argc, args, 0));
    if (!buffer) Report(prefix, "Illegal Buffer Index");
    return buffer;
}

CL_BUILTIN(F_BufferCreate) {
    // Set before the checks, so that an early return answers -1.
    Result_Real(result, -1.0);
    if (!BufferArgs_Check(argc, args, "nnn", false, "buffer_create: ")) return;
    const double size = Arg_Value(argc, args, 0)->val.real;
    const double alignment = Arg_Value(argc, args, 2)->val.real;
    // Tested as a double, before the conversion to 32 bits, so an oversized number is refused by
    // its real value. The negated comparison also catches NaN, which would pass a plain size <
    // 1.0.
    if (!(size >= 1.0) || size > kBufferMaxSize) {
        Code_RuntimeError("buffer_create: Illegal size", false);
        return;
    }
    if (!(alignment >= 1.0 && alignment <= kBufferMaxAlignment)) {
        Code_RuntimeError("buffer_create: Illegal alignment size", false);
        return;
    }
    Result_Real(result, Buffer_Create(BufferArgs_Int(argc, args, 0), BufferArgs_Int(argc, args, 1), BufferArgs_Int(argc, args, 2)));
}

CL_BUILTIN(F_BufferDelete) {
    // Asks for no buffer, so deleting an index that is already empty ends quietly below instead of
    // raising an error.
    if (!BufferArgs_Check(argc, args, "n", false)) return;
    const int32_t index = BufferArgs_Int(argc, args, 0);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return;
    // This is the place that honours inUseCount; Buffer_Delete destroys the buffer without looking
    // at it.
    if (buffer->inUseCount > 0) {
        Code_RuntimeError("Cannot delete buffer, it's in use", false);
        return;
    }
    Buffer_Delete(index);
}

CL_BUILTIN(F_BufferWrite) {
    Result_Real(result, -1.0);
    IBuffer* buffer = BufferArgs_Check(argc, args, "nn*", true);
    if (!buffer) return;
    const int32_t type = BufferArgs_Int(argc, args, 1);
    const uint32_t kind = RValue_Kind(Arg_Value(argc, args, 2));
    const bool number = kind == VALUE_REAL || kind == VALUE_BOOL;
    // buffer_string takes only a string, buffer_text a string or a number, and the other types
    // only a number, where a bool counts as one. Writing 5 as buffer_text passes, writing it as
    // buffer_string does not.
    const bool fits = type == buffer_string ? kind == VALUE_STRING
                      : type == buffer_text ? (kind == VALUE_STRING || number)
                                            : number;
    if (!fits) {
        Code_RuntimeError("Wrong csl type for buffer type", false);
        return;
    }
    Result_Real(result, buffer->Write(type, Arg_Value(argc, args, 2)));
}

CL_BUILTIN(F_BufferRead) {
    IBuffer* buffer = BufferArgs_Check(argc, args, "nn", true);
    if (!buffer) return;
    const int32_t status = buffer->Read(BufferArgs_Int(argc, args, 1), &result);
    // Read reports a place outside the buffer by status -1 together with kBufferOutside in the
    // result. Both are tested, so the same number read with another status reaches the script, and
    // another failure keeps the result Read left.
    if (status == -1 && RValue_Kind(&result) == VALUE_REAL && result.val.real == kBufferOutside) {
        Code_RuntimeError("Attempting to read from outside the buffer, returning 0", false);
        Result_Real(result, 0.0);
    }
}

CL_BUILTIN(F_BufferPoke) {
    // The value must be a real here: unlike buffer_write, a bool or a string is refused.
    IBuffer* buffer = BufferArgs_Check(argc, args, "nnnn", true);
    if (buffer) buffer->Poke(BufferArgs_Int(argc, args, 1), BufferArgs_Int(argc, args, 2), Arg_Value(argc, args, 3));
}

CL_BUILTIN(F_BufferPeek) {
    IBuffer* buffer = BufferArgs_Check(argc, args, "nnn", true);
    if (buffer) buffer->Peek(BufferArgs_Int(argc, args, 1), BufferArgs_Int(argc, args, 2), &result);
}

CL_BUILTIN(F_BufferSeek) {
    Result_Real(result, -1.0);
    IBuffer* buffer = BufferArgs_Check(argc, args, "nnn", true);
    if (buffer) Result_Real(result, buffer->Seek(BufferArgs_Int(argc, args, 1), BufferArgs_Int(argc, args, 2)));
}

// A file that could not carry the written-file mark was not written: the save answers -1.
CL_BUILTIN(F_BufferSave) {
    // Offset 0 and size -1 select the whole buffer. An empty one still writes a file, of no bytes.
    IBuffer* buffer = BufferArgs_Check(argc, args, "ns", true);
    bool unmarked = false;
    if (buffer) buffer->Save(RValue_GetCString(Arg_Value(argc, args, 1)), 0, -1, &unmarked);
    if (unmarked) Result_Real(result, -1);
}

CL_BUILTIN(F_BufferSaveExt) {
    IBuffer* buffer = BufferArgs_Check(argc, args, "nsnn", true);
    bool unmarked = false;
    // The region is clipped, not refused: on a 10 byte buffer, offset 4 and size 20 save the last
    // 6 bytes.
    if (buffer)
        buffer->Save(RValue_GetCString(Arg_Value(argc, args, 1)), BufferArgs_Int(argc, args, 2),
                     BufferArgs_Int(argc, args, 3), &unmarked);
    if (unmarked) Result_Real(result, -1);
}

CL_BUILTIN(F_BufferLoad) {
    Result_Real(result, -1.0);
    if (!BufferArgs_Check(argc, args, "s", false)) return;
    // A buffer of size 0 may grow whatever its type, so the load sizes it to the file. Until
    // StoreNew it belongs to this function, which is why the failure path deletes it.
    IBuffer* buffer = new Buffer_Standard();
    if (!buffer->Load(RValue_GetCString(Arg_Value(argc, args, 0)), 0, -1, 0)) {
        delete buffer;
        Code_RuntimeError("Cannot load buffer file", false);
        return;
    }
    StoreNew(result, buffer);
}

CL_BUILTIN(F_BufferLoadExt) {
    IBuffer* buffer = BufferArgs_Check(argc, args, "nsn", true);
    // Reads the file from its start to its end into the given destination offset. With a 20 byte
    // file and offset 10, a fixed buffer of 16 bytes takes the first 6, while a grow buffer of
    // that size is resized to 30.
    if (buffer) buffer->Load(RValue_GetCString(Arg_Value(argc, args, 1)), 0, -1, BufferArgs_Int(argc, args, 2));
}

CL_BUILTIN(F_BufferLoadPartial) {
    IBuffer* buffer = BufferArgs_Check(argc, args, "nsnnn", true);
    if (buffer) {
        // The numbers are file offset, length and destination offset. The length is cut at the
        // file's end: offset 5 and length 10 in an 8 byte file give 3 bytes.
        buffer->Load(RValue_GetCString(Arg_Value(argc, args, 1)), BufferArgs_Int(argc, args, 2), BufferArgs_Int(argc, args, 3),
                     BufferArgs_Int(argc, args, 4));
    }
}

CL_BUILTIN(F_BufferCopy) {
    // Two buffers are involved and the shared check looks up only argument 0, so both are looked
    // up here.
    if (!BufferArgs_Check(argc, args, "nnnnn", false)) return;
    const int32_t sourceIndex = BufferArgs_Int(argc, args, 0);
    const int32_t destinationIndex = BufferArgs_Int(argc, args, 3);
    IBuffer* source = Buffer_Get(sourceIndex);
    IBuffer* destination = Buffer_Get(destinationIndex);
    if (!source || !destination) {
        Code_RuntimeError("Illegal Source Buffer Index", false);
        return;
    }
    // The copy relies on separate blocks: it uses memcpy, which forbids overlap, and growing the
    // destination can free the block the source pointer refers to.
    if (sourceIndex == destinationIndex) {
        Code_RuntimeError("Source and Destination buffers can't be the same", false);
        return;
    }
    source->Copy(BufferArgs_Int(argc, args, 1), BufferArgs_Int(argc, args, 2), destination, BufferArgs_Int(argc, args, 4));
}

CL_BUILTIN(F_BufferFill) {
    IBuffer* buffer = BufferArgs_Check(argc, args, "nnnnn", true);
    // The script passes type, value, size, but Fill wants the size before the type, hence argument
    // 4 ahead of 2. Stride -1 places elements by the buffer's alignment and true zeroes the gaps:
    // with alignment 4, a one byte value is followed by three zeros.
    if (buffer) buffer->Fill(BufferArgs_Int(argc, args, 1), BufferArgs_Int(argc, args, 4), BufferArgs_Int(argc, args, 2), Arg_Value(argc, args, 3), -1, true);
}

CL_BUILTIN(F_BufferGetSize) {
    Result_Real(result, -1.0);
    IBuffer* buffer = BufferArgs_Check(argc, args, "n", true);
    if (buffer) Result_Real(result, buffer->size);
}

CL_BUILTIN(F_BufferTell) {
    Result_Real(result, -1.0);
    IBuffer* buffer = BufferArgs_Check(argc, args, "n", true);
    if (buffer) Result_Real(result, buffer->position);
}

CL_BUILTIN(F_BufferResize) {
    IBuffer* buffer = BufferArgs_Check(argc, args, "nn", true);
    // A size below 0 or above kBufferMaxSize leaves the buffer as it was. Shrinking can move the
    // position: at 10, a resize to 8 puts it back to 0.
    if (buffer) buffer->Resize(BufferArgs_Int(argc, args, 1));
}

CL_BUILTIN(F_BufferMD5) {
    // Stays the answer when the check fails or the buffer is empty, since MD5 then returns without
    // touching the result.
    Result_String(result, nullptr);
    IBuffer* buffer = BufferArgs_Check(argc, args, "nnn", true);
    if (buffer) buffer->MD5(&result, BufferArgs_Int(argc, args, 1), BufferArgs_Int(argc, args, 2));
}

CL_BUILTIN(F_BufferSHA1) {
    Result_String(result, nullptr);
    IBuffer* buffer = BufferArgs_Check(argc, args, "nnn", true);
    // On a wrap buffer the region runs round the end: with 8 bytes, offset 6 and size 4 digest
    // bytes 6, 7, 0 and 1.
    if (buffer) buffer->SHA1(&result, BufferArgs_Int(argc, args, 1), BufferArgs_Int(argc, args, 2));
}

CL_BUILTIN(F_BufferBase64Encode) {
    Result_Real(result, -1.0);
    IBuffer* buffer = BufferArgs_Check(argc, args, "nnn", true);
    // An empty region gives an empty string, so -1 remains only when the check fails. The region
    // is clipped at the end even on a wrap buffer.
    if (buffer) buffer->Base64Encode(&result, BufferArgs_Int(argc, args, 1), BufferArgs_Int(argc, args, 2));
}

CL_BUILTIN(F_BufferBase64Decode) {
    Result_Real(result, -1.0);
    if (!BufferArgs_Check(argc, args, "s", false)) return;
    IBuffer* buffer = new Buffer_Standard();
    // Fails for text whose decoded size bound exceeds kBufferMaxSize; nothing has taken a slot by
    // then.
    if (!buffer->Base64Decode(RValue_GetCString(Arg_Value(argc, args, 0)), 0, -1)) {
        delete buffer;
        Code_RuntimeError("Cannot load buffer file", false);
        return;
    }
    StoreNew(result, buffer);
}

CL_BUILTIN(F_BufferBase64DecodeExt) {
    IBuffer* buffer = BufferArgs_Check(argc, args, "nsn", true);
    if (buffer) buffer->Base64Decode(RValue_GetCString(Arg_Value(argc, args, 1)), BufferArgs_Int(argc, args, 2), -1);
}

CL_BUILTIN(F_BufferSizeof) {
    Result_Real(result, -1.0);
    // The argument is a data type, not a buffer index, so no buffer is looked up.
    if (BufferArgs_Check(argc, args, "n", false)) Result_Real(result, Buffer_SizeOf(BufferArgs_Int(argc, args, 0)));
}

CL_BUILTIN(F_BufferGetAddress) {
    Result_Pointer(result, nullptr);
    IBuffer* buffer = BufferArgs_Check(argc, args, "n", true, "buffer_get_address: ");
    // Gives the buffer's own block, not a copy. A resize moves the data to a new block, so an
    // address fetched earlier must be fetched again.
    if (buffer) Result_Pointer(result, buffer->data);
}
