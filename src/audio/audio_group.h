// Audio groups: sounds whose data lives in "audiogroup<n>.dat" beside the game, loaded on a worker thread.
#pragma once
#include <cstdint>

// The group records and their loader threads.
struct AudioGroupState {};

// True for group 0 and for a loaded group.
bool AudioGroup_IsLoaded(int32_t index);
