// The bytecode interpreter: instruction words and data types, the execution context and its value stack,
// the entry VM_Run, the loop, returns, stack growth and the two error exits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/console.h"  // CL_PRINTF
#include "script/value.h"
#include "script/script_state.h"
#include "script/vm_buffer.h"

class CCode;
class CInstance;
class KXObjectBase;
class VMBuffer;
struct VMPrepared;

// ---- Instruction words ------------------------------------------------------------------------------
// bits 24-31 opcode (low 5 bits: handler slot; bit 6: an operand follows), 16-19 first data type,
// 20-23 second data type, 8-11 sub-operation, 0-15 signed immediate, 0-22 signed branch offset (words).
enum : uint32_t {
    VM_TYPE_DOUBLE = 0,
    VM_TYPE_FLOAT = 1,
    VM_TYPE_INT32 = 2,
    VM_TYPE_INT64 = 3,
    VM_TYPE_BOOL = 4,
    VM_TYPE_VARIABLE = 5,
    VM_TYPE_STRING = 6,
    VM_TYPE_DEBUG_STRING = 7,
    VM_TYPE_DELETE = 8,   // pop only: no value, delete the variable
    VM_TYPE_DECLARE = 9,  // pop only: no value, declare the local
    VM_TYPE_IMMEDIATE = 15,
};

enum : uint32_t {
    VM_OP_PUSH = 0xC0,
    VM_OP_PUSHV = 0x80,
    VM_OP_PUSHL = 0xC1,
    VM_OP_PUSHG = 0xC2,
    VM_OP_PUSHB = 0xC3,
    VM_OP_PUSHI = 0x84,
    VM_OP_POP = 0x45,
    VM_OP_POPV = 0x05,
    VM_OP_DUP = 0x86,
    VM_OP_CONV = 0x07,
    VM_OP_MUL = 0x08,
    VM_OP_DIV = 0x09,
    VM_OP_REM = 0x0A,
    VM_OP_MOD = 0x0B,
    VM_OP_ADD = 0x0C,
    VM_OP_SUB = 0x0D,
    VM_OP_AND = 0x0E,
    VM_OP_OR = 0x0F,
    VM_OP_XOR = 0x10,
    VM_OP_NEG = 0x11,
    VM_OP_NOT = 0x12,
    VM_OP_SHL = 0x13,
    VM_OP_SHR = 0x14,
    VM_OP_SET = 0x15,
    VM_OP_B = 0xB6,
    VM_OP_BT = 0xB7,
    VM_OP_BF = 0xB8,
    VM_OP_CALL = 0xD9,
    VM_OP_CALLV = 0x99,
    VM_OP_PUSHENV = 0xBA,
    VM_OP_POPENV = 0xBB,
    VM_OP_RET = 0x9C,
    VM_OP_EXIT = 0x9D,
    VM_OP_POPZ = 0x9E,
    VM_OP_BREAK = 0xFF,
};

inline uint32_t VM_Opcode(uint32_t word) { return word >> 24; }
inline uint32_t VM_Type1(uint32_t word) { return (word >> 16) & 0xF; }
inline uint32_t VM_Type2(uint32_t word) { return (word >> 20) & 0xF; }
inline uint32_t VM_SubOp(uint32_t word) { return (word >> 8) & 0xF; }
inline int32_t VM_Immediate(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
inline int32_t VM_BranchOffset(uint32_t word) {  // signed 23-bit, in words
    return static_cast<int32_t>(word << 9) >> 9;
}

// Bytes of a value-stack entry of a data type (0 for types without entries of their own).
extern const int32_t VMStackEntrySizes[16];
inline int32_t VM_StackEntrySize(uint32_t type) { return VMStackEntrySizes[type & 0xF]; }

// ---- Execution context ------------------------------------------------------------------------------
// The record a script call lays on the value stack directly below the callee's arguments: the caller's
// state, restored on return. Distances are bytes from the end of the stack block, so they survive growth.
// The caller's code is kept as its code record alone: the bytes, size, line table, source text and name
// are read back from it (or, for the run's own code, from the context's copy) only when needed.
struct VMFrame {
    int32_t pc;
    int32_t argCount;       // the caller's VMArgCount
    int32_t frameDistance;  // the caller's frame; -1: none (the bottom frame)
    int32_t argsDistance;   // the caller's VMArgs
    CInstance* self;
    CInstance* other;
    const CCode* caller;  // the caller's code; null: the run's own code (VMExecContext::base)
    KXObjectBase* locals;
    // The caller's slot index (VM_SlotsOf its locals), the loop's again on the return.
    RValue* const* slots;
    void* tryList;
    uint8_t localsBorrowed;
    // Bytes the callee's arguments were moved down so that they lie on an 8-byte boundary; the result
    // goes back where the last argument was.
    uint8_t argShift;
    // Set in every frame a call lays (0 in the bottom frame, which has no caller).
    uint8_t hasCaller;
    // The call passed only numbers, and none of its arguments was assigned since: the return releases none.
    uint8_t argsPlain;
    uint8_t padding[4];
};
static_assert(sizeof(VMFrame) % 8 == 0, "frames keep the arguments above them 8-byte aligned");

// The code the loop runs, as a context keeps it: the running script's, or the run's own kept in the
// context's `base` once its first script call left it.
struct VMCodeState {
    VMBuffer* code;
    const uint8_t* codeBytes;
    int32_t codeSize;
};

struct VMExecContext {
    VMExecContext* inner;
    VMExecContext* outer;
    uint8_t* stack;  // the value-stack block; the stack grows toward its start
    int32_t localsBorrowed;
    KXObjectBase* locals;
    CInstance* self;
    CInstance* other;
    void* reserved;
    const uint8_t* codeBytes;
    VMFrame* frame;
    VMBuffer* code;
    // The run's own code's name, line table and source text, whatever runs (VM_CodeNamesOf gives the
    // running code's).
    const char* codeName;
    VMBuffer* lineTable;
    const char* sourceText;
    int32_t stackSize;
    int32_t pc;
    int32_t callDepth;
    int32_t codeSize;
    int32_t currentInstruction;
    // The prepared form of code run from a bare view (code without a buffer of its own); owned by the run.
    VMPrepared* viewPrepared;
    // The code running now: null while it is the run's own code, whose fields `base` keeps once a script
    // call leaves it (frames name their caller's code by this pointer alone).
    const CCode* running;
    VMCodeState base;
    VMStepsCache baseSteps;  // the steps of the run's own code, kept as a script's are (CCode::steps)
    int32_t runEntry;  // where the run's own code started
};

// The handler signature: (word, stack pointer, operand pointer, context) -> new stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
extern const VMHandler VMHandlerTable[32];

// Limits in place of the native stack-overflow guard: nested interpreter runs, and script frames of one run.
constexpr int32_t VM_MAX_NESTED_RUNS = 256;
// Object-layer natives called inside one another (a toString that converts its object again).
constexpr int32_t VM_MAX_NESTED_NATIVES = 1024;
constexpr int32_t VM_MAX_CALL_DEPTH = 100000;
// Size of a first stack block, and of each growth step at least.
constexpr int32_t VM_STACK_BLOCK = 16384;
// A run's first stack block when its arguments fit in one block; blocks of this size are kept for the next
// runs (ScriptVMState::keptStacks).
constexpr int32_t VM_FIRST_STACK_SIZE = 2 * VM_STACK_BLOCK;
// Room a push or call must leave below the stack pointer.
constexpr int32_t VM_STACK_MARGIN = 1024;

// ---- Interfaces -------------------------------------------------------------------------------------
// Runs code to its end. result (may be null) receives the value the code leaves on top of the stack.
// flags bit 0: self joins the object layer's scope chain for the run.
bool VM_Run(CCode* code, CInstance* self, CInstance* other, RValue* result, KXObjectBase* locals, int32_t argc,
            RValue* args, int32_t flags, KXObjectBase* argumentsObject);
// The plain loop over a prepared context (VM_Run prepares it). Frees the stack block at the end.
void VM_Loop(VMExecContext* context, RValue* result);
// The loop while a debugger is connected: the same run with the debugger's service, stepping and breaks
// before each instruction. The locals object is freed only with freeLocals (and when not borrowed);
// VM_Run frees its own. Like VM_Loop it releases the VMArgCount values at VMArgs when it ends, so a caller
// other than VM_Run sets both to the run's own arguments (none: 0) first.
void VM_DebugLoop(VMExecContext* context, RValue* result, bool freeLocals);

// One place in running code, as the error report shows it.
struct VMCodePosition {
    const char* codeName = nullptr;
    const VMBuffer* lineTable = nullptr;
    const char* source = nullptr;
    int32_t position = 0;  // byte offset in the code, looked up in the line table
};
// The innermost running context's position and call depth; false when no code runs.
bool VM_GetRunningPosition(VMCodePosition* position, int32_t* callDepth);
// The n-th calling frame of the running context, innermost first (n from 0); false past the last frame
// that has a code.
bool VM_GetCallerPosition(int32_t n, VMCodePosition* position);

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoExit(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
// Pops the current script frame with real 0 as the result; gives the result's address.
uint8_t* VM_Unwind(uint8_t* sp, VMExecContext* context);
// Pops script frames down to the call depth given, each with real 0 as the result; each caller, left
// standing just past its call, first lets go of what it had pushed before that call (where the entries'
// types are found from its code). Gives the last result's address.
uint8_t* VM_UnwindReleasing(uint8_t* sp, VMExecContext* context, int32_t depth);
// Where the running code's last instruction was a call of a built-in that left an exception pending (its
// arguments at sp, released): lets go of what the code had pushed before that call.
void VM_ReleaseHeldAtThrowingCall(uint8_t* sp, VMExecContext* context);
// Grows the stack block when fewer than VM_STACK_MARGIN bytes are left below sp; gives sp in the new block.
uint8_t* VM_GrowStackBlock(uint8_t* sp, VMExecContext* context);
// A run's value stack: a kept block when one of the size is kept (not cleared: every entry is written before
// it is read), else a new cleared one; and its return when the run ends.
uint8_t* VM_TakeStackBlock(int32_t size);
void VM_GiveStackBlock(uint8_t* block, int32_t size);
inline uint8_t* VM_GrowStack(uint8_t* sp, VMExecContext* context) {
    return sp - context->stack >= VM_STACK_MARGIN ? sp : VM_GrowStackBlock(sp, context);
}
// Reads one typed entry as a value (references move into it); gives the address past the entry.
uint8_t* VM_PopTypedValue(RValue* destination, uint32_t type, uint8_t* entry);

// Reports an execution error and stops the code (see vm_error.cpp for how it ends).
void VMError(VMExecContext* context, const char* format, ...) CL_PRINTF(2, 3);
// Reports a fatal runtime error where no context is at hand.
void KXError(const char* format, ...) CL_PRINTF(1, 2);

// A locals object of slotCount unset slots, with no outer scope.
KXObjectBase* VM_CreateLocals(int32_t slotCount);
// The return of a script frame's locals object when the frame ends (it may be kept for the next frame;
// only locals the running code owns go there). Taking one and the common returns are inline
// (VM_TakeLocals and VM_DropLocals, vm_frame.h).
constexpr int32_t VM_MAX_KEPT_FRAME_LOCALS = 256;
void VM_DropFrameLocals(KXObjectBase* locals);
// Pops the current script frame: the caller's state comes back, the callee's locals and arguments go.
// Gives the callee's result slot (where its last argument was).
uint8_t* VM_PopFrame(VMExecContext* context);
// An argument of the running script was assigned: its frame's return looks at them all again.
void VM_ArgumentAssigned();
void VM_Init();
void VM_Shutdown();

// Small helpers of the module.
size_t KXStrNLen(const char* bytes, size_t maximum);

// ---- Value-stack entry access (entries may lie on 4-byte boundaries: always through memcpy) --------------
template <typename T>
inline T VM_Load(const uint8_t* p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
inline void VM_Store(uint8_t* p, T v) {
    memcpy(p, &v, sizeof v);
}
inline uint32_t VM_EntryKind(const uint8_t* entry) { return VM_Load<uint32_t>(entry + 12) & RVALUE_KIND_MASK; }
inline RValue VM_LoadValue(const uint8_t* entry) { return VM_Load<RValue>(entry); }
inline void VM_StoreValue(uint8_t* entry, const RValue& v) { memcpy(entry, &v, sizeof v); }
// Writes payload and kind of a 16-byte entry; the flags word keeps what was there.
inline void VM_StoreReal(uint8_t* entry, double d, uint32_t kind = VALUE_REAL) {
    VM_Store(entry, d);
    VM_Store(entry + 12, kind);
}
inline void VM_StoreInt64Value(uint8_t* entry, int64_t i, uint32_t kind) {
    VM_Store(entry, i);
    VM_Store(entry + 12, kind);
}
