// What the system says about itself: the kernel's version, whether a network link is up, and the
// drawing driver's own version and vendor texts.
#pragma once
#include <cstdint>

struct GLDevice;

// The running kernel's release as major and minor numbers ("6.8.0-45" gives 6 and 8); false when the
// system does not say.
bool PortOs_KernelVersion(int32_t& major, int32_t& minor);
// True when an interface other than the loopback is up, running and has an address.
bool PortOs_NetworkConnected();
// The driver's version and vendor texts of the device's context ("" without a device).
const char* PortOs_GLVersionText(GLDevice* device);
const char* PortOs_GLVendorText(GLDevice* device);
