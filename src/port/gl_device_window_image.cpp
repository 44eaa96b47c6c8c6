// The back buffer shown in an X window through memory shared with the X server. Mesa's software renderer
// turns a copy from a framebuffer object into the window into a textured pass over every pixel (the
// window's buffer is in another format), which costs more than the frame's own drawing; reading the back
// buffer into shared memory and handing it to the server costs about what the window system's own swap
// does. Rows of the back buffer run top-down as the X image's do, so nothing turns over on the way.
//
// Only the X libraries the video driver already loaded are used: no window of another system, no remote
// server (no shared memory there), no other pixel layout than 32-bit words 0x00RRGGBB in the machine's
// byte order, the words OpenGL's swap puts into the window. Anything else presents through OpenGL as before.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "port/gl_device_impl.h"

namespace {

// The X functions used here, from the libraries already in the process.
struct XFunctions {
    decltype(&XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype(&XCreateGC) createGC = nullptr;
    decltype(&XFreeGC) freeGC = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;
    decltype(&XShmQueryExtension) shmQueryExtension = nullptr;
    decltype(&XShmCreateImage) shmCreateImage = nullptr;
    decltype(&XShmAttach) shmAttach = nullptr;
    decltype(&XShmDetach) shmDetach = nullptr;
    decltype(&XShmPutImage) shmPutImage = nullptr;
};

template <typename F>
bool Find(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

// Null unless both libraries are loaded already and hold every function.
const XFunctions* LoadedXFunctions() {
    static const XFunctions* loaded = [] () -> const XFunctions* {
        static XFunctions f;
        void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        void* xext = dlopen("libXext.so.6", RTLD_LAZY | RTLD_NOLOAD);
        const bool ok = x11 && xext && Find(x11, "XGetWindowAttributes", f.getWindowAttributes) &&
                        Find(x11, "XCreateGC", f.createGC) && Find(x11, "XFreeGC", f.freeGC) &&
                        Find(x11, "XSync", f.sync) && Find(x11, "XFlush", f.flush) &&
                        Find(x11, "XSetErrorHandler", f.setErrorHandler) &&
                        Find(xext, "XShmQueryExtension", f.shmQueryExtension) &&
                        Find(xext, "XShmCreateImage", f.shmCreateImage) && Find(xext, "XShmAttach", f.shmAttach) &&
                        Find(xext, "XShmDetach", f.shmDetach) && Find(xext, "XShmPutImage", f.shmPutImage);
        // The handles stay open: the addresses must outlive a video driver that lets go of the libraries.
        if (!ok) {
            if (xext) dlclose(xext);
            if (x11) dlclose(x11);
        }
        return ok ? &f : nullptr;
    }();
    return loaded;
}

// Set by the error handler in force while the server is asked to attach the shared memory.
bool g_AttachFailed = false;
int NoteAttachError(Display*, XErrorEvent*) {
    g_AttachFailed = true;
    return 0;
}

}  // namespace

struct GLWindowImage {
    const XFunctions* x = nullptr;
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
    bool pending = false;  // a put the server may still be reading
    int32_t width = 0, height = 0;
};

namespace {

void FreeImage(GLWindowImage& w) {
    if (w.attached) {
        w.x->sync(w.display, False);
        w.x->shmDetach(w.display, &w.segment);
        w.x->sync(w.display, False);
    }
    if (w.image) {
        w.image->data = nullptr;  // the shared memory is not the image's own
        w.image->f.destroy_image(w.image);
    }
    if (w.segment.shmaddr && w.segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(w.segment.shmaddr);
    w.image = nullptr;
    w.segment = XShmSegmentInfo{};
    w.attached = w.pending = false;
    w.width = w.height = 0;
}

// An image of the back buffer's size in memory the server has attached; false when the window cannot take one.
bool MakeImage(GLWindowImage& w, int32_t width, int32_t height) {
    XWindowAttributes attributes;
    if (!w.x->getWindowAttributes(w.display, w.window, &attributes)) return false;
    const Visual* visual = attributes.visual;
    // The words go through the window's colour map as OpenGL's swap would put them (a direct-colour window's
    // map is the one its maker set).
    if (attributes.depth != 24 || !visual || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
        visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        return false;
    }
    w.image = w.x->shmCreateImage(w.display, attributes.visual, 24, ZPixmap, nullptr, &w.segment,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    const uint16_t one = 1;
    const bool littleEndian = *reinterpret_cast<const uint8_t*>(&one) == 1;
    if (!w.image || w.image->bits_per_pixel != 32 || w.image->byte_order != (littleEndian ? LSBFirst : MSBFirst) ||
        w.image->bytes_per_line != width * 4) {
        return false;
    }
    w.segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(w.image->bytes_per_line) * static_cast<size_t>(height),
                             IPC_CREAT | 0600);
    if (w.segment.shmid < 0) return false;
    w.segment.shmaddr = static_cast<char*>(shmat(w.segment.shmid, nullptr, 0));
    if (w.segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(w.segment.shmid, IPC_RMID, nullptr);
        return false;
    }
    w.image->data = w.segment.shmaddr;
    w.segment.readOnly = False;
    // A server that cannot reach the memory answers with an error, caught here instead of ending the process.
    w.x->sync(w.display, False);
    g_AttachFailed = false;
    auto previous = w.x->setErrorHandler(NoteAttachError);
    const bool asked = w.x->shmAttach(w.display, &w.segment) != 0;
    w.x->sync(w.display, False);
    w.x->setErrorHandler(previous);
    // Marked for removal now: the segment goes when both sides let go of it, also when the process ends.
    shmctl(w.segment.shmid, IPC_RMID, nullptr);
    w.attached = asked && !g_AttachFailed;
    if (!w.attached) return false;
    w.width = width;
    w.height = height;
    return true;
}

// The window's display, window and drawing context; false when it is no X window or X lacks something.
bool Open(GLDevice* d, GLWindowImage& w) {
    w.x = LoadedXFunctions();
    if (!w.x) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(d->sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    w.display = info.info.x11.display;
    w.window = info.info.x11.window;
    if (!w.display || !w.window || !w.x->shmQueryExtension(w.display)) return false;
    w.gc = w.x->createGC(w.display, w.window, 0, nullptr);
    return w.gc != nullptr;
}

}  // namespace

bool GLWindowImage_Present(GLDevice* d, GLuint readFramebuffer) {
    if (d->windowImageRefused) return false;
    const int32_t width = d->params.backBufferWidth, height = d->params.backBufferHeight;
    if (!d->windowImage) {
        d->windowImage = new GLWindowImage;
        if (!Open(d, *d->windowImage)) {
            GLWindowImage_Destroy(d);
            d->windowImageRefused = true;
            return false;
        }
    }
    GLWindowImage& w = *d->windowImage;
    if (w.width != width || w.height != height) {
        FreeImage(w);
        if (!MakeImage(w, width, height)) {
            GLWindowImage_Destroy(d);
            d->windowImageRefused = true;
            return false;
        }
    }
    // The server has finished reading the last frame out of the memory once it answers.
    if (w.pending) w.x->sync(w.display, False);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, w.image->data);
    w.x->shmPutImage(w.display, w.window, w.gc, w.image, 0, 0, 0, 0, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), False);
    w.x->flush(w.display);
    w.pending = true;
    d->dirty |= gl_dirty::kTargets;
    return true;
}

void GLWindowImage_Destroy(GLDevice* d) {
    GLWindowImage* w = d->windowImage;
    if (!w) return;
    if (w->x) {
        FreeImage(*w);
        if (w->gc) w->x->freeGC(w->display, w->gc);
    }
    delete w;
    d->windowImage = nullptr;
}
