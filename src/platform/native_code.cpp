// Native code loaded from judged open files through a private folder of names.
#include "platform/native_code.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/game_paths.h"
#include "platform/library_needs.h"
#include "platform/temp_folder.h"
#include "port/shared_library.h"

namespace {

// Shared objects beside a library that are offered to it, at most.
constexpr size_t kMaxNeighbours = 64;
// Folders above its own that a library may name through $ORIGIN ("$ORIGIN/../lib" climbs one), at most.
constexpr int kMaxClimb = 8;

std::string DescriptorName(int fd) {
    char name[64];
    snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    return name;
}

// A name the loader may be asked for: "lib.so", "lib.so.1" and the like.
bool LooksShared(const char* name) {
    const char* at = strstr(name, ".so");
    return at && (at[3] == '\0' || at[3] == '.');
}

// The rest of a text that starts with "$ORIGIN" or "${ORIGIN}" followed by its end or '/'.
bool BelowOrigin(const std::string& text, std::string* rest) {
    for (const char* origin : {"$ORIGIN", "${ORIGIN}"}) {
        const size_t length = strlen(origin);
        if (text.compare(0, length, origin) == 0 && (text.size() == length || text[length] == '/')) {
            *rest = text.substr(length);
            return true;
        }
    }
    return false;
}

// How many folders above $ORIGIN the rest of a path reaches at its highest ("/../lib": 1).
int ClimbOf(const std::string& rest) {
    int depth = 0, highest = 0;
    for (size_t start = 0; start <= rest.size();) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        const std::string part = rest.substr(start, slash - start);
        if (part == "..") highest = std::max(highest, -(--depth));
        else if (!part.empty() && part != ".") depth++;
        start = slash + 1;
    }
    return highest;
}

// True when every '$' of the text starts $LIB or $PLATFORM (braced or not): placeholders the loader fills with
// folder names of the system's own ("lib64", "x86_64"), never with "..", so they count as names below $ORIGIN.
bool OnlyNamePlaceholders(const std::string& text) {
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1)) {
        bool known = false;
        for (const char* name : {"$LIB", "${LIB}", "$PLATFORM", "${PLATFORM}"}) {
            const size_t length = strlen(name);
            const bool braced = name[1] == '{';
            if (text.compare(at, length, name) == 0 &&
                (braced || at + length == text.size() || !(isalnum(static_cast<unsigned char>(text[at + length])) ||
                                                           text[at + length] == '_')))
                known = true;
        }
        if (!known) return false;
    }
    return true;
}

// Judges one place the loader will look in for the object: a needed name with a folder part or a run path
// entry (folder). Below $ORIGIN it is a place in the private folder of names (its climb goes to *climb); a
// full path is judged as the library is; anything else the loader takes from the working folder, where a
// game may have written: refused, as the empty entry of a run path (the working folder itself) is.
bool JudgePlace(const std::string& place, bool folder, int* climb, std::string* why) {
    const std::string what = folder ? "it looks for the libraries it needs in \"" + place + "\"" : "it needs \"" + place + "\"";
    std::string rest;
    if (BelowOrigin(place, &rest) && OnlyNamePlaceholders(rest)) {
        const int reach = ClimbOf(rest);
        if (reach > kMaxClimb) {
            *why = what + ", too far above its own folder";
            return false;
        }
        *climb = std::max(*climb, reach);
        return true;
    }
    if (place.empty() || place[0] != '/' || place.find('$') != std::string::npos) {
        *why = place.empty() ? "it looks for the libraries it needs in the working folder (an empty entry of its run path)"
                             : what + ", which the system would look for from the working folder";
        return false;
    }
    if (GamePaths_LiesInSaveArea(place.c_str())) {
        *why = what + ", which lies in a save area";
        return false;
    }
    struct stat st;
    if (folder || stat(place.c_str(), &st) != 0) return true;
    std::string reason;
    const int fd = GamePaths_OpenNativeCode(place.c_str(), false, &reason);
    if (fd < 0) {
        *why = what + ", which may not load: " + reason;
        return false;
    }
    close(fd);
    return true;
}

// Judges what the library in the open file asks of the loader beyond itself (LibraryNeeds): every place it
// names must pass JudgePlace. A file that is no object of this machine is left to the loader's own reason.
bool JudgeNeeds(int fd, int* climb, std::string* why) {
    LibraryNeeds needs;
    switch (LibraryNeeds_FromFile(fd, &needs)) {
        case LibraryNeedsRead::Foreign: return true;
        case LibraryNeedsRead::Damaged: *why = "the list of the libraries it needs cannot be read"; return false;
        case LibraryNeedsRead::Read: break;
    }
    for (const std::string& name : needs.needed)
        if (name.find_first_of("/$") != std::string::npos && !JudgePlace(name, false, climb, why)) return false;
    for (const std::string& folder : needs.runPaths)
        if (!JudgePlace(folder, true, climb, why)) return false;
    return true;
}

// A fresh private folder for the names, `depth` empty private folders below the top one (so that a climb
// above $ORIGIN that deep finds only folders of its own), under $TMPDIR or else /tmp, never in a save area: a
// game cannot reach its names. The folders from the top down; none when none could be made.
std::vector<std::string> MakeNamesFolder(int depth) {
    const char* const bases[] = {getenv("TMPDIR"), "/tmp"};
    for (const char* base : bases) {
        // Judged before anything is made there, and the made folder again by where it really lies.
        if (!base || base[0] != '/' || GamePaths_LiesInSaveArea((std::string(base) + "/cl_lib_").c_str())) continue;
        std::vector<std::string> chain = {TempDirectory_MakePrivateUnder(base, "cl_lib_")};
        if (chain[0].empty()) continue;
        if (GamePaths_LiesInSaveArea(chain[0].c_str())) {
            rmdir(chain[0].c_str());
            continue;
        }
        while (static_cast<int>(chain.size()) <= depth && mkdir((chain.back() + "/o").c_str(), 0700) == 0)
            chain.push_back(chain.back() + "/o");
        if (static_cast<int>(chain.size()) > depth) return chain;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) rmdir(it->c_str());
    }
    return {};
}

}  // namespace

void* NativeCode_Load(const char* path, bool insideGameFolder, std::string* why, bool* refused) {
    std::string reason;
    int climb = 0;
    int fd = GamePaths_OpenNativeCode(path, insideGameFolder, &reason);
    if (fd >= 0 && !JudgeNeeds(fd, &climb, &reason)) {
        close(fd);
        fd = -1;
    }
    if (refused) *refused = fd < 0;
    if (fd < 0) {
        if (why) *why = reason;
        return nullptr;
    }
    // Where the opened file lies, and its name there.
    char real[PATH_MAX];
    const ssize_t length = readlink(DescriptorName(fd).c_str(), real, sizeof real - 1);
    const std::string file = length > 0 ? std::string(real, static_cast<size_t>(length)) : std::string();
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? std::string() : file.substr(slash + 1);
    // The files beside it that may load as well, each judged as it is; one that is not is not offered.
    std::vector<std::pair<std::string, int>> offered = {{leaf, fd}};
    if (DIR* listing = leaf.empty() ? nullptr : opendir(folder.empty() ? "/" : folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            if (offered.size() > kMaxNeighbours) break;
            if (entry->d_name == leaf || !LooksShared(entry->d_name)) continue;
            std::string ignored;
            int itsClimb = 0;
            const int neighbour = GamePaths_OpenNativeCode((folder + "/" + entry->d_name).c_str(), insideGameFolder, &ignored);
            if (neighbour < 0) continue;
            if (!JudgeNeeds(neighbour, &itsClimb, &ignored)) {
                close(neighbour);
                continue;
            }
            climb = std::max(climb, itsClimb);
            offered.emplace_back(entry->d_name, neighbour);
        }
        closedir(listing);
    }
    const std::vector<std::string> chain = leaf.empty() ? std::vector<std::string>() : MakeNamesFolder(climb);
    if (chain.empty()) {
        // No private folder: the open file alone (its $ORIGIN is not its folder).
        for (size_t i = 1; i < offered.size(); i++) close(offered[i].second);
        void* library = SharedLibrary_OpenFile(fd, path);
        if (!library && why) *why = SharedLibrary_LastError();
        return library;
    }
    const std::string& names = chain.back();
    std::vector<std::string> made;
    for (const auto& [name, descriptor] : offered) {
        const std::string link = names + "/" + name;
        if (symlink(DescriptorName(descriptor).c_str(), link.c_str()) == 0) made.push_back(link);
    }
    const std::string name = names + "/" + leaf;
    const bool named = !made.empty() && made[0] == name;
    void* library = named ? SharedLibrary_Open(name.c_str()) : nullptr;
    std::string error = named ? SharedLibrary_LastError() : "no name could be made for it";
    // The loader names the file by its private name: the reason names it as the caller knows it.
    for (size_t at; (at = error.find(name)) != std::string::npos;) error.replace(at, name.size(), path);
    for (const std::string& link : made) unlink(link.c_str());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) rmdir(it->c_str());
    for (const auto& entry : offered) close(entry.second);
    if (!library && why) *why = error;
    return library;
}
