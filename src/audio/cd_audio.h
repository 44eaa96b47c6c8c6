// CD audio and the media-command text interface. This platform has no CD player the runtime drives, so
// every operation answers as a machine with no disc in the drive, in both sound engines and whatever the
// audio-disabled flag says.
#pragma once
#include <cstdint>

void CD_Init();
bool CD_IsPresent();
int32_t CD_TrackCount();
bool CD_IsPlaying();
bool CD_IsPaused();
int32_t CD_GetTrack();
int32_t CD_GetLength();
int32_t CD_GetTrackLength(int32_t track);
int32_t CD_GetPosition();
int32_t CD_GetTrackPosition();
void CD_Play(int32_t firstTrack, int32_t lastTrack);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t ms);
void CD_SetTrackPosition(int32_t ms);
void CD_OpenDoor();
void CD_CloseDoor();
// A command text for the media interface; the answer text ("" here: no device answers).
const char* Mci_Command(const char* command);
