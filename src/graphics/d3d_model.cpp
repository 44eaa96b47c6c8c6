// 3-D models, their replay into recordings and their text file.
#include "graphics/d3d_model.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "graphics/d3d_primitive_recorder.h"
#include "graphics/d3d_shapes.h"
#include "graphics/graphics_state.h"
#include "platform/crt.h"
#include "platform/memory.h"
#include "platform/sandbox.h"

namespace {

constexpr int32_t kModelFileVersion = 100;

ModelTable& Table() { return g_Graphics.d3dShapes.models; }

void ClearModel(C3DModel& model) {
    model.commands.clear();
    model.commands.shrink_to_fit();
    for (GraphicsRecorder* r : model.recordings) {
        GraphicsRecorder_Destroy(r);
        delete r;
    }
    model.recordings.clear();
    model.recordings.shrink_to_fit();
}

bool TakesDrawColour(int32_t type) {
    return type == kModelVertex || type == kModelVertexTexture || type == kModelVertexNormal ||
           type == kModelVertexNormalTexture || (type >= kModelBlock && type <= kModelFloor);
}

// Replays one command into the recorder that is set.
void Replay(const ModelCommand& c, int64_t t) {
    auto f = [&c](int k) { return c.value[k].f; };
    auto n = [&c](int k) { return c.value[k].i; };
    switch (c.type) {
        case kModelPrimitiveBegin: D3D_PrimitiveBegin(Crt_RoundToInt32(f(0)), t); break;
        case kModelPrimitiveEnd: D3D_PrimitiveEnd(); break;
        case kModelVertex: D3D_Vertex(f(0), f(1), f(2)); break;
        case kModelVertexColour: D3D_VertexColour(f(0), f(1), f(2), n(3), f(4)); break;
        case kModelVertexTexture: D3D_VertexTexture(f(0), f(1), f(2), f(3), f(4)); break;
        case kModelVertexTextureColour: D3D_VertexTextureColour(f(0), f(1), f(2), f(3), f(4), n(5), f(6)); break;
        case kModelVertexNormal: D3D_VertexNormal(f(0), f(1), f(2), f(3), f(4), f(5)); break;
        case kModelVertexNormalColour:
            D3D_VertexNormalColour(f(0), f(1), f(2), f(3), f(4), f(5), n(6), f(7));
            break;
        case kModelVertexNormalTexture:
            D3D_VertexNormalTexture(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7));
            break;
        case kModelVertexNormalTextureColour:
            D3D_VertexNormalTextureColour(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), n(8), f(9));
            break;
        case kModelBlock: D3D_DrawBlock(f(0), f(1), f(2), f(3), f(4), f(5), t, f(6), f(7)); break;
        case kModelCylinder:
            D3D_DrawCylinder(f(0), f(1), f(2), f(3), f(4), f(5), t, f(6), f(7), n(8) != 0, n(9));
            break;
        case kModelCone: D3D_DrawCone(f(0), f(1), f(2), f(3), f(4), f(5), t, f(6), f(7), n(8) != 0, n(9)); break;
        case kModelEllipsoid: D3D_DrawEllipsoid(f(0), f(1), f(2), f(3), f(4), f(5), t, f(6), f(7), n(8)); break;
        case kModelWall: D3D_DrawWall(f(0), f(1), f(2), f(3), f(4), f(5), t, f(6), f(7)); break;
        case kModelFloor: D3D_DrawFloor(f(0), f(1), f(2), f(3), f(4), f(5), t, f(6), f(7)); break;
        default: break;  // a type a later version may have: kept, but draws nothing
    }
}

// The next line: text up to CR, LF, NUL or the end; line ends and NULs in front are skipped, so no
// line is empty. False at the end of the data.
bool ReadLine(const char* data, size_t size, size_t& pos, std::string& line) {
    while (pos < size && (data[pos] == '\r' || data[pos] == '\n' || data[pos] == '\0')) ++pos;
    if (pos >= size) return false;
    size_t start = pos;
    while (pos < size && data[pos] != '\r' && data[pos] != '\n' && data[pos] != '\0') ++pos;
    line.assign(data + start, pos - start);
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The fields of a line are read as the C library's formatted scan reads "%d %f ...": blanks before a
// field are skipped, each field takes the longest decimal number at that point (so "1.02.0" is 1.02 and
// .0), and what follows the last field is not looked at.

// A decimal integer that fits int32.
bool ParseInt(const char*& p, int32_t& out) {
    while (IsBlank(*p)) ++p;
    const char* q = p;
    if (*q == '-' || *q == '+') ++q;
    if (*q < '0' || *q > '9') return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    p = end;
    return true;
}

// A finite decimal number: sign, digits with at most one point (at least one digit), an exponent.
bool ParseFloat(const char*& p, float& out) {
    while (IsBlank(*p)) ++p;
    const char* q = p;
    auto digits = [&q] {
        const char* from = q;
        while (*q >= '0' && *q <= '9') ++q;
        return q != from;
    };
    if (*q == '-' || *q == '+') ++q;
    bool any = digits();
    if (*q == '.') {
        ++q;
        any = digits() || any;
    }
    if (!any) return false;
    if (*q == 'e' || *q == 'E') {
        const char* mark = q++;
        if (*q == '-' || *q == '+') ++q;
        if (!digits()) q = mark;
    }
    const std::string token(p, static_cast<size_t>(q - p));
    const float v = std::strtof(token.c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    out = v;
    p = q;
    return true;
}

// A line needs its type and all ten values; a line with fewer (letters, a non-finite number) is damaged.
bool ParseCommand(const std::string& line, ModelCommand& c) {
    const char* p = line.c_str();
    c = ModelCommand{};
    if (!ParseInt(p, c.type)) return false;
    float values[kModelValueCount];
    for (float& v : values)
        if (!ParseFloat(p, v)) return false;
    for (int32_t k = 0; k < kModelValueCount; ++k) {
        if (ModelCommand_IsInteger(c.type, k)) c.value[k].i = Crt_DoubleToInt32(values[k]);
        else c.value[k].f = values[k];
    }
    return true;
}

}  // namespace

bool ModelCommand_IsInteger(int32_t type, int32_t k) {
    switch (type) {
        case kModelVertexColour: return k == 3;
        case kModelVertexTextureColour: return k == 5;
        case kModelVertexNormalColour: return k == 6;
        case kModelVertexNormalTextureColour: return k == 8;
        case kModelCylinder:
        case kModelCone: return k == 8 || k == 9;
        case kModelEllipsoid: return k == 8;
        default: return false;
    }
}

int32_t Model_Create() {
    ModelTable& t = Table();
    for (size_t i = 0; i < t.models.size(); ++i) {
        if (!t.models[i]) {
            t.models[i] = new C3DModel;
            return static_cast<int32_t>(i);
        }
    }
    t.models.push_back(new C3DModel);
    return static_cast<int32_t>(t.models.size() - 1);
}

C3DModel* Model_Get(int32_t index) {
    ModelTable& t = Table();
    if (index < 0 || static_cast<size_t>(index) >= t.models.size()) return nullptr;
    return t.models[static_cast<size_t>(index)];
}

void Model_Destroy(int32_t index) {
    C3DModel* m = Model_Get(index);
    if (!m) return;
    ClearModel(*m);
    delete m;
    Table().models[static_cast<size_t>(index)] = nullptr;
}

void Model_Clear(int32_t index) {
    if (C3DModel* m = Model_Get(index)) ClearModel(*m);
}

void Model_AddCommand(int32_t index, const ModelCommand& command) {
    C3DModel* m = Model_Get(index);
    if (!m || m->commands.size() >= static_cast<size_t>(kModelMaxCommands)) return;
    m->commands.push_back(command);
}

void Model_Draw(int32_t index, float x, float y, float z, int64_t texture) {
    C3DModel* m = Model_Get(index);
    if (!m) return;
    const uint32_t drawColour = D3D_DrawColour();
    GraphicsRecorder* recording = nullptr;
    for (GraphicsRecorder* r : m->recordings) {
        if (r->texture == texture) {
            recording = r;
            break;
        }
    }
    if (recording) {
        if (!recording->ownColoursOnly && static_cast<uint32_t>(recording->colour) != drawColour)
            GraphicsRecorder_Recolour(recording, drawColour);
    } else {
        recording = new GraphicsRecorder;
        recording->colour = static_cast<int32_t>(drawColour);
        recording->texture = texture;
        m->recordings.push_back(recording);
        // A primitive the script is building goes on after the replay as it was.
        D3DPrimitiveState& state = g_Graphics.d3dShapes.primitive;
        auto outer = std::make_unique<D3DPrimitiveState>(state);
        state.recorder = recording;
        bool tookDrawColour = false;
        for (const ModelCommand& c : m->commands) {
            Replay(c, texture);
            tookDrawColour = tookDrawColour || TakesDrawColour(c.type);
        }
        // No later draw colour may match a vertex that had its own colour.
        if (!tookDrawColour) {
            recording->colour = 0;
            recording->ownColoursOnly = true;
        }
        state = *outer;
    }
    GraphicsRecorder_Draw(recording, x, y, z);
}

std::string Model_ToText(const C3DModel& model) {
    std::string out;
    char field[64];
    snprintf(field, sizeof field, "%d\r\n%d\r\n", kModelFileVersion, static_cast<int32_t>(model.commands.size()));
    out += field;
    for (const ModelCommand& c : model.commands) {
        snprintf(field, sizeof field, "%d", c.type);
        out += field;
        for (int32_t k = 0; k < kModelValueCount; ++k) {
            double v = ModelCommand_IsInteger(c.type, k) ? static_cast<double>(c.value[k].i)
                                                         : static_cast<double>(c.value[k].f);
            // Large values need more than the field's ten characters; the text grows to fit.
            char wide[400];
            snprintf(wide, sizeof wide, " %10.4f", v);
            out += wide;
        }
        out += "\r\n";
    }
    return out;
}

bool Model_ParseText(const char* data, size_t size, std::vector<ModelCommand>& commands) {
    if (!data) return false;
    size_t pos = 0;
    std::string line;
    if (!ReadLine(data, size, pos, line) || line != "100") return false;
    if (!ReadLine(data, size, pos, line)) return false;
    const char* p = line.c_str();
    // The count is the line's leading integer; none, or one below 1, is an empty model.
    int32_t count = 0;
    if (!ParseInt(p, count) || count <= 0) return true;
    if (count > kModelMaxCommands) return false;
    // Every command line takes more than two bytes: a larger count cannot be in the file.
    if (static_cast<size_t>(count) > size / 2) return false;
    std::vector<ModelCommand> read(static_cast<size_t>(count));
    for (ModelCommand& c : read)
        if (!ReadLine(data, size, pos, line) || !ParseCommand(line, c)) return false;
    commands.swap(read);
    return true;
}

bool Model_Save(int32_t index, const char* name) {
    C3DModel* m = Model_Get(index);
    if (!m || !name) return false;
    std::string text = Model_ToText(*m);
    if (text.size() > static_cast<size_t>(INT32_MAX)) return false;
    return LoadSave_WriteWholeFile(name, text.data(), static_cast<int>(text.size()));
}

ModelLoadResult Model_Load(int32_t index, const char* name) {
    if (!name) return ModelLoadResult::kNotFound;
    int size = 0;
    void* block = nullptr;
    if (LoadSave_SaveFileExists(name)) block = LoadSave_ReadFileFromSave(name, &size);
    else if (LoadSave_FileExists(name)) block = LoadSave_ReadFileFromBundle(name, &size);
    else {
        LoadSave_ReportRefusedRead("WARNING: ", name);
        return ModelLoadResult::kNotFound;
    }
    std::vector<ModelCommand> commands;
    bool ok = block && size > 0 && Model_ParseText(static_cast<const char*>(block), static_cast<size_t>(size), commands);
    CL_FREE(block);
    C3DModel* m = Model_Get(index);
    if (!m) return ModelLoadResult::kDamaged;
    ClearModel(*m);
    if (!ok) return ModelLoadResult::kDamaged;
    m->commands.swap(commands);
    return ModelLoadResult::kLoaded;
}

void Model_FreeAll() {
    ModelTable& t = Table();
    for (C3DModel* m : t.models) {
        if (!m) continue;
        ClearModel(*m);
        delete m;
    }
    t.models.clear();
    t.models.shrink_to_fit();
}
