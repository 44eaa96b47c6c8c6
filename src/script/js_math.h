// The Math object, Boolean, the Error family and Number of the object layer.
#pragma once
#include "script/builtin.h"

class KXObjectBase;

// Set-up steps of the standard objects, in this order; each adds its constructor or object to the
// global object.
void JS_InitMath(KXObjectBase* global);
void JS_InitBoolean(KXObjectBase* global);
void JS_InitErrors(KXObjectBase* global);
void JS_InitNumber(KXObjectBase* global);

CL_BUILTIN(JS_Math_Abs);
CL_BUILTIN(JS_Math_Acos);
CL_BUILTIN(JS_Math_Asin);
CL_BUILTIN(JS_Math_Atan);
CL_BUILTIN(JS_Math_Atan2);
CL_BUILTIN(JS_Math_Ceil);
CL_BUILTIN(JS_Math_Cos);
CL_BUILTIN(JS_Math_Exp);
CL_BUILTIN(JS_Math_Floor);
CL_BUILTIN(JS_Math_Log);
CL_BUILTIN(JS_Math_Max);
CL_BUILTIN(JS_Math_Min);
CL_BUILTIN(JS_Math_Pow);
CL_BUILTIN(JS_Math_Random);
CL_BUILTIN(JS_Math_Round);
CL_BUILTIN(JS_Math_Sin);
CL_BUILTIN(JS_Math_Sqrt);
CL_BUILTIN(JS_Math_Tan);

CL_BUILTIN(JS_Boolean_ToString);
CL_BUILTIN(JS_Boolean_ValueOf);
CL_BUILTIN(JS_Error_ToString);

CL_BUILTIN(JS_Number_Call);
CL_BUILTIN(JS_Number_Construct);
CL_BUILTIN(JS_Number_ToString);
CL_BUILTIN(JS_Number_ToLocaleString);
CL_BUILTIN(JS_Number_ValueOf);
CL_BUILTIN(JS_Number_ToFixed);
CL_BUILTIN(JS_Number_ToExponential);
CL_BUILTIN(JS_Number_ToPrecision);

// The pow rules of the object layer (a signed 32-bit test decides whether an exponent is an integer).
double JS_Math_PowValue(double x, double y);
// The digits of a finite number in a radix of 2..36 into buffer (size at least 64); the fraction stops
// when it ends or the buffer is full. Returns the text.
const char* JS_Number_RadixText(double x, int radix, char* buffer, int size);
