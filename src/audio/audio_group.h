// Audio groups: sounds whose data lives in "audiogroup<n>.dat" beside the game, loaded on a worker thread.
#pragma once
#include <cstdint>

struct AudioGroup;
struct AudioSound;

// The group records and their loader threads.
struct AudioGroupState {
    AudioGroup** items = nullptr;  // one per AGRP entry, made at preparation
    int32_t count = 0;
};

// Group states, as the log names them.
enum AudioGroupStage : int32_t {
    kAudioGroupUnloaded = 0,
    kAudioGroupLoading = 1,
    kAudioGroupLoaded = 2,
    kAudioGroupUnloading = 3,
};

// Preparation: one record per group name, and every data-file sound listed in its group in index order
// (a sound whose group names no record is left out).
void AudioGroup_AssignSounds();
// Starts loading a group's file on a worker thread; false (with a log line) when it cannot start.
bool AudioGroup_LoadGroup(int32_t index);
// Fades out the group's voices; its data goes once they are silent. False unless the group is loaded.
// Then every sound of the group loses its buffer and its pointers into the file, and its length is
// unknown again: until the group is loaded again, plays are refused and lengths read -1.
bool AudioGroup_Unload(int32_t index);
// True for group 0 and for a loaded group.
bool AudioGroup_IsLoaded(int32_t index);
// Percent prepared: 100 for group 0 and a loaded group, the progress while loading, else 0.
int32_t AudioGroup_GetProgress(int32_t index);
// The group's name, "<undefined>" outside the list.
const char* AudioGroup_GetName(int32_t index);
// Fade-out stop of every active voice whose sound is in the group.
void AudioGroup_StopAll(int32_t index);
// The gain of every data-file sound of the group, over timeMs.
void AudioGroup_SetGain(int32_t index, float gain, int32_t timeMs);
// Once per audio tick: finished loads become loaded (one "audiogroup_load" event each), unloading groups
// whose voices are silent give up their data.
void AudioGroup_Tick();
// Joins every loader thread and frees every record, its file data and its sound list.
void AudioGroup_DestroyAll();

// Checks a group file's bytes: the AUDO chunk at byte 8 with a non-zero size word, its offset table and
// every entry inside the file (whatever the size word says beyond zero), and every sound of `group` naming
// an entry that exists. On success *body and *bodyLength give the chunk body, to the end of the file.
bool AudioGroup_CheckFile(const uint8_t* data, uint32_t size, int32_t group, const uint8_t** body,
                          uint32_t* bodyLength);
