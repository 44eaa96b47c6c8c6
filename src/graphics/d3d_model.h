// 3-D models: lists of primitive and shape commands that a script records once, saves to or loads
// from a small text file, and draws at a position with a texture. The first draw with a texture
// replays the commands into a recording; later draws with that texture reuse it.
//
// The file is "100", the command count and one line per command, written with CR LF through the sandbox and
// read with any line end; a damaged file loads nothing and leaves the model as it was. Texture handles are -1,
// live texture ids or page-entry handles; any other number draws untextured.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/d3d_primitive.h"

struct GraphicsRecorder;

enum ModelCommandType : int32_t {
    kModelPrimitiveBegin = 0,
    kModelPrimitiveEnd = 1,
    kModelVertex = 2,
    kModelVertexColour = 3,
    kModelVertexTexture = 4,
    kModelVertexTextureColour = 5,
    kModelVertexNormal = 6,
    kModelVertexNormalColour = 7,
    kModelVertexNormalTexture = 8,
    kModelVertexNormalTextureColour = 9,
    kModelBlock = 10,
    kModelCylinder = 11,
    kModelCone = 12,
    kModelEllipsoid = 13,
    kModelWall = 14,
    kModelFloor = 15,
};

constexpr int32_t kModelValueCount = 10;

// One command: its type and ten values, floats except the integer fields of its type (colours,
// the closed flag and step counts). Unused values are 0.
struct ModelCommand {
    int32_t type = 0;
    union Value {
        float f;
        int32_t i;
    } value[kModelValueCount] = {};
};

// Whether value k (0-based) of a command type holds an integer.
bool ModelCommand_IsInteger(int32_t type, int32_t k);

struct C3DModel {
    std::vector<ModelCommand> commands;
    std::vector<GraphicsRecorder*> recordings;  // one per texture handle drawn with, owned
};

// Slots are never removed: a destroyed model leaves a null slot that the next create reuses.
struct ModelTable {
    std::vector<C3DModel*> models;
};

// The 3-D primitive builder and the model table.
struct D3DShapesState {
    D3DPrimitiveState primitive;
    ModelTable models;
};

// Models of the table (the command lists grow to at most this many commands).
constexpr int32_t kModelMaxCommands = 1 << 24;

int32_t Model_Create();
void Model_Destroy(int32_t index);
void Model_Clear(int32_t index);
// Null for an index outside the table or a null slot.
C3DModel* Model_Get(int32_t index);
// Appends the command; nothing once the model holds kModelMaxCommands.
void Model_AddCommand(int32_t index, const ModelCommand& command);
void Model_Draw(int32_t index, float x, float y, float z, int64_t texture);
// The model as its text file (CR LF line ends).
std::string Model_ToText(const C3DModel& model);
// Parses a model file (either line end); a count line without a leading count of 1 or more is an empty
// model. False for a damaged file (a command line with fewer than ten values, fewer lines than the count):
// commands is then untouched.
bool Model_ParseText(const char* data, size_t size, std::vector<ModelCommand>& commands);
// Writes through the file sandbox into the save area (folders made, the file replaced whole); false
// for an invalid index, a refused name or a failed write.
bool Model_Save(int32_t index, const char* name);
enum class ModelLoadResult { kNotFound, kDamaged, kLoaded };
// Reads the name from the save area when it is there, else from the game folder. A found file empties the
// model first; a damaged one (a wrong version line, an unreadable count or command line) then loads nothing.
ModelLoadResult Model_Load(int32_t index, const char* name);
// Frees every model with its recordings (shut-down, while the device still exists).
void Model_FreeAll();
