// Runtime error reports byte for byte, the error dialog's boxed text and buttons, what a shown error
// changes (kept text, flags, the pending run command), and the fatal exits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform_state.h"
#include "port/error_dialog.h"
#include "script/code.h"
#include "script/disasm.h"
#include "script/slots.h"
#include "script/runtime_error.h"
#include "script/value.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "script/vm_buffer.h"
#include "platform/switches.h"
#include "support/test_support.h"

namespace {

// These tests pin down how script errors are reported, shown and remembered. Report builds a
// report text directly from the event fields in g_Script.run and compares it whole, while
// Code_ShowError and Code_RuntimeError are run for what they leave behind: the kept text, the
// final flag and PendingRoom. Dialog behaviour is driven through a back end that replays a list of
// button answers. Since all of this state is global, the fixture clears it around each test, and
// some tests clear it again midway because a fatal error silences the ones that follow.
const std::string kHashes(92, '#');
const std::string kDashes(92, '-');

// Resets what errors leave behind, and keeps errors away from any dialog unless a test asks for one.
class CodeRuntimeError : public ::testing::Test {
protected:
    // The switches are saved before headless is forced on, so TearDown can put back whatever the
    // process started with. Tests that want the dialog turn headless off themselves.
    void SetUp() override {
        m_saved = g_Platform.switches;
        g_Platform.switches.headless = true;
        Clear();
    }
    // The back end is dropped here because Install hands over a pointer to a ScriptedDialog that
    // lives on the test's stack and is gone by now.
    void TearDown() override {
        Clear();
        ErrorDialog_SetBackEnd(nullptr, nullptr, nullptr);
        g_Platform.switches = m_saved;
    }
    static void Clear() {
        g_Script.errors.errorsFinal = false;
        g_Script.errors.errorOccurred = false;
        // The tests take -1 as "no pending command": a non-fatal error must leave it, and a fatal
        // one replaces it.
        g_Script.run.PendingRoom = -1;
        g_Script.run.eventType = 0;
        g_Script.run.eventNumber = 0;
        g_Script.run.eventObject = 0;
        g_Script.run.eventAction = 0;
        g_Script.errors.shaderName = nullptr;
        g_Script.errors.shaderFragment = false;
        // The kept text is a counted string, so its reference is released before the pointer is
        // dropped. Setting the pointer to null first would leak it.
        if (g_Script.errors.Code_ErrorLast) RValueString_Release(g_Script.errors.Code_ErrorLast);
        g_Script.errors.Code_ErrorLast = nullptr;
    }
    // With the default arguments there is no running code and no caller, so the report ends at its
    // closing row of hashes, without a stack section.
    static std::string Report(const char* message, bool fatal, const VMCodePosition* running = nullptr, int32_t depth = 0,
                              const std::vector<VMCodePosition>& callers = {}) {
        // The builder returns allocated text that the caller must give back with KXFree, so it is
        // copied into a std::string first.
        char* text = Code_BuildErrorReport(message, fatal, running, depth, callers.data(), static_cast<int32_t>(callers.size()));
        std::string out = text;
        KXFree(text);
        return out;
    }
    static std::string LastError() { return cltest::LastErrorText(); }

private:
    RunnerSwitches m_saved;
};

// A line table over its own entries.
struct Lines {
    // Members are initialised in the order they are declared, so entries must stay above buffer:
    // the buffer is built from the address and byte size of the vector's storage.
    explicit Lines(std::vector<VMLineEntry> e)
        : entries(std::move(e)),
          buffer(reinterpret_cast<uint8_t*>(entries.data()), static_cast<int32_t>(entries.size() * sizeof(VMLineEntry))) {}
    std::vector<VMLineEntry> entries;
    VMBuffer buffer;
};

}  // namespace

TEST_F(CodeRuntimeError, ShaderReport) {
    g_Script.run.eventType = -1;
    g_Script.errors.shaderName = "sh_blur";
    EXPECT_EQ(Report("bad token", true),
              kHashes + "\nFATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_blur\n\n\nbad token\n\n" + kHashes + "\n");
    // The flag changes just the word Vertex to Fragment. This call passes fatal as false and still
    // expects FATAL ERROR.
    g_Script.errors.shaderFragment = true;
    EXPECT_EQ(Report(nullptr, false),
              kHashes + "\nFATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_blur\n\n\n\n\n" + kHashes + "\n")
        << "the shader form is fatal in its text; an absent message is empty";
}

TEST_F(CodeRuntimeError, ObjectEventReportWithItsCallStack) {
    g_Script.run.eventType = 3;
    g_Script.run.eventNumber = 0;
    g_Script.run.eventObject = 5;
    g_Script.run.eventAction = 0;
    // The first line is 10 characters plus its \r\n, so the second begins at position 12. In the
    // event source, 6 plus 2 puts it at 8. The line tables below use these positions.
    const char* scriptSource = "var a = 1;\r\nb = a + c;\r\n";
    const char* eventSource = "x = 1;\r\nscr_move();\r\n";
    Lines scriptLines({{0, 0}, {12, 12}});
    Lines eventLines({{0, 0}, {20, 8}});
    VMCodePosition running{"csl_Script_scr_move", &scriptLines.buffer, scriptSource, 16};
    // The second caller has no line table or source, so its frame is printed as the bare name. Its
    // trailing 7 still replaces the 2 taken from the frame before it.
    std::vector<VMCodePosition> callers = {{"csl_Object_obj_player_Step_2", &eventLines.buffer, eventSource, 24},
                                           {"csl_Object_obj_ctrl_7", nullptr, nullptr, 0}};
    // The names are asked from the same slots the report uses, so the expected text holds whatever
    // the slots answer for these indices.
    std::string eventName = g_ScriptSlots.eventName(3, 0), objectName = g_ScriptSlots.objectName(5);
    // The outermost frame named by csl_Object sets the action number last.
    EXPECT_EQ(Report("unknown variable c", false, &running, 2, callers),
              kHashes + "\nERROR in\naction number 7\nof " + eventName + "\nfor object " + objectName +
                  ":\n\n\nunknown variable c\n" + " at csl_Script_scr_move (line 2) - b = a + c;\n" + kHashes + "\n" +
                  kDashes + "\nstack frame is\ncsl_Script_scr_move (line 2)\n" +
                  "called from - csl_Object_obj_player_Step_2 (line 2) - scr_move();\n" + "csl_Object_obj_ctrl_7\n");
}

TEST_F(CodeRuntimeError, ReportFormsByContext) {
    // This event type selects the time line form, in which eventNumber is the time step and
    // eventObject the time line's index. The action is stored from zero, so 4 is printed as 5. The
    // expected text has no blank between "step" and 30.
    g_Script.run.eventType = 100000;
    g_Script.run.eventNumber = 30;
    g_Script.run.eventObject = 2;
    g_Script.run.eventAction = 4;
    std::string timeline = g_ScriptSlots.timeLineName(2);
    EXPECT_EQ(Report("oops", true),
              kHashes + "\nFATAL ERROR in\naction number 5\nat time step30\nof time line " + timeline + ":\n\n\noops\n" + kHashes +
                  "\n");

    // The same number, object and action are now read as an ordinary event, so index 2 names an
    // object instead of a time line.
    g_Script.run.eventType = 0;
    std::string header = "ERROR in\naction number 9\nof " + std::string(g_ScriptSlots.eventName(0, 30)) + "\nfor object " +
                         g_ScriptSlots.objectName(2) + ":\n\n\nm\n";
    // A running code without a line table names itself after "at", without the blank.
    VMCodePosition bare{"csl_Object_obj_2_9", nullptr, nullptr, 0};
    EXPECT_EQ(Report("m", false, &bare), kHashes + "\nERROR in\naction number 5\nof " + g_ScriptSlots.eventName(0, 30) + "\nfor object " +
                                             g_ScriptSlots.objectName(2) + ":\n\n\nm\nat csl_Object_obj_2_9\n" + kHashes + "\n")
        << "without a line table the code's name does not set the action number";

    // With a line table, a running object code's trailing digits become the action number; a "#line"
    // marker names the source.
    const char* source = "a();\r\n#line scr_jump 20\r\nb();\r\nfail();\r\n";
    Lines lines({{0, 34}});
    VMCodePosition marked{"csl_Object_obj_2_9", &lines.buffer, source, 4};
    // The marker's name scr_jump stands in for the object code's name, so the trailing 9 is not
    // used and the action stays 4 + 1 = 5. The first 9 in the header is its action number, which
    // is the one replaced.
    EXPECT_EQ(Report("m", false, &marked), kHashes + "\n" + header.replace(header.find("9"), 1, "5") + " at scr_jump (line 21) - fail();\n" +
                                               kHashes + "\n");
    // With no marker in the source the code keeps its own name, and its trailing 9 overrides the
    // stored action. Position 2 is within the first line.
    Lines start({{0, 2}});
    VMCodePosition object{"csl_Object_obj_2_9", &start.buffer, "plain();\r\n", 4};
    std::string withAction = Report("m", false, &object);
    EXPECT_NE(withAction.find("action number 9\n"), std::string::npos) << withAction;
    EXPECT_NE(withAction.find(" at csl_Object_obj_2_9 (line 1) - plain();\n"), std::string::npos) << withAction;
}

TEST_F(CodeRuntimeError, DialogTextIsBoxed) {
    // A tab becomes seven blanks, and each pair of line-break characters (\r\n, \n\r or even \n\n)
    // becomes a single \r\n, so the empty line between d and e disappears.
    char* boxed = ErrorDialog_BoxText("a\tb\r\nc\n\rd\n\ne");
    EXPECT_EQ(std::string(boxed), "\r\n" + std::string(43, '_') + "\r\na       b\r\nc\r\nd\r\ne");
    KXFree(boxed);
    std::string tabs(5000, '\t');  // far more than twice the text: the text grows as needed
    boxed = ErrorDialog_BoxText(tabs.c_str());
    // The rule line takes 2 + 43 + 2 characters and each tab 7, wherever it stands in the line,
    // which makes 35047 in all.
    EXPECT_EQ(std::string(boxed).size(), 2 + 43 + 2 + 5000 * 7u);
    KXFree(boxed);
}

namespace {

// A scripted dialog: answers buttons in order and records what it showed and copied.
struct ScriptedDialog {
    std::vector<int32_t> answers;
    std::vector<std::string> shown;
    std::vector<bool> ignoreOffered;
    std::vector<std::string> copied;
    size_t next = 0;

    // The back end takes plain functions, so these are static and find their object again through
    // the context pointer.
    static int32_t Show(const char* text, bool ignoreAllowed, void* context) {
        auto* self = static_cast<ScriptedDialog*>(context);
        self->shown.push_back(text);
        self->ignoreOffered.push_back(ignoreAllowed);
        // Once the answers run out, -1 tells the caller that the box could not be shown. This also
        // ends the exchange if a test scripts too few answers.
        return self->next < self->answers.size() ? self->answers[self->next++] : -1;
    }
    static void Copy(const char* text, void* context) { static_cast<ScriptedDialog*>(context)->copied.push_back(text); }
    // The back end keeps a pointer to this object, so it must outlive the calls that follow.
    // Installing another dialog replaces it.
    void Install() { ErrorDialog_SetBackEnd(Show, Copy, this); }
};

}  // namespace

TEST_F(CodeRuntimeError, DialogButtons) {
    ScriptedDialog dialog;
    // Copy and Clear keep the dialog open, so four answers mean four showings. Clear turns the
    // text into a single blank, and Ignore ends the exchange with result 0.
    dialog.answers = {kErrorDialogCopy, kErrorDialogClear, kErrorDialogCopy, kErrorDialogIgnore};
    dialog.Install();
    EXPECT_EQ(ErrorDialog_Present("report", true), 0);
    EXPECT_EQ(dialog.shown, (std::vector<std::string>{"report", "report", " ", " "}));
    EXPECT_EQ(dialog.copied, (std::vector<std::string>{"report"})) << "Copy after Clear copies nothing";

    ScriptedDialog noIgnore;
    // An Ignore that was not offered is not accepted: the box is shown a second time, and Abort
    // then gives result 1.
    noIgnore.answers = {kErrorDialogIgnore, kErrorDialogAbort};
    noIgnore.Install();
    EXPECT_EQ(ErrorDialog_Present("fatal", false), 1) << "Ignore is not offered to a fatal error";
    EXPECT_EQ(noIgnore.shown.size(), 2u);
    EXPECT_FALSE(noIgnore.ignoreOffered[0]);

    ScriptedDialog none;  // the box cannot be shown: the text goes to standard error, the answer is Ignore
    none.Install();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorDialog_Present("no display here", true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no display here\n");
}

// A long report is broken into lines the box can show: at the last blank within the width, inside a
// word only where it is wider than the box, never inside a UTF-8 sequence; its own lines stay.
TEST(ErrorDialogWrap, LongLinesBreakAtBlanksWithinTheWidth) {
    // Width counts characters, not bytes: three two-byte letters fit in 3 columns. With width 9,
    // "one two" fits, but "three four" has 10 characters and is split. The blank at a break is
    // dropped, and a text exactly as wide as the box stays whole.
    const struct {
        const char* text;
        size_t columns;
        const char* shown;
    } cases[] = {
        {"short line", 20, "short line"},
        {"one two three four", 9, "one two\nthree\nfour"},
        {"abcdefghijkl", 5, "abcde\nfghij\nkl"},
        {"first\nsecond line here", 8, "first\nsecond\nline\nhere"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9"},
        {"exactly ten", 11, "exactly ten"},
        {"", 5, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorDialog_Wrap(c.text, c.columns), c.shown) << c.text;
    }
    // A report far wider than the box: every shown line fits, and nothing is lost.
    const std::string report(5000, 'x');
    const std::string wrapped = ErrorDialog_Wrap(report.c_str());
    std::string joined;
    // The bound includes wrapped.size() so that an empty last line would be checked too. The last
    // piece sets start to size + 1, which ends the loop.
    for (size_t start = 0; start <= wrapped.size();) {
        size_t end = wrapped.find('\n', start);
        if (end == std::string::npos) end = wrapped.size();
        EXPECT_LE(end - start, kErrorDialogColumns);
        joined += wrapped.substr(start, end - start);
        start = end + 1;
    }
    // Joining the pieces restores the report exactly because it has no blanks. A break at a blank
    // would have dropped that blank.
    EXPECT_EQ(joined, report);
}

TEST_F(CodeRuntimeError, ShownErrorsAreKeptAndFatalOnesStopTheGame) {
    Code_ShowError("first", false);
    EXPECT_EQ(LastError(), "first");
    EXPECT_TRUE(g_Script.errors.errorOccurred);
    EXPECT_FALSE(g_Script.errors.errorsFinal);
    EXPECT_EQ(g_Script.run.PendingRoom, -1) << "a non-fatal error goes on";

    // A fatal error replaces the kept text, marks errors as final and leaves -400 as the pending
    // command.
    Code_ShowError("second", true);
    EXPECT_EQ(LastError(), "second");
    EXPECT_TRUE(g_Script.errors.errorsFinal);
    EXPECT_EQ(g_Script.run.PendingRoom, -400);

    // PendingRoom is put back to -1 so that the last check can tell whether the third error wrote
    // -400 again.
    g_Script.run.PendingRoom = -1;
    Code_ShowError("third", true);
    Code_RuntimeError("fourth", false);
    EXPECT_EQ(LastError(), "second") << "after a fatal error nothing more is shown";
    EXPECT_EQ(g_Script.run.PendingRoom, -1);
}

TEST_F(CodeRuntimeError, TheDialogDecidesANonFatalError) {
    // SetUp turned headless on, so the dialog has to be allowed here before an installed back end
    // is asked.
    g_Platform.switches.headless = false;
    ScriptedDialog ignore;
    ignore.answers = {kErrorDialogIgnore};
    ignore.Install();
    Code_RuntimeError("soft", false);
    ASSERT_EQ(ignore.shown.size(), 1u);
    EXPECT_TRUE(ignore.ignoreOffered[0]);
    // rfind with position 0 tests for a prefix. The boxed text has the rule line first and \r\n
    // breaks, while the kept text below starts straight with the hashes.
    EXPECT_EQ(ignore.shown[0].rfind("\r\n" + std::string(43, '_') + "\r\n" + kHashes + "\r\nERROR in\r\n", 0), 0u) << ignore.shown[0];
    EXPECT_FALSE(g_Script.errors.errorsFinal);
    EXPECT_EQ(LastError().rfind(kHashes + "\nERROR in\n", 0), 0u) << "error_last keeps the report unboxed";

    ScriptedDialog abort;
    abort.answers = {kErrorDialogAbort};
    abort.Install();
    // Abort turns a non-fatal error into a final one, with the same flag and pending command that
    // a fatal error leaves.
    Code_RuntimeError("soft again", false);
    EXPECT_TRUE(g_Script.errors.errorsFinal);
    EXPECT_EQ(g_Script.run.PendingRoom, -400);

    // The abort above made errors final, and a final error suppresses later ones. Without this the
    // fatal report would not be shown at all.
    Clear();
    ScriptedDialog fatal;
    fatal.answers = {kErrorDialogAbort};
    fatal.Install();
    Code_RuntimeError("hard", true);
    ASSERT_EQ(fatal.shown.size(), 1u);
    EXPECT_FALSE(fatal.ignoreOffered[0]);
    EXPECT_NE(fatal.shown[0].find("FATAL ERROR in"), std::string::npos);

    Clear();
    // Headless is still off here, so this switch alone keeps the dialog away. The report is kept
    // all the same.
    g_Platform.switches.noErrors = true;
    ScriptedDialog unused;
    unused.Install();
    Code_RuntimeError("quiet", false);
    EXPECT_TRUE(unused.shown.empty()) << "-noerrors shows no dialog";
    EXPECT_NE(LastError().find("quiet"), std::string::npos);
}

TEST_F(CodeRuntimeError, KXErrorEndsARelaunchedGameInsteadOfTheProcess) {
    // Without this switch KXError ends the process with code 1, as the next test expects. With it
    // the call returns, and PendingRoom ends at -100 instead of the -400 of a plain fatal error.
    g_Platform.switches.relaunched = true;
    KXError("%s argument %d broke", "f", 2);
    EXPECT_NE(LastError().find("FATAL ERROR in"), std::string::npos);
    EXPECT_NE(LastError().find("f argument 2 broke"), std::string::npos);
    EXPECT_EQ(g_Script.run.PendingRoom, -100) << "the game is ended after the fatal report";
}

TEST_F(CodeRuntimeError, FatalExitsFlushAndUseTheirCode) {
    // The statement runs in a child process, so neither the exit nor the changed buffering touches
    // the test itself. The buffer is static because the stream still uses it during the exit,
    // after the block's locals are out of reach.
    EXPECT_EXIT(
        {
            static char buffer[256];
            setvbuf(stderr, buffer, _IOFBF, sizeof buffer);  // nothing reaches the file unless flushed
            fprintf(stderr, "kept before the exit");
            Runtime_ExitProcess(3);
        },
        ::testing::ExitedWithCode(3), "kept before the exit");
    // Without a dialog the report is the only trace of why the process ended.
    EXPECT_EXIT(KXError("plain %d", 1), ::testing::ExitedWithCode(1), "FATAL ERROR in(.|\n)*plain 1");
}

TEST_F(CodeRuntimeError, CompileErrorText) {
    CCode code(-1);
    code.source = "a = 1;\r\nb = ;\r\n";
    // Offset 12 lies in the second line, which starts at 8. 12 - 8 is 4, counted from zero, so the
    // text says position 5, the lone semicolon.
    Code_FormatCompileError(&code, 12, "unexpected symbol");
    ASSERT_NE(g_Script.errors.Code_LastVMError, nullptr);
    EXPECT_STREQ(g_Script.errors.Code_LastVMError->text, "Error in code at line 2:\n   b = ;\n\nat position 5: unexpected symbol");
    Code_FormatCompileError(&code, 0, "later");
    EXPECT_STREQ(g_Script.errors.Code_LastVMError->text, "Error in code at line 2:\n   b = ;\n\nat position 5: unexpected symbol")
        << "a pending error is kept";
}
