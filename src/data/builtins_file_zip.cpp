// zip_unzip.
#include "data/builtins_file.h"
#include "data/zip.h"
#include "platform/sandbox.h"

CL_BUILTIN(F_ZipUnzip) {
    // A folder the sandbox refuses (an empty name too) extracts nothing; the archive's entries are still
    // counted and each is logged as not written.
    char folder[kLoadSavePathSize];
    LoadSave_ResolveWritePath(folder, sizeof folder, Arg_String(argc, args, 1));
    Result_Real(result, Command_Unzip(Arg_String(argc, args, 0), folder));
}
