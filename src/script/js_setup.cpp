/*
 * Builds the standard objects scripts see, storing the prototypes in g_Script.js and attaching the
 * constructors to the global object. JS_Init runs the steps in a fixed order, since later steps
 * complete or use what earlier ones stored. The table of built-in variables is split by one list
 * of names: the listed ones become accessors on `cl`, the others become accessors on instances
 * through JS_AddInstanceAccessors. Resource names are gathered separately by
 * JS_CreateResourceObject. Calls to native routines pass through JS_CallNative, which limits
 * nesting and fills in missing arguments from the count stored when `cl` was built.
 */
#include "script/js_setup.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "port/message_box.h"
#include "script/builtin_variables.h"
#include "script/constants.h"
#include "script/instance.h"
#include "script/js_array_proto.h"
#include "script/js_date.h"
#include "script/js_json.h"
#include "script/js_math.h"
#include "script/js_numfmt.h"
#include "script/js_object.h"
#include "script/js_object_builtins.h"
#include "script/js_std.h"
#include "script/js_string.h"
#include "script/script.h"
#include "script/slots.h"
#include "script/variable_list.h"
#include "script/vm.h"
#include "script/vm_frame.h"

namespace {

// A row of the method tables in these set-up steps. The length comes before the routine here,
// while JsStaticEntry has the routine first, so rows can't be moved between the two kinds of table
// unchanged.
struct Member {
    const char* name;
    int32_t length;
    BuiltinRoutine routine;
};

void Setup_AddMembers(KXObjectBase* object, const Member* members, size_t count) {
    for (size_t i = 0; i < count; ++i) JS_AddMethod(object, members[i].name, members[i].routine, members[i].length);
}

void Setup_SetPointer(KXObjectBase* object, const char* name, void* pointer) { object->AddPointer(name, pointer, 0); }

// Turns a routine's address into the untyped pointer that a pointer property holds. The signature
// is lost on the way, so whoever reads the property back must cast to exactly the type that was
// stored.
template <typename Fn>
void* Setup_Routine(Fn routine) {
    return reinterpret_cast<void*>(routine);
}

// The object-layer number text: shortest round-trip digits.
const char* Setup_NumberText(double value, char* buffer, int32_t size) {
    // With no room at all the buffer is left untouched, not even terminated. When the conversion
    // fails, the terminator written on the next line keeps the caller from reading stale
    // characters.
    if (size <= 0) return buffer;
    if (DoubleToShortestString(buffer, &value, 0, static_cast<size_t>(size)) == nullptr) buffer[0] = '\0';
    return buffer;
}

// Built-in variables that object-layer code reaches on `cl`.
constexpr const char* kExposedVariables[] = {
    "application_surface", "argument", "argument0", "argument1", "argument10", "argument11", "argument12",
    "argument13", "argument14", "argument15", "argument2", "argument3", "argument4", "argument5", "argument6",
    "argument7", "argument8", "argument9", "argument_count", "argument_relative", "async_load",
    "background_alpha", "background_blend", "background_color", "background_colour", "background_foreground",
    "background_height", "background_hspeed", "background_htiled", "background_index", "background_showcolor",
    "background_showcolour", "background_visible", "background_vspeed", "background_vtiled", "background_width",
    "background_x", "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width",
    "caption_health", "caption_lives", "caption_score", "current_day", "current_hour", "current_minute",
    "current_month", "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite",
    "debug_mode", "delta_time", "display_aa", "error_last", "error_occurred", "event_action", "event_number",
    "event_object", "event_type", "fps", "fps_real", "game_display_name", "game_id", "game_project_name",
    "game_save_id", "craftloom_version", "health", "iap_data", "instance_count", "instance_id", "keyboard_key",
    "keyboard_lastchar", "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton",
    "mouse_x", "mouse_y", "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null",
    "program_directory", "room", "room_caption", "room_first", "room_height", "room_last", "room_persistent",
    "room_speed", "room_width", "score", "secure_mode", "show_health", "show_lives", "show_score",
    "temp_directory", "transition_color", "transition_kind", "transition_steps", "undefined", "view_angle",
    "view_current", "view_enabled", "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object",
    "view_surface_id", "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview", "view_xport",
    "view_xview", "view_yport", "view_yview", "webgl_enabled",
};

// This test decides where a built-in variable lives: JS_InitGlobalObject takes the names it
// accepts and JS_AddInstanceAccessors the names it refuses, so a named entry goes to one side
// only. Adding a name to the list therefore also removes it from instances. The comparison is
// exact, including case.
bool Setup_IsExposed(const char* name) {
    for (const char* exposed : kExposedVariables)
        if (std::strcmp(exposed, name) == 0) return true;
    return false;
}

}  // namespace

void JS_AddInstanceAccessors(CInstance* instance) {
    if (instance == nullptr) return;
    const ScriptVariablesState& variables = g_Script.variables;
    KXObjectBase** shared = g_Script.js.instanceAccessors;
    // The slot in the shared accessor table is the variable's position in the built-in table, so
    // that table must keep its order once the first instance has been served.
    for (int32_t i = 0; i < variables.builtinCount && i < kBuiltinVariableMax; ++i) {
        const BuiltinVariable& entry = variables.builtins[i];
        if (entry.name == nullptr || Setup_IsExposed(entry.name)) continue;
        // One pair per variable serves every instance: its routines read the instance from their this.
        if (shared[i] == nullptr) {
            // The pair is made when the first instance needs it. It isn't released here, because
            // the shared table keeps the object pointer for the instances that follow.
            RValue pair;
            RValue_SetUndefined(&pair);
            JS_CreateBuiltinAccessor(&pair, entry.getter, entry.setter);
            shared[i] = pair.val.object;
        }
        RValue value;
        JS_MakeObjectValue(&value, shared[i]);
        instance->AddValue(entry.name, &value, RVALUE_FLAG_ENUMERABLE);
    }
}

void JS_CreateResourceObject() {
    KXObjectBase* global = g_Script.globals.GlobalObject;
    if (global == nullptr) return;
    KXObjectBase* resource = JS_NewObject();
    // Family by family; a name met again in a later family takes that family's index.
    constexpr int32_t kScripts = -1;
    // The order decides who wins a shared name: a sprite at index 4 and a room at index 2 with the
    // same name leave 2, because rooms come later. The value -1 only marks the place of the
    // scripts, which are counted and named by their own functions, so it must differ from the
    // resource family numbers.
    static constexpr int32_t kFamilies[] = {
        RESOURCE_OBJECT, RESOURCE_SPRITE, RESOURCE_SOUND,    RESOURCE_AUDIO, RESOURCE_BACKGROUND, RESOURCE_PATH,
        RESOURCE_FONT,   RESOURCE_TIMELINE, kScripts, RESOURCE_ROOM,  RESOURCE_SHADER,
    };
    for (const int32_t family : kFamilies) {
        const int32_t count = family == kScripts ? Script_Count() : g_ScriptSlots.resourceCount(family);
        for (int32_t i = 0; i < count; ++i) {
            const char* name = nullptr;
            // Script indices can have gaps, so existence is tested before the name is asked for.
            // The index stored is still the script's own number, not its rank among the existing
            // ones.
            if (family == kScripts) name = Script_Exists(i) ? Script_GetName(i) : nullptr;
            else name = g_ScriptSlots.resourceName(family, i);
            if (name == nullptr || name[0] == '\0') continue;
            RValue index;
            RValue_SetUndefined(&index);
            RValue_InitReal(&index, i);
            index.flags = RVALUE_FLAG_ENUMERABLE;
            JS_SetOwn(resource, name, &index, RVALUE_FLAG_ENUMERABLE);
        }
    }
    // Attached only when it is filled, so a script can't reach a half-built table through the
    // global object.
    global->Add("resource", resource, RVALUE_FLAG_ENUMERABLE);
}

namespace {

// Makes a function object with separate routines for a plain call and for `new`. The caller still
// has to link it to its prototype and to the global object, which JS_Std_LinkConstructor does for
// the steps that use this helper.
KXObjectBase* Setup_Constructor(BuiltinRoutine call, BuiltinRoutine construct, int32_t length) {
    KXObjectBase* constructor = JS_CreateFunctionObject(call, length, false);
    JS_Std_SetConstruct(constructor, construct);
    return constructor;
}

}  // namespace

namespace {

// Calls the routine with at least the arguments its "length" names, the missing ones undefined.
void CallPadded(BuiltinRoutine routine, KXObjectBase* function, RValue& result, CInstance* self, CInstance* other,
                int32_t argc, RValue* args) {
    constexpr int32_t kMaxPadded = 64;
    // The count is the "[[ArgCount]]" that JS_InitGlobalObject puts on the functions of `cl`. A
    // function without it, or with a value that isn't a number, wants 0 arguments and so is never
    // padded.
    const VariableNode* node =
        function && function->properties ? function->properties->FindByName("[[ArgCount]]") : nullptr;
    const int32_t wanted =
        node && RValue_Kind(&node->value) == VALUE_REAL ? static_cast<int32_t>(node->value.val.real) : 0;
    // The arguments go through unchanged when there are enough of them, when the wanted count
    // exceeds the 64 places of the local array, or when argc is negative. The size test must stay
    // ahead of the copying below, which writes as many values as are wanted.
    if (argc >= wanted || wanted > kMaxPadded || argc < 0) {
        routine(result, self, other, argc, args);
        return;
    }
    // The padding values are plain copies: the caller still owns and releases the arguments it gave.
    RValue padded[kMaxPadded];
    // A function that wants 3 arguments and is called with 1 receives that argument followed by
    // two undefined values, and is told argc is 3.
    for (int32_t i = 0; i < wanted; ++i) {
        if (i < argc) padded[i] = args[i];
        else RValue_SetUndefined(&padded[i]);
    }
    routine(result, self, other, wanted, padded);
}

}  // namespace

// Natives call natives with no interpreter run between them (a toString that converts its object again), so
// the run limit does not bound them: past their own limit the call is refused with the box that ends a run
// out of stack, naming the running code, and the callers go on, as they do past the run limit.
void JS_CallNative(BuiltinRoutine routine, KXObjectBase* function, RValue& result, CInstance* self, CInstance* other,
                   int32_t argc, RValue* args) {
    // The test comes before the counter is raised, so a refused call leaves the depth as it was.
    // It also leaves the result untouched: the caller sees whatever it had prepared there.
    if (g_Script.vm.nativeDepth >= VM_MAX_NESTED_NATIVES) {
        const VMExecContext* running = g_Script.vm.VMCurrentContext;
        const char* name = running ? VM_CodeNamesOf(running, running->running).codeName : nullptr;
        MessageBox_ShowOk("Stack overflow...", name ? name : "");
        return;
    }
    // Raised before the call and lowered after it, so the counter measures how deep natives are
    // nested at this moment and not how many have run.
    g_Script.vm.nativeDepth++;
    CallPadded(routine, function, result, self, other, argc, args);
    g_Script.vm.nativeDepth--;
}

CL_BUILTIN(JS_Unimplemented) { JS_ThrowReferenceError("unimplemented function"); }
// JS_InitFunction uses this for both calling and constructing Function, so either one gives back
// the result as it was prepared beforehand.
CL_BUILTIN(JS_EmptyRoutine) {}
CL_BUILTIN(JS_ReturnUndefined) { Result_Undefined(result); }

namespace {
// The time value the Date constructor's arguments name. A single number is taken as it is (NaN and the
// infinities read as 0); only the composed form is clipped to the time range.
double Setup_DateValue(int32_t argc, RValue* args) {
    if (argc <= 0) return JS_Date_CurrentTime();
    if (argc == 1) {
        // A lone string is parsed as a date text, while any other lone value is read as a number
        // and used directly as the time value, without the field handling below.
        if (RValue_Kind(Arg_Value(argc, args, 0)) == VALUE_STRING) return JS_Date_ParseText(Arg_StringOrNull(argc, args, 0));
        return Arg_Real(argc, args, 0);
    }
    // Year, month, day, hours, minutes, seconds and milliseconds. The day defaults to 1 because
    // days count from one; months count from zero, so a missing month means January.
    const double defaults[7] = {0, 0, 1, 0, 0, 0, 0};
    double field[7];
    for (int32_t i = 0; i < 7; ++i) field[i] = i < argc ? Arg_Real(argc, args, i) : defaults[i];
    // Years 0 to 99 mean the twentieth century: the arguments (99, 0) become the fields 1999, 0,
    // 1, 0, 0, 0, 0, which is the start of 1 January 1999. A year of 100 or more, or a negative
    // one, is left alone.
    if (!std::isnan(field[0]) && field[0] >= 0 && field[0] <= 99) field[0] += 1900;
    const double day = JS_Date_MakeDay(field[0], field[1], field[2]);
    const double time = JS_Date_MakeTime(field[3], field[4], field[5], field[6]);
    return JS_Date_TimeClip(JS_Date_MakeDate(day, time));
}
}  // namespace

CL_BUILTIN(JS_Date_Construct) {
    KXObjectBase* date = JS_NewDate(Setup_DateValue(argc, args));
    date->AddBool("[[Extensible]]", true, 0);
    // The new date is complete before the old result is let go, so the arguments have already been
    // read by then.
    Result_Release(result);
    JS_MakeObjectValue(&result, date);
}

CL_BUILTIN(JS_Date_Call) {
    RValue date;
    JS_MakeObjectValue(&date, JS_NewDate(Setup_DateValue(argc, args)));
    RValue text;
    JS_SetUnset(&text);
    JS_ToString(&text, &date);
    Result_Release(result);
    // The text is handed over by plain copy, so the result now owns it and it must not be released
    // here as well.
    result = text;
}

// Must run before JS_InitObject. The prototype made here can't be given its own "[[Prototype]]"
// yet, because Object's prototype doesn't exist; JS_InitObject finds it through functionPrototype
// and adds the link.
void JS_InitFunction(KXObjectBase* global) {
    KXObjectBase* prototype = JS_NewObject();
    g_Script.js.functionPrototype = prototype;
    prototype->AddText("[[Class]]", "[[Function]]", 0);
    prototype->AddReal("[[Extensible]]", 1, 0);
    static constexpr Member kMembers[] = {
        {"toString", 0, JS_Function_ToString},
        {"apply", 1, JS_Function_Apply},
        {"call", 1, JS_Function_Call},
        {"bind", 0, JS_Unimplemented},
    };
    Setup_AddMembers(prototype, kMembers, std::size(kMembers));
    // Function.prototype is itself callable, as the language requires, and calling it gives
    // undefined.
    Setup_SetPointer(prototype, "[[Call_Cpp]]", Setup_Routine(JS_ReturnUndefined));
    prototype->AddReal("length", 0, 0);
    KXObjectBase* constructor = Setup_Constructor(JS_EmptyRoutine, JS_EmptyRoutine, 0);
    JS_Std_LinkConstructor(global, "Function", constructor, prototype, 0, kJsAttrHidden);
}

void JS_InitGlobalObject(KXObjectBase* global) {
    RValue value;
    RValue_SetUndefined(&value);
    global->AddValue("undefined", &value, 0);
    // Both values are written as bit patterns. All exponent bits set with a non-zero fraction is a
    // NaN, here with a clear sign bit; the same exponent with a zero fraction is positive
    // infinity.
    global->AddReal("NaN", std::bit_cast<double>(0x7FFFFFFFFFFFFFFFull), 0);
    global->AddReal("Infinity", std::bit_cast<double>(0x7FF0000000000000ull), 0);
    // The four URI functions are present but throw when called, so a script that merely checks
    // that they exist will find them.
    static constexpr Member kFunctions[] = {
        {"isNaN", 0, JS_IsNaNBuiltin},         {"isFinite", 0, JS_IsFiniteBuiltin},
        {"parseInt", 0, JS_ParseInt},          {"parseFloat", 0, JS_ParseFloat},
        {"decodeURI", 0, JS_Unimplemented},    {"decodeURIComponent", 0, JS_Unimplemented},
        {"encodeURI", 0, JS_Unimplemented},    {"encodeURIComponent", 0, JS_Unimplemented},
    };
    Setup_AddMembers(global, kFunctions, std::size(kFunctions));
    global->Add("[[Prototype]]", g_Script.js.objectPrototype, 0);
    global->AddText("[[Class]]", "Object", 0);
    global->AddReal("[[Extensible]]", 1, 0);
    Setup_SetPointer(global, "[[GetOwnProperty]]", Setup_Routine(&JS_Object_GetOwnProperty));
    Setup_SetPointer(global, "[[Delete]]", Setup_Routine(&JS_Object_Delete));
    // The cast spells out the full signature, which fixes the one overload whose address is
    // stored. Code that calls through the stored pointer depends on that signature.
    Setup_SetPointer(global, "[[DefineOwnProperty]]",
                     Setup_Routine(static_cast<int32_t (*)(KXObjectBase*, const char*, RValue*, bool)>(
                         &JS_Object_DefineOwnProperty)));

    KXObjectBase* cl = JS_NewObject();
    g_Script.js.clObject = cl;
    const int32_t functionCount = Code_Function_Count();
    for (int32_t i = 0; i < functionCount; ++i) {
        const char* name = nullptr;
        BuiltinRoutine routine = nullptr;
        int32_t argCount = 0;
        Code_Function_GetInfo(i, &name, &routine, &argCount);
        // A table entry lacking a name or a routine is skipped without disturbing the others,
        // since the functions are stored by name and not by position.
        if (name == nullptr || routine == nullptr) continue;
        KXObjectBase* function = JS_CreateFunctionObject(routine, argCount, false);
        // CallPadded reads this count. A function with a count of zero or less gets no such
        // property, which CallPadded takes as 0, so its calls pass exactly the arguments given.
        if (argCount > 0) function->AddReal("[[ArgCount]]", argCount, 0);
        cl->Add(name, function, RVALUE_FLAG_ENUMERABLE);
    }
    const int32_t constantCount = Code_Constant_Count();
    for (int32_t i = 0; i < constantCount; ++i) {
        const char* name = Code_Constant_NameAt(i);
        const RValue* constant = Code_Constant_ValueAt(i);
        // The constant named "global" is left out because the global object carries a property of
        // that name itself, pointing at itself, set further down.
        if (name == nullptr || constant == nullptr || std::strcmp(name, "global") == 0) continue;
        cl->AddValue(name, constant, RVALUE_FLAG_ENUMERABLE);
    }
    const ScriptVariablesState& variables = g_Script.variables;
    for (int32_t i = 0; i < variables.builtinCount && i < kBuiltinVariableMax; ++i) {
        const BuiltinVariable& entry = variables.builtins[i];
        if (entry.name == nullptr || !Setup_IsExposed(entry.name)) continue;
        RValue accessor;
        RValue_SetUndefined(&accessor);
        // There is a single `cl`, so these accessors are made once and need no shared table like
        // the one for instances.
        JS_CreateBuiltinAccessor(&accessor, entry.getter, entry.setter);
        cl->AddValue(entry.name, &accessor, RVALUE_FLAG_ENUMERABLE);
    }
    global->Add("cl", cl, RVALUE_FLAG_ENUMERABLE);
    global->Add("global", global, RVALUE_FLAG_ENUMERABLE);
    // A name the global scope lacks is looked up in `cl` last of all.
    global->outerScope = cl;
    // This ends the chain: a name found neither on the global object nor in `cl` has no further
    // scope to be searched in.
    cl->outerScope = nullptr;
}

void JS_InitObject(KXObjectBase* global) {
    // This is the root of the prototype chains, so it starts as a bare object, and its null
    // "[[Prototype]]" and the lookup, definition and deletion routines are put on by hand.
    KXObjectBase* prototype = JS_NewBareObject();
    prototype->AddNull("[[Prototype]]", static_cast<int32_t>(kJsAttrHidden));
    prototype->AddText("[[Class]]", "Object", 0);
    prototype->AddReal("[[Extensible]]", 1, 0);
    Setup_SetPointer(prototype, "[[GetOwnProperty]]", Setup_Routine(&JS_Object_GetOwnProperty));
    Setup_SetPointer(prototype, "[[DefineOwnProperty]]",
                     Setup_Routine(static_cast<int32_t (*)(KXObjectBase*, const char*, RValue*, bool)>(
                         &JS_Object_DefineOwnProperty)));
    Setup_SetPointer(prototype, "[[Delete]]", Setup_Routine(&JS_Object_Delete));
    static constexpr Member kMembers[] = {
        {"toString", 0, JS_ObjectProto_ToString},
        {"toLocaleString", 0, JS_ObjectProto_ToLocaleString},
        {"valueOf", 0, JS_ObjectProto_ValueOf},
        {"hasOwnProperty", 0, JS_ObjectProto_HasOwnProperty},
        {"isPrototypeOf", 0, JS_ObjectProto_IsPrototypeOf},
        {"propertyIsEnumerable", 0, JS_ObjectProto_PropertyIsEnumerable},
    };
    Setup_AddMembers(prototype, kMembers, std::size(kMembers));
    KXObjectBase* constructor = JS_CreateFunctionObject(JS_Object_Call, 0, false);
    prototype->Add("constructor", constructor, static_cast<int32_t>(kJsAttrHidden));
    g_Script.js.objectPrototype = prototype;
    // Completes the function prototype made by JS_InitFunction. If that step hasn't run yet the
    // link is silently skipped, and nothing here adds it later.
    if (g_Script.js.functionPrototype) g_Script.js.functionPrototype->Add("[[Prototype]]", prototype, 0);
    constructor->AddReal("length", 1, 0);
    for (const JsStaticEntry& entry : kJsObjectStatics) JS_AddMethod(constructor, entry.name, entry.routine, entry.length);
    JS_Std_SetConstruct(constructor, JS_Object_Construct);
    // Slot 0 is the constructor's "prototype" property. Its old value is released before it is
    // overwritten, and the attributes are set once the new value is in place. Object is linked by
    // hand in this step; the other constructors in these steps go through JS_Std_LinkConstructor.
    RValue* slot = constructor->GetSlot(0);
    JS_Release(slot);
    JS_MakeObjectValue(slot, prototype);
    slot->flags = kJsAttrHidden;
    global->Add("Object", constructor, 0);
}

void JS_InitArray(KXObjectBase* global) {
    KXObjectBase* prototype = JS_NewObject();
    g_Script.js.arrayPrototype = prototype;
    prototype->AddText("[[Class]]", "[[Array]]", 0);
    for (const JsStaticEntry& entry : kJsArrayPrototypeMembers)
        JS_AddMethod(prototype, entry.name, entry.routine, entry.length);
    // The same routine serves both forms, so Array(...) and new Array(...) behave alike.
    KXObjectBase* constructor = Setup_Constructor(JS_Array_Construct, JS_Array_Construct, 0);
    JS_AddMethod(constructor, "isArray", JS_Array_IsArray, 0, 0);  // fixed, as Date's statics
    JS_Std_LinkConstructor(global, "Array", constructor, prototype, 0, 0);
}

void JS_InitString(KXObjectBase* global) {
    KXObjectBase* prototype = JS_NewObject();
    g_Script.js.stringPrototype = prototype;
    prototype->AddText("[[Class]]", "[[String]]", 0);
    for (const JsStaticEntry& entry : kJsStringPrototypeMembers)
        JS_AddMethod(prototype, entry.name, entry.routine, entry.length);
    prototype->AddReal("length", 0, 0);
    prototype->AddText("[[PrimitiveValue]]", "", 0);
    // Unlike Array, the two forms differ: String(x) yields a plain text, while new String(x)
    // yields an object wrapped around one.
    KXObjectBase* constructor = Setup_Constructor(JS_String_Call, JS_String_Construct, 1);
    JS_AddMethod(constructor, "fromCharCode", JS_String_FromCharCode, 1, 0);
    JS_Std_LinkConstructor(global, "String", constructor, prototype, 0, 0);
}

void JS_InitDate(KXObjectBase* global) {
    KXObjectBase* prototype = JS_NewObject();
    g_Script.js.datePrototype = prototype;
    prototype->AddText("[[Class]]", "Date", 0);
    JS_AddMethod(prototype, "toISOString", JS_Date_ToISOString, 0);
    static constexpr const char* kStubs[] = {
        "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
        "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
        "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds",
        "getUTCSeconds", "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime",
        "setMilliseconds", "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes",
        "setHours", "setUTCHours", "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear",
        "setUTCFullYear", "toUTCString", "toJSON",
    };
    // The stubs throw when called. To implement one, take its name out of this list and add it
    // with its own routine, as is done for toISOString above.
    for (const char* name : kStubs) JS_AddMethod(prototype, name, JS_Unimplemented, 0);
    KXObjectBase* constructor = Setup_Constructor(JS_Date_Call, JS_Date_Construct, 7);
    // Unlike Object's, these statics are fixed: neither writable nor configurable.
    JS_AddMethod(constructor, "now", JS_Date_Now, 0, 0);
    JS_AddMethod(constructor, "UTC", JS_Date_UTC, 7, 0);
    JS_AddMethod(constructor, "parse", JS_Date_Parse, 0, 0);
    JS_Std_LinkConstructor(global, "Date", constructor, prototype, 0, kJsAttrHidden);
}

void JS_InitRegExp(KXObjectBase* global) {
    KXObjectBase* prototype = JS_NewObject();
    g_Script.js.regexpPrototype = prototype;
    prototype->AddText("[[Class]]", "RegExp", 0);
    for (const char* name : {"toString", "exec", "test"}) JS_AddMethod(prototype, name, JS_Unimplemented, 0);
    // Calling RegExp and constructing it both throw, so scripts can see the name but can't obtain
    // an instance through it.
    KXObjectBase* constructor = Setup_Constructor(JS_Unimplemented, JS_Unimplemented, 0);
    JS_Std_LinkConstructor(global, "RegExp", constructor, prototype, 0, kJsAttrHidden);
}

// Does nothing without a global object. The number formatter is set before the steps, so it is in
// place for any number turned to text from then on. Function comes first and Object after it,
// because JS_InitObject completes the function prototype.
void JS_Init() {
    KXObjectBase* global = g_Script.globals.GlobalObject;
    if (global == nullptr) return;
    g_JsNumberFormatter = Setup_NumberText;
    JS_InitFunction(global);
    JS_InitGlobalObject(global);
    JS_InitObject(global);
    JS_InitArray(global);
    JS_InitString(global);
    JS_InitMath(global);
    JS_InitBoolean(global);
    JS_InitErrors(global);
    JS_InitNumber(global);
    JS_InitDate(global);
    JS_InitRegExp(global);
    JS_InitJSON(global);
}
