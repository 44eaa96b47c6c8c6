// Operand access shared by the arithmetic, conversion and comparison handlers: where the two operands
// lie, their classes, their numbers and texts, and how the result replaces them.
#pragma once
#include "platform/crt.h"
#include "script/string_handles.h"
#include "script/vm_handlers.h"

constexpr uint32_t CLASS_BAD = 0xF;  // refused: the pair is not computed

// The entry at `entry` of data type `type`, as one operand.
struct VMOperand {
    uint8_t* entry;
    uint32_t type;   // data type of the entry
    uint32_t cls;    // operand class (CLASS_*), CLASS_BAD when refused
    uint32_t kind;   // the value's kind for variable entries
};

inline uint32_t VM_ClassOfKind(uint32_t kind) {
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return CLASS_D;
    case VALUE_STRING:
        return CLASS_S;
    case VALUE_INT32:
        return CLASS_I;
    case VALUE_INT64:
        return CLASS_L;
    default:
        return CLASS_BAD;
    }
}

inline double VM_OperandDouble(const VMOperand& o) {
    switch (o.cls) {
    case CLASS_D:
        return VM_Load<double>(o.entry);
    case CLASS_F:
        return static_cast<double>(VM_Load<float>(o.entry));
    case CLASS_I:
    case CLASS_B:
        return static_cast<double>(VM_Load<int32_t>(o.entry));
    case CLASS_L:
        return static_cast<double>(VM_Load<int64_t>(o.entry));
    default:
        return 0.0;
    }
}
inline int32_t VM_OperandInt32(const VMOperand& o) { return VM_Load<int32_t>(o.entry); }
inline int64_t VM_OperandInt64(const VMOperand& o) {
    switch (o.cls) {
    case CLASS_I:
    case CLASS_B:
        return VM_Load<int32_t>(o.entry);
    case CLASS_L:
        return VM_Load<int64_t>(o.entry);
    case CLASS_D:
    case CLASS_F:
        return Crt_DoubleToInt64(VM_OperandDouble(o));
    default:
        return 0;
    }
}
// The string record of a string operand (null for no text); the entry keeps its reference.
inline RValueString* VM_OperandRecord(const VMOperand& o) {
    if (o.type == VM_TYPE_VARIABLE) return VM_Load<RValueString*>(o.entry);
    return StringHandle_Get(VM_Load<uint32_t>(o.entry));
}
inline const char* VM_OperandText(const VMOperand& o) {
    RValueString* r = VM_OperandRecord(o);
    return r && r->text ? r->text : "";
}

// Drops whatever reference the operand's entry holds (string handles, string and array values).
inline void VM_ReleaseOperand(const VMOperand& o) {
    if (o.type == VM_TYPE_STRING) {
        StringHandle_Release(VM_Load<uint32_t>(o.entry));
    } else if (o.type == VM_TYPE_VARIABLE) {
        // Only texts, arrays and pointers hold anything to release: numbers skip the call.
        uint32_t kind = VM_EntryKind(o.entry);
        if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR) {
            RValue v = VM_LoadValue(o.entry);
            RValue_Free(&v);
        }
    }
}

// The text of a kind a standard handler refuses.
inline const char* VM_RefusedKindText(uint32_t kind) {
    switch (kind) {
    case VALUE_ARRAY:
        return "illegal array use";
    case VALUE_PTR:
        return "illegal pointer use";
    case VALUE_UNDEFINED:
        return "undefined value";
    default:
        return "Malformed variable";
    }
}
