// The script runtime's mutable state in one record: the interpreter's globals, the tables of codes,
// scripts, built-ins, names and constants, the object table, the error state and the string handles.
// Kept free of heavy includes so that every script header may include it.
//
// Left outside on purpose: the value pool, the free-object pool, the free-node pool of variable lists
// and the collector's mark stack recycle memory for the whole process (infrastructure like the memory
// manager, not per-run state); the slot records (object-layer hooks, pending links) are not state.
#pragma once
#include <cstdint>

#include "script/value.h"

struct RValue;
struct RValueString;
struct VMExecContext;
struct BuiltinFunction;
struct ConstantEntry;
class CCode;
class CInstance;
class CScript;
class KXObjectBase;

// ---- Record types the script headers share --------------------------------------------------------------

// One code block of the loaded game file, as the loader found it.
struct CodeChunkEntry {
    const char* name;    // in the file image; may be null
    uint8_t* bytecode;   // first byte of the block in the file image
    uint32_t length;     // bytes of the block
    uint32_t start;      // where execution starts inside the block (newer layout)
    uint16_t locals;     // newer layout
    uint16_t arguments;  // newer layout
};

// What the loaded game file says of itself: its general header's fields and the game option that makes
// every runtime error fatal. The strings lie in the file image.
struct LoadedGameInfo {
    uint32_t gameId = 0;
    const char* displayName = "";
    const char* projectName = "";
    const char* configName = nullptr;  // null before a header was read
    int32_t bytecodeVersion = 0;       // the format (bytecode) version
    bool newerCodeLayout = false;      // format 15 and above
    // The layer marker is 2 or more: BGND entries carry tile-set words, and the background drawing
    // built-ins take sprites.
    bool newerDataFile = false;
    bool debugMode = false;        // bit 0 of the header's first word is clear (debug_mode)
    bool debuggerAllowed = false;  // the header allows a debugger, on debuggerPort
    int32_t debuggerPort = 0;
    bool allErrorsFatal = false;
};

// Filled by a failed element read or write; the interpreter builds its out-of-range messages from it.
struct ArrayIndexErrorRecord {
    uint8_t failed;
    int32_t row;
    int32_t column;
    int32_t rowCount;   // 0 when the value had no record
    int32_t rowLength;  // -1 when the row does not exist
};

// self is the instance whose variable is read or written; null when the running self is not an
// instance (an object of the object layer).
typedef bool (*BuiltinVariableAccessor)(CInstance* self, int32_t arrayIndex, RValue* value);

struct BuiltinVariable {
    char* name;
    BuiltinVariableAccessor getter;
    BuiltinVariableAccessor setter;  // null: read-only
    uint8_t canSet;
    // A variable that is a float field of the instance (null otherwise): its getter reads that field as a
    // real, so the interpreter reads it straight; fieldStore: its setter only narrows a number into the field,
    // so the interpreter stores a real straight too.
    uint8_t fieldStore;
    float CInstance::*field;
    // A setter that narrows a number and gives it to one of the instance's float setters: that setter (null
    // otherwise), which the interpreter calls straight.
    void (*floatSetter)(CInstance*, float);
};
constexpr int32_t kBuiltinVariableMax = 500;

// A breakpoint: the code word it sits on (null: free entry) and the word the break replaced.
struct VMBreakpoint {
    uint8_t* address = nullptr;
    uint32_t replaced = 0xFFFFFFFFu;
};
constexpr int32_t kVMBreakpointCount = 255;

// Every registered script object. The collector sweeps it.
struct ObjectTableState {
    KXObjectBase** objects;
    int32_t capacity;
    int32_t count;
    int32_t hint;
};

// What the error dialog reads: the boxed text (a memory-manager block) and whether Ignore is offered.
struct ErrorDialogTextRecord {
    char* text;
    uint8_t ignoreAllowed;
};

struct StringHandleTable {
    RValueString** records;  // index = handle; free entries chain through freeNext
    uint32_t* freeNext;
    uint32_t capacity;
    uint32_t freeHead;  // 0 when no entry is free
    uint32_t used;
};

// The records of the string-table entries code has pushed, by entry index (null: not pushed yet); each
// holds one reference of its own, and every push of the entry shares it.
struct ConstantStringRecords {
    RValueString** records;
    int32_t capacity;
};

// What is known of one text the string built-ins read by position (text_positions.h): the walked part, its
// leading runs and the last position found. Positions are 0-based characters and byte offsets.
struct TextPositionEntry {
    const RValueString* record;  // null: unused
    uint64_t lastUse;
    int64_t walkedChars;   // the text's first walkedChars characters fill its first walkedBytes bytes
    int64_t walkedBytes;
    int64_t asciiRun;      // the first asciiRun characters are each one byte below 0x80
    int64_t regularChars;  // the first regularChars characters (regularBytes bytes) are each in their shortest form
    int64_t regularBytes;
    int64_t atChar;  // the last position found
    int64_t atByte;
    bool ended;  // the walked part ends at the terminator
};

constexpr int32_t kTextPositionEntries = 8;

struct TextPositionTable {
    TextPositionEntry entries[kTextPositionEntries];
    uint64_t clock;  // raised at every use; an entry's lastUse is the clock at its last use
};

// Variable names of one scope, in id order.
struct VariableNameTable {
    char** names;
    int32_t count;
    int32_t capacity;
};
// The local names of one code.
struct VariableLocalNames {
    char* codeName;
    int32_t count;
    char** names;
};

// The with-list: instances gathered for one block in order, without duplicates. Membership is marked in
// the instance's own with-link, so a second meeting costs no search unless the instance must move.
struct WithList {
    CInstance** items;
    int32_t count;
    int32_t capacity;
};

// What a with-block over all or over an object gathered, and the world's count of instance changes it was
// gathered at (0: never).
struct WithKept {
    WithList list;
    uint64_t at;
};

// ---- Module records -------------------------------------------------------------------------------------

// vm.cpp, vm_with.cpp. The loop keeps what it reads per instruction in locals; these are read per call.
struct ScriptVMState {
    VMExecContext* VMCurrentContext = nullptr;
    RValue* VMArgs = nullptr;  // arguments of the running script (always 8-byte aligned)
    int32_t VMArgCount = 0;
    uint32_t branchCounter = 0;  // backward branches; every 4096th pumps messages
    // When the pump of running code first found a stop signal (Timing_Microseconds, runtime_error.cpp); valid
    // while stopSeen.
    bool stopSeen = false;
    int64_t stopSeenAt = 0;
    bool trace = false;          // -trace / options "Trace"
    int32_t runDepth = 0;        // nested VM_Run calls
    int32_t nativeDepth = 0;     // object-layer natives called inside one another (js_setup.cpp)
    WithList withList = {nullptr, 0, 0};
    // The instance array of an ended with-block (vm_with.cpp), kept for the next block that gathers as many.
    uintptr_t* keptWithArray = nullptr;
    // What blocks over all (entry 0) and over each object (its index + 1) gathered (vm_with.cpp).
    WithKept* withKept = nullptr;
    int32_t withKeptCount = 0;
    // Locals objects of ended script frames, kept for the next frames (vm.cpp).
    KXObjectBase* frameLocals = nullptr;
    int32_t frameLocalsKept = 0;
    // Value stacks of ended runs in the first size, kept for the next runs (vm.cpp).
    static constexpr int32_t kKeptStacks = 8;  // one per nesting level in use
    uint8_t* keptStacks[kKeptStacks] = {};
    int32_t keptStackCount = 0;
};

// disasm.cpp: the debug loop's breakpoints and instruction count (the debugger is serviced every 20000).
struct ScriptDebugState {
    VMBreakpoint breakpoints[kVMBreakpointCount] = {};
    uint32_t instructionCount = 0;
};

// runtime_error.cpp
struct ScriptErrorState {
    ErrorDialogTextRecord ErrorDialogText = {nullptr, 0};
    // The kept error texts (records of count 1, null before the first): the last shown report, read by
    // error_last, and the interpreter's last error text.
    RValueString* Code_ErrorLast = nullptr;
    RValueString* Code_LastVMError = nullptr;
    bool errorsFinal = false;     // a fatal error or Abort has been handled; no error is shown afterwards
    bool vmErrorFlag = false;     // set by VMError and KXError while a debugger watch is evaluated
    bool errorOccurred = false;   // set by every shown error; the game clears it through error_occurred
    bool compileErrorPending = false;  // a compile error is marked; later ones are dropped
    // The shader being compiled (event type -1): its name and whether the fragment stage failed.
    const char* shaderName = nullptr;
    bool shaderFragment = false;
};

// code.cpp: every code of the game file.
struct ScriptCodeState {
    CCode* firstCode = nullptr;  // newest first, through each code's next link
    int32_t totalCodeBlocks = 0;
    CCode** codes = nullptr;  // by code index
    int32_t count = 0;
    int32_t capacity = 0;
    uint8_t argumentRelative = 0;
};

// script.cpp: the game's scripts and their names.
struct ScriptScriptsState {
    CScript** scripts = nullptr;
    char** names = nullptr;
    int32_t count = 0;
};

// function_table.cpp and the built-in families' switches.
struct ScriptBuiltinsState {
    BuiltinFunction* CurrentBuiltin = nullptr;  // the entry being called; read by the argument helpers
    BuiltinFunction* functions = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    // The built-in families are in the table (registered since the last clear), and which of the
    // conditional runs were registered with them (one bit a run, in registration order).
    bool familiesRegistered = false;
    uint64_t registeredRuns = 0;
    // True: calendar fields are local time; false: UTC. Only date_set_timezone changes it.
    bool Date_UseLocalTime = true;
};

// object.cpp
struct ScriptObjectState {
    ObjectTableState ObjectTable = {nullptr, 0, 0, 0};
    // Is the object layer on (bit 15 of the game's info flags)? Objects made while it is on get a
    // named-property list.
    bool objectLayerOn = false;
    uint32_t collectGeneration = 0;  // raised by the collector before it marks
};

// globals.cpp: the global object, the scope chain and the flags of global variables.
struct ScriptGlobalsState {
    KXObjectBase* GlobalObject = nullptr;
    KXObjectBase* ScopeChain = nullptr;
    uint8_t* flags = nullptr;
    int32_t flagCount = 0;
};

// variable_names.cpp, variable_list.cpp, builtin_variables.cpp
struct ScriptVariablesState {
    // Settings of the loaded game, set by the chunk readers before any code runs. Newer code layout
    // (bytecode version above 14): ids come from the VARI chunk's tables, and names given at run time
    // resolve through those tables.
    bool newLayout = false;
    int32_t globalVariableCount = 0;    // globals of the VARI chunk: slots of the global object, saves
    int32_t instanceVariableCount = 0;  // slots of instances and of plain objects
    int32_t localVariableMax = 0;       // largest locals count of any code: slots of locals objects
    VariableNameTable globalNames = {nullptr, 0, 0};
    VariableNameTable instanceNames = {nullptr, 0, 0};
    VariableNameTable dynamicNames = {nullptr, 0, 0};
    VariableLocalNames* localTables = nullptr;
    int32_t localTableCount = 0;
    bool uninitialisedVariableOption = false;
    BuiltinVariable builtins[kBuiltinVariableMax] = {};
    int32_t builtinCount = 0;
    // Set when a target names no usable instance; the interpreter picks its message by it.
    uint8_t Variable_LookupFailed = 0;
};

// constants.cpp; game_constants.cpp: the game's own constants from its options, as the options reader
// gave them (a name and a value text an entry, memory-manager blocks).
struct ScriptConstantsState {
    ConstantEntry** entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    char** gameTexts = nullptr;  // name, value, name, value, ...
    int32_t gameCount = 0;
    int32_t gameCapacity = 0;
};

// value_convert.cpp, array.cpp, string_handles.cpp, text_positions.cpp
struct ScriptValuesState {
    double Math_Epsilon = 0.00001;  // tolerance of real equality; the maths built-ins change it
    // Conversion numbers of text conversion (see value_convert.cpp).
    uint32_t conversionNumber = 0;
    int32_t conversionDepth = 0;
    uint32_t firstNumber = 0;
    ArrayIndexErrorRecord ArrayIndexError = {0, 0, 0, 0, 0};
    StringHandleTable stringHandles = {nullptr, nullptr, 0, 0, 0};
    ConstantStringRecords constantStrings = {nullptr, 0};
    // text_positions.cpp: the texts read by position lately, and the shared texts of one ASCII character (each
    // holding a reference of its own; index 0 the empty text), made on first use.
    TextPositionTable textPositions = {};
    RValueString* asciiTexts[128] = {};
};

// slots.cpp: the run state the upper layers (world, shell, net) write and the script layer reads.
struct ScriptRunState {
    // The running event: kind (-1 shader compilation, 100000 time-line moment), number or time step,
    // object or time-line index, and action number.
    int32_t eventType = 0;
    int32_t eventNumber = 0;
    int32_t eventObject = -1;
    int32_t eventAction = 0;
    // The frame loop's pending run command; -400 stops after an error, -100 ends the game.
    int32_t PendingRoom = -1;
    int32_t debuggerConnected = 0;  // non-zero while the debugger link is up
    // Step state the debug loop reads: the time of the last periodic debugger service; mode -1 none,
    // 0 into, 1 over, 2 out; the step's start line, source text and call depth; the break request set
    // by the pause command.
    int64_t debuggerLastService = 0;
    int32_t debugStepMode = -1;
    int32_t debugStepLine = -1;
    const char* debugStepSource = nullptr;
    int32_t debugStepDepth = 0;
    uint8_t debugBreakRequest = 0;
    bool profilerOn = false;
};

// js_*.cpp: the object layer's standard prototypes, its exception state and the collector's switches.
// The prototypes are made once by the standard-object set-up and live as long as the game.
struct ScriptJsState {
    KXObjectBase* objectPrototype = nullptr;
    KXObjectBase* functionPrototype = nullptr;
    KXObjectBase* arrayPrototype = nullptr;
    KXObjectBase* stringPrototype = nullptr;
    KXObjectBase* numberPrototype = nullptr;
    KXObjectBase* booleanPrototype = nullptr;
    KXObjectBase* datePrototype = nullptr;
    KXObjectBase* regexpPrototype = nullptr;
    // Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError, URIError (JSErrorKind order).
    KXObjectBase* errorPrototypes[7] = {};
    KXObjectBase* clObject = nullptr;
    // The "length" accessor pair all arrays share (its routines read their this).
    KXObjectBase* arrayLengthAccessor = nullptr;
    // The accessor pair every instance shares for each per-instance built-in variable, by table index
    // (made on first use; null for the global ones).
    KXObjectBase* instanceAccessors[kBuiltinVariableMax] = {};
    // Exceptions: the latest thrown value (holds its reference until the next throw), whether a throw is
    // being handled, and where the interpreter resumes once a handler was found.
    RValue thrownValue = {{0.0}, 0, VALUE_UNDEFINED};
    bool exceptionActive = false;
    bool exceptionPending = false;
    VMExecContext* resumeContext = nullptr;
    void* resumeFrame = nullptr;
    int32_t resumeDepth = 0;  // call depth of the resume frame in its context
    int32_t resumePc = 0;     // code offset of the handler
    // Collector: steps between collections (0: never by itself) and the steps counted since the last.
    int32_t collectInterval = 0;
    int32_t stepsSinceCollect = 0;
    int32_t lastCollectFreed = 0;
};

// The loaded game file as the layers from the interpreter up read it. The shell hands down what the
// general header and the options say whenever either changes (Script_SetLoadedGame); the chunk readers
// (data/chunk_code.cpp) hand down the code and the string table (Script_SetCodeTable,
// Script_SetStringTable), whose blocks stay the reader's and live as long as the image; the reader of the
// debug-information file (data/debug_info.cpp) hands down its code table and the file it points into
// (Script_SetDebugCodeTable), which stays the reader's. Nothing until a file is read.
struct ScriptLoadedState {
    LoadedGameInfo game;
    const CodeChunkEntry* codeEntries = nullptr;  // by code index
    int32_t codeCount = 0;
    bool codePresent = false;  // the file holds compiled code (a CODE chunk)
    const char* const* strings = nullptr;  // the string table's texts by entry index (null: no text)
    int32_t stringCount = 0;
    uint8_t* debugImage = nullptr;  // the debug-information file (null: none)
    uint32_t debugSize = 0;
    const uint8_t* debugCodes = nullptr;  // its DBGI entries by code index (two u32 each)
    uint32_t debugCodeCount = 0;
};

// builtin_variables.cpp: which built-in variable ids read argument0..15 (-1: none), so the loop reads the
// argument frame in place. Each entry is set as its variable is added, so the entries below the table's
// count are those of its variables. `layout` changes whenever the table is laid out again or grows: forms
// prepared from the table before (which keep the argument a built-in variable reads) are then made anew.
struct ScriptArgumentReadState {
    int8_t slotOfId[kBuiltinVariableMax] = {};
    int32_t arrayId = -1;  // the built-in variable `argument` (the frame's arguments by index), -1 for none
    uint32_t layout = 0;
};

struct ScriptState {
    ScriptVMState vm;
    ScriptBuiltinsState builtins;
    ScriptErrorState errors;
    ScriptValuesState values;
    ScriptObjectState objects;
    ScriptGlobalsState globals;
    ScriptVariablesState variables;
    ScriptCodeState code;
    ScriptScriptsState scripts;
    ScriptConstantsState constants;
    ScriptDebugState debug;
    ScriptRunState run;
    ScriptJsState js;
    ScriptArgumentReadState argumentReads;
    ScriptLoadedState loaded;
};
extern ScriptState g_Script;

// Puts every field back to its start. Fields that own memory (tables, texts, the object table, string
// handles) are only forgotten: call after the owners' shut-down freed them (Script_FreeObjects,
// Script_FreeTables, Variable_BuiltIn_Free and the like), or the blocks leak.
void Script_ResetState();

// The loaded code entry of a code index; null outside the table or for an index the file leaves empty.
inline const CodeChunkEntry* Script_CodeEntry(int32_t index) {
    const ScriptLoadedState& loaded = g_Script.loaded;
    if (index < 0 || index >= loaded.codeCount || !loaded.codeEntries[index].bytecode) return nullptr;
    return &loaded.codeEntries[index];
}
// The line table (a 4-byte aligned array of int32 pairs) and source text of a code index from the
// debug-information file, each null when absent or damaged; false when both are. DBGI entry i is two u32
// offsets into the file: of the line table (an int32 word count followed by the words) and of a u32 that
// holds the offset of the source text.
bool Script_CodeDebugInfo(int32_t index, uint8_t** lineTable, int32_t* lineTableBytes, const char** source);
// The text of a string-table entry: null for an entry without text or an index outside the table.
inline const char* Script_StringText(int32_t index) {
    const ScriptLoadedState& loaded = g_Script.loaded;
    return index >= 0 && index < loaded.stringCount ? loaded.strings[index] : nullptr;
}

// Asks the frame loop to end the game and returns at once.
inline void Script_RequestGameEnd() { g_Script.run.PendingRoom = -100; }
