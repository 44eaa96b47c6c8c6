// Consoles, the debugger's copy of their text, and the message box's fall-back without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "services/debugger_output.h"
#include "platform/console.h"
#include "platform/platform_state.h"
#include "port/message_box.h"
#include "port/window_caption.h"
#include "platform/switches.h"
#include "shell/composition_root.h"
#include "support/test_support.h"

namespace {

// Sends one of the process's standard streams to a file until Finish, which gives what was written.
class StreamCapture {
public:
    // Flushing first sends text already waiting in the stream to its real destination instead of
    // the file. The duplicate descriptor remembers that destination, and dup2 then points the
    // stream's own descriptor at the file. Mode "w" empties the file, so a loop can use the same
    // path again for each case.
    StreamCapture(FILE* stream, const std::string& path) : m_stream(stream), m_path(path) {
        fflush(m_stream);
        m_saved = dup(fileno(m_stream));
        FILE* target = fopen(path.c_str(), "w");
        dup2(fileno(target), fileno(m_stream));
        // Closing this handle leaves the file open, because the captured stream's descriptor now
        // refers to it too.
        fclose(target);
    }
    // Restores the stream even when a failed assertion leaves the test early. After an explicit
    // Finish it only reads the file again.
    ~StreamCapture() { Finish(); }
    std::string Finish() {
        // A value of -1 means the stream has been given back, so a second call skips the restoring
        // and just returns the file's text again.
        if (m_saved >= 0) {
            // This flush must come before dup2. Text still buffered would otherwise go to the
            // restored stream and be missing from the file.
            fflush(m_stream);
            dup2(m_saved, fileno(m_stream));
            close(m_saved);
            m_saved = -1;
        }
        return cltest::ReadFile(m_path);
    }

private:
    FILE* m_stream;
    std::string m_path;
    // Descriptor of the stream's real destination, owned by this object until Finish closes it.
    int m_saved = -1;
};

// Starts each test with every tested switch off and both log paths inside a temporary directory,
// so a test turns on only what it needs. The switches are global to the process, which is why a
// full copy is kept and put back.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedSwitches = g_Platform.switches;
        g_Platform.switches.headless = false;
        g_Platform.switches.debugServerRunning = false;
        g_Platform.switches.outputGiven = g_Platform.switches.debugOutputGiven = false;
        m_outputPath = m_dir / "output.log";
        m_debugPath = m_dir / "debug.log";
        // The path strings are fixture members, so the characters handed over here last for the
        // whole test.
        g_Platform.switches.outputFile = m_outputPath.data();
        g_Platform.switches.debugOutputFile = m_debugPath.data();
        // Drops text left by earlier tests, so the first take in a test returns only what that
        // test wrote.
        Debugger_FreeConsoleOutput();
        // The debugger's copy goes through the platform slot the root fills.
        CompositionRoot_Install();
    }
    void TearDown() override {
        g_Platform.switches = m_savedSwitches;
        Debugger_FreeConsoleOutput();
    }
    bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    cltest::TempDir m_dir;
    std::string m_outputPath, m_debugPath;
    RunnerSwitches m_savedSwitches;
};

TEST_F(ConsoleTest, MessageReachesEachConfiguredDestination) {
    // The second and third lines of fields are the inputs, and the last line says which of the
    // four destinations must receive the message.
    struct Case {
        const char* name;
        bool debugConsole;
        bool headless, debugServer, outputGiven, debugOutputGiven;
        bool toStdout, toDebugger, toOutputFile, toDebugFile;
    };
    // Each destination has its own condition: headless silences standard output, a running debug
    // server turns on the debugger's copy, and each console writes only to its own log file. In
    // the fifth row the debug console runs with just outputGiven set, so the message reaches
    // standard output and neither file.
    const Case cases[] = {
        {"debug console, no switches", true, false, false, false, false, true, false, false, false},
        {"output console, no switches", false, false, false, false, false, true, false, false, false},
        {"debug console, both files", true, false, false, true, true, true, false, false, true},
        {"output console, both files", false, false, false, true, true, true, false, true, false},
        {"debug console, other file only", true, false, false, true, false, true, false, false, false},
        {"headless keeps file and debugger", false, true, true, true, false, false, true, true, false},
        {"headless debug console", true, true, true, false, true, false, true, false, true},
        {"debug server running", true, false, true, false, false, true, true, false, false},
    };
    const std::string message = "step 7 of 9: ready\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Log files are appended to, so a file left by the previous row would spoil both the
        // existence and the content checks of this one.
        std::filesystem::remove(m_outputPath);
        std::filesystem::remove(m_debugPath);
        g_Platform.switches.headless = c.headless;
        g_Platform.switches.debugServerRunning = c.debugServer;
        g_Platform.switches.outputGiven = c.outputGiven;
        g_Platform.switches.debugOutputGiven = c.debugOutputGiven;
        tagIConsole* console = c.debugConsole ? DebugConsole : OutputConsole;

        StreamCapture out(stdout, m_dir / "stdout");
        console->Output("step %d of %d: %s\n", 7, 9, "ready");
        // The stream is restored before the expectations run, so that a failure report from the
        // test framework reaches the real standard output.
        std::string written = out.Finish();

        EXPECT_EQ(written, c.toStdout ? message : "");
        // Taking the text also empties the debugger's buffer, so the next row starts with nothing
        // held.
        EXPECT_EQ(Debugger_TakeConsoleOutput(), c.toDebugger ? message : "");
        // Reading a file that was never created also gives an empty text here, so only the
        // existence check proves that an unused log file was not created.
        EXPECT_EQ(Exists(m_outputPath), c.toOutputFile);
        EXPECT_EQ(Exists(m_debugPath), c.toDebugFile);
        EXPECT_EQ(cltest::ReadFile(m_outputPath), c.toOutputFile ? message : "");
        EXPECT_EQ(cltest::ReadFile(m_debugPath), c.toDebugFile ? message : "");
    }
}

// All four destinations are open here, so the null format is the only possible reason for silence.
// The log files must not even be created.
TEST_F(ConsoleTest, NullFormatWritesNothingAnywhere) {
    g_Platform.switches.debugServerRunning = true;
    g_Platform.switches.outputGiven = g_Platform.switches.debugOutputGiven = true;
    StreamCapture out(stdout, m_dir / "stdout");
    DebugConsole->Output(nullptr);
    OutputConsole->Output(nullptr);
    EXPECT_EQ(out.Finish(), "");
    EXPECT_EQ(Debugger_TakeConsoleOutput(), "");
    EXPECT_FALSE(Exists(m_outputPath));
    EXPECT_FALSE(Exists(m_debugPath));
}

TEST_F(ConsoleTest, LongMessageIsWholeOnStdoutAndCutInTheCopies) {
    g_Platform.switches.debugServerRunning = true;
    g_Platform.switches.outputGiven = true;
    // With the line end the message is 5000 bytes. Standard output gets all of them, while the log
    // file and the debugger get the first 4095, which also costs them the line end.
    std::string message(4999, 'x');
    message += '\n';
    StreamCapture out(stdout, m_dir / "stdout");
    OutputConsole->Output("%s", message.c_str());
    EXPECT_EQ(out.Finish(), message);
    EXPECT_EQ(cltest::ReadFile(m_outputPath), message.substr(0, 4095));
    EXPECT_EQ(Debugger_TakeConsoleOutput(), message.substr(0, 4095));
}

TEST_F(ConsoleTest, MessagesAtTheCopyLimit) {
    g_Platform.switches.outputGiven = true;
    // Keeps these long messages out of the test run's own output; the log file is still written.
    g_Platform.switches.headless = true;
    // 4095 bytes fit the copy exactly; one more is cut back to 4095.
    for (size_t length : {4094u, 4095u, 4096u}) {
        SCOPED_TRACE(length);
        std::filesystem::remove(m_outputPath);
        // The fill letter depends on the length: 4094 % 26 is 12, giving 'm', and the next two
        // lengths give 'n' and 'o'. Text left over from another length can therefore not pass for
        // this one.
        std::string message(length, 'a' + static_cast<char>(length % 26));
        OutputConsole->Output("%s", message.c_str());
        EXPECT_EQ(cltest::ReadFile(m_outputPath), message.substr(0, 4095));
    }
}

TEST_F(ConsoleTest, LogFileAppendsAndKeepsPercentSigns) {
    g_Platform.switches.outputGiven = true;
    g_Platform.switches.headless = true;
    // Text already in the file must survive, which shows that the console appends and does not
    // truncate.
    cltest::WriteFile(m_outputPath, "earlier run\n");
    // The percent sign arrives through an argument. If the finished text were used as a format a
    // second time, "% p" would be read as a conversion and the line would be spoiled.
    OutputConsole->Output("%s passed\n", "100%");
    OutputConsole->Output("%d%%\n", 50);
    EXPECT_EQ(cltest::ReadFile(m_outputPath), "earlier run\n100% passed\n50%\n");
}

TEST_F(ConsoleTest, OneFileForBothConsolesKeepsTheirOrder) {
    g_Platform.switches.headless = true;
    g_Platform.switches.outputGiven = g_Platform.switches.debugOutputGiven = true;
    // Both consoles now write to one path. Each message has to reach the file before the next
    // call; if each console held its text back, the lines could come out as a, c, b, d.
    g_Platform.switches.debugOutputFile = m_outputPath.data();
    DebugConsole->Output("a\n");
    OutputConsole->Output("b\n");
    DebugConsole->Output("c\n");
    OutputConsole->Output("d\n");
    EXPECT_EQ(cltest::ReadFile(m_outputPath), "a\nb\nc\nd\n");
}

TEST_F(ConsoleTest, UnopenableLogFileLosesOnlyThatCopy) {
    std::filesystem::create_directory(m_dir / "folder");
    // A missing parent folder and a path that is itself a folder both make opening for writing
    // fail. The other destinations must still get the message.
    const std::string unopenable[] = {m_dir / "missing/sub/log.txt", m_dir / "folder", ""};
    g_Platform.switches.outputGiven = true;
    g_Platform.switches.debugServerRunning = true;
    for (const std::string& path : unopenable) {
        SCOPED_TRACE(path);
        // The loop's string is const, so a modifiable copy supplies the pointer. It lives until
        // the end of the pass, past the Output call that uses it.
        std::string name = path;
        g_Platform.switches.outputFile = name.data();
        StreamCapture out(stdout, m_dir / "stdout");
        OutputConsole->Output("kept %s\n", "here");
        EXPECT_EQ(out.Finish(), "kept here\n");
        EXPECT_EQ(Debugger_TakeConsoleOutput(), "kept here\n");
    }
    // A failed open must leave the disk as it was: no parent folders created and the existing
    // folder not replaced.
    EXPECT_FALSE(Exists(m_dir / "missing"));
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "folder"));
}

// Worker threads log alongside the main thread: no line may be torn or lost, and standard output
// and the log file must hold the messages in the same order.
TEST_F(ConsoleTest, MessagesOfManyThreadsStayWholeAndInOneOrder) {
    g_Platform.switches.debugOutputGiven = true;
    constexpr int kThreads = 8;
    constexpr int kMessages = 150;
    // Builds the exact line expected for one message. The filler runs from 200 to 3199 bytes, so a
    // whole line is at most 3207 and stays below the 4095 bytes where copies are cut. Thread 2
    // with index 10 gives 262 + 170 = 432, so 632 letters 'c'. One letter per thread makes mixed
    // lines visible.
    auto lineOf = [](int thread, int index) {
        std::string filler(static_cast<size_t>(200 + (thread * 131 + index * 17) % 3000),
                           static_cast<char>('a' + thread));
        char head[32];
        snprintf(head, sizeof head, "T%d-%03d ", thread, index);
        return head + filler + "\n";
    };

    StreamCapture out(stdout, m_dir / "stdout");
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; t++) {
        workers.emplace_back([t, &lineOf] {
            for (int i = 0; i < kMessages; i++) {
                // Removes the seven-character head, such as "T2-010 ", which the format below
                // writes again. The count of seven holds only while the thread number has one
                // digit and the index three. The line end stays in the filler.
                std::string filler = lineOf(t, i).substr(7);
                DebugConsole->Output("T%d-%03d %s", t, i, filler.c_str());
            }
        });
    }
    // All workers must be done before the stream is restored, or their later lines would miss the
    // captured file.
    for (auto& worker : workers) worker.join();
    std::string written = out.Finish();

    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which hold 1200 long
    // lines each.
    EXPECT_TRUE(written == cltest::ReadFile(m_debugPath)) << "standard output and the log file differ";
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; t++)
        for (int i = 0; i < kMessages; i++) expected.insert(lineOf(t, i));
    // Expected lines are unique through their heads, so a set is enough for them. Seen lines need
    // a multiset, so that a line written twice raises the count. Both are sorted, which lets
    // std::equal compare them pairwise whatever order the threads ran in.
    std::multiset<std::string> seen;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) seen.insert(line + "\n");
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), seen.begin(), seen.end()))
        << "a line was torn or lost";
}

// The debugger's buffer: a text that would pass 32,766 held bytes is dropped whole.
TEST(DebuggerOutput, DropsWholeTextsPastTheLimit) {
    // Holds the lengths of the texts appended in turn and, at the same index, whether each one
    // must be kept.
    struct Case {
        const char* name;
        std::vector<size_t> appends;
        std::vector<bool> kept;
    };
    // Appending 32000 and then 766 reaches 32766 exactly and fits. With 767 the sum would be
    // 32767, so that text is dropped whole, yet the 766 bytes that follow still fit because a
    // dropped text uses no room.
    const Case cases[] = {
        {"exactly the limit", {32766}, {true}},
        {"one byte over", {32767}, {false}},
        {"filled in two", {32000, 766}, {true, true}},
        {"over in the middle, later text fits", {32000, 767, 766}, {true, false, true}},
        {"empty texts at the limit", {32766, 0, 1}, {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Debugger_FreeConsoleOutput();
        std::string expected;
        for (size_t i = 0; i < c.appends.size(); i++) {
            // Every append in a row uses its own letter, so the result shows which texts survived
            // and not just how many bytes.
            std::string text(c.appends[i], static_cast<char>('A' + i));
            Debugger_AppendConsoleOutput(text.c_str());
            if (c.kept[i]) expected += text;
        }
        EXPECT_EQ(Debugger_TakeConsoleOutput(), expected);
        EXPECT_EQ(Debugger_TakeConsoleOutput(), "");
    }
    // Taking empties the buffer, so a full text fits again; null is ignored.
    std::string full(32766, 'z');
    Debugger_AppendConsoleOutput(full.c_str());
    Debugger_AppendConsoleOutput(nullptr);
    EXPECT_EQ(Debugger_TakeConsoleOutput(), full);
    Debugger_AppendConsoleOutput(full.c_str());
    EXPECT_EQ(Debugger_TakeConsoleOutput(), full);
    Debugger_FreeConsoleOutput();
}

TEST(DebuggerOutput, TakingWhileThreadsAppendLosesNothing) {
    Debugger_FreeConsoleOutput();
    constexpr int kThreads = 4;
    // A text such as "w0:000" with its line end takes 7 bytes, so 4 * 500 * 7 = 14000 bytes.
    // Nothing is dropped even if no take happens until the threads are done.
    constexpr int kMessages = 500;  // well under the limit in total
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; t++) {
        workers.emplace_back([t] {
            for (int i = 0; i < kMessages; i++) {
                char text[32];
                snprintf(text, sizeof text, "w%d:%03d\n", t, i);
                Debugger_AppendConsoleOutput(text);
            }
        });
    }
    std::string taken;
    // These takes race with the appends. A text that slipped in between copying the buffer and
    // emptying it would be missing from the result.
    for (int i = 0; i < 200; i++) taken += Debugger_TakeConsoleOutput();
    for (auto& worker : workers) worker.join();
    // Collects what was appended after the last racing take; it has to follow the joins to be
    // complete.
    taken += Debugger_TakeConsoleOutput();

    // Multisets ignore how the threads interleaved but still notice a text that is lost, doubled
    // or split.
    std::multiset<std::string> seen;
    std::istringstream lines(taken);
    for (std::string line; std::getline(lines, line);) seen.insert(line);
    std::multiset<std::string> expected;
    for (int t = 0; t < kThreads; t++) {
        for (int i = 0; i < kMessages; i++) {
            char text[32];
            snprintf(text, sizeof text, "w%d:%03d", t, i);
            expected.insert(text);
        }
    }
    EXPECT_EQ(seen, expected);
    Debugger_FreeConsoleOutput();
}

// Without a usable display the box's caption and text go to standard error and OK is answered.
TEST(MessageBox, FallsBackToStandardErrorWithoutDisplay) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Stops the test here if a display still counts as available, since a real box could wait for
    // somebody to answer it.
    ASSERT_FALSE(MessageBox_DisplayAvailable());
    struct Case {
        const char* caption;
        const char* text;
        const char* expected;
    };
    // The caption gets a line of its own, and a line end is added to the text only when it lacks
    // one. A null caption gives no caption line, a null text still gives one line end, and the
    // percent sign must not be taken as a format.
    const Case cases[] = {
        {"Space Trip", "Unable to find file\n", "Space Trip\nUnable to find file\n"},
        {"Space Trip", "no line end", "Space Trip\nno line end\n"},
        {nullptr, "100% sure", "100% sure\n"},
        {"", nullptr, "\n"},
    };
    cltest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        WindowCaption_Set(c.caption);
        StreamCapture err(stderr, dir / "stderr");
        EXPECT_EQ(ShowMessageBox(c.text), kMessageBoxOk);
        EXPECT_EQ(err.Finish(), c.expected);
    }
    // The caption is shared by the whole process, and the caption test below begins by expecting
    // none.
    WindowCaption_Set(nullptr);
}

TEST(MessageBox, FallsBackWhenTheDisplayCannotBeOpened) {
    // A display that no server listens on: SDL cannot start, so no box can appear.
    if (std::filesystem::exists("/tmp/.X11-unix/X987")) GTEST_SKIP() << "display :987 exists here";
    setenv("DISPLAY", ":987", 1);
    unsetenv("WAYLAND_DISPLAY");
    // Holds SDL to the X11 driver, so it cannot start with another driver that needs no X server.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // A set DISPLAY is enough for a yes here, although nothing answers at that address. The call
    // below therefore gets past this check and has to fall back after the box itself has failed,
    // unlike in the test above.
    ASSERT_TRUE(MessageBox_DisplayAvailable());
    cltest::TempDir dir;
    StreamCapture err(stderr, dir / "stderr");
    EXPECT_EQ(MessageBox_ShowOk("Caption", "Text"), kMessageBoxOk);
    EXPECT_EQ(err.Finish(), "Caption\nText\n");
}

TEST(WindowCaption, KeepsACopyOfTheLastCaption) {
    EXPECT_EQ(WindowCaption_Get(), "");
    std::string caption = "Room 1 - Score: 10";
    WindowCaption_Set(caption.c_str());
    // Changing the caller's string after the call proves that the caption does not point into it.
    caption[0] = 'X';
    EXPECT_EQ(WindowCaption_Get(), "Room 1 - Score: 10");
    // Non-ASCII text in UTF-8 must come back byte for byte.
    WindowCaption_Set("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(WindowCaption_Get(), "\xC3\xA9t\xC3\xA9");
    WindowCaption_Set(nullptr);
    EXPECT_EQ(WindowCaption_Get(), "");
}

}  // namespace
