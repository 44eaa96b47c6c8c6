// Functions of native shared objects that games call by name: the table of defined functions, loading
// the objects, finding the entry points and calling them with up to 16 reals or strings.
#pragma once
#include <cstdint>
#include <string>

struct RValue;

// The switches (Runner_ExternalCallsDisabled, callsSwitchedOff) and the table are in g_Services.external
// in services/services_state.h.

constexpr int32_t kExternalMaxArguments = 16;
// From this many arguments on, all must be reals.
constexpr int32_t kExternalMaxStringCallArguments = 4;

enum ExternalKind : int32_t { EXTERNAL_REAL = 0, EXTERNAL_STRING = 1 };

// Defines a function of a shared object. The object must lie inside the game folder (never a save
// area, never a file a game wrote: GamePaths_OpenNativeCode judges the opened file, and that open file
// loads), or be a bare system library name such as "libm.so.6" that the system loader finds in its
// own library folders; absolute names and names with ".." are refused; a name ending in ".dll" is also
// looked for with ".so" in its place (External_ResolveLibrary). The object is loaded once per resolved path; the entry
// point is found by its plain name, else by "_name@bytes". argumentKinds holds argumentCount entries
// (0 real, non-zero string). The convention is accepted and not used. Answers the definition index, or
// -1 (refused, not loadable, no entry point, too many arguments, strings beyond 4 arguments). A library
// that does not load is named with the reason on the log and on standard error (Console_Tell); the game's
// output gets "LoadLibraryA failed with error code N".
int32_t External_Define(const char* library, const char* name, int32_t convention, int32_t argumentCount,
                        const int32_t* argumentKinds, bool stringResult);
// Calls a definition. The result becomes real 0 first and stays so when the index is unknown, the count
// differs from the definition's, the object was freed or calls are switched off. Reals pass the value's
// 8 payload bytes as a double whatever its kind; strings pass the text (a pointer value its pointer,
// anything else null). A string result is copied (null gives a string value without a record).
void External_Call(int32_t index, int32_t argumentCount, const RValue* arguments, RValue* result);
// Unloads the object loaded under that name (resolved as External_Define resolves it); its definitions
// stay but call nothing until the object is defined again.
void External_Free(const char* library);
void External_FreeAll();
// Unloads every object and forgets every definition.
void External_DeleteAll();

int32_t External_Count();

// The runtime routines handed to an entry point whose name contains "RegisterCallbacks", in this
// order. They take no lock: a library may call them on the main thread only.
struct ExternalRuntimeCallbacks {
    void* postEventMap;        // (ds_map id, event subtype)
    void* createMapFromPairs;  // (count, key, real, string, ...)
    void* addRealToMap;        // (map, key, real)
    void* addStringToMap;      // (map, key, text)
};
// The runtime's own routines (the asynchronous event list and the map adders); the state starts
// with them.
ExternalRuntimeCallbacks External_RuntimeRoutines();
// Replaces them (tests hand over their own); a null routine stops the hand-over.
void External_SetRuntimeCallbacks(const ExternalRuntimeCallbacks& callbacks);
// The file a library name stands for (see external_call.cpp for the rule); "" when refused.
std::string External_ResolveLibrary(const char* name);
