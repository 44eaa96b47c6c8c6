// The fixed order in which the built-in function families register, with their log labels.
#include "assets/builtins_particle.h"
#include "assets/builtins_sprite.h"
#include "data/ds_builtins.h"
#include "graphics/builtins_d3d.h"
#include "graphics/builtins_graphics.h"
#include "graphics/builtins_shader.h"
#include "graphics/builtins_vertex.h"
#include "net/builtins_buffer.h"
#include "platform/console.h"
#include "script/builtins.h"
#include "script/function_table.h"
#include "script/js_object.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "services/builtins_misc.h"
#include "services/services_state.h"
#include "shell/builtins_file_family.h"
#include "shell/builtins_gamepad.h"
#include "shell/builtins_interaction.h"
#include "shell/chunk_code.h"
#include "shell/highscore.h"
#include "world/builtins_action.h"
#include "world/builtins_game.h"
#include "world/builtins_layer.h"
#include "world/builtins_resource.h"

namespace {

using FamilyRegistration = void (*)();

struct Family {
    const char* label;  // logged without a newline, so the labels form one line; null: no label
    FamilyRegistration first;
    FamilyRegistration second;
    bool everyLoad = false;  // a per-game step rather than a registration: runs at every load
};

// Each family's subsystem puts its registration routine into its row as it is built; a row without
// one still logs its label.
const Family kFamilies[] = {
    {"HighScore..", HighScore_Init, nullptr, true},  // registers nothing: loads the game's table
    {"Game..", GameFunctions_Init, nullptr},
    {"Math..", Function_Math_Init, nullptr},
    {"Graphic..", Function_Graphics_Init, nullptr},
    {"Action..", Function_Action_Init, nullptr},
    {"File..", Function_File_Init, nullptr},
    {"Resource..", InitResourceFunctions, nullptr},
    {"Interaction..", InteractionFunctions_Init, nullptr},
    {"3D..", Function_D3D_Init, nullptr},
    {"Particle..", InitParticleFunctions, nullptr},
    {"Misc..", InitMiscFunctions, nullptr},
    {"DS..", Function_Data_Structures_Init, nullptr},
    {"Sound..", nullptr, nullptr},
    {"Physics..", nullptr, nullptr},
    {"Gamepad..", GamepadFunctions_Init, nullptr},
    {"Buffers..", Function_Buffer_Init, Function_VertexBuffer_Init},
    {"Networking..", nullptr, nullptr},
    {"Shaders..", Function_Shader_Init, Function_VertexFormat_Init},
    {nullptr, nullptr, nullptr},  // Steam
    {nullptr, nullptr, nullptr},  // push notifications
    {"Kuvo..", nullptr, JS_RegisterHooks},  // services and in-app purchases (to come), the object-layer hooks
    {nullptr, nullptr, nullptr},  // platform stubs
    {nullptr, Layer_RegisterFunctions, nullptr},  // layers
};

// Whether the external-call rows were registered with the families the table holds.
bool s_registeredWithExternalCalls = false;

}  // namespace

void InitCSLFunctions() {
    // The families' rows depend on the game only through the external-call switch its header sets: a
    // table that already holds them for the same switch (a later load in the same process, with no
    // shut-down between) keeps them instead of listing every row twice; for the other switch the table
    // is made again.
    const bool externalCalls = !g_Services.external.Runner_ExternalCallsDisabled;
    if (g_Script.builtins.familiesRegistered && s_registeredWithExternalCalls != externalCalls) {
        Code_Function_Clear();
    }
    const bool registered = g_Script.builtins.familiesRegistered;
    for (const Family& family : kFamilies) {
        if (family.label) DebugConsole->Output("%s", family.label);
        if (registered && !family.everyLoad) continue;
        if (family.first) family.first();
        if (family.second) family.second();
    }
    Script_SetFamiliesRegistered(true);
    s_registeredWithExternalCalls = externalCalls;
    DebugConsole->Output("Fini\n");
}
