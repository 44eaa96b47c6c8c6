// url_open and its variants. An address is handed to the desktop's opener as one argument of a program
// started directly (never through a shell), and only for the http, https and mailto schemes, so a game
// cannot make the opener run a local program or read an unexpected kind of address. A text without a
// protocol names a file of the save area or of the game bundle, which is opened by its path.
#include "services/url_open.h"

#include <strings.h>

#include <cstring>

#include "platform/console.h"
#include "platform/sandbox.h"
#include "port/shell_open.h"
#include "script/runtime_error.h"
#include "services/service_positions.h"

namespace {

double Failed(const char* step) {
    DebugConsole->Output("OpenURL: %s\n", step);
    Code_RuntimeError("Could not launch openUrl", false);
    return 1.0;
}

// The path of a file the game saved (first) or shipped; false when there is neither.
bool GameFilePath(const char* name, std::string* path) {
    char resolved[kLoadSavePathSize] = {};
    if (LoadSave_SaveFileExists(name)) LoadSave_ResolveWritePath(resolved, sizeof resolved, name);
    else if (LoadSave_FileExists(name)) LoadSave_ResolveReadPath(resolved, sizeof resolved, name);
    else return false;
    *path = resolved;
    return true;
}

constexpr BuiltinEntry kUrls[] = {
    {"Kuvo_OpenURL", F_UrlOpen, 1, 0},      {"Kuvo_OpenURL_ext", F_UrlOpen, 2, 0},
    {"Kuvo_OpenURL_full", F_UrlOpen, 3, 0}, {"url_open", F_UrlOpen, 1, 0},
    {"url_open_ext", F_UrlOpen, 2, 0},      {"url_open_full", F_UrlOpen, 3, 0},
    {"url_get_domain", F_UrlGetDomain, 1, 0},
};
static_assert(std::size(kUrls) == kuvo::kUrlsCount);

}  // namespace

std::string OpenUrl_NormaliseSlashes(const char* url) {
    std::string text(url ? url : "");
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    size_t i = 0;
    while (i + 1 < text.size()) {
        if (text[i] == '/' && text[i + 1] == '/') {
            if (i == 0 || text[i - 1] != ':') {
                text.erase(i, 1);
                continue;
            }
        }
        ++i;
    }
    return text;
}

double OpenURL(const char* url) {
    const std::string address = OpenUrl_NormaliseSlashes(url);
    const bool known = strncasecmp(address.c_str(), "http:", 5) == 0 || strncasecmp(address.c_str(), "https:", 6) == 0 ||
                       strncasecmp(address.c_str(), "mailto:", 7) == 0;
    if (!known) return Failed("Only http, https and mailto addresses are opened.");
    if (!Shell_OpenAddress(address.c_str())) return Failed("Failed to start the opener.");
    return 0.0;
}

// The variants take further arguments that only other platforms use; the address is the first.
CL_BUILTIN(F_UrlOpen) {
    if (argc < 1) {
        Code_RuntimeError("Illegal argument count", false);
        return;
    }
    if (RValue_Kind(&args[0]) != VALUE_STRING) {
        Code_RuntimeError("Illegal argument type", false);
        return;
    }
    const char* text = RValue_GetCString(&args[0]);
    const char* url = text ? text : "";
    const char* colon = strchr(url, ':');
    if (!colon || colon == url + 1) {
        std::string path;
        if (!GameFilePath(url, &path)) {
            Code_RuntimeError(
                "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                "included file.",
                false);
            return;
        }
        if (!path.empty()) {
            if (Shell_Execute(path.c_str(), nullptr, nullptr)) Result_Real(result, 0.0);
            else Result_Real(result, Failed("Failed to start the opener."));
            return;
        }
    }
    if (strncasecmp(url, "file:/", 6) == 0) {
        Code_RuntimeError("file URI protocol not support.", false);
        return;
    }
    Result_Real(result, OpenURL(url));
}

CL_BUILTIN(F_UrlGetDomain) { Result_String(result, "localhost"); }

std::span<const BuiltinEntry> UrlOpen_Rows() { return kUrls; }
