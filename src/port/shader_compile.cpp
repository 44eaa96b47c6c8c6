// HLSL to SPIR-V with glslang, SPIR-V to GLSL 330 with SPIRV-Cross, and the constant list from
// SPIRV-Cross's reflection of the stage's constant block.
#include "port/shader_compile.h"

// The library is built with its HLSL front end; its header shows the HLSL switches only with this.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <spirv_cross/spirv_glsl.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <mutex>

#include "port/gl_device.h"

namespace {

// glslang's process-wide tables: made on first use, freed at exit.
struct GlslangProcess {
    GlslangProcess() { glslang::InitializeProcess(); }
    ~GlslangProcess() { glslang::FinalizeProcess(); }
};

void EnsureGlslang() {
    static GlslangProcess process;
    (void)process;
}

// "TEXCOORD3" -> ("TEXCOORD", 3); no digits: index 0.
void SplitSemantic(const std::string& semantic, std::string& base, int& index) {
    std::string upper;
    for (char c : semantic) upper += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    size_t end = upper.size();
    while (end > 0 && isdigit(static_cast<unsigned char>(upper[end - 1]))) --end;
    base = upper.substr(0, end);
    index = end < upper.size() ? atoi(upper.c_str() + end) : 0;
    if (index > 255) index = 255;
}

// The device's attribute location of a vertex input semantic (-1: none).
int32_t InputLocation(const std::string& semantic) {
    std::string base;
    int index = 0;
    SplitSemantic(semantic, base, index);
    auto idx = static_cast<uint8_t>(index);
    if (base == "POSITION" || base == "SV_POSITION") return GLDecl_AttributeLocation(GLDeclUsage::Position, idx);
    if (base == "NORMAL") return GLDecl_AttributeLocation(GLDeclUsage::Normal, idx);
    if (base == "COLOR" || base == "COLOUR") return GLDecl_AttributeLocation(GLDeclUsage::Colour, idx);
    if (base == "TEXCOORD") return GLDecl_AttributeLocation(GLDeclUsage::TexCoord, idx);
    if (base == "BLENDWEIGHT") return GLDecl_AttributeLocation(GLDeclUsage::BlendWeight, idx);
    if (base == "BLENDINDICES") return GLDecl_AttributeLocation(GLDeclUsage::BlendIndices, idx);
    if (base == "TANGENT") return GLDecl_AttributeLocation(GLDeclUsage::Tangent, idx);
    if (base == "BINORMAL") return GLDecl_AttributeLocation(GLDeclUsage::Binormal, idx);
    if (base == "PSIZE") return GLDecl_AttributeLocation(GLDeclUsage::PointSize, idx);
    if (base == "DEPTH") return GLDecl_AttributeLocation(GLDeclUsage::Depth, idx);
    return -1;
}

// The location a value passed from the vertex to the fragment stage takes: both stages number their
// semantics alike, so outputs meet inputs whatever order each stage declares them in.
int32_t VaryingLocation(const std::string& semantic) {
    std::string base;
    int index = 0;
    SplitSemantic(semantic, base, index);
    if (base == "COLOR" || base == "COLOUR") return index < 2 ? index : -1;
    if (base == "TEXCOORD") return index < 16 ? 2 + index : -1;
    if (base == "NORMAL") return 18;
    if (base == "TANGENT") return 19;
    if (base == "BINORMAL") return 20;
    if (base == "FOG") return 21;
    return -1;
}

ShaderStorage StorageOf(spirv_cross::SPIRType::BaseType type) {
    switch (type) {
        case spirv_cross::SPIRType::Int: return ShaderStorage::Int;
        case spirv_cross::SPIRType::UInt:
        case spirv_cross::SPIRType::Boolean: return ShaderStorage::UInt;
        default: return ShaderStorage::Float;
    }
}

int32_t ParamTypeOf(ShaderStorage storage) {
    switch (storage) {
        case ShaderStorage::Int: return shader_param::kInt;
        case ShaderStorage::UInt: return shader_param::kBool;
        default: return shader_param::kFloat;
    }
}

void ListBlock(spirv_cross::CompilerGLSL& glsl, const spirv_cross::Resource& block, ShaderStageCompile& out) {
    const spirv_cross::SPIRType& type = glsl.get_type(block.base_type_id);
    out.blockBytes = static_cast<uint32_t>(glsl.get_declared_struct_size(type));
    for (uint32_t i = 0; i < type.member_types.size(); ++i) {
        const spirv_cross::SPIRType& m = glsl.get_type(type.member_types[i]);
        ShaderConstant c;
        c.name = glsl.get_member_name(block.base_type_id, i);
        c.byteOffset = glsl.type_struct_member_offset(type, i);
        c.bytes = static_cast<int32_t>(glsl.get_declared_struct_member_size(type, i));
        c.storage = StorageOf(m.basetype);
        c.paramType = ParamTypeOf(c.storage);
        c.elements = 1;
        for (size_t d = 0; d < m.array.size(); ++d) c.elements *= std::max<uint32_t>(m.array[d], 1u);
        c.firstComponent = static_cast<int32_t>((c.byteOffset % 16) / 4);
        int32_t perElement = 1;
        if (m.columns > 1) {
            bool rowMajor = glsl.has_member_decoration(type.self, i, spv::DecorationRowMajor);
            perElement = static_cast<int32_t>(rowMajor ? m.vecsize : m.columns);
            c.componentsPerRegister = static_cast<int32_t>(rowMajor ? m.columns : m.vecsize);
            c.paramClass = shader_param::kMatrixColumns;
            c.rows = perElement;
            c.columns = c.componentsPerRegister;
        } else {
            c.componentsPerRegister = static_cast<int32_t>(m.vecsize);
            c.paramClass = m.vecsize > 1 ? shader_param::kVector : shader_param::kScalar;
            c.columns = static_cast<int32_t>(m.vecsize);
            c.rows = 1;
        }
        if (m.basetype == spirv_cross::SPIRType::Struct) {
            c.paramClass = shader_param::kStruct;
            c.paramType = shader_param::kVoid;
            c.componentsPerRegister = 4;
        }
        if (c.firstComponent + c.componentsPerRegister > 4) c.componentsPerRegister = 4 - c.firstComponent;
        c.registerIndex = static_cast<int32_t>(c.byteOffset / 16);
        int32_t span = c.firstComponent * 4 + c.bytes;
        c.registerCount = (span + 15) / 16;
        out.constants.push_back(std::move(c));
    }
}

void AddSampler(spirv_cross::CompilerGLSL& glsl, uint32_t id, const std::string& name, uint32_t typeId,
                ShaderStageCompile& out) {
    const spirv_cross::SPIRType& type = glsl.get_type(typeId);
    ShaderConstant c;
    c.name = name;
    c.registerIndex = static_cast<int32_t>(glsl.get_decoration(id, spv::DecorationBinding));
    c.registerCount = 1;
    c.paramClass = shader_param::kObject;
    switch (type.image.dim) {
        case spv::Dim1D: c.paramType = shader_param::kSampler1D; break;
        case spv::Dim3D: c.paramType = shader_param::kSampler3D; break;
        case spv::DimCube: c.paramType = shader_param::kSamplerCube; break;
        default: c.paramType = shader_param::kSampler2D; break;
    }
    c.bytes = 4;
    c.storage = ShaderStorage::Sampler;
    out.constants.push_back(c);
    glsl.set_name(id, kShaderSamplerPrefix + std::to_string(c.registerIndex));
}

bool ToGlsl(std::vector<uint32_t> spirv, bool fragment, ShaderStageCompile& out) {
    spirv_cross::CompilerGLSL glsl(std::move(spirv));
    spirv_cross::CompilerGLSL::Options options;
    options.version = 330;
    options.es = false;
    options.enable_420pack_extension = false;
    glsl.set_common_options(options);

    spirv_cross::ShaderResources res = glsl.get_shader_resources();
    out.constants.clear();
    // Shader model 2 and 3 have global constants only, which form one block.
    if (res.uniform_buffers.size() > 1 || !res.storage_buffers.empty()) {
        out.messages = "constant buffers other than the global constants are not supported\n";
        return false;
    }
    for (const spirv_cross::Resource& block : res.uniform_buffers) {
        ListBlock(glsl, block, out);
        glsl.set_name(block.base_type_id, fragment ? kShaderFragmentBlock : kShaderVertexBlock);
        glsl.set_name(block.id, fragment ? "cl_fc" : "cl_vc");
    }
    for (const spirv_cross::Resource& s : res.sampled_images) AddSampler(glsl, s.id, s.name, s.type_id, out);
    // Texture objects sampled through separate samplers become one sampler per texture.
    if (!res.separate_images.empty()) {
        glsl.build_combined_image_samplers();
        for (const spirv_cross::CombinedImageSampler& c : glsl.get_combined_image_samplers()) {
            uint32_t binding = glsl.get_decoration(c.image_id, spv::DecorationBinding);
            glsl.set_decoration(c.combined_id, spv::DecorationBinding, binding);
            AddSampler(glsl, c.combined_id, glsl.get_name(c.image_id), glsl.get_type_from_variable(c.combined_id).self,
                       out);
        }
    }
    for (const spirv_cross::Resource& in : res.stage_inputs) {
        std::string semantic = glsl.get_decoration_string(in.id, spv::DecorationHlslSemanticGOOGLE);
        if (!fragment) {
            int32_t location = InputLocation(semantic);
            if (location >= 0) glsl.set_decoration(in.id, spv::DecorationLocation, static_cast<uint32_t>(location));
        } else {
            int32_t location = VaryingLocation(semantic);
            if (location >= 0) {
                glsl.set_decoration(in.id, spv::DecorationLocation, static_cast<uint32_t>(location));
                glsl.set_name(in.id, "cl_var" + std::to_string(location));
            }
        }
    }
    // A vertex stage written for shader model 2 or 3 outputs its position as an ordinary POSITION
    // output: our main moves it into gl_Position.
    bool positionOutput = false;
    for (const spirv_cross::Resource& o : res.stage_outputs) {
        std::string semantic = glsl.get_decoration_string(o.id, spv::DecorationHlslSemanticGOOGLE);
        std::string base;
        int index = 0;
        SplitSemantic(semantic, base, index);
        if (!fragment && !positionOutput && index == 0 && (base == "POSITION" || base == "SV_POSITION")) {
            glsl.unset_decoration(o.id, spv::DecorationLocation);
            glsl.set_name(o.id, "cl_position");
            positionOutput = true;
            continue;
        }
        if (!fragment) {
            int32_t location = VaryingLocation(semantic);
            if (location >= 0) {
                glsl.set_decoration(o.id, spv::DecorationLocation, static_cast<uint32_t>(location));
                glsl.set_name(o.id, "cl_var" + std::to_string(location));
            }
        }
    }
    std::string text = glsl.compile();
    // Our own main runs the shader's and then moves its position into the device's clip space.
    size_t at = text.rfind("void main()");
    if (at == std::string::npos) {
        out.messages = "the compiled shader has no main function\n";
        return false;
    }
    text.replace(at, 11, "void cl_main()");
    if (!fragment) {
        text +=
            "\nuniform vec2 cl_PixelFix;\n"
            "void main()\n{\n    cl_main();\n    vec4 p = " + std::string(positionOutput ? "cl_position" : "gl_Position") + ";\n"
            // Clip depth 0..w becomes -w..w; y turns so that row 0 of every target is the top row;
            // pixel centres move from integer to half-integer positions.
            "    p.z = 2.0 * p.z - p.w;\n    p.y = -p.y;\n    p.xy += cl_PixelFix * p.w;\n    gl_Position = p;\n}\n";
    } else {
        text += "\nvoid main()\n{\n    cl_main();\n}\n";
    }
    out.glsl = std::move(text);
    return true;
}

}  // namespace

namespace {

// Compiles in this process: the compiler's own faults on a damaged text end it.
bool CompileHere(const char* text, size_t length, bool fragment, ShaderStageCompile& out) {
    EnsureGlslang();
    EShLanguage stage = fragment ? EShLangFragment : EShLangVertex;
    glslang::TShader shader(stage);
    const char* strings[] = {text};
    const int lengths[] = {static_cast<int>(length)};
    shader.setStringsWithLengths(strings, lengths, 1);
    shader.setEntryPoint("main");
    shader.setSourceEntryPoint("main");
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapBindings(true);
    // The constant block binds by name; its number is kept clear of the sampler registers.
    shader.setShiftBinding(glslang::EResUbo, 64);
    shader.setAutoMapLocations(true);
    auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules |
                                             EShMsgHlslDX9Compatible);
    bool ok = shader.parse(GetDefaultResources(), 110, false, messages);
    out.messages = shader.getInfoLog();
    if (!ok) return false;
    glslang::TProgram program;
    program.addShader(&shader);
    // Samplers without a register of their own take the lowest free ones, in the order they are declared.
    if (!program.link(messages) || !program.mapIO()) {
        out.messages += program.getInfoLog();
        return false;
    }
    std::vector<uint32_t> spirv;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions spvOptions;
    spvOptions.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &logger, &spvOptions);
    std::string spvMessages = logger.getAllMessages();
    if (spirv.empty()) {
        out.messages += spvMessages.empty() ? "no code was generated\n" : spvMessages;
        return false;
    }
    try {
        return ToGlsl(std::move(spirv), fragment, out);
    } catch (const std::exception& e) {
        out.messages += std::string(e.what()) + "\n";
        return false;
    }
}

// ---- The compile in a child process ----
// The HLSL front end crashes on some damaged texts (an entry point parameter without a name, for one),
// and a game's shader texts are outside input. Stages compile in a child process forked at the first
// compile, which answers requests over a socket until the process ends; a child that dies or stalls on
// a text fails that stage with a message instead of ending the game, and the next compile starts a new
// child.

constexpr int kCompileSeconds = 60;  // a child still busy then is ended and the stage fails
constexpr uint32_t kMaxAnswerBytes = 1u << 28;

void PutU32(std::string& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }
void PutText(std::string& b, const std::string& t) {
    PutU32(b, static_cast<uint32_t>(t.size()));
    b += t;
}

std::string Encode(bool ok, const ShaderStageCompile& c) {
    std::string b;
    PutU32(b, ok ? 1 : 0);
    PutText(b, c.glsl);
    PutText(b, c.messages);
    PutU32(b, c.blockBytes);
    PutU32(b, static_cast<uint32_t>(c.constants.size()));
    for (const ShaderConstant& k : c.constants) {
        PutText(b, k.name);
        for (int32_t v : {k.registerIndex, k.registerCount, k.paramClass, k.paramType, k.bytes, k.columns, k.rows,
                          k.elements, static_cast<int32_t>(k.byteOffset), k.firstComponent, k.componentsPerRegister,
                          static_cast<int32_t>(k.storage)})
            PutU32(b, static_cast<uint32_t>(v));
    }
    return b;
}

struct Reader {
    const std::string& b;
    size_t at = 0;
    bool U32(uint32_t& v) {
        if (b.size() - at < 4) return false;
        memcpy(&v, b.data() + at, 4);
        at += 4;
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool Text(std::string& t) {
        uint32_t n;
        if (!U32(n) || b.size() - at < n) return false;
        t.assign(b.data() + at, n);
        at += n;
        return true;
    }
};

bool Decode(const std::string& b, bool& ok, ShaderStageCompile& c) {
    Reader r{b};
    uint32_t flag, count;
    if (!r.U32(flag) || !r.Text(c.glsl) || !r.Text(c.messages) || !r.U32(c.blockBytes) || !r.U32(count)) return false;
    ok = flag != 0;
    // Each constant takes at least 52 bytes: a count the rest cannot hold is a damaged result.
    if (count > (b.size() - r.at) / 52) return false;
    c.constants.resize(count);
    for (ShaderConstant& k : c.constants) {
        int32_t offset, storage;
        if (!r.Text(k.name) || !r.I32(k.registerIndex) || !r.I32(k.registerCount) || !r.I32(k.paramClass) ||
            !r.I32(k.paramType) || !r.I32(k.bytes) || !r.I32(k.columns) || !r.I32(k.rows) || !r.I32(k.elements) ||
            !r.I32(offset) || !r.I32(k.firstComponent) || !r.I32(k.componentsPerRegister) || !r.I32(storage) ||
            storage < 0 || storage > static_cast<int32_t>(ShaderStorage::Sampler))
            return false;
        k.byteOffset = static_cast<uint32_t>(offset);
        k.storage = static_cast<ShaderStorage>(storage);
    }
    return r.at == b.size();
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly size bytes; with a deadline, false once it passes. False at the end of the stream.
bool ReceiveAll(int fd, char* data, size_t size, const std::chrono::steady_clock::time_point* deadline) {
    while (size > 0) {
        if (deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            int ready = poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
        }
        ssize_t n = read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The child: requests (u32 fragment, u32 length, the text) answered with (u32 length, the result) until
// the parent closes its end. It keeps no other descriptor of the parent's open, so sockets and files the
// parent closes later are not held open here.
void EndChild(int) { _exit(2); }

[[noreturn]] void ServeCompiles(int fd) {
    // A crash ends the child at once, with no core file and no report: the parent tells of it.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, EndChild);
    if (fd != 3) {
        dup2(fd, 3);
        fd = 3;
    }
    close_range(4, ~0u, 0);
    for (;;) {
        uint32_t header[2];
        if (!ReceiveAll(fd, reinterpret_cast<char*>(header), sizeof header, nullptr)) _exit(0);
        std::string text(header[1], '\0');
        if (!ReceiveAll(fd, text.data(), text.size(), nullptr)) _exit(0);
        ShaderStageCompile result;
        bool ok = CompileHere(text.data(), text.size(), header[0] != 0, result);
        std::string answer = Encode(ok, result);
        const auto size = static_cast<uint32_t>(answer.size());
        if (!SendAll(fd, reinterpret_cast<const char*>(&size), 4) || !SendAll(fd, answer.data(), answer.size())) _exit(0);
    }
}

struct CompileChild {
    pid_t pid = -1;
    int fd = -1;
    ~CompileChild() { Stop(false); }
    bool Start() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            ServeCompiles(fds[1]);
        }
        close(fds[1]);
        if (child < 0) {
            close(fds[0]);
            return false;
        }
        pid = child;
        fd = fds[0];
        return true;
    }
    // Closing the socket ends a child that waits for a request; one that failed is ended first.
    void Stop(bool failed) {
        if (pid < 0) return;
        if (failed) kill(pid, SIGKILL);
        close(fd);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        fd = -1;
    }
};

std::mutex s_childLock;
CompileChild s_child;

}  // namespace

bool ShaderCompile_Stage(const char* text, size_t length, bool fragment, ShaderStageCompile& out) {
    out = ShaderStageCompile{};
    if (!text || length == 0 || length > (1u << 24)) {
        out.messages = "empty shader text\n";
        return false;
    }
    // The child starts with the compiler's tables made.
    EnsureGlslang();
    std::lock_guard<std::mutex> lock(s_childLock);
    if (s_child.pid < 0 && !s_child.Start()) {
        out.messages = "the shader compiler could not be started\n";
        return false;
    }
    const uint32_t header[2] = {fragment ? 1u : 0u, static_cast<uint32_t>(length)};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCompileSeconds);
    uint32_t size = 0;
    std::string answer;
    bool ok = false;
    bool answered = SendAll(s_child.fd, reinterpret_cast<const char*>(header), sizeof header) &&
                    SendAll(s_child.fd, text, length) &&
                    ReceiveAll(s_child.fd, reinterpret_cast<char*>(&size), 4, &deadline);
    // No answer is larger than the text's GLSL and messages could make it.
    if (answered && size > kMaxAnswerBytes) answered = false;
    if (answered) {
        answer.resize(size);
        answered = ReceiveAll(s_child.fd, answer.data(), size, &deadline) && Decode(answer, ok, out);
    }
    if (!answered) {
        s_child.Stop(true);
        out = ShaderStageCompile{};
        out.messages = "the shader compiler failed on this text\n";
        return false;
    }
    return ok;
}
