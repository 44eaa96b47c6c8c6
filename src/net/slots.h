// Services of upper layers that the network layer calls. Each slot starts with a working default (what
// the network does without that layer); the world installs the real routine.
#pragma once
#include <cstdint>

struct NetSlots {
    // Fires the networking event (other event 68) with the map in async_load, then puts async_load
    // back to -1. type is the map's "type": data events run through each instance's object, the
    // others through the instance. Without a world no instance hears it.
    void (*fireNetworkingEvent)(int32_t mapIndex, int32_t type) = [](int32_t, int32_t) {};
};
extern NetSlots g_NetSlots;
