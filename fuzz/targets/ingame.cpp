// One chunk inside a whole valid game: the first byte picks a chunk of the base game (ingame_base.inc,
// built by make_inputs.py), the rest is that chunk's new body. Before each chunk the base game holds an
// empty chunk of 4096 bytes that the loader skips; the new body goes there, so it is read in the chunk's
// own place in the order, while the base chunk stays where it was under the skipped tag and every other
// chunk's offsets stay valid. Words of other chunks that point into the base chunk are moved to the same
// place in the new body. A body too large for its room is appended as the file's last chunk instead.
// The game is loaded through both passes, prepared, and every room it holds is entered and left as at a
// room start (views fitted, layers made, creation events and codes run, room start and end events), then
// the game is forgotten.
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "data/game_file.h"
#include "script/code.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/value.h"
#include "shell/modules.h"
#include "shell/room_switch.h"
#include "world/event_perform.h"
#include "world/layer.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/run_command.h"
#include "world/state_setters.h"
#include "world/views.h"
#include "world/world_state.h"

namespace {

#include "ingame_base.inc"

uint32_t GetU32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}
void PutU32(uint8_t* at, uint32_t value) { memcpy(at, &value, 4); }

void RunCode(CCode* code, CInstance* self) {
    RValue result{};
    RValue_SetUndefined(&result);
    Code_ExecuteEventChecked(self, self, code, &result, 0);
    RValue_Free(&result);
}

// Enters a copy of the room as a fresh visit, then leaves it and deletes the copy.
void VisitRoom(CRoom* source) {
    auto* room = new CRoom();
    room->CopyFrom(source, true);
    Run_SetCurrentRoom(room);
    Room_FitWindow();
    Layer_CreateRoomLayers(room);
    for (int32_t id : room->creationOrder) {
        CInstance* instance = InstanceIdMap_Find(id);
        if (!instance || instance->i_marked) continue;
        PerformEvent_Object(instance, instance, instance->i_objindex, kEventCreate, 0);
        if (instance->creationCode) RunCode(instance->creationCode, instance);
        instance->createEventDone = true;
    }
    room->creationOrder.clear();
    room->RemoveDestroyedInstances();
    if (room->creationCode) {
        auto* temporary = new CInstance(0.0f, 0.0f, 0, 0, false);
        RunCode(room->creationCode, temporary);
        delete temporary;
    }
    PerformEvent_All(kEventOther, kOtherRoomStart);
    room->RemoveDestroyedInstances();
    Room_UpdateViews();
    PerformEvent_All(kEventOther, kOtherRoomEnd);
    room->RemoveDestroyedInstances();
    Layer_ReleaseRoomLayers(room);
    Run_SetCurrentRoom(nullptr);
    room->DeleteAllActive();
    room->DeleteAllDeactivated();
    delete room;
}

const uint32_t kRoomTag = ChunkTag("DAFL");

// A chunk the input can replace: its body's place and the empty chunk before it.
struct Slot {
    uint32_t tag;
    uint32_t body;
    uint32_t length;
    uint32_t room;  // file offset of the empty chunk's header
};

struct Base {
    std::vector<uint8_t> image;
    std::vector<Slot> slots;
};

// The base game with its empty chunks' bytes put back, and the chunks an input can pick.
const Base& TheBase() {
    static const Base base = [] {
        Base b;
        const uint8_t* compact = kIngameCompact;
        b.image.assign(compact, compact + 8);
        uint32_t previous = 0;
        for (uint32_t at = 8; at + 8 <= kIngameCompactSize;) {
            const uint32_t tag = GetU32(compact + at), length = GetU32(compact + at + 4);
            const uint32_t header = static_cast<uint32_t>(b.image.size());
            b.image.insert(b.image.end(), compact + at, compact + at + 8);
            if (tag == kRoomTag) {
                b.image.resize(b.image.size() + length, 0);
                previous = header;
                at += 8;
                continue;
            }
            b.image.insert(b.image.end(), compact + at + 8, compact + at + 8 + length);
            b.slots.push_back({tag, header + 8, length, previous});
            at += 8 + length;
        }
        return b;
    }();
    return base;
}

}  // namespace

CL_FUZZ_TARGET(ingame) {
    const Base& base = TheBase();
    if (size < 1 || base.slots.empty()) return 0;
    const Slot& slot = base.slots[data[0] % base.slots.size()];
    const uint32_t body = static_cast<uint32_t>(size - 1);
    const uint32_t room = GetU32(base.image.data() + slot.room + 4);
    // The body fills its room, or leaves enough of it for the rest to stay a chunk.
    const bool inPlace = body == room || (body < room && room - body >= 8);
    std::vector<uint8_t> file(base.image);
    const uint32_t at = inPlace ? slot.room : static_cast<uint32_t>(file.size());
    if (!inPlace) file.resize(file.size() + 8 + body);
    memcpy(file.data() + slot.body - 8, "DAFL", 4);
    PutU32(file.data() + at, slot.tag);
    PutU32(file.data() + at + 4, body);
    if (body) memcpy(file.data() + at + 8, data + 1, body);
    if (inPlace && body < room) {
        memcpy(file.data() + at + 8 + body, "DAFL", 4);
        PutU32(file.data() + at + 12 + body, room - body - 8);
    }
    PutU32(file.data() + 4, static_cast<uint32_t>(file.size() - 8));
    // The other chunks' references into the base chunk now name the new body.
    const uint32_t moved = at + 8;
    for (uint32_t word = 8; word + 4 <= base.image.size(); word += 4) {
        if (word + 4 > slot.room && word < slot.body + slot.length) continue;
        const uint32_t value = GetU32(base.image.data() + word);
        if (value >= slot.body && value < slot.body + slot.length) PutU32(file.data() + word, value - slot.body + moved);
    }
    if (Fuzz_LoadGame(file.data(), file.size()) && !Modules_Start()) {
        ObjectLists_Build();
        World_StartGameVariables();
        for (int32_t index = 0; index < Room_Count(); ++index) {
            if (CRoom* source = Room_Get(index)) VisitRoom(source);
        }
    }
    Fuzz_ForgetGame();
    return 0;
}
