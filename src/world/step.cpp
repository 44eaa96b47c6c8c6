// The step: the animation, the event passes and the update of the instance lists between them, the
// removal of destroyed instances and the room's drawing.
#include "world/step.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/sprite.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/overlay.h"
#include "graphics/profile_section.h"
#include "graphics/window_mapping.h"
#include "physics/physics_world.h"
#include "port/message_box.h"
#include "script/instance.h"
#include "script/script_state.h"
#include "world/collision.h"
#include "world/event_perform.h"
#include "world/instance_collision.h"
#include "world/instance_geometry.h"
#include "world/instance_object.h"
#include "world/instance_services.h"
#include "world/object_type.h"
#include "world/path_follow.h"
#include "world/room.h"
#include "world/room_draw.h"
#include "world/run_command.h"
#include "world/timeline.h"
#include "world/world_state.h"

namespace {

constexpr int32_t kEventAlarm = EVENT_ALARM;
constexpr int32_t kEventStep = EVENT_STEP;
constexpr int32_t kEventKeyboard = EVENT_KEYBOARD;
constexpr int32_t kEventMouse = EVENT_MOUSE;
constexpr int32_t kEventOther = EVENT_OTHER;
constexpr int32_t kEventKeyPress = EVENT_KEY_PRESS;
constexpr int32_t kEventKeyRelease = EVENT_KEY_RELEASE;
constexpr int32_t kOtherOutsideRoom = 0;
constexpr int32_t kOtherIntersectBoundary = 1;
constexpr int32_t kOtherAnimationEnd = 7;
constexpr int32_t kOtherEndOfPath = 8;
constexpr int32_t kOtherOutsideView0 = 40;   // 40..47: outside view 0..7
constexpr int32_t kOtherBoundaryView0 = 50;  // 50..57: on the boundary of view 0..7
constexpr int32_t kOtherNetworking = 68;
constexpr int32_t kDrawResize = 65;  // the draw kind's resize event

// Walks every instance of every object with the event, taking the next instance before the event runs.
template <typename Visit>
void ForEachWithEvent(int32_t kind, int32_t number, int64_t stamp, Visit visit) {
    // The stamp fixes who takes part: an instance whose creationStamp lies above it is passed
    // over, as are marked and deactivated ones, which can still be linked in the list.
    for (int32_t objectIndex : ObjectLists_Get(kind, number)) {
        CObject* object = ObjectTypeTable_Find(objectIndex);
        if (!object) continue;
        for (ObjectInstanceNode* node = object->ownInstances.head; node;) {
            ObjectInstanceNode* next = node->next;
            CInstance* instance = node->instance;
            if (!instance->i_marked && !instance->i_deactivated && instance->creationStamp <= stamp) visit(instance);
            node = next;
        }
    }
}

// Each call draws a fresh stamp, so an instance left out of one pass for its creationStamp can
// take part in the next. The instance is passed as both self and other.
void PerformOnAll(int32_t kind, int32_t number) {
    int64_t stamp = World_NewEventPassStamp();
    ForEachWithEvent(kind, number, stamp, [&](CInstance* instance) {
        PerformEvent_Instance(instance, instance, kind, number);
    });
}

// The pointer lies in the instance's box and, where its sprite checks precisely, on a solid pixel.
bool UnderMouse(CInstance* instance) {
    return Instance_CollisionPoint(instance, static_cast<float>(g_World.run.mouseRoomX), static_cast<float>(g_World.run.mouseRoomY), true);
}

// Tests against the room position that HandleMouse stored, so that position has to be refreshed
// before this runs. The test comes right before each instance's event, so a handler that moves a
// later instance changes whether that one is hit.
void PerformUnderMouse(int32_t number) {
    int64_t stamp = World_NewEventPassStamp();
    ForEachWithEvent(kEventMouse, number, stamp, [&](CInstance* instance) {
        if (UnderMouse(instance)) PerformEvent_Instance(instance, instance, kEventMouse, number);
    });
}

// Mouse state bits 0..1: 1 over the instance, 2 not; bits 2..3: which of those changed at the last
// update. The update stamps each instance so one with both events is updated once.
void HandleMouseEnterLeave() {
    constexpr int32_t kEnter = 10, kLeave = 11;
    // Three passes: the first only updates the states, the other two fire enter and then leave.
    // With the states settled beforehand, a handler that moves instances cannot change who gets an
    // event this step.
    int64_t stamp = World_NewEventPassStamp();
    for (int32_t number : {kEnter, kLeave}) {
        for (int32_t objectIndex : ObjectLists_Get(kEventMouse, number)) {
            CObject* object = ObjectTypeTable_Find(objectIndex);
            if (!object) continue;
            for (ObjectInstanceNode* node = object->ownInstances.head; node;) {
                ObjectInstanceNode* next = node->next;
                CInstance* instance = node->instance;
                // The comparison is strict, unlike in ForEachWithEvent: once stamped, an instance
                // met again in the leave list fails it. A second update would compare the new
                // state with itself and clear the change bits, losing the event.
                if (!instance->i_marked && !instance->i_deactivated && instance->creationStamp < stamp) {
                    instance->creationStamp = stamp;
                    int32_t now = UnderMouse(instance) ? 1 : 2;
                    // Example: the pointer leaves, so the old low bits are 1 and now is 2. 2 ^ 1 =
                    // 3, shifted to 12, and with now added the state is 14. 14 & 10 is 10, so
                    // leave fires, while 14 & 5 is 4, so enter does not. If the pointer stays
                    // away, the next update gives 2 and neither fires.
                    instance->mouseOverState = (((now ^ instance->mouseOverState) & 3) << 2) | now;
                }
                node = next;
            }
        }
    }
    stamp = World_NewEventPassStamp();
    ForEachWithEvent(kEventMouse, kEnter, stamp, [&](CInstance* instance) {
        if ((instance->mouseOverState & 5) == 5) PerformEvent_Instance(instance, instance, kEventMouse, kEnter);
    });
    stamp = World_NewEventPassStamp();
    ForEachWithEvent(kEventMouse, kLeave, stamp, [&](CInstance* instance) {
        if ((instance->mouseOverState & 10) == 10) PerformEvent_Instance(instance, instance, kEventMouse, kLeave);
    });
}

// Brings a stale box up to date as a side effect, so callers read i_bbox after this returned true.
// Without a valid sprite or mask it answers false and they fall back to the instance's x and y.
bool HasBox(CInstance* instance) {
    if (!Sprite_IsValid(instance->i_spriteindex) && !Sprite_IsValid(instance->i_maskindex)) return false;
    if (instance->boxDirty) Instance_ComputeBoundingBox(instance);
    return true;
}

// Counts down alarms 0 to 11 for the instances whose object is listed for that alarm's event. All
// twelve share one stamp, so an instance with a later creationStamp loses no tick in this step.
void HandleAlarm() {
    ProfileSection section(profile_section::kHandleAlarm);
    int64_t stamp = World_NewEventPassStamp();
    for (int32_t alarm = 0; alarm < 12; ++alarm) {
        ForEachWithEvent(kEventAlarm, alarm, stamp, [&](CInstance* instance) {
            int32_t value = Instance_GetAlarm(instance, alarm);
            // A negative alarm is idle. 2 becomes 1 silently and 1 becomes 0 and fires; a stored 0
            // becomes -1 without an event. The new value is written before the event, so a handler
            // can set its own alarm again without it being overwritten.
            if (value < 0) return;
            Instance_SetAlarm(instance, alarm, --value);
            if (value == 0) PerformEvent_Instance(instance, instance, kEventAlarm, alarm);
        });
    }
}

// Runs the keys in ascending order, and for each key held, then pressed, then released. After them
// each kind gets one summary event: number 1 if some key qualified, 0 if none did. Keys start at
// 8, so these two numbers do not clash with a key's own.
void HandleKeyboard(const WorldStepInput& input) {
    bool anyDown = false, anyPressed = false, anyReleased = false;
    for (int32_t key = 8; key <= 255; ++key) {
        bool pressed = input.keyPressed[key] != 0;
        // A press counts as held too, so a key that went down and up again within one step still
        // gets its keyboard event.
        if (input.keyDown[key] || pressed) {
            anyDown = true;
            PerformOnAll(kEventKeyboard, key);
        }
        if (pressed) {
            anyPressed = true;
            PerformOnAll(kEventKeyPress, key);
        }
        if (input.keyReleased[key]) {
            anyReleased = true;
            PerformOnAll(kEventKeyRelease, key);
        }
    }
    PerformOnAll(kEventKeyboard, anyDown ? 1 : 0);
    PerformOnAll(kEventKeyPress, anyPressed ? 1 : 0);
    PerformOnAll(kEventKeyRelease, anyReleased ? 1 : 0);
}

// Event numbers are offsets from the button. Button 2 gives 1 under the pointer and 51 anywhere
// while held, 5 and 54 when pressed, 8 and 57 when released. Number 3 stands for no button held,
// 12 and 13 for a press or release of whichever button, and 60 and 61 for the wheel.
void HandleMouse(const WorldStepInput& input) {
    ProfileSection section(profile_section::kHandleMouse);
    // The pointer's room position is taken once, so all tests of this pass use the same point even
    // if a handler moves a view.
    g_World.run.mouseRoomX = Mouse_GetRoomX(0);
    g_World.run.mouseRoomY = Mouse_GetRoomY(0);
    bool anyDown = false;
    for (int32_t button = 1; button <= 3; ++button) {
        // As with keys, a press alone counts as held, so a short click does not also raise the
        // no-button event below.
        if (!input.buttonDown[button - 1] && !input.buttonPressed[button - 1]) continue;
        anyDown = true;
        PerformUnderMouse(button - 1);
        PerformOnAll(kEventMouse, button + 49);
    }
    if (!anyDown) PerformUnderMouse(3);
    for (int32_t button = 1; button <= 3; ++button) {
        if (!input.buttonPressed[button - 1]) continue;
        PerformUnderMouse(button + 3);
        PerformOnAll(kEventMouse, 12);
        PerformOnAll(kEventMouse, button + 52);
    }
    for (int32_t button = 1; button <= 3; ++button) {
        if (!input.buttonReleased[button - 1]) continue;
        PerformUnderMouse(button + 6);
        PerformOnAll(kEventMouse, 13);
        PerformOnAll(kEventMouse, button + 55);
    }
    HandleMouseEnterLeave();
    if (*input.wheelUp) PerformOnAll(kEventMouse, 60);
    if (*input.wheelDown) PerformOnAll(kEventMouse, 61);
}

void HandleStep(int32_t number) {
    ProfileSection section(profile_section::kHandleStep);
    PerformOnAll(kEventStep, number);
}

// Runs the outside-room events, then the boundary events, then the same two kinds for the views.
// Edges count as inside. In a room 640 wide, a box from 630 to 660 touches the room and so is not
// outside, but it is not wholly inside and gets the boundary event; a box starting at 650 gets
// both.
void HandleOther() {
    ProfileSection section(profile_section::kHandleOther);
    CRoom* room = g_World.room.current;
    if (!room) return;
    double w = room->width, h = room->height;
    auto pointInside = [&](CInstance* instance) {
        return instance->i_x >= 0 && instance->i_x <= w && instance->i_y >= 0 && instance->i_y <= h;
    };
    int64_t stamp = World_NewEventPassStamp();
    ForEachWithEvent(kEventOther, kOtherOutsideRoom, stamp, [&](CInstance* instance) {
        bool inside;
        if (HasBox(instance)) {
            const InstanceBox& box = instance->i_bbox;
            inside = box.right >= 0 && box.left <= w && box.bottom >= 0 && box.top <= h;
        } else {
            inside = pointInside(instance);
        }
        if (inside) {
            instance->outsideRoom = false;
            return;
        }
        // The flag makes this event fire once on leaving the room; coming back clears it and arms
        // the event again. The boundary and view events below keep no such flag and repeat in each
        // step while their condition holds.
        if (!instance->outsideRoom) PerformEvent_Instance(instance, instance, kEventOther, kOtherOutsideRoom);
        instance->outsideRoom = true;
    });
    stamp = World_NewEventPassStamp();
    ForEachWithEvent(kEventOther, kOtherIntersectBoundary, stamp, [&](CInstance* instance) {
        bool wholly;
        if (HasBox(instance)) {
            const InstanceBox& box = instance->i_bbox;
            wholly = box.left >= 0 && box.right <= w && box.top >= 0 && box.bottom <= h;
        } else {
            wholly = pointInside(instance);
        }
        if (!wholly) PerformEvent_Instance(instance, instance, kEventOther, kOtherIntersectBoundary);
    });
    // With views switched off, none of the events 40 to 57 run.
    if (!room->viewsEnabled) return;
    // Every outside-view event of the step comes before every boundary-view event. A view's edges are
    // whole pixels, rounded to the nearest (ties to even).
    struct ViewRect {
        double left, top, right, bottom;
    };
    auto rectOf = [](const RoomView& view) {
        auto near = [](double v) { return std::nearbyint(v); };
        // The far edges are rounded from the full sum, not from the rounded origin plus the size.
        // A view at x 10.5 and 321 wide spans 10 to 332, since 331.5 rounds to 332; adding 321 to
        // the rounded 10 would give 331.
        return ViewRect{near(view.viewX), near(view.viewY), near(static_cast<double>(view.viewX) + view.viewWidth),
                        near(static_cast<double>(view.viewY) + view.viewHeight)};
    };
    auto pointIn = [](CInstance* instance, const ViewRect& r) {
        return instance->i_x >= r.left && instance->i_x <= r.right && instance->i_y >= r.top && instance->i_y <= r.bottom;
    };
    // Fires event first + j of each visible view j at the instances the box test does not find inside it.
    auto viewPass = [&](int32_t first, auto boxInside) {
        // One stamp covers all eight views. View 3, for example, raises 43 in the first pass and
        // 53 in the second.
        const int64_t passStamp = World_NewEventPassStamp();
        for (int32_t j = 0; j < 8; ++j) {
            if (!room->views[j].visible) continue;
            // The rectangle is taken just before the view's own events: a handler that moves this
            // view does not affect the rest of its instances, but one that moves a later view does
            // count for that view.
            const ViewRect r = rectOf(room->views[j]);
            ForEachWithEvent(kEventOther, first + j, passStamp, [&](CInstance* instance) {
                // An instance without a box is tested by its point in both passes, so outside the
                // view it gets the outside event and the boundary event alike.
                const bool inside = HasBox(instance) ? boxInside(instance->i_bbox, r) : pointIn(instance, r);
                if (!inside) PerformEvent_Instance(instance, instance, kEventOther, first + j);
            });
        }
    };
    // Outside a view: the box does not touch it at all.
    viewPass(kOtherOutsideView0, [](const InstanceBox& box, const ViewRect& r) {
        return box.right >= r.left && box.left <= r.right && box.bottom >= r.top && box.top <= r.bottom;
    });
    // Across a view's boundary: the box does not lie wholly inside it.
    viewPass(kOtherBoundaryView0, [](const InstanceBox& box, const ViewRect& r) {
        return box.left >= r.left && box.right <= r.right && box.top >= r.top && box.bottom <= r.bottom;
    });
}

// Walks the room's active list rather than the object lists, since time lines belong to instances
// and not to object events. Instances without a running time line, or with an empty or missing
// one, are stepped over.
void HandleTimeLines() {
    CRoom* room = g_World.room.current;
    if (!room) return;
    int64_t stamp = World_NewEventPassStamp();
    for (CInstance* instance = room->activeInstances.head; instance;) {
        CInstance* next = instance->next;
        CTimeLine* line = TimeLine_Get(instance->i_timelineindex);
        if (instance->i_marked || instance->i_deactivated || instance->creationStamp > stamp ||
            !instance->i_timelinerunning || !line || line->GetCount() <= 0) {
            instance = next;
            continue;
        }
        int32_t index = instance->i_timelineindex;
        float p = instance->i_timelineposition;
        float s = instance->i_timelinespeed;
        float q = instance->timelinePositionPrevious;
        if (s >= 0) {
            // Forward play covers the times from p up to but not including p + s. At position 4
            // with speed 1 the moment at 4 runs now and one at 5 waits for the next step, so none
            // runs twice. At speed 0 the range starts at the previous position instead, so a
            // position moved ahead by script still passes the moments in between, once.
            int32_t from = line->FindFirstAtOrAfter(s == 0 ? q : p);
            int32_t to = line->FindFirstAtOrAfter(static_cast<double>(p) + s);
            for (int32_t moment = from; moment < to; ++moment) TimeLine_PerformMoment(instance, instance, index, moment);
        } else if (s < 0) {  // a NaN speed passes no moment
            int32_t from = line->FindLastAtOrBefore(p);
            int32_t to = line->FindFirstAtOrAfter(static_cast<double>(p) + s);
            for (int32_t moment = from; moment > to; --moment) TimeLine_PerformMoment(instance, instance, index, moment);
        }
        // The moments may have deleted the time line or moved the position.
        if (instance->i_timelineposition == p) instance->i_timelineposition = p + s;
        instance->timelinePositionPrevious = p;
        // Looked up again by the instance's present index, because a moment may have deleted the
        // time line or switched the instance to another; the pointer fetched before the moments
        // must not be used here.
        CTimeLine* after = TimeLine_Get(instance->i_timelineindex);
        if (instance->i_timelineloop && after && after->GetCount() > 0) {
            float last = after->GetTime(after->GetCount() - 1);
            // Landing exactly on the last moment does not wrap yet, because that moment has still
            // to run in the next step. With the last at 10 and speed 1, position 10 runs it, 11 is
            // past it and becomes 0. The overshoot is dropped, not carried over.
            if (s >= 0 && instance->i_timelineposition > last) instance->i_timelineposition = 0;
            if (s < 0 && instance->i_timelineposition < 0) instance->i_timelineposition = last;
        }
        instance = next;
    }
}

// Applies the list changes the last pass queued; true when a pending room change or run command stops
// the step.
bool Check() {
    // The queues are applied before the test, so the lists are up to date even when the step stops
    // here.
    World_UpdateActiveLists();
    return g_Script.run.PendingRoom != kPendingNone;
}

// Shell hooks are optional: a null one is skipped.
void RunShellWork(void (*work)()) {
    if (work) work();
}

// draw_enable_drawevent's switch: while it is off the step draws nothing.
bool DrawingEnabled() { return g_Graphics.displaySwitches.drawEvent; }

void RemoveDestroyed() {
    if (CRoom* room = g_World.room.current) room->RemoveDestroyedInstances();
}

// An instance's animation-end event; the look-up through the object table is left out for an object that
// has none, in itself or its ancestors.
void AnimationEnd(CInstance* instance) {
    if (instance->object && !instance->object->HasEvent(kEventOther, kOtherAnimationEnd)) return;
    PerformEvent_Instance(instance, instance, kEventOther, kOtherAnimationEnd);
}

// Advances every instance's animation and keeps its previous position; tells whether any instance runs a
// time line or follows a path.
void AnimateInstances(bool& anyTimeLine, bool& anyPath) {
    anyTimeLine = anyPath = false;
    CRoom* room = g_World.room.current;
    if (!room) return;
    for (CInstance* instance = room->activeInstances.head; instance;) {
        CInstance* next = instance->next;
        // The previous values are stored before the event passes and the movement, so during the
        // step they hold where the instance stood at its start.
        instance->i_xprevious = instance->i_x;
        instance->i_yprevious = instance->i_y;
        instance->i_pathpositionprevious = instance->i_pathposition;
        instance->i_imageindex = static_cast<float>(static_cast<double>(instance->i_imageindex) + instance->i_imagespeed);
        CSprite* sprite = Sprite_Get(instance->i_spriteindex);
        int32_t frames = sprite ? sprite->frameCount : 0;
        if (frames > 0) {
            // The index is wrapped before the event, so the handler sees the new frame and may
            // replace it. With 8 frames, 7.5 plus a speed of 1 gives 8.5 and wraps to 0.5; played
            // backwards, -0.25 wraps to 7.75. Without a sprite or frames the index just runs on.
            if (static_cast<int64_t>(instance->i_imageindex) >= frames) {
                instance->i_imageindex -= static_cast<float>(frames);
                AnimationEnd(instance);
            } else if (instance->i_imageindex < 0) {
                instance->i_imageindex += static_cast<float>(frames);
                AnimationEnd(instance);
            }
        }
        // Read after the animation-end event, so a time line or path this instance starts there is
        // counted for the current step.
        if (instance->i_timelinerunning && instance->i_timelineindex >= 0) anyTimeLine = true;
        if (instance->i_pathindex >= 0) anyPath = true;
        instance = next;
    }
}

// The step's event passes in their order, each followed by the active-list update; true when a pending
// room change or run command stopped the step early. The shell's polls, joystick pass and asynchronous
// pass run at their places between the passes.
bool RunStepPasses(const WorldStepInput& input, bool anyTimeLine, bool anyPath) {
    // Step number 1 runs ahead of the other passes, 0 between input and movement, and 2 after the
    // collisions. The order is visible to scripts: a handler of number 0 still sees the positions
    // from before the movement, one of number 2 the positions after it.
    HandleStep(1);
    if (Check()) return true;
    RunShellWork(input.afterBeginStep);
    if (Check()) return true;
    // The flag dates from the animation pass. If no instance ran a time line then, one started by
    // a begin-step handler waits for the next step.
    if (anyTimeLine) HandleTimeLines();
    if (Check()) return true;
    HandleAlarm();
    if (Check()) return true;
    HandleKeyboard(input);
    if (Check()) return true;
    RunShellWork(input.afterKeyboard);
    if (Check()) return true;
    HandleMouse(input);
    if (Check()) return true;
    HandleStep(0);
    if (Check()) return true;
    bool physicsStepped = World_MoveInstances(anyPath);
    if (Check()) return true;
    HandleOther();
    if (Check()) return true;
    RunShellWork(input.asyncPass);
    if (Check()) return true;
    // A stepped physics world raises its own collision events.
    if (!physicsStepped) HandleCollision();
    if (Check()) return true;
    HandleStep(2);
    return Check();
}

}  // namespace

void World_PerformOnAll(int32_t kind, int32_t number) { PerformOnAll(kind, number); }

// Stick 0 uses the numbers from 16, other sticks those from 31. The first four are left, right, up
// and down, and buttons start at base + 5. On stick 1, y = 50000 raises 34 and button bit 2 raises
// 38. Axis values from 20000 to 44000 raise nothing.
void World_PerformJoystickEvents(int32_t stick, uint32_t x, uint32_t y, uint32_t buttons) {
    int32_t base = stick == 0 ? 16 : 31;
    if (x < 20000) PerformOnAll(kEventMouse, base);
    if (x > 44000) PerformOnAll(kEventMouse, base + 1);
    if (y < 20000) PerformOnAll(kEventMouse, base + 2);
    if (y > 44000) PerformOnAll(kEventMouse, base + 3);
    for (int32_t b = 0; b < 8; ++b) {
        if (buttons & (1u << b)) PerformOnAll(kEventMouse, base + 5 + b);
    }
}

// Returns true when a physics world did the moving, which tells RunStepPasses to leave out
// HandleCollision. The anyPath hint matters to the physics world alone; the plain walk below asks
// each instance about its path.
bool World_MoveInstances(bool anyPath) {
    ProfileSection section(profile_section::kHandleInstanceMovement);
    CRoom* room = g_World.room.current;
    if (!room) return false;
    // A physics world takes over motion and raises its own collision events.
    if (room->physicsWorld) {
        room->physicsWorld->Update(room->speed, anyPath);
        return true;
    }
    int64_t stamp = World_NewEventPassStamp();
    for (CInstance* instance = room->activeInstances.head; instance;) {
        CInstance* next = instance->next;
        Instance_ApplyFrictionAndGravity(instance);
        // The path advances whatever the creationStamp is; the stamp holds back just the
        // end-of-path event.
        if (Instance_AdvancePath(instance) && instance->creationStamp <= stamp) {
            PerformEvent_Instance(instance, instance, kEventOther, kOtherEndOfPath);
        }
        // Position and speed are read after the end-of-path event, so what its handler sets counts
        // in this same step. The sum is formed in double and rounded to float once.
        float x = static_cast<float>(static_cast<double>(instance->i_x) + instance->i_hspeed);
        float y = static_cast<float>(static_cast<double>(instance->i_y) + instance->i_vspeed);
        Instance_SetPosition(instance, x, y);
        instance = next;
    }
    return false;
}

void World_FireAsyncEvent(int32_t subtype) {
    // Other subtypes are ignored. Networking's 68 is among those left out here, since
    // World_FireNetworkingEvent raises it with its map in place.
    bool accepted = (subtype >= 60 && subtype <= 64) || subtype == 67 || (subtype >= 69 && subtype <= 75);
    if (!accepted) return;
    int64_t stamp = World_NewEventPassStamp();
    ForEachWithEvent(kEventOther, subtype, stamp, [&](CInstance* instance) {
        PerformEvent_Object(instance, instance, instance->i_objindex, kEventOther, subtype);
    });
}

void World_FireNetworkingEvent(int32_t map, int32_t type) {
    // Handlers find the event's map in asyncLoad, so it is set before the first event and put back
    // to -1 after the last.
    g_World.variables.asyncLoad = map;
    for (int32_t objectIndex : ObjectLists_Get(kEventOther, kOtherNetworking)) {
        CObject* object = ObjectTypeTable_Find(objectIndex);
        for (ObjectInstanceNode* node = object ? object->ownInstances.head : nullptr; node;) {
            ObjectInstanceNode* next = node->next;
            CInstance* instance = node->instance;
            if (type == 3)
                PerformEvent(instance, instance, instance->i_objindex, kEventOther, kOtherNetworking);
            else
                PerformEvent_Instance(instance, instance, kEventOther, kOtherNetworking);
            node = next;
        }
    }
    g_World.variables.asyncLoad = -1;
}

namespace {

// The members of the room's deactivated list whose flag is clear, in address order; none while no activation
// is queued.
std::vector<CInstance*> ActivatedInDeactivatedList(CRoom* room, const PtrList& activations) {
    std::vector<CInstance*> found;
    if (activations.count == 0) return found;
    for (CInstance* instance = room->deactivatedInstances.head; instance; instance = instance->next) {
        // A clear flag on an instance still linked here means it was activated but not yet moved
        // to the active list.
        if (!instance->i_deactivated) found.push_back(instance);
    }
    // The caller searches this vector with std::binary_search, which needs the same order and
    // comparator. std::less gives a total order for unrelated pointers, which the plain < operator
    // does not promise.
    std::sort(found.begin(), found.end(), std::less<CInstance*>());
    return found;
}

}  // namespace

void World_UpdateActiveLists() {
    ProfileSection section(profile_section::kUpdateActiveLists);
    // The three queues are worked off in a fixed order: object changes, depth changes,
    // activations. Depths must come before activations, because the depth part needs the
    // activation queue and the deactivated list as they were before UpdateActivation.
    PtrList& changes = g_World.room.objectChangeList;
    if (changes.count > 0) {
        // The count is read again on each turn, so a change appended while another is applied is
        // still handled before the queue is cleared.
        for (int32_t i = 0; i < changes.count; ++i) Instance_ApplyObjectChange(changes.items[i]);
        PtrList_Clear(&changes);
        World_NoteInstancesChanged();
    }
    CRoom* room = g_World.room.current;
    PtrList& depths = g_World.room.depthChangeList;
    PtrList& activations = g_World.room.activationList;
    if (depths.count > 0) {
        if (room) {
            // The instances activated since the last update lie in the deactivated list until the activation
            // update below moves them, by depth then.
            const std::vector<CInstance*> waiting = ActivatedInDeactivatedList(room, activations);
            // True for instances that stand in the active list. The lists are linked through the
            // instance's own next pointer, so inserting one that is still in the deactivated list
            // would corrupt both.
            auto resorted = [&](CInstance* instance) {
                return !instance->i_deactivated &&
                       !std::binary_search(waiting.begin(), waiting.end(), instance, std::less<CInstance*>());
            };
            // All queued instances are taken out before the first goes back. Reinserting one by
            // one would search a list in which others still stand at the place of their old depth,
            // and the order could come out wrong.
            for (int32_t i = 0; i < depths.count; ++i) {
                if (resorted(depths.items[i])) InstanceList_Remove(&room->activeInstances, depths.items[i]);
            }
            for (int32_t i = 0; i < depths.count; ++i) {
                if (resorted(depths.items[i])) InstanceList_InsertByDepth(&room->activeInstances, depths.items[i]);
            }
        }
        // Cleared even without a room, so queued pointers do not carry over into a later one.
        PtrList_Clear(&depths);
    }
    if (activations.count > 0) {
        if (room) room->UpdateActivation();
        PtrList_Clear(&activations);
        World_NoteInstancesChanged();
    }
}

// Returns false when a pending room change or run command cut the passes short; the step-end hook,
// the drawing and the scrolling are then left out. Each pushed marker needs its pop on both ways
// out.
bool World_RunStep(const WorldStepInput& input) {
    Overlay_PushMarker(0xFF0000FFu, "Update");
    if (g_World.run.resizeEventRequested) {
        // Cleared before the event runs, so a request made by a resize handler is kept for the
        // next step.
        g_World.run.resizeEventRequested = false;
        RemoveDestroyed();
        PerformEvent_All(EVENT_DRAW, kDrawResize);
        RemoveDestroyed();
    }
    bool anyTimeLine = false, anyPath = false;
    AnimateInstances(anyTimeLine, anyPath);

    if (RunStepPasses(input, anyTimeLine, anyPath)) {
        Overlay_PopMarker();
        return false;
    }
    RunShellWork(input.stepEnd);
    Overlay_PopMarker();

    Overlay_PushMarker(0xFF00FFFFu, "Draw");
    // Instances destroyed during the passes were only marked and stayed linked, which kept the
    // running list walks valid. They go here, before the room is drawn.
    RemoveDestroyed();
    if (DrawingEnabled()) {
        DrawRoom();
        // Applies what was queued while drawing, so the scroll and the next step start from
        // current lists.
        World_UpdateActiveLists();
    }
    Overlay_PopMarker();
    Overlay_PushMarker(0xFF008080u, "Scroll");
    // Backgrounds scroll even while drawing is switched off.
    if (CRoom* room = g_World.room.current) room->ScrollBackgrounds();
    World_UpdateActiveLists();
    Overlay_PopMarker();
    return true;
}

// Sets just a flag: several requests before the next step lead to one resize event, raised at that
// step's start.
void World_RequestResizeEvent() { g_World.run.resizeEventRequested = true; }

// Answers 60 without a room. With raiseToOne a speed of 0 or less is corrected in the room itself,
// not just in the answer; without it the result can be 0 or negative, so a caller that divides by
// it must check.
int32_t World_FrameSpeed(bool raiseToOne) {
    CRoom* room = g_World.room.current;
    if (!room) return 60;
    if (raiseToOne && room->speed <= 0) room->speed = 1;
    return room->speed;
}

void World_RedrawAndPresent() {
    // Does nothing until both the device and the scene depth exist.
    if (!g_Graphics.device.device || !g_Graphics.device.sceneDepth) return;
    DrawRoom();
    // Ends the frame that is open and starts a new one, so a caller in the middle of a frame still
    // has one open afterwards.
    Graphics_EndFrame(true);
    Graphics_StartFrame();
}

// ---- The listener record ----
WorldSlots g_WorldSlots;

// A null text is shown as an empty one. The caption string is a temporary that lives until the
// call returns, which keeps its c_str() valid while the box is up.
void WorldSlots_ShowMessageBox(const char* text) { MessageBox_ShowOk(Window_GetCaption().c_str(), text ? text : ""); }
