// Object text: what an object's own "toString" gives, read through the object layer's lookup.
#include "script/object_text.h"

#include "script/js_object.h"
#include "script/value_convert.h"

void ObjectText_Append(TextBuffer* buffer, KXObjectBase* object) {
    if (ValueText_Visit(&object->visitMark)) return;
    RValue method;
    JS_GetProperty(object, &method, "toString");
    if (JS_IsCallable(&method)) {
        RValue result;
        RValue_SetUndefined(&result);
        // A throwing "toString" leaves its exception pending for the code that asked for the text.
        JS_CallValue(object, &result, &method, 0, nullptr);
        if (RValue_Kind(&result) == VALUE_STRING) TextBuffer_Append(buffer, RValue_GetCString(&result));
        JS_Release(&result);
    }
    JS_Release(&method);
}
