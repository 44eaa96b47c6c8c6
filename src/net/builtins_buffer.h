// The "Buffers.." family: its table and registration sit here, with the asynchronous rows, because
// the highest of its routines (the asynchronous saves and loads) belong to the network layer.
#pragma once
#include "script/builtin.h"

CL_BUILTIN(F_BufferSaveAsync);
CL_BUILTIN(F_BufferLoadAsync);
CL_BUILTIN(F_BufferAsyncGroupBegin);
CL_BUILTIN(F_BufferAsyncGroupEnd);
CL_BUILTIN(F_BufferAsyncGroupOption);

// Registers the buffer built-ins in their order.
void Function_Buffer_Init();
