// The shell's own module record: the general header and options (handed down to the layers below as
// they change), the languages; the saved-game, high-score, command-line, interaction and gamepad rows; and
// what lower layers ask of the shell through their slots (the message pump, the image's forgetting, the
// dialogs, the input a room's end puts away).
#include "script/module.h"

#include "data/chunk_code.h"
#include "data/slots.h"
#include "graphics/fullscreen.h"
#include "graphics/slots.h"
#include "platform/console.h"
#include "platform/crt.h"
#include "port/message_box.h"
#include "port/slots.h"
#include "script/game_constants.h"
#include "script/js_setup.h"
#include "script/script_state.h"
#include "script/slots.h"
#include "services/slots.h"
#include "shell/builtins_runs.h"
#include "shell/datafile.h"
#include "shell/dialog.h"
#include "shell/frame.h"
#include "shell/function_families.h"
#include "shell/general_header.h"
#include "shell/highscore.h"
#include "shell/input.h"
#include "shell/language.h"
#include "shell/main_window.h"
#include "shell/modules.h"
#include "shell/overlay_panel.h"
#include "shell/release_mode.h"
#include "shell/room_switch.h"
#include "shell/save_game.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "world/room.h"
#include "world/step.h"
#include "world/world_state.h"

namespace {

int64_t StepCounter() { return g_Shell.run.stepCounter; }

int32_t VirtualKeyCount() { return static_cast<int32_t>(g_Shell.input.virtualKeys.size()); }

bool MouseButton(MouseButtonState state, int32_t button, int32_t device) {
    if (state == MouseButtonState::kPressed) return IO_MouseButtonPressed(button, device);
    if (state == MouseButtonState::kReleased) return IO_MouseButtonReleased(button, device);
    return IO_MouseButtonDown(button, device);
}

const char* CurrentGamePath() { return g_Shell.run.gamePath.c_str(); }

bool RunnerRestarted() { return g_Shell.run.runnerRestarted; }

bool WindowLeftButton(int32_t* windowX, int32_t* windowY) {
    const SInputState& input = g_Shell.input.message;
    *windowX = input.mouseX;
    *windowY = input.mouseY;
    return input.buttonDown[0][0] != 0;
}

void WaitForDebugger() { g_Shell.run.waitForDebugger = true; }

void ShowMessage(const char* text) {
    Graphics_LeaveFullscreenForDialog();
    MessageBox_ShowOk(g_Shell.interaction.dialogCaption.c_str(), text);
}

bool ShowQuestion(const char* text) { return Dialog_ShowQuestion(g_Shell.interaction.dialogCaption.c_str(), text); }

bool MouseHeldOrReleased(int32_t button) { return IO_MouseButtonDown(button, 0) || IO_MouseButtonReleased(button, 0); }

void Install() {
    g_PortSlots.processMessages = Runner_ProcessMessages;
    g_PortSlots.displayLost = Runner_EndOnLostDisplay;
    g_DataSlots.imageForgotten = Modules_ForgetImage;

    ScriptSlots& script = g_ScriptSlots;
    script.stepCounter = StepCounter;
    script.postQuitToMainWindow = Runner_PostQuit;
    script.ioClear = IO_Clear;
    script.executablePath = GetExecutablePath;

    g_GraphicsSlots.overlayEndFrame = OverlayPanel_EndFrame;

    ServicesSlots& services = g_ServicesSlots;
    services.virtualKeyCount = VirtualKeyCount;
    services.virtualKeyAdd = IO_AddVirtualKey;
    services.virtualKeyDelete = IO_DeleteVirtualKey;
    services.virtualKeySetVisible = IO_SetVirtualKeyVisible;
    services.mouseButton = MouseButton;
    services.setReleaseMode = Runner_SetReleaseMode;
    services.requestGameChange = Runner_RequestGameChange;
    services.currentGamePath = CurrentGamePath;
    services.runnerRestarted = RunnerRestarted;
    services.windowLeftButton = WindowLeftButton;
    services.bringToFront = MainWindow_BringToFront;
    services.startFirstRoom = Run_StartFirstRoom;
    services.waitForDebugger = WaitForDebugger;

    WorldSlots& world = g_WorldSlots;
    world.showMessage = ShowMessage;
    world.showQuestion = ShowQuestion;
    world.roomEnded = IO_ResetVirtualKeys;
    world.mouseHeldOrReleased = MouseHeldOrReleased;
}

// The pending-request list is walked last, after the modules below drained their queues into it.
void AsyncPass() { World_ProcessAsyncRequests(); }

// ---- chunks ----
// The first reading of the general header; every built-in family registers once it is read.
bool ReadHeaderGeneral(const uint8_t* body, uint32_t length, const uint8_t*) {
    if (GameFile_ReadHeaderGeneral(body, length)) {
        DebugConsole->Output("InitCSLFunctions\n");
        InitCSLFunctions();
    }
    return true;
}
// The second reading: its fields, then the room order and the id counters.
bool ReadGeneral(const uint8_t* body, uint32_t length, const uint8_t* base) {
    if (!GameFile_ReadGeneral(body, length, base)) return false;
    // The standard objects come before the code, objects and rooms that use them.
    if (g_Script.objects.objectLayerOn) JS_Init();
    if (!Room_LoadOrder(body, length)) GameFile_Damaged("the room order runs past the end of the general header");
    return true;
}
bool ReadOptions(const uint8_t* body, uint32_t length, const uint8_t*) { return Options_Load(body, length); }

const ModuleChunk kChunks[] = {
    {ChunkTag("GEN8"), ChunkPass::kHeader, ReadHeaderGeneral, "Get Header Information\n"},
    {ChunkTag("GEN7"), ChunkPass::kHeader, ReadHeaderGeneral, "Get Header Information\n"},
    {ChunkTag("GENL"), ChunkPass::kHeader, ReadHeaderGeneral, "Get Header Information\n"},

    {ChunkTag("GEN8"), ChunkPass::kContent, ReadGeneral},
    {ChunkTag("GEN7"), ChunkPass::kContent, ReadGeneral},
    {ChunkTag("GENL"), ChunkPass::kContent, ReadGeneral},
    {ChunkTag("OPTN"), ChunkPass::kContent, ReadOptions},
    {ChunkTag("LANG"), ChunkPass::kContent, LANG_Load},
    // Read by nothing at all.
    {ChunkTag("DAFL"), ChunkPass::kContent, Chunk_Skip},
    {ChunkTag("HELP"), ChunkPass::kContent, Chunk_Skip},
    {ChunkTag("PSPS"), ChunkPass::kContent, Chunk_Skip},
    {ChunkTag("STAT"), ChunkPass::kContent, Chunk_Skip},
};

void BeginChunks() {
    // Math.random draws from the C runtime's generator, seeded the same way for every load.
    Crt_Srand(2101988);
    Options_SetDefaults();
}

// The code's calls are checked once every module above the code's reader bound its chunks, so a file
// damaged in more than one place reports the same fault first.
bool EndChunks() {
    if (!CodeChunk_CheckAfterLoad()) return false;
    // Every resource table and the scripts are complete by now.
    if (g_Script.objects.objectLayerOn) JS_CreateResourceObject();
    return true;
}

// The header's texts lie in the image.
void ForgetImage() {
    g_Shell.datafile.generalInfo = SGeneralInfo();
    GeneralHeader_HandDown();
}

}  // namespace

extern const Module g_ShellModule = {
    .name = "shell",
    .init = GeneralHeader_HandDown,
    .reset = Shell_ResetState,
    .install = Install,
    .chunks = kChunks,
    .chunksBegin = BeginChunks,
    .chunksEnd = EndChunks,
    .forgetImage = ForgetImage,
    .builtins = Shell_BuiltinRuns(),
    .asyncPass = AsyncPass,
};
