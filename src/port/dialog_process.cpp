/*
 * Shows a dialog by running a separate program and reading its answer from a pipe, without
 * blocking the caller. PortDialog_Start turns a request into an argument list and spawns the
 * program; PortDialog_Poll is then called repeatedly, gathering output until the program has
 * ended. PortDialog_Free must follow for every dialog started, finished or not, as it closes the
 * pipe and releases the object. Start and Free also raise flags in g_Port about the dialog's focus
 * and closing. PortDialog_AskYesNo stands apart: it blocks on an SDL message box.
 */
#include "port/dialog_process.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "port/message_box.h"
#include "port/message_box_helper.h"
#include "port/port_state.h"
#include "port/process.h"

struct PortDialogProcess {
    // Above 0 only while the program is still to be reaped; PortDialog_Free signals and waits on
    // that condition.
    pid_t pid = -1;
    int output = -1;  // read end of the program's standard output, non-blocking
    PortDialogKind kind = kPortDialogInfo;
    std::string printed;
};

namespace {

// Login answers come back as two fields; a unit separator never appears in typed text.
constexpr char kFieldSeparator[] = "\x1f";

// A name with a slash is tested as it stands; any other is tried in each PATH folder in turn.
bool FoundOnPath(const char* program) {
    if (!program || !*program) return false;
    if (strchr(program, '/')) return access(program, X_OK) == 0;
    const char* path = getenv("PATH");
    if (!path) return false;
    std::string folders(path);
    size_t start = 0;
    // The bound includes the size itself so that an empty last entry counts: "/bin:" gives "/bin",
    // then "" at position 5, which means the current folder.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = folders.substr(start, end - start);
        if (candidate.empty()) candidate = ".";
        if (access((candidate + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Each value is joined to its option in one word, so spaces, quotes or a leading dash in the
// caller's text cannot split it or turn it into another option.
std::vector<std::string> Arguments(const PortDialogRequest& r) {
    std::vector<std::string> a = {g_Port.dialogProgram, "--title=" + r.caption};
    switch (r.kind) {
        case kPortDialogEntry:
            a.insert(a.end(), {"--entry", "--text=" + r.text, "--entry-text=" + r.entry});
            break;
        case kPortDialogQuestion:
            a.insert(a.end(), {"--question", "--text=" + r.text});
            break;
        case kPortDialogInfo:
            a.insert(a.end(), {"--info", "--text=" + r.text});
            break;
        case kPortDialogLogin:
            a.insert(a.end(), {"--forms", "--text=" + r.text, "--add-entry=Username", "--add-password=Password",
                               std::string("--separator=") + kFieldSeparator});
            break;
        case kPortDialogOpenFile:
        case kPortDialogSaveFile: {
            a.push_back("--file-selection");
            if (r.kind == kPortDialogSaveFile) a.insert(a.end(), {"--save", "--confirm-overwrite"});
            std::string start = r.folder;
            // Folder "/home/a" with entry "x.txt" gives "/home/a/x.txt"; without an entry the path
            // keeps its closing slash and so names the folder itself.
            if (!start.empty() && start.back() != '/') start += '/';
            start += r.entry;
            if (!start.empty()) a.push_back("--filename=" + start);
            // Filter pairs "name|patterns|name|patterns": one --file-filter per pair.
            size_t at = 0;
            // "Text|*.txt;*.log|All|*" gives the filters "Text | *.txt *.log" and "All | *". A
            // last name with no bar after it is dropped.
            while (at < r.filter.size()) {
                size_t bar = r.filter.find('|', at);
                if (bar == std::string::npos) break;
                size_t end = r.filter.find('|', bar + 1);
                if (end == std::string::npos) end = r.filter.size();
                std::string patterns = r.filter.substr(bar + 1, end - bar - 1);
                for (char& c : patterns)
                    if (c == ';') c = ' ';
                a.push_back("--file-filter=" + r.filter.substr(at, bar - at) + " | " + patterns);
                at = end + 1;
            }
            break;
        }
    }
    return a;
}

// Written through a volatile pointer, since the compiler could otherwise drop stores to text that
// is cleared right afterwards.
void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

bool PortDialog_Available() { return MessageBox_DisplayAvailable() && FoundOnPath(g_Port.dialogProgram); }

PortDialogProcess* PortDialog_Start(const PortDialogRequest& request) {
    if (!PortDialog_Available()) {
        fprintf(stderr, "No dialog can be shown here (it needs a display and %s): \"%s\" gets no answer\n",
                g_Port.dialogProgram, request.caption.c_str());
        return nullptr;
    }
    int pipeEnds[2];
    // Close-on-exec keeps both ends from leaking into other programs the process starts.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return nullptr;
    const std::vector<std::string> words = Arguments(request);
    const pid_t pid = Process_Spawn(g_Port.dialogProgram, words, nullptr, pipeEnds[1]);
    // Only the child writes, so this copy is closed before the result is looked at, which covers
    // success and failure alike.
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        fprintf(stderr, "The dialog program %s could not be started\n", g_Port.dialogProgram);
        return nullptr;
    }
    // Lets PortDialog_Poll return at once when a dialog that is still open has printed nothing.
    fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
    PortDialogProcess* dialog = new PortDialogProcess;
    dialog->pid = pid;
    dialog->output = pipeEnds[0];
    dialog->kind = request.kind;
    g_Port.dialogTakesFocus = true;
    return dialog;
}

// While the dialog runs this answers false and leaves ok and answer untouched. The pipe is drained
// before the program is checked, because a program facing a full pipe would block and never end.
bool PortDialog_Poll(PortDialogProcess* dialog, bool* ok, std::string* answer) {
    if (!dialog) return false;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(dialog->output, chunk, sizeof chunk);
        if (got > 0) {
            dialog->printed.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // End of output, an empty pipe and a read error all lead here; waitpid decides whether the
        // dialog is over.
        break;
    }
    int status = 0;
    const pid_t ended = waitpid(dialog->pid, &status, WNOHANG);
    // An interrupted call counts as still running. Any other waitpid failure ends the dialog with
    // ok false.
    if (ended == 0 || (ended < 0 && errno == EINTR)) return false;
    // Whatever is left in the pipe after the program ended.
    for (ssize_t got; (got = read(dialog->output, chunk, sizeof chunk)) > 0;)
        dialog->printed.append(chunk, static_cast<size_t>(got));
    // The program is reaped and its number may be reused, so PortDialog_Free must not signal it.
    dialog->pid = -1;
    *ok = ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::string text = dialog->printed;
    Wipe(dialog->printed);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (dialog->kind == kPortDialogLogin) {
        // "ann", separator, "pw" becomes "ann", a 0 byte, "pw". Without a separator a 0 byte is
        // appended, so a login answer has one either way.
        const size_t separator = text.find(kFieldSeparator[0]);
        if (separator != std::string::npos) text[separator] = '\0';
        else text.push_back('\0');
    }
    // After the swap text holds whatever the caller's string had before, and that is what gets
    // wiped here.
    answer->swap(text);
    Wipe(text);
    return true;
}

void PortDialog_Free(PortDialogProcess* dialog) {
    if (!dialog) return;
    g_Port.dialogClosed = true;
    if (dialog->pid > 0) {
        // A dialog still open is asked to end, then waited for without a time limit so that no
        // zombie process remains.
        kill(dialog->pid, SIGTERM);
        int status;
        while (waitpid(dialog->pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (dialog->output >= 0) close(dialog->output);
    Wipe(dialog->printed);
    delete dialog;
}

// Answers 1 for Yes and 0 for No. A box closed without a button leaves pressed at -1, which also
// counts as No.
int PortDialog_AskYesNo(const char* caption, const char* question) {
    if (!MessageBox_DisplayAvailable()) return -1;
    bool startedVideo = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
        startedVideo = true;
    }
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = caption ? caption : "";
    box.message = question ? question : "";
    box.numbuttons = 2;
    box.buttons = buttons;
    int pressed = -1;
    const bool shown = MessageBox_ShowBound(&box, &pressed) == 0;
    // Video is shut down only if it was started here; otherwise the game is still using it.
    if (startedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shown ? (pressed == 1 ? 1 : 0) : -1;
}
