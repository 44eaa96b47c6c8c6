// A small object world for the object layer's tests: the layer switched on, hand-made prototypes for
// Object, Function, Array, Boolean and the errors, and every object a test makes freed at its end.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "script/js_object.h"
#include "script/variable_list.h"
#include "script/variable_names.h"
#include "vm_fixture.h"

namespace jstest {

inline RValue Num(double d) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitReal(&v, d);
    return v;
}
inline RValue JsUndefined() {
    RValue v;
    RValue_SetUndefined(&v);
    return v;
}
inline RValue Null() {
    RValue v;
    RValue_SetUndefined(&v);
    v.kind = VALUE_NULL;
    return v;
}
inline RValue Boolean(bool b) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitBool(&v, b);
    return v;
}
// The strings Str made during the running test. Each keeps one reference of the list's own, so the
// fixture can tell at the test's end how many references are left and release them all.
inline std::vector<RValueString*>& MadeStrings() {
    static std::vector<RValueString*> made;
    return made;
}
inline void ReleaseMadeStrings() {
    for (RValueString* text : MadeStrings()) {
        while (text->refCount > 1) RValueString_Release(text);
        RValueString_Release(text);
    }
    MadeStrings().clear();
}

// A string value holding its own reference: release it with JS_Release, or leave it to the fixture,
// which releases what is left of every such string when the test ends.
inline RValue Str(const char* text) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_MakeString(&v, text);
    v.val.string->refCount++;
    MadeStrings().push_back(v.val.string);
    return v;
}
inline RValue Obj(KXObjectBase* object) {
    RValue v;
    JS_MakeObjectValue(&v, object);
    return v;
}

// The text of a value through the layer's conversion.
inline std::string JsText(const RValue& v) {
    RValue s;
    JS_ToString(&s, &v);
    const char* t = RValue_GetCString(&s);
    std::string out = t ? t : "";
    JS_Release(&s);
    return out;
}

// [[Get]] of a name as text (the value released).
inline std::string GetText(KXObjectBase* object, const char* name) {
    RValue v;
    JS_Get(object, &v, name);
    std::string out = JS_IsUnset(&v) ? "<unset>" : JsText(v);
    JS_Release(&v);
    return out;
}

class JsCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedOn = g_Script.objects.objectLayerOn;
        g_Script.objects.objectLayerOn = true;
        m_madeTable = !g_Script.objects.ObjectTable.objects;
        if (m_madeTable) ObjectTable_Init();
        ObjectTableState& table = g_Script.objects.ObjectTable;
        for (int32_t i = 0; i < table.capacity; i++)
            if (table.objects[i]) m_before.insert(table.objects[i]);
        m_savedJs = g_Script.js;
        ScriptJsState& js = g_Script.js;
        js.objectPrototype = JS_NewObjectWithPrototype(nullptr, "Object");
        js.functionPrototype = JS_NewObjectWithPrototype(js.objectPrototype, "Function");
        js.arrayPrototype = JS_NewObjectWithPrototype(js.objectPrototype, "[[Array]]");
        js.booleanPrototype = JS_NewObjectWithPrototype(js.objectPrototype, "Boolean");
        js.numberPrototype = JS_NewObjectWithPrototype(js.objectPrototype, "Number");
        js.stringPrototype = JS_NewObjectWithPrototype(js.objectPrototype, "[[String]]");
        js.datePrototype = JS_NewObjectWithPrototype(js.objectPrototype, "Date");
        for (int32_t i = 0; i < 7; i++) js.errorPrototypes[i] = JS_NewObjectWithPrototype(js.objectPrototype, "Error");
        RValue_SetUndefined(&js.thrownValue);
        js.arrayLengthAccessor = nullptr;
    }

    void TearDown() override {
        JS_Shutdown();
        g_Script.js = m_savedJs;
        g_Script.objects.objectLayerOn = m_savedOn;
        FreeNewObjects();
        ReleaseMadeStrings();
        if (m_madeTable) ObjectTable_Free();
    }

    // Frees every registered object made since the test began.
    void FreeNewObjects() {
        ObjectTableState& table = g_Script.objects.ObjectTable;
        for (int32_t i = 0; i < table.capacity; i++) {
            KXObjectBase* object = table.objects[i];
            if (object && !m_before.count(object) && object->objectKind != OBJECT_KIND_INSTANCE) KXObjectBase_Free(object);
        }
    }

    // A native function object over a routine.
    static KXObjectBase* Native(BuiltinRoutine routine, int32_t length = 0) {
        return JS_CreateFunctionObject(routine, length, false);
    }

    // The message of the thrown error object ("" when the thrown value is no object).
    static std::string ThrownMessage() {
        const RValue& thrown = g_Script.js.thrownValue;
        if (!JS_IsObjectValue(&thrown)) return JsText(thrown);
        return GetText(thrown.val.object, "name") + ": " + GetText(thrown.val.object, "message");
    }

private:
    bool m_savedOn = false;
    bool m_madeTable = false;
    ScriptJsState m_savedJs;
    std::set<KXObjectBase*> m_before;
};

}  // namespace jstest
