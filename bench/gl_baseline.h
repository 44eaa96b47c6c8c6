// A minimal hand-written OpenGL 3.3 batcher that the drawing benchmarks measure the engine against: one
// program, one vertex buffer streamed per flush, one white texture, alpha blending, no state tracking.
#pragma once
// glcorearb.h declares the GL functions as linkable prototypes only if this is defined before the
// include; without it the direct gl calls below do not compile.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "port/window.h"

// The attribute pointers in the constructor rely on this 24-byte layout: position at offset 0,
// colour at 12, texture coordinates at 16. Reordering or adding fields means changing those
// offsets too.
struct BaselineVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The constructor leaves its program, buffers, texture and blending bound in its own context, and
// later calls rebind nothing. That context must therefore be current whenever AddQuad or Flush
// runs.
struct Baseline {
    static constexpr size_t kMaxVertices = 65536;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0, vao = 0, vbo = 0, texture = 0;
    std::vector<BaselineVertex> vertices;

    // A window of size x size pixels and a white texture of the given size.
    Baseline(int size, int textureWidth, int textureHeight) {
        PortWindowDesc desc;
        desc.clientWidth = desc.clientHeight = size;
        window = PortWindow_Sdl(PortWindow_Create(desc));
        context = SDL_GL_CreateContext(window);
        SDL_GL_MakeCurrent(window, context);
        const char* vs =
            "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec4 c; layout(location=2) in vec2 t;"
            "uniform vec2 s; out vec4 vc; out vec2 vt;"
            "void main(){ gl_Position = vec4(p.x*s.x-1.0, 1.0-p.y*s.y, 0.0, 1.0); vc=c; vt=t; }";
        const char* fs =
            "#version 330 core\nin vec4 vc; in vec2 vt; uniform sampler2D tex; out vec4 o;"
            "void main(){ o = vc * texture(tex, vt); }";
        GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(v, 1, &vs, nullptr);
        glShaderSource(f, 1, &fs, nullptr);
        glCompileShader(v);
        glCompileShader(f);
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glLinkProgram(program);
        glUseProgram(program);
        // With size 256 the scale is 2/256, so x = 0 maps to -1 and x = 256 to 1; the shader flips
        // y to put pixel row 0 at the top.
        glUniform2f(glGetUniformLocation(program, "s"), 2.0f / static_cast<float>(size), 2.0f / static_cast<float>(size));
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(BaselineVertex), nullptr);
        // GL_BGRA reads a little-endian 0xAARRGGBB word in the right channel order, and it
        // requires normalised bytes.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BaselineVertex), reinterpret_cast<void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(BaselineVertex), reinterpret_cast<void*>(16));
        for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        std::vector<uint32_t> white(static_cast<size_t>(textureWidth) * static_cast<size_t>(textureHeight), 0xFFFFFFFFu);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureWidth, textureHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, white.data());
        // Only level 0 is uploaded; the default minifying filter expects mipmaps and would leave
        // the texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        vertices.reserve(kMaxVertices);
    }

    // Six vertices of a quad at the end of the batch, flushing first when it is full.
    BaselineVertex* AddQuad() {
        // 10,922 quads fill 65,532 vertices; the next would need 65,538, so it triggers the flush.
        if (vertices.size() + 6 > kMaxVertices) Flush();
        const size_t at = vertices.size();
        vertices.resize(at + 6);
        // The pointer holds only until the next AddQuad or Flush, so fill all six vertices first.
        return vertices.data() + at;
    }

    // Callers must flush once after their last quad, or the partial batch is never drawn.
    void Flush() {
        if (vertices.empty()) return;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(BaselineVertex)),
                     vertices.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        vertices.clear();
    }
};
