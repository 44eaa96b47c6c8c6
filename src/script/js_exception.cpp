// Exceptions of the object layer: the thrown value, the handler search across script frames and nested
// interpreter runs, and the standard errors native routines raise.
#include "script/js_object.h"
#include "script/js_try.h"
#include "script/vm.h"

void JS_ThrowValue(const RValue* value) {
    RValue& thrown = g_Script.js.thrownValue;
    RValue taken = RValue_TakeCopy(value);
    RValue_Free(&thrown);
    thrown.val = taken.val;
    thrown.kind = taken.kind;
    thrown.flags = value->flags;
    g_Script.js.exceptionActive = true;
    JS_FindHandler();
}

CL_BUILTIN(JS_Throw) {
    RValue undefined;
    RValue_SetUndefined(&undefined);
    JS_ThrowValue(argc > 0 ? Arg_Value(argc, args, 0) : &undefined);
}

void JS_FindHandler() {
    for (VMExecContext* context = g_Script.vm.VMCurrentContext; context; context = context->outer) {
        // Frames of this context without a try record are left to the interpreter to pop; the search only
        // looks for the nearest frame that has one. That frame ends the search in this context: a record
        // with neither a catch nor a finally block is no handler, and the search goes on in the next outer
        // run, not in this run's callers.
        VMFrame* frame = context->frame;
        int32_t depth = context->callDepth;
        while (frame) {
            if (JsTryRecord* record = static_cast<JsTryRecord*>(frame->tryList)) {
                if (record->catchTarget != -1 || record->finallyTarget != -1) {
                    g_Script.js.resumeContext = context;
                    g_Script.js.resumeFrame = frame;
                    g_Script.js.resumeDepth = depth;
                    g_Script.js.resumePc = record->catchTarget != -1 ? record->catchTarget : record->finallyTarget;
                    g_Script.js.exceptionPending = true;
                    return;
                }
                break;
            }
            if (depth == 0) break;
            frame = VM_CallerFrame(context, frame);
            depth--;
        }
    }
    g_Script.js.exceptionPending = false;
    RValue text;
    JS_ToString(&text, &g_Script.js.thrownValue);
    const char* s = RValue_GetCString(&text);
    KXError("Unable to find a handler for exception %s", s ? s : "");
    JS_Release(&text);
}

CL_BUILTIN(JS_FinishFinally) {
    if (!g_Script.js.exceptionActive) return;
    Result_Copy(result, &g_Script.js.thrownValue);
    JS_FindHandler();
}

void JS_ThrowError(JsErrorKind kind, const char* message) {
    RValue value;
    JS_MakeObjectValue(&value, JS_NewError(kind, message));
    JS_ThrowValue(&value);
}

void JS_ThrowTypeError(const char* message) { JS_ThrowError(JS_TYPE_ERROR, message); }
void JS_ThrowSyntaxError(const char* message) { JS_ThrowError(JS_SYNTAX_ERROR, message); }
void JS_ThrowRangeError(const char* message) { JS_ThrowError(JS_RANGE_ERROR, message); }
void JS_ThrowReferenceError(const char* message) { JS_ThrowError(JS_REFERENCE_ERROR, message); }
