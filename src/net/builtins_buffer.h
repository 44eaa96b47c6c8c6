// The asynchronous save and load rows of the "Buffers.." family (their run: net/builtins_runs.h).
#pragma once
#include "script/builtin.h"

CL_BUILTIN(F_BufferSaveAsync);
CL_BUILTIN(F_BufferLoadAsync);
CL_BUILTIN(F_BufferAsyncGroupBegin);
CL_BUILTIN(F_BufferAsyncGroupEnd);
CL_BUILTIN(F_BufferAsyncGroupOption);
