// The window systems' own reasons, through their client libraries opened for the one question.
#include "port/display_reason.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The two calls of the Wayland client library asked for, by their stable interface.
struct wl_display;
using WaylandConnect = wl_display* (*)(const char* name);
using WaylandDisconnect = void (*)(wl_display* display);

namespace {

// A library of the system opened for one question and closed with the object; null functions when it is not
// installed or lacks one of them.
class SystemLibrary {
public:
    explicit SystemLibrary(const char* soname) : m_handle(dlopen(soname, RTLD_LAZY | RTLD_LOCAL)) {}
    ~SystemLibrary() {
        if (m_handle) dlclose(m_handle);
    }
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;
    template <typename F>
    bool Find(const char* name, F& out) const {
        out = m_handle ? reinterpret_cast<F>(dlsym(m_handle, name)) : nullptr;
        return out != nullptr;
    }

private:
    void* m_handle;
};

bool Set(const char* value) { return value && *value; }

// The words for a connection the X library could not make, by its error code and the system's error.
std::string XConnectionFailure(int code, int error) {
    switch (code) {
        case XCB_CONN_CLOSED_PARSE_ERR: return "it is no display name the X library reads ([host]:number[.screen])";
        case XCB_CONN_CLOSED_INVALID_SCREEN: return "the X server there has no such screen";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "there was not memory enough to connect";
        case XCB_CONN_ERROR:
            // A socket no server listens at; anything else may be a server that refused the connection, which
            // the X library then names on standard error in the server's own words.
            if (error == ECONNREFUSED || error == ENOENT) return std::string("no X server answers there (") + strerror(error) + ")";
            if (error != 0 && error != EAGAIN) return strerror(error);
            return "the connection failed, or the X server refused it";
        default: return "the connection failed (X connection error " + std::to_string(code) + ")";
    }
}

}  // namespace

std::string PortDisplay_X11Reason() {
    const char* name = getenv("DISPLAY");
    if (!Set(name)) return {};
    const SystemLibrary xcb("libxcb.so.1");
    decltype(&xcb_connect) connect;
    decltype(&xcb_connection_has_error) hasError;
    decltype(&xcb_disconnect) disconnect;
    decltype(&xcb_query_extension) queryExtension;
    decltype(&xcb_query_extension_reply) queryExtensionReply;
    if (!xcb.Find("xcb_connect", connect) || !xcb.Find("xcb_connection_has_error", hasError) ||
        !xcb.Find("xcb_disconnect", disconnect) || !xcb.Find("xcb_query_extension", queryExtension) ||
        !xcb.Find("xcb_query_extension_reply", queryExtensionReply))
        return {};
    errno = 0;
    int screen = 0;
    xcb_connection_t* connection = connect(nullptr, &screen);
    const int error = errno;
    std::string reason;
    if (const int code = hasError(connection)) {
        reason = std::string("cannot open display ") + name + ": " + XConnectionFailure(code, error);
    } else {
        // The game's window needs OpenGL, which an X server offers through its GLX extension.
        xcb_query_extension_reply_t* glx = queryExtensionReply(connection, queryExtension(connection, 3, "GLX"), nullptr);
        if (glx && !glx->present) reason = std::string("the X server at ") + name + " has no GLX extension, so it offers no OpenGL";
        free(glx);
    }
    disconnect(connection);
    return reason;
}

std::string PortDisplay_WaylandReason() {
    const char* name = getenv("WAYLAND_DISPLAY");
    if (!Set(name)) return {};
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    // A name without a folder lies in the runtime folder; without one the library has nowhere to look.
    if (name[0] != '/' && !Set(runtime))
        return std::string("cannot connect to the Wayland display ") + name + ": XDG_RUNTIME_DIR is not set";
    const SystemLibrary wayland("libwayland-client.so.0");
    WaylandConnect connect;
    WaylandDisconnect disconnect;
    if (!wayland.Find("wl_display_connect", connect) || !wayland.Find("wl_display_disconnect", disconnect)) return {};
    errno = 0;
    wl_display* display = connect(nullptr);
    const int error = errno;
    if (display) {
        disconnect(display);
        return {};
    }
    const std::string socket = name[0] == '/' ? std::string(name) : std::string(runtime) + "/" + name;
    return std::string("cannot connect to the Wayland display ") + name + " at " + socket + ": " +
           (error ? strerror(error) : "no compositor answers there");
}
