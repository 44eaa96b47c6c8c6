// Starting programs with an argument list: word splitting, folders, waiting and reaping.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "port/children.h"
#include "port/process.h"
#include "support/game_folders.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// A program that writes its folder and arguments, one a line, into "record.txt" of its current folder.
// It writes late and renames, so the record is there only once the program has truly finished.
void WriteRecorder(const std::string& path) {
    cltest::WriteFile(path,
                      "#!/bin/sh\n"
                      "sleep 0.2\n"
                      "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > record.tmp\n"
                      "mv record.tmp record.txt\n");
    chmod(path.c_str(), 0755);
}

using cltest::CurrentFolder;

}  // namespace

TEST(Process, SplitArgumentsLikeAWindowsCommandLine) {
    using Words = std::vector<std::string>;
    struct Case {
        const char* text;
        Words words;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b  c", {"a", "b", "c"}},
        {"\"b c\" d", {"b c", "d"}},
        {"x\"y z\"w", {"xy zw"}},                       // quotes group inside a word and vanish
        {"\"\"", {""}},                                 // an empty quoted word is kept
        {"a \"\" b", {"a", "", "b"}},
        {"\ta\r\nb", {"a", "b"}},
        {"C:\\dir\\ \"q\\\"", {"C:\\dir\\", "q\\"}},    // backslashes are plain characters
        {"\xC3\xA9 \xE2\x82\xAC", {"\xC3\xA9", "\xE2\x82\xAC"}},
        {"\"open end", {"open end"}},
        {"; rm -rf $HOME `x` | y", {";", "rm", "-rf", "$HOME", "`x`", "|", "y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Process_SplitArguments(c.text), c.words) << c.text;
    EXPECT_TRUE(Process_SplitArguments(nullptr).empty());
}

// Every spelling of the program finds it; the arguments arrive as words, never read by a shell; the folder is
// the program's current folder; with wait the call returns after the program has finished.
TEST(Process, ExecuteWithWaitRunsInTheFolderWithLiteralArguments) {
    cltest::TempDir dir;
    fs::create_directories(dir / "my tools");
    fs::create_directories(dir / "work");
    WriteRecorder(dir / "my tools/record.sh");
    CurrentFolder here(dir.path());

    struct Case {
        std::string current;  // the runtime's current folder, relative to the test folder
        std::string program;
        const char* folder;
    };
    const Case cases[] = {
        {".", dir / "my tools/record.sh", "work"},
        {".", "\"" + (dir / "my tools/record.sh") + "\"", "work"},
        {".", "my tools/record.sh", "work"},    // relative to the runtime's folder, not the program's
        {".", "my tools\\record.sh", "work"},
        {"my tools", "record.sh", "../work"},  // a bare name in the current folder
    };
    for (const Case& c : cases) {
        CurrentFolder inner(dir / c.current);
        fs::remove(dir / "work/record.txt");
        ASSERT_TRUE(Process_Execute(c.program.c_str(), "one \"two  words\" $HOME ;touch pwned `touch pwned`",
                                    c.folder, true))
            << c.program;
        EXPECT_EQ(cltest::ReadFile(dir / "work/record.txt"),
                  fs::canonical(dir / "work").string() + "\none\ntwo  words\n$HOME\n;touch\npwned\n`touch\npwned`\n")
            << c.program;
    }
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "work/pwned"));

    // Without a folder the program runs in the runtime's current folder; null arguments give none.
    ASSERT_TRUE(Process_Execute((dir / "my tools/record.sh").c_str(), nullptr, nullptr, true));
    EXPECT_EQ(cltest::ReadFile(dir / "record.txt"), fs::canonical(dir.path()).string() + "\n");
}

TEST(Process, ExecuteWithoutWaitLeavesNoZombie) {
    cltest::TempDir dir;
    WriteRecorder(dir / "record.sh");
    ASSERT_TRUE(Process_Execute((dir / "record.sh").c_str(), "x", dir.path().c_str(), false));
    ASSERT_TRUE(cltest::WaitUntil([&] { return fs::exists(dir / "record.txt"); }));
    EXPECT_TRUE(cltest::WaitUntil([] { return cltest::Children() == 0; }));
}

// The runtime's open files and sockets stay its own: only standard input, output and error reach the program.
TEST(Process, ExecuteHandsOnNoOtherDescriptors) {
    cltest::TempDir dir;
    cltest::WriteFile(dir / "probe.sh",
                      "#!/bin/sh\n"
                      "for fd in 1 100; do [ -e /proc/$$/fd/$fd ] && echo \"$fd open\" || echo \"$fd closed\"; done "
                      "> result.txt\n");
    chmod((dir / "probe.sh").c_str(), 0755);
    int file = open((dir / "probe.sh").c_str(), O_RDONLY);  // inheritable: no close-on-exec
    ASSERT_GE(file, 0);
    ASSERT_EQ(dup2(file, 100), 100);
    close(file);
    EXPECT_TRUE(Process_Execute((dir / "probe.sh").c_str(), nullptr, dir.path().c_str(), true));
    close(100);
    EXPECT_EQ(cltest::ReadFile(dir / "result.txt"), "1 open\n100 closed\n");
}

TEST(Process, ExecuteFindsProgramsOnThePath) { EXPECT_TRUE(Process_Execute("true", "ignored words", nullptr, true)); }

TEST(Process, ExecuteFailures) {
    cltest::TempDir dir;
    cltest::WriteFile(dir / "not_executable.sh", "#!/bin/sh\ntouch ran\n");
    WriteRecorder(dir / "record.sh");
    EXPECT_FALSE(Process_Execute(nullptr, "", dir.path().c_str(), true));
    struct Case {
        std::string program;
        std::string folder;
    };
    const Case cases[] = {
        {"", dir.path()},
        {"cl-no-such-program-anywhere", dir.path()},
        {dir / "missing.sh", dir.path()},
        {dir / "not_executable.sh", dir.path()},
        {dir.path(), dir.path()},                      // a folder
        {dir / "record.sh", dir / "no_such_folder"},  // the folder must exist
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Process_Execute(c.program.c_str(), "", c.folder.c_str(), true)) << c.program;
    }
    EXPECT_FALSE(fs::exists(dir / "ran"));
    EXPECT_FALSE(fs::exists(dir / "record.txt"));
}
