// Instances following paths: starting, and the step that advances the position, handles the path's end
// and places the instance on the path, turned, scaled and shifted to where the path started.
#include <cmath>

#include "script/instance.h"
#include "world/path.h"

namespace {

constexpr float kDegreesToRadians = 3.1415927410125732f / 180.0f;

// End actions of a path.
constexpr int32_t kPathEndStop = 0;
constexpr int32_t kPathEndRestart = 1;
constexpr int32_t kPathEndContinue = 2;
constexpr int32_t kPathEndReverse = 3;

}  // namespace

void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction) {
    i_pathindex = path;
    if (path < 0) return;
    CPath* p = Path_Get(path);
    if (!p || !(p->GetLength() > 0.0f)) {
        i_pathindex = -1;
        return;
    }
    i_pathspeed = speed;
    i_pathposition = i_pathpositionprevious = speed >= 0.0f ? 0.0f : 1.0f;
    i_pathscale = scale;
    if (scale < 0.0f) {
        i_pathindex = -1;
        return;
    }
    i_pathorientation = orientation;
    i_pathend = endAction;
    if (relative) {
        i_pathxstart = i_x;
        i_pathystart = i_y;
    } else {
        PathPosition at = p->GetPosition(i_pathposition);
        SetPosition(at.x, at.y);
        PathPosition start = p->GetPosition(0.0f);
        i_pathxstart = start.x;
        i_pathystart = start.y;
    }
}

bool CInstance::AdvancePath() {
    if (i_pathindex < 0) return false;
    CPath* path = Path_Get(i_pathindex);
    if (!path || !(path->GetLength() > 0.0f)) return false;
    const float angle = i_pathorientation * kDegreesToRadians;
    const float c = std::cos(angle), s = std::sin(angle);
    const float factor = path->GetSpeed(i_pathposition) / (i_pathscale * 100.0f);
    float position = i_pathposition + i_pathspeed * factor / path->GetLength();

    bool ended = false;
    if (position >= 1.0f || position <= 0.0f) {
        ended = i_pathspeed != 0.0f;
        switch (i_pathend) {
        case kPathEndStop:
            if (i_pathspeed != 0.0f) {
                position = 1.0f;
                i_pathindex = -1;
            }
            break;
        case kPathEndRestart:
            position = position < 0.0f ? position + 1.0f : position - 1.0f;
            break;
        case kPathEndContinue: {
            PathPosition end = path->GetPosition(1.0f), start = path->GetPosition(0.0f);
            const float dx = end.x - start.x, dy = end.y - start.y;
            const float ddx = (c * dx + s * dy) * i_pathscale, ddy = (c * dy - s * dx) * i_pathscale;
            if (position < 0.0f) {
                i_pathxstart -= ddx;
                i_pathystart -= ddy;
                position += 1.0f;
            } else {
                i_pathxstart += ddx;
                i_pathystart += ddy;
                position -= 1.0f;
            }
            break;
        }
        case kPathEndReverse:
            if (position < 0.0f) {
                position = -position;
                i_pathspeed = std::fabs(i_pathspeed);
            } else {
                position = 2.0f - position;
                i_pathspeed = -std::fabs(i_pathspeed);
            }
            break;
        default:
            position = 1.0f;
            i_pathindex = -1;
            break;
        }
    }
    i_pathposition = position;

    const PathPosition at = path->GetPosition(position), start = path->GetPosition(0.0f);
    const float rx = at.x - start.x, ry = at.y - start.y;
    const float nx = (c * rx + s * ry) * i_pathscale + i_pathxstart;
    const float ny = (c * ry - s * rx) * i_pathscale + i_pathystart;
    // The motion shows the way travelled, but the instance does not move on by it afterwards.
    if (nx - i_x != i_hspeed) {
        i_hspeed = nx - i_x;
        SetMotionFromVector();
    }
    if (ny - i_y != i_vspeed) {
        i_vspeed = ny - i_y;
        SetMotionFromVector();
    }
    if (i_speed != 0.0f) {
        i_speed = 0.0f;
        SetVectorFromMotion();
    }
    SetPosition(nx, ny);
    return ended;
}
