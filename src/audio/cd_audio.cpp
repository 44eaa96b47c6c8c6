// CD audio without a drive: no disc is ever present, so queries answer 0 or false and the operations,
// which act only on a present disc, do nothing.
#include "audio/cd_audio.h"

void CD_Init() {}
bool CD_IsPresent() { return false; }
int32_t CD_TrackCount() { return 0; }
bool CD_IsPlaying() { return false; }
bool CD_IsPaused() { return false; }
int32_t CD_GetTrack() { return 0; }
int32_t CD_GetLength() { return 0; }
int32_t CD_GetTrackLength(int32_t) { return 0; }
int32_t CD_GetPosition() { return 0; }
int32_t CD_GetTrackPosition() { return 0; }
void CD_Play(int32_t, int32_t) {}
void CD_Stop() {}
void CD_Pause() {}
void CD_Resume() {}
void CD_SetPosition(int32_t) {}
void CD_SetTrackPosition(int32_t) {}
void CD_OpenDoor() {}
void CD_CloseDoor() {}
const char* Mci_Command(const char*) { return ""; }
