// The achievement, cloud and social-mapping rows of the service family, and the completion of cloud
// requests as asynchronous events.
#pragma once
#include <cstdint>
#include <span>

#include "script/builtin.h"

struct HTTP_REQ_CONTEXT;

// The rows of each group, in registration order.
std::span<const BuiltinEntry> AchievementBuiltins_Achievements();
std::span<const BuiltinEntry> AchievementBuiltins_Cloud();
std::span<const BuiltinEntry> AchievementBuiltins_SocialMapping();

// Subtype of the asynchronous event of a cloud request.
constexpr int32_t kAsyncSubtypeCloud = 67;

// Builds the async_load map of a finished cloud request from its context (id, httpStatus as the status,
// data and dataLength) and answers kAsyncSubtypeCloud. Keys in order: "id"; "errorString" (the data as
// text when the status is below 0); "resultString" (the data when above 0; when 0, the part after its
// first zero byte); "status"; "description" (the data up to its first zero byte when the status is 0).
// Keys without a text hold real 0.
int Cloud_CompletionProcess(HTTP_REQ_CONTEXT* context, void* userData, int* asyncLoad);

// Queues a cloud request that could not start: it completes at once with status -1 and the message as
// its error text, so the game hears of the failure in the next asynchronous pass. Answers its id.
int32_t Cloud_FailRequest(const char* message);
