// The SHDR chunk's body, read as the only chunk of a FORM. Offsets inside the body count from the file's
// start, 16 bytes before the body. The reader checks every record against the file, then adds each shader
// and compiles both stages to GLSL with their constant lists; no device exists, so no
// program is linked.
#include <cstring>

#include "data/game_file.h"
#include "fuzz_target.h"
#include "graphics/shader.h"
#include "platform/memory.h"

CL_FUZZ_TARGET(shader) {
    Fuzz_Start();
    const auto body = static_cast<uint32_t>(size);
    auto* image = static_cast<uint8_t*>(CL_ALLOC(16 + body));
    memcpy(image, "FORM", 4);
    const uint32_t formLength = 8 + body;
    memcpy(image + 4, &formLength, 4);
    memcpy(image + 8, "SHDR", 4);
    memcpy(image + 12, &body, 4);
    if (body) memcpy(image + 16, data, body);
    GameFile_SetImage(image, 16 + body);
    Shader_Load(image + 16, body, image);
    for (int32_t i = 0; i < Shader_Count(); ++i) {
        const CShader* shader = Shader_Get(i);
        Shader_TableFindByName(shader->name.c_str());
        Shader_FindUniform(shader, "cl_Matrices");
    }
    Shader_FreeAll();
    GameFile_Free();
    return 0;
}
