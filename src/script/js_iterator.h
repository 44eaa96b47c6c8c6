// Walks over an object's property names: numbered slots, then elements, then the named properties
// bucket by bucket, and (for for-in) on along the prototype chain without repeating shadowed names.
#pragma once
#include <cstdint>

#include "script/builtin.h"
#include "script/value.h"

class KXObjectBase;
struct VariableNode;

class CPropertyIterator {
public:
    CPropertyIterator() = default;
    ~CPropertyIterator();
    CPropertyIterator(const CPropertyIterator&) = delete;
    CPropertyIterator& operator=(const CPropertyIterator&) = delete;

    // filter bit 0: only enumerable properties.
    void Init(KXObjectBase* object, uint32_t filter);
    void Init(KXObjectBase* object) { Init(object, 1); }
    // The next name as a string value holding a reference of its own; false when the walk is over.
    bool Next(RValue* name);
    // The raw producer: the next name and a copy of its value, whatever their attributes.
    bool Step(RValue* name, RValue* value);

    KXObjectBase* object = nullptr;
    int32_t phase = 3;  // 0 numbered slots, 1 elements, 2 named properties, 3 exhausted
    int32_t index = 2;
    uint32_t filter = 1;
    uint8_t walkPrototypes = 0;
    uint8_t includeInternal = 0;
    KXObjectBase* outermost = nullptr;
    // Named-property cursor: the next node to yield and the bucket it lies in. The chain position is
    // found again by key on each step, so a node deleted during the walk is never touched.
    VariableNode* node = nullptr;
    int32_t bucket = 0;
    RValue nodeKey = {{0.0}, 0, VALUE_UNDEFINED};
    int32_t nodeOrdinal = 0;
    CPropertyIterator* child = nullptr;
};

// The for-in hooks.
CL_BUILTIN(JS_ForInIterator);
CL_BUILTIN(JS_ForInIteratorGetNext);
CL_BUILTIN(JS_ForInIteratorDelete);
