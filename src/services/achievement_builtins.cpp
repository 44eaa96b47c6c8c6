// Achievement, score, social-mapping and cloud built-ins. This platform has no online achievement or
// cloud service: the built-ins check their arguments and read what a service would be handed; cloud
// requests fail through their asynchronous event, so a game waiting for one hears that it failed.
#include "services/achievement_builtins.h"

#include <cstring>
#include <iterator>
#include <string>

#include "data/async_requests.h"
#include "data/ds_services.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "script/runtime_error.h"
#include "services/service_positions.h"
#include "services/services_state.h"

namespace {

constexpr const char* kCountError = "Illegal argument count";
constexpr const char* kTypeError = "Illegal argument type";
constexpr const char* kNoCloud = "cloud saving is not available on this platform";

bool ServiceEnabled() { return g_Services.achievements.serviceEnabled; }

bool IsKind(int32_t argc, const RValue* args, int32_t i, uint32_t kind) {
    return RValue_Kind(Arg_Value(argc, args, i)) == kind;
}

// Reads what the platform's hooks would be handed; the hooks of this platform do nothing with it.
void ReadText(int32_t argc, const RValue* args, int32_t i) { (void)Arg_String(argc, args, i); }
void ReadInt(int32_t argc, const RValue* args, int32_t i) { (void)Arg_Int32(argc, args, i); }

// achievement_post, achievement_increment, achievement_post_score: a name and a real.
bool CheckPost(int32_t argc, const RValue* args) {
    if (argc != 2) {
        Code_RuntimeError(kCountError, false);
        return false;
    }
    if (!IsKind(argc, args, 0, VALUE_STRING) || !IsKind(argc, args, 1, VALUE_REAL)) {
        Code_RuntimeError(kTypeError, false);
        return false;
    }
    return true;
}

// ---- achievements ----

CL_BUILTIN(F_AchievementLogin) {
    if (argc != 0) Code_RuntimeError(kCountError, false);
    // The login hook does nothing here.
}

CL_BUILTIN(F_AchievementLogout) {
    if (argc != 0) Code_RuntimeError(kCountError, false);
}

CL_BUILTIN(F_AchievementAvailable) {
    if (argc != 0) {
        Code_RuntimeError(kCountError, false);
        return;
    }
    Result_Real(result, ServiceEnabled() ? 1.0 : 0.0);
}

// The post, increment and score hooks take the name and the value (a float for posts and increments,
// an int32 for scores); none of them exists here, so an enabled service would only read them.
CL_BUILTIN(F_AchievementPost) {
    if (!CheckPost(argc, args) || !ServiceEnabled()) return;
    ReadText(argc, args, 0);
    (void)Arg_Float(argc, args, 1);
}

CL_BUILTIN(F_AchievementIncrement) {
    if (!CheckPost(argc, args) || !ServiceEnabled()) return;
    ReadText(argc, args, 0);
    (void)Arg_Float(argc, args, 1);
}

CL_BUILTIN(F_AchievementPostScore) {
    if (!CheckPost(argc, args) || !ServiceEnabled()) return;
    ReadText(argc, args, 0);
    ReadInt(argc, args, 1);
}

CL_BUILTIN(F_AchievementEvent) {
    OutputConsole->Output("Calling F_Kuvo_AchievementEvent\n");
    ReadText(argc, args, 0);
}

CL_BUILTIN(F_AchievementShow) {
    ReadInt(argc, args, 0);
    ReadText(argc, args, 1);
}

CL_BUILTIN(F_AchievementLoadLeaderboard) {
    ReadText(argc, args, 0);
    for (int32_t i = 1; i < 4; ++i) ReadInt(argc, args, i);
}

CL_BUILTIN(F_AchievementReadText) { ReadText(argc, args, 0); }  // get_pic, get_info

CL_BUILTIN(F_AchievementSendChallenge) {
    ReadText(argc, args, 0);
    ReadText(argc, args, 1);
    ReadInt(argc, args, 2);
    ReadInt(argc, args, 3);
    ReadText(argc, args, 4);
}

// show_achievements, show_leaderboards, load_friends, load_progress, get_challenges, reset, the
// challenge notifications (their payloads go to a hook unread) and openfeint_start: real 0.
CL_BUILTIN(F_AchievementNothing) {}

// ---- social mapping ----

// The online-status hook answers false.
CL_BUILTIN(F_AchievementLoginStatus) { Result_Real(result, 0.0); }

CL_BUILTIN(F_AchievementMapAchievement) {
    ReadText(argc, args, 0);
    ReadText(argc, args, 1);
}

CL_BUILTIN(F_AchievementMapLeaderboard) {
    ReadText(argc, args, 0);
    ReadText(argc, args, 1);
    if (argc == 3) ReadInt(argc, args, 2);
}

CL_BUILTIN(F_SocialThreeTexts) {  // send_challenge, send_social
    for (int32_t i = 0; i < 3; ++i) ReadText(argc, args, i);
}

CL_BUILTIN(F_SocialOneText) { ReadText(argc, args, 0); }  // send_invite, set_url

// The accept-challenge hook answers a new empty text.
CL_BUILTIN(F_SocialAcceptChallenge) { Result_String(result, ""); }

CL_BUILTIN(F_SocialSendResult) {
    ReadInt(argc, args, 0);
    ReadText(argc, args, 1);
}

// ---- cloud ----

// Cloud calls accept a real beside a string, so their texts are taken only from string arguments
// (a real is never read as a text).
const char* TextOf(int32_t argc, const RValue* args, int32_t i) {
    const RValue* value = Arg_Value(argc, args, i);
    return RValue_Kind(value) == VALUE_STRING ? RValue_GetCString(value) : nullptr;
}

bool CheckCloud(int32_t argc, const RValue* args) {
    if (argc != 2) {
        Code_RuntimeError(kCountError, false);
        return false;
    }
    if (!IsKind(argc, args, 0, VALUE_STRING) && !IsKind(argc, args, 1, VALUE_STRING)) {
        Code_RuntimeError(kTypeError, false);
        return false;
    }
    return true;
}

// The file is taken from the save area when it is there, else from the game folder. There is no cloud
// to send it to, so the request fails either way; a file that is in neither place says so.
CL_BUILTIN(F_CloudFileSave) {
    if (!CheckCloud(argc, args)) return;
    const char* name = TextOf(argc, args, 0);
    const bool found = name && (LoadSave_SaveFileExists(name) ? LoadSave_SaveFileSize(name) >= 0
                                                              : LoadSave_BundleFileSize(name) >= 0);
    if (!found) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
        const std::string message = std::string("Failed to open file: ") + (name ? name : "");
        Result_Real(result, Cloud_FailRequest(message.c_str()));
        return;
    }
    Result_Real(result, Cloud_FailRequest(kNoCloud));
}

CL_BUILTIN(F_CloudStringSave) {
    if (!CheckCloud(argc, args)) return;
    Result_Real(result, Cloud_FailRequest(kNoCloud));
}

CL_BUILTIN(F_CloudSynchronise) { Result_Real(result, Cloud_FailRequest(kNoCloud)); }

// ---- tables ----

constexpr BuiltinEntry kAchievementRows[] = {
    {"Kuvo_LoginAchievements", F_AchievementLogin, 0, 0},
    {"Kuvo_LogoutAchievements", F_AchievementLogout, 0, 0},
    {"Kuvo_PostAchievement", F_AchievementPost, 2, 0},
    {"Kuvo_PostScore", F_AchievementPostScore, 2, 0},
    {"Kuvo_AchievementsAvailable", F_AchievementAvailable, 0, 0},
    {"achievement_available", F_AchievementAvailable, 0, 0},
    {"achievement_post_score", F_AchievementPostScore, 2, 0},
    {"achievement_post", F_AchievementPost, 2, 0},
    {"achievement_increment", F_AchievementIncrement, 2, 0},
    {"achievement_event", F_AchievementEvent, 1, 0},
    {"achievement_login", F_AchievementLogin, 0, 0},
    {"achievement_logout", F_AchievementLogout, 0, 0},
    {"achievement_reset", F_AchievementNothing, 0, 0},
    {"achievement_show_achievements", F_AchievementNothing, 0, 0},
    {"achievement_show", F_AchievementShow, 2, 0},
    {"achievement_show_leaderboards", F_AchievementNothing, 0, 0},
    {"achievement_load_friends", F_AchievementNothing, 0, 0},
    {"achievement_load_leaderboard", F_AchievementLoadLeaderboard, 4, 0},
    {"achievement_get_pic", F_AchievementReadText, 1, 0},
    {"achievement_get_info", F_AchievementReadText, 1, 0},
    {"achievement_load_progress", F_AchievementNothing, 0, 0},
    {"achievement_send_challenge", F_AchievementSendChallenge, 5, 0},
    {"achievement_get_challenges", F_AchievementNothing, 0, 0},
    {"achievement_show_challenge_notifications", F_AchievementNothing, 3, 0},
};
static_assert(std::size(kAchievementRows) == kuvo::kAchievementsCount);

constexpr BuiltinEntry kCloudRows[] = {
    {"cloud_file_save", F_CloudFileSave, 2, 1},
    {"cloud_string_save", F_CloudStringSave, 2, 1},
    {"cloud_synchronise", F_CloudSynchronise, 0, 1},
};
static_assert(std::size(kCloudRows) == kuvo::kCloudCount);

constexpr BuiltinEntry kSocialMappingRows[] = {
    {"Kuvo_OF_StartDashboard", F_AchievementNothing, 0, 0},
    {"Kuvo_OF_AddAchievement", F_AchievementMapAchievement, 2, 0},
    {"Kuvo_OF_AddLeaderboard", F_AchievementMapLeaderboard, 3, 0},
    {"Kuvo_OF_SendChallenge", F_SocialThreeTexts, 3, 0},
    {"Kuvo_OF_SendInvite", F_SocialOneText, 1, 0},
    {"Kuvo_OF_SendSocial", F_SocialThreeTexts, 3, 0},
    {"Kuvo_OF_SetURL", F_SocialOneText, 1, 0},
    {"Kuvo_OF_AcceptChallenge", F_SocialAcceptChallenge, 0, 0},
    {"Kuvo_OF_IsOnline", F_AchievementLoginStatus, 0, 0},
    {"Kuvo_OF_SendChallengeResult", F_SocialSendResult, 2, 0},
    {"openfeint_start", F_AchievementNothing, 0, 0},
    {"achievement_map_achievement", F_AchievementMapAchievement, 2, 0},
    {"achievement_map_leaderboard", F_AchievementMapLeaderboard, 3, 0},
    {"openfeint_send_challenge", F_SocialThreeTexts, 3, 0},
    {"openfeint_send_invite", F_SocialOneText, 1, 0},
    {"openfeint_send_social", F_SocialThreeTexts, 3, 0},
    {"openfeint_set_url", F_SocialOneText, 1, 0},
    {"openfeint_accept_challenge", F_SocialAcceptChallenge, 0, 0},
    {"achievement_login_status", F_AchievementLoginStatus, 0, 0},
    {"openfeint_send_result", F_SocialSendResult, 2, 0},
};
static_assert(std::size(kSocialMappingRows) == kuvo::kSocialMappingCount);

}  // namespace

std::span<const BuiltinEntry> AchievementBuiltins_Achievements() { return kAchievementRows; }
std::span<const BuiltinEntry> AchievementBuiltins_Cloud() { return kCloudRows; }
std::span<const BuiltinEntry> AchievementBuiltins_SocialMapping() { return kSocialMappingRows; }

int Cloud_CompletionProcess(HTTP_REQ_CONTEXT* context, void*, int* asyncLoad) {
    const int32_t status = context->httpStatus;
    // The data as a text followed by two zero bytes, so the part after the first zero byte always ends.
    size_t length = context->data && context->dataLength > 0 ? static_cast<size_t>(context->dataLength) : 0;
    if (context->dataSize >= 0 && length > static_cast<size_t>(context->dataSize)) {
        length = static_cast<size_t>(context->dataSize);
    }
    std::string text(length + 2, '\0');
    if (length) memcpy(text.data(), context->data, length);
    const char* first = text.c_str();
    const char* second = first + strlen(first) + 1;
    const char* none = nullptr;
    const int32_t map = DsMap_CreateFromPairs(
        5, "id", static_cast<double>(context->id), none,  //
        "errorString", 0.0, status < 0 ? first : none,    //
        "resultString", 0.0, status > 0 ? first : status == 0 ? second : none,
        "status", static_cast<double>(status), none,  //
        "description", 0.0, status == 0 ? first : none);
    *asyncLoad = map;
    return kAsyncSubtypeCloud;
}

int32_t Cloud_FailRequest(const char* message) {
    HTTP_REQ_CONTEXT* context = new HTTP_REQ_CONTEXT(nullptr, 0, Cloud_CompletionProcess, nullptr, nullptr, false);
    const size_t length = strlen(message);
    context->data = static_cast<uint8_t*>(CL_ALLOC(length + 1));
    memcpy(context->data, message, length + 1);
    context->dataSize = static_cast<int32_t>(length + 1);
    context->dataLength = static_cast<int32_t>(length);
    context->httpStatus = -1;
    context->state = kAsyncStateComplete;
    return context->id;
}
