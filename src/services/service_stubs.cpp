// Service built-ins without a service behind them on this platform, and the on-screen virtual keys.
// Argument checks raise non-fatal runtime errors with fixed texts; arguments that a service would take
// are still read, so a wrong kind is reported as for any built-in.
#include "services/service_stubs.h"

#include <string>
#include <vector>

#include "platform/console.h"
#include "script/runtime_error.h"
#include "services/slots.h"
#include "services/service_positions.h"

namespace {

// Passing false makes the error non-fatal, so Code_RuntimeError can come back to the routine that
// raised it. A failed check therefore has to leave the routine itself, or the code after it would
// run on arguments just refused.
constexpr const char* kIllegalCount = "Illegal argument count";
constexpr const char* kIllegalType = "Illegal argument type";
constexpr const char* kIllegalSlot = "Illegal advertising slot number";

// Tests for exactly one kind and converts nothing. The index is not compared with argc, so callers
// must know that the argument exists before they ask for its kind.
bool IsReal(const RValue* args, int32_t i) { return RValue_Kind(&args[i]) == VALUE_REAL; }
bool IsString(const RValue* args, int32_t i) { return RValue_Kind(&args[i]) == VALUE_STRING; }

// ---- virtual keys ----

// The slot a one-argument virtual-key call names, after the checks; -1 (error raised) when it names none.
int32_t VirtualKeySlot(int32_t argc, const RValue* args) {
    // The count comes first because the kind test below reads args[0], which need not exist in a
    // call without arguments.
    if (argc != 1) {
        Code_RuntimeError(kIllegalCount, false);
        return -1;
    }
    if (!IsReal(args, 0)) {
        Code_RuntimeError("Illegal argument", false);
        return -1;
    }
    // Scripts hold handles that start at 1 while the slots start at 0. Handle 1 becomes index 0;
    // handle 0 becomes -1 and fails the range test below.
    const int32_t index = Arg_Int32(argc, args, 0) - 1;
    // The slot count is asked for on each call, since it depends on the routines installed. With
    // 128 slots, handle 128 gives index 127 and passes, while handle 129 gives 128 and is refused.
    // With a count of 0 no handle passes.
    if (index < 0 || index >= g_ServicesSlots.virtualKeyCount()) {
        Code_RuntimeError("Illegal virtual key handle", false);
        return -1;
    }
    // A result of 0 or more means only that the index is in range. Whether that slot is currently
    // in use is not checked here.
    return index;
}

// ---- advertising ----

// Advertising slots are 0-4.
bool AdSlotValid(int32_t argc, const RValue* args, int32_t i) {
    // The index i says which argument holds the slot, because ads_move has it last and the others
    // have it first. Slot 4 passes; slot 5 or -1 raises the error and gives false, on which the
    // caller must skip its remaining work.
    const int32_t slot = Arg_Int32(argc, args, i);
    if (slot >= 0 && slot <= 4) return true;
    Code_RuntimeError(kIllegalSlot, false);
    return false;
}

// Both ends are included, so from 0 to 2 reads three arguments. The values are dropped: the calls
// are made for the kind check inside Arg_Int32. Removing them as unused would silence the errors
// for malformed calls.
void ReadInts(int32_t argc, const RValue* args, int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i) (void)Arg_Int32(argc, args, i);
}
// The counterpart of ReadInts for strings, with the same inclusive range. A routine with mixed
// parameters calls the two in argument order, so the leftmost wrong argument is reached first.
void ReadTexts(int32_t argc, const RValue* args, int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i) (void)Arg_StringOrNull(argc, args, i);
}

// Does its own checks instead of using ReadInts, so its errors carry the fixed texts above. The
// count is tested before the kinds because the loop reads five arguments, and the first wrong kind
// ends the call with a single error.
CL_BUILTIN(F_KuvoEnableAds) {
    if (argc != 5) {
        Code_RuntimeError(kIllegalCount, false);
        return;
    }
    for (int32_t i = 0; i < 5; ++i) {
        if (!IsReal(args, i)) {
            Code_RuntimeError(kIllegalType, false);
            return;
        }
    }
    // No advertising service: enabling does nothing.
}

// Unlike Kuvo_EnableAds, this leaves a wrong kind to Arg_Int32 and makes no range check on any of
// its three numbers.
CL_BUILTIN(F_AdsEnable) { ReadInts(argc, args, 0, 2); }

CL_BUILTIN(F_AdsDisable) { (void)AdSlotValid(argc, args, 0); }

// The slot is the third argument but is checked first. With slot 7 the slot error is raised and
// the first two arguments are never read.
CL_BUILTIN(F_AdsMove) {
    if (AdSlotValid(argc, args, 2)) ReadInts(argc, args, 0, 1);
}

// Width and height of the ad shown in a slot: none is shown.
CL_BUILTIN(F_AdsDisplaySize) { (void)AdSlotValid(argc, args, 0); }

// Shared by the rows that need only their first argument read as text. ads_setup is registered
// with two arguments, and its second is left unread.
CL_BUILTIN(F_ReadText) { ReadTexts(argc, args, 0, 0); }
// The numeric twin of F_ReadText, shared by ads_set_reward_callback and the haptics row
// immersion_play_effect.
CL_BUILTIN(F_ReadInt) { ReadInts(argc, args, 0, 0); }
// Built-ins whose answer is 0 (or false) and which read nothing.
CL_BUILTIN(F_Zero) {}

// Four numbers come first and the text is argument 4; both ranges have to change if a parameter is
// added or moved.
CL_BUILTIN(F_PlayhavenAddBadge) {
    ReadInts(argc, args, 0, 3);
    ReadTexts(argc, args, 4, 4);
}
// Takes the same four leading numbers as F_PlayhavenAddBadge, without a text after them.
CL_BUILTIN(F_PlayhavenPositionBadge) { ReadInts(argc, args, 0, 3); }

// Serves both Kuvo_LeaveRating and shop_leave_rating, so a change to its four text parameters
// affects the two names alike.
CL_BUILTIN(F_LeaveRating) { ReadTexts(argc, args, 0, 3); }

// ---- Facebook: no session ever starts ----

CL_BUILTIN(F_FacebookLogin) { ReadInts(argc, args, 0, 1); }
// A fixed answer: no routine in this file keeps a session state, so calling facebook_login
// beforehand does not change it.
CL_BUILTIN(F_FacebookStatus) { Result_String(result, "IDLE"); }
// Arguments 0 and 1 are read as text, 2 and 3 as numbers. Nothing is written to result, and no
// request is made.
CL_BUILTIN(F_FacebookGraphRequest) {
    ReadTexts(argc, args, 0, 1);
    ReadInts(argc, args, 2, 3);
}
// One text followed by two numbers, the reverse proportion of F_FacebookGraphRequest's even split;
// the ranges together cover the three registered arguments.
CL_BUILTIN(F_FacebookDialog) {
    ReadTexts(argc, args, 0, 0);
    ReadInts(argc, args, 1, 2);
}
// The range 0 to 6 covers all seven registered arguments, each of them text.
CL_BUILTIN(F_FacebookPostMessage) { ReadTexts(argc, args, 0, 6); }
// Four texts and then one number, which together make up the five arguments in the table row.
CL_BUILTIN(F_FacebookSendInvite) {
    ReadTexts(argc, args, 0, 3);
    ReadInts(argc, args, 4, 4);
}
// Gives a real string of length zero for the user id and the access token. F_NoText further down
// differs: it passes a null text.
CL_BUILTIN(F_EmptyText) { Result_String(result, ""); }

// ---- analytics: nothing is sent anywhere, but malformed parameters are still reported ----

CL_BUILTIN(F_AnalyticsEventExt) {
    (void)Arg_StringOrNull(argc, args, 0);
    // Below three arguments there is no complete pair after the event name. The name has been read
    // by then, so its own check is made even for a call without parameters.
    if (argc < 3) return;
    // Argument 0 is the name and the rest are counted in twos, with integer division. Five
    // arguments give (5 - 1) / 2 = 2 pairs; four give 3 / 2 = 1, and the last argument is not
    // looked at.
    const int32_t pairs = (argc - 1) / 2;
    std::vector<std::pair<std::string, double>> parameters;
    parameters.reserve(static_cast<size_t>(pairs));
    for (int32_t p = 0; p < pairs; ++p) {
        // Pair 0 has its key at argument 1 and its value at 2, pair 1 at 3 and 4. Since p stays
        // below pairs, key + 1 is always below argc.
        const int32_t key = 1 + 2 * p;
        // The first malformed pair ends the call, so at most one message is shown however many
        // pairs are wrong. This goes through Code_ShowError, not through the Code_RuntimeError
        // used by the other checks.
        if (!IsString(args, key) || !IsReal(args, key + 1)) {
            Code_ShowError("malformed analytics parameter must be string, number pair", false);
            return;
        }
        // A std::string must not be built from a null pointer, hence the empty text in its place.
        // Reading val.real directly is valid because IsReal has just confirmed the kind of that
        // argument.
        const char* text = RValue_GetCString(&args[key]);
        parameters.emplace_back(text ? text : "", args[key + 1].val.real);
    }
    // The event with its parameters would go to the analytics service here; there is none.
}

// ---- Windows Phone live tiles ----

constexpr const char* kWinPhoneUnsupported = "Windows Phone functionality not supported on this platform\n";

// Both outcomes only print: a wrong count or kind raises no runtime error here, and result is not
// written. The count is tested before the kind, so a call without arguments never reaches args[0].
// The usage text holds the complete call form, parentheses included.
void WinPhoneNumber(int32_t argc, const RValue* args, const char* usage) {
    if (argc == 1 && IsReal(args, 0)) DebugConsole->Output("%s", kWinPhoneUnsupported);
    else DebugConsole->Output("incorrect arguments to %s\n", usage);
}

// The same check for a string argument, with the usage line put together from two parts. For
// winphone_tile_title and title it reads "incorrect arguments to winphone_tile_title( title )".
void WinPhoneText(int32_t argc, const RValue* args, const char* name, const char* parameter) {
    if (argc == 1 && IsString(args, 0)) DebugConsole->Output("%s", kWinPhoneUnsupported);
    else DebugConsole->Output("incorrect arguments to %s( %s )\n", name, parameter);
}

CL_BUILTIN(F_WinPhoneCount) { WinPhoneNumber(argc, args, "winphone_tile_count( count )"); }
// Registered under both spellings of the name; the usage line shows the "color" form whichever one
// the script called.
CL_BUILTIN(F_WinPhoneColour) { WinPhoneNumber(argc, args, "winphone_tile_background_color( color )"); }
// Prints the notice whatever it is given: neither the count nor the kinds of its two registered
// arguments are checked.
CL_BUILTIN(F_WinPhoneWideContent) { DebugConsole->Output("%s", kWinPhoneUnsupported); }
// The row is registered with -1 arguments, so the limits of one to nine are enforced here. Only
// the first argument has to be a string for the call to be accepted.
CL_BUILTIN(F_WinPhoneCycleImages) {
    if (argc >= 1 && argc <= 9 && IsString(args, 0)) {
        // The names would be handed to the tile; there is none.
        std::vector<std::string> names;
        // Later arguments that are not strings are skipped without an error. A call with "a.png",
        // 5, "b.png" collects two names and still prints the ordinary notice.
        for (int32_t i = 0; i < argc; ++i) {
            if (IsString(args, i)) {
                const char* text = RValue_GetCString(&args[i]);
                names.emplace_back(text ? text : "");
            }
        }
        DebugConsole->Output("%s", kWinPhoneUnsupported);
        return;
    }
    // Reached by a wrong count and also by a first argument that is not a string; both raise the
    // count error. The other tile routines stop at the printed line.
    DebugConsole->Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    Code_RuntimeError(kIllegalCount, false);
}

// Each use expands to a whole function definition, which is why the lines below have no semicolon.
// The argc and args in the body are the parameters that CL_BUILTIN declares. The name given must
// match the table row, since it appears in the usage line.
#define CL_WINPHONE_TEXT(routine, name, parameter) \
    CL_BUILTIN(routine) { WinPhoneText(argc, args, name, parameter); }
CL_WINPHONE_TEXT(F_WinPhoneTitle, "winphone_tile_title", "title")
CL_WINPHONE_TEXT(F_WinPhoneBackTitle, "winphone_tile_back_title", "title")
CL_WINPHONE_TEXT(F_WinPhoneBackContent, "winphone_tile_back_content", "content")
CL_WINPHONE_TEXT(F_WinPhoneBackContentWide, "winphone_tile_back_content_wide", "content")
CL_WINPHONE_TEXT(F_WinPhoneFrontImage, "winphone_tile_front_image", "filename")
CL_WINPHONE_TEXT(F_WinPhoneFrontImageSmall, "winphone_tile_front_image_small", "filename")
CL_WINPHONE_TEXT(F_WinPhoneFrontImageWide, "winphone_tile_front_image_wide", "filename")
CL_WINPHONE_TEXT(F_WinPhoneBackImage, "winphone_tile_back_image", "filename")
CL_WINPHONE_TEXT(F_WinPhoneBackImageWide, "winphone_tile_back_image_wide", "filename")
CL_WINPHONE_TEXT(F_WinPhoneIconImage, "winphone_tile_icon_image", "filename")
CL_WINPHONE_TEXT(F_WinPhoneSmallIconImage, "winphone_tile_small_icon_image", "filename")
CL_WINPHONE_TEXT(F_WinPhoneSmallBackgroundImage, "winphone_tile_small_background_image", "filename")
#undef CL_WINPHONE_TEXT

// ---- online saves, haptics, extension stubs, console services ----

// A string without text: there is no online save service to answer.
CL_BUILTIN(F_NoText) { Result_String(result, nullptr); }

// Writes its 0 explicitly where F_Zero leaves result alone. Its string counterpart in the table is
// F_NoText.
CL_BUILTIN(F_ExtensionStubReal) { Result_Real(result, 0.0); }

// Every console and console-network service answers -1: none exists here.
CL_BUILTIN(F_ConsoleService) { Result_Real(result, -1.0); }

// ---- tables ----

constexpr BuiltinEntry kVirtualKeys[] = {
    {"Kuvo_AddVirtualKey", F_VirtualKeyAdd, 5, 0},   {"Kuvo_DeleteVirtualKey", F_VirtualKeyDelete, 1, 0},
    {"Kuvo_ShowVirtualKey", F_VirtualKeyShow, 1, 0}, {"Kuvo_HideVirtualKey", F_VirtualKeyHide, 1, 0},
    {"virtual_key_add", F_VirtualKeyAdd, 5, 0},      {"virtual_key_delete", F_VirtualKeyDelete, 1, 0},
    {"virtual_key_show", F_VirtualKeyShow, 1, 0},    {"virtual_key_hide", F_VirtualKeyHide, 1, 0},
};
// The family's positions are running sums of these counts. This group starts at row 15 and has 8
// rows, so the next starts at 23; a row added here without changing the header would run into that
// group.
static_assert(std::size(kVirtualKeys) == kuvo::kVirtualKeysCount);

// Row order is part of the contract: the run is placed by its first row's index, and the size
// check below would not notice two rows that changed places.
constexpr BuiltinEntry kAds[] = {
    {"Kuvo_EnableAds", F_KuvoEnableAds, 5, 0},
    {"Kuvo_DisableAds", F_AdsDisable, 0, 0},
    {"Kuvo_LeaveRating", F_LeaveRating, 4, 0},
    {"ads_enable", F_AdsEnable, 3, 0},
    {"ads_disable", F_AdsDisable, 1, 0},
    {"ads_event", F_ReadText, 1, 0},
    {"ads_event_preload", F_ReadText, 1, 0},
    {"ads_get_display_width", F_AdsDisplaySize, 1, 0},
    {"ads_get_display_height", F_AdsDisplaySize, 1, 0},
    {"ads_move", F_AdsMove, 3, 0},
    {"ads_interstitial_available", F_Zero, 0, 0},
    {"ads_interstitial_display", F_Zero, 0, 0},
    {"ads_engagement_available", F_Zero, 1, 0},
    {"ads_engagement_launch", F_Zero, 1, 0},
    {"ads_engagement_active", F_Zero, 1, 0},
    {"ads_setup", F_ReadText, 2, 0},
    {"ads_set_reward_callback", F_ReadInt, 1, 0},
    {"playhaven_add_notification_badge", F_PlayhavenAddBadge, 5, 0},
    {"playhaven_hide_notification_badge", F_Zero, 0, 0},
    {"playhaven_update_notification_badge", F_Zero, 0, 0},
    {"playhaven_position_notification_badge", F_PlayhavenPositionBadge, 4, 0},
    {"pocketchange_display_reward", F_Zero, 0, 0},
    {"pocketchange_display_shop", F_Zero, 0, 0},
    {"clickable_add", F_Zero, 6, 0},
    {"clickable_add_ext", F_Zero, 8, 0},
    {"clickable_change", F_Zero, 4, 0},
    {"clickable_change_ext", F_Zero, 5, 0},
    {"clickable_delete", F_Zero, 1, 0},
    {"clickable_exists", F_Zero, 1, 0},
    {"clickable_set_style", F_Zero, 2, 0},
    {"shop_leave_rating", F_LeaveRating, 4, 0},
};
// Starting at row 57, these 31 rows end just before row 88, where the system queries begin.
static_assert(std::size(kAds) == kuvo::kAdsCount);

// Rows with F_Zero accept their arguments unread, so facebook_check_permission reports no wrong
// kind, while rows such as facebook_login do.
constexpr BuiltinEntry kFacebook[] = {
    {"facebook_init", F_Zero, 0, 0},
    {"facebook_login", F_FacebookLogin, 2, 0},
    {"facebook_status", F_FacebookStatus, 0, 0},
    {"facebook_graph_request", F_FacebookGraphRequest, 4, 0},
    {"facebook_dialog", F_FacebookDialog, 3, 0},
    {"facebook_logout", F_Zero, 0, 0},
    {"facebook_user_id", F_EmptyText, 0, 0},
    {"facebook_accesstoken", F_EmptyText, 0, 0},
    {"facebook_launch_offerwall", F_Zero, 1, 0},
    {"facebook_post_message", F_FacebookPostMessage, 7, 0},
    {"facebook_send_invite", F_FacebookSendInvite, 5, 0},
    {"facebook_check_permission", F_Zero, 1, 0},
    {"facebook_request_read_permissions", F_Zero, 1, 0},
    {"facebook_request_publish_permissions", F_Zero, 1, 0},
};
static_assert(std::size(kFacebook) == kuvo::kFacebookCount);

// A count of -1 marks a row whose routine takes a varying number of arguments. F_AnalyticsEventExt
// therefore has to test argc before it touches anything past the name.
constexpr BuiltinEntry kAnalytics[] = {
    {"analytics_event", F_ReadText, 1, 0},
    {"analytics_event_ext", F_AnalyticsEventExt, -1, 0},
};
static_assert(std::size(kAnalytics) == kuvo::kAnalyticsCount);

// The tile count and the two colour rows expect a number; the rows made with the macro expect a
// string. The routine chosen here decides which check a name gets.
constexpr BuiltinEntry kWinPhone[] = {
    {"winphone_tile_title", F_WinPhoneTitle, 1, 0},
    {"winphone_tile_count", F_WinPhoneCount, 1, 0},
    {"winphone_tile_back_title", F_WinPhoneBackTitle, 1, 0},
    {"winphone_tile_back_content", F_WinPhoneBackContent, 1, 0},
    {"winphone_tile_back_content_wide", F_WinPhoneBackContentWide, 1, 0},
    {"winphone_tile_front_image", F_WinPhoneFrontImage, 1, 0},
    {"winphone_tile_front_image_small", F_WinPhoneFrontImageSmall, 1, 0},
    {"winphone_tile_front_image_wide", F_WinPhoneFrontImageWide, 1, 0},
    {"winphone_tile_back_image", F_WinPhoneBackImage, 1, 0},
    {"winphone_tile_back_image_wide", F_WinPhoneBackImageWide, 1, 0},
    {"winphone_tile_background_color", F_WinPhoneColour, 1, 0},
    {"winphone_tile_background_colour", F_WinPhoneColour, 1, 0},
    {"winphone_tile_icon_image", F_WinPhoneIconImage, 1, 0},
    {"winphone_tile_small_icon_image", F_WinPhoneSmallIconImage, 1, 0},
    {"winphone_tile_wide_content", F_WinPhoneWideContent, 2, 0},
    {"winphone_tile_cycle_images", F_WinPhoneCycleImages, -1, 0},
    {"winphone_tile_small_background_image", F_WinPhoneSmallBackgroundImage, 1, 0},
};
static_assert(std::size(kWinPhone) == kuvo::kWinPhoneTilesCount);

// One routine answers every row, so even gravemakerIsLoggedIn and gravemakerIsLoaded give a string
// result, not a number.
constexpr BuiltinEntry kOnlineSave[] = {
    {"gravemakerLogin", F_NoText, 2, 0},     {"gravemakerSave", F_NoText, 2, 0},
    {"gravemakerLoad", F_NoText, 1, 0},      {"gravemakerIsLoggedIn", F_NoText, 0, 0},
    {"gravemakerIsLoaded", F_NoText, 0, 0},
};
static_assert(std::size(kOnlineSave) == kuvo::kOnlineSaveCount);

// Only the effect call has an argument to read; stopping has nothing to check and nothing to stop.
constexpr BuiltinEntry kHaptics[] = {
    {"immersion_play_effect", F_ReadInt, 1, 0},
    {"immersion_stop", F_Zero, 0, 0},
};
static_assert(std::size(kHaptics) == kuvo::kHapticsCount);

// The two stubs differ only in the kind of their answer: a real 0 or a string without text.
constexpr BuiltinEntry kExtensionStubs[] = {
    {"extension_stubfunc_real", F_ExtensionStubReal, 0, 0},
    {"extension_stubfunc_string", F_NoText, 0, 0},
};
static_assert(std::size(kExtensionStubs) == kuvo::kExtensionStubsCount);

// Every row here ends in 1, where the other tables of this file end in 0; a new row has to follow
// suit. Since all rows share F_ConsoleService, the arguments are never read and only the names and
// counts distinguish them.
constexpr BuiltinEntry kConsoleServices[] = {
    {"ps4_share_screenshot_enable", F_ConsoleService, 1, 1},
    {"ps4_share_video_enable", F_ConsoleService, 1, 1},
    {"xboxone_get_user_count", F_ConsoleService, 0, 1},
    {"xboxone_get_user", F_ConsoleService, 1, 1},
    {"xboxone_get_activating_user", F_ConsoleService, 1, 1},
    {"xboxone_user_is_active", F_ConsoleService, 1, 1},
    {"xboxone_user_is_guest", F_ConsoleService, 1, 1},
    {"xboxone_user_is_signed_in", F_ConsoleService, 1, 1},
    {"xboxone_user_is_remote", F_ConsoleService, 1, 1},
    {"xboxone_gamedisplayname_for_user", F_ConsoleService, 1, 1},
    {"xboxone_appdisplayname_for_user", F_ConsoleService, 1, 1},
    {"xboxone_user_id_for_user", F_ConsoleService, 1, 1},
    {"xboxone_agegroup_for_user", F_ConsoleService, 1, 1},
    {"xboxone_gamerscore_for_user", F_ConsoleService, 1, 1},
    {"xboxone_reputation_for_user", F_ConsoleService, 1, 1},
    {"xboxone_user_for_pad", F_ConsoleService, 1, 1},
    {"xboxone_pad_count_for_user", F_ConsoleService, 1, 1},
    {"xboxone_pad_for_user", F_ConsoleService, 2, 1},
    {"xboxone_sponsor_for_user", F_ConsoleService, 2, 1},
    {"xboxone_show_account_picker", F_ConsoleService, 2, 1},
    {"xboxone_sprite_add_from_gamerpicture", F_ConsoleService, 4, 1},
    {"xboxone_show_profile_card_for_user", F_ConsoleService, 2, 1},
    {"xboxone_generate_player_session_id", F_ConsoleService, 0, 1},
    {"xboxone_set_savedata_user", F_ConsoleService, 1, 1},
    {"xboxone_get_savedata_user", F_ConsoleService, 0, 1},
    {"xboxone_get_file_error", F_ConsoleService, 0, 1},
    {"xboxone_was_terminated", F_ConsoleService, 0, 1},
    {"xboxone_is_suspending", F_ConsoleService, 0, 1},
    {"xboxone_is_constrained", F_ConsoleService, 0, 1},
    {"xboxone_suspend", F_ConsoleService, 0, 1},
    {"xboxone_show_help", F_ConsoleService, 1, 1},
    {"xboxone_check_privilege", F_ConsoleService, 3, 1},
    {"xboxone_fire_event", F_ConsoleService, -1, 1},
    {"xboxone_get_stats_for_user", F_ConsoleService, -1, 1},
    {"xboxone_stats_setup", F_ConsoleService, 2, 1},
    {"xboxone_set_rich_presence", F_ConsoleService, 3, 1},
    {"xboxone_matchmaking_create", F_ConsoleService, 4, 1},
    {"xboxone_matchmaking_find", F_ConsoleService, 3, 1},
    {"xboxone_matchmaking_start", F_ConsoleService, 1, 1},
    {"xboxone_matchmaking_stop", F_ConsoleService, 1, 1},
    {"xboxone_matchmaking_session_get_users", F_ConsoleService, 1, 1},
    {"xboxone_matchmaking_session_leave", F_ConsoleService, 1, 1},
    {"xboxone_matchmaking_send_invites", F_ConsoleService, 3, 1},
    {"xboxone_matchmaking_set_joinable_session", F_ConsoleService, 2, 1},
    {"xboxone_matchmaking_join_invite", F_ConsoleService, 4, 1},
    {"xboxone_chat_add_user_to_channel", F_ConsoleService, 2, 1},
    {"xboxone_chat_remove_user_from_channel", F_ConsoleService, 2, 1},
    {"xboxone_chat_set_muted", F_ConsoleService, 1, 1},
    {"xboxone_set_service_configuration_id", F_ConsoleService, 1, 1},
    {"xboxlive_get_user_count", F_ConsoleService, 0, 1},
    {"xboxlive_get_user", F_ConsoleService, 1, 1},
    {"xboxlive_get_activating_user", F_ConsoleService, 1, 1},
    {"xboxlive_user_is_active", F_ConsoleService, 1, 1},
    {"xboxlive_user_is_guest", F_ConsoleService, 1, 1},
    {"xboxlive_user_is_signed_in", F_ConsoleService, 1, 1},
    {"xboxlive_user_is_remote", F_ConsoleService, 1, 1},
    {"xboxlive_gamedisplayname_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_appdisplayname_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_user_id_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_agegroup_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_gamerscore_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_reputation_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_user_for_pad", F_ConsoleService, 1, 1},
    {"xboxlive_pad_count_for_user", F_ConsoleService, 1, 1},
    {"xboxlive_pad_for_user", F_ConsoleService, 2, 1},
    {"xboxlive_sponsor_for_user", F_ConsoleService, 2, 1},
    {"xboxlive_show_account_picker", F_ConsoleService, 2, 1},
    {"xboxlive_sprite_add_from_gamerpicture", F_ConsoleService, 4, 1},
    {"xboxlive_show_profile_card_for_user", F_ConsoleService, 2, 1},
    {"xboxlive_generate_player_session_id", F_ConsoleService, 0, 1},
    {"xboxlive_set_savedata_user", F_ConsoleService, 1, 1},
    {"xboxlive_get_savedata_user", F_ConsoleService, 0, 1},
    {"xboxlive_get_file_error", F_ConsoleService, 0, 1},
    {"uwp_was_terminated", F_ConsoleService, 0, 1},
    {"uwp_is_suspending", F_ConsoleService, 0, 1},
    {"uwp_is_constrained", F_ConsoleService, 0, 1},
    {"uwp_suspend", F_ConsoleService, 0, 1},
    {"uwp_show_help", F_ConsoleService, 1, 1},
    {"uwp_check_privilege", F_ConsoleService, 3, 1},
    {"xboxlive_fire_event", F_ConsoleService, -1, 1},
    {"xboxlive_get_stats_for_user", F_ConsoleService, -1, 1},
    {"xboxlive_stats_setup", F_ConsoleService, 2, 1},
    {"xboxlive_set_rich_presence", F_ConsoleService, 3, 1},
    {"xboxlive_matchmaking_create", F_ConsoleService, 4, 1},
    {"xboxlive_matchmaking_find", F_ConsoleService, 3, 1},
    {"xboxlive_matchmaking_start", F_ConsoleService, 1, 1},
    {"xboxlive_matchmaking_stop", F_ConsoleService, 1, 1},
    {"xboxlive_matchmaking_session_get_users", F_ConsoleService, 1, 1},
    {"xboxlive_matchmaking_session_leave", F_ConsoleService, 1, 1},
    {"xboxlive_matchmaking_send_invites", F_ConsoleService, 3, 1},
    {"xboxlive_matchmaking_set_joinable_session", F_ConsoleService, 2, 1},
    {"xboxlive_matchmaking_join_invite", F_ConsoleService, 4, 1},
    {"xboxlive_chat_add_user_to_channel", F_ConsoleService, 2, 1},
    {"xboxlive_chat_remove_user_from_channel", F_ConsoleService, 2, 1},
    {"xboxlive_chat_set_muted", F_ConsoleService, 2, 1},
    {"xboxlive_set_service_configuration_id", F_ConsoleService, 1, 1},
    {"psn_get_leaderboard_score_range", F_ConsoleService, 4, 1},
    {"psn_default_user_name", F_ConsoleService, 0, 1},
    {"psn_name_for_pad", F_ConsoleService, 1, 1},
    {"psn_unlock_trophy", F_ConsoleService, 2, 1},
    {"psn_init_np_libs", F_ConsoleService, 3, 1},
    {"psn_exit_np_libs", F_ConsoleService, 0, 1},
    {"psn_get_leaderboard_score", F_ConsoleService, 2, 1},
    {"psn_post_leaderboard_score", F_ConsoleService, 3, 1},
    {"psn_post_leaderboard_score_comment", F_ConsoleService, 4, 1},
    {"psn_check_np_availability", F_ConsoleService, 2, 1},
    {"psn_tick_error_dialog", F_ConsoleService, 0, 1},
    {"psn_get_friends_scores", F_ConsoleService, 4, 1},
    {"psn_name_for_user", F_ConsoleService, 1, 1},
    {"psn_default_user", F_ConsoleService, 0, 1},
    {"psn_user_for_pad", F_ConsoleService, 1, 1},
    {"matchmaking_reset_create_params", F_ConsoleService, 0, 1},
    {"matchmaking_add_create_param", F_ConsoleService, 2, 1},
    {"matchmaking_session_create", F_ConsoleService, 2, 1},
    {"matchmaking_session_get_users", F_ConsoleService, 1, 1},
    {"matchmaking_session_get_owner", F_ConsoleService, 1, 1},
    {"matchmaking_session_set_closed", F_ConsoleService, 1, 1},
    {"matchmaking_session_set_open", F_ConsoleService, 1, 1},
    {"matchmaking_reset_find_params", F_ConsoleService, 0, 1},
    {"matchmaking_add_find_param", F_ConsoleService, 3, 1},
    {"matchmaking_session_find", F_ConsoleService, 0, 1},
    {"matchmaking_session_join", F_ConsoleService, 1, 1},
    {"matchmaking_session_leave", F_ConsoleService, 1, 1},
    {"matchmaking_session_update", F_ConsoleService, 1, 1},
    {"matchmaking_start", F_ConsoleService, 2, 1},
    {"matchmaking_stop", F_ConsoleService, 0, 1},
    {"matchmaking_send_invites", F_ConsoleService, 3, 1},
    {"matchmaking_tick_invites", F_ConsoleService, 0, 1},
    {"matchmaking_join_invite", F_ConsoleService, 1, 1},
    {"psn_np_check_plus", F_ConsoleService, 3, 1},
    {"psn_np_commerce_dialog_open", F_ConsoleService, 3, 1},
    {"psn_np_commerce_dialog_tick", F_ConsoleService, 0, 1},
    {"psn_np_notify_plus_feature", F_ConsoleService, 3, 1},
    {"psn_set_content_restriction", F_ConsoleService, 1, 1},
    {"psn_load_modules", F_ConsoleService, 0, 1},
    {"psn_content_restriction_add", F_ConsoleService, 2, 1},
    {"psn_net_check", F_ConsoleService, 1, 1},
    {"psn_setup_trophies", F_ConsoleService, 0, 1},
    {"psn_tick", F_ConsoleService, 0, 1},
    {"psn_init_trophy", F_ConsoleService, 1, 1},
    {"psn_np_status", F_ConsoleService, 1, 1},
    {"psn_show_error_dialog", F_ConsoleService, 1, 1},
    {"psn_check_free_space", F_ConsoleService, 2, 1},
};
// This is the last group: it starts at row 220, and its 143 rows bring the family's end to 363,
// the value the positions header compares with the start of the object-layer hooks.
static_assert(std::size(kConsoleServices) == kuvo::kConsoleServicesCount);

}  // namespace

// Serves both virtual_key_add and Kuvo_AddVirtualKey. It checks everything before a slot is taken,
// so a refused call leaves the slots as they were.
CL_BUILTIN(F_VirtualKeyAdd) {
    if (argc != 5) {
        Code_RuntimeError(kIllegalCount, false);
        return;
    }
    for (int32_t i = 0; i < 5; ++i) {
        if (!IsReal(args, i)) {
            Code_RuntimeError(kIllegalType, false);
            return;
        }
    }
    // C++ does not fix the order in which these five arguments are evaluated. That does no harm
    // here, because the loop above has already confirmed every kind.
    const int32_t slot = g_ServicesSlots.virtualKeyAdd(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1),
                                                     Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 3),
                                                     Arg_Int32(argc, args, 4));
    // Turns the slot index into the handle that VirtualKeySlot later reduces by one: slot 0
    // becomes handle 1. When all slots are taken the routine gives -1, and result is then left
    // unwritten with no error raised.
    if (slot >= 0) Result_Real(result, slot + 1.0);
}

// On a bad handle VirtualKeySlot has already raised the error, so the test here only has to skip
// the call. A handle within range is passed on even if its slot was freed before.
CL_BUILTIN(F_VirtualKeyDelete) {
    const int32_t slot = VirtualKeySlot(argc, args);
    if (slot >= 0) g_ServicesSlots.virtualKeyDelete(slot);
}

// Showing and hiding differ only in the flag passed on; the slot itself stays allocated in both
// cases.
CL_BUILTIN(F_VirtualKeyShow) {
    const int32_t slot = VirtualKeySlot(argc, args);
    if (slot >= 0) g_ServicesSlots.virtualKeySetVisible(slot, true);
}

CL_BUILTIN(F_VirtualKeyHide) {
    const int32_t slot = VirtualKeySlot(argc, args);
    if (slot >= 0) g_ServicesSlots.virtualKeySetVisible(slot, false);
}

// These accessors are how the tables, private to this file, reach the code that registers them.
// Each span views an array with static storage, so it stays valid for the whole run and carries
// the row count with it.
std::span<const BuiltinEntry> ServiceStubs_VirtualKeyRows() { return kVirtualKeys; }
std::span<const BuiltinEntry> ServiceStubs_AdsRows() { return kAds; }
std::span<const BuiltinEntry> ServiceStubs_FacebookRows() { return kFacebook; }
std::span<const BuiltinEntry> ServiceStubs_AnalyticsRows() { return kAnalytics; }
std::span<const BuiltinEntry> ServiceStubs_WinPhoneRows() { return kWinPhone; }
std::span<const BuiltinEntry> ServiceStubs_OnlineSaveRows() { return kOnlineSave; }
std::span<const BuiltinEntry> ServiceStubs_HapticsRows() { return kHaptics; }
std::span<const BuiltinEntry> ServiceStubs_ExtensionStubRows() { return kExtensionStubs; }
std::span<const BuiltinEntry> ServiceStubs_ConsoleServiceRows() { return kConsoleServices; }
