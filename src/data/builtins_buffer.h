// The buffer built-ins of the data layer and the argument checks every buffer built-in shares; their rows
// are data runs of the "Buffers.." family (data/builtins_runs.cpp).
#pragma once
#include <cstdint>

#include "script/builtin.h"

class IBuffer;

// The checks of a buffer built-in, in order: the argument count, each argument's kind ('n' a real
// and nothing else, 's' a string, '*' anything), then, with needsBuffer, the buffer of the first
// argument. Each failure is reported as a non-fatal runtime error whose message is prefix followed by
// "Illegal argument count", "Illegal argument type" or "Illegal Buffer Index"; null then.
// Without needsBuffer a passing check gives a non-null marker that is not a buffer.
IBuffer* BufferArgs_Check(int32_t argc, const RValue* args, const char* kinds, bool needsBuffer,
                          const char* prefix = "");
// A checked real argument truncated toward zero (NaN and values out of range give INT32_MIN).
int32_t BufferArgs_Int(int32_t argc, const RValue* args, int32_t index);

CL_BUILTIN(F_BufferCreate);
CL_BUILTIN(F_BufferDelete);
CL_BUILTIN(F_BufferWrite);
CL_BUILTIN(F_BufferRead);
CL_BUILTIN(F_BufferPoke);
CL_BUILTIN(F_BufferPeek);
CL_BUILTIN(F_BufferSeek);
CL_BUILTIN(F_BufferSave);
CL_BUILTIN(F_BufferSaveExt);
CL_BUILTIN(F_BufferLoad);
CL_BUILTIN(F_BufferLoadExt);
CL_BUILTIN(F_BufferLoadPartial);
CL_BUILTIN(F_BufferCopy);
CL_BUILTIN(F_BufferFill);
CL_BUILTIN(F_BufferGetSize);
CL_BUILTIN(F_BufferTell);
CL_BUILTIN(F_BufferResize);
CL_BUILTIN(F_BufferMD5);
CL_BUILTIN(F_BufferSHA1);
CL_BUILTIN(F_BufferBase64Encode);
CL_BUILTIN(F_BufferBase64Decode);
CL_BUILTIN(F_BufferBase64DecodeExt);
CL_BUILTIN(F_BufferSizeof);
CL_BUILTIN(F_BufferGetAddress);
