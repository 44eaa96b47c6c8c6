// The motion and placement rows of the "Game.." family: each works on self, moving it or asking whether
// it would fit somewhere, through the instance's setters and the place run commands.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/crt.h"
#include "platform/random.h"
#include "world/builtins_game.h"
#include "world/instance_geometry.h"
#include "world/instance_services.h"
#include "world/run_command.h"

namespace {

// Both the starting minimum in F_DistanceToObject and the answer BoxDistance gives for a pair it
// refuses. A refused pair can therefore never lower the minimum, and a real gap wider than this is
// reported as this value.
constexpr float kFarAway = 1000000.0f;
// Once this many draws have failed, F_MoveRandom leaves self where it was.
constexpr int32_t kRandomTries = 100;

CRoom* Room() { return g_World.room.current; }

// low plus a random draw below |high - low|, the width kept inside 32 bits. A range of no width (an
// instance as wide as the room) still takes its draw and gives its start; a reversed one (an instance
// wider than the room) draws as far upwards from low as high lies below it.
int32_t RandomFrom(int32_t low, int32_t high) {
    // The subtraction runs in 64 bits because two int32 ends can lie further apart than an int32
    // holds: -2000000000 to 2000000000 is 4000000000 wide and is clamped to 2147483647.
    const int64_t width = std::clamp<int64_t>(static_cast<int64_t>(high) - low, INT32_MIN, INT32_MAX);
    // The draw is added in 64 bits as well and clamped before narrowing. With low 10 and high 4
    // the width is -6, and the result lies from 10 to 15.
    return static_cast<int32_t>(std::clamp<int64_t>(low + static_cast<int64_t>(Random_Int(static_cast<int32_t>(width))),
                                                    INT32_MIN, INT32_MAX));
}

// The gap between two ranges, 0 when they overlap.
float Gap(int32_t lowA, int32_t highA, int32_t lowB, int32_t highB) {
    // Widened before subtracting so that far apart edges cannot overflow. Ranges 0..10 and 15..20
    // give 5; ranges that share an edge value count as overlapping and give 0.
    if (lowB > highA) return static_cast<float>(static_cast<int64_t>(lowB) - highA);
    if (lowA > highB) return static_cast<float>(static_cast<int64_t>(lowA) - highB);
    return 0.0f;
}

// Shortest distance between the two bounding boxes, not between the origins. Gaps of 3 across and
// 4 down give 5; when the boxes overlap on one axis, only the gap on the other counts.
float BoxDistance(CInstance* self, CInstance* instance) {
    if (instance == self || instance->i_marked || instance->i_deactivated) return kFarAway;
    // Self's box is held by value, so it stays as read here whatever the next call does.
    const InstanceBox a = Instance_GetBoundingBox(self);
    const InstanceBox& b = Instance_GetBoundingBox(instance);
    float dx = Gap(a.left, a.right, b.left, b.right);
    float dy = Gap(a.top, a.bottom, b.top, b.bottom);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

CL_BUILTIN(F_MoveRandom) { Motion_MoveRandom(self, Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1), kRandomTries); }

// Draws a position inside the room, snaps it, and takes the first one Command_PlaceFree accepts.
// Self is not moved if every try fails, if tries is zero or less, or if there is no current room.
void Motion_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries) {
    if (!self || !Room()) return;
    // With neither a valid sprite nor a valid mask there is no box to keep inside, so the origin
    // itself ranges over the room.
    int32_t xmin = 0, ymin = 0, xmax = Room()->width, ymax = Room()->height;
    if (Sprite_IsValid(self->i_spriteindex) || Sprite_IsValid(self->i_maskindex)) {
        // The positions at which the box would touch the room's edges.
        const InstanceBox& box = Instance_GetBoundingBox(self);
        // The distance from each box edge to the origin turns an edge limit into an origin limit.
        // With x 100, a box from 84 to 116 and a room 640 wide, xmin is 16 and xmax is 640 + 100 -
        // 116 = 624.
        double x = self->i_x, y = self->i_y;
        xmin = Crt_RoundToInt32(x - box.left);
        xmax = Crt_RoundToInt32(Room()->width + x - box.right);
        ymin = Crt_RoundToInt32(y - box.top);
        ymax = Crt_RoundToInt32(Room()->height + y - box.bottom);
    }
    for (int32_t attempt = 0; attempt < tries; attempt++) {
        double x = RandomFrom(xmin, xmax);
        double y = RandomFrom(ymin, ymax);
        // Rounds down to a multiple of the snap, in floating point: 37 with a snap of 16 becomes
        // 32. A snap of zero or less leaves the axis alone, which also keeps the division from
        // seeing zero. Snapping comes before the test, so the position tested is the one set.
        if (hsnap > 0) x = std::floor(x / hsnap) * hsnap;
        if (vsnap > 0) y = std::floor(y / vsnap) * vsnap;
        if (Command_PlaceFree(self, static_cast<float>(x), static_cast<float>(y))) {
            Instance_SetPosition(self, static_cast<float>(x), static_cast<float>(y));
            return;
        }
    }
}

CL_BUILTIN(F_PlaceFree) {
    Result_Real(result, Command_PlaceFree(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1)) ? 1.0 : 0.0);
}

CL_BUILTIN(F_PlaceEmpty) {
    Result_Real(result, Command_PlaceEmpty(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1)) ? 1.0 : 0.0);
}

// -1 and -2 stand for self's and other's ids.
CL_BUILTIN(F_PlaceMeeting) {
    int32_t selection = Arg_Int32(argc, args, 2);
    // The relative selections become a concrete instance id before the command sees them. When the
    // instance they refer to is absent, the selection turns into kNoone and the answer is 0.
    if (selection == kSelectSelf) selection = self ? self->i_id : kNoone;
    else if (selection == kSelectOther) selection = other ? other->i_id : kNoone;
    // The kNoone test comes first, so nothing is looked up for it, whether it came from the script
    // or from the lines above.
    bool meeting = selection != kNoone && Command_PlaceMeeting(self, selection, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1));
    Result_Real(result, meeting ? 1.0 : 0.0);
}

CL_BUILTIN(F_PlaceSnapped) {
    // Stays true without a self, so the row then answers 1.
    bool snapped = true;
    if (self) {
        double h = Arg_Real(argc, args, 0);
        double v = Arg_Real(argc, args, 1);
        auto off = [](double value, double snap) {
            // Measures the distance to the nearest multiple, above or below, with a tolerance for
            // float error. For a snap of 16, 31.9995 is 0.0005 from 32 and counts as snapped,
            // while 33 is 1 away and does not. A snap of zero or less never counts as off.
            return snap > 0.0 && std::fabs(value - std::nearbyint(value / snap) * snap) >= 0.001;
        };
        snapped = !off(self->i_x, h) && !off(self->i_y, v);
    }
    Result_Real(result, snapped ? 1.0 : 0.0);
}

CL_BUILTIN(F_MoveSnap) { Command_Snap(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1)); }

CL_BUILTIN(F_MoveTowardsPoint) {
    Command_MoveTowardsPoint(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), Arg_Float(argc, args, 2));
}

// Into contact when self is free of solid instances, else out of them; 1000 steps at most either way.
CL_BUILTIN(F_MoveContact) {
    if (!self) return;
    float direction = Arg_Float(argc, args, 0);
    // The place test at self's present position picks the command. The final false limits either
    // one to solid instances, as in the Solid rows below.
    if (Command_PlaceFree(self, self->i_x, self->i_y)) Command_MoveContact(self, direction, -1.0f, false);
    else Command_MoveOutside(self, direction, -1.0f, false);
}

// The Solid and All rows of each pair share one command and differ only in its last flag.
CL_BUILTIN(F_MoveContactSolid) { Command_MoveContact(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), false); }
CL_BUILTIN(F_MoveContactAll) { Command_MoveContact(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), true); }
CL_BUILTIN(F_MoveOutsideSolid) { Command_MoveOutside(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), false); }
CL_BUILTIN(F_MoveOutsideAll) { Command_MoveOutside(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), true); }
CL_BUILTIN(F_MoveBounceSolid) { Command_MoveBounce(self, Arg_Bool(argc, args, 0), false); }
CL_BUILTIN(F_MoveBounceAll) { Command_MoveBounce(self, Arg_Bool(argc, args, 0), true); }

CL_BUILTIN(F_MoveWrap) {
    if (!self || !Room()) return;
    bool horizontal = Arg_Bool(argc, args, 0);
    bool vertical = Arg_Bool(argc, args, 1);
    float margin = Arg_Float(argc, args, 2);
    float x = self->i_x;
    float y = self->i_y;
    // Shifts a value beyond the margin by the room size plus both margins, once per call. With
    // size 640 and margin 32, -40 becomes 664 and 680 becomes -24. The first shift ends below size
    // + margin, so the second test cannot undo it; a value exactly on a limit stays.
    auto wrap = [margin](float& value, float size) {
        if (value < -margin) value = value + size + 2.0f * margin;
        if (value > size + margin) value = value - size - 2.0f * margin;
    };
    if (horizontal) wrap(x, static_cast<float>(Room()->width));
    if (vertical) wrap(y, static_cast<float>(Room()->height));
    // The position is set even when neither axis wrapped.
    Instance_SetPosition(self, x, y);
}

CL_BUILTIN(F_MotionSet) {
    if (!self) return;
    Instance_SetDirection(self, Arg_Float(argc, args, 0));
    Instance_SetSpeed(self, Arg_Float(argc, args, 1));
}

CL_BUILTIN(F_MotionAdd) {
    if (self) Instance_AddMotion(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1));
}

CL_BUILTIN(F_DistanceToPoint) {
    if (!self) return;
    float x = Arg_Float(argc, args, 0);
    float y = Arg_Float(argc, args, 1);
    const InstanceBox& box = Instance_GetBoundingBox(self);
    // Signed offset from the nearer edge, 0 within the range: for 10..20, 25 gives 5 and 7 gives
    // -3. The sign vanishes when the offsets are squared.
    auto axis = [](float value, int32_t low, int32_t high) {
        if (value < static_cast<float>(low)) return value - static_cast<float>(low);
        if (value > static_cast<float>(high)) return value - static_cast<float>(high);
        return 0.0f;
    };
    double dx = axis(x, box.left, box.right);
    double dy = axis(y, box.top, box.bottom);
    Result_Real(result, std::sqrt(dx * dx + dy * dy));
}

CL_BUILTIN(F_DistanceToObject) {
    float best = kFarAway;
    int32_t selection = Arg_Int32(argc, args, 0);
    if (self) {
        auto consider = [&](CInstance* instance) {
            // BoxDistance filters out self and marked or deactivated instances, so the selection
            // may include them. The returned true is for Command_ForEachSelected; the direct call
            // below ignores it.
            best = std::min(best, BoxDistance(self, instance));
            return true;
        };
        // Other is a single instance at hand, so it is measured directly instead of through the
        // selection walk.
        if (selection == kSelectOther) {
            if (other) consider(other);
        } else if (selection == kSelectAll || selection >= 0) {
            Command_ForEachSelected(selection, consider);  // -1 names no object here
        }
    }
    // Still kFarAway when there is no self or nothing was eligible, so a script sees 1000000 and
    // not an error.
    Result_Real(result, best);
}

// Stops following any path.
CL_BUILTIN(F_PathEnd) {
    if (self) self->i_pathindex = -1;
}
