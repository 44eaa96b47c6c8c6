// zip_unzip.
#include <string>

#include "data/builtins_file.h"
#include "data/zip.h"
#include "platform/game_paths.h"
#include "platform/sandbox.h"

CL_BUILTIN(F_ZipUnzip) {
    const char* destination = Arg_String(argc, args, 1);
    std::string folder;
    if (destination[0]) {
        char path[kLoadSavePathSize];
        LoadSave_ResolveWritePath(path, sizeof path, destination);
        folder = path;
    } else {
        // No folder: the save area itself.
        folder = GetSavePrePend();
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    }
    Result_Real(result, Command_Unzip(Arg_String(argc, args, 0), folder.c_str()));
}
