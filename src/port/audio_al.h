// The OpenAL calls the audio engine makes, with our own names for their parameters. Every call acts on the
// current context that audio_device opened; without one, setters do nothing and getters answer 0 (a state
// query answers kInitial). Source and buffer names are OpenAL's unsigned names. OpenAL Soft serialises its
// own calls, so the streaming threads may call these beside the main thread.
#pragma once
#include <cstdint>

enum class AlSourceParam : uint8_t {
    kGain,
    kPitch,
    kMaxDistance,
    kReferenceDistance,
    kRolloffFactor,
    kSecOffset,
    kSampleOffset,
    kSourceRelative,  // int: 0 or 1
    kLooping,         // int: 0 or 1
    kBuffer,          // int: buffer name, 0 detaches
    kBuffersQueued,   // int, read only
    kBuffersProcessed,  // int, read only
    kPosition,        // 3 floats
    kVelocity,        // 3 floats
};

enum class AlSourceState : uint8_t { kInitial, kPlaying, kPaused, kStopped };

enum class AlFormat : uint8_t { kMono8, kMono16, kStereo8, kStereo16 };

enum class AlBufferParam : uint8_t { kSize, kBits, kChannels, kFrequency };

// The falloff models in the order the scripts number them.
enum class AlDistanceModel : uint8_t {
    kNone,
    kInverse,
    kInverseClamped,
    kLinear,
    kLinearClamped,
    kExponent,
    kExponentClamped,
};

bool Al_HasContext();
void Al_SetDistanceModel(AlDistanceModel model);

void AlSource_SetFloat(uint32_t source, AlSourceParam param, float value);
void AlSource_SetInt(uint32_t source, AlSourceParam param, int32_t value);
void AlSource_Set3f(uint32_t source, AlSourceParam param, float x, float y, float z);
float AlSource_GetFloat(uint32_t source, AlSourceParam param);
int32_t AlSource_GetInt(uint32_t source, AlSourceParam param);
AlSourceState AlSource_GetState(uint32_t source);
void AlSource_Play(uint32_t source);
void AlSource_Pause(uint32_t source);
void AlSource_Stop(uint32_t source);
void AlSource_Queue(uint32_t source, int32_t count, const uint32_t* buffers);
void AlSource_Unqueue(uint32_t source, int32_t count, uint32_t* buffers);
// Unqueues every buffer queued on the source (after it was stopped, all of them count as processed).
void AlSource_UnqueueAll(uint32_t source);

// False (and nothing made) when the context refuses.
bool AlBuffer_Create(int32_t count, uint32_t* names);
void AlBuffer_Delete(int32_t count, const uint32_t* names);
bool AlBuffer_IsBuffer(uint32_t name);
void AlBuffer_Data(uint32_t buffer, AlFormat format, const void* data, int32_t bytes, int32_t rate);
int32_t AlBuffer_GetInt(uint32_t buffer, AlBufferParam param);

void AlListener_SetPosition(float x, float y, float z);
void AlListener_SetVelocity(float x, float y, float z);
// Look-at x, y, z then up x, y, z.
void AlListener_SetOrientation(const float values[6]);
void AlListener_SetGain(float gain);

// Capture devices. The list is the library's zero-separated list of names, ended by an empty name
// (null when there is none).
const char* AlCapture_DeviceList();
// An open capture device, or null when it cannot be opened.
void* AlCapture_Open(const char* name, int32_t rate, AlFormat format, int32_t bufferSamples);
void AlCapture_Start(void* device);
void AlCapture_Stop(void* device);
void AlCapture_Close(void* device);
// Samples waiting to be taken.
int32_t AlCapture_Available(void* device);
void AlCapture_Take(void* device, void* out, int32_t samples);
