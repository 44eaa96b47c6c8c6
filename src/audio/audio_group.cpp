// Audio groups: not built yet; only the default group exists.
#include "audio/audio_group.h"

bool AudioGroup_IsLoaded(int32_t index) { return index == 0; }
