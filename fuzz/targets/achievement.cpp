// "playerachievementcache.dat": the records read from the bytes (re-encoding them must give back exactly
// the bytes read as whole records), then the file loaded through the save area as a start does, and the
// queue written back.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "services/achievement_cache.h"
#include "services/services_state.h"

CL_FUZZ_TARGET(achievement) {
    Fuzz_Start();
    std::vector<AchievementEntry> entries;
    const size_t whole = AchievementCache_Decode(data, size, entries);
    if (whole > size) abort();
    const std::list<AchievementEntry> queue(entries.begin(), entries.end());
    const std::vector<uint8_t> again = AchievementCache_Encode(queue);
    if (again.size() != whole || (whole && memcmp(again.data(), data, whole) != 0)) abort();

    Fuzz_UseFolders();
    Fuzz_WriteSaveFile(kAchievementCacheFile, data, size);
    Services_ResetState();
    AchievementCache_Start();
    if (g_Services.achievements.queue.size() > kAchievementQueueLimit + 1) abort();
    KuvoFunctions_Shutdown();
    Services_ResetState();
    return 0;
}
