#include "whole_game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
#include "world/views.h"
#include "world/world_state.h"

namespace wholegame {

namespace {

const uint32_t kRoomTag = ChunkTag("DAFL");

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

}  // namespace

Base MakeBase(const uint8_t* compact, uint32_t size, std::initializer_list<const char*> tags) {
    Base b;
    b.image.assign(compact, compact + 8);
    uint32_t previous = 0;
    for (uint32_t at = 8; at + 8 <= size;) {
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
        bool picked = tags.size() == 0;
        for (const char* name : tags) picked = picked || (strlen(name) == 4 && memcmp(compact + at, name, 4) == 0);
        if (picked) b.slots.push_back({tag, header + 8, length, previous});
        at += 8 + length;
    }
    // A base game that does not start itself would make every input a load error.
    if (!Start(b.image)) {
        fprintf(stderr, "the base game of a whole-game target does not start\n");
        abort();
    }
    Fuzz_ForgetGame();
    return b;
}

// Before each chunk the base game holds an empty chunk that the loader skips; the new body goes there, so
// it is read in the chunk's own place in the order, while the base chunk stays where it was under the
// skipped tag and every other chunk's offsets stay valid. Words of other chunks that point into the base
// chunk are moved to the same place in the new body. A body too large for its room is appended as the
// file's last chunk instead.
std::vector<uint8_t> Splice(const Base& base, const uint8_t* data, size_t size) {
    if (size < 1 || base.slots.empty()) return {};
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
    return file;
}

bool Start(const std::vector<uint8_t>& file) {
    if (file.empty() || !Fuzz_LoadGame(file.data(), file.size()) || Modules_Start()) {
        Fuzz_ForgetGame();
        return false;
    }
    ObjectLists_Build();
    World_StartGameVariables();
    return true;
}

void VisitRoom(CRoom* source, void (*during)(CRoom* room)) {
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
    if (during) {
        during(room);
        room->RemoveDestroyedInstances();
    }
    PerformEvent_All(kEventOther, kOtherRoomEnd);
    room->RemoveDestroyedInstances();
    Layer_ReleaseRoomLayers(room);
    Run_SetCurrentRoom(nullptr);
    room->DeleteAllActive();
    room->DeleteAllDeactivated();
    delete room;
}

void VisitEveryRoom(void (*during)(CRoom* room)) {
    for (int32_t index = 0; index < Room_Count(); ++index) {
        if (CRoom* source = Room_Get(index)) VisitRoom(source, during);
    }
}

}  // namespace wholegame
