// The data module's record: containers, buffers, files and the game image; the readers of the code,
// string, variable, function and script chunks, which hand the interpreter its code; files a game left open are
// written at shut-down, as a close would.
#include "script/module.h"

#include "data/builtins_runs.h"
#include "data/chunk_code.h"
#include "data/chunk_scpt.h"
#include "data/data_state.h"
#include "data/ds_gc_roots.h"
#include "data/file_slots.h"
#include "data/game_file.h"
#include "script/slots.h"

namespace {

// Files and the ini a game left open are written, as a close would; the game image goes after the
// modules above, whose textures and tables point into it, stopped.
void Stop() {
    File_CloseAll();
    GameFile_Free();
}

// The collector below reaches the values the containers hold.
void Install() { g_ScriptSlots.visitGcRoots = Ds_VisitValues; }

bool ReadCode(const uint8_t* body, uint32_t length, const uint8_t*) { return CodeChunk_Read(body, length); }
bool ReadStrings(const uint8_t* body, uint32_t length, const uint8_t*) { return StringTable_Read(body, length); }

// The code, its strings and its variables are read before the window exists; the function links and the
// older layout's opcode rewrite come with the content.
const ModuleChunk kChunks[] = {
    {ChunkTag("CODE"), ChunkPass::kHeader, ReadCode, "Code_Load()\n", true},
    {ChunkTag("STRG"), ChunkPass::kHeader, ReadStrings, "ID_STRG\n", true},
    {ChunkTag("VARI"), ChunkPass::kHeader, VARI_Load, "VARI_Load()\n", true},

    {ChunkTag("CODE"), ChunkPass::kContent, Code_Load},
    {ChunkTag("FUNC"), ChunkPass::kContent, FUNC_Load},
    {ChunkTag("SCPT"), ChunkPass::kContent, ScriptChunk_Read},
    {ChunkTag("STRG"), ChunkPass::kContent, Chunk_Skip},
    {ChunkTag("VARI"), ChunkPass::kContent, Chunk_Skip},
};

}  // namespace

extern const Module g_DataModule = {
    .name = "data",
    .stop = Stop,
    .reset = Data_ResetState,
    .install = Install,
    .chunks = kChunks,
    .forgetImage = CodeChunk_Reset,
    .builtins = Data_BuiltinRuns(),
};
