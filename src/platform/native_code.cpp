// Native code loaded as planned: the game folder's objects from their judged open files, through a private
// folder of names.
#include "platform/native_code.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/game_paths.h"
#include "platform/loader_search.h"
#include "port/shared_library.h"

namespace {

std::string DescriptorName(int fd) {
    char name[64];
    snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    return name;
}

// A folder the private folder may be made in: an existing folder (not a link) that others cannot write in, or
// may write in only as in /tmp (the sticky bit: no one removes or renames what another made), owned by this
// user or the system, and outside this run's save areas.
bool SafeBase(const char* base, bool ownOnly) {
    struct stat st;
    if (!base || base[0] != '/' || lstat(base, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (ownOnly && (st.st_uid != geteuid() || (st.st_mode & 077) != 0)) return false;
    if (!ownOnly && st.st_uid != 0 && st.st_uid != geteuid()) return false;
    if (!ownOnly && (st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) return false;
    return !GamePaths_LiesInSaveArea(base);
}

// A fresh private folder for the names: under $XDG_RUNTIME_DIR when that is this user's private folder, else
// under /tmp. The name carries the process and a count, so that no name the loader already knows an object by
// is ever made again. "" when none could be made.
std::string MakeNamesFolder() {
    static std::atomic<unsigned> count{0};
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    for (const char* base : {SafeBase(runtime, true) ? runtime : nullptr, SafeBase("/tmp", false) ? "/tmp" : nullptr}) {
        if (!base) continue;
        char name[4096];
        snprintf(name, sizeof name, "%s/cl_lib_%ld_%u_XXXXXX", base, static_cast<long>(getpid()), count++);
        if (!mkdtemp(name)) continue;
        struct stat st;
        if (lstat(name, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
            return name;
        rmdir(name);
    }
    return "";
}

// Takes the folder of names down: its links, then its folders from the deepest.
void RemoveNames(const std::string& top, const std::vector<std::string>& links, std::vector<std::string> folders) {
    for (const std::string& link : links) unlink(link.c_str());
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : folders) rmdir(folder.c_str());
    rmdir(top.c_str());
}

}  // namespace

void* NativeCode_Load(const char* path, bool insideGameFolder, std::string* why, bool* refused) {
    LoadPlan plan;
    std::string reason;
    if (refused) *refused = true;
    if (!LoaderSearch_Plan(path, insideGameFolder, &plan, &reason)) {
        if (why) *why = reason;
        return nullptr;
    }
    if (refused) *refused = false;
    if (plan.game.empty()) {
        // Nothing of the game folder: the loader's own search meets only the system's folders, as judged.
        void* library = dlopen(plan.systemLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        const char* error = library ? nullptr : dlerror();
        if (!library && why) *why = error ? error : "the system loader did not load it";
        return library;
    }
    const std::string top = MakeNamesFolder();
    if (top.empty()) {
        LoadPlan_Release(&plan);
        if (refused) *refused = true;
        if (why) *why = "no private folder could be made for the names of its libraries";
        return nullptr;
    }
    std::vector<std::string> links, folders;
    bool made = true;
    auto makeFolder = [&](const std::string& below) {
        std::string at = top;
        for (size_t start = 0; start < below.size();) {
            size_t end = below.find('/', start);
            if (end == std::string::npos) end = below.size();
            at += "/" + below.substr(start, end - start);
            start = end + 1;
            if (std::find(folders.begin(), folders.end(), at) != folders.end()) continue;
            if (mkdir(at.c_str(), 0700) != 0) made = false;
            else folders.push_back(at);
        }
    };
    for (const std::string& folder : plan.folders) makeFolder(folder);
    for (const PlannedObject& object : plan.game)
        for (const std::string& place : object.places) {
            const size_t slash = place.rfind('/');
            if (slash != std::string::npos) makeFolder(place.substr(0, slash));
            const std::string link = top + "/" + place;
            if (symlink(DescriptorName(object.fd).c_str(), link.c_str()) == 0) links.push_back(link);
            else made = false;
        }
    // Each object of the game folder loads on its own, after those it needs, from its first place.
    std::vector<void*> loaded;
    std::string error = made ? "" : "no name could be made for it";
    for (size_t i = 0; i < plan.game.size() && error.empty(); i++) {
        const std::string name = top + "/" + plan.game[i].places[0];
        void* library = SharedLibrary_Open(name.c_str());
        if (!library) error = SharedLibrary_LastError();
        else loaded.push_back(library);
    }
    void* library = error.empty() && plan.systemLibrary.empty() ? loaded.back() : nullptr;
    if (error.empty() && !plan.systemLibrary.empty()) {
        library = dlopen(plan.systemLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        const char* text = library ? nullptr : dlerror();
        if (!library) error = text ? text : "the system loader did not load it";
    }
    // The objects it needs stay loaded through it; the handles of their own loads are let go.
    for (void* other : loaded)
        if (other != library) dlclose(other);
    RemoveNames(top, links, folders);
    LoadPlan_Release(&plan);
    // The loader names the files by their private names: the reason names them as they lie in the game folder.
    for (size_t at; (at = error.find(top)) != std::string::npos;) error.replace(at, top.size(), plan.gameFolder);
    if (!library && why) *why = error;
    return library;
}
