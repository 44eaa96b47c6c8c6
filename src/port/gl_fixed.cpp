// The built-in programs that stand in for fixed-function drawing: transform, lighting, texture
// stage 0, alpha test and fog, with the clip-space conversions every target needs; one program per
// combination of those states, built when first drawn with and kept.
//
// Choosing the program by state keeps every fragment free of branches on per-draw state. The per-fragment
// reference program stands in when a variant fails to build, and is what the tests compare the variants
// against.
#include <cstdio>
#include <cstring>
#include <string>

#include "port/gl_device_impl.h"

namespace {

// The text does not compile alone: BuildOne puts the version line, the optional LIGHTING define
// and the meaning of COLOUR_OUT in front of it. The fog distance is taken before depth is
// remapped, so it sees depth as the projection made it; moving that line below the remap would
// change depth fog. Type 3 lights use their direction and no attenuation, and other nonzero types
// are lit from their position. A lit vertex keeps the alpha of its own colour.
const char* kVertexSource = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColour;
layout(location = 3) in vec2 aUV;
// Matrices arrive as row-major arrays; GLSL sees their transposes, so M^T * v is the row vector v x M.
uniform mat4 uWVP;
uniform mat4 uWorld;
uniform vec2 uPixelFix;
uniform int uLighting;
uniform vec4 uAmbient;
uniform vec4 uMatAmbient;
uniform vec4 uMatEmissive;
uniform int uLightType[8];
uniform vec4 uLightDiffuse[8];
uniform vec3 uLightPos[8];
uniform vec3 uLightDir[8];
uniform vec4 uLightAtt[8];
uniform int uFogUseW;
COLOUR_OUT vec4 vColour;
out vec2 vUV;
out float vFogDist;
void main() {
    vec4 p = uWVP * vec4(aPos, 1.0);
    vec4 c = aColour;
#ifdef LIGHTING
    if (uLighting != 0) {
        vec3 wp = (uWorld * vec4(aPos, 1.0)).xyz;
        vec3 n = mat3(uWorld) * aNormal;
        float len = length(n);
        if (len > 0.0) n /= len;
        vec3 lit = uMatEmissive.rgb + uAmbient.rgb * uMatAmbient.rgb;
        for (int i = 0; i < 8; ++i) {
            if (uLightType[i] == 0) continue;
            vec3 l;
            float att = 1.0;
            if (uLightType[i] == 3) {
                l = -uLightDir[i];
            } else {
                l = uLightPos[i] - wp;
                float d = length(l);
                if (d > uLightAtt[i].w) continue;
                att = 1.0 / max(uLightAtt[i].x + uLightAtt[i].y * d + uLightAtt[i].z * d * d, 1e-6);
            }
            float ll = length(l);
            if (ll > 0.0) l /= ll;
            lit += aColour.rgb * uLightDiffuse[i].rgb * max(dot(n, l), 0.0) * att;
        }
        c = vec4(clamp(lit, 0.0, 1.0), aColour.a);
    }
#endif
    vColour = c;
    vUV = aUV;
    vFogDist = uFogUseW != 0 ? p.w : p.z / p.w;
    // Clip depth 0..w becomes -w..w; y turns so that row 0 of every target is the top row; pixel
    // centres move from integer to half-integer positions.
    p.z = 2.0 * p.z - p.w;
    p.y = -p.y;
    p.xy += uPixelFix * p.w;
    gl_Position = p;
}
)";

// The reference program decides texture mode, alpha test and fog per fragment from uniforms; it
// draws when a state's own program cannot be built, and tests compare the two.
const char* kFragmentSource = R"(
COLOUR_IN vec4 vColour;
in vec2 vUV;
in float vFogDist;
uniform sampler2D uTexture;
uniform int uTexMode;
uniform int uAlphaFunc;
uniform float uAlphaRef;
uniform int uFogMode;
uniform float uFogStart;
uniform float uFogEnd;
uniform float uFogDensity;
uniform vec3 uFogColour;
out vec4 oColour;
void main() {
    vec4 c = vColour;
    if (uTexMode == 1) c *= texture(uTexture, vUV);
    else if (uTexMode == 2) c = texture(uTexture, vUV);
    if (uAlphaFunc != 0) {
        float a = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5);
        bool pass = true;
        if (uAlphaFunc == 1) pass = false;
        else if (uAlphaFunc == 2) pass = a < uAlphaRef;
        else if (uAlphaFunc == 3) pass = a == uAlphaRef;
        else if (uAlphaFunc == 4) pass = a <= uAlphaRef;
        else if (uAlphaFunc == 5) pass = a > uAlphaRef;
        else if (uAlphaFunc == 6) pass = a != uAlphaRef;
        else if (uAlphaFunc == 7) pass = a >= uAlphaRef;
        if (!pass) discard;
    }
    if (uFogMode != 0) {
        float d = vFogDist;
        float f;
        if (uFogMode == 1) f = exp(-uFogDensity * d);
        else if (uFogMode == 2) f = exp(-(uFogDensity * d) * (uFogDensity * d));
        else f = (uFogEnd - d) / (uFogEnd - uFogStart);
        f = clamp(f, 0.0, 1.0);
        c.rgb = mix(uFogColour, c.rgb, f);
    }
    oColour = c;
}
)";

// A state's own fragment program holds only the work that state asks for: a software rasterizer
// pays for every uniform branch and every possible discard on each fragment.
const char* const kTexStep[] = {"", "    c *= texture(uTexture, vUV);\n", "    c = texture(uTexture, vUV);\n"};
// Indexed by the test's comparison code (1 never ... 7 greater-or-equal); 0 is no test.
const char* const kAlphaPass[] = {nullptr, "false", "a < uAlphaRef", "a == uAlphaRef", "a <= uAlphaRef",
                                  "a > uAlphaRef", "a != uAlphaRef", "a >= uAlphaRef"};
// Indexed by the key's fog mode; entry 0 is null because no fog step is written for it. The result
// is the share of the fragment's own colour that stays. Linear fog from 10 to 50 at distance 20
// gives (50 - 20) / (50 - 10) = 0.75. The caller adds the clamp to 0..1, since distances outside
// the range go beyond it.
const char* const kFogFactor[] = {nullptr, "exp(-uFogDensity * d)",
                                  "exp(-(uFogDensity * d) * (uFogDensity * d))",
                                  "(uFogEnd - d) / (uFogEnd - uFogStart)"};

// Joins the steps in the reference program's order: texture, alpha test, fog. A change to a step
// here has to be made in kFragmentSource too, or the two draw differently. The tables are indexed
// without a check, so texMode must lie in 0..2, alphaFunc in 0..7 and fogMode in 0..3.
std::string VariantFragmentSource(const GLFixedKey& key) {
    std::string s =
        "COLOUR_IN vec4 vColour;\nin vec2 vUV;\nin float vFogDist;\nuniform sampler2D uTexture;\n"
        "uniform float uAlphaRef;\nuniform float uFogStart;\nuniform float uFogEnd;\nuniform float uFogDensity;\n"
        "uniform vec3 uFogColour;\nout vec4 oColour;\nvoid main() {\n    vec4 c = vColour;\n";
    // Mode 2 replaces the whole colour, so the vertex alpha is gone before the alpha test sees it;
    // mode 1 multiplies alpha along with the rest.
    s += kTexStep[key.texMode];
    if (key.alphaFunc != 0) {
        // Alpha becomes a whole number from 0 to 255 first, so that the equality tests against
        // uAlphaRef are exact: 0.5 gives floor(127.5 + 0.5) = 128. The stored expression says when
        // a fragment passes, hence the negation before discard.
        s += "    float a = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5);\n    if (!(";
        s += kAlphaPass[key.alphaFunc];
        s += ")) discard;\n";
    }
    // Fog comes after the alpha test and touches only the three colour channels; the alpha handed
    // on for blending is the one that was tested.
    if (key.fogMode != 0) {
        s += "    float d = vFogDist;\n    float f = clamp(";
        s += kFogFactor[key.fogMode];
        s += ", 0.0, 1.0);\n    c.rgb = mix(uFogColour, c.rgb, f);\n";
    }
    s += "    oColour = c;\n}\n";
    return s;
}

// Returns 0 on failure with the shader already deleted, so the caller has nothing to free for that
// stage. The log goes to stderr even when error is null; the message put into error is a string
// literal and needs no freeing.
GLuint Compile(GLenum kind, const std::string& text, const char** error) {
    GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        static char log[1024];
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        fprintf(stderr, "fixed-function shader: %s\n", log);
        if (error) *error = "the built-in shaders do not compile";
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// fragment: the fragment stage's body, or null for the reference program.
bool BuildOne(GLFixedProgram& out, bool flat, bool lighting, const char* fragment, const char** error) {
    // Lighting is compiled only into the programs that draw lit: a software renderer runs a
    // uniform branch's body for every vertex.
    std::string header = lighting ? "#version 330 core\n#define LIGHTING 1\n" : "#version 330 core\n";
    // GLSL wants the version line before any other code, so the header leads and the sources carry
    // none. The same flat choice goes into both stages, because the vertex output and the fragment
    // input have to agree on it.
    std::string vs = header + (flat ? "#define COLOUR_OUT flat out\n" : "#define COLOUR_OUT out\n") + kVertexSource;
    std::string fs = header + (flat ? "#define COLOUR_IN flat in\n" : "#define COLOUR_IN in\n") +
                     (fragment ? fragment : kFragmentSource);
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    // The fragment stage is not compiled once the vertex stage has failed, so error keeps the
    // first message. In the failure branch below, the vertex shader is the one object that can be
    // left over.
    GLuint f = v ? Compile(GL_FRAGMENT_SHADER, fs, error) : 0;
    if (!v || !f) {
        if (v) glDeleteShader(v);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    // An attached shader is merely marked for deletion and lives until its program goes, so one
    // pair of calls here serves both the linked and the failed case.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (error) *error = "the built-in shaders do not link";
        glDeleteProgram(program);
        return false;
    }
    out.program = program;
    // From here on the build has succeeded; until now out was untouched. A uniform the program
    // lacks, or that the linker dropped as unused, gets location -1. Variants do not declare
    // uFogMode, uTexMode and uAlphaFunc, and GLFixed_Upload relies on the -1 to leave those out.
    out.wvp = glGetUniformLocation(program, "uWVP");
    out.world = glGetUniformLocation(program, "uWorld");
    out.pixelFix = glGetUniformLocation(program, "uPixelFix");
    out.lighting = glGetUniformLocation(program, "uLighting");
    out.ambient = glGetUniformLocation(program, "uAmbient");
    out.matAmbient = glGetUniformLocation(program, "uMatAmbient");
    out.matEmissive = glGetUniformLocation(program, "uMatEmissive");
    out.lightType = glGetUniformLocation(program, "uLightType");
    out.lightDiffuse = glGetUniformLocation(program, "uLightDiffuse");
    out.lightPos = glGetUniformLocation(program, "uLightPos");
    out.lightDir = glGetUniformLocation(program, "uLightDir");
    out.lightAtt = glGetUniformLocation(program, "uLightAtt");
    out.fogMode = glGetUniformLocation(program, "uFogMode");
    out.fogUseW = glGetUniformLocation(program, "uFogUseW");
    out.fogStart = glGetUniformLocation(program, "uFogStart");
    out.fogEnd = glGetUniformLocation(program, "uFogEnd");
    out.fogDensity = glGetUniformLocation(program, "uFogDensity");
    out.fogColour = glGetUniformLocation(program, "uFogColour");
    out.texMode = glGetUniformLocation(program, "uTexMode");
    out.alphaFunc = glGetUniformLocation(program, "uAlphaFunc");
    out.alphaRef = glGetUniformLocation(program, "uAlphaRef");
    out.sampler = glGetUniformLocation(program, "uTexture");
    // A uniform is set in the program in use, so the program is bound before its sampler is
    // pointed at texture unit 0. The value stays with the program and is not sent again. The
    // binding stays changed, which is why the callers record the new program in currentProgram.
    glUseProgram(program);
    glUniform1i(out.sampler, 0);
    return true;
}

// The fog distances and density are floats kept bit for bit in 32-bit render states. The word
// 0x3F800000 has to come back as 1.0; a numeric cast would give 1065353216.
float AsFloat(uint32_t bits) {
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

// Writes red, green, blue, alpha, though alpha is the top byte of the word: 0x80FF0000 gives 1, 0,
// 0 and about 0.502.
void ArgbToVec(uint32_t argb, float out[4]) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

}  // namespace

// Reads device state and makes no GL call. States that draw alike are folded into one key, so that
// they share a program: an alpha test that lets everything pass gets the same key as no test.
GLFixedKey GLFixed_KeyFor(const GLDevice* device) {
    const uint32_t* rs = device->renderStates;
    GLFixedKey key;
    key.flat = rs[gl_rs::kShadeMode] == gl_shade::kFlat ? 1 : 0;
    key.lighting = rs[gl_rs::kLighting] != 0 ? 1 : 0;
    key.texMode = device->textures[0] ? (device->stageModulate ? 1 : 2) : 0;
    uint32_t func = rs[gl_rs::kAlphaFunc];
    // A comparison code out of range counts as one that passes everything, which also keeps it
    // from being used as a table index.
    if (func < gl_cmp::kNever || func > gl_cmp::kAlways) func = gl_cmp::kAlways;
    key.alphaFunc = rs[gl_rs::kAlphaTestEnable] != 0 && func != gl_cmp::kAlways ? static_cast<uint8_t>(func) : 0;
    // Table fog wins over vertex fog; a mode other than the two exponential ones is linear.
    key.fogMode = 0;
    if (rs[gl_rs::kFogEnable]) {
        uint32_t mode = rs[gl_rs::kFogTableMode] != gl_fog::kNone ? rs[gl_rs::kFogTableMode] : rs[gl_rs::kFogVertexMode];
        // Fog switched on with both modes set to none yields 0, the same key as fog switched off.
        key.fogMode = mode == gl_fog::kNone ? 0 : mode == gl_fog::kExp || mode == gl_fog::kExp2 ? static_cast<uint8_t>(mode) : 3;
    }
    return key;
}

// A mixed-radix number with 2 x 2 x 3 x 8 x 4 = 384 values, 0 to 383; the variants array must have
// room for all of them. Lit, smooth, texMode 1, alphaFunc 7, fogMode 3 gives ((2 * 3 + 1) * 8 + 7)
// * 4 + 3 = 255. A field that gains a value needs its factor raised, or two keys would share a
// slot.
int GLFixed_Index(const GLFixedKey& key) {
    return (((key.lighting * 2 + key.flat) * 3 + key.texMode) * 8 + key.alphaFunc) * 4 + key.fogMode;
}

namespace {

// The per-fragment reference program for the key's shading and lighting, built the first time it is needed.
int ReferenceProgram(GLDevice* device, const GLFixedKey& key) {
    // Reference programs are numbered after the variants: smooth unlit, flat unlit, smooth lit,
    // flat lit. GLFixed_Program takes the offset off again.
    int index = kGLFixedVariants + key.flat + key.lighting * 2;
    GLFixedProgram& reference = device->programs[index - kGLFixedVariants];
    if (reference.program || reference.failed) return index;
    const char* error = nullptr;
    if (!BuildOne(reference, key.flat != 0, key.lighting != 0, nullptr, &error)) {
        fprintf(stderr, "The fixed-function program cannot be built: %s\n", error ? error : "");
        // The reset comes first because it would clear the failed flag too. With the flag set, the
        // build is not tried again at each draw, and the index returned then leads to an entry
        // whose program is 0.
        reference = GLFixedProgram{};
        reference.failed = true;
        return index;
    }
    // Building put the new program in use.
    device->currentProgram = index;
    return index;
}

}  // namespace

// Tries the forced reference program, then a variant already built, then the reference for a
// variant that failed before, and builds only when none of these applies. A program found ready is
// not bound here; just a fresh build changes the program in use.
int GLFixed_Select(GLDevice* device, const GLFixedKey& key) {
    if (device->fixedPerFragment) return ReferenceProgram(device, key);
    int index = GLFixed_Index(key);
    GLFixedProgram& variant = device->variants[index];
    if (variant.program) return index;
    if (variant.failed) return ReferenceProgram(device, key);
    std::string fragment = VariantFragmentSource(key);
    // No error string is asked for, since a failed variant still has the reference program to fall
    // back on; Compile prints its log all the same.
    if (!BuildOne(variant, key.flat != 0, key.lighting != 0, fragment.c_str(), nullptr)) {
        variant = GLFixedProgram{};
        variant.failed = true;
        return ReferenceProgram(device, key);
    }
    // Building put the new program in use.
    device->currentProgram = index;
    return index;
}

// Builds nothing: the index should come from GLFixed_Select, which has by then filled the entry or
// marked it failed.
GLFixedProgram& GLFixed_Program(GLDevice* device, int index) {
    return index >= kGLFixedVariants ? device->programs[index - kGLFixedVariants] : device->variants[index];
}

// Resetting the entries also clears their failed flags, so a later GLFixed_Select may try those
// builds again.
void GLFixed_Destroy(GLDevice* device) {
    for (GLFixedProgram& program : device->programs) {
        if (program.program) glDeleteProgram(program.program);
        program = GLFixedProgram{};
    }
    for (GLFixedProgram& program : device->variants) {
        if (program.program) glDeleteProgram(program.program);
        program = GLFixedProgram{};
    }
}

// The program of p must be in use, because each glUniform call writes to the bound one. Values for
// uniforms it does not have go to location -1, which GL ignores.
void GLFixed_Upload(GLDevice* device, GLFixedProgram& p) {
    const uint32_t* rs = device->renderStates;
    Matrix4 wv, wvp;
    // Vectors are rows multiplied from the left, so the order is world, view, projection; another
    // order gives a different transform.
    Matrix_Multiply(wv, device->world, device->view);
    Matrix_Multiply(wvp, wv, device->projection);
    glUniformMatrix4fv(p.wvp, 1, GL_FALSE, wvp.m);
    glUniformMatrix4fv(p.world, 1, GL_FALSE, device->world.m);
    // An empty viewport counts as one pixel, which keeps the divisions below from dividing by
    // zero.
    float vw = device->viewport.width > 0 ? static_cast<float>(device->viewport.width) : 1.0f;
    float vh = device->viewport.height > 0 ? static_cast<float>(device->viewport.height) : 1.0f;
    // Clip space is 2 wide, so a pixel of a 640-wide viewport spans 2/640 and 1/640 is half of
    // one. The shader multiplies by w to make the shift survive the perspective divide.
    glUniform2f(p.pixelFix, 1.0f / vw, 1.0f / vh);

    bool lighting = rs[gl_rs::kLighting] != 0;
    glUniform1i(p.lighting, lighting ? 1 : 0);
    // With lighting off the light uniforms keep their old values, which the shader then does not
    // read.
    if (lighting) {
        float ambient[4];
        ArgbToVec(rs[gl_rs::kAmbient], ambient);
        glUniform4fv(p.ambient, 1, ambient);
        const GLMaterial& m = device->material;
        glUniform4f(p.matAmbient, m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a);
        glUniform4f(p.matEmissive, m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a);
        GLint types[kGLMaxLights];
        float diffuse[kGLMaxLights * 4], pos[kGLMaxLights * 3], dir[kGLMaxLights * 3], att[kGLMaxLights * 4];
        for (int i = 0; i < kGLMaxLights; ++i) {
            const GLLight& l = device->lights[i];
            // A disabled light is sent as type 0, which the shader's loop skips; its other values
            // are still filled in so that every light keeps its own index.
            types[i] = device->lightEnabled[i] ? static_cast<GLint>(l.type) : 0;
            diffuse[i * 4 + 0] = l.diffuse.r;
            diffuse[i * 4 + 1] = l.diffuse.g;
            diffuse[i * 4 + 2] = l.diffuse.b;
            diffuse[i * 4 + 3] = l.diffuse.a;
            pos[i * 3 + 0] = l.position.x;
            pos[i * 3 + 1] = l.position.y;
            pos[i * 3 + 2] = l.position.z;
            dir[i * 3 + 0] = l.direction.x;
            dir[i * 3 + 1] = l.direction.y;
            dir[i * 3 + 2] = l.direction.z;
            // Constant, linear and quadratic factors, then the range, beyond which the shader
            // skips the light. Factors 1, 0, 0.25 at distance 2 give 1 / (1 + 0 + 1) = 0.5.
            att[i * 4 + 0] = l.attenuation0;
            att[i * 4 + 1] = l.attenuation1;
            att[i * 4 + 2] = l.attenuation2;
            att[i * 4 + 3] = l.range;
        }
        glUniform1iv(p.lightType, kGLMaxLights, types);
        glUniform4fv(p.lightDiffuse, kGLMaxLights, diffuse);
        glUniform3fv(p.lightPos, kGLMaxLights, pos);
        glUniform3fv(p.lightDir, kGLMaxLights, dir);
        glUniform4fv(p.lightAtt, kGLMaxLights, att);
    }

    // Table fog wins over vertex fog; both use the same distance here.
    int fogMode = 0;
    if (rs[gl_rs::kFogEnable]) {
        uint32_t mode = rs[gl_rs::kFogTableMode] != gl_fog::kNone ? rs[gl_rs::kFogTableMode] : rs[gl_rs::kFogVertexMode];
        // The mode is sent as it stands; any nonzero code other than 1 and 2 lands in the
        // reference shader's linear branch, as the key's 3 does in a variant.
        fogMode = mode == gl_fog::kNone ? 0 : static_cast<int>(mode);
    }
    if (p.fogMode >= 0) glUniform1i(p.fogMode, fogMode);
    if (fogMode) {
        // A projection whose w column is (0, 0, 1, 0) gives eye depth in w; otherwise depth is z.
        glUniform1i(p.fogUseW, device->projection.m[11] != 0.0f ? 1 : 0);
        glUniform1f(p.fogStart, AsFloat(rs[gl_rs::kFogStart]));
        glUniform1f(p.fogEnd, AsFloat(rs[gl_rs::kFogEnd]));
        glUniform1f(p.fogDensity, AsFloat(rs[gl_rs::kFogDensity]));
        float colour[4];
        ArgbToVec(rs[gl_rs::kFogColor], colour);
        glUniform3f(p.fogColour, colour[0], colour[1], colour[2]);
    }

    // Present just in the reference programs. The choice repeats the one in GLFixed_KeyFor, and
    // the two must change together.
    if (p.texMode >= 0) {
        int texMode = device->textures[0] ? (device->stageModulate ? 1 : 2) : 0;
        glUniform1i(p.texMode, texMode);
    }
    if (p.alphaFunc >= 0) {
        bool alphaTest = rs[gl_rs::kAlphaTestEnable] != 0;
        uint32_t func = rs[gl_rs::kAlphaFunc];
        if (func < gl_cmp::kNever || func > gl_cmp::kAlways) func = gl_cmp::kAlways;
        glUniform1i(p.alphaFunc, alphaTest && func != gl_cmp::kAlways ? static_cast<int>(func) : 0);
    }
    // Sent as 0 to 255 and not divided, because the shader scales alpha up to that range. Bits
    // above the low eight are dropped: 0x180 compares as 128.
    if (p.alphaRef >= 0) glUniform1f(p.alphaRef, static_cast<float>(rs[gl_rs::kAlphaRef] & 0xFF));
}
