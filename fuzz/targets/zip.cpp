// Zip archives: extracted from the save area into a folder of it, which is emptied again.
#include <filesystem>
#include <string>

#include "data/zip.h"
#include "fuzz_target.h"

CL_FUZZ_TARGET(zip) {
    const std::string saveArea = Fuzz_UseFolders();
    Fuzz_WriteSaveFile("fuzz.zip", data, size);
    const std::string folder = saveArea + "unzipped";
    Command_Unzip("fuzz.zip", folder.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
