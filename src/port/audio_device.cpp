// The OpenAL Soft device behind src/port/audio_device.h.
#include "port/audio_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>
#include <stdlib.h>

namespace {

// The run's one device and context. Only the main thread opens and closes them.
struct DeviceState {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
};
DeviceState s_device;

bool MakeContext(ALCdevice* device, const ALCint* attributes) {
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    s_device.device = device;
    s_device.context = context;
    alGetError();
    return true;
}

// The system sound library writes its own complaints to stderr while the device layer looks for a
// card (a machine without one prints a dozen lines). The device layer's answer is what counts, and the
// runtime logs it once, so the library's error printer is made silent before the first open (at start-up,
// on the main thread). The
// library is loaded here only if present; the device layer then finds the same loaded copy.
void DropSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

void QuietSystemSoundLibrary() {
    static bool done = false;
    if (done) return;
    done = true;
    // The device layer's own error lines too, unless the user asked for a log level.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    void* library = dlopen("libasound.so.2", RTLD_LAZY);
    if (!library) return;
    using Printer = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetPrinter = int (*)(Printer);
    auto set = reinterpret_cast<SetPrinter>(dlsym(library, "snd_lib_error_set_handler"));
    if (set) set(DropSoundLibraryError);
    // Kept loaded for the rest of the process: the device layer uses it and the printer lives in it.
}

}  // namespace

bool AudioDevice_Open() {
    AudioDevice_Close();
    QuietSystemSoundLibrary();
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return false;
    return MakeContext(device, nullptr);
}

bool AudioDevice_OpenLoopback(int32_t rate) {
    AudioDevice_Close();
    if (rate <= 0 || !alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !supported || !render) return false;
    ALCdevice* device = open(nullptr);
    if (!device) return false;
    if (supported(device, rate, ALC_STEREO_SOFT, ALC_SHORT_SOFT) != ALC_TRUE) {
        alcCloseDevice(device);
        return false;
    }
    // No output limiter: its look-ahead would hold the whole mix back by a millisecond, and the rendered
    // samples are to be what the sources hold.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, rate, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    if (!MakeContext(device, attributes)) return false;
    s_device.loopback = true;
    s_device.renderSamples = render;
    return true;
}

void AudioDevice_Close() {
    if (s_device.context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_device.context);
    }
    if (s_device.device) alcCloseDevice(s_device.device);
    s_device = DeviceState{};
}

bool AudioDevice_IsOpen() { return s_device.context != nullptr; }
bool AudioDevice_IsLoopback() { return s_device.loopback; }

const char* AudioDevice_Name() {
    if (!s_device.device) return "";
    const ALCchar* name = alcGetString(s_device.device, ALC_DEVICE_SPECIFIER);
    return name ? name : "";
}

bool AudioDevice_CreateSources(int32_t count, uint32_t* names) {
    if (!s_device.context || count <= 0) return false;
    alGetError();
    alGenSources(count, names);
    return alGetError() == AL_NO_ERROR;
}

int32_t AudioDevice_SourceCapacity() {
    if (!s_device.device) return 0;
    ALCint mono = 0, stereo = 0;
    alcGetIntegerv(s_device.device, ALC_MONO_SOURCES, 1, &mono);
    alcGetIntegerv(s_device.device, ALC_STEREO_SOURCES, 1, &stereo);
    alcGetError(s_device.device);
    const int64_t total = static_cast<int64_t>(mono > 0 ? mono : 0) + (stereo > 0 ? stereo : 0);
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

void AudioDevice_DeleteSources(int32_t count, const uint32_t* names) {
    if (!s_device.context || count <= 0) return;
    for (int32_t i = 0; i < count; ++i) {
        if (alIsSource(names[i])) {
            alSourceStop(names[i]);
            alSourcei(names[i], AL_BUFFER, 0);
        }
    }
    alDeleteSources(count, names);
}

bool AudioDevice_IsSource(uint32_t name) { return s_device.context && alIsSource(name) == AL_TRUE; }

void AudioDevice_SetupListener() {
    if (!s_device.context) return;
    alDistanceModel(AL_INVERSE_DISTANCE);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    const ALfloat orientation[] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
}

void AudioDevice_DeleteBuffer(uint32_t name) {
    if (s_device.context && alIsBuffer(name)) alDeleteBuffers(1, &name);
}

int32_t AudioDevice_TakeError(const char** text) {
    const ALenum error = s_device.context ? alGetError() : AL_NO_ERROR;
    if (text) {
        const ALchar* description = error != AL_NO_ERROR ? alGetString(error) : nullptr;
        *text = description ? description : "";
    }
    return error;
}

bool AudioDevice_Render(int16_t* out, int32_t frames) {
    if (!s_device.loopback || !s_device.renderSamples || frames < 0) return false;
    s_device.renderSamples(s_device.device, out, frames);
    return true;
}
