// Game, start and save folders.
#include "platform/game_paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/console.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "platform/sandbox.h"
#include "platform/written_files.h"

namespace {

char* CopyText(const std::string& text) {
    auto* out = static_cast<char*>(CL_ALLOC(text.size() + 1));
    memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

void Replace(char*& variable, char* text) {
    CL_FREE(variable);
    variable = text;
}

// A full folder path with exactly one trailing '/', or "" when the text cannot be made full.
std::string FolderText(const char* path) {
    std::string full;
    if (!Path_MakeFull(full, path)) return "";
    if (full.back() != '/') full += '/';
    return full;
}

// An environment variable that names a full path (relative values are ignored, as the XDG rules
// ask), else the fallback below the home folder.
std::string BaseFolder(const char* variable, const char* belowHome) {
    const char* value = getenv(variable);
    if (value && value[0] == '/') return value;
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') {
        // No usable $HOME: ask the password database.
        char buffer[4096];
        struct passwd entry;
        struct passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return "";
        if (!found->pw_dir || found->pw_dir[0] != '/') return "";
        return std::string(found->pw_dir) + "/" + belowHome;
    }
    return std::string(home) + "/" + belowHome;
}

// Folder of the runtime's own inside the base folders: save folders never sit directly in them,
// where a game's name could pick another program's folder (autostart, applications).
constexpr const char* kRuntimeFolder = "craftloom/";

// The game's name as one folder name: separators and ".." are removed so that it can never name
// a different folder; a name of dots only (or nothing) becomes "game-<id>". Cut to fit a folder name.
std::string SafeFolderName(const char* name, uint32_t gameId) {
    std::string out;
    for (const char* c = name; *c; c++)
        if (*c != '/' && *c != '\\') out += *c;
    size_t at;
    while ((at = out.find("..")) != std::string::npos) out.erase(at, 2);
    if (out.find_first_not_of('.') == std::string::npos) return "game-" + std::to_string(gameId);
    constexpr size_t kMaxName = 200;
    if (out.size() > kMaxName) {
        size_t cut = kMaxName;
        // Never split a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) cut--;
        out.resize(cut);
    }
    return out;
}

}  // namespace

const char* GetGameDirectory() {
    std::lock_guard<std::mutex> guard(g_Platform.gamePaths.lock);
    return g_Platform.gamePaths.gameDirectory ? g_Platform.gamePaths.gameDirectory : "";
}

const char* GetSavePrePend() {
    std::unique_lock<std::mutex> guard(g_Platform.gamePaths.lock);
    if (g_Platform.gamePaths.savePrePend && g_Platform.gamePaths.savePrePend[0]) return g_Platform.gamePaths.savePrePend;
    if (!g_Platform.gamePaths.gameName) return "";
    std::string name = SafeFolderName(g_Platform.gamePaths.gameName, g_Platform.gamePaths.gameId);
    std::string base =
        g_Platform.gamePaths.roaming ? BaseFolder("XDG_CONFIG_HOME", ".config") : BaseFolder("XDG_DATA_HOME", ".local/share");
    if (base.empty()) return "";
    std::string folder = FolderText(base.c_str());
    if (folder.empty()) return "";
    char* prefix = CopyText(folder + kRuntimeFolder + name + "/");
    Replace(g_Platform.gamePaths.savePrePend, prefix);
    guard.unlock();
    DebugConsole->Output("SavePrePend = %s\n", prefix);
    return prefix;
}

const char* GamePaths_GetStartFolder() {
    std::lock_guard<std::mutex> guard(g_Platform.gamePaths.lock);
    return g_Platform.gamePaths.startFolder;
}

void GamePaths_SetGameFile(const char* dataFilePath) {
    std::string full;
    char* folder = nullptr;
    if (Path_MakeFull(full, dataFilePath)) {
        // The text up to and including the last separator; a full path always has one.
        folder = CopyText(full.substr(0, full.rfind('/') + 1));
    }
    std::lock_guard<std::mutex> guard(g_Platform.gamePaths.lock);
    Replace(g_Platform.gamePaths.gameDirectory, folder);
}

void GamePaths_SetGameName(const char* name, bool roaming, uint32_t gameId) {
    std::lock_guard<std::mutex> guard(g_Platform.gamePaths.lock);
    Replace(g_Platform.gamePaths.gameName, name ? CopyText(name) : nullptr);
    g_Platform.gamePaths.gameId = gameId;
    g_Platform.gamePaths.roaming = roaming;
    const char* handed = g_Platform.gamePaths.handedSavePrePend;
    Replace(g_Platform.gamePaths.savePrePend, handed ? CopyText(handed) : nullptr);
}

namespace {

// Stores a folder as a full path with a trailing '/' (null for none) under the lock.
void StoreFolder(char*& slot, const char* folder) {
    char* text = nullptr;
    if (folder && folder[0]) {
        std::string full = FolderText(folder);
        if (!full.empty()) text = CopyText(full);
    }
    std::lock_guard<std::mutex> guard(g_Platform.gamePaths.lock);
    Replace(slot, text);
}

}  // namespace

void GamePaths_SetStartFolder(const char* folder) { StoreFolder(g_Platform.gamePaths.startFolder, folder); }

void GamePaths_SetSavePrePend(const char* prefix) { StoreFolder(g_Platform.gamePaths.savePrePend, prefix); }

void GamePaths_HandSavePrePend(const char* prefix) {
    StoreFolder(g_Platform.gamePaths.handedSavePrePend, prefix);
    StoreFolder(g_Platform.gamePaths.savePrePend, prefix);
}

std::string GamePaths_RootOf(const std::string& fullPath) {
    std::lock_guard<std::mutex> guard(g_Platform.gamePaths.lock);
    for (const char* root : {g_Platform.gamePaths.savePrePend, g_Platform.gamePaths.gameDirectory}) {
        if (!root || root[0] != '/' || root[1] == '\0') continue;  // never the file system root
        size_t length = strlen(root);  // ends with '/'
        if (fullPath.compare(0, length, root) == 0 ||
            (fullPath.size() + 1 == length && fullPath.compare(0, fullPath.size(), root, fullPath.size()) == 0))
            return root;
    }
    return "";
}

void GamePaths_BarNativeCode(bool barred) {
    std::lock_guard<std::mutex> guard(g_Platform.gamePaths.lock);
    g_Platform.gamePaths.nativeCodeBarred = barred;
}

bool GamePaths_NativeCodeAllowed() {
    std::lock_guard<std::mutex> guard(g_Platform.gamePaths.lock);
    return !g_Platform.gamePaths.nativeCodeBarred;
}

bool GamePaths_MayLoadNativeCode(const char* path) {
    return path && path[0] && GamePaths_NativeCodeAllowed() && !GamePaths_LiesInSaveArea(path);
}

bool GamePaths_LiesInSaveArea(const char* path) {
    if (!path || !path[0]) return false;
    std::string handed;
    {
        std::lock_guard<std::mutex> guard(g_Platform.gamePaths.lock);
        if (g_Platform.gamePaths.handedSavePrePend) handed = g_Platform.gamePaths.handedSavePrePend;
    }
    const std::string areas[] = {
        GetSavePrePend(),
        handed,
        FolderText(BaseFolder("XDG_DATA_HOME", ".local/share").c_str()) + kRuntimeFolder,
        FolderText(BaseFolder("XDG_CONFIG_HOME", ".config").c_str()) + kRuntimeFolder,
    };
    for (const std::string& area : areas) {
        // A base folder that cannot be told gives "craftloom/" alone: no area.
        if (area.empty() || area[0] != '/') continue;
        if (GamePaths_LiesWithin(path, area.c_str())) return true;
    }
    return false;
}

std::string GamePaths_RuntimeDataFolder() {
    const std::string base = BaseFolder("XDG_DATA_HOME", ".local/share");
    const std::string folder = base.empty() ? "" : FolderText(base.c_str());
    return folder.empty() ? "" : folder + kRuntimeFolder;
}

int GamePaths_OpenNativeCode(const char* path, bool insideGameFolder, std::string* why) {
    auto refuse = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return -1;
    };
    if (!GamePaths_NativeCodeAllowed()) return refuse("a game handed over by another game loads no native code");
    if (!path || !path[0]) return refuse("no file is named");
    // A path handle first, its links followed as the loader would follow them: what the file is and where it
    // lies are told without opening it, so nothing outside the rules (a device, a pipe, a file a link in the
    // game folder leads out to) is ever opened.
    const int handle = open(path, O_PATH | O_CLOEXEC);
    if (handle < 0) return refuse(strerror(errno));
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", handle);
    struct stat st;
    const bool regular = fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
    // Where the file really lies, for the path rule: the kernel's name of this very file.
    char real[PATH_MAX];
    const ssize_t length = regular ? readlink(self, real, sizeof real - 1) : -1;
    std::string refusal;
    if (!regular) {
        refusal = "it is not a regular file";
    } else if (length <= 0 || real[0] != '/' || st.st_nlink == 0) {
        refusal = "where the file lies cannot be told";
    } else {
        real[length] = '\0';
        const std::string game = insideGameFolder ? GetGameDirectory() : "";
        if (!GamePaths_MayLoadNativeCode(real)) refusal = std::string(real) + " lies in a save area";
        else if (insideGameFolder && (game.empty() || !GamePaths_LiesWithin(real, game.c_str())))
            refusal = std::string(real) + " lies outside the game folder";
    }
    // Only now is the file opened, through the handle: the very file that was judged.
    const int fd = refusal.empty() ? open(self, O_RDONLY | O_CLOEXEC) : -1;
    const int openError = errno;
    close(handle);
    if (!refusal.empty()) return refuse(std::move(refusal));
    if (fd < 0) return refuse(strerror(openError));
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        close(fd);
        return refuse("where the file lies cannot be told");
    }
    if (WrittenFiles_IsMarked(fd)) {
        close(fd);
        return refuse("the file was written by a game, and native code never loads from one");
    }
    return fd;
}

bool GamePaths_LiesWithin(const char* path, const char* folder) {
    struct stat target;
    if (!path || !folder || !folder[0] || stat(folder, &target) != 0 || !S_ISDIR(target.st_mode)) return false;
    std::string full;
    if (!Path_MakeFull(full, path)) return false;
    // The deepest part of the path that exists, with every link followed.
    char resolved[PATH_MAX];
    while (!realpath(full.c_str(), resolved)) {
        while (full.size() > 1 && full.back() == '/') full.pop_back();
        size_t slash = full.rfind('/');
        if (slash == std::string::npos || full.size() <= 1) return false;
        full.resize(slash == 0 ? 1 : slash);
    }
    std::string at = resolved;
    for (;;) {
        struct stat info;
        if (stat(at.c_str(), &info) == 0 && info.st_dev == target.st_dev && info.st_ino == target.st_ino) return true;
        if (at.size() <= 1) return false;
        size_t slash = at.rfind('/');
        at.resize(slash == 0 ? 1 : slash);
    }
}

void GamePaths_Reset() {
    std::lock_guard<std::mutex> guard(g_Platform.gamePaths.lock);
    g_Platform.gamePaths.nativeCodeBarred = false;
    Replace(g_Platform.gamePaths.gameDirectory, nullptr);
    Replace(g_Platform.gamePaths.startFolder, nullptr);
    Replace(g_Platform.gamePaths.savePrePend, nullptr);
    Replace(g_Platform.gamePaths.gameName, nullptr);
    Replace(g_Platform.gamePaths.handedSavePrePend, nullptr);
    g_Platform.gamePaths.gameId = 0;
    g_Platform.gamePaths.roaming = false;
}
