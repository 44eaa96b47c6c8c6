// The readers of the sound chunks: SOND (the sounds), AUDO (their audio data) and AGRP (the audio groups).
// Every offset counts from the start of the file that holds the chunk (`fileBase`, `fileSize` bytes) and
// is checked against it; a damaged chunk records its load error and leaves no sounds.
#pragma once
#include <cstdint>

// SOND: rebuilds the data-file sound list and its name list from the entries.
bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize);
// AUDO of the game file (group 0) or of an audio-group file: points each present sound of `group` at its
// data entry (null for an entry offset of 0). With no audio groups every sound is put in group 0 first.
bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize, int32_t group);
// AGRP: the audio groups' names.
bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize);

// Frees the group names.
void AudioGroup_Clear();
// Empties the data-file sound list and its names.
void Audio_ClearSounds();
// The image goes: forgets every pointer into it (data entries and Ogg bytes).
void Audio_ForgetData();

// The name of a data-file sound, null for an empty slot or an index outside the list.
const char* Audio_SoundName(int32_t index);
