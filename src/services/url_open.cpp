// url_open and its variants, through the rule action_webpage shares (platform/open_address.h): http, https
// and mailto addresses go to the desktop's opener as one argument of a program started directly (never
// through a shell), so a game cannot make the opener run a local program or read an unexpected kind of
// address; a text without a protocol names a file of the save area or of the game bundle, opened by its path.
#include "services/url_open.h"

#include "platform/console.h"
#include "platform/open_address.h"
#include "script/runtime_error.h"
#include "services/service_positions.h"

namespace {

double Failed(const char* step) {
    DebugConsole->Output("OpenURL: %s\n", step);
    Code_RuntimeError("Could not launch openUrl", false);
    return 1.0;
}

constexpr BuiltinEntry kUrls[] = {
    {"Kuvo_OpenURL", F_UrlOpen, 1, 0},         {"Kuvo_OpenURL_ext", F_UrlOpenExt, 2, 0},
    {"Kuvo_OpenURL_full", F_UrlOpenExt, 3, 0}, {"url_open", F_UrlOpen, 1, 0},
    {"url_open_ext", F_UrlOpenExt, 2, 0},      {"url_open_full", F_UrlOpenExt, 3, 0},
    {"url_get_domain", F_UrlGetDomain, 1, 0},
};
static_assert(std::size(kUrls) == kuvo::kUrlsCount);

void OpenFirstArgument(RValue& result, const RValue* args) {
    if (RValue_Kind(&args[0]) != VALUE_STRING) {
        Code_RuntimeError("Illegal argument type", false);
        return;
    }
    switch (OpenAddress_ForGame(RValue_GetCString(&args[0]))) {
    case OpenAddressResult::kOpened:
        Result_Real(result, 0.0);
        break;
    case OpenAddressResult::kNoFile:
        Code_RuntimeError(
            "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
            "included file.",
            false);
        break;
    case OpenAddressResult::kFileUri:
        Code_RuntimeError("file URI protocol not support.", false);
        break;
    case OpenAddressResult::kScheme:
        Result_Real(result, Failed("Only http, https and mailto addresses are opened."));
        break;
    case OpenAddressResult::kNotStarted:
        Result_Real(result, Failed("Failed to start the opener."));
        break;
    }
}

}  // namespace

// url_open takes the address alone: any other count is refused and opens nothing.
CL_BUILTIN(F_UrlOpen) {
    if (argc != 1) {
        Code_RuntimeError("Illegal argument count", false);
        return;
    }
    OpenFirstArgument(result, args);
}

// The variants take further arguments that only other platforms use; the address is the first.
CL_BUILTIN(F_UrlOpenExt) {
    if (argc < 1) {
        Code_RuntimeError("Illegal argument count", false);
        return;
    }
    OpenFirstArgument(result, args);
}

CL_BUILTIN(F_UrlGetDomain) { Result_String(result, "localhost"); }

std::span<const BuiltinEntry> UrlOpen_Rows() { return kUrls; }
