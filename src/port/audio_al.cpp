// The OpenAL calls behind src/port/audio_al.h.
#include "port/audio_al.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstddef>
#include <vector>

namespace {

// Passes the engine's audio calls on to OpenAL, turning its own enums into OpenAL constants
// through the small switch functions at the top. Source, buffer and listener calls act on the
// current context, and each checks for one first: without it, setters do nothing and getters
// return zero or the initial state. The capture calls work on a device handle instead, so they
// test that handle or their sizes and need no context. Apart from buffer creation, no call reads
// the OpenAL error state, so a refused request goes unreported here.
ALenum SourceParam(AlSourceParam param) {
    switch (param) {
        case AlSourceParam::kGain: return AL_GAIN;
        case AlSourceParam::kPitch: return AL_PITCH;
        case AlSourceParam::kMaxDistance: return AL_MAX_DISTANCE;
        case AlSourceParam::kReferenceDistance: return AL_REFERENCE_DISTANCE;
        case AlSourceParam::kRolloffFactor: return AL_ROLLOFF_FACTOR;
        case AlSourceParam::kSecOffset: return AL_SEC_OFFSET;
        case AlSourceParam::kSampleOffset: return AL_SAMPLE_OFFSET;
        case AlSourceParam::kSourceRelative: return AL_SOURCE_RELATIVE;
        case AlSourceParam::kLooping: return AL_LOOPING;
        case AlSourceParam::kBuffer: return AL_BUFFER;
        case AlSourceParam::kBuffersQueued: return AL_BUFFERS_QUEUED;
        case AlSourceParam::kBuffersProcessed: return AL_BUFFERS_PROCESSED;
        case AlSourceParam::kPosition: return AL_POSITION;
        case AlSourceParam::kVelocity: return AL_VELOCITY;
    }
    return AL_NONE;
}

ALenum Format(AlFormat format) {
    switch (format) {
        case AlFormat::kMono8: return AL_FORMAT_MONO8;
        case AlFormat::kMono16: return AL_FORMAT_MONO16;
        case AlFormat::kStereo8: return AL_FORMAT_STEREO8;
        case AlFormat::kStereo16: return AL_FORMAT_STEREO16;
    }
    // Reached only by a value outside the enumerators; it is then handled as 16-bit mono.
    return AL_FORMAT_MONO16;
}

ALenum BufferParam(AlBufferParam param) {
    switch (param) {
        case AlBufferParam::kSize: return AL_SIZE;
        case AlBufferParam::kBits: return AL_BITS;
        case AlBufferParam::kChannels: return AL_CHANNELS;
        case AlBufferParam::kFrequency: return AL_FREQUENCY;
    }
    return AL_NONE;
}

ALenum DistanceModel(AlDistanceModel model) {
    switch (model) {
        case AlDistanceModel::kNone: return AL_NONE;
        case AlDistanceModel::kInverse: return AL_INVERSE_DISTANCE;
        case AlDistanceModel::kInverseClamped: return AL_INVERSE_DISTANCE_CLAMPED;
        case AlDistanceModel::kLinear: return AL_LINEAR_DISTANCE;
        case AlDistanceModel::kLinearClamped: return AL_LINEAR_DISTANCE_CLAMPED;
        case AlDistanceModel::kExponent: return AL_EXPONENT_DISTANCE;
        case AlDistanceModel::kExponentClamped: return AL_EXPONENT_DISTANCE_CLAMPED;
    }
    // Unlike the parameter lookups, the fallback is a real model, because AL_NONE here would
    // switch distance attenuation off.
    return AL_INVERSE_DISTANCE;
}

}  // namespace

bool Al_HasContext() { return alcGetCurrentContext() != nullptr; }

void Al_SetDistanceModel(AlDistanceModel model) {
    if (Al_HasContext()) alDistanceModel(DistanceModel(model));
}

void AlSource_SetFloat(uint32_t source, AlSourceParam param, float value) {
    if (Al_HasContext()) alSourcef(source, SourceParam(param), value);
}

void AlSource_SetInt(uint32_t source, AlSourceParam param, int32_t value) {
    if (Al_HasContext()) alSourcei(source, SourceParam(param), value);
}

void AlSource_Set3f(uint32_t source, AlSourceParam param, float x, float y, float z) {
    if (Al_HasContext()) alSource3f(source, SourceParam(param), x, y, z);
}

float AlSource_GetFloat(uint32_t source, AlSourceParam param) {
    // OpenAL leaves the output alone when it refuses a query, so this zero is also the answer for
    // a bad source name.
    ALfloat value = 0.0f;
    if (Al_HasContext()) alGetSourcef(source, SourceParam(param), &value);
    return value;
}

int32_t AlSource_GetInt(uint32_t source, AlSourceParam param) {
    ALint value = 0;
    if (Al_HasContext()) alGetSourcei(source, SourceParam(param), &value);
    return value;
}

AlSourceState AlSource_GetState(uint32_t source) {
    // Stays as it is when there is no context or the query is refused, so both cases read as a
    // source never played.
    ALint state = AL_INITIAL;
    if (Al_HasContext()) alGetSourcei(source, AL_SOURCE_STATE, &state);
    switch (state) {
        case AL_PLAYING: return AlSourceState::kPlaying;
        case AL_PAUSED: return AlSourceState::kPaused;
        case AL_STOPPED: return AlSourceState::kStopped;
        default: return AlSourceState::kInitial;
    }
}

void AlSource_Play(uint32_t source) {
    if (Al_HasContext()) alSourcePlay(source);
}
void AlSource_Pause(uint32_t source) {
    if (Al_HasContext()) alSourcePause(source);
}
void AlSource_Stop(uint32_t source) {
    if (Al_HasContext()) alSourceStop(source);
}

void AlSource_Queue(uint32_t source, int32_t count, const uint32_t* buffers) {
    if (Al_HasContext() && count > 0) alSourceQueueBuffers(source, count, buffers);
}

// OpenAL hands back the oldest processed buffers and refuses the whole call when count exceeds the
// processed number. The array needs room for count names and is left untouched without a context.
void AlSource_Unqueue(uint32_t source, int32_t count, uint32_t* buffers) {
    if (Al_HasContext() && count > 0) alSourceUnqueueBuffers(source, count, buffers);
}

void AlSource_UnqueueAll(uint32_t source) {
    if (!Al_HasContext()) return;
    ALint queued = 0;
    // This count includes buffers not yet played, while OpenAL unqueues only processed ones. With
    // 4 queued and 1 processed, the request for 4 is refused and nothing leaves the queue, so the
    // source has to be stopped first, which makes them all processed.
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (queued <= 0) return;
    // The names are only received to satisfy the call and then dropped: the buffers still exist,
    // and whoever created them must still delete them.
    std::vector<ALuint> names(static_cast<size_t>(queued));
    alSourceUnqueueBuffers(source, queued, names.data());
}

bool AlBuffer_Create(int32_t count, uint32_t* names) {
    if (!Al_HasContext() || count <= 0) return false;
    // Clears any error left by an earlier call; otherwise the check below would blame it on this
    // creation.
    alGetError();
    alGenBuffers(count, names);
    return alGetError() == AL_NO_ERROR;
}

// OpenAL deletes none of the names if one is invalid or still attached to a source, so unqueue
// them first.
void AlBuffer_Delete(int32_t count, const uint32_t* names) {
    if (Al_HasContext() && count > 0) alDeleteBuffers(count, names);
}

bool AlBuffer_IsBuffer(uint32_t name) { return Al_HasContext() && alIsBuffer(name) == AL_TRUE; }

// OpenAL copies the samples, so the caller may free the data on return. The byte count must cover
// whole frames: 4 bytes each for 16-bit stereo.
void AlBuffer_Data(uint32_t buffer, AlFormat format, const void* data, int32_t bytes, int32_t rate) {
    if (Al_HasContext()) alBufferData(buffer, Format(format), data, bytes, rate);
}

int32_t AlBuffer_GetInt(uint32_t buffer, AlBufferParam param) {
    ALint value = 0;
    if (Al_HasContext()) alGetBufferi(buffer, BufferParam(param), &value);
    return value;
}

void AlListener_SetPosition(float x, float y, float z) {
    if (Al_HasContext()) alListener3f(AL_POSITION, x, y, z);
}
void AlListener_SetVelocity(float x, float y, float z) {
    if (Al_HasContext()) alListener3f(AL_VELOCITY, x, y, z);
}
// Three floats for the forward direction, then three for up.
void AlListener_SetOrientation(const float values[6]) {
    if (Al_HasContext()) alListenerfv(AL_ORIENTATION, values);
}
void AlListener_SetGain(float gain) {
    if (Al_HasContext()) alListenerf(AL_GAIN, gain);
}

// One block of names, each ended by a null, with an extra null after the last; reading it as a
// plain string gives just the first.
const char* AlCapture_DeviceList() { return alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER); }

// A null name opens the default device. The buffer size counts sample frames, not bytes.
void* AlCapture_Open(const char* name, int32_t rate, AlFormat format, int32_t bufferSamples) {
    if (rate <= 0 || bufferSamples <= 0) return nullptr;
    return alcCaptureOpenDevice(name, static_cast<ALCuint>(rate), Format(format), bufferSamples);
}

void AlCapture_Start(void* device) {
    if (device) alcCaptureStart(static_cast<ALCdevice*>(device));
}
void AlCapture_Stop(void* device) {
    if (device) alcCaptureStop(static_cast<ALCdevice*>(device));
}
void AlCapture_Close(void* device) {
    if (device) alcCaptureCloseDevice(static_cast<ALCdevice*>(device));
}

int32_t AlCapture_Available(void* device) {
    ALCint samples = 0;
    if (device) alcGetIntegerv(static_cast<ALCdevice*>(device), ALC_CAPTURE_SAMPLES, 1, &samples);
    return samples;
}

// Samples are frames: 100 of 16-bit stereo fill 400 bytes of the output. Ask for no more than
// AlCapture_Available reports, since OpenAL refuses a larger request.
void AlCapture_Take(void* device, void* out, int32_t samples) {
    if (device && samples > 0) alcCaptureSamples(static_cast<ALCdevice*>(device), out, samples);
}
