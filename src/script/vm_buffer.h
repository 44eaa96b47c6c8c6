// Byte buffers that describe compiled code: a view over bytecode or a line table, and a growable writer.
#pragma once
#include <cstdint>

struct VMPrepared;
struct VMStep;

// Bumped whenever steps the loop found may have gone stale: a prepared form freed, a buffer's block moved, the
// built-in table's argument layout changed. Never reset (a state reset bumps it too), so an epoch a cache
// kept matches again only while everything it was found from stands.
extern uint32_t g_VMStepsEpoch;
inline void VM_NewStepsEpoch() { g_VMStepsEpoch++; }
// The steps of a code (its prepared form's, or null for code the loop decodes word by word) as the loop found
// them in the epoch `epoch`; the loop looks them up again once the epoch moved on.
struct VMStepsCache {
    const VMStep* steps = nullptr;
    uint32_t epoch = 0;
};

// A view over bytes that usually lie in the loaded data file and are never freed with the view.
class VMBuffer {
public:
    VMBuffer() = default;
    VMBuffer(uint8_t* bytes, int32_t byteSize, int32_t localCount = 0, int32_t argumentCount = 0)
        : size(byteSize), locals(localCount), arguments(argumentCount), data(bytes) {}
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    int32_t size = 0;       // bytes
    int32_t locals = 0;
    int32_t arguments = 0;
    uint8_t* data = nullptr;
    // The loop's prepared form of the bytes, made at the first run (see vm_prepare.h); owned.
    VMPrepared* prepared = nullptr;
};

// A buffer that owns its block and appends 32-bit words at a cursor, doubling the block when full.
class VMWriteBuffer : public VMBuffer {
public:
    explicit VMWriteBuffer(int32_t byteSize);
    ~VMWriteBuffer() override;

    int32_t Used() const { return static_cast<int32_t>(cursor - data); }
    int32_t Free() const { return static_cast<int32_t>(data + size - cursor); }
    // Doubles the block until at least n bytes are free.
    void EnsureFree(int32_t n);
    void Write(uint32_t word);
    void Write(uint32_t first, uint32_t second);
    void Write(double value);  // its 8 bytes as two words, low word first
    void WriteBool(bool value);

    uint8_t* cursor = nullptr;
};
