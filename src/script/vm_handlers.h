// The instruction handlers of the interpreter, one declaration per handler-table slot, and the shared
// pieces the handler files use. Internal to the interpreter's files.
#pragma once
#include "script/slots.h"
#include "script/vm.h"

#define VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context)

VM_HANDLER(DoPush);
VM_HANDLER(DoPushLocal);
VM_HANDLER(DoPushGlobal);
VM_HANDLER(DoPushBuiltin);
VM_HANDLER(DoPushI);
VM_HANDLER(DoPop);
VM_HANDLER(DoDup);
VM_HANDLER(DoConv);
VM_HANDLER(DoMul);
VM_HANDLER(DoDiv);
VM_HANDLER(DoRem);
VM_HANDLER(DoMod);
VM_HANDLER(DoAdd);
VM_HANDLER(DoSub);
VM_HANDLER(DoAnd);
VM_HANDLER(DoOr);
VM_HANDLER(DoXor);
VM_HANDLER(DoNeg);
VM_HANDLER(DoNot);
VM_HANDLER(DoShl);
VM_HANDLER(DoShr);
VM_HANDLER(DoSet);
VM_HANDLER(DoBranch);
VM_HANDLER(DoBranchTrue);
VM_HANDLER(DoBranchFalse);
VM_HANDLER(DoCall);
VM_HANDLER(DoPushEnv);
VM_HANDLER(DoPopEnv);
VM_HANDLER(DoPopNull);

// Carries out `break` (the array index check; code 0 is a debugger breakpoint).
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context, bool moveBack);
// Break code 0, a breakpoint or a forced break: holds the game for the debugger, then carries out the
// instruction the break stood for (moveBack: pc is past the break word and goes back to that instruction).
uint8_t* VM_ServeBreak(uint8_t* sp, VMExecContext* context, bool moveBack);

// The data type of the entry an instruction leaves on top of the stack (-1: none of its own, the entry on
// top is then older and of a type nobody recorded).
int32_t VM_TopEntryType(uint32_t word);
// The instruction word at an address of running code, with an armed breakpoint there taken away.
uint32_t VM_WordUnderBreakpoint(const uint8_t* at);
// The end of a loop: when the last instruction carried out left an entry above the bottom frame, that
// entry becomes the result (a reference it holds moves into it); otherwise the result stays as it was.
void VM_ReadRunResult(const VMExecContext* context, uint8_t* sp, RValue* result);
// The class-pair forms of the arithmetic instructions (add, sub, mul, div, rem, mod, and, or, xor, shl, shr) and
// of the comparisons, without any shortcut for common operand types: what every shortcut must agree with, bit for
// bit.
uint8_t* VM_GeneralArith(uint32_t word, uint8_t* sp, VMExecContext* context);
uint8_t* VM_GeneralCompare(uint32_t word, uint8_t* sp, VMExecContext* context);

// The variable forms of push and pop.
uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
// The push of a variable reference without its fast paths (a built-in variable's getter, tried there and
// refused, is not called again by them).
uint8_t* VM_PushVariableGeneral(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* VM_PopVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
// The error a pop.v.v into built-in variable `id` of self or of an instance by id (`target`) gives when its
// setter refused the value (`set` false) or an index was out of range.
void VM_BuiltinNotSet(int32_t target, int32_t id, bool set, VMExecContext* context);


// A code to run, as VM_Run takes it from a CCode.
struct VMCodeView {
    VMBuffer* buffer;
    const uint8_t* bytes;
    int32_t size;
    int32_t entry;
    const char* name;
    VMBuffer* lineTable;
    const char* sourceText;
};
// VM_Run over a code view: the part of VM_Run that needs no code object.
void VM_RunView(const VMCodeView& code, CInstance* self, CInstance* other, RValue* result, KXObjectBase* locals,
                int32_t argc, RValue* args, int32_t flags, KXObjectBase* argumentsObject);

// The end of a run that ran out of room: every frame is popped, the code ends and the "Stack overflow..."
// box names the code. Gives the stack pointer to return.
uint8_t* VM_StackOverflow(uint8_t* sp, VMExecContext* context);
// Pops every script frame of a run abandoned at a call (sp is that call's result slot, the running code's pc
// just past it); each abandoned code first lets go of what it pushed before its call, where the entries'
// types are found from the code. Gives the stack pointer at depth 0.
uint8_t* VM_UnwindAbandoned(uint8_t* sp, VMExecContext* context);
// Whether code run from its start keeps to the entries its stack holds, by the same following of entry
// types: every path reached is whole instructions, each finds the entries it takes (a typed return its
// value), paths that meet hold the same entries, and no try block is entered (its handler would start
// from a thrown value). Code from outside the game file (a debugger's watch) runs only then, since the
// loop does not test its stack's bottom.
bool VM_CodeKeepsItsStack(const uint8_t* code, int32_t size);

// With-blocks as the loop carries them out. VM_EnterWith lays the record of a block over `target` (an id
// the statement takes: an instance, an object's index, all, self, other, noone; not the global or local scope)
// at sp, where the caller made room for five words, its first instance made self and the old self other;
// *none when it has none, and the body is skipped. VM_NextOfWith makes the next instance of the record at sp
// self and gives the stack pointer past what it took, or null past the last (the record left as it was);
// VM_EndWith then removes the record, pending instances and all, and restores self and other.
uint8_t* VM_EnterWith(int32_t target, uint8_t* sp, VMExecContext* context, bool* none);
inline uint8_t* VM_NextOfWith(uint8_t* sp, VMExecContext* context) {
    const uintptr_t first = VM_Load<uintptr_t>(sp);
    if (first == ~uintptr_t(0)) {
        // [-1, cursor, array, other, self]: the instances below the cursor, down to the array's leading 0
        const auto* cursor = reinterpret_cast<const uintptr_t*>(VM_Load<uintptr_t>(sp + sizeof(uintptr_t))) - 1;
        if (!*cursor) return nullptr;
        context->self = reinterpret_cast<CInstance*>(*cursor);
        VM_Store(sp + sizeof(uintptr_t), reinterpret_cast<uintptr_t>(cursor));
        return sp;
    }
    // [pending..., 0, other, self]
    if (!first) return nullptr;
    context->self = reinterpret_cast<CInstance*>(first);
    return sp + sizeof(uintptr_t);
}
uint8_t* VM_EndWith(uint8_t* sp, VMExecContext* context);
// The bytes of the with-block record at `at` (the record lies wholly below end), or -1 when the words
// there are no record; and the release of what a record abandoned with its code owns (the instance list of
// a block over three or more instances). Instances named in a record are not owned by it.
int64_t VM_WithRecordBytes(const uint8_t* at, const uint8_t* end);
void VM_FreeWithRecord(const uint8_t* at);
// Frees the instance array kept from an ended with-block and what blocks gathered (at shutdown).
void VM_DropKeptWithArray();

// Releases n stack values from args on (string and array references, owned pointers) and leaves them
// undefined. args must be 8-byte aligned.
void VM_ReleaseValues(RValue* args, int32_t n);

// Standard operand classes (the type nibbles reused): a variable entry is classed by its kind.
enum VMClass : uint32_t { CLASS_D = 0, CLASS_F = 1, CLASS_I = 2, CLASS_L = 3, CLASS_B = 4, CLASS_V = 5, CLASS_S = 6 };

class CScript;
// Lays a script's frame below its n arguments (at argBytes) and switches the context to its code; gives
// the new stack pointer (the frame).
uint8_t* VM_CallScript(CScript* script, int32_t n, uint8_t* argBytes, VMExecContext* context, KXObjectBase* locals,
                       KXObjectBase* argumentsObject);
