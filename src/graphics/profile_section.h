// A profiler section around a scope: the engine sections the profiler names, timed only while the frame is
// profiled. With profiling off a section costs one test of the flag on entry and one on exit.
#pragma once
#include <cstdint>

#include "script/script_state.h"
#include "script/slots.h"

// Labels of the engine sections, by their place in the profiler's label table.
namespace profile_section {
constexpr int32_t kHandleCollision = 0, kCollisionInstance = 1, kComputeBoundingBox = 2, kPreciseCollision = 3,
                  kHandleStep = 4, kHandleInstanceMovement = 5, kPhysicsWorldUpdate = 6, kUpdateActiveLists = 7,
                  kHandleAlarm = 8, kHandleMouse = 9, kHandleOther = 10, kSpriteDraw = 15, kSpriteDrawSimple = 16,
                  kRoomSpeedSync = 20;
constexpr int32_t kKind = 6;
}  // namespace profile_section

class ProfileSection {
public:
    explicit ProfileSection(int32_t label) : m_on(g_Script.run.profilerOn) {
        if (m_on) [[unlikely]] g_ScriptSlots.profilerBegin(profile_section::kKind, label);
    }
    ~ProfileSection() {
        if (m_on) [[unlikely]] g_ScriptSlots.profilerEnd();
    }
    ProfileSection(const ProfileSection&) = delete;
    ProfileSection& operator=(const ProfileSection&) = delete;

private:
    bool m_on;
};
