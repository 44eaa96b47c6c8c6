// Dialogs: asynchronous requests shown one at a time in the order asked for, their answers as the
// dialog event's maps, modal forms beside them, and the dialog program started with an argument list
// (a stand-in program that prints what it was given and answers as told).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/ds_fixtures.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/async_requests.h"
#include "data/data_state.h"
#include "platform/memory.h"
#include "port/dialog_process.h"
#include "port/port_state.h"
#include "platform/game_paths.h"
#include "platform/permitted_paths.h"
#include "platform/sandbox.h"
#include "script/function_table.h"
#include "shell/builtins_interaction.h"
#include "shell/dialog.h"
#include "shell/shell_state.h"
#include "support/test_support.h"
#include "world/world_state.h"
#include "support/builtin_family.h"
#include "support/capture_console.h"
#include "support/virtual_display.h"

using namespace dstest;

namespace {

// Record adds one line per fired event. SetUp empties the list, and tests that check several
// events in turn clear it between them so an index of 0 means the newest case.
std::vector<std::string> s_events;

// A missing map or key comes back as plain text instead of failing, so a wrong event shows up as a
// readable difference in the compared line. Strings appear in quotes and numbers bare, which keeps
// the string "1" apart from the number 1.
std::string Lookup(int32_t map, const char* key) {
    CDS_Map* m = DsMap_FromIndex(map);
    if (!m) return "no map";
    Val k = S(key);
    SDsMapEntry* e = m->Find(&k);
    return e ? Show(&e->value) : "absent";
}

// Each fired dialog event as "id status result value username password" (absent keys shown as such).
void Record(int32_t subtype) {
    // The map's index arrives through the global whose address Pass hands to
    // Async_ProcessRequests, not as an argument of the callback.
    const int32_t map = g_World.variables.asyncLoad;
    std::string text = std::to_string(subtype);
    // The order of these keys must match the text built by Event, since the two are compared as
    // whole strings.
    for (const char* key : {"id", "status", "result", "value", "username", "password"})
        text += std::string(" ") + key + "=" + Lookup(map, key);
    s_events.push_back(text);
}

// Fixture for the dialog tests. It resets the data and shell state around each test and puts back
// the two process-wide settings the tests change: the DISPLAY variable and the dialog program.
class Dialogs : public DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        Data_ResetState();
        Shell_ResetState();
        g_World.variables.asyncLoad = -1;
        s_events.clear();
        const char* display = getenv("DISPLAY");
        m_display = display ? display : "";
        // An unset DISPLAY and an empty one are different states, so the flag records which it was
        // and TearDown can unset the variable instead of setting it to "".
        m_hadDisplay = display != nullptr;
    }
    void TearDown() override {
        Data_ResetState();
        Shell_ResetState();
        // StandIn leaves this pointer aimed at m_program's characters, which die with the fixture,
        // so it goes back to a literal here.
        g_Port.dialogProgram = "zenity";
        if (m_hadDisplay) setenv("DISPLAY", m_display.c_str(), 1);
        else unsetenv("DISPLAY");
        DsTest::TearDown();
    }
    static void Pass() { Async_ProcessRequests(Record, &g_World.variables.asyncLoad); }
    // Builds the line Record is expected to write; the leading 63 is the event subtype. The
    // result, value, user and password arguments are given as Lookup shows them, so a string needs
    // its own quotes, as in "\"first\"".
    static std::string Event(int32_t id, const char* status, const char* result, const char* value,
                             const char* user = "absent", const char* password = "absent") {
        return "63 id=" + std::to_string(id) + " status=" + status + " result=" + result + " value=" + value +
               " username=" + user + " password=" + password;
    }
    // A dialog program that logs its arguments one per line, prints the answer and exits with the code.
    void StandIn(const std::string& answer, int exitCode) {
        const std::string program = m_dir / "dialog";
        // The answer is used as printf's format, so escapes such as \n or \037 in it become real
        // bytes; a percent sign or a single quote in an answer would break the script. The
        // arguments go through '%s\n' and are logged exactly as received. Each start overwrites
        // the log.
        cltest::WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                       (m_dir / "args") + "\"\nprintf '" + answer + "'\nexit " +
                                       std::to_string(exitCode) + "\n");
        // The script is started as a program, so it needs execute permission.
        chmod(program.c_str(), 0755);
        // The global keeps a bare pointer, so the path has to live in a member; the local string
        // is gone when StandIn returns.
        m_program = program;
        g_Port.dialogProgram = m_program.c_str();
        setenv("DISPLAY", ":99", 1);
    }
    std::string Arguments() { return cltest::ReadFile(m_dir / "args"); }
    // Passes until an event fires (the stand-in ends at once; a second is plenty).
    void PassUntilEvent() {
        // Counting from the current size lets this work on a list that was not cleared. If nothing
        // fires within 200 tries of 5 ms, it returns quietly, so callers check the size
        // afterwards.
        const size_t before = s_events.size();
        for (int i = 0; i < 200 && s_events.size() == before; ++i) {
            Pass();
            if (s_events.size() == before) usleep(5000);
        }
    }

    cltest::TempDir m_dir;
    std::string m_program, m_display;
    bool m_hadDisplay = false;
};

TEST_F(Dialogs, AsynchronousRequestsOpenOneAfterAnotherInTheOrderAsked) {
    // Scripted answers are taken in the order queued, so the first belongs to request a, the
    // second to b and the third to c.
    for (const char* answer : {"first", "second", "third"}) Dialog_QueueScriptedAnswer({true, answer});
    const int32_t a = DialogAsync_InputQuery("Game", "Name?", "x");
    const int32_t b = DialogAsync_InputQuery("Game", "Town?", "y");
    const int32_t c = DialogAsync_InputQuery("Game", "Pet?", "z");
    EXPECT_EQ(g_Shell.dialog.shownId, a) << "the oldest request is on screen";
    // Each pass answers the dialog on screen and fires it; the next opens only after that event.
    Pass();
    Pass();
    Pass();
    // The value is the number at the start of the typed text; "first" has none, which gives 0.
    EXPECT_EQ(s_events, (std::vector<std::string>{Event(a, "1", "\"first\"", "0"), Event(b, "1", "\"second\"", "0"),
                                                  Event(c, "1", "\"third\"", "0")}));
    EXPECT_EQ(g_Shell.dialog.queue, nullptr);
    EXPECT_EQ(g_Shell.dialog.shownId, -1);
}

// Runs one request per case and compares the whole event line, so keys that must not be in the map
// are checked too, as "absent".
TEST_F(Dialogs, AnswersBecomeTheSpecifiedMaps) {
    struct Case {
        const char* what;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        int32_t (*ask)();
        ScriptedDialogAnswer answer;
        std::string status, result, value, user, password;
    };
    // A login answer is the user name, a zero byte and the password, so the length is passed
    // explicitly: "ann", the zero and "secret" make 10 bytes. The expected status is the name's
    // length plus one, 3 + 1 = 4, but 0 for an empty name. A message reports status 1 even when
    // its answer is a refusal, and has no result or value.
    const Case cases[] = {
        {"typed digits and letters", [] { return DialogAsync_InputQuery("c", "p", "d"); }, {true, "12abc"}, "1",
         "\"12abc\"", "12", "absent", "absent"},
        {"a cancelled query", [] { return DialogAsync_InputQuery("c", "p", "d"); }, {false, ""}, "0", "\"\"", "0",
         "absent", "absent"},
        {"yes", [] { return DialogAsync_Question("c", "q"); }, {true, "1"}, "1", "\"1\"", "1", "absent", "absent"},
        {"no", [] { return DialogAsync_Question("c", "q"); }, {false, ""}, "0", "\"\"", "0", "absent", "absent"},
        {"a message", [] { return DialogAsync_Message("c", "m"); }, {false, ""}, "1", "absent", "absent", "absent",
         "absent"},
        {"a login", [] { return DialogAsync_Login("u", "p"); }, {true, std::string("ann\0secret", 10)}, "4",
         "absent", "absent", "\"ann\"", "\"secret\""},
        {"a login without a user name", [] { return DialogAsync_Login("u", "p"); }, {true, std::string("\0pw", 3)},
         "0", "absent", "absent", "\"\"", "\"pw\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_events.clear();
        Dialog_QueueScriptedAnswer(c.answer);
        const int32_t id = c.ask();
        Pass();
        ASSERT_EQ(s_events.size(), 1u);
        EXPECT_EQ(s_events[0], Event(id, c.status.c_str(), c.result.c_str(), c.value.c_str(), c.user.c_str(),
                                     c.password.c_str()));
    }
}

TEST_F(Dialogs, AnAnsweredQuestionLogsTheButtonThatClosedItModalOrNot) {
    struct Case {
        const char* what;
        bool asynchronous, yes;
        const char* line;
    };
    const Case cases[] = {
        {"modal yes", false, true, "Finished dialog - IDOK\n"},
        {"modal no", false, false, "Finished dialog - IDCANCEL\n"},
        {"asynchronous yes", true, true, "Finished dialog - IDOK\n"},
        {"asynchronous no", true, false, "Finished dialog - IDCANCEL\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case, so the text compared below holds just that case's line.
        cltest::DebugConsoleCapture log;
        Dialog_QueueScriptedAnswer({c.yes, c.yes ? "1" : ""});
        if (c.asynchronous) {
            DialogAsync_Question("c", "q");
            Pass();
        } else {
            EXPECT_EQ(Dialog_ShowQuestion("c", "q"), c.yes);
        }
        EXPECT_EQ(log.text, c.line);
    }
}

TEST_F(Dialogs, AModalDialogCompletesNoAsynchronousRequest) {
    // With no display and no such program, a scripted answer is the one way either dialog can
    // succeed.
    unsetenv("DISPLAY");
    g_Port.dialogProgram = "/nonexistent/dialog";
    // The asynchronous dialog could not be shown... but is first given a scripted answer of its own.
    Dialog_QueueScriptedAnswer({true, "modal answer"});
    Dialog_QueueScriptedAnswer({true, "queued answer"});
    // The asynchronous query is asked first yet takes its answer in Pass, so the modal query below
    // gets the first queued answer.
    const int32_t id = DialogAsync_InputQuery("c", "p", "d");
    char* typed = nullptr;
    ASSERT_TRUE(Dialog_InputQuery("c", "modal", "", &typed));
    EXPECT_STREQ(typed, "modal answer");
    // The modal query hands back a buffer that the caller must free.
    CL_FREE(typed);
    EXPECT_TRUE(s_events.empty());
    EXPECT_EQ(Async_FindRequest(id)->state, kAsyncStateCreated) << "the modal answer went to the modal dialog";
    Pass();
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0], Event(id, "1", "\"queued answer\"", "0"));
}

TEST_F(Dialogs, WithoutADisplayEachDialogGivesItsFailureAnswer) {
    unsetenv("DISPLAY");
    const int32_t query = DialogAsync_InputQuery("c", "p", "d");
    const int32_t question = DialogAsync_Question("c", "q");
    const int32_t message = DialogAsync_Message("c", "m");
    // One pass per request, because a dialog opens after the event of the one before it. The
    // message still reports status 1, as it has no answer to fail.
    Pass();
    Pass();
    Pass();
    EXPECT_EQ(s_events, (std::vector<std::string>{Event(query, "0", "\"\"", "0"), Event(question, "0", "\"\"", "0"),
                                                  Event(message, "1", "absent", "absent")}));
    char* typed = nullptr;
    EXPECT_FALSE(Dialog_InputQuery("c", "p", "d", &typed));
    // A failed query leaves the output pointer null, so there is nothing to free.
    EXPECT_EQ(typed, nullptr);
    EXPECT_FALSE(Dialog_ShowQuestion("c", "q"));
}

TEST_F(Dialogs, TheDialogProgramGetsItsTextsAsSeparateArgumentsAndAnswers) {
    // The doubled backslash leaves \n for the script's printf. The line break it prints is dropped
    // from the answer, while the semicolon and the rest of the text stay.
    StandIn("Bobby; rm -rf x\\n", 0);
    // Quotes, a carriage return and $HOME would all change if a shell read the command line. The
    // log checked below shows them arriving untouched, one argument per text.
    const int32_t id = DialogAsync_InputQuery("It's \"my\" game", "Your name?\rplease", "Bo $HOME");
    PassUntilEvent();
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0], Event(id, "1", "\"Bobby; rm -rf x\"", "0"));
    EXPECT_EQ(Arguments(), "--title=It's \"my\" game\n--entry\n--text=Your name?\rplease\n--entry-text=Bo $HOME\n");

    StandIn("", 1);
    s_events.clear();
    const int32_t no = DialogAsync_Question("c", "Quit?");
    PassUntilEvent();
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0], Event(no, "0", "\"\"", "0")) << "exit code 1 is No";

    // \037 is the octal escape for the byte that separates the two login fields in the program's
    // output.
    StandIn("ann\\037s3cret\\n", 0);
    s_events.clear();
    const int32_t login = DialogAsync_Login("default user", "default password");
    PassUntilEvent();
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0], Event(login, "4", "absent", "absent", "\"ann\"", "\"s3cret\""));
    EXPECT_EQ(Arguments().find("default password"), std::string::npos) << "the password is never handed on";

    StandIn("typed\\n", 0);
    char* typed = nullptr;
    ASSERT_TRUE(Dialog_InputQuery("c", "p", "d", &typed));
    EXPECT_STREQ(typed, "typed");
    CL_FREE(typed);
}

// A text field gives at most 4,096 UTF-16 units of what was typed, cut between characters: a character
// beyond the first plane takes two.
TEST_F(Dialogs, EachTextFieldGivesAtMost4096UnitsOfWhatWasTyped) {
    // Leaves room for exactly one more unit below the limit of 4,096, so the next character
    // decides the case.
    const std::string a4095(4095, 'a');
    struct Case {
        const char* what;
        std::string typed;     // as the stand-in prints it (octal escapes for printf)
        std::string expected;  // the text the game reads
    };
    // The accented letter is two bytes but one unit: 4095 + 1 = 4096, so it stays and the x after
    // it is cut. The four-byte character needs two units, 4095 + 2 = 4097, so it is dropped whole
    // instead of being split.
    const Case cases[] = {
        {"a long answer", std::string(5000, 'b') + "\\n", std::string(4096, 'b')},
        {"an accented letter is one unit", a4095 + "\\303\\251x\\n", a4095 + "\xC3\xA9"},
        {"a character beyond the first plane does not fit in one unit", a4095 + "\\360\\237\\230\\200\\n", a4095},
        {"what fits is kept whole", "short\\n", "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandIn(c.typed, 0);
        s_events.clear();
        const int32_t id = DialogAsync_InputQuery("c", "p", "");
        PassUntilEvent();
        ASSERT_EQ(s_events.size(), 1u);
        EXPECT_EQ(s_events[0], Event(id, "1", ("\"" + c.expected + "\"").c_str(), "0"));
        char* typed = nullptr;
        ASSERT_TRUE(Dialog_InputQuery("c", "p", "", &typed));
        EXPECT_EQ(std::string(typed), c.expected) << "the modal query reads its field alike";
        CL_FREE(typed);
    }
    // The login's two fields are read one by one.
    StandIn(std::string(5000, 'u') + "\\037" + std::string(4100, 'p') + "\\n", 0);
    s_events.clear();
    const int32_t login = DialogAsync_Login("", "");
    PassUntilEvent();
    ASSERT_EQ(s_events.size(), 1u);
    const std::string user(4096, 'u'), password(4096, 'p');
    // Both fields are cut to 4,096 separately, and the status follows the cut name: 4096 + 1 =
    // 4097, not 5001.
    EXPECT_EQ(s_events[0], Event(login, "4097", "absent", "absent", ("\"" + user + "\"").c_str(),
                                 ("\"" + password + "\"").c_str()));
}

// Runs without the fixture, so it saves and restores DISPLAY, the dialog program and the path
// settings itself. The first half drives the dialog process directly, the second goes through the
// script built-in.
TEST(DialogFiles, SaveDialogsAddTheFiltersExtensionAndOpenTheSandboxForThePath) {
    cltest::TempDir dir;
    const std::string program = dir / "dialog";
    const std::string chosen = dir / "picked";
    cltest::WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (dir / "args") +
                                   "\"\nprintf '%s\\n' '" + chosen + "'\n");
    chmod(program.c_str(), 0755);
    g_Port.dialogProgram = program.c_str();
    const char* display = getenv("DISPLAY");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    const std::string saved = display ? display : "";
    setenv("DISPLAY", ":99", 1);

    PortDialogRequest request;
    request.kind = kPortDialogSaveFile;
    request.caption = "Save";
    // The filter is pairs of name and patterns split by bars. Each pair becomes one --file-filter
    // argument, with the semicolons between patterns turned into spaces.
    request.filter = "Text files|*.txt;*.text|All|*.*";
    request.entry = "name";
    request.folder = dir.path();
    PortDialogProcess* dialog = PortDialog_Start(request);
    ASSERT_NE(dialog, nullptr);
    bool ok = false;
    std::string path;
    while (!PortDialog_Poll(dialog, &ok, &path)) usleep(5000);
    PortDialog_Free(dialog);
    EXPECT_TRUE(ok);
    // At this level the path is returned just as picked, without an extension; adding ".txt" is
    // seen only through the built-in below.
    EXPECT_EQ(path, chosen);
    EXPECT_EQ(cltest::ReadFile(dir / "args"), "--title=Save\n--file-selection\n--save\n--confirm-overwrite\n--filename=" +
                                                  dir.path() + "/name\n--file-filter=Text files | *.txt *.text\n"
                                                  "--file-filter=All | *.*\n");

    // Through the built-in: the filter's first extension is added and the path may then be written.
    cltest::TempDir saves;
    // The save folder is a different temporary directory from the one holding the chosen file, so
    // the write check below cannot pass merely because the path lies in the save folder.
    GamePaths_SetSavePrePend((saves.path() + "/").c_str());
    Code_Function_Clear();
    cltest::RegisterBuiltinFamily(BuiltinFamily::kInteraction);
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("get_save_filename", &id));
    RValue args[2] = {};
    RValue_SetString(&args[0], "Text files|*.txt");
    RValue_SetString(&args[1], "name");
    RValue result{};
    RValue_InitReal(&result, 0.0);
    Code_Function_Get(id)->routine(result, nullptr, nullptr, 2, args);
    EXPECT_STREQ(RValue_GetCString(&result), (chosen + ".txt").c_str());
    char resolved[kLoadSavePathSize];
    // A path that may be written resolves to itself, so an unchanged result shows that the choice
    // opened this path.
    LoadSave_ResolveWritePath(resolved, sizeof resolved, (chosen + ".txt").c_str());
    EXPECT_STREQ(resolved, (chosen + ".txt").c_str()) << "the chosen path is writable";
    for (RValue& v : args) RValue_Free(&v);
    RValue_Free(&result);
    Code_Function_Clear();
    // Drops the permission gained from the chosen path, which would otherwise carry over into
    // later tests in the same process.
    PermittedPaths_Reset();
    GamePaths_Reset();
    g_Port.dialogProgram = "zenity";
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
}

TEST(DialogProgram, ARealTextEntryOnAVirtualDisplayAnswersWhatWasTypedIntoIt) {
    // Needs a real X server, dialog program and key sender, so it is skipped on machines that lack
    // one of them.
    for (const char* program : {"Xvfb", "zenity", "xdotool"})
        if (!cltest::OnPath(program)) GTEST_SKIP() << program << " is not installed";
    cltest::VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const char* old = getenv("DISPLAY");
    const std::string saved = old ? old : "";
    setenv("DISPLAY", display.Name().c_str(), 1);
    g_Port.dialogProgram = "zenity";
    ASSERT_TRUE(PortDialog_Available());

    PortDialogRequest request;
    request.kind = kPortDialogEntry;
    // xdotool finds the window by this title, so it must stay the same as the name in the commands
    // below.
    request.caption = "Craftloom dialog test";
    request.text = "Your name?";
    request.entry = "default text";
    PortDialogProcess* dialog = PortDialog_Start(request);
    ASSERT_NE(dialog, nullptr);

    // The keys go to the dialog once its window shows: its default text selected over, then Return. A try whose
    // keys went astray (the window not yet taking focus on a loaded machine) is made again; a dialog that never
    // answers is closed rather than left to hang the run.
    bool ok = false, answered = false;
    // The output of every attempt is gathered in typing and shown if a check fails.
    std::string answer, typing;
    // Up to four attempts, each polling for about 200 x 50 ms = 10 seconds after its keys are
    // sent. Polling stops at the first answer.
    for (int attempt = 0; attempt < 4 && !answered; ++attempt) {
        // Selecting everything first makes the typed text replace the default, and also whatever
        // an earlier attempt left in the field. The timeouts keep a window that never appears from
        // blocking the run.
        typing += cltest::RunCommand(
            "timeout 30 xdotool search --sync --name 'Craftloom dialog test' windowfocus --sync "
            "key --clearmodifiers ctrl+a type 'hello, world' 2>&1 && sleep 0.3 && "
            "timeout 10 xdotool search --name 'Craftloom dialog test' windowfocus key Return 2>&1");
        for (int wait = 0; wait < 200 && !answered; ++wait) {
            answered = PortDialog_Poll(dialog, &ok, &answer);
            if (!answered) usleep(50000);
        }
    }
    // Freed before the checks and whether or not it answered, while the virtual display is still
    // running.
    PortDialog_Free(dialog);
    EXPECT_TRUE(answered) << typing;
    EXPECT_TRUE(ok) << typing;
    EXPECT_EQ(answer, "hello, world") << typing;
    if (old) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
}

}  // namespace
