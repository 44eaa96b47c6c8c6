// Waiting on descriptors with ppoll(), so a wait can be shorter than a millisecond.
#include "port/descriptor_wait.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

namespace {

// A null limit waits without end. The answer and errno are ppoll's own, so a signal can end the
// wait with -1 and EINTR.
int WaitAll(DescriptorWait* waits, int count, const timespec* limit) {
    pollfd fds[kDescriptorWaitMost];
    // Checked before the fill, because fds has a fixed size on the stack.
    if (count < 0 || count > kDescriptorWaitMost) {
        errno = EINVAL;
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        fds[i] = pollfd{waits[i].handle, static_cast<short>(waits[i].forWrite ? POLLOUT : POLLIN), 0};
        // Cleared before the wait, so a timeout or an error leaves no answers from an earlier one.
        waits[i].ready = waits[i].hangUp = false;
    }
    const int result = ppoll(fds, static_cast<nfds_t>(count), limit, nullptr);
    if (result > 0) {
        for (int i = 0; i < count; ++i) {
            waits[i].ready = (fds[i].revents & (waits[i].forWrite ? POLLOUT : POLLIN)) != 0;
            // poll reports these two events unasked, so hangUp can be true while ready is false.
            waits[i].hangUp = (fds[i].revents & (POLLHUP | POLLERR)) != 0;
        }
    }
    return result;
}

}  // namespace

int Descriptor_Wait(DescriptorWait* waits, int count, int32_t milliseconds) {
    if (milliseconds < 0) return WaitAll(waits, count, nullptr);
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part has to stay below one second.
    const timespec limit{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    return WaitAll(waits, count, &limit);
}

int Descriptor_WaitMicroseconds(DescriptorWait* wait, int32_t microseconds) {
    // Below 0 only looks here, whereas Descriptor_Wait takes it as no limit.
    if (microseconds < 0) microseconds = 0;
    const timespec limit{microseconds / 1000000, static_cast<long>(microseconds % 1000000) * 1000L};
    return WaitAll(wait, 1, &limit);
}
