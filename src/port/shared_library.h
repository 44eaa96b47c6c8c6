// Shared objects opened by full path (never through the system search path), their symbols by name,
// and the folder of the running executable.
#pragma once
#include <string>

// The opened object, or null; the reason of the last failure is then in SharedLibrary_LastError.
void* SharedLibrary_Open(const char* fullPath);
// The address of an exported symbol, or null.
void* SharedLibrary_Symbol(void* library, const char* name);
void SharedLibrary_Close(void* library);
// The loader's text for the last failure of Open or Symbol on this thread ("" when none).
std::string SharedLibrary_LastError();
// The folder of the running executable without a trailing separator; "" when it cannot be found.
std::string Process_ExecutableFolder();
