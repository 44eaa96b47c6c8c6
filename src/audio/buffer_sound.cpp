// Buffer sounds, play queues, streams and recording: sounds that scripts make at run time.
#include "audio/buffer_sound.h"

#include <algorithm>
#include <cstring>

#include "audio/audio_state.h"
#include "audio/chunk_read.h"
#include "audio/sound.h"
#include "audio/startup.h"
#include "audio/voice.h"
#include "data/async_requests.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_services.h"
#include "platform/console.h"
#include "platform/sandbox.h"
#include "port/audio_al.h"
#include "port/audio_device.h"
#include "script/runtime_error.h"

namespace {

constexpr int32_t kMinRate = 1000;
// Sample rates outside the two limits are clamped, not refused: 96000 becomes 48000 and 500
// becomes 1000.
constexpr int32_t kMaxRate = 48000;
constexpr int32_t kAudioMono = 0;
constexpr int32_t kAudioStereo = 1;
constexpr int32_t kAudio3D = 2;
constexpr int32_t kSubtypePlayback = 74;
constexpr int32_t kSubtypeRecording = 73;
constexpr int32_t kRecordRate = 16000;
// Room for two seconds of samples at kRecordRate (32000 / 16000). It is also the most one poll
// takes from a device.
constexpr int32_t kRecordBufferSamples = 32000;
// Serves both as the priority a queue asks for a voice with and as the one the voice then carries,
// so the two must stay equal.
constexpr float kQueuePriority = 10.0f;
// Each queued piece takes a buffer-sound slot of its own, so that list grows by blocks; queues and
// streams grow by one.
constexpr int32_t kBufferSoundGrowth = 16;

// Takes the pending OpenAL error and logs it under a label; true when there was one.
bool AlFailed(const char* label) {
    // Taking the error also clears it, so a second call straight after a failure no longer sees
    // it.
    const int32_t error = AudioDevice_TakeError(nullptr);
    if (error != 0) DebugConsole->Output("OpenAL error: %d (%s)\n", error, label);
    return error != 0;
}

// These are layout codes, not channel counts: mono is 0 and stereo is 1. A count is derived from
// the code where one is needed.
bool ValidLayout(int32_t channels) { return channels == kAudioMono || channels == kAudioStereo || channels == kAudio3D; }
bool ValidDataType(int32_t type) { return type == buffer_u8 || type == buffer_s16; }


// The sound in a list's slot for an id of the range that starts at base; null otherwise.
AudioSound* SlotSound(const AudioSoundList& list, int32_t id, int32_t base, int32_t* slot = nullptr) {
    // The subtraction is done in 64 bits because an id from a script can be any int32, and a very
    // negative one minus the base would overflow. With base 100000, id 100003 gives slot 3 and id
    // -1 gives -100001, which is refused.
    const int64_t index = static_cast<int64_t>(id) - base;
    if (index < 0 || index >= list.count) return nullptr;
    // Written for any index inside the list, even when that slot is empty, so callers test the
    // returned pointer before they use the slot.
    if (slot) *slot = static_cast<int32_t>(index);
    return list.items[index];
}

// The first empty slot, or the first of `growth` new ones.
int32_t TakeSlot(AudioSoundList& list, int32_t growth) {
    // The lowest free slot wins, so the id of a freed sound is soon given to a new one. The slot
    // is still empty on return: the caller has to fill it before the next call, or the same slot
    // is handed out twice.
    for (int32_t i = 0; i < list.count; ++i)
        if (!list.items[i]) return i;
    const int32_t count = list.count + growth;
    // The trailing parentheses set the new entries to null, which is what marks a slot as free.
    // With 16 full slots and a growth of 16, the list becomes 32 long and slot 16 is returned.
    auto** items = new AudioSound*[static_cast<size_t>(count)]();
    if (list.count > 0) std::copy(list.items, list.items + list.count, items);
    delete[] list.items;
    const int32_t first = list.count;
    list.items = items;
    list.count = count;
    return first;
}

// The list keeps its length and the slot is only nulled, because ids are slot numbers plus a base
// and moving entries would change the ids of other sounds. The slot must hold a sound.
void ReleaseSlot(AudioSoundList& list, int32_t slot) {
    AudioSound_Free(list.items[slot]);
    delete list.items[slot];
    list.items[slot] = nullptr;
}

// Every voice of a sound stops at once.
void StopVoicesOf(int32_t soundId) {
    for (int32_t i = 0; i < g_Audio.voices.count; ++i) {
        AudioVoice* voice = g_Audio.voices.items[i];
        if (voice && voice->soundId == soundId && voice->active) Audio_StopVoice(voice, true);
    }
}

// The voice that plays a queue: its queue voice while that still plays the queue's id and is not being
// stopped (a voice is handed to other sounds once released). Only voices in the list are taken: the
// pointer is looked for among them, never followed.
AudioVoice* QueueVoiceOf(const AudioSound* queue, int32_t queueId) {
    if (!queue || !queue->queueVoice) return nullptr;
    for (int32_t i = 0; i < g_Audio.voices.count; ++i) {
        AudioVoice* voice = g_Audio.voices.items[i];
        if (voice && voice == queue->queueVoice) return voice->soundId == queueId && voice->stopCountdown == 0 ? voice : nullptr;
    }
    return nullptr;
}

// Ids 200000 to 299999, whether or not a queue exists in that slot.
bool IsQueueId(int32_t id) { return id >= AudioIdRange::kQueues && id < AudioIdRange::kStreams; }

// Lowers the use counter of the buffer a buffer sound came from, unless that buffer is gone (a newer
// buffer in the same slot is left alone).
void ReleaseBufferUse(const AudioSound& sound) {
    IBuffer* buffer = Buffer_Get(sound.bufferId);
    // The tag tells the original buffer from a later one that reuses its index. The test for a
    // positive count keeps the counter from dropping below zero.
    if (buffer && buffer->registryTag == sound.bufferTag && buffer->inUseCount > 0) --buffer->inUseCount;
}

// The order matters: voices stop while the sound still exists, the buffer use is lowered while
// bufferId and bufferTag can still be read, and the record is deleted last. The slot must be
// occupied, since the sound is dereferenced without a test.
void FreeBufferSoundSlot(int32_t slot) {
    AudioSound* sound = g_Audio.bufferSounds.items[slot];
    StopVoicesOf(AudioIdRange::kBufferSounds + slot);
    ReleaseBufferUse(*sound);
    ReleaseSlot(g_Audio.bufferSounds, slot);
}

void PostPlayback(int32_t queueId, int32_t bufferIndex, bool shutdown) {
    // Each entry is a key, a number and a string; a null string leaves the number as the value.
    // The leading 3 has to match the number of entries, as the function cannot see how many
    // arguments follow.
    const int32_t map = DsMap_CreateFromPairs(3, "queue_id", static_cast<double>(queueId), static_cast<const char*>(nullptr),
                                              "buffer_id", static_cast<double>(bufferIndex),
                                              static_cast<const char*>(nullptr), "queue_shutdown",
                                              shutdown ? 1.0 : 0.0, static_cast<const char*>(nullptr));
    Async_PostEventMap(map, kSubtypePlayback);
}

// Anything but buffer_s16 counts as 8-bit, so the data type has to be validated beforehand.
// audio_3d maps to a mono format because OpenAL positions mono sounds in space and plays stereo
// ones without placement.
AlFormat FormatOf(int32_t dataType, int32_t channels) {
    const bool wide = dataType == buffer_s16;
    if (channels == kAudioStereo) return wide ? AlFormat::kStereo16 : AlFormat::kStereo8;
    return wide ? AlFormat::kMono16 : AlFormat::kMono8;
}

void FreeRecorderNames() {
    AudioRecorderState& r = g_Audio.recorders;
    for (int32_t i = 0; i < r.deviceCount; ++i) delete[] r.deviceNames[i];
    delete[] r.deviceNames;
    // Clearing the pointer and the count makes a second call harmless; both the device enumeration
    // and the closing of all recorders call this without checking.
    r.deviceNames = nullptr;
    r.deviceCount = 0;
}

void CloseRecorder(int32_t index) {
    AudioRecorder* recorder = g_Audio.recorders.items[index];
    // The device is null when opening it failed, and then only the record is freed. An open device
    // is stopped before it is closed.
    if (recorder->device) {
        if (recorder->recording) AlCapture_Stop(recorder->device);
        AlCapture_Close(recorder->device);
    }
    delete[] recorder->deviceName;
    delete recorder;
    g_Audio.recorders.items[index] = nullptr;
}

}  // namespace

int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t dataType, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
    if (!ValidDataType(dataType)) {
        Code_ShowError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
        DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferIndex);
        return -1;
    }
    // The used size is capped by the allocated size, so the slice checks below cannot admit bytes
    // beyond the buffer's memory.
    const int64_t used = std::min(buffer->GetUsedSize(), buffer->size);
    if (used <= 0) {
        DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferIndex);
        return -1;
    }
    rate = std::clamp(rate, kMinRate, kMaxRate);
    if (!ValidLayout(channels)) {
        Code_ShowError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    // Only whole sample frames of the used bytes go to the library. A slice from the very end of the used
    // bytes is empty: it makes a sound with no samples, which plays and ends at once.
    const int64_t start = std::max(offset, 0);
    // A length of 0 means everything from the offset to the end of the used bytes: with 1000 used
    // bytes and offset 200, that is 800. A negative offset has already been raised to 0.
    int64_t bytes = length == 0 ? used - start : length;
    const int32_t channelCount = channels == kAudioStereo ? 2 : 1;
    // One sample for each channel: 1 byte for mono u8, 4 bytes for stereo s16.
    const int32_t frameBytes = channelCount * (dataType == buffer_s16 ? 2 : 1);
    // The sums are 64-bit, so a huge offset plus length cannot wrap around and pass. A slice that
    // is not empty but shorter than one frame, such as 3 bytes of stereo s16, is refused, while an
    // empty one at the very end passes.
    if (length < 0 || start > used || start + bytes > used || (bytes > 0 && bytes < frameBytes)) {
        DebugConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                             offset, length);
        return -1;
    }
    // Drops a trailing partial frame: 1003 bytes of stereo s16 become 1000.
    bytes -= bytes % frameBytes;

    uint32_t name = 0;
    if (!AlBuffer_Create(1, &name)) {
        DebugConsole->Output("OpenAL error: no buffer (%s)\n", "Audio_CreateBufferSound(1)");
        return -1;
    }
    AlBuffer_Data(name, FormatOf(dataType, channels), buffer->GetData() + start, static_cast<int32_t>(bytes), rate);
    if (AlFailed("Audio_CreateBufferSound(2)")) {
        AlBuffer_Delete(1, &name);
        return -1;
    }

    // The slot is taken after the last step that can fail, so a refused call neither grows the
    // list nor leaves a half-made sound in it.
    const int32_t slot = TakeSlot(g_Audio.bufferSounds, kBufferSoundGrowth);
    auto* sound = new AudioSound();
    sound->alBuffer = static_cast<int32_t>(name);
    sound->bufferId = bufferIndex;
    sound->bufferTag = buffer->registryTag;
    sound->sampleRate = rate;
    sound->channels = channelCount;
    // Length in seconds at the clamped rate: 88200 bytes of stereo s16 are 22050 frames, which at
    // 44100 last 0.5 seconds.
    sound->length = static_cast<float>(static_cast<double>(bytes / frameBytes) / rate);
    g_Audio.bufferSounds.items[slot] = sound;
    // Marks the buffer as in use for as long as this sound exists; ReleaseBufferUse undoes it when
    // the slot is freed.
    ++buffer->inUseCount;
    return AudioIdRange::kBufferSounds + slot;
}

// Returns 1 when a sound was freed and 0 when the id names none, so freeing the same id twice in a
// row does no harm.
int32_t Audio_FreeBufferSound(int32_t id) {
    int32_t slot = 0;
    if (!SlotSound(g_Audio.bufferSounds, id, AudioIdRange::kBufferSounds, &slot)) return 0;
    FreeBufferSoundSlot(slot);
    return 1;
}

int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t rate, int32_t channels) {
    if (!ValidLayout(channels)) {
        Code_ShowError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (!ValidDataType(dataType)) {
        Code_ShowError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    const int32_t slot = TakeSlot(g_Audio.queues, 1);
    auto* queue = new AudioSound();
    queue->isQueue = 1;
    queue->alBuffer = 0;
    queue->length = 0.0f;
    queue->sampleRate = std::clamp(rate, kMinRate, kMaxRate);
    // The queue keeps the raw type and layout codes because each piece is made through
    // Audio_CreateBufferSound, which takes the codes and works out format and frame size itself.
    // All pieces of a queue therefore share format and rate.
    queue->queueFormat = dataType;
    queue->queueChannels = channels;
    g_Audio.queues.items[slot] = queue;
    const int32_t id = AudioIdRange::kQueues + slot;
    DebugConsole->Output("create queue %d\n", id);
    return id;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length) {
    AudioSound* queue = SlotSound(g_Audio.queues, queueId, AudioIdRange::kQueues);
    if (!queue) {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    // The piece becomes an ordinary buffer sound with its own id before a voice is looked for, so
    // the failure paths after this have to free it again. A failed creation returns -1, which lies
    // outside the buffer-sound range and so gives a null piece.
    const int32_t pieceId =
        Audio_CreateBufferSound(bufferIndex, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
    AudioSound* piece = SlotSound(g_Audio.bufferSounds, pieceId, AudioIdRange::kBufferSounds);
    if (!piece) {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", pieceId);
        return -1;
    }

    // Later pieces join the voice the queue already holds. A new voice is set up for the first
    // piece, or when the old one has ended, is stopping or now belongs to another sound.
    AudioVoice* voice = QueueVoiceOf(queue, queueId);
    if (!voice || !voice->active) {
        voice = Audio_AllocVoice(queueId, kQueuePriority);
        if (!voice) {
            // Every voice is busy at this priority or above: the piece is dropped rather than kept unplayed.
            Audio_FreeBufferSound(pieceId);
            DebugConsole->Output("audio_queue_buffer_sound : no voice free for queue %d\n", queueId);
            return -1;
        }
        voice->stopCountdown = 0;
        voice->instanceId = Audio_TakeInstanceId();
        voice->soundId = queueId;
        voice->priority = kQueuePriority;
        voice->gain = 1.0f;
        voice->gainFrames = 0;
        voice->listenerMask = g_Audio.voices.defaultListenerMask;
        voice->loop = 0;
        // Marked active so that playing the queue finds this voice again; its source stays initial
        // (nothing sounds) until then, and allocation passes over it while pieces are queued.
        voice->active = 1;
        const uint32_t source = Audio_VoiceSource(voice);
        AlSource_SetFloat(source, AlSourceParam::kMaxDistance, 100000.0f);
        AlSource_SetFloat(source, AlSourceParam::kGain, queue->gain);
        AlSource_SetFloat(source, AlSourceParam::kPitch, queue->pitch);
        // Position zero relative to the listener puts the queue at the listener's own place,
        // wherever the listener moves, so distance does not weaken it.
        AlSource_SetInt(source, AlSourceParam::kSourceRelative, 1);
        AlSource_Set3f(source, AlSourceParam::kPosition, 0.0f, 0.0f, 0.0f);
        AlSource_Set3f(source, AlSourceParam::kVelocity, 0.0f, 0.0f, 0.0f);
        // Remembered together with soundId above: QueueVoiceOf needs both to match before it
        // accepts the voice for the next piece.
        queue->queueVoice = voice;
    }

    const uint32_t source = Audio_VoiceSource(voice);
    // Discards an error left by earlier calls, so the check after queueing speaks for this piece
    // alone.
    AudioDevice_TakeError(nullptr);
    const uint32_t name = static_cast<uint32_t>(piece->alBuffer);
    AlSource_Queue(source, 1, &name);
    if (AudioDevice_TakeError(nullptr) != 0) {
        DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        // The library refused the piece: it is not on the source, so it would never be reported.
        Audio_FreeBufferSound(pieceId);
        return -1;
    }
    // On a looping source OpenAL does not count queued buffers as processed, and the pieces would
    // not be reported or freed. A failure here is just logged, as the piece is already queued.
    AlSource_SetInt(source, AlSourceParam::kLooping, 0);
    if (AudioDevice_TakeError(nullptr) != 0)
        DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return voice->instanceId;
}

int32_t Audio_FreePlayQueue(int32_t id) {
    int32_t slot = 0;
    if (!SlotSound(g_Audio.queues, id, AudioIdRange::kQueues, &slot)) return 0;
    if (AudioVoice* voice = QueueVoiceOf(g_Audio.queues.items[slot], id)) {
        // Playing and stopping marks every queued piece as processed, so each is reported; silent meanwhile.
        const uint32_t source = Audio_VoiceSource(voice);
        AlSource_SetFloat(source, AlSourceParam::kGain, 0.0f);
        AlSource_Play(source);
        AlSource_Stop(source);
        // Has to run before the voice is stopped and the queue's slot released: it unqueues from
        // this voice's source, and each report carries the queue's id with the shutdown flag set.
        Audio_ReleaseQueuedBuffers(voice, id, true);
        Audio_StopVoice(voice, true);
    }
    ReleaseSlot(g_Audio.queues, slot);
    return 1;
}

AudioVoice* Audio_QueueVoice(int32_t queueId) {
    // An unknown id gives a null queue, which QueueVoiceOf turns into a null voice.
    return QueueVoiceOf(SlotSound(g_Audio.queues, queueId, AudioIdRange::kQueues), queueId);
}

void Audio_ReleaseQueuedBuffers(AudioVoice* voice, int32_t queueId, bool shutdown) {
    // Only play-queue voices: a streamed voice's channel owns the buffers queued on its source.
    if (!voice || !IsQueueId(queueId)) return;
    const uint32_t source = Audio_VoiceSource(voice);
    // Read once: pieces that finish during the loop wait for the next call. OpenAL hands buffers
    // back in the order they were queued, so the reports keep that order.
    const int32_t processed = AlSource_GetInt(source, AlSourceParam::kBuffersProcessed);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t name = 0;
        AlSource_Unqueue(source, 1, &name);
        // The name was zeroed before the call, so zero here means nothing came off the queue.
        if (name == 0) break;
        int32_t bufferIndex = -1;
        int32_t slot = -1;
        // The source knows just OpenAL names, so the piece is found by comparing the name with
        // each buffer sound's alBuffer.
        for (int32_t s = 0; s < g_Audio.bufferSounds.count && slot < 0; ++s) {
            const AudioSound* sound = g_Audio.bufferSounds.items[s];
            if (sound && sound->alBuffer == static_cast<int32_t>(name)) slot = s;
        }
        if (slot >= 0) {
            // Read before the slot is freed, as the sound is deleted on the next line. If the
            // sound was already gone, the event reports buffer -1.
            bufferIndex = g_Audio.bufferSounds.items[slot]->bufferId;
            FreeBufferSoundSlot(slot);
        } else {
            // Its buffer sound was freed while the piece was queued: the library's buffer was still in use.
            AudioDevice_DeleteBuffer(name);
        }
        PostPlayback(queueId, bufferIndex, shutdown);
    }
}

void Audio_ProcessQueues() {
    for (int32_t slot = 0; slot < g_Audio.queues.count; ++slot) {
        const AudioSound* queue = g_Audio.queues.items[slot];
        if (!queue) continue;
        const int32_t id = AudioIdRange::kQueues + slot;
        // A queue without a live voice has no source to ask and is passed over. These reports
        // carry a shutdown flag of 0.
        if (AudioVoice* voice = QueueVoiceOf(queue, id)) Audio_ReleaseQueuedBuffers(voice, id, false);
    }
}

int32_t Audio_CreateStream(const char* fileName) {
    char path[kLoadSavePathSize] = {};
    // A file in the save area is taken before one of the same name that ships with the game. The
    // path stays empty when neither exists, and that is the failure test below.
    if (fileName && *fileName && LoadSave_SaveFileExists(fileName))
        LoadSave_ResolveWritePath(path, sizeof path, fileName);
    else if (fileName && *fileName && LoadSave_FileExists(fileName))
        LoadSave_ResolveReadPath(path, sizeof path, fileName);
    if (!path[0]) {
        DebugConsole->Output("audio_create_stream : could not file file '%s'\n", fileName ? fileName : "");
        LoadSave_ReportRefusedRead("WARNING: ", fileName);
        return -1;
    }
    // The audio is not opened or decoded here, so a stream can be created from a file that later
    // proves unplayable, and its length starts at 0.
    const int32_t slot = TakeSlot(g_Audio.streams, 1);
    auto* stream = new AudioSound();
    stream->streamed = 1;
    stream->compressed = 1;
    stream->alBuffer = 0;
    stream->length = 0.0f;
    stream->fileName = audio_chunk::Copy(path);
    // A second copy, so the two fields do not share memory and neither points at the local array,
    // which ends with this call.
    stream->path = audio_chunk::Copy(path);
    g_Audio.streams.items[slot] = stream;
    const int32_t id = AudioIdRange::kStreams + slot;
    DebugConsole->Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id) {
    if (id < AudioIdRange::kStreams || id >= AudioIdRange::kVoices) {
        DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    int32_t slot = 0;
    // An id inside the stream range with nothing in its slot fails without a log line, unlike one
    // outside the range.
    if (!SlotSound(g_Audio.streams, id, AudioIdRange::kStreams, &slot)) return -1;
    // Voices go first, while the record they play from still exists.
    StopVoicesOf(id);
    ReleaseSlot(g_Audio.streams, slot);
    return 1;
}

int32_t Audio_GetRecorderCount() {
    FreeRecorderNames();
    const char* list = AlCapture_DeviceList();
    int32_t count = 0;
    // The list is a run of null-terminated names closed by an empty one; the +1 steps over each
    // terminator. "A", "B" and then an empty name give 2.
    for (const char* name = list; name && *name; name += std::strlen(name) + 1) ++count;
    AudioRecorderState& r = g_Audio.recorders;
    // One entry more than needed, so the array ends in null and is valid even with no devices.
    r.deviceNames = new char*[static_cast<size_t>(count) + 1]();
    for (const char* name = list; name && *name; name += std::strlen(name) + 1) r.deviceNames[r.deviceCount++] = audio_chunk::Copy(name);
    return r.deviceCount;
}

int32_t Audio_GetRecorderInfo(int32_t deviceIndex) {
    const AudioRecorderState& r = g_Audio.recorders;
    // Indexes refer to the names stored by the last Audio_GetRecorderCount. Before the first such
    // call the count is 0, and index 0 ends in the second message rather than this one.
    if (deviceIndex < 0 || deviceIndex > r.deviceCount) {
        DebugConsole->Output("audio_get_recorder_info: device %d not available\n", deviceIndex);
        return -1;
    }
    if (deviceIndex == r.deviceCount) {
        DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", deviceIndex);
        return -1;
    }
    const auto none = static_cast<const char*>(nullptr);
    // The name entry is the one that passes a string; the others pass null and keep their numbers.
    return DsMap_CreateFromPairs(5, "name", 0.0, r.deviceNames[deviceIndex], "index", static_cast<double>(deviceIndex),
                                 none, "data_format", static_cast<double>(buffer_s16), none, "sample_rate",
                                 static_cast<double>(kRecordRate), none, "channels", static_cast<double>(kAudioMono), none);
}

int32_t Audio_StartRecording(int32_t deviceIndex) {
    AudioRecorderState& r = g_Audio.recorders;
    if (deviceIndex < 0 || deviceIndex > r.deviceCount) {
        DebugConsole->Output("audio_start_recording: device %d out of range\n", deviceIndex);
        return -1;
    }
    if (deviceIndex == r.deviceCount) {
        DebugConsole->Output("audio_start_recording: device %d not available\n", deviceIndex);
        return -1;
    }
    const char* deviceName = r.deviceNames[deviceIndex];
    int32_t slot = -1;
    for (int32_t i = 0; i < r.count && slot < 0; ++i) {
        const AudioRecorder* recorder = r.items[i];
        // Matched by name, since a fresh enumeration can give the same device another index.
        if (recorder && recorder->deviceName && std::strcmp(recorder->deviceName, deviceName) == 0) {
            if (recorder->recording) {
                DebugConsole->Output("audio_start_recording: device %d already recording\n", deviceIndex);
                return -1;
            }
            slot = i;
        }
    }
    if (slot < 0) {
        for (int32_t i = 0; i < r.count && slot < 0; ++i)
            if (!r.items[i]) slot = i;
        if (slot < 0) {
            auto** items = new AudioRecorder*[static_cast<size_t>(r.count) + 1]();
            if (r.count > 0) std::copy(r.items, r.items + r.count, items);
            delete[] r.items;
            r.items = items;
            // The old count is the new slot: with two recorders the new one gets slot 2 and the
            // count becomes 3.
            slot = r.count++;
        }
        auto* recorder = new AudioRecorder();
        recorder->format = static_cast<int32_t>(AlFormat::kMono16);
        recorder->deviceName = audio_chunk::Copy(deviceName);
        r.items[slot] = recorder;
    }
    AudioRecorder* recorder = r.items[slot];
    if (!recorder->device)
        recorder->device = AlCapture_Open(recorder->deviceName, recorder->rate, AlFormat::kMono16, kRecordBufferSamples);
    Audio_CheckError("alcCaptureOpenDevice");
    if (!recorder->device) {
        DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", deviceName);
        // Frees the record and empties the slot, so a later attempt starts with a new one.
        CloseRecorder(slot);
        return -1;
    }
    AlCapture_Start(recorder->device);
    Audio_CheckError("alcCaptureStart");
    // Set after the start call; polling and stopping pass over a recorder until this is set.
    recorder->recording = 1;
    // The result is the recorder's slot, not the device index; Audio_StopRecording takes this
    // number and the recording events carry it.
    return slot;
}

int32_t Audio_StopRecording(int32_t recorderIndex) {
    AudioRecorderState& r = g_Audio.recorders;
    AudioRecorder* recorder = recorderIndex >= 0 && recorderIndex < r.count ? r.items[recorderIndex] : nullptr;
    if (!recorder || !recorder->recording) {
        DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorderIndex);
        return -1;
    }
    // Closes the device as well as stopping it, so samples that no poll has taken are gone, and
    // the slot can serve another recording.
    CloseRecorder(recorderIndex);
    return 0;
}

void Audio_PollRecorders() {
    AudioRecorderState& r = g_Audio.recorders;
    for (int32_t i = 0; i < r.count; ++i) {
        AudioRecorder* recorder = r.items[i];
        if (!recorder || !recorder->recording) continue;
        // Never more than the device holds, whatever it reports.
        const int32_t waiting = std::min(AlCapture_Available(recorder->device), kRecordBufferSamples);
        // Waits for more than a tenth of a second of sound, so events are not posted for tiny
        // pieces. At 16000 Hz, 1600 samples still wait and 1601 go out as 3202 bytes. It also
        // keeps an empty reading from creating a buffer.
        if (static_cast<double>(waiting) / recorder->rate <= 0.1) continue;
        const int32_t bytes = waiting * 2;
        const int32_t bufferIndex = Buffer_Create(bytes, buffer_fast, 0);
        IBuffer* buffer = Buffer_Get(bufferIndex);
        // Nothing has been taken from the device yet, so the samples stay there for the next poll.
        if (!buffer) continue;
        AlCapture_Take(recorder->device, buffer->GetData(), waiting);
        // The capture writes straight into the buffer's memory, which does not move its used size,
        // so that is set by hand.
        buffer->usedSize = std::min(bytes, buffer->size);
        const auto none = static_cast<const char*>(nullptr);
        const int32_t map = DsMap_CreateFromPairs(3, "buffer_id", static_cast<double>(bufferIndex), none, "channel_index",
                                                  static_cast<double>(i), none, "data_len",
                                                  static_cast<double>(buffer->usedSize), none);
        Async_PostEventMapBuffer(map, bufferIndex, kSubtypeRecording);
    }
}

void Audio_CloseRecorders() {
    AudioRecorderState& r = g_Audio.recorders;
    for (int32_t i = 0; i < r.count; ++i)
        if (r.items[i]) CloseRecorder(i);
    // The recorders are closed before the array that points to them is deleted. With pointer and
    // count cleared, recording can start again afterwards.
    delete[] r.items;
    r.items = nullptr;
    r.count = 0;
    FreeRecorderNames();
}
