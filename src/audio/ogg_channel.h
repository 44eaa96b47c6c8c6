// One decoding channel of the Ogg streaming engine (a source's stream, or a stem of a sync group), the
// worker threads' message log, and the worker loop the streaming threads and sync groups share.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/ogg_decoder.h"
#include "platform/console.h"

struct AudioSound;

constexpr int32_t kOggHalfBytes = 65536;  // one OpenAL buffer's worth of decoded samples
constexpr uint8_t kOggCommandPlay = 1, kOggCommandLoop = 2, kOggCommandPaused = 4, kOggCommandStop = 8,
                  kOggCommandSeek = 16;

// Messages written on a worker thread, kept until the main thread prints them. What does not fit the
// 2048 characters is cut.
class OggLog {
public:
    void Add(const char* format, ...) CL_PRINTF(2, 3);
    // Moves the text out; false when there was none.
    bool Take(std::string* out);

private:
    std::mutex m_lock;
    char m_text[2048] = {};
    size_t m_length = 0;
};

// Where a channel's Ogg bytes come from: copied from the sound when the play is posted, so the worker
// never reads the sound record the main thread owns.
struct OggOrigin {
    AudioSound* sound = nullptr;
    bool fromFile = false;
    std::string path;                 // streamed sounds
    const uint8_t* data = nullptr;    // compressed sounds: the sound's bytes (they outlive the play)
    size_t size = 0;
};

// A start or seek position in whole milliseconds; 0 for anything not above 0 (or not a number), held at the
// largest count the decoder takes.
int32_t Ogg_SecondsToMs(float seconds);

// Fills the origin from a sound (the main thread). False when the sound has neither a file nor bytes.
bool OggOrigin_FromSound(OggOrigin* origin, AudioSound* sound);

struct OggChannel {
    OggDecoder decoder;
    std::unique_ptr<uint8_t[]> block;  // two halves of kOggHalfBytes
    uint8_t* half[2] = {nullptr, nullptr};
    int32_t nextHalf = 0;
    uint32_t alBuffers[2] = {0, 0};
    bool buffersMade = false;
    uint32_t source = 0;               // 0: none (sync-group stems)
    int32_t sourceIndex = -1;
    OggOrigin origin;                  // what plays (the worker's copy)
    int32_t state = 0;                 // 0 idle, 1 once, 2 looping, 3 end of data reached
    int32_t channels = 0;              // of the open stream
    int32_t rate = 0;
    int32_t startMs = 0;
    float mixGain = 1.0f;              // sync groups: the gain the last block ended at
    int64_t totalSamples = INT64_MAX;  // sync groups: samples per channel of the open stream

    // Shared with the main thread: read and written under the owner's lock only.
    bool active = false;
    uint8_t command = 0;
    OggOrigin commandOrigin;
    int32_t commandValue = 0;
    int32_t buffersPlayed = 0;
    float startSeconds = 0.0f;
    bool applying = false;             // a play or seek was taken and is being carried out
    float targetGain = 1.0f;           // sync groups: the sound's gain, copied every tick
    // Sync groups: the stem's sound or its data went; the worker closes the stem, forgets its origin and
    // clears the flag. Until then the bytes the origin names must stay.
    bool dropRequest = false;

    uint8_t snapshot = 0;              // the command the worker took this pass
    OggOrigin takenOrigin;             // the play it took, until the start moves it in
    float liveGain = 1.0f;             // sync groups: targetGain as the worker took it this pass

    // Makes the decode block and, with makeBuffers, the two OpenAL buffers. False when the buffers
    // cannot be made.
    bool Init(uint32_t alSource, int32_t index, bool makeBuffers, OggLog& log);
    void Free();
    // Opens the origin's stream (file or memory); false (logged) when it cannot be.
    bool Open(OggLog& log);
    // Decodes up to `limit` bytes into half[nextHalf], seeking back to the start at the end of the data when
    // looping: the byte count, 0 at the end or after a read error (logged).
    int32_t Decode(bool loop, int32_t limit, OggLog& log);
    // Decode into half[nextHalf], upload it into `buffer` when anything came, flip the half.
    int32_t Fill(uint32_t buffer, bool loop, OggLog& log);
};

// The loop of a worker thread: a pass every 16 ms until told to quit. Flush lets the main thread wait until
// every command posted before it was acted on.
class OggWorker {
public:
    virtual ~OggWorker() = default;
    // Starts the thread; false when it cannot be created (code in *error).
    bool Launch(int* error);
    // Sets the quit flag under the lock and joins the thread.
    void Quit();
    // Waits until two whole passes ran after the call (at once, without the period's sleep).
    void Flush();
    bool Running() const { return m_thread.joinable(); }
    // Whether the last pass saw the suspend flag.
    bool SuspendedAck();

    std::mutex lock;  // guards the shared fields of the worker and its channels

protected:
    // One pass of work (not run while suspended).
    virtual void Pass() = 0;
    // Runs once after the last pass, on the thread.
    virtual void Finish() = 0;
    bool m_quit = false;  // under lock

private:
    void Run();
    std::thread m_thread;
    std::condition_variable m_wake;
    uint64_t m_passes = 0;     // under lock
    bool m_exited = false;     // under lock
    uint64_t m_hurry = 0;      // under lock: no sleep while m_passes is below this
    bool m_suspendedAck = false;  // under lock
};

// The suspend flag every worker reads at the start of a pass.
bool OggWorker_SuspendFlag();
void OggWorker_SetSuspendFlag(bool on);
