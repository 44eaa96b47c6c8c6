// Ini file built-ins over the one open IniFile. The file is written only when the ini is flushed: by
// closing it, opening another, the flush command, or the run's shut-down.
#include "data/builtins_file.h"
#include "data/data_state.h"
#include "data/file_slots.h"
#include "platform/crt.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "script/runtime_error.h"
#include "script/value_convert.h"

namespace {

// Script calls share one IniFile through g_Data.files.ini, and a null pointer there means that no
// ini is open. The two open calls flush and delete the previous object before they store a new
// one. Lookups and edits fetch it through ForReading or ForChanging, which report a runtime error
// when the pointer is null, and the close call flushes it, returns its text and clears the
// pointer. OpenIni returns a reference, so assigning to its result changes the shared state.
IniFile*& OpenIni() { return g_Data.files.ini; }

void FlushAndClose() {
    if (IniFile* ini = OpenIni()) {
        // Flush returns a text that the caller must free; nobody wants it here.
        CL_FREE(ini->Flush());
        delete ini;
        OpenIni() = nullptr;
    }
}

// The error call is not relied on to end the script, so callers must still test the result for
// null.
IniFile* ForReading() {
    if (!OpenIni()) Code_RuntimeError("Trying to read from undefined INI file", false);
    return OpenIni();
}

IniFile* ForChanging() {
    if (!OpenIni()) Code_RuntimeError("Trying to change undefined INI file", false);
    return OpenIni();
}

void Store(const char* section, const char* key, const char* value) {
    if (IniFile* ini = ForReading()) ini->WriteString(section, key, value);
}

}  // namespace

CL_BUILTIN(F_IniOpen) {
    const char* name = Arg_StringOrNull(argc, args, 0);
    // Leaving before FlushAndClose keeps the current ini open when no name is given.
    if (!name) return;
    FlushAndClose();
    IniFile* ini = new IniFile;
    ini->Open(name, false);
    OpenIni() = ini;
}

CL_BUILTIN(F_IniOpenFromString) {
    const char* text = Arg_String(argc, args, 0);
    FlushAndClose();
    IniFile* ini = new IniFile;
    ini->OpenFromString(text);
    OpenIni() = ini;
}

CL_BUILTIN(F_IniClose) {
    IniFile* ini = OpenIni();
    if (!ini) {
        Result_String(result, "");
        return;
    }
    // A file that could not carry the written-file mark was not written: the close fails, with the empty text.
    bool unmarked = false;
    char* text = ini->Flush(&unmarked);
    if (unmarked) {
        CL_FREE(text);
        Result_String(result, "");
    } else {
        Result_OwnedText(result, text);
    }
    delete ini;
    OpenIni() = nullptr;
}

CL_BUILTIN(F_IniReadString) {
    IniFile* ini = ForReading();
    if (!ini) return;
    if (IniKey* key = ini->FindKey(Arg_String(argc, args, 0), Arg_String(argc, args, 1))) {
        Result_String(result, key->value);
        return;
    }
    // The default may be any kind of value, so it is converted to text first, and the buffer is
    // freed once the result is set.
    TextBuffer text{};
    RValue_ToString(&text, Arg_Value(argc, args, 2));
    Result_String(result, text.base ? text.base : "");
    TextBuffer_Free(&text);
}

CL_BUILTIN(F_IniReadReal) {
    const double fallback = Arg_Real(argc, args, 2);
    // The fallback is set first, so it stands when no ini is open or the key is missing; a key
    // that exists replaces it, with a null value parsed as empty text.
    Result_Real(result, fallback);
    IniFile* ini = ForReading();
    if (!ini) return;
    if (IniKey* key = ini->FindKey(Arg_String(argc, args, 0), Arg_String(argc, args, 1)))
        Result_Real(result, Crt_StrToDoubleE(key->value ? key->value : "", nullptr));
}

CL_BUILTIN(F_IniWriteString) {
    const char* section = Arg_String(argc, args, 0);
    const char* key = Arg_String(argc, args, 1);
    const char* value = Arg_String(argc, args, 2);
    Store(section, key, value);
}

CL_BUILTIN(F_IniWriteReal) {
    const char* section = Arg_String(argc, args, 0);
    const char* key = Arg_String(argc, args, 1);
    // The longest "%f" text of a double takes 318 bytes: sign, 309 digits, point, 6 decimals and
    // terminator. Only six decimals are kept, so 0.5 is stored as 0.500000.
    char text[400];
    Crt_Snprintf(text, sizeof text, "%f", Arg_Real(argc, args, 2));
    Store(section, key, text);
}

CL_BUILTIN(F_IniKeyExists) {
    IniFile* ini = ForReading();
    if (ini) Result_Real(result, ini->FindKey(Arg_String(argc, args, 0), Arg_String(argc, args, 1)) ? 1 : 0);
}

CL_BUILTIN(F_IniSectionExists) {
    IniFile* ini = ForReading();
    if (ini) Result_Real(result, ini->FindSection(Arg_String(argc, args, 0)) ? 1 : 0);
}

CL_BUILTIN(F_IniKeyDelete) {
    if (IniFile* ini = ForChanging()) ini->DeleteKey(Arg_String(argc, args, 0), Arg_String(argc, args, 1));
}

CL_BUILTIN(F_IniSectionDelete) {
    if (IniFile* ini = ForChanging()) ini->DeleteSection(Arg_String(argc, args, 0));
}
