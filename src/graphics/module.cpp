// The graphics module's record: the shader chunk, and the dialog hook through which the platform layer
// leaves full screen. The device itself is made and shut down by the shell around the walks (it needs
// the window).
#include "script/module.h"

#include "graphics/builtins_runs.h"
#include "graphics/fullscreen.h"
#include "graphics/shader.h"
#include "platform/slots.h"

namespace {

void Install() {
    g_PlatformSlots.leaveFullscreenForDialog = Graphics_LeaveFullscreenForDialog;
}

const ModuleChunk kChunks[] = {
    {ChunkTag("SHDR"), ChunkPass::kContent, Shader_Load},
};

}  // namespace

extern const Module g_GraphicsModule = {
    .name = "graphics",
    .install = Install,
    .chunks = kChunks,
    .builtins = Graphics_BuiltinRuns(),
};
