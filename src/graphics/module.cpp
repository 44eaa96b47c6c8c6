// The graphics module's record: the shader chunk and the slots through which the device layer reaches
// surfaces, shaders, vertex formats and the overlay. The device itself is made and shut down by the
// shell around the walks (it needs the window).
#include "script/module.h"

#include "graphics/builtins_runs.h"
#include "graphics/fullscreen.h"
#include "graphics/overlay.h"
#include "graphics/shader.h"
#include "graphics/slots.h"
#include "graphics/surface.h"
#include "graphics/vertex_format.h"
#include "platform/slots.h"

namespace {

void Install() {
    g_PlatformSlots.leaveFullscreenForDialog = Graphics_LeaveFullscreenForDialog;
    GraphicsSlots& slots = g_GraphicsSlots;
    slots.freeAllSurfaces = Surface_FreeAll;
    slots.popAllRenderTargets = Surface_PopAllTargets;
    slots.unwindRenderTargets = Surface_UnwindTargets;
    slots.createWhiteTexture = Surface_CreateWhiteTexture;
    slots.releaseTextures = Surface_ReleaseTextures;
    slots.baseTextureStage = Shader_BaseTextureStage;
    slots.uploadMatrices = Shader_UploadMatrices;
    slots.shaderApplied = Shader_IsApplied;
    slots.suspendShader = Shader_Suspend;
    slots.resumeShader = Shader_Resume;
    slots.overlayInit = Overlay_Init;
    slots.overlayBeginFrame = Overlay_BeginFrame;
    slots.overlayLogFpsStats = Overlay_LogFpsStats;
    slots.vertexFormat.stride = VertexFormat_Stride;
    slots.vertexFormat.declaration = VertexFormat_Declaration;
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
