// The replay program's target table and the start-up every target shares.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz_target.h"
#include "assets/background.h"
#include "assets/font.h"
#include "assets/sprite_list.h"
#include "data/debug_info.h"
#include "graphics/shader.h"
#include "graphics/texture_table.h"
#include "platform/game_paths.h"
#include "platform/memory.h"
#include "script/builtin_variables.h"
#include "script/code.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "script/instance_map.h"
#include "script/js_object.h"
#include "script/object.h"
#include "script/script.h"
#include "script/script_shutdown.h"
#include "script/script_state.h"
#include "script/slots.h"
#include "script/value.h"
#include "shell/datafile.h"
#include "shell/gamepad.h"
#include "world/object_type.h"
#include "world/layer.h"
#include "world/path.h"
#include "world/room.h"
#include "world/timeline.h"
#include "world/variables.h"
#include "platform/permitted_paths.h"
#include "platform/platform_state.h"
#include "shell/composition_root.h"

namespace {

std::map<std::string, FuzzEntry>& Targets() {
    static std::map<std::string, FuzzEntry> targets;
    return targets;
}

}  // namespace

#ifndef CL_FUZZ_ENGINE
FuzzRegistration::FuzzRegistration(const char* name, FuzzEntry entry) { Targets()[name] = entry; }
#endif

FuzzEntry Fuzz_FindTarget(const char* name) {
    auto found = Targets().find(name);
    return found == Targets().end() ? nullptr : found->second;
}

void Fuzz_ListTargets() {
    for (const auto& [name, entry] : Targets()) printf("%s\n", name.c_str());
}

void Fuzz_Start() {
    static bool started = false;
    if (started) return;
    started = true;
    g_Platform.switches.headless = true;
    g_Platform.switches.relaunched = true;
    // Inputs are games, not sound: no device is opened for each of them.
    g_Platform.switches.noAudio = true;
    CompositionRoot_Install();
    // As at a real start, the built-in variables are registered once; the built-in functions register
    // at the first load's header pass and stay for the later loads.
    Variable_BuiltIn_Init();
    // Before the globals' destructors, which would leave what they held unreachable.
    atexit([] {
        Fuzz_ForgetGame();
        Layer_FreeRunState();
        Code_Function_Clear();
        Variable_BuiltIn_Free();
        Gamepad_Shutdown();
    });
}

namespace {
std::string s_folderRoot;
void RemoveFolders() {
    std::error_code ignored;
    if (!s_folderRoot.empty()) std::filesystem::remove_all(s_folderRoot, ignored);
}
}  // namespace

const char* Fuzz_UseFolders() {
    static std::string saveArea;
    if (!saveArea.empty()) return saveArea.c_str();
    Fuzz_Start();
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/clfuzz_XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    s_folderRoot = pattern;
    atexit(RemoveFolders);
    const std::string game = s_folderRoot + "/game/";
    std::filesystem::create_directories(game);
    setenv("XDG_DATA_HOME", (s_folderRoot + "/data").c_str(), 1);
    GamePaths_Reset();
    PermittedPaths_Reset();
    GamePaths_SetGameFile((game + "data.win").c_str());
    GamePaths_SetGameName("fuzz", false);
    GamePaths_SetStartFolder(game.c_str());
    saveArea = GetSavePrePend();
    std::filesystem::create_directories(saveArea);
    return saveArea.c_str();
}

void Fuzz_WriteSaveFile(const char* name, const uint8_t* data, size_t size) {
    FILE* file = fopen((std::string(Fuzz_UseFolders()) + name).c_str(), "wb");
    if (!file) abort();
    if (size) fwrite(data, 1, size, file);
    fclose(file);
}

bool Fuzz_LoadGame(const uint8_t* data, size_t size) {
    Fuzz_Start();
    auto* image = static_cast<uint8_t*>(CL_ALLOC(size ? size : 1));
    if (size) memcpy(image, data, size);
    const uint32_t length = static_cast<uint32_t>(size);
    GameFile_SetImage(image, length);
    return GameFile_ReadHeaderChunks(image, length) && GameFile_ProcessChunks(image, length) &&
           !GameFile_HasLoadError();
}

void Fuzz_ForgetGame() {
    // What the next load would not replace itself: rooms with their instances, objects, timelines, paths,
    // the object layer, codes, scripts, shaders, the game data's textures (as at the runner's shut-down),
    // the image, the texture table and the global variables' flags. The built-in functions and variables
    // stay, as in a process that loads another game; the rest (variable tables and the like) stays
    // reachable until the next load replaces it.
    Room_FreeAll();
    // The object layer's objects hold no count of the references to them: a load that turned the layer on
    // made its standard objects, which would pile up in the object table input after input. They go as at
    // shut-down, with the global object and instances no room held.
    Script_FreeObjects();
    InstanceIdMap_DeleteAll();
    Object_Init();
    TimeLine_Init();
    Path_Init();
    Code_FreeAll();
    Script_Free();
    Sprite_Shutdown();
    Font_Shutdown();
    Background_Shutdown();
    Shader_FreeAll();
    GameFile_Free();
    DebugInfo_Free();
    Texture_FreeAll();
    Variable_Global_FreeFlags();
    g_Script.run.PendingRoom = -1;
}
