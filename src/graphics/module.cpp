// The graphics module's record: the shader and texture-page chunks, the dialog hook through which the
// platform layer leaves full screen, and the cursor and render states a game's end puts back to their
// defaults, so a restart draws with the default states. The device itself is made and shut down by the shell
// around the walks (it needs the window).
#include "script/module.h"

#include "graphics/builtins_runs.h"
#include "graphics/chunk_txtr.h"
#include "graphics/fullscreen.h"
#include "graphics/render_state.h"
#include "graphics/shader.h"
#include "graphics/window_mapping.h"
#include "platform/slots.h"

namespace {

void Install() {
    g_PlatformSlots.leaveFullscreenForDialog = Graphics_LeaveFullscreenForDialog;
}

const ModuleChunk kChunks[] = {
    {ChunkTag("SHDR"), ChunkPass::kContent, Shader_Load},
    {ChunkTag("TPAG"), ChunkPass::kContent, TPAG_Load},
    {ChunkTag("TXTR"), ChunkPass::kContent, TXTR_Load},
};

bool EndGame() {
    Window_SetCursor(0);
    RenderState_InitDefaults();
    return true;
}

}  // namespace

extern const Module g_GraphicsModule = {
    .name = "graphics",
    .install = Install,
    .chunks = kChunks,
    .forgetImage = TextureChunks_Clear,
    .builtins = Graphics_BuiltinRuns(),
    .gameEnd = EndGame,
};
