// The skeleton module's state record.
#include "skeleton/skeleton_state.h"

#include <type_traits>

SkeletonState g_Skeleton;
static_assert(std::is_trivially_destructible_v<SkeletonState>);

void Skeleton_ResetState() { g_Skeleton = SkeletonState{}; }
