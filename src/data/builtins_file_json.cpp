// json_encode and json_decode.
#include "data/builtins_file.h"
#include "data/json.h"
#include "platform/crt.h"

// Passes script values to the JSON layer and hands back its answers; an encode that yields null
// leaves the empty string set beforehand.
CL_BUILTIN(F_JsonEncode) {
    Result_String(result, "");
    char* text = Json_EncodeMap(Arg_Int32(argc, args, 0));
    if (text) Result_OwnedText(result, text);
}

CL_BUILTIN(F_JsonDecode) {
    if (argc > 0 && RValue_Kind(Arg_Value(argc, args, 0)) == VALUE_STRING) {
        Result_Real(result, Json_Decode(RValue_GetCString(Arg_Value(argc, args, 0))));
        return;
    }
    char text[400];
    // A non-string argument is wrapped as text: 5 decodes { "default" : "5.00" }.
    Crt_Snprintf(text, sizeof text, "{ \"default\" : \"%.2f\" }", Arg_Real(argc, args, 0));
    Result_Real(result, Json_Decode(text));
}
