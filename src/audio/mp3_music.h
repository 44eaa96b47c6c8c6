// Mp3 music: an in-process decoder over a file image in memory, and the music player that streams it
// onto its own source through a few queued buffers refilled from the frame tick.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A decoder reading from bytes the caller keeps alive; the output is always 16-bit, interleaved.
struct Mp3Decoder;
// Null (with the reason in *error) when the bytes hold no mp3 stream.
Mp3Decoder* Mp3Decoder_Open(const uint8_t* data, size_t size, std::string* error);
void Mp3Decoder_Close(Mp3Decoder* decoder);
int32_t Mp3Decoder_Rate(const Mp3Decoder* decoder);
int32_t Mp3Decoder_Channels(const Mp3Decoder* decoder);
// Decodes up to `frames` frames into out (frames x channels samples). The frames written; 0 at the end
// of the stream or on damage past the first frame.
int32_t Mp3Decoder_Read(Mp3Decoder* decoder, int16_t* out, int32_t frames);
// Back to the first frame; false when the stream cannot go back.
bool Mp3Decoder_Rewind(Mp3Decoder* decoder);

// The music player: one file at a time on a dedicated source.
struct Mp3Music;
// Reads the file through the sandbox's read rule, starts it and gives back the player; null (with the
// reason in *error) when the file is refused, missing or not mp3, or no source can be had.
Mp3Music* Mp3Music_Open(const char* name, bool loop, std::string* error);
// Stops the music and frees the player, its source and its buffers.
void Mp3Music_Close(Mp3Music* music);
void Mp3Music_Pause(Mp3Music* music);
void Mp3Music_Resume(Mp3Music* music);
void Mp3Music_SetGain(Mp3Music* music, float gain);
// Refills the buffers the source has finished with (and restarts a source that ran dry).
void Mp3Music_Update(Mp3Music* music);
// "playing", "paused" or "stopped" (the end was reached).
const char* Mp3Music_Status(const Mp3Music* music);
