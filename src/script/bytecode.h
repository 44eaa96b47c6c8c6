// The instruction word of compiled script code: opcodes, data types, operand sizes and word fields.
// Shared by the data-file checks, the disassembler and the interpreter.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/little_endian.h"

// Opcode bytes (bits 24-31 of the word). Bit 6 set: an operand follows the word. Bits 7 and 5 give the
// form: 10 a single data type, 00 two data types, 11 a branch form (signed 23-bit word offset).
enum VMOpcode : uint8_t {
    kOpPush = 0xC0,
    kOpPushV = 0x80,
    kOpPushLocal = 0xC1,
    kOpPushGlobal = 0xC2,
    kOpPushBuiltin = 0xC3,
    kOpPushI = 0x84,
    kOpPop = 0x45,
    kOpPopV = 0x05,
    kOpDup = 0x86,
    kOpConv = 0x07,
    kOpMul = 0x08,
    kOpDiv = 0x09,
    kOpRem = 0x0A,
    kOpMod = 0x0B,
    kOpAdd = 0x0C,
    kOpSub = 0x0D,
    kOpAnd = 0x0E,
    kOpOr = 0x0F,
    kOpXor = 0x10,
    kOpNeg = 0x11,
    kOpNot = 0x12,
    kOpShl = 0x13,
    kOpShr = 0x14,
    kOpSet = 0x15,
    kOpBranch = 0xB6,
    kOpBranchTrue = 0xB7,
    kOpBranchFalse = 0xB8,
    kOpCall = 0xD9,
    kOpCallV = 0x99,
    kOpPushEnv = 0xBA,
    kOpPopEnv = 0xBB,
    kOpRet = 0x9C,
    kOpExit = 0x9D,
    kOpPopZ = 0x9E,
    kOpPopZOld = 0x9F,  // what the older layout's discard becomes after the opcode rewrite
    kOpBreak = 0xFF,
};

// Data types of the type nibbles (bits 16-19 first, bits 20-23 second).
enum VMDataType : uint8_t {
    kTypeDouble = 0,
    kTypeFloat = 1,
    kTypeInt32 = 2,
    kTypeInt64 = 3,
    kTypeBool = 4,
    kTypeVariable = 5,
    kTypeString = 6,
    kTypeDebugString = 7,  // string of code the debugger sent; never in the data file
    kTypeImmediate = 15,
};

// Operand bytes in the code by first data type (VMOperandSizes).
inline constexpr uint8_t kVMOperandSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// The break word a breakpoint writes over an instruction: opcode 0xFF, type byte 0xFF, code 0.
constexpr uint32_t kBreakpointWord = 0xFFFF0000u;
// The word the debug loop carries out in place of the fetched one for a forced break.
constexpr uint32_t kForcedBreakWord = 0xFF0F0000u;

constexpr uint8_t VM_WordOpcode(uint32_t word) { return static_cast<uint8_t>(word >> 24); }
constexpr uint32_t VM_WordType1(uint32_t word) { return (word >> 16) & 0xF; }
constexpr uint32_t VM_WordType2(uint32_t word) { return (word >> 20) & 0xF; }
constexpr bool VM_WordHasOperand(uint32_t word) { return (word & 0x40000000u) != 0; }
constexpr int16_t VM_WordImmediate(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
// The signed 23-bit word offset of the branch forms.
constexpr int32_t VM_WordBranchOffset(uint32_t word) {
    return static_cast<int32_t>((word & 0x7FFFFFu) << 9) >> 9;
}
// Bits 7 and 5 of the opcode byte both set.
constexpr bool VM_IsBranchForm(uint8_t opcode) { return (opcode & 0xA0) == 0xA0; }

// Handler slots (the low five bits of the opcode byte) whose handlers read the bytes after the word.
enum VMHandlerSlot : uint8_t {
    kSlotPush = 0,
    kSlotPushLocal = 1,
    kSlotPushGlobal = 2,
    kSlotPushBuiltin = 3,
    kSlotPop = 5,
    kSlotBranch = 22,
    kSlotBranchTrue = 23,
    kSlotBranchFalse = 24,
    kSlotCall = 25,
    kSlotPushEnv = 26,
    kSlotPopEnv = 27,
};
constexpr uint8_t VM_WordSlot(uint32_t word) { return static_cast<uint8_t>((word >> 24) & 0x1F); }

// Bytes after the word that the handler of its slot reads as its operand, whatever the form bits say: a
// constant push reads its constant, a variable push or pop its reference (the push only with bit 30, the
// pop only for the variable and int32 types), push.l/g/b always a reference, a call by id its function id.
constexpr uint32_t VM_OperandBytesRead(uint32_t word) {
    const uint32_t type = VM_WordType1(word);
    switch (VM_WordSlot(word)) {
    case kSlotPush:
        if (type == kTypeVariable) return VM_WordHasOperand(word) ? 4 : 0;
        return type <= kTypeDebugString ? kVMOperandSizes[type] : 0;
    case kSlotPushLocal:
    case kSlotPushGlobal:
    case kSlotPushBuiltin:
        return 4;
    case kSlotPop:
        return VM_WordHasOperand(word) && (type == kTypeVariable || type == kTypeInt32) ? 4 : 0;
    case kSlotCall:
        return type == kTypeInt32 ? 4 : 0;
    default:
        return 0;
    }
}

// The one rule for an instruction's length in bytes, which the code checks at load, the watch checks, the
// prepared form, both loops, the disassembler and every walk of code use: the word, plus the first type's
// operand when bit 30 is set. 0 when the word starts no instruction that can run: its handler would read
// operand bytes the form does not carry (a constant push without bit 30, say), so its length is not known.
constexpr uint32_t VM_InstructionLength(uint32_t word) {
    const uint32_t carried = VM_WordHasOperand(word) ? kVMOperandSizes[VM_WordType1(word)] : 0;
    return VM_OperandBytesRead(word) > carried ? 0 : 4 + carried;
}

// The length of the instruction whose word starts at byte `at` of a block of `size` bytes, by that rule,
// when the whole of it lies inside the block; 0 when it runs past the block's end or cannot run.
constexpr uint32_t VM_InstructionFits(uint32_t word, int64_t at, int64_t size) {
    const uint32_t length = VM_InstructionLength(word);
    return at >= 0 && at <= size && static_cast<int64_t>(length) <= size - at ? length : 0;
}

// Whether the handler of the word's slot branches by the word's 23-bit offset (b, bt, bf, pushenv and
// popenv, except the popenv form that leaves the block), whatever the form bits say.
constexpr bool VM_WordBranches(uint32_t word) {
    switch (VM_WordSlot(word)) {
    case kSlotBranch:
    case kSlotBranchTrue:
    case kSlotBranchFalse:
    case kSlotPushEnv:
        return true;
    case kSlotPopEnv:
        return ((word >> 16) & 0xFF) != 0xF0;
    default:
        return false;
    }
}

// The code's words and operands, unaligned and little-endian (platform/little_endian.h).
inline uint32_t VM_ReadU32(const void* at) { return LE_ReadU32(at); }
inline int32_t VM_ReadI32(const void* at) { return LE_ReadI32(at); }
inline uint16_t VM_ReadU16(const void* at) { return LE_ReadU16(at); }
inline void VM_WriteU32(void* at, uint32_t value) { LE_WriteU32(at, value); }
inline uint64_t VM_ReadU64(const void* at) { return LE_ReadU64(at); }
inline double VM_ReadDouble(const void* at) { return LE_ReadF64(at); }
inline float VM_ReadFloat(const void* at) { return LE_ReadF32(at); }

// Whether a block of code is whole instructions by the rule, from its start to its very end.
inline bool VM_BlockIsWhole(const uint8_t* code, int64_t size) {
    int64_t at = 0;
    while (at < size) {
        const uint32_t length = size - at >= 4 ? VM_InstructionFits(VM_ReadU32(code + at), at, size) : 0;
        if (length == 0) return false;
        at += length;
    }
    return at == size;
}
