// What the debugger link shows of the world and how it steers the run: the world's game-structure
// sections, an instance's sprite sizes, picking an instance with the mouse while paused, entering the
// first room once a waiting game is released, and the fields of an instance's physics body.
#include "services/debugger_world.h"

#include <cstring>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "data/debug_info.h"
#include "graphics/window_mapping.h"
#include "services/debugger_packet.h"
#include "script/breakpoints.h"
#include "script/code.h"
#include "script/instance.h"
#include "script/script_state.h"
#include "services/services_state.h"
#include "services/slots.h"
#include "world/event_perform.h"
#include "world/instance_collision.h"
#include "world/instance_geometry.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/timeline.h"
#include "world/variables_physics.h"
#include "world/world_state.h"

namespace {

constexpr int32_t kEventKindsShown = 11;

// Appends 12 bytes: the code's index as a 32-bit word, then its address as 64 bits. Null code
// gives index -1, sent as 0xFFFFFFFF, and address 0, so the length stays the same.
void WriteCodeReference(DebugWriter& out, const CCode* code) {
    int32_t index = code ? code->index : -1;
    out.U32(static_cast<uint32_t>(index));
    out.U64(index >= 0 ? VM_CodeAddress(index) : 0);
}

}  // namespace

void Debugger_WriteObjectSection(DebugWriter& out) {
    out.U32(0x4F424A5F);  // OBJ_
    out.U32(static_cast<uint32_t>(g_World.objects.ObjectTypeTable.size()));
    for (const auto& [index, object] : g_World.objects.ObjectTypeTable) {
        out.U32(static_cast<uint32_t>(index));
        out.U32(object->flags);
        out.U32(static_cast<uint32_t>(object->sprite));
        out.U32(static_cast<uint32_t>(object->mask));
        out.U32(static_cast<uint32_t>(object->depth));
        out.U32(static_cast<uint32_t>(object->parent));
        out.String(object->name);
        for (int32_t kind = 0; kind < kEventKindsShown; ++kind) {
            const std::vector<CEvent*>& events = object->events[kind];
            // The count goes out before the entries, so this loop and the next must skip by the
            // same test. With five slots and code only in slots 0 and 3, it writes 2, then the
            // entries numbered 0 and 3.
            uint32_t present = 0;
            for (const CEvent* event : events) present += event && event->code;
            out.U32(present);
            for (size_t number = 0; number < events.size(); ++number) {
                const CEvent* event = events[number];
                if (!event || !event->code) continue;
                out.U32(static_cast<uint32_t>(number));
                WriteCodeReference(out, event->code);
                out.String(event->code->name);
            }
        }
    }
}

void Debugger_WriteRoomAndTimeLineSections(DebugWriter& out) {
    out.U32(0x43434F44);  // CCOD
    const std::vector<CRoom*>& rooms = g_World.room.rooms;
    int32_t named = 0;  // the instance-name table runs on across the rooms
    out.U32(static_cast<uint32_t>(rooms.size()));
    for (size_t r = 0; r < rooms.size(); ++r) {
        const CRoom* room = rooms[r];
        out.String(room ? room->name.c_str() : nullptr);
        // Without creation code the index word goes out alone, with no address behind it, so a
        // reader has to test for 0xFFFFFFFF before it takes the next 8 bytes.
        if (room && room->creationCode) WriteCodeReference(out, room->creationCode);
        else out.U32(0xFFFFFFFFu);
        // How many definitions have code is known only after the walk, so a zero holds the place
        // until PatchU32 fills it in. A null room keeps that zero and still takes up its index in
        // the list.
        size_t countAt = out.Position();
        out.U32(0);
        uint32_t count = 0;
        if (room) {
            for (const InstanceDefinition& definition : room->instanceDefinitions) {
                const CCode* code = Code_GetCCode(definition.creationCode);
                if (!code) continue;
                WriteCodeReference(out, code);
                // The counter moves only for definitions that have code. If room 0 has two of
                // them, the first one in room 1 takes name 2; restarting it in each room would
                // repeat the first names.
                out.String(DebugInfo_InstanceName(named++));
                out.U32(static_cast<uint32_t>(definition.id));
                count++;
            }
        }
        out.PatchU32(countAt, count);
    }

    out.U32(0x544D4C4E);  // TMLN
    const std::vector<CTimeLine*>& timeLines = g_World.objects.timeLines;
    out.U32(static_cast<uint32_t>(timeLines.size()));
    for (size_t t = 0; t < timeLines.size(); ++t) {
        const CTimeLine* timeLine = timeLines[t];
        // Names sit in a vector of their own that may be shorter than the list of time lines, so
        // the index is checked first.
        out.String(t < g_World.objects.timeLineNames.size() ? g_World.objects.timeLineNames[t].c_str() : nullptr);
        int32_t moments = timeLine ? timeLine->GetCount() : 0;
        size_t countAt = out.Position();
        out.U32(0);
        uint32_t written = 0;
        for (int32_t m = 0; m < moments; ++m) {
            TimeLineAction action = timeLine->GetEvent(m);
            // Moments without code are dropped, so the patched count can be lower than GetCount():
            // 4 moments, one of them without code, give 3.
            if (!action.event || !action.event->code) continue;
            out.U32(static_cast<uint32_t>(timeLine->GetTime(m)));
            WriteCodeReference(out, action.event->code);
            written++;
        }
        out.PatchU32(countAt, written);
    }
}

namespace {

// One phy_ variable as the script reads it; 0 when it has no value (no body, or no world for a value in
// room units).
double PhysicsValue(CInstance* instance, const char* name) {
    const PhysicsVariable* variable = PhysicsVariables_Find(name);
    RValue value{{0.0}, 0, VALUE_REAL};
    // The tests run left to right: an unknown name never reaches the getter, and the value is read
    // as a real only once its kind is confirmed.
    if (!variable || !variable->getter(instance, 0, &value) || RValue_Kind(&value) != VALUE_REAL) return 0.0;
    return value.val.real;
}

// The body's fields through the phy_ variables, so the view and the script always agree.
void PhysicsExtras(CInstance* instance, DebuggerInstanceExtras* out) {
    // Nonzero values of whatever size become 1, so these fields hold just 0 or 1.
    auto flag = [instance](const char* name) { return PhysicsValue(instance, name) != 0.0 ? 1u : 0u; };
    auto real = [instance](const char* name) { return static_cast<float>(PhysicsValue(instance, name)); };
    out->phyActive = flag("phy_active");
    out->phyFixedRotation = flag("phy_fixed_rotation");
    out->angularVelocity = real("phy_angular_velocity");
    out->linearVelocityX = real("phy_linear_velocity_x");
    out->linearVelocityY = real("phy_linear_velocity_y");
    out->speedX = real("phy_speed_x");
    out->speedY = real("phy_speed_y");
    out->positionX = real("phy_position_x");
    out->positionY = real("phy_position_y");
    out->rotation = real("phy_rotation");
    out->bullet = flag("phy_bullet");
    out->comX = real("phy_com_x");
    out->comY = real("phy_com_y");
    out->dynamic = flag("phy_dynamic");
    out->kinematic = flag("phy_kinematic");
    out->inertia = real("phy_inertia");
    out->mass = real("phy_mass");
    out->sleeping = flag("phy_sleeping");
}

}  // namespace

// A field without a source is left as it came in: no sprite leaves the size, origin and image
// count, no body leaves the physics fields. Their zeros come from the struct's own initial values,
// so a reused struct would still show the previous instance's figures.
void Debugger_InstanceExtras(CInstance* instance, DebuggerInstanceExtras* out) {
    Instance_GetBoundingBox(instance);  // brings the box up to date
    if (CSprite* sprite = Sprite_Get(instance->i_spriteindex)) {
        // The scale keeps its sign: a sprite 32 wide gives 64 at scale 2 and -32 at scale -1.
        out->spriteWidth = static_cast<float>(sprite->width) * instance->i_imagescalex;
        out->spriteHeight = static_cast<float>(sprite->height) * instance->i_imagescaley;
        out->originX = static_cast<float>(sprite->originX) * instance->i_imagescalex;
        out->originY = static_cast<float>(sprite->originY) * instance->i_imagescaley;
        out->imageNumber = sprite->frameCount;
    }
    if (instance->physicsObject) PhysicsExtras(instance, out);
}

int32_t Debugger_PickInstance() {
    int32_t windowX = 0, windowY = 0;
    bool down = g_ServicesSlots.windowLeftButton(&windowX, &windowY);
    // Only a change from up to down goes further. Starting from up, polls that see down, down, up
    // give a pick, -2, -2. The release is stored too, or the next press would look like the same
    // one.
    if (down == g_Services.debugger.pickButtonDown) return -2;
    g_Services.debugger.pickButtonDown = down;
    if (!down) return -2;
    CRoom* room = g_World.room.current;
    if (!room) return -1;
    int32_t x = 0, y = 0;
    Window_MouseToRoom(windowX, windowY, x, y);
    // The walk starts at the head of the active list and the first hit wins, so where instances
    // overlap the list's order decides; no depth is compared here.
    for (CInstance* instance = room->activeInstances.head; instance; instance = instance->GetNext()) {
        if (instance->i_deactivated || instance->i_marked) continue;
        if (Instance_CollisionPoint(instance, static_cast<float>(x), static_cast<float>(y), true)) return instance->i_id;
    }
    return -1;
}
