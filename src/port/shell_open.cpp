// Opening a web address or a document with the user's preferred program.
#include "port/shell_open.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "port/process.h"

namespace {

const char* s_opener = "xdg-open";

// Control characters have no place in an address and could split it for the opener.
bool NoControlCharacters(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c < ' ' || *c == 0x7F) return false;
    }
    return true;
}

bool IsWebAddress(const char* text) {
    if (strncasecmp(text, "http://", 7) != 0 && strncasecmp(text, "https://", 8) != 0) return false;
    return NoControlCharacters(text);
}

bool StartOpener(const std::string& target, const char* folder) {
    pid_t pid = Process_Spawn(s_opener, {s_opener, target}, folder);
    if (pid < 0) return false;
    Process_Detach(pid);
    return true;
}

std::string NativePath(const char* path) {
    std::string native(path);
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
}

// An absolute path, so the opener can never read it as an option and the folder change does not move it.
std::string ExistingDocument(const char* file, const char* folder) {
    std::string path = NativePath(file);
    if (path.front() != '/') {
        std::string base;
        if (folder && *folder) base = NativePath(folder);
        if (base.empty() || base.front() != '/') {
            char* current = getcwd(nullptr, 0);
            if (!current) return "";
            base = base.empty() ? std::string(current) : std::string(current) + "/" + base;
            free(current);
        }
        path = base + "/" + path;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return "";
    return path;
}

}  // namespace

void Shell_SetOpener(const char* program) { s_opener = program ? program : "xdg-open"; }

bool Shell_Execute(const char* file, const char* /*parameters*/, const char* folder) {
    if (!file || !*file) return false;
    std::string target = IsWebAddress(file) ? std::string(file) : ExistingDocument(file, folder);
    if (target.empty()) return false;
    return StartOpener(target, folder);
}

bool Shell_OpenAddress(const char* address) {
    if (!address) return false;
    const bool known = strncasecmp(address, "http:", 5) == 0 || strncasecmp(address, "https:", 6) == 0 ||
                       strncasecmp(address, "mailto:", 7) == 0;
    if (!known || !NoControlCharacters(address)) return false;
    return StartOpener(address, nullptr);
}
