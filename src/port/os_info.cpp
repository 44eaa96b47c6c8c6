// Kernel version through uname, network links through getifaddrs, driver texts through GL.
#include "port/os_info.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cstdio>

#include "port/gl_device_impl.h"

// Independent queries that answer trouble with false or an empty text, so callers need no error
// handling of their own.
bool PortOs_KernelVersion(int32_t& major, int32_t& minor) {
    major = minor = 0;
    utsname name{};
    if (uname(&name) != 0) return false;
    int a = 0, b = 0;
    // A release with fewer than two leading numbers fails here, and both outputs keep the zeros
    // set at the start.
    if (std::sscanf(name.release, "%d.%d", &a, &b) != 2) return false;
    major = a;
    minor = b;
    return true;
}

bool PortOs_NetworkConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
        // getifaddrs also lists interfaces without an address, with a null pointer here.
        if (!entry->ifa_addr) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = entry->ifa_flags;
        // One match ends the loop; a loopback or a link that is down lets the search go on.
        connected = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return connected;
}

namespace {

const char* GLText(GLDevice* device, GLenum which) {
    if (!GLDevice_Wake(device)) return "";
    const GLubyte* text = glGetString(which);
    // glGetString gives null on an error.
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

const char* PortOs_GLVersionText(GLDevice* device) { return GLText(device, GL_VERSION); }
const char* PortOs_GLVendorText(GLDevice* device) { return GLText(device, GL_VENDOR); }
