// Feeds saved inputs to one fuzz target once each: fuzz_replay <target> <file or folder>...
// Folders are read whole (not recursively), in name order. Exit code 0 when every input ran.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "port/port_state.h"

namespace {

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes->clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + got);
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

void Collect(const std::string& path, std::vector<std::string>* files) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        files->push_back(path);
        return;
    }
    DIR* folder = opendir(path.c_str());
    if (!folder) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && name[0] != '.') names.push_back(path + "/" + name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) files->push_back(name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <target> <file or folder>...\ntargets:\n", argv[0]);
        Fuzz_ListTargets();
        return 2;
    }
    FuzzEntry entry = Fuzz_FindTarget(argv[1]);
    if (!entry) {
        fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) Collect(argv[i], &files);
    std::vector<uint8_t> bytes;
    for (const std::string& file : files) {
        if (!ReadWhole(file, &bytes)) {
            fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        // A copy of exactly the input's size, so reading past its end is caught as under the fuzzer.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        if (!bytes.empty()) memcpy(exact.get(), bytes.data(), bytes.size());
        entry(exact.get(), bytes.size());
    }
    printf("%s: %zu inputs\n", argv[1], files.size());
    // Like every program of the build: the devices and the video subsystem a target opened close before the
    // leak check at exit, with the per-thread data they keep.
    Port_CloseDevices();
    return 0;
}
