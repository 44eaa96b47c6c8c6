// The system texts the OS queries read: the first byte picks a locale setting (language and region), a
// GL version text (the driver's version) or a machine-id file under a temporary root.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_target.h"
#include "services/os_platform.h"

CL_FUZZ_TARGET(os_text) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0:
            Os_LanguageOfLocale(text);
            Os_RegionOfLocale(text);
            break;
        case 1: {
            int32_t high = 0;
            uint32_t low = 0;
            Os_DriverVersion(text.c_str(), high, low);
            break;
        }
        default: {
            static const std::string root = [] {
                std::string folder = std::filesystem::temp_directory_path() / "cl_fuzz_os_text";
                std::filesystem::create_directories(folder + "/etc");
                return folder;
            }();
            if (FILE* file = std::fopen((root + "/etc/machine-id").c_str(), "wb")) {
                std::fwrite(text.data(), 1, text.size(), file);
                std::fclose(file);
            }
            Os_ReadMachineId(root);
            break;
        }
    }
    return 0;
}
