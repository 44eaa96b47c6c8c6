// Starting other programs with an argument list, never through a shell.
#include "port/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>

#include "port/slots.h"

#if !__GLIBC_PREREQ(2, 34)
#error "posix_spawn_file_actions_addchdir_np and addclosefrom_np need glibc 2.34 or later"
#endif

// Process_Execute resolves the program's path, splits the argument text into words and puts the
// path in front as argv[0]; Process_Spawn then starts the child with its own folder, descriptors
// and signal settings. Every child started has to be waited for once, or it stays in the process
// table: Process_Detach leaves that to a thread, while a waiting Process_Execute polls and keeps
// messages handled. A direct caller of Process_Spawn takes over that duty with the pid.
extern char** environ;

namespace {

std::string NativePath(const char* path) {
    std::string native(path ? path : "");
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
}

std::string CurrentFolder() {
    // With a null buffer glibc allocates the text itself, so it is freed here; freeing null after
    // a failure does nothing.
    char* current = getcwd(nullptr, 0);
    std::string folder = current ? current : ".";
    free(current);
    return folder;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program as the command line's first word would find it: quotes around it are dropped, a relative
// path counts from the runtime's current folder (not the new program's folder), and a bare name in the
// current folder wins over PATH.
std::string ResolveProgram(const char* program) {
    std::string path = NativePath(program);
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    if (path.empty() || path.front() == '/') return path;
    std::string local = CurrentFolder() + "/" + path;
    // A path such as tools/a is taken from the current folder even if nothing is there; a bare
    // name not found there goes back unchanged, for posix_spawnp to search PATH.
    if (path.find('/') != std::string::npos || IsExecutableFile(local)) return local;
    return path;
}

void SleepMilliseconds(int milliseconds) {
    // The nanosecond field must stay below one second, so milliseconds has to be under 1000.
    timespec delay{0, milliseconds * 1000000};
    nanosleep(&delay, nullptr);
}

}  // namespace

std::vector<std::string> Process_SplitArguments(const char* text) {
    std::vector<std::string> words;
    if (!text) return words;
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    while (*c) {
        while (*c && *c <= ' ') ++c;
        if (!*c) break;
        std::string word;
        bool quoted = false;
        // A quote switches the state and is dropped: a"b c"d gives the one word ab cd, and ""
        // gives an empty word. An unclosed quote runs to the end of the text.
        for (; *c && (quoted || *c > ' '); ++c) {
            if (*c == '"') quoted = !quoted;
            else word += static_cast<char>(*c);
        }
        words.push_back(std::move(word));
    }
    return words;
}

pid_t Process_Spawn(const char* program, const std::vector<std::string>& argv, const char* folder, int outputFd) {
    if (!program || !*program || argv.empty()) return -1;
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which must stay unchanged until the spawn
    // returns.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string workFolder = NativePath(folder);
    if (!workFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    // Runs after the dup2, as the actions keep their order: outputFd is copied to standard output
    // before the original is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    // Blocked and ignored signals would otherwise pass to the child; it starts with none blocked
    // and all at their defaults.
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int result = posix_spawnp(&pid, program, &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

void Process_Detach(pid_t pid) {
    if (pid <= 0) return;
    try {
        std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the program still runs; it only stays in the process table once it ends.
    }
}

bool Process_Execute(const char* program, const char* arguments, const char* folder, bool wait) {
    if (!program || !*program) return false;
    std::string path = ResolveProgram(program);
    std::vector<std::string> argv = Process_SplitArguments(arguments);
    argv.insert(argv.begin(), path);
    pid_t pid = Process_Spawn(path.c_str(), argv, folder);
    if (pid < 0) return false;
    if (!wait) {
        Process_Detach(pid);
        return true;
    }
    for (;;) {
        int status;
        pid_t ended = waitpid(pid, &status, WNOHANG);
        // waitpid gives 0 while the child runs. An error other than EINTR, such as a child already
        // waited for elsewhere, also ends the loop, which would otherwise never finish.
        if (ended == pid || (ended < 0 && errno != EINTR)) break;
        ProcessMessages();
        SleepMilliseconds(50);
    }
    return true;
}
