// Instances following paths: starting, and the step that advances the position, handles the path's end
// and places the instance on the path, turned, scaled and shifted to where the path started.
#include "world/path_follow.h"

#include <cmath>

#include "platform/pi.h"
#include "script/instance.h"
#include "world/instance_geometry.h"
#include "world/path.h"

namespace {

// End actions of a path.
constexpr int32_t kPathEndStop = 0;
constexpr int32_t kPathEndRestart = 1;
constexpr int32_t kPathEndContinue = 2;
constexpr int32_t kPathEndReverse = 3;

}  // namespace

void Instance_StartPath(CInstance* self, int32_t path, float speed, float scale, float orientation, bool relative,
                        int32_t endAction) {
    self->i_pathindex = path;
    if (path < 0) return;
    CPath* p = Path_Get(path);
    if (!p || !(p->GetLength() > 0.0f)) {
        self->i_pathindex = -1;
        return;
    }
    self->i_pathspeed = speed;
    self->i_pathposition = self->i_pathpositionprevious = speed >= 0.0f ? 0.0f : 1.0f;
    self->i_pathscale = scale;
    if (scale < 0.0f) {
        self->i_pathindex = -1;
        return;
    }
    self->i_pathorientation = orientation;
    self->i_pathend = endAction;
    if (relative) {
        self->i_pathxstart = self->i_x;
        self->i_pathystart = self->i_y;
    } else {
        PathPosition at = p->GetPosition(self->i_pathposition);
        Instance_SetPosition(self, at.x, at.y);
        PathPosition start = p->GetPosition(0.0f);
        self->i_pathxstart = start.x;
        self->i_pathystart = start.y;
    }
}

bool Instance_AdvancePath(CInstance* self) {
    if (self->i_pathindex < 0) return false;
    CPath* path = Path_Get(self->i_pathindex);
    if (!path || !(path->GetLength() > 0.0f)) return false;
    // The turn in radians is worked out in double precision and only then narrowed to a float.
    const float angle = static_cast<float>(self->i_pathorientation * kPiFloatWidened / 180.0);
    const float c = std::cos(angle), s = std::sin(angle);
    const float factor = path->GetSpeed(self->i_pathposition) / (self->i_pathscale * 100.0f);
    float position = self->i_pathposition + self->i_pathspeed * factor / path->GetLength();

    bool ended = false;
    if (position >= 1.0f || position <= 0.0f) {
        ended = self->i_pathspeed != 0.0f;
        // Past the start, or landed on it exactly while going backwards: the start side of the path.
        const bool atStart = position < 0.0f || (position == 0.0f && self->i_pathspeed < 0.0f);
        switch (self->i_pathend) {
        case kPathEndStop:
            if (self->i_pathspeed != 0.0f) {
                position = 1.0f;
                self->i_pathindex = -1;
            }
            break;
        case kPathEndRestart:
            position = atStart ? position + 1.0f : position - 1.0f;
            break;
        case kPathEndContinue: {
            PathPosition end = path->GetPosition(1.0f), start = path->GetPosition(0.0f);
            const float dx = end.x - start.x, dy = end.y - start.y;
            const float ddx = (c * dx + s * dy) * self->i_pathscale, ddy = (c * dy - s * dx) * self->i_pathscale;
            if (atStart) {
                self->i_pathxstart -= ddx;
                self->i_pathystart -= ddy;
                position += 1.0f;
            } else {
                self->i_pathxstart += ddx;
                self->i_pathystart += ddy;
                position -= 1.0f;
            }
            break;
        }
        case kPathEndReverse:
            if (atStart) {
                position = 0.0f - position;
                self->i_pathspeed = std::fabs(self->i_pathspeed);
            } else {
                position = 2.0f - position;
                self->i_pathspeed = -std::fabs(self->i_pathspeed);
            }
            break;
        default:
            position = 1.0f;
            self->i_pathindex = -1;
            break;
        }
    }
    self->i_pathposition = position;

    const PathPosition at = path->GetPosition(position), start = path->GetPosition(0.0f);
    const float rx = at.x - start.x, ry = at.y - start.y;
    const float nx = (c * rx + s * ry) * self->i_pathscale + self->i_pathxstart;
    const float ny = (c * ry - s * rx) * self->i_pathscale + self->i_pathystart;
    // The motion shows the way travelled, but the instance does not move on by it afterwards.
    if (nx - self->i_x != self->i_hspeed) {
        self->i_hspeed = nx - self->i_x;
        Instance_SetMotionFromVector(self);
    }
    if (ny - self->i_y != self->i_vspeed) {
        self->i_vspeed = ny - self->i_y;
        Instance_SetMotionFromVector(self);
    }
    if (self->i_speed != 0.0f) {
        self->i_speed = 0.0f;
        Instance_SetVectorFromMotion(self);
    }
    Instance_SetPosition(self, nx, ny);
    return ended;
}
