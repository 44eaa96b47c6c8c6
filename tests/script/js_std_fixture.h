// The standard objects built by the set-up over a fresh global object, with helpers that call their
// methods as object-layer code would.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "js_core_fixture.h"
#include "script/js_setup.h"

namespace jstest {

class JsStdTest : public JsCoreTest {
protected:
    void SetUp() override {
        JsCoreTest::SetUp();
        m_savedGlobal = g_Script.globals.GlobalObject;
        m_savedScope = g_Script.globals.ScopeChain;
        m_savedFormatter = g_JsNumberFormatter;
        global = JS_NewBareObject();
        g_Script.globals.GlobalObject = global;
        g_Script.globals.ScopeChain = global;
        JS_Init();
    }
    void TearDown() override {
        g_Script.globals.GlobalObject = m_savedGlobal;
        g_Script.globals.ScopeChain = m_savedScope;
        g_JsNumberFormatter = m_savedFormatter;
        JsCoreTest::TearDown();
    }

    // A property of the global object (an object, or null).
    KXObjectBase* Global(const char* name) {
        RValue v;
        JS_Get(global, &v, name);
        KXObjectBase* object = JS_IsObjectValue(&v) ? v.val.object : nullptr;
        JS_Release(&v);
        return object;
    }

    // this.name(args...) with the result in out (release it); false when an exception is pending after.
    bool Invoke(const RValue& thisValue, const char* name, std::vector<RValue> args, RValue* out) {
        RValue_SetUndefined(out);
        g_Script.js.exceptionPending = false;
        RValue thisObject;
        RValue_SetUndefined(&thisObject);
        if (F_JS_ToObject(&thisObject, &thisValue) != JS_DONE) return false;
        RValue f;
        JS_Get(thisObject.val.object, &f, name);
        EXPECT_TRUE(JS_IsCallable(&f)) << name;
        if (!JS_IsCallable(&f)) return false;
        KXObjectBase* function = f.val.object;
        JS_Release(&f);
        // An exception no handler takes is reported as an error; the capture keeps it off the console.
        vmtest::ErrorCapture capture;
        JS_Call(thisObject.val.object, out, function, static_cast<int32_t>(args.size()), args.data());
        const bool threw = JS_ExceptionPending() || capture.Text().find("Unable to find a handler") != std::string::npos;
        g_Script.js.exceptionPending = false;
        return !threw;
    }

    // The text of this.name(args...), or "throws <Name>: <message>" when it throws.
    std::string CallText(const RValue& thisValue, const char* name, std::vector<RValue> args) {
        RValue out;
        const bool ok = Invoke(thisValue, name, std::move(args), &out);
        std::string text = ok ? JsText(out) : "throws " + ThrownMessage();
        JS_Release(&out);
        g_Script.js.exceptionPending = false;
        return text;
    }

    // new Constructor(args...) as an object value.
    RValue New(const char* constructor, std::vector<RValue> args) {
        RValue out;
        RValue_SetUndefined(&out);
        RValue c = Obj(Global(constructor));
        vmtest::ErrorCapture capture;
        JS_Construct(&out, &c, static_cast<int32_t>(args.size()), args.data());
        g_Script.js.exceptionPending = false;
        return out;
    }

    // An array of the values (an array literal's elements).
    RValue Array(std::initializer_list<RValue> values) {
        RValue out;
        RValue_SetUndefined(&out);
        KXObjectBase* array = JS_NewArray(static_cast<int64_t>(values.size()));
        KXObjectBase* storage = JS_ArrayStorage(array);
        int64_t i = 0;
        for (const RValue& v : values) {
            if (!JS_IsUnset(&v)) JS_ArrayStorage_Put(storage, i, &v);
            ++i;
        }
        JS_MakeObjectValue(&out, array);
        return out;
    }

    static RValue Hole() {
        RValue v;
        JS_SetUnset(&v);
        return v;
    }

    KXObjectBase* global = nullptr;

private:
    KXObjectBase* m_savedGlobal = nullptr;
    KXObjectBase* m_savedScope = nullptr;
    const char* (*m_savedFormatter)(double, char*, int32_t) = nullptr;
};

}  // namespace jstest
