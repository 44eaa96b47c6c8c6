#include "shell/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/ds_services.h"
#include "graphics/fullscreen.h"
#include "data/async_requests.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "port/dialog_process.h"
#include "port/port_state.h"
#include "port/slots.h"
#include "platform/timing.h"
#include "script/value.h"
#include "shell/modules.h"
#include "shell/shell_state.h"

// An asynchronous dialog request: the pending-list context with what the dialog shows.
struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    DIALOG_REQ_CONTEXT(AsyncProcessFn process, int32_t dialogType)
        : HTTP_REQ_CONTEXT(nullptr, 0, process, nullptr, nullptr, false), type(dialogType) {}
    ~DIALOG_REQ_CONTEXT() override {
        // The answer may hold a password: wiped before the base frees it.
        if (data && dataSize > 0) {
            volatile uint8_t* p = data;
            for (int32_t i = 0; i < dataSize; ++i) p[i] = 0;
        }
        Wipe(caption);
        Wipe(message);
        Wipe(defaultText);
    }
    static void Wipe(char*& text) {
        if (!text) return;
        volatile char* p = text;
        for (size_t i = 0; text[i]; ++i) p[i] = 0;
        CL_FREE(text);
        text = nullptr;
    }

    char* caption = nullptr;
    char* message = nullptr;
    char* defaultText = nullptr;  // the input query's default
    int32_t type = 0;
    DIALOG_REQ_CONTEXT* nextDialog = nullptr;
};

namespace {

ShellDialogState& State() { return g_Shell.dialog; }

// A copy of at most the buffer's bytes of a text (null: empty).
char* CutCopy(const char* text) {
    std::string kept = text ? std::string(text, strnlen(text, kDialogTextBytes)) : std::string();
    return KXStrDup(kept.c_str());
}

bool TakeScripted(ScriptedDialogAnswer* answer) {
    std::vector<ScriptedDialogAnswer>* scripted = State().scripted;
    if (!scripted || scripted->empty()) return false;
    *answer = scripted->front();
    scripted->erase(scripted->begin());
    return true;
}

// What a text field gives of what was typed: at most 4,096 UTF-16 units (its reading buffer of 4,097 keeps
// the terminator), cut between characters.
constexpr size_t kFieldUnits = 4096;
std::string FieldText(const std::string& typed) {
    size_t units = 0, at = 0;
    while (at < typed.size()) {
        const auto lead = static_cast<unsigned char>(typed[at]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const size_t width = length == 4 ? 2 : 1;  // a character beyond the first plane takes two units
        if (units + width > kFieldUnits) break;
        units += width;
        at += std::min(length, typed.size() - at);
    }
    return typed.substr(0, at);
}

// The answer as the dialog reads its fields: a query's text, or a login's user name and password (each
// a field of its own, a 0 byte between them).
std::string FieldAnswer(int32_t type, const std::string& typed) {
    if (type == kDialogInputQuery) return FieldText(typed);
    if (type != kDialogLogin) return typed;
    const size_t split = typed.find('\0');
    if (split == std::string::npos) return FieldText(typed);
    std::string answer = FieldText(typed.substr(0, split));
    answer += '\0';
    answer += FieldText(typed.substr(split + 1));
    return answer;
}

void WipeText(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
}

PortDialogRequest Request(int32_t type, const char* caption, const char* text, const char* entry) {
    PortDialogRequest r;
    static constexpr PortDialogKind kKinds[] = {kPortDialogEntry, kPortDialogQuestion, kPortDialogInfo,
                                                kPortDialogLogin};
    r.kind = kKinds[type];
    r.caption = caption ? caption : "";
    r.text = text ? text : "";
    r.entry = entry ? entry : "";
    return r;
}

// A modal dialog through the dialog program, the window messages pumped while it is up.
bool RunModal(const PortDialogRequest& request, std::string* answer) {
    ScriptedDialogAnswer scripted;
    if (TakeScripted(&scripted)) {
        *answer = scripted.text;
        return scripted.ok;
    }
    PortDialogProcess* dialog = Dialog_StartProgram(request);
    if (!dialog) return false;
    bool ok = false;
    Modules_Modal(true);
    const bool running = g_Shell.run.running;
    while (!PortDialog_Poll(dialog, &ok, answer)) {
        ProcessMessages();
        // The run was asked to end (a stop signal, the window closed): the dialog goes unanswered, as if
        // cancelled.
        if (running && !g_Shell.run.running) break;
        Timing_Sleep(50000);
    }
    Modules_Modal(false);
    PortDialog_Free(dialog);
    return ok;
}

// Fills the context's answer: a copy of the text with its terminator; a login's user name and password
// go in by their lengths, the status and length from the user name.
void Complete(DIALOG_REQ_CONTEXT* context, bool ok, const std::string& typed) {
    std::string answer = FieldAnswer(context->type, typed);
    CL_FREE(context->data);
    context->data = static_cast<uint8_t*>(CL_ALLOC(answer.size() + 1));
    memcpy(context->data, answer.data(), answer.size());
    context->data[answer.size()] = 0;
    context->dataSize = static_cast<int32_t>(answer.size() + 1);
    if (context->type == kDialogLogin) {
        const size_t userLength = strnlen(answer.data(), answer.size());
        context->dataLength = static_cast<int32_t>(userLength);
        context->httpStatus = ok && userLength > 0 ? static_cast<int32_t>(userLength + 1) : 0;
        if (!ok) memset(context->data, 0, answer.size() + 1);
    } else {
        context->dataLength = context->dataSize;
        context->httpStatus = ok ? 1 : 0;
    }
    context->state = kAsyncStateComplete;
    WipeText(answer);
}

// A question answered on screen, modal or not, says which button closed it.
void LogQuestionAnswer(bool yes) {
    DebugConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
}

// Opens the dialog program for the context; when it cannot be shown the dialog answers as cancelled.
void StartShown(DIALOG_REQ_CONTEXT* context) {
    ShellDialogState& state = State();
    if (context->type == kDialogQuestion) ProcessMessages();
    // The login dialog keeps its own title; its defaults are not offered by the dialog program.
    const bool login = context->type == kDialogLogin;
    state.shown = Dialog_StartProgram(Request(context->type, login ? "Login" : context->caption,
                                              login ? "" : context->message,
                                              context->type == kDialogInputQuery ? context->defaultText : nullptr));
    state.shownFailed = state.shown == nullptr;
}

// The dialog on screen answers its own request: polled in every asynchronous pass.
void TickShown(HTTP_REQ_CONTEXT* base) {
    DIALOG_REQ_CONTEXT* context = static_cast<DIALOG_REQ_CONTEXT*>(base);
    ShellDialogState& state = State();
    if (context->id != state.shownId || context->state == kAsyncStateComplete) return;
    if (!state.shown && !state.shownFailed) {
        ScriptedDialogAnswer scripted;
        if (TakeScripted(&scripted)) {
            if (context->type == kDialogQuestion) LogQuestionAnswer(scripted.ok);
            Complete(context, context->type == kDialogMessage || scripted.ok, scripted.text);
            state.shownId = -1;
            return;
        }
        StartShown(context);
    }
    if (state.shownFailed) {
        // Nothing could be shown: the dialog's failure answer (a message is only ever acknowledged).
        Complete(context, context->type == kDialogMessage, context->type == kDialogMessage ? "OK" : "");
    } else {
        bool ok = false;
        std::string answer;
        if (!PortDialog_Poll(state.shown, &ok, &answer)) return;
        PortDialog_Free(state.shown);
        state.shown = nullptr;
        if (context->type == kDialogMessage) Complete(context, true, "OK");
        else if (context->type == kDialogQuestion) {
            LogQuestionAnswer(ok);
            Complete(context, ok, ok ? "1" : "");
        }
        else Complete(context, ok, ok ? answer : std::string());
        WipeText(answer);
    }
    state.shownId = -1;
    state.shownFailed = false;
}

DIALOG_REQ_CONTEXT* Oldest() {
    DIALOG_REQ_CONTEXT* last = State().queue;
    while (last && last->nextDialog) last = last->nextDialog;
    return last;
}

void ShowNext() {
    ShellDialogState& state = State();
    DIALOG_REQ_CONTEXT* context = Oldest();
    if (!context || state.shownId >= 0) return;
    state.shownId = context->id;
    state.shownFailed = false;
    // Scripted answers are taken by the next pass's tick.
    if (state.scripted && !state.scripted->empty()) return;
    StartShown(context);
}

void RemoveFromQueue(int32_t id) {
    DIALOG_REQ_CONTEXT** link = &State().queue;
    while (*link && (*link)->id != id) link = &(*link)->nextDialog;
    if (*link) *link = (*link)->nextDialog;
}

// The event's map, built when the answer fires; the next queued dialog then opens.
int ProcessDialog(HTTP_REQ_CONTEXT* base, void*, int* asyncLoad) {
    DIALOG_REQ_CONTEXT* context = static_cast<DIALOG_REQ_CONTEXT*>(base);
    const char* text = context->data ? reinterpret_cast<const char*>(context->data) : "";
    const double id = context->id;
    const double status = context->httpStatus;
    const char* none = nullptr;
    switch (context->type) {
        case kDialogInputQuery:
            *asyncLoad = DsMap_CreateFromPairs(4, "id", id, none, "result", 0.0, text, "value", atof(text), none,
                                               "status", status, none);
            break;
        case kDialogQuestion:
            *asyncLoad = DsMap_CreateFromPairs(4, "id", id, none, "result", 0.0, status ? "1" : "", "value",
                                               status ? 1.0 : 0.0, none, "status", status, none);
            break;
        case kDialogMessage:
            *asyncLoad = DsMap_CreateFromPairs(2, "id", id, none, "status", 1.0, none);
            break;
        default: {
            // The user name, then the password after its terminator, each within the answer's bytes.
            const size_t size = context->dataSize > 0 ? static_cast<size_t>(context->dataSize) : 0;
            const size_t userLength = context->data ? strnlen(text, size) : 0;
            std::string user(text, userLength);
            std::string password;
            if (userLength + 1 < size) password.assign(text + userLength + 1, strnlen(text + userLength + 1, size - userLength - 1));
            *asyncLoad = DsMap_CreateFromPairs(4, "id", id, none, "username", 0.0, user.c_str(), "password", 0.0,
                                               password.c_str(), "status", status, none);
            volatile char* p = password.data();
            for (size_t i = 0; i < password.size(); ++i) p[i] = 0;
            break;
        }
    }
    RemoveFromQueue(context->id);
    ShowNext();
    return kAsyncSubtypeDialog;
}

int32_t Create(int32_t type, const char* caption, const char* message, const char* defaultText) {
    Graphics_LeaveFullscreenForDialog();
    DIALOG_REQ_CONTEXT* context = new DIALOG_REQ_CONTEXT(ProcessDialog, type);
    context->tick = TickShown;
    context->caption = caption ? (type == kDialogLogin ? CutCopy(caption) : KXStrDup(caption)) : nullptr;
    context->message = message ? (type == kDialogLogin ? CutCopy(message) : KXStrDup(message)) : nullptr;
    context->defaultText = defaultText ? CutCopy(defaultText) : nullptr;
    const bool wasEmpty = State().queue == nullptr;
    context->nextDialog = State().queue;
    State().queue = context;
    if (wasEmpty) ShowNext();
    return context->id;
}

}  // namespace

bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, char** text) {
    Graphics_LeaveFullscreenForDialog();
    char* kept = CutCopy(defaultText);
    std::string answer;
    const bool ok = RunModal(Request(kDialogInputQuery, caption, prompt, kept), &answer);
    CL_FREE(kept);
    if (!ok) return false;
    if (*text) CL_FREE(*text);
    *text = CutCopy(FieldText(answer).c_str());
    return true;
}

bool Dialog_ShowQuestion(const char* caption, const char* question) {
    Graphics_LeaveFullscreenForDialog();
    ScriptedDialogAnswer scripted;
    bool yes = false;
    if (TakeScripted(&scripted)) yes = scripted.ok;
    else {
        Modules_Modal(true);
        yes = PortDialog_AskYesNo(caption, question) == 1;
        Modules_Modal(false);
    }
    LogQuestionAnswer(yes);
    return yes;
}

int32_t DialogAsync_InputQuery(const char* caption, const char* prompt, const char* defaultText) {
    return Create(kDialogInputQuery, caption, prompt, defaultText ? defaultText : "");
}
int32_t DialogAsync_Question(const char* caption, const char* question) {
    return Create(kDialogQuestion, caption, question, nullptr);
}
int32_t DialogAsync_Message(const char* caption, const char* message) {
    return Create(kDialogMessage, caption, message, nullptr);
}
int32_t DialogAsync_Login(const char* userName, const char* password) {
    return Create(kDialogLogin, userName, password, nullptr);
}

PortDialogProcess* Dialog_StartProgram(const PortDialogRequest& request) {
    if (g_Platform.switches.headless && !PortDialog_Available()) {
        fprintf(stderr, "No dialog is shown under -headless without a display and %s: \"%s\" gets no answer\n",
                g_Port.dialogProgram, request.caption.c_str());
        return nullptr;
    }
    return PortDialog_Start(request);
}

void Dialog_QueueScriptedAnswer(const ScriptedDialogAnswer& answer) {
    if (!State().scripted) State().scripted = new std::vector<ScriptedDialogAnswer>;
    State().scripted->push_back(answer);
}

void Dialog_CloseAll() {
    ShellDialogState& state = State();
    PortDialog_Free(state.shown);
    delete state.scripted;
    state = ShellDialogState{};
}
