// Saved games: writing the stream, reading it back whole before anything is stored, and the load queue.
#include "shell/save_game.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "graphics/graphics_state.h"
#include "graphics/state_setters.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "script/globals.h"
#include "script/runtime_error.h"
#include "script/save_record.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "script/value.h"
#include "shell/room_switch.h"
#include "shell/shell_state.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

// Only the starting size: Game_Save creates its buffer with buffer_grow.
constexpr int32_t kSaveBufferSize = 131072;

ShellSaveGameState& Save() { return g_Shell.saveGame; }

// The rooms and globals write through the byte streams of saved values.
class BufferSink final : public IByteSink {
public:
    // The sink borrows the buffer, which must outlive it.
    explicit BufferSink(IBuffer* buffer) : m_buffer(buffer) {}
    void WriteBytes(const void* data, size_t size) override {
        // The buffer counts in int32_t, so the size is checked before the cast; a size of 0 writes
        // nothing.
        if (size > 0 && size <= static_cast<size_t>(INT32_MAX)) m_buffer->WriteBytes(data, 1, static_cast<int32_t>(size));
    }

private:
    IBuffer* m_buffer;
};

// Reads straight on to the end of the block and never round it, so a damaged count ends at the data's end.
class BufferSource final : public IByteSource {
public:
    explicit BufferSource(IBuffer* buffer) : m_buffer(buffer) {}
    // Moves the buffer's own position, so these reads and direct reads such as ReadS32 can follow
    // each other in one stream. At position 90 of 100, a request for 16 bytes copies 10 and
    // returns 10; the next returns 0.
    size_t ReadBytes(void* data, size_t size) override {
        IBuffer* b = m_buffer;
        if (b->position < 0) b->position = 0;
        if (!b->data || b->position >= b->size) return 0;
        const size_t n = std::min(size, static_cast<size_t>(b->size - b->position));
        memcpy(data, b->data + b->position, n);
        b->position += static_cast<int32_t>(n);
        return n;
    }

private:
    IBuffer* m_buffer;
};

void WriteS32(IBuffer* b, int32_t value) {
    // Frees what the scratch value still holds before it is overwritten; the other number writers
    // do the same.
    RValue_Free(&b->scratch);
    RValue_InitReal(&b->scratch, value);
    b->Write(buffer_s32, &b->scratch);
}

void WriteF64(IBuffer* b, double value) {
    RValue_Free(&b->scratch);
    RValue_InitReal(&b->scratch, value);
    b->Write(buffer_f64, &b->scratch);
}

void WriteS16(IBuffer* b, int32_t value) {
    RValue_Free(&b->scratch);
    RValue_InitReal(&b->scratch, value);
    b->Write(buffer_s16, &b->scratch);
}

// A missing caption is written as an empty text, because ReadStateRecord expects a text in this
// place.
void WriteCaption(IBuffer* b, const RValueString* caption) {
    b->WriteString(caption && caption->text ? caption->text : "");
}

bool ReadNumber(IBuffer* b, int32_t type, double* value) {
    RValue out;
    // Starts undefined so that RValue_Free has a valid value to work on even when the read fails.
    RValue_SetUndefined(&out);
    const bool ok = b->Read(type, &out) == 0 && out.kind == VALUE_REAL;
    *value = ok ? out.val.real : 0.0;
    RValue_Free(&out);
    return ok;
}

// A double holds every 32-bit integer exactly, so the way through RValue loses nothing.
bool ReadS32(IBuffer* b, int32_t* value) {
    double d = 0.0;
    if (!ReadNumber(b, buffer_s32, &d)) return false;
    *value = static_cast<int32_t>(d);
    return true;
}

bool ReadS16(IBuffer* b, int32_t* value) {
    double d = 0.0;
    if (!ReadNumber(b, buffer_s16, &d)) return false;
    *value = static_cast<int32_t>(d);
    return true;
}

// A text must end with its NUL inside the written data.
bool ReadText(IBuffer* b, std::string* text) {
    RValue out;
    RValue_SetUndefined(&out);
    const bool read = b->Read(buffer_string, &out) == 0 && out.kind == VALUE_STRING;
    // The block can be larger than what was written to it, so a text that ends beyond usedSize is
    // refused although the bytes exist.
    const bool whole = read && b->position <= std::min(b->usedSize, b->size);
    if (whole) {
        const char* readText = RValue_GetCString(&out);
        *text = readText ? readText : "";
    }
    RValue_Free(&out);
    return whole;
}

// The run state as read, stored only once the whole stream has been checked.
struct RunStateRecord {
    // Grouped by type, not in stream order; ReadStateRecord fixes the order of reading.
    int32_t gameId = 0, roomIndex = 0, pendingRoom = -1, transitionKind = 0, score = 0;
    bool showScore = false, scoreChanged = false, showLives = false, showHealth = false, drawing = true;
    std::string captionScore, captionLives, captionHealth;
    int32_t lives = 0, cursorSprite = -1, stepCounter = 0;
    double health = 0.0;
};

bool ReadFlag(IBuffer* b, bool* flag) {
    int32_t v = 0;
    if (!ReadS32(b, &v)) return false;
    *flag = v != 0;
    return true;
}

// False when the marker is not ours or the data ends early.
bool ReadStateRecord(IBuffer* b, RunStateRecord* s) {
    int32_t marker = 0;
    if (!ReadS32(b, &marker)) return false;
    // Noted before the comparison, so it also shows the marker of a stream that is refused.
    Save().lastMarker = marker;
    if (marker != kSaveGameMarker) return false;
    // Must name the fields in the order in which Run_WriteState writes them. The chain stops at
    // the first failed read, and the caller then drops the whole record.
    return ReadS32(b, &s->gameId) && ReadS32(b, &s->roomIndex) && ReadS32(b, &s->pendingRoom) &&
           ReadS32(b, &s->transitionKind) && ReadS32(b, &s->score) && ReadFlag(b, &s->showScore) &&
           ReadFlag(b, &s->scoreChanged) && ReadText(b, &s->captionScore) && ReadS32(b, &s->lives) &&
           ReadFlag(b, &s->showLives) && ReadText(b, &s->captionLives) && ReadNumber(b, buffer_f64, &s->health) &&
           ReadFlag(b, &s->showHealth) && ReadText(b, &s->captionHealth) && ReadS32(b, &s->cursorSprite) &&
           ReadS32(b, &s->stepCounter) && ReadFlag(b, &s->drawing);
}

// Leaves out gameId, which is only compared, and roomIndex, which goes to World_StoreRoomCopies.
void StoreState(const RunStateRecord& s) {
    Script_SetPendingRoom(s.pendingRoom);
    World_SetTransitionKind(s.transitionKind);
    World_SetScore(s.score, s.showScore, s.captionScore);
    World_SetCaptionSettings(s.scoreChanged);
    World_SetLives(s.lives, s.showLives, s.captionLives);
    World_SetHealth(s.health, s.showHealth, s.captionHealth);
    World_SetCursorSprite(s.cursorSprite);
    g_Shell.run.stepCounter = s.stepCounter;
    Graphics_SetDrawEvent(s.drawing);
}

// Room changes a saved script may have asked for: none, a room, or the end, restart and stop commands.
bool PendingRoomValid(int32_t pending) {
    // A room index must name a room that this game has; a negative number must be one of the known
    // commands.
    if (pending >= 0) return Room_Get(pending) != nullptr;
    return pending == kPendingNone || pending == kPendingEndGame || pending == kPendingRestart ||
           pending == kPendingStop;
}

// The global record read and dropped; false when damaged or made for another set of globals. A save made
// with another global count is a fatal error: the game's variables changed since it was written.
bool CheckGlobals(IByteSource* source) {
    SaveReader reader(source);
    int32_t count = 0;
    if (!reader.ReadS32(&count)) return false;
    if (!g_Script.globals.GlobalObject) {
        DebugConsole->Output("WARNING: Game load refused, the save holds %d globals and the game none\n", count);
        return false;
    }
    // Reached only after the game id has matched, so another game's save is refused with a warning
    // and does not raise this error.
    if (count != g_Script.variables.globalVariableCount) {
        KXError("Save game format has changed");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        RValue value;
        RValue_SetUndefined(&value);
        const bool ok = reader.ReadValue(&value);
        // Freed before the result is tested, so a value that was read only in part is released
        // too.
        RValue_Free(&value);
        if (!ok) return false;
    }
    int32_t flagCount = 0;
    // The count comes from the stream: a negative one is refused, and one that is too large ends
    // at the first read past the data.
    if (!reader.ReadS32(&flagCount) || flagCount < 0) return false;
    for (int32_t i = 0; i < flagCount; ++i) {
        int32_t flag = 0;
        if (!reader.ReadS32(&flag)) return false;
    }
    return true;
}

struct VirtualKeysRecord {
    std::vector<VirtualKey> keys;
};

bool ReadVirtualKeys(IBuffer* b, VirtualKeysRecord* record) {
    int32_t tag = 0, count = 0;
    // The marker is repeated before the keys, so a stream that has drifted out of step in the
    // rooms or globals is caught here.
    if (!ReadS32(b, &tag) || tag != kSaveGameMarker) return false;
    // Bounded by the table's size, because StoreVirtualKeys copies the record into exactly
    // kVirtualKeys slots without a further check.
    if (!ReadS32(b, &count) || count < 0 || count > kVirtualKeys) return false;
    for (int32_t i = 0; i < count; ++i) {
        VirtualKey key;
        int32_t flags = 0, index = 0;
        if (!ReadS16(b, &flags) || !ReadS16(b, &index)) return false;
        // The writer stores these 16 bits as signed, and the cast brings them back: flags of 40000
        // are written as -25536 and become 40000 again.
        key.flags = static_cast<uint16_t>(flags);
        // A slot keeps its own index: scripts address it by position.
        key.index = static_cast<uint16_t>(i);
        // The same field order as in IO_SaveVirtualKeys; a field added to one list must be added
        // to the other.
        for (int32_t* field : {&key.x, &key.y, &key.right, &key.bottom, &key.w, &key.h, &key.u, &key.v, &key.key,
                               &key.button})
            if (!ReadS32(b, field)) return false;
        record->keys.push_back(key);
    }
    return true;
}

void StoreVirtualKeys(const VirtualKeysRecord& record) {
    std::vector<VirtualKey>& keys = g_Shell.input.virtualKeys;
    // The table gets its full size whatever the save holds: with 3 saved keys, slots 0 to 2 come
    // from the save and the rest are blank with their own index.
    keys.assign(kVirtualKeys, VirtualKey{});
    for (int32_t i = 0; i < kVirtualKeys; ++i) keys[static_cast<size_t>(i)].index = static_cast<uint16_t>(i);
    for (size_t i = 0; i < record.keys.size(); ++i) keys[i] = record.keys[i];
    // The old mask belonged to the replaced table, so it starts again at 0.
    g_Shell.input.previousVirtualMask = 0;
}

// An index alone is not enough: the buffer may have been deleted and its index given to another
// since it was queued, and the tag tells the two apart.
bool QueuedBufferAlive(IBuffer** buffer) {
    *buffer = Buffer_Get(Save().queuedBuffer);
    return *buffer && (*buffer)->registryTag == Save().queuedTag;
}

}  // namespace

// This order is the file format; a change here needs the same change in ReadStateRecord.
void Run_WriteState(IBuffer* b) {
    const WorldVariablesState& vars = g_World.variables;
    WriteS32(b, kSaveGameMarker);
    WriteS32(b, static_cast<int32_t>(g_Shell.datafile.generalInfo.gameId));
    WriteS32(b, g_World.room.currentIndex);
    WriteS32(b, g_Script.run.PendingRoom);
    WriteS32(b, vars.transitionKind);
    WriteS32(b, vars.score);
    WriteS32(b, vars.showScore ? 1 : 0);
    WriteS32(b, vars.captionSettings ? 1 : 0);
    WriteCaption(b, vars.captionScore);
    WriteS32(b, vars.lives);
    WriteS32(b, vars.showLives ? 1 : 0);
    WriteCaption(b, vars.captionLives);
    WriteF64(b, vars.health);
    WriteS32(b, vars.showHealth ? 1 : 0);
    WriteCaption(b, vars.captionHealth);
    WriteS32(b, vars.cursorSprite);
    WriteS32(b, static_cast<int32_t>(g_Shell.run.stepCounter));
    WriteS32(b, g_Graphics.displaySwitches.drawEvent ? 1 : 0);
}

void Run_WriteRooms(IBuffer* b) {
    const std::vector<CRoom*>& rooms = g_World.room.copies;
    WriteS32(b, static_cast<int32_t>(rooms.size()));
    WriteS32(b, Room_GetLastInstanceID());
    WriteS32(b, Room_GetLastTileID());
    BufferSink sink(b);
    for (CRoom* room : rooms) {
        // An empty slot is written as a lone 0, so the rooms after it keep their positions in the
        // list.
        WriteS32(b, room ? 1 : 0);
        if (room) room->WriteSave(&sink);
    }
}

void IO_SaveVirtualKeys(IBuffer* b) {
    const std::vector<VirtualKey>& keys = g_Shell.input.virtualKeys;
    WriteS32(b, kSaveGameMarker);
    WriteS32(b, static_cast<int32_t>(keys.size()));
    for (const VirtualKey& key : keys) {
        WriteS16(b, static_cast<int16_t>(key.flags));
        WriteS16(b, static_cast<int16_t>(key.index));
        for (int32_t field : {key.x, key.y, key.right, key.bottom, key.w, key.h, key.u, key.v, key.key, key.button})
            WriteS32(b, field);
    }
}

// Writes state, globals, rooms and virtual keys, the order in which Game_ReadStream takes them.
// The stream begins at the buffer's current position, with no seek before or after.
bool Game_SaveToBuffer(int32_t bufferIndex) {
    IBuffer* b = Buffer_Get(bufferIndex);
    if (!b) return false;
    Run_WriteState(b);
    BufferSink sink(b);
    Variable_Global_Save(&sink);
    Run_WriteRooms(b);
    IO_SaveVirtualKeys(b);
    return true;
}

void Game_Save(const char* fileName) {
    if (!fileName || !fileName[0]) {
        DebugConsole->Output("WARNING: Game save failed, no filename given\n");
        return;
    }
    const int32_t index = Buffer_Create(kSaveBufferSize, buffer_grow, 1);
    IBuffer* b = Buffer_Get(index);
    if (!b) return;
    Game_SaveToBuffer(index);
    // Through a temporary name renamed over the old save: a crash never leaves half a file.
    LoadSave_WriteWholeFileOrLog("WARNING: Game save failed, ", fileName, b->GetData(), b->GetUsedSize());
    // The buffer served only to build the file, so it goes whether or not the write succeeded.
    Buffer_Delete(index);
}

bool Game_LoadFromBuffer(int32_t bufferIndex) {
    // Set only while a buffer made by Game_Load waits. A buffer queued directly by its index does
    // not block a later call, which replaces it.
    if (Save().temporaryBuffer != -1) {
        DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    IBuffer* b = Buffer_Get(bufferIndex);
    if (!b) {
        DebugConsole->Output("WARNING: No buffer available for %d\n", bufferIndex);
        return false;
    }
    // Only the index and tag are kept, not a copy: the data is read when Run_LoadQueuedGame runs,
    // as it stands then and from the position the buffer has then.
    Save().queuedBuffer = bufferIndex;
    Save().queuedTag = b->registryTag;
    return true;
}

void Game_Load(const char* fileName) {
    if (!fileName) {
        DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    int size = 0;
    void* bytes = nullptr;
    std::string shown;
    char path[1024] = "";
    // The save folder is searched before the game's bundle, so a written save hides a bundled file
    // of the same name.
    if (fileName[0] && LoadSave_SaveFileExists(fileName)) {
        LoadSave_ResolveWritePath(path, sizeof path, fileName);
        bytes = LoadSave_ReadFileFromSave(fileName, &size);
    } else if (fileName[0] && LoadSave_FileExists(fileName)) {
        LoadSave_ResolveReadPath(path, sizeof path, fileName);
        bytes = LoadSave_ReadFileFromBundle(fileName, &size);
    } else {
        LoadSave_ReportRefusedRead("WARNING: ", fileName);
    }
    if (!bytes) {
        DebugConsole->Output("WARNING: Game load failed, %s not found\n", path);
        return;
    }
    const int32_t index = Buffer_Create(size, buffer_grow, 1);
    IBuffer* b = Buffer_Get(index);
    if (b) {
        b->WriteBytes(bytes, 1, size);
        // Writing left the position at the end, and Game_ReadStream begins wherever the position
        // is.
        b->Seek(0, 0);
    }
    // The buffer has its own copy by now; freeing here, before the null test, covers the failure
    // too.
    CL_FREE(bytes);
    if (!b) return;
    // Once queued, the buffer belongs to temporaryBuffer and Run_LoadQueuedGame deletes it; when
    // refused it is deleted here.
    if (Game_LoadFromBuffer(index))
        Save().temporaryBuffer = index;
    else
        Buffer_Delete(index);
}

// Reads the stream twice, first to check it and then to store it, so a refused save leaves the
// running game as it was. A refusal also puts the buffer's position back.
bool Game_ReadStream(IBuffer* b) {
    const int32_t start = b->position;
    BufferSource source(b);
    // First pass: everything read and checked, nothing stored.
    RunStateRecord state;
    VirtualKeysRecord keys;
    bool ok = ReadStateRecord(b, &state);
    if (!ok) {
        DebugConsole->Output("WARNING: Game load refused, the data is not a saved game of this runtime\n");
        b->position = start;
        return false;
    }
    // Another game's save never fits this one's objects and rooms.
    ok = state.gameId == static_cast<int32_t>(g_Shell.datafile.generalInfo.gameId) && PendingRoomValid(state.pendingRoom) && CheckGlobals(&source) && World_CheckRoomCopies(&source, state.roomIndex) &&
         ReadVirtualKeys(b, &keys);
    // Needed for both outcomes: a refused buffer is handed back where it stood, and the second
    // pass starts from the same place.
    b->position = start;
    if (!ok) {
        DebugConsole->Output("WARNING: Game load refused, the saved game is damaged or from another game\n");
        return false;
    }
    // Second pass: stored.
    RunStateRecord again;
    // Read again only to move the position past the state to the globals; the values stored are
    // those of the first pass.
    ReadStateRecord(b, &again);
    StoreState(state);
    // These loads share the buffer's position, so they must run in stream order: globals, rooms,
    // then virtual keys.
    Variable_Global_Load(&source);
    World_StoreRoomCopies(&source, state.roomIndex);
    VirtualKeysRecord unused;
    ReadVirtualKeys(b, &unused);
    StoreVirtualKeys(keys);
    return true;
}

bool Run_LoadQueuedGame() {
    if (Save().queuedBuffer == -1) return false;
    IBuffer* b = nullptr;
    // Must come before the queue is cleared, since it looks up the queued index and tag.
    const bool alive = QueuedBufferAlive(&b);
    // Cleared before the read, so each request is tried once and a refused save is not tried again
    // at the next call.
    Save().queuedBuffer = -1;
    Save().queuedTag = 0;
    bool loaded = false;
    if (alive)
        loaded = Game_ReadStream(b);
    else
        DebugConsole->Output("WARNING: Game load failed, the queued buffer was deleted\n");
    // Deleted whether the load succeeded or not. The -1 also lets Game_LoadFromBuffer accept
    // requests again.
    if (Save().temporaryBuffer != -1) {
        Buffer_Delete(Save().temporaryBuffer);
        Save().temporaryBuffer = -1;
    }
    return loaded;
}
