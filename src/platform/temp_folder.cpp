// The program's own temporary folder and the temporary file names inside it.
#include "platform/temp_folder.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/platform_state.h"

namespace {

char* CopyText(const std::string& text) {
    char* copy = static_cast<char*>(CL_ALLOC(text.size() + 1));
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void Replace(char*& slot, char* text) {
    CL_FREE(slot);
    slot = text;
}

// The process that made the folder: a child forked from it (a trial load, a shader compiler) ends without
// taking the folder away from the runner.
pid_t g_folderOwner = -1;

// Letters and digits from the kernel's generator: the names must not be guessable, and drawing them must
// not disturb the game's own random sequence.
std::string RandomSuffix() {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[10];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
        else if (errno != EINTR) break;
    }
    std::string suffix;
    for (size_t i = 0; i < got; ++i) suffix += kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
    return suffix;
}

std::string MakePrivateUnder(const char* base, const char* prefix) {
    if (!base || !*base) return "";
    // The folder's own path without links: its removal walks that path and never passes a link.
    char* real = realpath(base, nullptr);
    if (!real) return "";
    std::string name = real;
    free(real);
    if (name.size() > 1 && name.back() == '/') name.pop_back();
    name = name + "/" + prefix + "XXXXXX";
    // mkdtemp picks an unused name and makes the folder private to this user in one step.
    if (!mkdtemp(name.data())) return "";
    return name;
}

}  // namespace

std::string TempDirectory_MakePrivateUnder(const char* base, const char* prefix) {
    return base && base[0] == '/' ? MakePrivateUnder(base, prefix) : std::string();
}

std::string TempDirectory_MakePrivate(const char* prefix) {
    std::string name = MakePrivateUnder(getenv("TMPDIR"), prefix);
    return name.empty() ? MakePrivateUnder("/tmp", prefix) : name;
}

bool TempDirectory_Create() {
    std::string name = TempDirectory_MakePrivate("cl_ttt_");
    if (name.empty()) return false;
    Replace(g_Platform.tempFolder, CopyText(name));
    g_folderOwner = getpid();
    return true;
}

bool TempDirectory_CreateUnder(const char* base) {
    std::string name = MakePrivateUnder(base, "cl_ttt_");
    if (name.empty()) return false;
    Replace(g_Platform.tempFolder, CopyText(name));
    g_folderOwner = getpid();
    return true;
}

const char* TempDirectory_Get() { return g_Platform.tempFolder ? g_Platform.tempFolder : ""; }

char* TempDirectory_NewFileName(const char* extension) {
    if (!g_Platform.tempFolder) return nullptr;
    if (!extension) extension = "";
    if (strchr(extension, '/') || strchr(extension, '\\')) return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = std::string(g_Platform.tempFolder) + "/a" + RandomSuffix() + extension;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return CopyText(path);
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool TempDirectory_Delete() {
    if (!g_Platform.tempFolder || g_folderOwner != getpid()) return false;
    bool deleted = Directory_DeleteRecursive(g_Platform.tempFolder);
    Replace(g_Platform.tempFolder, nullptr);
    g_folderOwner = -1;
    return deleted;
}
