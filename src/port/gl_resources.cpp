// Objects of the OpenGL device: the back buffer, render targets, textures, vertex buffers and
// declarations, and pixel transfers between them.
#include <cstring>
#include <utility>

#include "port/gl_device_impl.h"

// Without multisampling the colour lives in a texture, which GLBackBuffer_Take can trade with a
// render target; with it, colour is a renderbuffer and a second framebuffer receives the resolved
// pixels. On a false return the objects made so far stay in the device for GLBackBuffer_Destroy to
// free. Destroy must also run before a rebuild, since the names here are overwritten.
bool GLBackBuffer_Build(GLDevice* d) {
    int32_t w = d->params.backBufferWidth, h = d->params.backBufferHeight;
    if (w < 1 || h < 1 || w > d->caps.maxTextureWidth || h > d->caps.maxTextureHeight) return false;
    int32_t samples = d->params.multisample;
    // The count itself is the bit tested: with a mask of 6, 4 samples are kept, while 8 & 6 is 0
    // and falls back to single sampling.
    if (samples < 2 || !(d->caps.multisampleMask & static_cast<uint32_t>(samples))) samples = 0;
    glGenFramebuffers(1, &d->backFbo);
    glGenRenderbuffers(1, &d->backDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, d->backDepth);
    // A sample count of 0 makes ordinary storage, so one call serves both kinds of back buffer.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, d->backFbo);
    if (samples) {
        glGenRenderbuffers(1, &d->backColour);
        glBindRenderbuffer(GL_RENDERBUFFER, d->backColour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d->backColour);
    } else {
        // Eight bits a channel stored as the render targets are (see GLDevice_CreateTexture): copies between
        // them and reads in that order move bytes as they are.
        glGenTextures(1, &d->backColourTexture);
        glBindTexture(GL_TEXTURE_2D, d->backColourTexture);
        // The texture has a single level. Left at the default maximum, the default mipmapping
        // filter would find levels missing and treat it as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, kGLTargetFormat, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d->backColourTexture, 0);
        // Making the texture displaced whatever was bound on the active unit.
        d->dirty |= gl_dirty::kTextures;
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, d->backDepth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Multisampled pixels cannot be read back directly, so they need a single-sampled copy to be
    // read from. It has colour alone; depth is not resolved.
    if (ok && samples) {
        glGenFramebuffers(1, &d->resolveFbo);
        glGenRenderbuffers(1, &d->resolveColour);
        glBindRenderbuffer(GL_RENDERBUFFER, d->resolveColour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, d->resolveFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d->resolveColour);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    d->dirty |= gl_dirty::kTargets;
    return ok;
}

// Each name is tested before it is deleted, so a back buffer that was only partly built can be
// torn down too.
void GLBackBuffer_Destroy(GLDevice* d) {
    // The target the back buffer holds gets its pixels first; a context dropped takes every texture with it.
    if (d->context) GLBackBuffer_Settle(d);
    d->backHolds = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (d->backFbo) glDeleteFramebuffers(1, &d->backFbo);
    if (d->backColour) glDeleteRenderbuffers(1, &d->backColour);
    if (d->backColourTexture) glDeleteTextures(1, &d->backColourTexture);
    d->backColourTexture = 0;
    if (d->backDepth) glDeleteRenderbuffers(1, &d->backDepth);
    if (d->resolveFbo) glDeleteFramebuffers(1, &d->resolveFbo);
    if (d->resolveColour) glDeleteRenderbuffers(1, &d->resolveColour);
    // Zeroed names make a second call harmless, and a zero resolveFbo tells
    // GLBackBuffer_ReadFramebuffer that there is nothing to resolve.
    d->backFbo = d->backColour = d->backDepth = d->resolveFbo = d->resolveColour = 0;
}

// Returns the framebuffer to read the back buffer from, without leaving it bound for reading. In
// the multisampled case both the read and the draw binding are changed, so a caller binds its own
// framebuffers after this call.
GLuint GLBackBuffer_ReadFramebuffer(GLDevice* d) {
    if (!d->resolveFbo) return d->backFbo;
    int32_t w = d->params.backBufferWidth, h = d->params.backBufferHeight;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d->backFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->resolveFbo);
    // The scissor test applies to blits too and would leave part of the resolved image stale.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    d->dirty |= gl_dirty::kTargets;
    return d->resolveFbo;
}

namespace {

// Swaps names and moves no pixels. This works because the callers trade textures of equal size and
// the same kGLTargetFormat storage. The framebuffer has to be pointed at the new name, or it would
// go on drawing into the storage just given away.
void TradeColour(GLDevice* d, GLTexture* t) {
    std::swap(d->backColourTexture, t->texture);
    glBindFramebuffer(GL_FRAMEBUFFER, d->backFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d->backColourTexture, 0);
    // Stages and targets that name the texture are bound again by name.
    d->dirty |= gl_dirty::kTargets | gl_dirty::kTextures;
}

}  // namespace

// Stands in for a copy of the whole target. If the back buffer is texture 5 and the target is 9,
// afterwards the back buffer is 9, the target names 5, and backHolds says that the target's pixels
// are in the back buffer. Until GLBackBuffer_Settle or GLBackBuffer_GiveBack runs, the target's
// own texture holds old back buffer content. A multisampled back buffer has no colour texture and
// is refused.
bool GLBackBuffer_Take(GLDevice* d, GLTexture* t) {
    if (!d->backColourTexture || !t || !t->renderTarget || t->width != d->params.backBufferWidth ||
        t->height != d->params.backBufferHeight) {
        return false;
    }
    // Neither has changed since the last trade with it: both hold its pixels already.
    if (d->backHolds == t) return true;
    // A target held from an earlier trade has its pixels only in the back buffer, so it gets them
    // before that storage changes hands.
    GLBackBuffer_Settle(d);
    TradeColour(d, t);
    d->backHolds = t;
    return true;
}

// Ends a trade by copying the back buffer into the held target's present texture; the back buffer
// keeps its pixels, and both are then independent. It has to run before either one is changed.
void GLBackBuffer_Settle(GLDevice* d) {
    GLTexture* t = d->backHolds;
    if (!t) return;
    d->backHolds = nullptr;
    const int32_t w = t->width, h = t->height;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d->backFbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->drawFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
    // The scratch framebuffer is used with colour alone, so a depth buffer of another size or
    // sample count cannot get in the way.
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    d->dirty |= gl_dirty::kTargets | gl_dirty::kColourMask;
}

// Ends a trade without a copy by swapping the names back. The target gets its pixels again, and
// the back buffer returns to what it held before the trade, so this suits a caller that no longer
// needs the back buffer's image. Anything drawn into the back buffer since the trade would go to
// the target.
void GLBackBuffer_GiveBack(GLDevice* d) {
    GLTexture* t = d->backHolds;
    if (!t) return;
    d->backHolds = nullptr;
    TradeColour(d, t);
}

// True when target 0 is the back buffer, at least one further target is set, and the back buffer's
// colour is a texture that can be attached next to them.
bool GLTargets_BesideBackBuffer(const GLDevice* d) {
    if (d->targets[0] || !d->backColourTexture) return false;
    for (int i = 1; i < kGLMaxTargets; ++i) {
        if (d->targets[i]) return true;
    }
    return false;
}

void GLTargets_Apply(GLDevice* d) {
    // Targets 1 to 3 beside the back buffer draw together with its colour texture and depth-stencil. A
    // multisampled back buffer cannot be drawn together with them: they wait for a target 0 of their own.
    const bool besideBack = GLTargets_BesideBackBuffer(d);
    // This also catches further targets set beside a multisampled back buffer: they are left out
    // and drawing goes to the back buffer alone.
    if (!d->targets[0] && !besideBack) {
        glBindFramebuffer(GL_FRAMEBUFFER, d->backFbo);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        d->dirty &= ~gl_dirty::kTargets;
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, d->targetFbo);
    GLenum buffers[kGLMaxTargets];
    int count = 0;
    for (int i = 0; i < kGLMaxTargets; ++i) {
        GLTexture* t = d->targets[i];
        // An unused slot attaches texture 0, which removes what an earlier call left there.
        GLuint texture = t ? t->texture : (i == 0 && besideBack ? d->backColourTexture : 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, texture, 0);
        buffers[i] = texture ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        // The count runs to the last slot in use, with GL_NONE in the gaps, so that shader output
        // i still reaches target i: targets 0 and 2 give a count of 3.
        if (texture) count = i + 1;
    }
    glDrawBuffers(count, buffers);
    // The depth-stencil of the back buffer goes with the targets when it is at least as large (always with the
    // back buffer's own colour).
    GLTexture* first = d->targets[0];
    // When besideBack is false, first cannot be null, because the early return above took that
    // case. A nonzero resolveFbo means that the depth buffer is multisampled and cannot be
    // combined with a single-sampled target. With a 640 x 480 back buffer, a 512 x 512 target gets
    // no depth, as 512 exceeds 480.
    bool depth = besideBack || (d->depthStencilEnabled && !d->resolveFbo && first->width <= d->params.backBufferWidth &&
                                first->height <= d->params.backBufferHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth ? d->backDepth : 0);
    d->dirty &= ~gl_dirty::kTargets;
}

// --- textures ---

GLTexture* GLDevice_CreateTexture(GLDevice* d, int32_t width, int32_t height, bool renderTarget) {
    // The device is woken before the size is compared, so the limits are read only once that has
    // succeeded.
    if (!GLDevice_Wake(d) || width < 1 || height < 1 || width > d->caps.maxTextureWidth || height > d->caps.maxTextureHeight) {
        return nullptr;
    }
    auto* t = new GLTexture;
    t->device = d;
    t->width = width;
    t->height = height;
    t->renderTarget = renderTarget;
    glGenTextures(1, &t->texture);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Allocates without data; a texture that is no render target has undefined pixels until
    // GLTexture_Write fills them.
    glTexImage2D(GL_TEXTURE_2D, 0, renderTarget ? kGLTargetFormat : GL_RGBA8, width, height, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    if (renderTarget) {
        // New targets start transparent black rather than undefined.
        glBindFramebuffer(GL_FRAMEBUFFER, d->drawFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
        // Clearing obeys both the scissor and the colour mask, so both are opened first to reach
        // every pixel and channel.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Detached again because deleting a texture does not remove it from a framebuffer that is
        // not bound at the time, and the scratch framebuffer would keep its storage alive.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        d->dirty |= gl_dirty::kTargets | gl_dirty::kColourMask;
    }
    d->dirty |= gl_dirty::kTextures;
    return t;
}

// Takes the texture out of each stage and target that names it before it is freed, so the device
// keeps no pointer to it.
void GLTexture_Release(GLTexture* t) {
    if (!t) return;
    GLDevice* d = t->device;
    for (GLTexture*& stage : d->textures) {
        if (stage == t) stage = nullptr;
    }
    for (GLTexture*& target : d->targets) {
        if (target == t) target = nullptr;
    }
    // No copy is needed here: after a trade the back buffer owns the storage with the pixels, and
    // the name deleted below is the one it gave away.
    if (d->backHolds == t) d->backHolds = nullptr;
    glDeleteTextures(1, &t->texture);
    // The uniforms are included because losing the texture of stage 0 changes the texture mode.
    d->dirty |= gl_dirty::kTextures | gl_dirty::kTargets | gl_dirty::kUniforms;
    delete t;
}

// The three queries accept null and answer 0 or false.
int32_t GLTexture_Width(const GLTexture* t) { return t ? t->width : 0; }
int32_t GLTexture_Height(const GLTexture* t) { return t ? t->height : 0; }
bool GLTexture_IsRenderTarget(const GLTexture* t) { return t && t->renderTarget; }

// A rectangle that reaches outside the texture is refused whole, not clipped. The pitch is in
// bytes and must be a multiple of 4, because GL takes the row length in pixels: a pitch of 256 is
// 64 pixels, enough for any width up to 64.
bool GLTexture_Write(GLTexture* t, int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels,
                     int32_t pitch) {
    if (!t || !pixels || width < 1 || height < 1 || x < 0 || y < 0 || x + width > t->width ||
        y + height > t->height || pitch < width * 4 || pitch % 4 != 0) {
        return false;
    }
    // The held pixels are copied in first; otherwise a later settle would write the old image over
    // the new pixels.
    if (t->device->backHolds == t) GLBackBuffer_Settle(t->device);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    // The row length is global state, and uploads elsewhere that expect tightly packed rows would
    // read wrong addresses if it stayed set.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    t->device->dirty |= gl_dirty::kTextures;
    return true;
}

void GLDevice_SetTexture(GLDevice* d, uint32_t stage, GLTexture* t) {
    if (!d || stage >= kGLMaxStages) return;
    // Counted before the early returns, so calls that change nothing are included.
    ++d->stats.textureSets;
    if (d->textures[stage] == t) return;
    // Only a made device has textures; one not made yet binds nothing.
    if (!d->context) return;
    bool hadTexture = d->textures[stage] != nullptr;
    d->textures[stage] = t;
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, t ? t->texture : 0);
    // Unit 0 is made active again because the other functions here bind textures without choosing
    // a unit.
    glActiveTexture(GL_TEXTURE0);
    // Swapping one texture for another leaves the texture mode as it was; just gaining or losing
    // one on stage 0 changes it.
    if (stage == 0 && hadTexture != (t != nullptr)) d->dirty |= gl_dirty::kUniforms;
}

GLTexture* GLDevice_GetTexture(GLDevice* d, uint32_t stage) {
    return d && stage < kGLMaxStages ? d->textures[stage] : nullptr;
}

bool GLDevice_SetRenderTarget(GLDevice* d, uint32_t index, GLTexture* t) {
    if (!d) return false;
    // A device not made yet has no targets: the back buffer alone can be chosen (target 0 to none).
    if (!d->context && !t && index != 0) return false;
    // The device's own limit can be read only once there is a context; before that, the check
    // above lets through no empty target but 0.
    if (d->context && index >= static_cast<uint32_t>(d->caps.numSimultaneousRTs)) return false;
    if (t && !t->renderTarget) return false;
    // Target 0 back to the back buffer lets go of the others; targets 1 to 3 can be set beside either.
    if (index == 0 && !t) {
        for (GLTexture*& target : d->targets) target = nullptr;
    }
    d->targets[index] = t;
    d->dirty |= gl_dirty::kTargets;
    // A new target 0 resets the viewport to its full size with depth 0 to 1, so a caller that
    // wants another viewport sets it afterwards. Setting a further target leaves the viewport
    // alone.
    if (index == 0) {
        int32_t w = 0, h = 0;
        GLDevice_GetTargetSize(d, w, h);
        GLDevice_SetViewport(d, {0, 0, w, h, 0.0f, 1.0f});
    }
    return true;
}

GLTexture* GLDevice_GetRenderTarget(GLDevice* d, uint32_t index) {
    return d && index < kGLMaxTargets ? d->targets[index] : nullptr;
}

// Takes effect when GLTargets_Apply next runs, and matters there for a target 0 other than the
// back buffer.
void GLDevice_SetDepthStencilEnabled(GLDevice* d, bool enabled) {
    if (!d || d->depthStencilEnabled == enabled) return;
    d->depthStencilEnabled = enabled;
    d->dirty |= gl_dirty::kTargets;
}

// Target 0 decides the size, or the back buffer when none is set; further targets are not
// considered.
void GLDevice_GetTargetSize(GLDevice* d, int32_t& width, int32_t& height) {
    if (d->targets[0]) {
        width = d->targets[0]->width;
        height = d->targets[0]->height;
    } else {
        width = d->params.backBufferWidth;
        height = d->params.backBufferHeight;
    }
}

namespace {

// Binds the source's framebuffer for reading; false for an unusable source.
bool BindSource(GLDevice* d, GLTexture* source, GLenum binding, GLuint scratch, int32_t& w, int32_t& h) {
    // A null source is the back buffer. Reading may go through the resolved copy, while drawing
    // goes to the back buffer itself.
    if (!source) {
        glBindFramebuffer(binding, binding == GL_READ_FRAMEBUFFER ? GLBackBuffer_ReadFramebuffer(d) : d->backFbo);
        w = d->params.backBufferWidth;
        h = d->params.backBufferHeight;
        return true;
    }
    glBindFramebuffer(binding, scratch);
    glFramebufferTexture2D(binding, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source->texture, 0);
    glFramebufferRenderbuffer(binding, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    w = source->width;
    h = source->height;
    return glCheckFramebufferStatus(binding) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

// Rows are written without gaps, so out needs width * height * 4 bytes, four per pixel in the
// order blue, green, red, alpha.
bool GLDevice_ReadPixels(GLDevice* d, GLTexture* source, int32_t x, int32_t y, int32_t width, int32_t height,
                         void* out) {
    if (!d || !out || width < 1 || height < 1 || x < 0 || y < 0 || !GLDevice_Wake(d)) return false;
    // The held target's own texture is out of date until it is settled. Reading the back buffer
    // needs no such step, since it has the pixels.
    if (source && source == d->backHolds) GLBackBuffer_Settle(d);
    int32_t sw = 0, sh = 0;
    bool ok = BindSource(d, source, GL_READ_FRAMEBUFFER, d->readFbo, sw, sh);
    // The size is known only after the source is bound. A rectangle that does not fit is refused
    // and out stays untouched.
    if (ok && x + width <= sw && y + height <= sh) {
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        // Row 0 is the top row in every target, so rows arrive top row first.
        glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
    } else {
        ok = false;
    }
    d->dirty |= gl_dirty::kTargets;
    return ok;
}

// Null stands for the back buffer on either side, so equal arguments, two nulls included, are
// refused. Rectangles are left, top, right, bottom, with the right and bottom edges exclusive.
bool GLDevice_StretchRect(GLDevice* d, GLTexture* source, const int32_t s[4], GLTexture* dest, const int32_t t[4],
                          bool linear) {
    if (!d || source == dest || !GLDevice_Wake(d)) return false;
    const int32_t bw = d->params.backBufferWidth, bh = d->params.backBufferHeight;
    auto whole = [&](const int32_t r[4]) { return r[0] == 0 && r[1] == 0 && r[2] == bw && r[3] == bh; };
    // A whole target onto the whole back buffer at one to one: the back buffer takes the target's storage.
    if (source && !dest && whole(s) && whole(t) && GLBackBuffer_Take(d, source)) return true;
    // Settles when the back buffer is about to be overwritten or when the held target takes part.
    // A copy from the back buffer into some other target leaves the trade in place, as it changes
    // neither of the two.
    if (d->backHolds && (!dest || source == d->backHolds || dest == d->backHolds)) GLBackBuffer_Settle(d);
    int32_t sw = 0, sh = 0, dw = 0, dh = 0;
    // The read side is bound first because resolving a multisampled back buffer changes the draw
    // binding too, and would undo a destination bound earlier.
    bool ok = BindSource(d, source, GL_READ_FRAMEBUFFER, d->readFbo, sw, sh);
    if (ok && dest) ok = BindSource(d, dest, GL_DRAW_FRAMEBUFFER, d->drawFbo, dw, dh);
    else if (ok) ok = BindSource(d, nullptr, GL_DRAW_FRAMEBUFFER, 0, dw, dh);
    auto inside = [](const int32_t r[4], int32_t w, int32_t h) {
        // Refuses empty and mirrored rectangles as well as those outside; 0, 0, 64, 64 just fits a
        // 64 x 64 surface.
        return r[0] >= 0 && r[1] >= 0 && r[2] > r[0] && r[3] > r[1] && r[2] <= w && r[3] <= h;
    };
    if (ok && inside(s, sw, sh) && inside(t, dw, dh)) {
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        if (dest) glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glBlitFramebuffer(s[0], s[1], s[2], s[3], t[0], t[1], t[2], t[3], GL_COLOR_BUFFER_BIT,
                          linear ? GL_LINEAR : GL_NEAREST);
    } else {
        ok = false;
    }
    d->dirty |= gl_dirty::kTargets | gl_dirty::kColourMask;
    return ok;
}

// --- vertex buffers ---

GLVertexBuffer* GLDevice_CreateVertexBuffer(GLDevice* d, uint32_t length, uint32_t usage, uint32_t fvf) {
    if (length == 0 || !GLDevice_Wake(d)) return nullptr;
    auto* b = new GLVertexBuffer;
    b->device = d;
    b->length = length;
    b->usage = usage;
    b->fvf = fvf;
    // This copy in system memory is what GLVertexBuffer_Lock hands out. It starts as zeros, while
    // the GL buffer's bytes are undefined until an unlock uploads something.
    b->system.assign(length, 0);
    glGenBuffers(1, &b->buffer);
    glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
    glBufferData(GL_ARRAY_BUFFER, length, nullptr, (usage & gl_usage::kDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    // The array buffer binding was just changed, so the record of what is bound no longer holds.
    d->boundBuffer = 0;
    return b;
}

void GLVertexBuffer_Release(GLVertexBuffer* b) {
    if (!b) return;
    GLDevice* d = b->device;
    if (d->streamSource == b) d->streamSource = nullptr;
    glDeleteBuffers(1, &b->buffer);
    // GL may give a deleted name to the next buffer, which a stale record would then take for one
    // already bound.
    d->boundBuffer = 0;
    delete b;
}

uint32_t GLVertexBuffer_Length(const GLVertexBuffer* b) { return b ? b->length : 0; }
bool GLVertexBuffer_IsLocked(const GLVertexBuffer* b) { return b && b->locked; }

// Hands out system memory and makes no GL call; the upload happens at unlock. A buffer has one
// lock at a time. The offset is checked first so that the subtraction below cannot wrap. With
// length 100 and offset 40, a size of 0 or of 80 both become 60.
void* GLVertexBuffer_Lock(GLVertexBuffer* b, uint32_t offset, uint32_t size, uint32_t flags) {
    if (!b || b->locked || offset > b->length) return nullptr;
    if (size == 0 || size > b->length - offset) size = b->length - offset;
    b->locked = true;
    b->lockOffset = offset;
    b->lockSize = size;
    b->lockFlags = flags;
    return b->system.data() + offset;
}

// Uploads the first written bytes of the locked range, counted from the lock's offset. Bytes the
// caller changed beyond that stay in system memory and do not reach GL.
void GLVertexBuffer_UnlockWritten(GLVertexBuffer* b, uint32_t written) {
    if (!b || !b->locked) return;
    b->locked = false;
    if (b->lockFlags & gl_lock::kReadOnly) return;
    if (written > b->lockSize) written = b->lockSize;
    glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
    b->device->boundBuffer = 0;
    GLenum hint = (b->usage & gl_usage::kDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    if (b->lockFlags & gl_lock::kDiscard) {
        // Fresh storage: earlier draws keep theirs, so nothing waits.
        glBufferData(GL_ARRAY_BUFFER, b->length, nullptr, hint);
    }
    // Checked after the discard, so a discarding lock gets fresh storage even when nothing was
    // written.
    if (written == 0) return;
    const uint8_t* from = b->system.data() + b->lockOffset;
    if (b->lockFlags & (gl_lock::kNoOverwrite | gl_lock::kDiscard)) {
        // Mapping without synchronization does not wait for earlier draws. With kDiscard the
        // storage is new; with kNoOverwrite the caller must keep off bytes that queued draws still
        // read. If mapping fails, the plain upload below takes over.
        void* to = glMapBufferRange(GL_ARRAY_BUFFER, b->lockOffset, written,
                                    GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (to) {
            memcpy(to, from, written);
            glUnmapBuffer(GL_ARRAY_BUFFER);
            return;
        }
    }
    // Here GL keeps the order itself: draws issued earlier still see the old bytes.
    glBufferSubData(GL_ARRAY_BUFFER, b->lockOffset, written, from);
}

// Uploads the whole locked range, for callers that do not say how much they wrote.
void GLVertexBuffer_Unlock(GLVertexBuffer* b) {
    if (b) GLVertexBuffer_UnlockWritten(b, b->lockSize);
}

GLVertexDecl* GLDevice_CreateVertexDeclaration(GLDevice* d, const GLVertexElement* elements, int32_t count) {
    if (!d || !elements || count < 1 || count > kGLMaxElements) return nullptr;
    auto* decl = new GLVertexDecl;
    decl->device = d;
    // The elements are copied, so the caller's array need not outlive the call; the count was
    // checked because the destination has a fixed size.
    memcpy(decl->elements, elements, sizeof(GLVertexElement) * static_cast<size_t>(count));
    decl->count = count;
    ++d->declVersion;
    return decl;
}

void GLVertexDecl_Release(GLVertexDecl* decl) {
    if (!decl) return;
    GLDevice* d = decl->device;
    // Nothing may keep drawing with a freed declaration.
    if (d->declaration == decl) d->declaration = nullptr;
    // A later declaration can be allocated at the same address, and a pointer left here would then
    // match it by mistake.
    if (d->boundDecl == decl) d->boundDecl = nullptr;
    delete decl;
}
