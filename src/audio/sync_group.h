// Sync groups: several Ogg sounds (stems of one piece) mixed in lock-step into one source by a thread of
// the group's own, every stem positioned from one shared sample counter so stems of different lengths loop
// against each other.
//
// A sound that is freed, or the sounds of an audio group being unloaded, leave the groups that hold them as
// stems, and the audio group's data stays until the groups' threads have closed those stems.
#pragma once
#include <cstdint>

struct AudioSound;

// A new group in the first free slot: its index, or -1 when its source, buffers or thread cannot be made.
int32_t Audio_CreateSyncGroup(bool looping);
// Quits the group's thread, prints its log and frees it; the slot is reused by the next creation.
void Audio_DestroySyncGroup(int32_t group);
// Adds a sound (an Ogg sound of a loaded audio group): its channel index in the group, or -1.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
// Starts every stem from position 0 (nothing when the group has no sounds).
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
// The group position being heard, in seconds; -1 for a group that does not exist.
double Audio_SyncGroupGetTrackPos(int32_t group);
// Selects the group the debug view shows (-1: none) and turns the view on or off.
void Audio_SetSyncGroupDebug(int32_t group);
// The debug view of the selected group, drawn by the debug overlay.
void Audio_DrawSyncGroupDebug();
// How many blocks a stem has decoded since the group started (-1 when there is no such stem).
int32_t Audio_SyncGroupStemBlocks(int32_t group, int32_t channel);

// Adds a sound whose file or bytes are known to a group (the streaming engine's play with a group).
int32_t SyncGroup_Add(int32_t group, AudioSound* sound);
// Once per audio tick: each stem's sound gain is handed to its group's thread; the next block ramps to it.
void SyncGroups_Tick();
// The sound is about to go, or its data: every stem of it leaves its group (the slot stays, silent). The
// group's thread closes the stem at its next pass; until then SyncGroups_DropsPending answers true.
void SyncGroups_ForgetSound(const AudioSound* sound);
// Whether a group's thread has not yet closed a stem that was forgotten, so it may still read its bytes.
bool SyncGroups_DropsPending();
// Waits until every group thread has acted on the requests made so far.
void SyncGroups_Flush();
// Quits and frees every group.
void SyncGroups_Shutdown();

// Adds `frames` frames of a stem (inChannels interleaved) into a block of outChannels, the gain ramping from
// `from` to `to` across the block, each sum truncated and held within -32767 .. 32767. A mono stem feeds
// both sides of a stereo block; a stereo stem feeds a mono block with the mean of its sides.
void SyncGroup_MixInto(int16_t* out, int32_t outChannels, const int16_t* in, int32_t inChannels, int32_t frames,
                       float from, float to);
