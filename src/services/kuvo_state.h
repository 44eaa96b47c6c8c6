// State of the service family's own mechanisms: the pause event, the script-call queue and the push
// notification queue. Their locks live beside the code that takes them (service_tick.cpp,
// push_win8.cpp), so this record stays a plain value that a reset can assign.
#pragma once
#include <cstdint>
#include <forward_list>
#include <string>

// One notification a platform reported; newest first in the queue.
struct PushEvent {
    uint8_t flag = 0;  // 1 when the reporter passed a non-zero flag
    int32_t type = 0;
    std::string text;
};

struct ServicesKuvoState {
    // The window asked for a pause event (consumed by the next tick); the event is active this step.
    bool pauseRequested = false;
    bool pauseActive = false;
    // The ds_queue of posted script calls; -1 until the first post.
    int32_t callbackQueue = -1;
    std::forward_list<PushEvent> pushEvents;
};
