// Extension packages: the EXTN chunk reader, preparing the packages (constants, native definitions,
// the call tables), name and argument-count look-ups for the code loader, calls by function id and
// the functions run at game start and end.
#include "services/extension.h"

#include <cstring>
#include <string>

#include "data/game_file.h"
#include "platform/console.h"
#include "platform/crt.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "platform/stream.h"
#include "script/constants.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "script/script.h"
#include "script/script_state.h"
#include "script/value.h"
#include "services/external_call.h"
#include "services/services_state.h"

namespace {

// Holds the extension packages and the tables that calls go through, all in one shared state.
// Extension_Load parses the chunk into packages, Extension_Prepare then builds tables indexed by
// function id, and only after that can calls and the init and final functions reach a native
// definition. The tables point into the packages, so a package's file and function vectors must
// not be resized once prepared. The stream readers are a second way to fill the same records, and
// the only one here that fills constants. A failed load leaves no packages behind.
ServicesExtensionState& State() { return g_Services.extension; }

// The package that takes part in nothing on this platform.
constexpr const char* kExcludedPackage = "KuvoWorks";

// Each of the three headers ends in the count of words that follow it: files at byte 12, functions
// at byte 16, argument types at byte 20.
constexpr uint32_t kPackageHeaderBytes = 16;   // name, two further texts, file count
constexpr uint32_t kFileHeaderBytes = 20;      // file name, final, init, kind, function count
constexpr uint32_t kFunctionHeaderBytes = 24;  // name, id, convention, result type, external name, argc

// A record of `fixed` bytes followed by `count` words at a file offset; null when it does not fit.
const uint8_t* Record(uint32_t offset, uint32_t fixed, uint32_t count) {
    // The size is worked out in 64 bits because the count comes from the file. In 32 bits a count
    // of 0x40000000 times 4 would wrap to 0 and the record would pass as its header alone; here it
    // exceeds UINT32_MAX and is refused.
    const uint64_t bytes = uint64_t{fixed} + uint64_t{count} * 4;
    if (offset == 0 || bytes > UINT32_MAX) return nullptr;
    return GameFile_Bytes(offset, static_cast<uint32_t>(bytes));
}

// The text a string reference names (0: none, read as empty).
bool ReadText(const uint8_t* field, std::string* out) {
    const char* text = nullptr;
    // False means the reference could not be resolved. Having no text is a success that empties
    // the output.
    if (!GameFile_Text(LE_ReadU32(field), &text)) return false;
    out->assign(text ? text : "");
    return true;
}

// Reads the record twice: the header alone gives the argument count, then the whole length is
// checked before a type is read. A function offset of 0 fails here, unlike a file offset of 0 in a
// package.
bool ReadFunction(uint32_t offset, CExtensionFunction* function) {
    const uint8_t* head = Record(offset, kFunctionHeaderBytes, 0);
    if (!head) return false;
    const int32_t argc = static_cast<int32_t>(LE_ReadU32(head + 20));
    // A negative count has no types stored behind it, so -1 gives a record of just 24 bytes.
    // ArgumentCount below still keeps the -1.
    const uint32_t stored = argc > 0 ? static_cast<uint32_t>(argc) : 0;
    const uint8_t* record = Record(offset, kFunctionHeaderBytes, stored);
    if (!record || !ReadText(record, &function->Name) || !ReadText(record + 16, &function->ExternalName)) return false;
    function->Id = static_cast<int32_t>(LE_ReadU32(record + 4));
    // The id indexes the call tables: a negative or huge one would write outside them or make them
    // gigabytes long.
    if (function->Id < 0 || function->Id > kExtensionMaxFunctionId) return false;
    function->Convention = static_cast<int32_t>(LE_ReadU32(record + 8));
    function->ReturnType = static_cast<int32_t>(LE_ReadU32(record + 12));
    function->ArgumentCount = argc;
    // Only the first 16 types are kept; a longer list is stepped over.
    for (uint32_t i = 0; i < stored && i < kExtensionMaxArgumentTypes; ++i) {
        function->ArgumentTypes[i] = static_cast<int32_t>(LE_ReadU32(record + kFunctionHeaderBytes + 4 * i));
    }
    return true;
}

bool ReadFile(uint32_t offset, uint32_t packageIndex, uint32_t fileIndex, CExtensionFile* file) {
    const uint8_t* head = Record(offset, kFileHeaderBytes, 0);
    const uint32_t count = head ? LE_ReadU32(head + 16) : 0;
    const uint8_t* record = head ? Record(offset, kFileHeaderBytes, count) : nullptr;
    // The final function's name comes before the init function's in the chunk, while the stream
    // form has them the other way round.
    if (!record || !ReadText(record, &file->FileName) || !ReadText(record + 4, &file->FinalFunction) ||
        !ReadText(record + 8, &file->InitFunction)) {
        GameFile_Damaged("extension package %u's file %u lies outside the file", packageIndex, fileIndex);
        return false;
    }
    file->Kind = static_cast<int32_t>(LE_ReadU32(record + 12));
    // Record has already shown that the file holds this many offset words, so a damaged count
    // cannot ask for more entries than the file has words.
    file->Functions.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        if (!ReadFunction(LE_ReadU32(record + kFileHeaderBytes + 4 * k), &file->Functions[k])) {
            GameFile_Damaged("extension package %u's file %u: function %u lies outside the file or has an id "
                             "outside 0..%d", packageIndex, fileIndex, k, kExtensionMaxFunctionId);
            return false;
        }
    }
    return true;
}

// Reads the header, then the files in order. The first damaged file ends the read, and
// Extension_Load then drops the whole chunk, including packages read before it.
bool ReadPackage(uint32_t offset, uint32_t index, CExtensionPackage* package) {
    const uint8_t* head = Record(offset, kPackageHeaderBytes, 0);
    const uint32_t count = head ? LE_ReadU32(head + 12) : 0;
    const uint8_t* record = head ? Record(offset, kPackageHeaderBytes, count) : nullptr;
    if (!record || !ReadText(record, &package->Name) || !ReadText(record + 4, &package->Further[0]) ||
        !ReadText(record + 8, &package->Further[1])) {
        GameFile_Damaged("extension package %u lies outside the file", index);
        return false;
    }
    package->Files.resize(count);
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t fileOffset = LE_ReadU32(record + kPackageHeaderBytes + 4 * j);
        if (fileOffset == 0) continue;  // the slot keeps an empty file
        if (!ReadFile(fileOffset, index, j, &package->Files[j])) return false;
    }
    return true;
}

// Sizes the tables so that an id is its own index: a highest id of 7 gives 8 entries. An id that
// no function claims keeps the native kind with definition -1. Because assign overwrites, nothing
// of earlier tables remains.
void ResetTables(int32_t maxId) {
    ServicesExtensionState& state = State();
    const size_t entries = static_cast<size_t>(maxId) + 1;
    state.MaxFunctionId = maxId;
    state.callKinds.assign(entries, EXTENSION_CALL_NATIVE);
    state.definitions.assign(entries, -1);
    state.functions.assign(entries, nullptr);
    state.scriptSlots.assign(entries, 0);
}

// Calls by the table entry of an index known to lie inside the tables.
bool CallEntry(int32_t index, int32_t argumentCount, RValue* arguments, RValue* result) {
    const size_t at = static_cast<size_t>(index);
    // A function without a platform form counts as a successful call and leaves the result as the
    // caller set it. A kind without a case here returns false. The index is not checked again, so
    // callers have to do it first.
    switch (State().callKinds[at]) {
        case EXTENSION_CALL_NATIVE:
            External_Call(State().definitions[at], argumentCount, arguments, result);
            return true;
        case EXTENSION_CALL_NONE:
            return true;
        default:
            return false;
    }
}

// Runs the named init or final function of each file, in package and file order. A name is looked
// up as a script first, then among the functions of the same package. The first failure returns
// false, and the files and packages after it are not run.
bool RunFunctions(bool init) {
    for (const std::unique_ptr<CExtensionPackage>& package : State().packages) {
        if (!package) continue;
        for (const CExtensionFile& file : package->Files) {
            const std::string& name = init ? file.InitFunction : file.FinalFunction;
            if (name.empty()) continue;
            // The script needs an instance to run on, and this one serves as both self and other.
            // Failures below set ok and do not return, so that the result is freed and the
            // instance deleted on every path.
            auto* temporary = new CInstance(0.0f, 0.0f, 0, 0, false);
            RValue result{};
            bool ok = true;
            const int32_t script = Script_Find(name.c_str());
            if (script >= 0) {
                // An error the script raises is reported where it happens: one the player ignores (or a
                // non-fatal one without a dialog) lets the script and the start go on. A fatal error, or
                // the player's abort, has ended the game: no room starts after it.
                if (!Script_Call(script, temporary, temporary, 0, &result, nullptr)) {
                    // A copy: showing the error replaces the record that holds the text.
                    const RValueString* last = g_Script.errors.Code_ErrorLast;
                    const std::string text = last && last->text ? last->text : "";
                    Code_ShowError(text.c_str(), true);
                    ok = false;
                } else if (g_Script.errors.errorsFinal) {
                    ok = false;
                }
            } else {
                const CExtensionFunction* found = nullptr;
                for (const CExtensionFile& other : package->Files) {
                    for (const CExtensionFunction& function : other.Functions) {
                        // The loops run on after a match, and the test on found makes the first
                        // one count. The name compared is the script-side one, not the external
                        // name.
                        if (!found && function.Name == name) found = &function;
                    }
                }
                if (!found) {
                    char message[1024];
                    Crt_Snprintf(message, sizeof message,
                                 init ? "Could not locate initialization function %s"
                                      : "Could not locate finalization function %s",
                                 name.c_str());
                    Code_ShowError(message, true);
                    ok = false;
                } else {
                    // The id is already a table index, so this calls Extension_CallFunction
                    // directly, without the base that Extension_CallByFunctionId takes off.
                    Extension_CallFunction(found->Id, 0, nullptr, &result);
                }
            }
            RValue_Free(&result);
            delete temporary;
            if (!ok) return false;
        }
    }
    return true;
}

// ---- The stream form ----

std::string StreamText(CStream* stream) {
    // The stream hands over an allocated buffer, which is copied and then released here. Null
    // reads as empty text.
    char* text = stream->ReadStringAlloc();
    std::string out = text ? text : "";
    if (text) CL_FREE(text);
    return out;
}

int64_t BytesLeft(CStream* stream) {
    const int64_t left = stream->GetSize() - stream->GetPosition();
    // A position past the end counts as nothing left, which keeps the count test in StreamCount
    // from working with a negative number.
    return left > 0 ? left : 0;
}

// A record count: every record takes at least its version word, so a count the stream cannot hold
// is damage, never an allocation.
bool StreamCount(CStream* stream, int32_t* count) {
    *count = stream->ReadInteger();
    // The bytes left are measured after the count word itself has been read. With 40 left, a count
    // of 10 passes and 11 is refused.
    return *count >= 0 && *count <= BytesLeft(stream) / 4;
}

}  // namespace

// A wrong version word returns before the constant is touched, though the stream has already moved
// past that word.
bool Extension_LoadConstant(CStream* stream, CExtensionConstant* constant) {
    if (stream->ReadInteger() != kExtensionStreamVersion) return false;
    constant->Name = StreamText(stream);
    constant->Value = StreamText(stream);
    return true;
}

bool Extension_LoadFunction(CStream* stream, CExtensionFunction* function) {
    if (stream->ReadInteger() != kExtensionStreamVersion) return false;
    // Starts from a copy so that fields the stream does not carry keep their values, and so that a
    // refused record leaves the caller's function as it was.
    CExtensionFunction read = *function;
    read.Name = StreamText(stream);
    read.ExternalName = StreamText(stream);
    read.Convention = stream->ReadInteger();
    read.Id = stream->ReadInteger();
    read.ArgumentCount = stream->ReadInteger();
    // The stream stores every type slot whatever the argument count is, so all must be read to
    // stay in step. The chunk form stores only as many as there are arguments.
    for (int32_t& type : read.ArgumentTypes) type = stream->ReadInteger();
    stream->ReadInteger();  // a seventeenth type word, which the result type replaces
    read.ReturnType = stream->ReadInteger();
    // The id indexes the call tables, bounded as the chunk reader bounds it.
    if (read.Id < 0 || read.Id > kExtensionMaxFunctionId) return false;
    // An unknown result type turns into a real here, while the chunk reader keeps the stored word.
    // Both end up alike, since Extension_Prepare only asks whether the type is the string one.
    if (read.ReturnType != kExtensionTypeString && read.ReturnType != kExtensionTypeReal) {
        read.ReturnType = kExtensionTypeReal;
    }
    *function = std::move(read);
    return true;
}

// Functions come first, then constants, each list behind its own count. Everything is gathered in
// a local record and moved out at the end, so a failure halfway leaves the caller's file
// unchanged.
bool Extension_LoadFile(CStream* stream, CExtensionFile* file) {
    if (stream->ReadInteger() != kExtensionStreamVersion) return false;
    CExtensionFile read;
    read.FileName = StreamText(stream);
    read.Kind = stream->ReadInteger();
    read.InitFunction = StreamText(stream);
    read.FinalFunction = StreamText(stream);
    int32_t count = 0;
    if (!StreamCount(stream, &count)) return false;
    read.Functions.resize(static_cast<size_t>(count));
    for (CExtensionFunction& function : read.Functions) {
        if (!Extension_LoadFunction(stream, &function)) return false;
    }
    if (!StreamCount(stream, &count)) return false;
    read.Constants.resize(static_cast<size_t>(count));
    for (CExtensionConstant& constant : read.Constants) {
        if (!Extension_LoadConstant(stream, &constant)) return false;
    }
    *file = std::move(read);
    return true;
}

// Packages and tables are replaced together, so no table entry is left pointing into a package
// that has been freed.
void Extension_Clear() { State() = ServicesExtensionState{}; }

bool Extension_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    Extension_Clear();
    if (length < 4) {
        GameFile_Damaged("the EXTN chunk is too short");
        return false;
    }
    const uint32_t count = LE_ReadU32(body);
    // Dividing the length avoids multiplying a count from the file, which could overflow, and the
    // test above keeps length - 4 from wrapping. A chunk of 12 bytes has room for 2 offsets.
    if (count > (length - 4) / 4) {
        GameFile_Damaged("the EXTN chunk lists %u packages in %u bytes", count, length);
        return false;
    }
    std::vector<std::unique_ptr<CExtensionPackage>> packages(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = LE_ReadU32(body + 4 + 4 * static_cast<size_t>(i));
        // The slot stays null so that later packages keep their index; loops over the packages
        // skip such slots.
        if (offset == 0) continue;
        auto package = std::make_unique<CExtensionPackage>();
        // What was read so far belongs to the local vector and is freed on return, and the shared
        // state stays empty.
        if (!ReadPackage(offset, i, package.get())) return false;
        packages[i] = std::move(package);
    }
    State().packages = std::move(packages);
    return true;
}

// Works in two passes, because the tables cannot be sized before the highest id is known. The
// first drops the excluded package, defines the constants and finds that id; the second fills the
// entries.
bool Extension_Prepare() {
    ServicesExtensionState& state = State();
    int32_t maxId = 0;
    for (std::unique_ptr<CExtensionPackage>& package : state.packages) {
        if (!package) continue;
        // This has to come before the constants and ids are gathered, so that nothing of the
        // package reaches the script or the tables. The emptied slot stays in the list as null.
        if (package->Name == kExcludedPackage) {
            package.reset();
            continue;
        }
        for (const CExtensionFile& file : package->Files) {
            for (const CExtensionConstant& constant : file.Constants) {
                Code_Constant_Define(constant.Name.c_str(), constant.Value.c_str());
            }
            for (const CExtensionFunction& function : file.Functions) {
                if (function.Id > maxId) maxId = function.Id;
            }
        }
    }
    ResetTables(maxId);
    for (std::unique_ptr<CExtensionPackage>& package : state.packages) {
        if (!package) continue;
        for (CExtensionFile& file : package->Files) {
            for (CExtensionFunction& function : file.Functions) {
                function.Package = package.get();
                if (function.Id < 0 || function.Id > maxId) continue;  // the reader keeps ids in range
                const size_t at = static_cast<size_t>(function.Id);
                // The table holds a plain pointer into the package's vector and owns nothing. If
                // two functions share an id, the later one takes this slot.
                state.functions[at] = &function;
                if (file.Kind == EXTENSION_FILE_NATIVE) {
                    // The array is one longer than the list of kept types because the loop
                    // includes the upper limit. Types other than the string one are passed as
                    // reals.
                    int32_t kinds[kExtensionMaxArgumentTypes + 1] = {};
                    for (int32_t i = 0; i <= kExtensionMaxArgumentTypes; ++i) {
                        kinds[i] = function.ArgumentType(i) == kExtensionTypeString ? EXTERNAL_STRING : EXTERNAL_REAL;
                    }
                    state.definitions[at] = External_Define(
                        file.FileName.c_str(), function.ExternalName.c_str(),
                        function.Convention != kExtensionConventionCdecl, function.ArgumentCount, kinds,
                        function.ReturnType == kExtensionTypeString);
                    state.callKinds[at] = EXTENSION_CALL_NATIVE;
                } else if (file.Kind == EXTENSION_FILE_NO_PLATFORM) {
                    // With this kind CallEntry reports success without a native call. Files of
                    // other kinds keep the defaults from ResetTables.
                    state.scriptSlots[at] = 0;
                    function.Text.clear();
                    function.hasText = false;
                    state.callKinds[at] = EXTENSION_CALL_NONE;
                }
            }
        }
    }
    state.prepared = true;
    return true;
}

// Searches in package order and returns the first exact match. The id comes back without the base,
// and -1 cannot be mistaken for one, since both readers refuse negative ids.
int32_t Extension_FindFunctionId(const char* name) {
    if (!name) return -1;
    for (const std::unique_ptr<CExtensionPackage>& package : State().packages) {
        if (!package) continue;
        for (const CExtensionFile& file : package->Files) {
            for (const CExtensionFunction& function : file.Functions) {
                if (function.Name == name) return function.Id;
            }
        }
    }
    return -1;
}

// Gives the count as stored, which may be negative. An unknown id therefore gets -100, so that a
// stored -1 is not taken for a missing function.
int32_t Extension_GetArgumentCount(int32_t id) {
    for (const std::unique_ptr<CExtensionPackage>& package : State().packages) {
        if (!package) continue;
        for (const CExtensionFile& file : package->Files) {
            for (const CExtensionFunction& function : file.Functions) {
                if (function.Id == id) return function.ArgumentCount;
            }
        }
    }
    return -100;
}

bool Extension_CallFunction(int32_t index, int32_t argumentCount, RValue* arguments, RValue* result) {
    // The size test also covers the time before the tables are built: while they are empty, even
    // index 0 is refused.
    if (index < 0 || index > State().MaxFunctionId || static_cast<size_t>(index) >= State().callKinds.size()) {
        return false;
    }
    return CallEntry(index, argumentCount, arguments, result);
}

// The base itself maps to index 0. An id below the base turns negative and is refused by the range
// test.
bool Extension_CallByFunctionId(int32_t functionId, int32_t argumentCount, RValue* arguments, RValue* result) {
    return Extension_CallFunction(functionId - kExtensionFunctionIdBase, argumentCount, arguments, result);
}

int32_t Extension_GetCallKind(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < State().callKinds.size() ? State().callKinds[static_cast<size_t>(index)]
                                                                               : -1;
}

// Gives 0 for entries inside the table, as Extension_Prepare assigns no other slot, and -1 for an
// index outside it.
int32_t Extension_GetScriptSlot(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < State().scriptSlots.size()
               ? State().scriptSlots[static_cast<size_t>(index)]
               : -1;
}

// Needs Extension_Prepare to have run, because native init functions are called through the tables
// it builds.
bool Extension_RunInitFunctions() { return RunFunctions(true); }

bool Extension_RunFinalFunctions() { return RunFunctions(false); }
