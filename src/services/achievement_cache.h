// The achievement queue: posts that wait for an online achievement service, kept in arrival order and
// mirrored in a small file of the save area so they survive restarts, and the per-frame delivery that
// hands them to the service one at a time with a wait after failures. This platform has no such
// service: the start switches it off, so the queue only passes through the file at start and shut-down.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

// One queued post. Type 1 carries an int32 value; types 2 and 3 carry the same 32 bits as a float;
// entries of any other type are dropped when they reach the head.
struct AchievementEntry {
    int32_t Type = 0;
    std::string Text;  // the achievement or leaderboard name (no zero byte inside)
    uint32_t Value = 0;
};

// Delivery states.
enum class AchievementDelivery : int32_t {
    kIdle = 0,       // the head entry is taken next
    kWaiting = 1,    // the service has the entry; it moves the state on
    kDelivered = 2,  // the entry is removed
    kFailed = 3,     // the entry goes to the back of the queue, then the wait
    kBackOff = 4,    // frames are counted down before the next attempt
};

// services_state.h holds this record as g_Services.achievements.
struct AchievementCacheState {
    std::list<AchievementEntry> queue;  // arrival order; iterators stay valid while entries move
    bool serviceEnabled = false;        // achievement_available reports it
    AchievementDelivery state = AchievementDelivery::kIdle;
    bool delivering = false;            // `current` names the entry being delivered
    std::list<AchievementEntry>::iterator current{};
    int32_t backOff = 0;  // frames
    // Set once the file was read in this run: only then does a save replace the file, so a run that
    // stops before loading never empties a file it has not seen.
    bool loaded = false;
};

// Name of the cache file in the save area: the save-area name ("player") and "achievementcache.dat".
constexpr const char* kAchievementCacheFile = "playerachievementcache.dat";
// Entries beyond this many queued ones are dropped without a message (the queue holds at most one more).
constexpr size_t kAchievementQueueLimit = 2048;
// Frames to wait after a failed delivery or a dropped entry.
constexpr int32_t kAchievementBackOffFrames = 600;

// Appends an entry (dropped silently when more than kAchievementQueueLimit are queued), then saves.
void AchievementCache_Add(int32_t type, const char* text, uint32_t valueBits);
// Writes the whole queue over the cache file (replaced whole through a temporary name). An empty
// queue leaves an empty file where one existed, so delivered entries are not loaded again. Nothing is
// written before the cache was loaded in this run. A failed write is logged.
void AchievementCache_Save();
// Only while the queue is empty: reads the cache file (a missing file is an empty queue) and queues its
// records in file order. A damaged file is logged, its whole records are kept, and the file is
// rewritten with them.
void AchievementCache_Load();
// The file's records back to back: type (int32 LE), the text and a zero byte, the value (32 bits LE).
std::vector<uint8_t> AchievementCache_Encode(const std::list<AchievementEntry>& queue);
// Reads whole records from the start; a record cut short by the end of the data (or with no zero byte
// after its text) ends the reading. Answers the bytes read as whole records (== size: no damage).
size_t AchievementCache_Decode(const uint8_t* data, size_t size, std::vector<AchievementEntry>& out);

// The per-frame delivery, run by the service tick; nothing while the service is off or the queue empty.
void AchievementCache_Process();
// How an asynchronous service reports the outcome of the entry it was handed: kDelivered or kFailed.
void AchievementCache_SetDeliveryState(AchievementDelivery state);

// The service start: empties the queue, loads the file, then switches the service off (this platform
// has none). Runs before the family's rows are registered.
void AchievementCache_Start();
// Shut-down: saves the queue.
void KuvoFunctions_Shutdown();
