// The loaded game data file, its chunks, the general header's first-pass fields, the two passes and the
// debug-information file.
#include "shell/datafile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "assets/background.h"
#include "assets/font.h"
#include "assets/sprite_list.h"
#include "graphics/shader.h"
#include "platform/console.h"
#include "platform/crt.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "script/bytecode.h"
#include "script/globals.h"
#include "script/js_setup.h"
#include "script/object.h"
#include "script/slots.h"
#include "script/runtime_error.h"
#include "script/script.h"
#include "script/state_setters.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "shell/chunk_code.h"
#include "shell/chunk_txtr.h"
#include "shell/language.h"
#include "world/layer.h"
#include "world/object_type.h"
#include "world/path.h"
#include "world/timeline.h"
#include "shell/shell_state.h"
#include "platform/switches.h"
#include "world/room.h"

namespace {

// Everything read from an image goes with it.
void ForgetImageState() {
    g_Shell.datafile.generalInfo = SGeneralInfo();
    Script_SetObjectLayerOn(false);
    Script_SetNewLayout(false);
    g_Shell.datafile.hasLoadError = false;
    g_Shell.datafile.loadError[0] = '\0';
    CodeChunk_Reset();
    TextureChunks_Clear();  // the page entries point into the image
    Sprite_Clear();         // data-file sprites point at the page entries and the image
    Font_Clear();           // so do data-file fonts
    Background_Clear();     // and so do data-file backgrounds
}

void RecordLoadError(const char* prefix, const char* format, va_list args) {
    if (g_Shell.datafile.hasLoadError) return;
    g_Shell.datafile.hasLoadError = true;
    int used = snprintf(g_Shell.datafile.loadError, sizeof g_Shell.datafile.loadError, "%s", prefix);
    vsnprintf(g_Shell.datafile.loadError + used, sizeof g_Shell.datafile.loadError - static_cast<size_t>(used), format, args);
    size_t length = strlen(g_Shell.datafile.loadError);
    if (length + 1 < sizeof g_Shell.datafile.loadError) {
        g_Shell.datafile.loadError[length] = '\n';
        g_Shell.datafile.loadError[length + 1] = '\0';
    } else {
        g_Shell.datafile.loadError[sizeof g_Shell.datafile.loadError - 2] = '\n';
    }
}

}  // namespace

// ---- The image --------------------------------------------------------------------------------------
uint8_t* GameFile_ReadImage(const char* path, uint32_t* size) {
    *size = 0;
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size >= 0x7FFFFFFF) {
        fclose(file);
        return nullptr;
    }
    size_t length = static_cast<size_t>(info.st_size);
    uint8_t* image = static_cast<uint8_t*>(CL_ALLOC(length > 0 ? length : 1));
    size_t got = fread(image, 1, length, file);
    fclose(file);
    if (got != length) {
        CL_FREE(image);
        return nullptr;
    }
    *size = static_cast<uint32_t>(length);
    return image;
}

void GameFile_SetImage(uint8_t* image, uint32_t size) {
    if (image != g_Shell.datafile.image) CL_FREE(g_Shell.datafile.image);
    g_Shell.datafile.image = image;
    g_Shell.datafile.size = image ? size : 0;
    ForgetImageState();
}

void GameFile_Free() { GameFile_SetImage(nullptr, 0); }

uint8_t* GameFile_Base() { return g_Shell.datafile.image; }
uint32_t GameFile_Size() { return g_Shell.datafile.size; }

uint8_t* GameFile_Bytes(uint32_t offset, uint32_t length) {
    if (!g_Shell.datafile.image || static_cast<uint64_t>(offset) + length > g_Shell.datafile.size) return nullptr;
    return g_Shell.datafile.image + offset;
}

bool GameFile_Text(uint32_t offset, const char** text) {
    *text = nullptr;
    if (offset == 0) return true;
    if (!g_Shell.datafile.image || offset >= g_Shell.datafile.size) return false;
    if (!memchr(g_Shell.datafile.image + offset, 0, g_Shell.datafile.size - offset)) return false;
    *text = reinterpret_cast<const char*>(g_Shell.datafile.image + offset);
    return true;
}

// ---- Load errors ------------------------------------------------------------------------------------------
void GameFile_LoadError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    RecordLoadError("Error on load\n", format, args);
    va_end(args);
}

void GameFile_Damaged(const char* format, ...) {
    va_list args;
    va_start(args, format);
    RecordLoadError("Error on load\nThe game file is damaged: ", format, args);
    va_end(args);
}

bool GameFile_HasLoadError() { return g_Shell.datafile.hasLoadError; }
const char* GameFile_LoadErrorText() { return g_Shell.datafile.loadError; }

bool GameFile_FailLoad() {
    Code_ShowError(g_Shell.datafile.loadError, true);
    if (g_Platform.switches.relaunched) {
        g_ScriptSlots.gameEnd();
        return false;
    }
    Runtime_FatalExit(1);
}

// ---- Chunks ---------------------------------------------------------------------------------------------
bool GameFile_FormMatches(const uint8_t* image, uint32_t size) {
    return image && size >= 8 && VM_ReadU32(image + 4) == size - 8;
}

bool GameFile_NextChunk(GameFileChunkWalk& walk, GameFileChunk& chunk) {
    if (walk.damaged || walk.position >= walk.size) return false;
    if (walk.size - walk.position < 8) {
        walk.damaged = true;
        return false;
    }
    chunk.tag = VM_ReadU32(walk.image + walk.position);
    chunk.length = VM_ReadU32(walk.image + walk.position + 4);
    chunk.offset = walk.position + 8;
    if (chunk.length > walk.size - chunk.offset) {
        walk.damaged = true;
        return false;
    }
    chunk.body = const_cast<uint8_t*>(walk.image) + chunk.offset;
    walk.position = chunk.offset + chunk.length;
    return true;
}

void GameFile_TagText(uint32_t tag, char text[5]) {
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(tag >> (8 * i));
    text[4] = '\0';
}

// ---- The two passes -------------------------------------------------------------------------------------
namespace {

void TakeImage(uint8_t* image, uint32_t size) {
    if (image != g_Shell.datafile.image || size != g_Shell.datafile.size) GameFile_SetImage(image, size);
}

bool IsTag(uint32_t tag, const char (&letters)[5]) { return tag == ChunkTag(letters); }

// A walk of a pass that stopped at a chunk running past the end of the file: the file is damaged.
bool ChunkWalkDamaged(const GameFileChunkWalk& walk) {
    if (!walk.damaged) return false;
    GameFile_Damaged("the chunk at file offset %u runs past the end of the file", walk.position);
    return true;
}

using ChunkReader = bool (*)(const uint8_t* body, uint32_t length, const uint8_t* base);

struct ChunkDispatch {
    uint32_t tag;
    ChunkReader reader;  // null: read elsewhere, or by a reader that is not part of this build yet
};

bool ReadOptions(const uint8_t* body, uint32_t length, const uint8_t*) { return Options_Load(body, length); }
// The second reading of the general header: its fields, then the room order and the id counters.
bool ReadGeneralSecondPass(const uint8_t* body, uint32_t length, const uint8_t* base) {
    if (!GameFile_ReadGeneral(body, length, base)) return false;
    // The standard objects come before the code, objects and rooms that use them.
    if (g_Script.objects.objectLayerOn) JS_Init();
    if (!Room_LoadOrder(body, length)) GameFile_Damaged("the room order runs past the end of the general header");
    return true;
}

bool ReadScripts(const uint8_t* body, uint32_t length, const uint8_t* base) {
    Script_Clear();
    return Script_Load(body, length, base);
}

// Chunks read in the first pass only, whose second-pass entry does nothing.
bool IsFirstPassOnly(uint32_t tag) {
    return IsTag(tag, "STRG") || IsTag(tag, "VARI") || IsTag(tag, "DAFL") || IsTag(tag, "HELP") ||
           IsTag(tag, "PSPS") || IsTag(tag, "STAT");
}

const ChunkDispatch kSecondPass[] = {
    {ChunkTag("GEN8"), ReadGeneralSecondPass}, {ChunkTag("GEN7"), ReadGeneralSecondPass},
    {ChunkTag("GENL"), ReadGeneralSecondPass}, {ChunkTag("OPTN"), ReadOptions}, {ChunkTag("EXTN"), nullptr},
    {ChunkTag("SOND"), nullptr},
    {ChunkTag("AGRP"), nullptr}, {ChunkTag("SPRT"), Sprite_Load}, {ChunkTag("BGND"), Background_Load},
    {ChunkTag("PATH"), Path_LoadAll}, {ChunkTag("SCPT"), ReadScripts}, {ChunkTag("SHDR"), Shader_Load},
    {ChunkTag("FONT"), Font_Load}, {ChunkTag("TMLN"), TimeLine_Load}, {ChunkTag("OBJT"), Object_LoadAll},
    {ChunkTag("ROOM"), Room_Load}, {ChunkTag("TPAG"), TPAG_Load}, {ChunkTag("CODE"), Code_Load},
    {ChunkTag("FUNC"), FUNC_Load}, {ChunkTag("TXTR"), TXTR_Load}, {ChunkTag("AUDO"), nullptr},
    {ChunkTag("LANG"), LANG_Load}, {ChunkTag("STRG"), nullptr}, {ChunkTag("VARI"), nullptr},
    {ChunkTag("DAFL"), nullptr}, {ChunkTag("HELP"), nullptr}, {ChunkTag("PSPS"), nullptr},
    {ChunkTag("STAT"), nullptr},
};

}  // namespace

bool GameFile_ReadHeaderChunks(uint8_t* image, uint32_t size) {
    TakeImage(image, size);
    if (!GameFile_FormMatches(image, size)) return true;

    bool seenCode = false, seenStrings = false, seenVariables = false;
    GameFileChunkWalk walk{image, size};
    GameFileChunk chunk;
    while (GameFile_NextChunk(walk, chunk)) {
        if (chunk.length == 0) continue;
        if (IsTag(chunk.tag, "GEN7") || IsTag(chunk.tag, "GEN8") || IsTag(chunk.tag, "GENL")) {
            DebugConsole->Output("Get Header Information\n");
            if (GameFile_ReadHeaderGeneral(chunk.body, chunk.length)) {
                DebugConsole->Output("InitCSLFunctions\n");
                InitCSLFunctions();
            }
        } else if (IsTag(chunk.tag, "CODE")) {
            DebugConsole->Output("Code_Load()\n");
            if (seenCode) GameFile_Damaged("it holds more than one CODE chunk");
            else CodeChunk_Read(chunk.body, chunk.length);
            seenCode = true;
        } else if (IsTag(chunk.tag, "STRG")) {
            DebugConsole->Output("ID_STRG\n");
            if (seenStrings) GameFile_Damaged("it holds more than one STRG chunk");
            else StringTable_Read(chunk.body, chunk.length);
            seenStrings = true;
        } else if (IsTag(chunk.tag, "VARI")) {
            DebugConsole->Output("VARI_Load()\n");
            if (seenVariables) GameFile_Damaged("it holds more than one VARI chunk");
            else VARI_Load(chunk.body, chunk.length, image);
            seenVariables = true;
        }
        if (GameFile_HasLoadError()) return GameFile_FailLoad();
    }
    if (ChunkWalkDamaged(walk)) return GameFile_FailLoad();
    if (!CodeChunk_CheckAfterHeaderPass()) return GameFile_FailLoad();
    return true;
}

bool GameFile_ProcessChunks(uint8_t* image, uint32_t size) {
    TakeImage(image, size);
    DebugConsole->Output("initialise everything!\n");
    // Math.random draws from the C runtime's generator, seeded the same way for every load.
    Crt_Srand(2101988);
    Options_SetDefaults();
    Script_Clear();
    Object_Init();
    TimeLine_Init();
    Path_Init();
    Room_Init();
    Sprite_Clear();
    Font_InitFreeType();
    Background_Clear();
    // The global variables live in the global object, the head of the scope chain.
    if (g_Script.globals.GlobalObject) KXObjectBase_Free(g_Script.globals.GlobalObject);
    KXObjectBase* global = KXObjectBase_Alloc(
        std::max(g_Script.variables.globalVariableCount, g_Script.variables.instanceVariableCount),
        static_cast<int32_t>(VALUE_UNSET));
    global->outerScope = nullptr;
    Script_SetGlobalObject(global);
    if (!GameFile_FormMatches(image, size)) return true;

    bool result = true;
    GameFileChunkWalk walk{image, size};
    GameFileChunk chunk;
    while (GameFile_NextChunk(walk, chunk)) {
        char tag[5];
        GameFile_TagText(chunk.tag, tag);
        DebugConsole->Output("Process Chunk: %s   %d\n", tag, static_cast<int32_t>(chunk.length));
        if (chunk.length == 0) continue;
        const ChunkDispatch* dispatch = nullptr;
        for (const ChunkDispatch& entry : kSecondPass) {
            if (entry.tag == chunk.tag) dispatch = &entry;
        }
        if (!dispatch) {
            DebugConsole->Output("unknown Chunk %s:%d\n", tag, static_cast<int32_t>(chunk.tag));
            result = false;
            continue;
        }
        if (dispatch->reader) dispatch->reader(chunk.body, chunk.length, image);
        else if (!IsFirstPassOnly(chunk.tag)) DebugConsole->Output("Chunk %s has no reader in this build yet; skipped\n", tag);
        if (GameFile_HasLoadError()) return GameFile_FailLoad();
    }
    if (ChunkWalkDamaged(walk)) return GameFile_FailLoad();
    // Sprite frames name page entries, which may come later in the file than the sprites.
    if (!Sprite_BindPageEntries()) return GameFile_FailLoad();
    if (!Font_BindPageEntries()) return GameFile_FailLoad();
    if (!Background_BindPageEntries()) return GameFile_FailLoad();
    Layer_StretchRoomBackgrounds();
    if (!CodeChunk_CheckAfterLoad()) return GameFile_FailLoad();
    // Every resource table and the scripts are complete by now.
    if (g_Script.objects.objectLayerOn) JS_CreateResourceObject();
    return result;
}

// ---- Debug information --------------------------------------------------------------------------------------
void DebugInfo_Free() {
    CL_FREE(g_Shell.datafile.debugImage);
    g_Shell.datafile.debugImage = nullptr;
    g_Shell.datafile.debugSize = 0;
    g_Shell.datafile.debugCodes = nullptr;
    g_Shell.datafile.debugCodeCount = 0;
}

void DebugInfo_ReadChunks(uint8_t* image, uint32_t size) {
    if (image != g_Shell.datafile.debugImage) DebugInfo_Free();
    g_Shell.datafile.debugImage = image;
    g_Shell.datafile.debugSize = image ? size : 0;
    if (!GameFile_FormMatches(image, size)) return;
    GameFileChunkWalk walk{image, size};
    GameFileChunk chunk;
    while (GameFile_NextChunk(walk, chunk)) {
        char tag[5];
        GameFile_TagText(chunk.tag, tag);
        DebugConsole->Output("Process Chunk: %s   %d\n", tag, static_cast<int32_t>(chunk.length));
        if (chunk.length == 0 || !IsTag(chunk.tag, "DBGI")) continue;
        if (chunk.length < 4) continue;
        uint32_t count = VM_ReadU32(chunk.body);
        if (static_cast<uint64_t>(count) * 8 > chunk.length - 4) {
            DebugConsole->Output("The debug information's code table runs past its chunk; it is ignored\n");
            continue;
        }
        g_Shell.datafile.debugCodes = chunk.body + 4;
        g_Shell.datafile.debugCodeCount = count;
    }
}

bool DebugInfo_GetCode(int32_t index, uint8_t** lineTable, int32_t* lineTableBytes, const char** source) {
    *lineTable = nullptr;
    *lineTableBytes = 0;
    *source = nullptr;
    if (!g_Shell.datafile.debugCodes || index < 0 || static_cast<uint32_t>(index) >= g_Shell.datafile.debugCodeCount) return false;
    const uint8_t* entry = g_Shell.datafile.debugCodes + 8 * static_cast<uint32_t>(index);

    uint32_t tableOffset = VM_ReadU32(entry);
    if (tableOffset != 0 && static_cast<uint64_t>(tableOffset) + 4 <= g_Shell.datafile.debugSize) {
        int32_t words = VM_ReadI32(g_Shell.datafile.debugImage + tableOffset);
        uint8_t* data = g_Shell.datafile.debugImage + tableOffset + 4;
        bool fits = words >= 0 && static_cast<uint64_t>(tableOffset) + 4 + 4 * static_cast<uint64_t>(words) <=
                                      g_Shell.datafile.debugSize;
        bool aligned = reinterpret_cast<uintptr_t>(data) % alignof(int32_t) == 0;
        if (fits && aligned) {
            *lineTable = data;
            *lineTableBytes = words * 4;
        }
    }

    uint32_t pointerOffset = VM_ReadU32(entry + 4);
    if (pointerOffset != 0 && static_cast<uint64_t>(pointerOffset) + 4 <= g_Shell.datafile.debugSize) {
        uint32_t textOffset = VM_ReadU32(g_Shell.datafile.debugImage + pointerOffset);
        if (textOffset < g_Shell.datafile.debugSize && memchr(g_Shell.datafile.debugImage + textOffset, 0, g_Shell.datafile.debugSize - textOffset)) {
            *source = reinterpret_cast<const char*>(g_Shell.datafile.debugImage + textOffset);
        }
    }
    return *lineTable != nullptr || *source != nullptr;
}
