/*
 * Builds the script world's Math object and its Boolean, Number and error constructors, and holds
 * the native routines behind them. An init routine makes a prototype, records it in g_Script.js,
 * fills it with methods, then ties it to a constructor and puts the constructor on the global
 * object. The Boolean, Number and error setups read g_Script.js.objectPrototype, so that must be
 * in place before they run. Math calls turn arguments into doubles through Math_ToNumber and leave
 * the result untouched when a conversion fails. Number methods instead read the receiver's own
 * "[[PrimitiveValue]]" and format it as text.
 */
#include "platform/pi.h"
#include "script/argument_helpers.h"
#include "script/js_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/crt.h"
#include "script/js_object.h"
#include "script/js_std.h"

namespace {

// Sign bit clear, exponent and mantissa bits all set: a quiet NaN. Math_NaN and the Number
// constructor's NaN property share this one pattern.
constexpr uint64_t kNaNBits = 0x7FFFFFFFFFFFFFFFull;

double Math_NaN() { return std::bit_cast<double>(kNaNBits); }

// JS_ToNumber of a value; a value that has no number throws the TypeError message and gives false. A
// valueOf that threw gives false too: the routine ends there, converting nothing more, and the exception
// travels on.
bool Math_ToNumber(const RValue* value, double* out, const char* message) {
    RValue number;
    JS_SetUnset(&number);
    const int32_t code = JS_ToNumber(&number, value);
    if (code != JS_DONE) {
        JS_Release(&number);
        if (code == JS_NO_PRIMITIVE) JS_ThrowTypeError(message);
        return false;
    }
    *out = RValue_Kind(&number) == VALUE_REAL ? number.val.real : KXGetReal(&number, 0);
    JS_Release(&number);
    return true;
}

// The operation is a template parameter, so each instantiation of this body serves one Math
// function with the same rules: no argument gives NaN, arguments after the first are never
// converted, and a failed conversion returns without writing the result.
template <double (*Fn)(double)>
void Math_OneArgument(RValue& result, int32_t argc, RValue* args) {
    if (argc < 1) {
        Result_Real(result, Math_NaN());
        return;
    }
    double x;
    if (!Math_ToNumber(Arg_Value(argc, args, 0), &x, "NoMessage")) return;
    Result_Real(result, Fn(x));
}

double Math_AbsValue(double x) { return std::fabs(x); }
double Math_CeilValue(double x) { return std::ceil(x); }
double Math_FloorValue(double x) { return std::floor(x); }
double Math_AcosValue(double x) { return std::acos(x); }
double Math_AsinValue(double x) { return std::asin(x); }
double Math_AtanValue(double x) { return std::atan(x); }
double Math_CosValue(double x) { return std::cos(x); }
double Math_ExpValue(double x) { return std::exp(x); }
double Math_LogValue(double x) { return std::log(x); }
double Math_SinValue(double x) { return std::sin(x); }
double Math_SqrtValue(double x) { return std::sqrt(x); }
double Math_TanValue(double x) { return std::tan(x); }
double Math_RoundValue(double x) { return static_cast<double>(Crt_RoundToInt32(x)); }

// The this object when it is an object with its own "[[Class]]" of that name, else null.
KXObjectBase* Std_ThisOfClass(CInstance* self, const char* className) {
    KXObjectBase* object = JS_SelfObject(self);
    if (object == nullptr) return nullptr;
    // The class is compared by its characters, not by pointer, so any string with the same
    // spelling matches. strcmp needs a class string that is not null.
    return std::strcmp(JS_GetClass(object), className) == 0 ? object : nullptr;
}

// The this object's own "[[PrimitiveValue]]" as a real; NaN when it has none.
double Std_PrimitiveReal(CInstance* self) {
    KXObjectBase* object = JS_SelfObject(self);
    if (object == nullptr) return Math_NaN();
    RValue value;
    JS_SetUnset(&value);
    JS_GetOwnProperty(object, &value, "[[PrimitiveValue]]");
    // NaN is the starting value, so a property that is missing or of a kind not tested below, such
    // as text or an object, ends up as NaN without a branch of its own.
    double x = Math_NaN();
    const uint32_t kind = RValue_Kind(&value);
    // A boolean is read through the real member too, so true comes out as 1 and false as 0.
    if (kind == VALUE_REAL || kind == VALUE_BOOL) x = value.val.real;
    else if (kind == VALUE_INT32) x = value.val.int32;
    else if (kind == VALUE_INT64) x = static_cast<double>(value.val.int64);
    return x;
}

// The result becomes JS_ToString of a real.
void Std_ResultNumberText(RValue& result, double x) {
    RValue number;
    RValue_InitReal(&number, x);
    number.flags = 0;
    RValue text;
    JS_SetUnset(&text);
    JS_ToString(&text, &number);
    // The old result is given up before it is overwritten. The text is not released afterwards,
    // unlike other local values here, because the result now holds it.
    Result_Release(result);
    result = text;
}

// Slot 0 of a constructor is where its prototype lives. The slot's former value is released before
// the new one goes in, and the flags are written last so that the caller's attributes are the ones
// that stand.
void Std_SetPrototypeSlot(KXObjectBase* constructor, KXObjectBase* prototype, uint32_t flags) {
    RValue* slot = constructor->GetSlot(0);
    JS_Release(slot);
    JS_MakeObjectValue(slot, prototype);
    slot->flags = flags;
}

// A native routine is not told which constructor it serves, so the kind is fixed at compile time
// and one routine exists per kind. The prototype is looked up at call time, hence JS_InitErrors
// must have filled the table before a script creates an error.
template <JsErrorKind Kind>
CL_BUILTIN(Std_ErrorConstruct) {
    JS_CreateError(kJsErrorNames[Kind], g_Script.js.errorPrototypes[Kind], result, self, other, argc, args);
}

// Indexed by JsErrorKind in JS_MakeErrorPrototype, so the entries must stay in the order of that
// enumeration; a new kind needs an entry here and a larger count here and in JS_InitErrors.
constexpr BuiltinRoutine kErrorConstructors[7] = {
    Std_ErrorConstruct<JS_ERROR>,          Std_ErrorConstruct<JS_EVAL_ERROR>,   Std_ErrorConstruct<JS_RANGE_ERROR>,
    Std_ErrorConstruct<JS_REFERENCE_ERROR>, Std_ErrorConstruct<JS_SYNTAX_ERROR>, Std_ErrorConstruct<JS_TYPE_ERROR>,
    Std_ErrorConstruct<JS_URI_ERROR>,
};

}  // namespace

// Stores the routine for construction as a raw pointer under an internal key, apart from the
// routine the function object was created with. This lets Number(x) return a plain number while
// the construct routine returns an object.
void JS_Std_SetConstruct(KXObjectBase* function, BuiltinRoutine routine) {
    function->AddPointer("[[Construct]]", reinterpret_cast<void*>(routine), 0);
}

// Ties the pair in both directions: the prototype gets a "constructor" property with
// constructorFlags, and the constructor's slot 0 gets the prototype with slotFlags. A null global
// skips publishing, which the error setup uses to publish later; the name is then needed by the
// caller alone.
void JS_Std_LinkConstructor(KXObjectBase* global, const char* name, KXObjectBase* constructor,
                            KXObjectBase* prototype, uint32_t constructorFlags, uint32_t slotFlags) {
    prototype->Add("constructor", constructor, static_cast<int32_t>(constructorFlags));
    Std_SetPrototypeSlot(constructor, prototype, slotFlags);
    if (global != nullptr) global->Add(name, constructor, 0);
}

// ---- Math ----

CL_BUILTIN(JS_Math_Abs) { Math_OneArgument<Math_AbsValue>(result, argc, args); }
CL_BUILTIN(JS_Math_Acos) { Math_OneArgument<Math_AcosValue>(result, argc, args); }
CL_BUILTIN(JS_Math_Asin) { Math_OneArgument<Math_AsinValue>(result, argc, args); }
CL_BUILTIN(JS_Math_Atan) { Math_OneArgument<Math_AtanValue>(result, argc, args); }
CL_BUILTIN(JS_Math_Ceil) { Math_OneArgument<Math_CeilValue>(result, argc, args); }
CL_BUILTIN(JS_Math_Cos) { Math_OneArgument<Math_CosValue>(result, argc, args); }
CL_BUILTIN(JS_Math_Exp) { Math_OneArgument<Math_ExpValue>(result, argc, args); }
CL_BUILTIN(JS_Math_Floor) { Math_OneArgument<Math_FloorValue>(result, argc, args); }
CL_BUILTIN(JS_Math_Log) { Math_OneArgument<Math_LogValue>(result, argc, args); }
CL_BUILTIN(JS_Math_Round) { Math_OneArgument<Math_RoundValue>(result, argc, args); }
CL_BUILTIN(JS_Math_Sin) { Math_OneArgument<Math_SinValue>(result, argc, args); }
CL_BUILTIN(JS_Math_Sqrt) { Math_OneArgument<Math_SqrtValue>(result, argc, args); }
CL_BUILTIN(JS_Math_Tan) { Math_OneArgument<Math_TanValue>(result, argc, args); }

CL_BUILTIN(JS_Math_Atan2) {
    if (argc < 2) {
        Result_Real(result, Math_NaN());
        return;
    }
    double y, x;
    // The first argument is y and the second x. The conversions run left to right, and when the
    // first one fails the second is not attempted, so no script code runs after an exception.
    if (!Math_ToNumber(Arg_Value(argc, args, 0), &y, "NoMessage") || !Math_ToNumber(Arg_Value(argc, args, 1), &x, "NoMessage")) return;
    Result_Real(result, std::atan2(y, x));
}

namespace {
// Shared body of max and min. For max(1, NaN, 3) best goes from -Infinity to 1 to NaN; 3 is then
// converted only for its side effects or exception, and the result is NaN.
void Math_Extreme(RValue& result, int32_t argc, RValue* args, bool max) {
    // The starting value loses against any finite number, and it is also the answer for a call
    // without arguments: -Infinity for max, Infinity for min.
    double best = max ? -INFINITY : INFINITY;
    for (int32_t i = 0; i < argc; ++i) {
        double x;
        if (!Math_ToNumber(Arg_Value(argc, args, i), &x, "NoMessage")) return;
        // NaN needs its own test because each ordered comparison with it is false, so it would
        // otherwise be passed over.
        if (std::isnan(x) || (max ? x > best : x < best)) best = x;
        if (std::isnan(best)) {
            // Once NaN the answer stays NaN, but every argument is still converted.
            for (++i; i < argc; ++i)
                if (!Math_ToNumber(Arg_Value(argc, args, i), &x, "NoMessage")) return;
            break;
        }
    }
    Result_Real(result, best);
}
}  // namespace

CL_BUILTIN(JS_Math_Max) { Math_Extreme(result, argc, args, true); }
CL_BUILTIN(JS_Math_Min) { Math_Extreme(result, argc, args, false); }

// Settles the special operands itself and leaves the rest to std::pow. The C function cannot be
// used alone: it gives 1 for a base of 1 with a NaN exponent and for a base of 1 or -1 with an
// infinite exponent, where script code expects NaN. The order of the tests is part of the result.
double JS_Math_PowValue(double x, double y) {
    // Integer and odd tests go through a signed 32-bit conversion: 2^31 and beyond count as not integral.
    const bool fits = !std::isnan(y) && y > -2147483649.0 && y < 2147483648.0;
    // The range test must come first, since converting an out-of-range double to int32_t is
    // undefined. The cast truncates, so 2.5 becomes 2, differs from y and is not integral.
    const bool integral = fits && static_cast<double>(static_cast<int32_t>(y)) == y;
    // The low bit also works for negative exponents: -3 & 1 is 1 in two's complement.
    const bool odd = integral && (static_cast<int32_t>(y) & 1) != 0;
    if (std::isnan(y)) return Math_NaN();
    // Stands before the NaN test of x, so NaN to the power 0 is 1. Negative zero compares equal to
    // 0 and takes this path too.
    if (y == 0) return 1;
    if (std::isnan(x)) return Math_NaN();
    if (std::isinf(y)) {
        const double ax = std::fabs(x);
        if (ax == 1) return Math_NaN();
        // With an infinite exponent only the magnitude of the base counts: 2 to the -Infinity is
        // 0, while 0.5 to the -Infinity, on the next line, is Infinity.
        if (ax > 1) return y > 0 ? INFINITY : 0.0;
        return y > 0 ? 0.0 : INFINITY;
    }
    if (std::isinf(x)) {
        if (x > 0) return y > 0 ? INFINITY : 0.0;
        // A negative infinite base keeps its sign only for odd exponents: power 3 gives -Infinity,
        // power 2 gives Infinity, and power -3 gives -0.
        if (y > 0) return odd ? -INFINITY : INFINITY;
        return odd ? -0.0 : 0.0;
    }
    if (x == 0) {
        // The comparison x == 0 accepts both zeros, so the sign bit has to tell them apart. A base
        // of -0 gives -Infinity for exponent -1 but Infinity for exponent -2.
        if (!std::signbit(x)) return y > 0 ? 0.0 : INFINITY;
        if (y > 0) return odd ? -0.0 : 0.0;
        return odd ? -INFINITY : INFINITY;
    }
    if (x < 0 && !integral) return Math_NaN();
    return std::pow(x, y);
}

CL_BUILTIN(JS_Math_Pow) {
    if (argc < 2) {
        Result_Real(result, Math_NaN());
        return;
    }
    double x, y;
    // The exponent is converted before the base, the reverse of JS_Math_Atan2. Scripts can observe
    // this when both arguments have a valueOf, and a failure in the exponent leaves the base
    // unconverted.
    if (!Math_ToNumber(Arg_Value(argc, args, 1), &y, "NoMessage") || !Math_ToNumber(Arg_Value(argc, args, 0), &x, "NoMessage")) return;
    Result_Real(result, JS_Math_PowValue(x, y));
}

// The C runtime's generator (seeded at start-up), 1.0 included.
CL_BUILTIN(JS_Math_Random) { Result_Real(result, static_cast<double>(Crt_Rand()) / 32767.0); }

// Math is a single object with neither constructor nor prototype setup. Its constants and
// functions come from two local tables, so a new function needs only its routine and a table row.
void JS_InitMath(KXObjectBase* global) {
    KXObjectBase* math = JS_NewObject();
    math->AddText("[[Class]]", "Math", 0);
    const struct {
        const char* name;
        double value;
    } constants[] = {
        {"E", 2.718281828459045},       {"LN10", 2.302585092994046},   {"LN2", 0.6931471805599453},
        {"LOG2E", 1.4426950408889634},  {"LOG10E", 0.4342944819032518}, {"PI", kPiDouble},
        {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
    };
    for (const auto& c : constants) math->AddReal(c.name, c.value, 0);
    const struct {
        const char* name;
        BuiltinRoutine routine;
    } functions[] = {
        {"abs", JS_Math_Abs},   {"acos", JS_Math_Acos},   {"asin", JS_Math_Asin},     {"atan", JS_Math_Atan},
        {"atan2", JS_Math_Atan2}, {"ceil", JS_Math_Ceil}, {"cos", JS_Math_Cos},       {"exp", JS_Math_Exp},
        {"floor", JS_Math_Floor}, {"log", JS_Math_Log},   {"max", JS_Math_Max},       {"min", JS_Math_Min},
        {"pow", JS_Math_Pow},   {"random", JS_Math_Random}, {"round", JS_Math_Round}, {"sin", JS_Math_Sin},
        {"sqrt", JS_Math_Sqrt}, {"tan", JS_Math_Tan},
    };
    for (const auto& f : functions) JS_AddMethod(math, f.name, f.routine, 0, 0);
    // Published last, once the object has its constants and functions.
    global->Add("Math", math, 0);
}

// ---- Boolean ----

CL_BUILTIN(JS_Boolean_ToString) {
    KXObjectBase* object = Std_ThisOfClass(self, "Boolean");
    if (object == nullptr) {
        JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
        return;
    }
    RValue value;
    JS_SetUnset(&value);
    JS_GetOwnProperty(object, &value, "[[PrimitiveValue]]");
    // An object of the right class may still lack the primitive value. That gives a fixed text
    // here, while JS_Boolean_ValueOf leaves the result as it was.
    if (JS_IsUnset(&value)) {
        Result_String(result, "unknown-bool");
        return;
    }
    Result_String(result, value.val.real != 0 || std::isnan(value.val.real) ? "true" : "false");
}

CL_BUILTIN(JS_Boolean_ValueOf) {
    KXObjectBase* object = Std_ThisOfClass(self, "Boolean");
    if (object == nullptr) {
        JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
        return;
    }
    RValue value;
    JS_SetUnset(&value);
    JS_GetOwnProperty(object, &value, "[[PrimitiveValue]]");
    if (JS_IsUnset(&value)) return;
    Result_Bool(result, value.val.int64 != 0);
}

// Needs g_Script.js.objectPrototype to be set, since it becomes the parent of the new prototype.
void JS_InitBoolean(KXObjectBase* global) {
    KXObjectBase* prototype = JS_NewObject();
    g_Script.js.booleanPrototype = prototype;
    prototype->AddText("[[Class]]", "Boolean", 0);
    prototype->Add("[[Prototype]]", g_Script.js.objectPrototype, 0);
    prototype->AddBool("[[Extensible]]", true, 0);
    // The prototype has the class and a primitive value of its own, so toString and valueOf accept
    // it as a receiver as well.
    prototype->AddBool("[[PrimitiveValue]]", false, 0);
    JS_AddMethod(prototype, "toString", JS_Boolean_ToString, 0, 0);
    JS_AddMethod(prototype, "valueOf", JS_Boolean_ValueOf, 0, 0);
    KXObjectBase* constructor = JS_CreateFunctionObject(JS_Boolean_Call, 0, false);
    JS_Std_SetConstruct(constructor, JS_Boolean_Construct);
    JS_Std_LinkConstructor(global, "Boolean", constructor, prototype, 0, kJsAttrHidden);
}

// ---- Errors ----

CL_BUILTIN(JS_Error_ToString) {
    // The prototypes of the seven error kinds carry the class "Error", so one routine serves them
    // all; the kind shows only in the name property.
    KXObjectBase* object = Std_ThisOfClass(self, "Error");
    if (object == nullptr) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue parts[2];
    // Both parts are marked unset before the loop so that an early exit can release both, even
    // when the second was never converted.
    JS_SetUnset(&parts[0]);
    JS_SetUnset(&parts[1]);
    const char* names[2] = {"name", "message"};
    for (int i = 0; i < 2; ++i) {
        RValue value;
        JS_SetUnset(&value);
        // The read goes through JS_Get rather than the own-property lookup used for primitive
        // values, so name and message can come from the prototype and a getter may run script
        // code.
        JS_Get(object, &value, names[i]);
        // The pending test comes first so that no toString runs after a getter has thrown.
        const int32_t code = JS_ExceptionPending() ? JS_PENDING : JS_ToString(&parts[i], &value);
        JS_Release(&value);
        if (code == JS_PENDING) {
            // A getter or toString that threw ends the call; its exception travels on.
            JS_Release(&parts[0]);
            JS_Release(&parts[1]);
            return;
        }
    }
    // A part that did not become a string counts as empty, as does a null pointer, so the tests
    // below can read the first character freely.
    const char* name = RValue_Kind(&parts[0]) == VALUE_STRING ? RValue_GetCString(&parts[0]) : nullptr;
    const char* message = RValue_Kind(&parts[1]) == VALUE_STRING ? RValue_GetCString(&parts[1]) : nullptr;
    if (name == nullptr) name = "";
    if (message == nullptr) message = "";
    // An empty part drops the separator as well: name "Error" with message "bad" gives "Error:
    // bad", without a message just "Error", and without a name just "bad".
    if (*name == '\0') {
        Result_String(result, message);
    } else if (*message == '\0') {
        Result_String(result, name);
    } else {
        const size_t nameLength = std::strlen(name), messageLength = std::strlen(message);
        // Three extra bytes hold the colon, the space and the NUL. "Error" and "bad" need 5 + 3 +
        // 3 = 11 bytes; the last copy takes messageLength + 1 bytes and so brings the NUL along.
        char* text = new char[nameLength + messageLength + 3];
        std::memcpy(text, name, nameLength);
        std::memcpy(text + nameLength, ": ", 2);
        std::memcpy(text + nameLength + 2, message, messageLength + 1);
        Result_String(result, text);
        delete[] text;
    }
    // Released only now, because name and message point into these values.
    JS_Release(&parts[0]);
    JS_Release(&parts[1]);
}

namespace {
// Builds one error kind and returns its constructor without publishing it. The prototype goes into
// the shared table, where the construct routine and the later kinds find it.
KXObjectBase* JS_MakeErrorPrototype(KXObjectBase* global, JsErrorKind kind, KXObjectBase* protoOfProto) {
    KXObjectBase* prototype = JS_NewObject();
    g_Script.js.errorPrototypes[kind] = prototype;
    prototype->AddText("[[Class]]", "Error", 0);
    prototype->Add("[[Prototype]]", protoOfProto, 0);
    prototype->AddBool("[[Extensible]]", true, 0);
    prototype->AddText("name", kJsErrorNames[kind], 0);
    prototype->AddText("message", "", 0);
    JS_AddMethod(prototype, "toString", JS_Error_ToString, 0, 0);
    KXObjectBase* constructor = JS_CreateFunctionObject(kErrorConstructors[kind], 0, false);
    // The same routine serves the plain call and construction, unlike Number and Boolean, which
    // have one for each.
    JS_Std_SetConstruct(constructor, kErrorConstructors[kind]);
    JS_Std_LinkConstructor(nullptr, kJsErrorNames[kind], constructor, prototype, 0, kJsAttrHidden);
    (void)global;
    return constructor;
}
}  // namespace

void JS_InitErrors(KXObjectBase* global) {
    KXObjectBase* constructors[7];
    // Error must be made first: the other six prototypes inherit from errorPrototypes[JS_ERROR],
    // which this call fills.
    constructors[JS_ERROR] = JS_MakeErrorPrototype(global, JS_ERROR, g_Script.js.objectPrototype);
    for (int32_t kind = JS_EVAL_ERROR; kind <= JS_URI_ERROR; ++kind)
        constructors[kind] =
            JS_MakeErrorPrototype(global, static_cast<JsErrorKind>(kind), g_Script.js.errorPrototypes[JS_ERROR]);
    // Publishing waits for a second loop, so the global object receives the constructors only
    // after each kind has been built.
    for (int32_t kind = JS_ERROR; kind <= JS_URI_ERROR; ++kind) global->Add(kJsErrorNames[kind], constructors[kind], 0);
}

// ---- Number ----

CL_BUILTIN(JS_Number_Call) {
    // No argument means 0 here, whereas the Math functions answer NaN.
    if (argc < 1) {
        Result_Real(result, 0);
        return;
    }
    double x;
    if (!Math_ToNumber(Arg_Value(argc, args, 0), &x, "Could not convert to a number")) return;
    Result_Real(result, x);
}

CL_BUILTIN(JS_Number_Construct) {
    double x = 0;
    if (argc > 0) {
        RValue number;
        JS_SetUnset(&number);
        JS_ToNumber(&number, Arg_Value(argc, args, 0));
        // Unlike JS_Number_Call, this raises no TypeError of its own: whatever did not convert to
        // a real is stored as NaN.
        x = RValue_Kind(&number) == VALUE_REAL ? number.val.real : Math_NaN();
        JS_Release(&number);
    }
    KXObjectBase* object = JS_NewObjectWithPrototype(g_Script.js.numberPrototype, "Number");
    object->AddBool("[[Extensible]]", true, 0);
    object->AddReal("[[PrimitiveValue]]", x, 0);
    Result_Release(result);
    JS_MakeObjectValue(&result, object);
}

CL_BUILTIN(JS_Number_ValueOf) {
    if (Std_ThisOfClass(self, "Number") == nullptr) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    Result_Real(result, Std_PrimitiveReal(self));
}

// Takes no account of a locale; the text is the same as that of toString in radix 10.
CL_BUILTIN(JS_Number_ToLocaleString) {
    if (Std_ThisOfClass(self, "Number") == nullptr) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    Std_ResultNumberText(result, Std_PrimitiveReal(self));
}

const char* JS_Number_RadixText(double x, int radix, char* buffer, int size) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (size < 64 || radix < 2 || radix > 36 || !std::isfinite(x)) {
        if (size > 0) buffer[0] = '\0';
        return buffer;
    }
    int at = 0;
    const int last = size - 1;  // the NUL's byte
    if (x < 0) {
        buffer[at++] = '-';
        x = -x;
    }
    double integer = std::floor(x);
    double fraction = x - integer;
    // Integer digits come least significant first; they are reversed in place. A double's integer part
    // has at most 1024 binary digits.
    const int start = at;
    // The test stands at the end so that 0 still produces one digit, "0".
    do {
        const int digit = static_cast<int>(std::fmod(integer, radix));
        integer = std::floor(integer / radix);
        if (at >= last) break;
        buffer[at++] = kDigits[digit];
    } while (integer > 0);
    // Starts after the sign, so a leading minus stays in front.
    for (int i = start, j = at - 1; i < j; ++i, --j) {
        const char c = buffer[i];
        buffer[i] = buffer[j];
        buffer[j] = c;
    }
    // A fraction that never ends in this radix stops where the buffer does.
    if (fraction != 0 && at < last - 1) {
        buffer[at++] = '.';
        // Each multiplication moves the next digit in front of the point, where floor takes it
        // off. The fraction reaches 0 when the digits end; otherwise the bound leaves the last
        // byte for the NUL.
        while (fraction != 0 && at < last) {
            fraction *= radix;
            const double digit = std::floor(fraction);
            buffer[at++] = kDigits[static_cast<int>(digit)];
            fraction -= digit;
        }
    }
    buffer[at] = '\0';
    return buffer;
}

CL_BUILTIN(JS_Number_ToString) {
    if (Std_ThisOfClass(self, "Number") == nullptr) {
        JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
        return;
    }
    const double x = Std_PrimitiveReal(self);
    int32_t radix = 10;
    if (argc == 1 && RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_UNDEFINED)
        radix = Crt_DoubleToInt32(JS_ToInteger(Arg_Value(argc, args, 0)));
    if (radix == 10) {
        Std_ResultNumberText(result, x);
        return;
    }
    if (radix < 2 || radix > 36) {
        JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
        return;
    }
    if (std::isnan(x)) {
        Result_String(result, "NaN");
        return;
    }
    // JS_Number_RadixText returns an empty text for infinities, so they take the ordinary number
    // text whatever the radix.
    if (std::isinf(x)) {
        Std_ResultNumberText(result, x);
        return;
    }
    // Room for a sign, the 1024 binary digits a double's integer part can need, a point and part
    // of a fraction; longer fractions are cut at the buffer's end.
    char buffer[1280];
    Result_String(result, JS_Number_RadixText(x, radix, buffer, sizeof buffer));
}

CL_BUILTIN(JS_Number_ToFixed) {
    double digits = 0;
    if (argc >= 1) digits = JS_ToInteger(Arg_Value(argc, args, 0));
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too. The
    // cast to int further down relies on this.
    if (!(digits >= 0 && digits <= 20)) {
        JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
        return;
    }
    const double x = Std_PrimitiveReal(self);
    if (std::isnan(x)) {
        Result_String(result, "NaN");
        return;
    }
    // From 1e21 upwards, infinities included, the ordinary number text is used. Below that a text
    // has at most a sign, 21 integer digits, a point and 20 decimals, well within the buffer.
    if (std::fabs(x) >= 1e21) {
        Std_ResultNumberText(result, x);
        return;
    }
    char buffer[256];
    Crt_Snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(digits), x);
    Result_String(result, buffer);
}

CL_BUILTIN(JS_Number_ToExponential) {
    // Five decimals are the default when the argument is missing or undefined.
    double digits = 5;
    if (argc >= 1 && RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_UNDEFINED) digits = JS_ToInteger(Arg_Value(argc, args, 0));
    if (!(digits >= 0 && digits <= 20)) {
        JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
        return;
    }
    const double x = Std_PrimitiveReal(self);
    if (std::isnan(x)) {
        Result_String(result, "NaN");
        return;
    }
    char buffer[256];
    Crt_Snprintf(buffer, sizeof buffer, "%.*e", static_cast<int>(digits), x);
    Result_String(result, buffer);
}

CL_BUILTIN(JS_Number_ToPrecision) {
    const double x = Std_PrimitiveReal(self);
    // Without a precision this acts like toString in radix 10.
    if (argc < 1 || RValue_Kind(Arg_Value(argc, args, 0)) == VALUE_UNDEFINED) {
        if (std::isnan(x)) Result_String(result, "NaN");
        else Std_ResultNumberText(result, x);
        return;
    }
    const double p = JS_ToInteger(Arg_Value(argc, args, 0));
    // The lower limit is 1, not 0 as in toFixed and toExponential; the negated form again rejects
    // NaN. The check precedes the NaN test of the receiver, so a bad precision throws even for
    // NaN.
    if (!(p >= 1 && p <= 20)) {
        JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
        return;
    }
    if (std::isnan(x)) {
        Result_String(result, "NaN");
        return;
    }
    const int precision = static_cast<int>(p);
    // The padded fixed form of the largest double takes 309 digits, a sign, a point and up to 19 more.
    char buffer[400];
    const int length = Crt_Snprintf(buffer, 256, "%.*g", precision, x);
    if (precision > length && std::strchr(buffer, '.') == nullptr)
        Crt_Snprintf(buffer, sizeof buffer, "%.*f", precision - length, x);
    Result_String(result, buffer);
}

void JS_InitNumber(KXObjectBase* global) {
    KXObjectBase* prototype = JS_NewObject();
    g_Script.js.numberPrototype = prototype;
    prototype->AddText("[[Class]]", "Number", 0);
    prototype->Add("[[Prototype]]", g_Script.js.objectPrototype, 0);
    prototype->AddBool("[[Extensible]]", true, 0);
    JS_AddMethod(prototype, "toString", JS_Number_ToString, 0);
    JS_AddMethod(prototype, "toLocaleString", JS_Number_ToLocaleString, 0);
    JS_AddMethod(prototype, "valueOf", JS_Number_ValueOf, 0);
    JS_AddMethod(prototype, "toFixed", JS_Number_ToFixed, 1);
    JS_AddMethod(prototype, "toExponential", JS_Number_ToExponential, 1);
    JS_AddMethod(prototype, "toPrecision", JS_Number_ToPrecision, 1);
    // Makes the prototype a Number of value 0, so the methods above also work when called on it.
    prototype->AddReal("[[PrimitiveValue]]", 0, 0);
    KXObjectBase* constructor = JS_CreateFunctionObject(JS_Number_Call, 0, false);
    JS_Std_SetConstruct(constructor, JS_Number_Construct);
    prototype->Add("constructor", constructor, 0);
    // The limits are given as bit patterns, which keeps them exact: the largest finite double
    // here, and the smallest positive subnormal below.
    constructor->AddReal("MAX_VALUE", std::bit_cast<double>(0x7FEFFFFFFFFFFFFFull), 0);
    constructor->AddReal("MIN_VALUE", std::bit_cast<double>(0x0000000000000001ull), 0);
    constructor->AddReal("NaN", std::bit_cast<double>(kNaNBits), 0);
    constructor->AddReal("NEGATIVE_INFINITY", std::bit_cast<double>(0xFFF0000000000000ull), 0);
    constructor->AddReal("POSITIVE_INFINITY", std::bit_cast<double>(0x7FF0000000000000ull), 0);
    constructor->Add("[[Prototype]]", g_Script.js.objectPrototype, 0);
    JS_Std_LinkConstructor(global, "Number", constructor, prototype, 0, kJsAttrHidden);
}
