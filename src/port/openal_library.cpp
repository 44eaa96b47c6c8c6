// OpenAL Soft, opened on first use (see lazy_library.h): a run without sound (-noaudio) never loads it or the
// sound servers' libraries it pulls in.
#include <AL/al.h>
#include <AL/alc.h>

#include "port/lazy_library.h"

namespace {
// Stands between the runner and OpenAL Soft: each al and alc function below has the library's own
// name and hands its arguments unchanged to the definition inside the shared library. They all
// open it through this record, whose once_flag makes threads that arrive together wait for a
// single dlopen. No sound state is kept here; devices, contexts and error codes stay in the
// library. A library that cannot be opened ends the process at the first call, so a run meant to
// do without sound must not call any of these functions, not even a query such as alGetError.
LazyLibrary g_OpenAL{"libopenal.so.1", {}, nullptr};
}  // namespace

// The macro uses the name three times: for the function it defines, for the pointer type taken
// from the header, and as the text given to dlsym. This line becomes a function alBufferData whose
// static pointer is filled from "alBufferData" on the first call and which then returns
// real(buffer, format, data, size, freq). Both lists bring their own parentheses, so a function
// without parameters passes (void) and (). The void ones need no form of their own, as C++ lets a
// void function return a void call. A symbol the library lacks shows only when its forwarder is
// first called, not when the library opens.
CL_LAZY_FORWARD(g_OpenAL, void, alBufferData, (ALuint buffer, ALenum format, const ALvoid *data, ALsizei size, ALsizei freq), (buffer, format, data, size, freq))
CL_LAZY_FORWARD(g_OpenAL, void, alDeleteBuffers, (ALsizei n, const ALuint *buffers), (n, buffers))
CL_LAZY_FORWARD(g_OpenAL, void, alDeleteSources, (ALsizei n, const ALuint *sources), (n, sources))
CL_LAZY_FORWARD(g_OpenAL, void, alDistanceModel, (ALenum distanceModel), (distanceModel))
CL_LAZY_FORWARD(g_OpenAL, void, alGenBuffers, (ALsizei n, ALuint *buffers), (n, buffers))
CL_LAZY_FORWARD(g_OpenAL, void, alGenSources, (ALsizei n, ALuint *sources), (n, sources))
CL_LAZY_FORWARD(g_OpenAL, void, alGetBufferi, (ALuint buffer, ALenum param, ALint *value), (buffer, param, value))
CL_LAZY_FORWARD(g_OpenAL, ALenum, alGetError, (void), ())
CL_LAZY_FORWARD(g_OpenAL, void, alGetSourcef, (ALuint source, ALenum param, ALfloat *value), (source, param, value))
CL_LAZY_FORWARD(g_OpenAL, void, alGetSourcei, (ALuint source, ALenum param, ALint *value), (source, param, value))
CL_LAZY_FORWARD(g_OpenAL, const ALchar*, alGetString, (ALenum param), (param))
CL_LAZY_FORWARD(g_OpenAL, ALboolean, alIsBuffer, (ALuint buffer), (buffer))
CL_LAZY_FORWARD(g_OpenAL, ALboolean, alIsSource, (ALuint source), (source))
CL_LAZY_FORWARD(g_OpenAL, void, alListener3f, (ALenum param, ALfloat value1, ALfloat value2, ALfloat value3), (param, value1, value2, value3))
CL_LAZY_FORWARD(g_OpenAL, void, alListenerf, (ALenum param, ALfloat value), (param, value))
CL_LAZY_FORWARD(g_OpenAL, void, alListenerfv, (ALenum param, const ALfloat *values), (param, values))
CL_LAZY_FORWARD(g_OpenAL, void, alSource3f, (ALuint source, ALenum param, ALfloat value1, ALfloat value2, ALfloat value3), (source, param, value1, value2, value3))
CL_LAZY_FORWARD(g_OpenAL, void, alSourcePause, (ALuint source), (source))
CL_LAZY_FORWARD(g_OpenAL, void, alSourcePlay, (ALuint source), (source))
CL_LAZY_FORWARD(g_OpenAL, void, alSourceQueueBuffers, (ALuint source, ALsizei nb, const ALuint *buffers), (source, nb, buffers))
CL_LAZY_FORWARD(g_OpenAL, void, alSourceStop, (ALuint source), (source))
CL_LAZY_FORWARD(g_OpenAL, void, alSourceUnqueueBuffers, (ALuint source, ALsizei nb, ALuint *buffers), (source, nb, buffers))
CL_LAZY_FORWARD(g_OpenAL, void, alSourcef, (ALuint source, ALenum param, ALfloat value), (source, param, value))
CL_LAZY_FORWARD(g_OpenAL, void, alSourcei, (ALuint source, ALenum param, ALint value), (source, param, value))
CL_LAZY_FORWARD(g_OpenAL, ALCboolean, alcCaptureCloseDevice, (ALCdevice *device), (device))
CL_LAZY_FORWARD(g_OpenAL, ALCdevice*, alcCaptureOpenDevice, (const ALCchar *devicename, ALCuint frequency, ALCenum format, ALCsizei buffersize), (devicename, frequency, format, buffersize))
CL_LAZY_FORWARD(g_OpenAL, void, alcCaptureSamples, (ALCdevice *device, ALCvoid *buffer, ALCsizei samples), (device, buffer, samples))
CL_LAZY_FORWARD(g_OpenAL, void, alcCaptureStart, (ALCdevice *device), (device))
CL_LAZY_FORWARD(g_OpenAL, void, alcCaptureStop, (ALCdevice *device), (device))
CL_LAZY_FORWARD(g_OpenAL, ALCboolean, alcCloseDevice, (ALCdevice *device), (device))
CL_LAZY_FORWARD(g_OpenAL, ALCcontext*, alcCreateContext, (ALCdevice *device, const ALCint* attrlist), (device, attrlist))
CL_LAZY_FORWARD(g_OpenAL, void, alcDestroyContext, (ALCcontext *context), (context))
CL_LAZY_FORWARD(g_OpenAL, ALCcontext*, alcGetCurrentContext, (void), ())
CL_LAZY_FORWARD(g_OpenAL, ALCenum, alcGetError, (ALCdevice *device), (device))
CL_LAZY_FORWARD(g_OpenAL, void, alcGetIntegerv, (ALCdevice *device, ALCenum param, ALCsizei size, ALCint *values), (device, param, size, values))
CL_LAZY_FORWARD(g_OpenAL, void*, alcGetProcAddress, (ALCdevice *device, const ALCchar *funcname), (device, funcname))
CL_LAZY_FORWARD(g_OpenAL, const ALCchar*, alcGetString, (ALCdevice *device, ALCenum param), (device, param))
CL_LAZY_FORWARD(g_OpenAL, ALCboolean, alcIsExtensionPresent, (ALCdevice *device, const ALCchar *extname), (device, extname))
CL_LAZY_FORWARD(g_OpenAL, ALCboolean, alcMakeContextCurrent, (ALCcontext *context), (context))
CL_LAZY_FORWARD(g_OpenAL, ALCdevice*, alcOpenDevice, (const ALCchar *devicename), (devicename))
