// Shared helpers for the test programs: temporary folders and running outside reference tools.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cltest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The text of the last runtime error the script layer recorded; empty when there is none.
std::string LastErrorText();

// Runs a command through /bin/sh and returns its standard output; *status gets the exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);

// The Python 3 interpreter for the reference tools (without the site set-up), quoted for /bin/sh and followed by
// a space.
std::string PythonCommand();

// A reference tool of tests/tools (named without ".py") started with PythonCommand(), followed by a space.
std::string ToolCommand(const char* tool);

// Games built by the data-file builder, kept by their recipe in the folder CL_TEST_GAME_CACHE names (./test.sh
// gives both of its builds one), so that the second build's tests copy the first's files instead of starting
// the builder again. TakeBuiltGame copies the game built from the recipe to `output`, and answers false when
// none is kept: no such folder, a recipe that names files beside it (their contents are not in its text), or
// one not built before. KeepBuiltGame keeps a game just built.
bool TakeBuiltGame(const std::string& recipe, const std::string& output);
void KeepBuiltGame(const std::string& recipe, const std::string& output);

// Runs a Python 3 program (given as text) with optional arguments; returns its standard output.
std::string RunPython(const std::string& program, const std::vector<std::string>& args = {},
                      int* status = nullptr);

// What a case that should end the process did: its exit code (-1 when a signal ended it or it returned),
// whether it returned at all, and what it wrote to stderr.
struct FatalOutcome {
    int exitCode = -1;
    bool returned = false;
    std::string err;
};

// Runs each case in a child forked from this process (no re-exec of the test program), all children at
// once, and gives back each case's outcome in order; a table of fatal cases costs one cheap fork per case.
std::vector<FatalOutcome> RunFatalCases(const std::vector<std::function<void()>>& cases);

// Quotes a text for /bin/sh.
std::string ShellQuote(const std::string& text);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Deterministic pseudo-random bytes for comparisons against reference tools.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed);

std::string ToHex(const void* data, size_t length);

// Takes a memory-manager text and gives it back as a string ("<null>" for null).
std::string TakeText(char* text);

// The absolute path of a file of this build folder, given by its path from the test programs' folder (the
// folder of the running program): the test code names no build folder, so it compiles alike in every one.
const char* BuiltFile(const char* fromTestPrograms);

}  // namespace cltest

// The runner, and the libraries the tests copy into their game folders (tests/CMakeLists.txt).
#define CL_RUNNER (::cltest::BuiltFile(CL_BUILT_RUNNER))
#define CL_TEST_EXT_LIB (::cltest::BuiltFile(CL_BUILT_EXT_LIB))
#define CL_TEST_EXT_DEP (::cltest::BuiltFile(CL_BUILT_EXT_DEP))
#define CL_TEST_EXT_DEP_USER (::cltest::BuiltFile(CL_BUILT_EXT_DEP_USER))
#define CL_TEST_CLIMB_DEP (::cltest::BuiltFile(CL_BUILT_CLIMB_DEP))
#define CL_TEST_CLIMB_USER (::cltest::BuiltFile(CL_BUILT_CLIMB_USER))
#define CL_TEST_STEAM_LIB (::cltest::BuiltFile(CL_BUILT_STEAM_LIB))
#define CL_TEST_STEAM_PARTIAL_LIB (::cltest::BuiltFile(CL_BUILT_STEAM_PARTIAL_LIB))
// The demo game's data file and the folder it was built in (examples/CMakeLists.txt; its own tests only).
#define CL_DEMO_GAME (::cltest::BuiltFile(CL_BUILT_DEMO_GAME))
#define CL_DEMO_WORK (::cltest::BuiltFile(CL_BUILT_DEMO_WORK))
