// Native functions of shared objects: definitions, loading through dlopen and calls through libffi.
#include "services/external_call.h"

#include <dlfcn.h>
#include <ffi.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/async_requests.h"
#include "data/ds_services.h"
#include "platform/console.h"
#include "platform/crt.h"
#include "platform/game_paths.h"
#include "platform/native_code.h"
#include "platform/sandbox.h"
#include "port/shared_library.h"
#include "script/value.h"
#include "services/services_state.h"

namespace {

// Error codes of the load message, as the game's own platform numbered them.
constexpr int32_t kErrorModuleNotFound = 126;
constexpr int32_t kErrorBadFormat = 193;

}  // namespace

struct CExternalFunction {
    std::string path;  // the resolved path
    void* module = nullptr;
    std::string name;
    void* entryPoint = nullptr;
    int32_t decorated = 0;
    int32_t argumentCount = 0;
    int32_t argumentKinds[kExternalMaxArguments] = {};
    int32_t returnKind = 0;
    ffi_type* argumentTypes[kExternalMaxArguments] = {};
    ffi_cif cif{};
};

namespace {

std::vector<CExternalFunction*>& Table() { return g_Services.external.functions; }

bool IsAbsoluteName(const char* name) {
    if (name[0] == '/' || name[0] == '\\') return true;
    return ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') && name[1] == ':';  // drive letter
}

bool HasParentStep(const char* name) {
    const char* part = name;
    for (const char* c = name;; ++c) {
        if (*c == '/' || *c == '\\' || *c == 0) {
            if (c - part == 2 && part[0] == '.' && part[1] == '.') return true;
            if (*c == 0) return false;
            part = c + 1;
        }
    }
}

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// The file inside the game folder that a game's name stands for, or "" with the reason in *why. Never a
// file of a save area (this game's or any other's), even when that lies inside the game folder or is
// reached through a link: a downloaded or written file must not take the place of a shipped library.
// (The file itself is judged again when it is opened for loading, GamePaths_OpenNativeCode.)
std::string ResolveInGameFolder(const char* name, std::string* why) {
    const char* game = GetGameDirectory();
    if (!name || !*name || !game || !*game) {
        *why = "the game has no folder";
        return std::string();
    }
    char path[kLoadSavePathSize];
    LoadSave_ResolveReadPath(path, sizeof path, name);
    // Whether a regular file is there is told without opening it: the file is opened only once it is judged.
    struct stat st;
    if (!StartsWith(path, game) || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = std::string("there is no such file in the game folder ") + game;
        return std::string();
    }
    if (!GamePaths_MayLoadNativeCode(path)) {
        *why = std::string(path) + " lies in a save area";
        return std::string();
    }
    return path;
}

bool HasSeparator(const char* name) { return strchr(name, '/') || strchr(name, '\\'); }

bool EndsWithDll(const char* name) {
    size_t length = strlen(name);
    return length > 4 && strcasecmp(name + length - 4, ".dll") == 0;
}

}  // namespace

// Which file a library name stands for, by one rule:
//   1. the name itself inside the game folder ('\\' or '/' separate folders; the case of each part
//      need not match);
//   2. for a name ending in ".dll", the same name with ".so" in place of ".dll" inside the game folder
//      ("Foo.dll" -> "Foo.so");
//   3. a bare name (no folder part, not ending in ".dll") that is in neither place goes to the system
//      loader's own search of the system library folders ("libm.so.6"), which never looks in the
//      working folder or a save area.
// A file of a save area is never taken in steps 1 and 2.
// Absolute names and names with ".." are refused; the answer is "" for a refused name.
namespace {

std::string ResolveLibrary(const char* name, std::string* why) {
    if (!name || !*name) {
        *why = "no library is named";
        return std::string();
    }
    if (IsAbsoluteName(name) || HasParentStep(name)) {
        *why = "a library is named by its place in the game folder, never by a full path or with \"..\"";
        return std::string();
    }
    std::string path = ResolveInGameFolder(name, why);
    if (path.empty() && EndsWithDll(name)) {
        std::string shared(name, strlen(name) - 4);
        shared += ".so";
        std::string sharedWhy;
        path = ResolveInGameFolder(shared.c_str(), &sharedWhy);
        // The ".so" file is the one a ".dll" name was meant to find.
        if (sharedWhy.find(" lies in a save area") != std::string::npos) *why = sharedWhy;
    }
    if (path.empty() && !HasSeparator(name) && !EndsWithDll(name)) path = name;
    return path;
}

// The line that tells the player which library did not load and why: on the runtime's log and on standard
// error, as a lost file is told. The game's own output gets only the load's error code.
void TellNotLoaded(const std::string& library, const std::string& why) {
    Console_Tell("WARNING: library %s could not be loaded: %s\n", library.c_str(), why.c_str());
}

// Loads the resolved library with the working folder kept (an object's start-up code may change it). A file
// of the game folder is opened once and judged, and that same open file is what loads (NativeCode_Load); a
// bare system name is what the system loader's search finds, judged the same way.
void* LoadModule(const std::string& path, int32_t* errorCode) {
    const bool inGameFolder = path.find('/') != std::string::npos;
    char* folder = getcwd(nullptr, 0);
    std::string why;
    bool refused = false;
    void* module = nullptr;
    // A bare name is planned as the loader would search for it: what it finds, and everything that needs, must
    // come from the allowed places as well.
    module = NativeCode_Load(path.c_str(), inGameFolder, &why, &refused);
    if (folder) {
        if (chdir(folder) != 0) DebugConsole->Output("Could not return to the folder %s\n", folder);
        free(folder);
    }
    if (!module) {
        TellNotLoaded(path, why);
        // A file of the game folder that does not load is not a library; a system name was not found, and a
        // file that may not load is not there for the game.
        *errorCode = inGameFolder && !refused ? kErrorBadFormat : kErrorModuleNotFound;
    }
    return module;
}

}  // namespace

std::string External_ResolveLibrary(const char* name) {
    std::string why;
    return ResolveLibrary(name, &why);
}

namespace {

void* FindModule(const std::string& path) {
    void* module = nullptr;
    for (const CExternalFunction* function : Table()) {
        if (function->path == path) module = function->module;  // the last definition of the path
    }
    return module;
}

void SetReal(RValue* value, double real) {
    RValue_Free(value);
    RValue_SetUndefined(value);
    RValue_InitReal(value, real);
}

// The four routines go in pointer-sized argument registers whichever convention the entry point
// declares: on this platform there is one native convention.
void HandOverCallbacks(void* entryPoint) {
    const ExternalRuntimeCallbacks& callbacks = g_Services.external.callbacks;
    if (!callbacks.postEventMap || !callbacks.createMapFromPairs || !callbacks.addRealToMap ||
        !callbacks.addStringToMap) {
        return;
    }
    ffi_type* types[4] = {&ffi_type_pointer, &ffi_type_pointer, &ffi_type_pointer, &ffi_type_pointer};
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 4, &ffi_type_void, types) != FFI_OK) return;
    void* pointers[4] = {g_Services.external.callbacks.postEventMap, g_Services.external.callbacks.createMapFromPairs, g_Services.external.callbacks.addRealToMap,
                         g_Services.external.callbacks.addStringToMap};
    void* values[4] = {&pointers[0], &pointers[1], &pointers[2], &pointers[3]};
    ffi_call(&cif, FFI_FN(entryPoint), nullptr, values);
}

}  // namespace

int32_t External_Define(const char* library, const char* name, int32_t, int32_t argumentCount,
                        const int32_t* argumentKinds, bool stringResult) {
    if (argumentCount < 0 || argumentCount > kExternalMaxArguments || !name) return -1;
    if (argumentCount > 0 && !argumentKinds) return -1;
    if (argumentCount > kExternalMaxStringCallArguments) {
        for (int32_t i = 0; i < argumentCount; ++i) {
            if (argumentKinds[i] != EXTERNAL_REAL) return -1;
        }
    }

    // A game that another game handed over loads no native code at all, not even the system's libraries.
    if (!GamePaths_NativeCodeAllowed()) {
        OutputConsole->Output("%s was not loaded: a game handed over by another game loads no native code\n",
                              library ? library : "(no library)");
        return -1;
    }
    std::string why;
    std::string path = ResolveLibrary(library, &why);
    void* module = path.empty() ? nullptr : FindModule(path);
    if (!module) {
        int32_t errorCode = kErrorModuleNotFound;
        if (!path.empty()) module = LoadModule(path, &errorCode);
        else TellNotLoaded(library ? library : "(none)", why);
        if (!module) {
            OutputConsole->Output("LoadLibraryA failed with error code %d\n", errorCode);
            return -1;
        }
    }

    auto* function = new CExternalFunction();
    function->path = path;
    function->module = module;
    function->name = name;
    function->entryPoint = dlsym(module, name);
    if (!function->entryPoint) {
        int32_t bytes = 0;
        for (int32_t i = 0; i < argumentCount; ++i) bytes += argumentKinds[i] != EXTERNAL_REAL ? 4 : 8;
        char decorated[1024];
        Crt_Snprintf(decorated, sizeof decorated, "_%s@%d", name, bytes);
        function->entryPoint = dlsym(module, decorated);
        function->decorated = 1;
    }
    if (!function->entryPoint) {
        delete function;  // the module stays loaded, as a later definition may use it
        return -1;
    }
    function->argumentCount = argumentCount;
    for (int32_t i = 0; i < argumentCount; ++i) {
        function->argumentKinds[i] = argumentKinds[i];
        function->argumentTypes[i] = argumentKinds[i] != EXTERNAL_REAL ? &ffi_type_pointer : &ffi_type_double;
    }
    function->returnKind = stringResult ? EXTERNAL_STRING : EXTERNAL_REAL;
    // One native convention on this platform: plain and decorated entry points are called alike.
    ffi_type* returnType = stringResult ? &ffi_type_pointer : &ffi_type_double;
    if (ffi_prep_cif(&function->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(argumentCount), returnType,
                     function->argumentTypes) != FFI_OK) {
        delete function;
        return -1;
    }
    Table().push_back(function);
    int32_t index = static_cast<int32_t>(Table().size()) - 1;
    if (strstr(name, "RegisterCallbacks")) HandOverCallbacks(function->entryPoint);
    return index;
}

void External_Call(int32_t index, int32_t argumentCount, const RValue* arguments, RValue* result) {
    SetReal(result, 0.0);
    if (index < 0 || static_cast<size_t>(index) >= Table().size()) return;
    const CExternalFunction* function = Table()[static_cast<size_t>(index)];
    if (argumentCount != function->argumentCount || !function->module || g_Services.external.callsSwitchedOff) return;
    if (argumentCount > 0 && !arguments) return;

    double reals[kExternalMaxArguments];
    const void* pointers[kExternalMaxArguments];
    void* values[kExternalMaxArguments];
    for (int32_t i = 0; i < argumentCount; ++i) {
        const RValue& argument = arguments[i];
        if (function->argumentKinds[i] != EXTERNAL_REAL) {
            uint32_t kind = RValue_Kind(&argument);
            pointers[i] = kind == VALUE_PTR      ? argument.val.pointer
                          : kind == VALUE_STRING ? RValue_GetCString(&argument)
                                                 : nullptr;
            values[i] = &pointers[i];
        } else {
            memcpy(&reals[i], &argument.val, sizeof(double));  // the payload's bytes, whatever the kind
            values[i] = &reals[i];
        }
    }
    if (function->returnKind == EXTERNAL_STRING) {
        const char* text = nullptr;
        ffi_call(const_cast<ffi_cif*>(&function->cif), FFI_FN(function->entryPoint), &text, values);
        RValue_Free(result);
        RValue_SetUndefined(result);
        if (text) {
            RValue_MakeString(result, text);  // the object keeps its buffer
        } else {
            result->kind = VALUE_STRING;  // a string without a record
        }
    } else {
        double real = 0.0;
        ffi_call(const_cast<ffi_cif*>(&function->cif), FFI_FN(function->entryPoint), &real, values);
        SetReal(result, real);
    }
}

void External_Free(const char* library) {
    std::string path = External_ResolveLibrary(library);
    if (path.empty()) return;
    bool released = false;
    for (CExternalFunction* function : Table()) {
        if (function->path != path || !function->module) continue;
        if (!released) {
            SharedLibrary_Close(function->module);
            released = true;
        }
        function->module = nullptr;
    }
}

void External_FreeAll() {
    for (CExternalFunction* function : Table()) {
        if (function->module) {
            std::string path = function->path;
            void* module = function->module;
            SharedLibrary_Close(module);
            for (CExternalFunction* other : Table()) {
                if (other->path == path) other->module = nullptr;
            }
        }
    }
}

void External_DeleteAll() {
    External_FreeAll();
    for (CExternalFunction* function : Table()) delete function;
    Table().clear();
}

int32_t External_Count() { return static_cast<int32_t>(Table().size()); }

ExternalRuntimeCallbacks External_RuntimeRoutines() {
    return {reinterpret_cast<void*>(&Async_PostEventMap), reinterpret_cast<void*>(&DsMap_CreateFromPairs),
            reinterpret_cast<void*>(&DsMap_AddRealDirect), reinterpret_cast<void*>(&DsMap_AddStringDirect)};
}

void External_SetRuntimeCallbacks(const ExternalRuntimeCallbacks& callbacks) { g_Services.external.callbacks = callbacks; }
