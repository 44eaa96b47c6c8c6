// Waiting until descriptors (sockets, pipes) can be read or written, over poll().
#pragma once
#include <cstdint>

// One descriptor (a socket or a pipe) to wait on, and what it is ready for after the wait.
struct DescriptorWait {
    int handle = -1;
    bool forWrite = false;  // else for reading
    bool ready = false;     // the asked event came
    bool hangUp = false;    // the peer closed or the handle failed
};
constexpr int kDescriptorWaitMost = 1024;
// Waits up to milliseconds (0 looks only, below 0 for ever) for any of the descriptors; answers as poll
// does (the count of descriptors with news, 0 at the timeout, -1 with errno; EINVAL for more than
// kDescriptorWaitMost descriptors).
int Descriptor_Wait(DescriptorWait* waits, int count, int32_t milliseconds);
// The same for one descriptor with a wait in microseconds.
int Descriptor_WaitMicroseconds(DescriptorWait* wait, int32_t microseconds);
