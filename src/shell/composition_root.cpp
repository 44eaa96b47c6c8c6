// The composition root: installs the upper layers into the lower layers' slot records and starts the
// upper subsystems after the platform's global state.
#include "shell/composition_root.h"

#include "assets/assets_state.h"
#include "assets/slots.h"
#include "graphics/fullscreen.h"
#include "graphics/overlay.h"
#include "graphics/shader.h"
#include "graphics/slots.h"
#include "graphics/surface.h"
#include "graphics/vertex_format.h"
#include "data/ds_gc_roots.h"
#include "data/data_state.h"
#include "data/slots.h"
#include "net/debugger_output.h"
#include "net/net_state.h"
#include "platform/globals.h"
#include "platform/permitted_paths.h"
#include "platform/slots.h"
#include "port/message_box.h"
#include "port/slots.h"
#include "script/builtin_variables.h"
#include "script/code.h"
#include "script/constants.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "script/instance_map.h"
#include "script/js_object.h"
#include "script/object.h"
#include "script/runtime_error.h"
#include "script/script.h"
#include "script/script_shutdown.h"
#include "script/script_state.h"
#include "script/string_handles.h"
#include "script/slots.h"
#include "script/variable_names.h"
#include "services/external_call.h"
#include "skeleton/slots.h"
#include "services/service_constants.h"
#include "services/services_state.h"
#include "shell/chunk_code.h"
#include "shell/datafile.h"
#include "shell/dialog.h"
#include "shell/frame.h"
#include "shell/highscore.h"
#include "shell/game_constants.h"
#include "shell/input.h"
#include "shell/save_game.h"
#include "shell/overlay_panel.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "world/event_perform.h"
#include "world/instance_targets.h"
#include "world/object_type.h"
#include "world/path.h"
#include "world/resource_lookup.h"
#include "world/timeline.h"
#include "world/builtins_tile.h"
#include "world/variables.h"
#include "world/views.h"
#include "world/room.h"
#include "world/slots.h"
#include "world/world_state.h"

void CompositionRoot_Install() {
    g_PortSlots.processMessages = Runner_ProcessMessages;
    g_PlatformSlots.leaveFullscreenForDialog = Graphics_LeaveFullscreenForDialog;
    g_PlatformSlots.appendDebuggerOutput = Debugger_AppendConsoleOutput;

    g_DataSlots.imageForgotten = GameFile_ForgetImageState;

    g_ScriptSlots.codeChunkPresent = CodeChunk_Present;
    g_ScriptSlots.codeCount = CodeChunk_Count;
    g_ScriptSlots.codeEntry = CodeChunk_Entry;
    g_ScriptSlots.newerCodeLayout = GameFile_NewerCodeLayout;
    g_ScriptSlots.bytecodeVersion = [] { return static_cast<int32_t>(g_Shell.datafile.generalInfo.version); };
    g_ScriptSlots.codeDebugInfo = DebugInfo_GetCode;
    g_ScriptSlots.stringCount = StringTable_Count;
    g_ScriptSlots.stringText = StringTable_Text;
    g_ScriptSlots.fileBytes = GameFile_Bytes;
    g_ScriptSlots.fileText = GameFile_Text;
    g_ScriptSlots.fileDamaged = GameFile_Damaged;
    g_ScriptSlots.optionConstantCount = Options_ConstantCount;
    g_ScriptSlots.optionConstantName = Options_ConstantName;
    g_ScriptSlots.optionConstantValue = Options_ConstantValue;
    g_ScriptSlots.externalCallsDisabled = [] { return g_Services.external.Runner_ExternalCallsDisabled; };
    g_ScriptSlots.registerServiceConstants = KuvoFunctions_RegisterConstants;
    g_ScriptSlots.objectName = Object_GetName;
    g_ScriptSlots.timeLineName = TimeLine_GetName;
    g_ScriptSlots.eventName = Event_GetName;
    g_ScriptSlots.findResource = Resource_FindByKind;
    g_ScriptSlots.resourceCount = Resource_CountByKind;
    g_ScriptSlots.resourceName = Resource_NameByKind;
    g_ScriptSlots.findObject = ObjectTypeTable_Find;
    g_ScriptSlots.visitInstances = Instance_VisitTarget;
    g_ScriptSlots.gameId = [] { return g_Shell.datafile.generalInfo.gameId; };
    g_ScriptSlots.gameDisplayName = [] {
        const char* name = g_Shell.datafile.generalInfo.displayName;
        return name ? name : "";
    };
    g_ScriptSlots.gameProjectName = [] {
        const char* name = g_Shell.datafile.generalInfo.projectName;
        return name ? name : "";
    };
    g_ScriptSlots.gameDebugMode = [] { return (g_Shell.datafile.generalInfo.debugDisabled & 1) == 0; };

    g_ScriptSlots.stepCounter = [] { return g_Shell.run.stepCounter; };
    JS_InstallSlots();
    g_ScriptSlots.visitGcRoots = Ds_VisitValues;

    g_AssetsSlots.newerDataFile = [] { return g_Shell.datafile.generalInfo.layersOn; };
    g_AssetsSlots.drawPath = Path_DrawIndex;
    g_AssetsSlots.tiles = Tile_WorldRoutines();
    // Until skeletal animation is built, no sprite is a skeleton and no instance has one.
    g_SkeletonSlots = SkeletonSlots{};

    g_GraphicsSlots.freeAllSurfaces = Surface_FreeAll;
    g_GraphicsSlots.popAllRenderTargets = Surface_PopAllTargets;
    g_GraphicsSlots.unwindRenderTargets = Surface_UnwindTargets;
    g_GraphicsSlots.createWhiteTexture = Surface_CreateWhiteTexture;
    g_GraphicsSlots.releaseTextures = Surface_ReleaseTextures;
    g_GraphicsSlots.baseTextureStage = Shader_BaseTextureStage;
    g_GraphicsSlots.uploadMatrices = Shader_UploadMatrices;
    g_GraphicsSlots.shaderApplied = Shader_IsApplied;
    g_GraphicsSlots.suspendShader = Shader_Suspend;
    g_GraphicsSlots.resumeShader = Shader_Resume;
    g_GraphicsSlots.overlayInit = Overlay_Init;
    g_GraphicsSlots.overlayBeginFrame = Overlay_BeginFrame;
    g_GraphicsSlots.overlayEndFrame = OverlayPanel_EndFrame;
    g_GraphicsSlots.overlayLogFpsStats = Overlay_LogFpsStats;
    g_GraphicsSlots.vertexFormat.stride = VertexFormat_Stride;
    g_GraphicsSlots.vertexFormat.declaration = VertexFormat_Declaration;
    g_GraphicsSlots.room.drawingGui = [] { return g_World.views.drawingGui; };
    g_GraphicsSlots.room.guiBeginDraw = GUI_BeginDraw;
    g_GraphicsSlots.room.roomSize = [](int32_t* width, int32_t* height) {
        if (const CRoom* room = g_World.room.current) *width = room->width, *height = room->height;
    };
    g_GraphicsSlots.room.viewCurrent = [] { return g_World.run.viewCurrent; };

    g_AssetsSlots.effectRoom = [](EffectRoomInfo* info) {
        info->fps = g_World.variables.fps;
        if (const CRoom* room = g_World.room.current) {
            info->speed = room->speed;
            info->width = room->width;
            info->height = room->height;
        }
    };

    g_WorldSlots.clearInput = IO_Clear;
    g_WorldSlots.showMessage = [](const char* text) {
        Graphics_LeaveFullscreenForDialog();
        MessageBox_ShowOk(g_Shell.interaction.dialogCaption.c_str(), text);
    };
    g_WorldSlots.showQuestion = [](const char* text) {
        return Dialog_ShowQuestion(g_Shell.interaction.dialogCaption.c_str(), text);
    };
    // Videos have nothing to show on this platform: the media hook reports success.
    g_WorldSlots.playVideo = [](const char*, bool) { return true; };
    g_WorldSlots.highscoreDraw = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        HighScore_Draw(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
    };
    g_WorldSlots.highscoreClear = HighScore_Clear;
    g_WorldSlots.gameSave = Game_Save;
    g_WorldSlots.gameLoad = Game_Load;
    g_WorldSlots.gameSaveBuffer = [](int32_t buffer) { Game_SaveToBuffer(buffer); };
    g_WorldSlots.gameLoadBuffer = [](int32_t buffer) { Game_LoadFromBuffer(buffer); };
    g_WorldSlots.redrawAndPresent = Run_RedrawAndPresent;
    g_WorldSlots.mouseHeldOrReleased = [](int32_t button) {
        return IO_MouseButtonDown(button, 0) || IO_MouseButtonReleased(button, 0);
    };
}

void CompositionRoot_Start() {
    Globals_Init();
    CompositionRoot_Install();
    // The script object table and the built-in variables. The flags of the global variables start
    // empty: the loader makes them.
    ObjectTable_Init();
    Variable_BuiltIn_Init();
}

void CompositionRoot_Shutdown() {
    // Rooms own their instances: they go first, so the id map then holds only instances no room has.
    Room_FreeAll();
    Script_FreeObjects();
    // Instances still alive are deleted through the id map (after the object table is gone, so
    // their table entries are not touched).
    InstanceIdMap_DeleteAll();
    Variable_BuiltIn_Free();
    Globals_Shutdown();
    // Every record back to its start, so a relaunch starts clean: upper layers first, since their
    // resets may free values the lower ones still account for. Graphics is left to whoever shut the
    // device down (the root does not); of the platform only the paths picked in dialogs go: the
    // switches and folders come from the command line and hold for the process.
    Shell_ResetState();
    Services_ResetState();
    Net_ResetState();
    World_ResetState();
    Assets_ResetState();
    Data_ResetState();
    // The script layer's tables go before its record is reset.
    Script_FreeTables();
    Script_ResetState();
    PermittedPaths_Reset();
}
