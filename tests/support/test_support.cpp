// Shared helpers for the test programs.
#include "support/test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/memory.h"
#include "script/script_state.h"
#include "script/value.h"

namespace cltest {

namespace {
// The exit code of a fatal-case child whose case returned instead of ending the process.
constexpr int kReturnedCode = 213;
}  // namespace

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/cltest_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    m_path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string LastErrorText() {
    const RValueString* last = g_Script.errors.Code_ErrorLast;
    return last && last->text ? last->text : "";
}

std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed: " + command);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    int rc = pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// The tools need only the standard library: -S leaves out the site set-up (site-packages and whatever start-up
// hooks an installation keeps there), which took most of a start's processor time on the test machines, and the
// suite starts Python several hundred times. The tools' compiled modules are kept in the build folder (not beside
// their sources), also where the environment asks Python to write none: compiling the builder's two thousand
// lines again was half of each start.
std::string PythonCommand() {
    return std::string("PYTHONDONTWRITEBYTECODE= PYTHONPYCACHEPREFIX=") + ShellQuote(BuiltFile("python_cache")) +
           " PYTHONPATH=" + ShellQuote(CL_TOOLS_DIR) + " " + ShellQuote(CL_PYTHON) + " -S ";
}

// Run as a module, a tool's own file comes from the compiled-module cache too (a script named by its path is
// compiled at every start).
std::string ToolCommand(const char* tool) { return PythonCommand() + "-m " + tool + " "; }

namespace {

// Where the game built from `recipe` is kept (the path without its extension), or "" when it is not kept. The
// name is a hash of the builder's sources and the recipe; the recipe is kept beside the game, and a hit must
// match it whole.
std::string KeptGamePath(const std::string& recipe) {
    const char* folder = getenv("CL_TEST_GAME_CACHE");
    if (!folder || !*folder) return "";
    if (recipe.find("\"file\"") != std::string::npos || recipe.find("\"asm_file\"") != std::string::npos) return "";
    auto fnv = [](uint64_t hash, const std::string& text) {
        for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
        return hash;
    };
    static const uint64_t tools =
        fnv(0xcbf29ce484222325ull, ReadFile(CL_TOOLS_DIR "/datafile.py") + ReadFile(CL_TOOLS_DIR "/clasm.py") +
                                       ReadFile(CL_TOOLS_DIR "/damage.py"));
    char name[17];
    snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv(tools, recipe)));
    return std::string(folder) + "/" + name;
}

// Copies a file to `to` through a file of this process's own beside it, so a reader never sees half of it.
bool CopyWhole(const std::string& from, const std::string& to) {
    const std::string partial = to + ".part" + std::to_string(getpid());
    std::error_code error;
    std::filesystem::copy_file(from, partial, std::filesystem::copy_options::overwrite_existing, error);
    if (!error) std::filesystem::rename(partial, to, error);
    if (error) std::filesystem::remove(partial, error);
    return !error;
}

}  // namespace

bool TakeBuiltGame(const std::string& recipe, const std::string& output) {
    const std::string kept = KeptGamePath(recipe);
    return !kept.empty() && ReadFile(kept + ".json") == recipe && CopyWhole(kept + ".win", output);
}

void KeepBuiltGame(const std::string& recipe, const std::string& output) {
    const std::string kept = KeptGamePath(recipe);
    if (kept.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(kept).parent_path(), error);
    // The recipe last: a game is taken only once its recipe is there.
    const std::string recipeFile = kept + ".json.part" + std::to_string(getpid());
    std::ofstream(recipeFile, std::ios::binary | std::ios::trunc) << recipe;
    if (CopyWhole(output, kept + ".win")) std::filesystem::rename(recipeFile, kept + ".json", error);
    std::filesystem::remove(recipeFile, error);
}

std::string RunPython(const std::string& program, const std::vector<std::string>& args, int* status) {
    std::string cmd = PythonCommand() + "-c " + ShellQuote(program);
    for (const auto& a : args) cmd += " " + ShellQuote(a);
    return RunCommand(cmd, status);
}

std::vector<FatalOutcome> RunFatalCases(const std::vector<std::function<void()>>& cases) {
    // All children run at once: a fatal path may wait (the error dialog pauses before it shows), and
    // the waits overlap. Each child's stderr goes to a file of its own, read once the child has ended.
    std::vector<std::pair<pid_t, FILE*>> children;
    fflush(stdout);
    fflush(stderr);
    for (const auto& run : cases) {
        FILE* err = tmpfile();
        if (!err) throw std::runtime_error("tmpfile failed");
        pid_t child = fork();
        if (child < 0) throw std::runtime_error("fork failed");
        if (child == 0) {
            dup2(fileno(err), STDERR_FILENO);
            run();
            fflush(stdout);
            fflush(stderr);
            _exit(kReturnedCode);
        }
        children.push_back({child, err});
    }
    std::vector<FatalOutcome> outcomes;
    for (auto [child, err] : children) {
        FatalOutcome outcome;
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) {
            outcome.exitCode = WEXITSTATUS(status);
            if (outcome.exitCode == kReturnedCode) {
                outcome.exitCode = -1;
                outcome.returned = true;
            }
        }
        rewind(err);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, err)) > 0) outcome.err.append(buf, n);
        fclose(err);
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

const char* BuiltFile(const char* fromTestPrograms) {
    // Each answer is kept for the program's life, so the text stays valid; a map's nodes never move.
    static std::mutex lock;
    static std::map<std::string, std::string> found;
    const std::lock_guard<std::mutex> hold(lock);
    auto [entry, added] = found.try_emplace(fromTestPrograms);
    if (added) {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) throw std::runtime_error("cannot find the running test program: " + error.message());
        entry->second = (program.parent_path() / fromTestPrograms).lexically_normal().string();
    }
    return entry->second.c_str();
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(count);
    for (auto& b : out) b = static_cast<uint8_t>(gen());
    return out;
}

std::string ToHex(const void* data, size_t length) {
    static const char digits[] = "0123456789abcdef";
    const auto* p = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; i++) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::string TakeText(char* text) {
    std::string value = text ? text : "<null>";
    CL_FREE(text);
    return value;
}

}  // namespace cltest
