// The services' rows of the miscellaneous family: the external calls, the window, priority and clipboard.
#include "services/builtins_runs.h"

#include "script/builtin.h"
#include "services/achievement_builtins.h"
#include "services/achievement_cache.h"
#include "services/builtins_digest.h"
#include "services/builtins_external.h"
#include "services/builtins_window.h"
#include "services/device_builtins.h"
#include "services/os_builtins.h"
#include "services/external_call.h"
#include "services/push_win8.h"
#include "services/service_positions.h"
#include "services/service_stubs.h"
#include "services/service_tick.h"
#include "services/url_open.h"
#include "services/iap.h"
#include "services/iap_builtins.h"
#include "services/services_state.h"
#include "services/steam.h"
#include "services/steam_builtins.h"

namespace {

// The number after each routine is its argument count; -1 leaves the check to the routine, as
// external_define and external_call test argc themselves. external_define0 to 4 take the library,
// the name, one type per argument and the result type, so N + 3: 7 for external_define4. From 5 on
// the arguments are all reals and no types are passed, so the count stays 3. Each fixed call takes
// the id and N values, so N + 1. The 21 rows fill places 4 to 24 of the family, right up to the
// window rows at 25, so a row added here would collide with them.
constexpr BuiltinEntry kExternal[] = {
    {"external_define", F_ExternalDefine, -1, 0}, {"external_call", F_ExternalCall, -1, 0},
    {"external_free", F_ExternalFree, 1, 0},      {"external_define0", F_ExternalDefineN<0>, 3, 0},
    {"external_call0", F_ExternalCallN<0>, 1, 0},    {"external_define1", F_ExternalDefineN<1>, 4, 0},
    {"external_call1", F_ExternalCallN<1>, 2, 0},    {"external_define2", F_ExternalDefineN<2>, 5, 0},
    {"external_call2", F_ExternalCallN<2>, 3, 0},    {"external_define3", F_ExternalDefineN<3>, 6, 0},
    {"external_call3", F_ExternalCallN<3>, 4, 0},    {"external_define4", F_ExternalDefineN<4>, 7, 0},
    {"external_call4", F_ExternalCallN<4>, 5, 0},    {"external_define5", F_ExternalDefineN<5>, 3, 0},
    {"external_call5", F_ExternalCallN<5>, 6, 0},    {"external_define6", F_ExternalDefineN<6>, 3, 0},
    {"external_call6", F_ExternalCallN<6>, 7, 0},    {"external_define7", F_ExternalDefineN<7>, 3, 0},
    {"external_call7", F_ExternalCallN<7>, 8, 0},    {"external_define8", F_ExternalDefineN<8>, 3, 0},
    {"external_call8", F_ExternalCallN<8>, 9, 0},
};

// These two rows take places 25 and 26 of the miscellaneous family; the next run listed below
// starts at 29, so the order and number of rows here matter.
constexpr BuiltinEntry kWindow[] = {
    {"window_handle", F_WindowHandle, 0, 0},
    {"window_device", F_WindowDevice, 0, 0},
};

// Placed at 29 and 30, in this order. Each takes one argument.
constexpr BuiltinEntry kPriority[] = {
    {"set_program_priority", F_SetProgramPriority, 1, 0},
    {"set_application_title", F_SetApplicationTitle, 1, 0},
};

// Placed from 47 to 49, apart from the other miscellaneous rows, which is why it is a run of its
// own.
constexpr BuiltinEntry kClipboard[] = {
    {"clipboard_has_text", F_ClipboardHasText, 0, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1, 0},
    {"clipboard_get_text", F_ClipboardGetText, 0, 0},
};

// Left out entirely while the game's header disables external calls, so code that calls them fails to
// link at load.
bool ExternalCallsEnabled() { return !g_Services.external.Runner_ExternalCallsDisabled; }

}  // namespace

// Each run names a family, the place of its first row there and the rows, then optionally a
// condition and a routine to run before the rows register. The condition is handed over as a
// function, not as its answer: the list is built once, and a stored answer would freeze the
// setting of external calls at that moment.
std::span<const BuiltinRun> Services_BuiltinRuns() {
    using kuvo::kIap;
    // Built on the first call and kept, so the row functions called in it run once. A null
    // condition means the run has none, and is needed just to reach the start routine after it.
    // Two runs share the place kIap: the first has no rows and exists for its start routine, so
    // that one place can have two starts in a fixed order. AchievementCache_Start clears the queue
    // before it reads the file, so it has to run before the game can post anything; entries added
    // earlier would be lost, as nothing is saved until the file was loaded.
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kMisc, 4, kExternal, ExternalCallsEnabled),
        Builtin_Run(BuiltinFamily::kMisc, 25, kWindow),
        Builtin_Run(BuiltinFamily::kMisc, 29, kPriority),
        Builtin_Run(BuiltinFamily::kMisc, 47, kClipboard),
        // The Steam layer starts just before its rows register.
        Builtin_Run(BuiltinFamily::kSteam, 0, kSteamFunctions, nullptr, Steam_Init),
        Builtin_Run(BuiltinFamily::kPushNotifications, 0, Push_Rows()),
        // The service family's start, before its first rows: the achievement queue emptied and loaded from
        // its file, then the achievement service switched off. The switch-off belongs after the in-app
        // purchase family's start; it comes before it here, which no one can tell, since that start
        // touches no achievement state.
        Builtin_Run(BuiltinFamily::kServices, kIap, {}, nullptr, AchievementCache_Start),
        Builtin_Run(BuiltinFamily::kServices, kIap, Iap_Rows(), nullptr, Iap_Prepare),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kVirtualKeys, ServiceStubs_VirtualKeyRows()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kAchievements, AchievementBuiltins_Achievements()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kCloud, AchievementBuiltins_Cloud()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kUrls, UrlOpen_Rows()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kAds, ServiceStubs_AdsRows()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kSystemQueries, kOsSystemQueries),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kGuiLayer, kDeviceGuiLayer),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kDevicePictures, kOsDevicePictures),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kSocialMapping, AchievementBuiltins_SocialMapping()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kDeviceMouse, kDeviceMouse),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kFacebook, ServiceStubs_FacebookRows()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kPauseFocus, ServiceTick_PauseFocusRows()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kDigests, DigestBuiltins_Rows()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kSystemSettings, kOsSystemSettings),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kAnalytics, ServiceStubs_AnalyticsRows()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kWinPhoneTiles, ServiceStubs_WinPhoneRows()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kOnlineSave, ServiceStubs_OnlineSaveRows()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kHaptics, ServiceStubs_HapticsRows()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kSurfaces, kDeviceSurfaces),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kPlayer, kOsPlayer),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kExtensionStubs, ServiceStubs_ExtensionStubRows()),
        Builtin_Run(BuiltinFamily::kServices, kuvo::kConsoleServices, ServiceStubs_ConsoleServiceRows()),
        Builtin_Run(BuiltinFamily::kPlatformStubs, 0, Win8_Rows()),
    };
    // The answer is a view of the array, not a copy. It stays valid after the return because the
    // array is static; a plain local would leave it dangling.
    return runs;
}
