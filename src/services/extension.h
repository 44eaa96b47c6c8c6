// Extension packages: bundles of native shared objects whose functions the game's scripts call like
// built-in functions, with named constants and functions run when the game starts and ends. The
// packages arrive in the game file's EXTN chunk; preparing them defines their native functions and
// builds the tables the interpreter's calls use (function id 500000 + the function's id).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RValue;
class CStream;

constexpr int32_t kExtensionFunctionIdBase = 500000;
constexpr int32_t kExtensionMaxArgumentTypes = 16;
// Function ids index tables of id + 1 entries; the chunk reader refuses ids outside 0..this.
constexpr int32_t kExtensionMaxFunctionId = 1 << 20;

// File kinds: a native shared object, and a kind with no implementation on this platform (its
// functions resolve and can be called, but do nothing). Other kinds are kept and have no effect.
enum ExtensionFileKind : int32_t { EXTENSION_FILE_NATIVE = 1, EXTENSION_FILE_NO_PLATFORM = 4 };
// Argument and result types: 1 a string, anything else a real.
constexpr int32_t kExtensionTypeString = 1;
constexpr int32_t kExtensionTypeReal = 2;
// Convention code 12 is cdecl; any other is stdcall (both reach the same native convention here).
constexpr int32_t kExtensionConventionCdecl = 12;
// Call kinds of the call table.
enum ExtensionCallKind : int32_t { EXTENSION_CALL_NATIVE = 0, EXTENSION_CALL_NONE = 2 };

struct CExtensionConstant {
    std::string Name;
    std::string Value;
};

struct CExtensionPackage;

struct CExtensionFunction {
    std::string Name;          // the name scripts call
    std::string ExternalName;  // the symbol looked up in the shared object
    int32_t Convention = 0;
    int32_t Id = 0;
    int32_t ArgumentCount = -1;
    std::array<int32_t, kExtensionMaxArgumentTypes> ArgumentTypes = {2, 2, 2, 2, 2, 2, 2, 2,
                                                                      2, 2, 2, 2, 2, 2, 2, 2};
    int32_t ReturnType = kExtensionTypeReal;
    std::string Text;
    bool hasText = false;
    CExtensionPackage* Package = nullptr;  // set when the packages are prepared

    // The type of an argument position; positions past the stored ones are reals.
    int32_t ArgumentType(int32_t position) const {
        return position >= 0 && position < kExtensionMaxArgumentTypes ? ArgumentTypes[static_cast<size_t>(position)]
                                                                        : kExtensionTypeReal;
    }
};

struct CExtensionFile {
    std::string FileName;       // relative to the game folder
    int32_t Kind = 0;
    std::string InitFunction;   // empty: none
    std::string FinalFunction;  // empty: none
    std::vector<CExtensionFunction> Functions;
    std::vector<CExtensionConstant> Constants;
};

struct CExtensionPackage {
    std::string Name;
    std::string Further[2];  // two further texts of the chunk, kept and not used
    std::vector<CExtensionFile> Files;
};

// The module's extension state (g_Services.extension).
struct ServicesExtensionState {
    // Slot by slot as the chunk lists them; null is an empty slot.
    std::vector<std::unique_ptr<CExtensionPackage>> packages;
    bool prepared = false;
    int32_t MaxFunctionId = 0;
    // MaxFunctionId + 1 entries each, indexed by function id.
    std::vector<int32_t> callKinds = std::vector<int32_t>(1, EXTENSION_CALL_NATIVE);
    std::vector<int32_t> definitions = std::vector<int32_t>(1, -1);
    std::vector<CExtensionFunction*> functions = std::vector<CExtensionFunction*>(1, nullptr);
    std::vector<int32_t> scriptSlots = std::vector<int32_t>(1, 0);
};

// The stream form of constants, functions and files (a package has none): each record starts with the
// version 700; texts are a length word and the bytes. A wrong version, a count larger than the stream
// could hold, a function id outside 0..kExtensionMaxFunctionId, or a failed inner record answers false
// and leaves the object as it was. A function's result type other than 1 or 2 becomes 2. Copies (Assign)
// are the records' own copy assignment.
constexpr int32_t kExtensionStreamVersion = 700;
bool Extension_LoadConstant(CStream* stream, CExtensionConstant* constant);
bool Extension_LoadFunction(CStream* stream, CExtensionFunction* function);
bool Extension_LoadFile(CStream* stream, CExtensionFile* file);

// The EXTN chunk reader. Replaces the packages with the chunk's; a damaged chunk records its load
// error (the packages read so far are dropped) and answers false.
bool Extension_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Drops the packages and the tables (a new game file).
void Extension_Clear();
// Defines the packages' constants and native functions and builds the call tables. A package named
// "KuvoWorks" is dropped first: it takes part in nothing. Answers true.
bool Extension_Prepare();

// The id of the first function of that name (package order, then file order; case-sensitive), or -1.
int32_t Extension_FindFunctionId(const char* name);
// The declared argument count of the first function with that id, or -100.
int32_t Extension_GetArgumentCount(int32_t id);
// Calls function id (function id - 500000). The result must be real 0 beforehand and stays so when
// nothing is called. False for an id outside the tables or of an unknown call kind.
bool Extension_CallFunction(int32_t index, int32_t argumentCount, RValue* arguments, RValue* result);
bool Extension_CallByFunctionId(int32_t functionId, int32_t argumentCount, RValue* arguments, RValue* result);
int32_t Extension_GetCallKind(int32_t index);
int32_t Extension_GetScriptSlot(int32_t index);

// Runs each file's initialisation (or finalisation) function: a script of that name when there is
// one, else the package's function of that name. False (after a fatal error) when one is missing or
// its script fails: the game must stop.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
