// The achievement queue, its file and its delivery.
#include "services/achievement_cache.h"

#include <bit>
#include <cstring>

#include "platform/console.h"
#include "platform/game_paths.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "services/services_state.h"

namespace {

AchievementCacheState& Cache() { return g_Services.achievements; }

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Appends without saving; false when the queue is full and the entry was dropped.
bool Append(int32_t type, const char* text, uint32_t valueBits) {
    AchievementCacheState& cache = Cache();
    if (cache.queue.size() > kAchievementQueueLimit) return false;
    cache.queue.push_back(AchievementEntry{type, text ? text : "", valueBits});
    return true;
}

// The platform's delivery hooks. This platform has no achievement service: they do nothing and
// report that nothing was sent (the state machine waits for the service to move its state on).
bool DeliverInteger(int32_t /*type*/, const char* /*text*/, int32_t /*value*/) { return false; }
bool DeliverReal(int32_t /*type*/, const char* /*text*/, float /*value*/) { return false; }

void RemoveCurrent() {
    AchievementCacheState& cache = Cache();
    if (cache.delivering) cache.queue.erase(cache.current);
    cache.delivering = false;
    AchievementCache_Save();
}

}  // namespace

std::vector<uint8_t> AchievementCache_Encode(const std::list<AchievementEntry>& queue) {
    std::vector<uint8_t> out;
    for (const AchievementEntry& entry : queue) {
        PutU32(out, static_cast<uint32_t>(entry.Type));
        // A name never holds a zero byte (it came from a C text); the first one ends it in the file.
        const size_t length = strnlen(entry.Text.c_str(), entry.Text.size());
        out.insert(out.end(), entry.Text.begin(), entry.Text.begin() + static_cast<std::ptrdiff_t>(length));
        out.push_back(0);
        PutU32(out, entry.Value);
    }
    return out;
}

size_t AchievementCache_Decode(const uint8_t* data, size_t size, std::vector<AchievementEntry>& out) {
    size_t position = 0;
    while (position < size) {
        if (size - position < 4) break;
        const int32_t type = static_cast<int32_t>(LE_ReadU32(data + position));
        const uint8_t* text = data + position + 4;
        const size_t room = size - position - 4;
        const void* end = memchr(text, 0, room);
        if (!end) break;
        const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - text);
        if (room - length - 1 < 4) break;
        const uint32_t value = LE_ReadU32(text + length + 1);
        out.push_back(AchievementEntry{type, std::string(reinterpret_cast<const char*>(text), length), value});
        position += 4 + length + 1 + 4;
    }
    return position;
}

void AchievementCache_Add(int32_t type, const char* text, uint32_t valueBits) {
    if (Append(type, text, valueBits)) AchievementCache_Save();
}

void AchievementCache_Save() {
    AchievementCacheState& cache = Cache();
    if (!cache.loaded) return;
    // With nothing queued only an existing file is emptied; a game that never posted gets no file.
    if (cache.queue.empty() && !LoadSave_SaveFileExists(kAchievementCacheFile)) return;
    const std::vector<uint8_t> bytes = AchievementCache_Encode(cache.queue);
    LoadSave_WriteWholeFileOrLog("WARNING: achievement cache not saved, ", kAchievementCacheFile, bytes.data(),
                                 static_cast<int>(bytes.size()));
}

void AchievementCache_Load() {
    AchievementCacheState& cache = Cache();
    if (!cache.queue.empty()) return;
    // Without a save area (no game named yet) there is no file to read, nor one to write later.
    if (!*GetSavePrePend()) return;
    cache.loaded = true;
    int size = 0;
    void* block = LoadSave_ReadFileFromSave(kAchievementCacheFile, &size);
    if (!block) return;
    std::vector<AchievementEntry> entries;
    const size_t whole =
        AchievementCache_Decode(static_cast<const uint8_t*>(block), static_cast<size_t>(size), entries);
    CL_FREE(block);
    bool rewrite = false;
    if (whole != static_cast<size_t>(size)) {
        DebugConsole->Output(
            "Achievement cache \"%s\" is damaged at byte %zu of %d: kept its %zu whole entries, dropped the rest\n",
            kAchievementCacheFile, whole, size, entries.size());
        rewrite = true;
    }
    for (const AchievementEntry& entry : entries) {
        if (!Append(entry.Type, entry.Text.c_str(), entry.Value)) rewrite = true;
    }
    // An intact file already holds exactly the queue; otherwise it is brought in line with it once.
    if (rewrite) AchievementCache_Save();
}

void AchievementCache_Process() {
    AchievementCacheState& cache = Cache();
    if (!cache.serviceEnabled || cache.queue.empty()) return;
    switch (cache.state) {
        case AchievementDelivery::kIdle: {
            cache.current = cache.queue.begin();
            cache.delivering = true;
            cache.state = AchievementDelivery::kWaiting;
            const AchievementEntry& entry = *cache.current;
            if (entry.Type == 1) {
                DeliverInteger(entry.Type, entry.Text.c_str(), static_cast<int32_t>(entry.Value));
            } else if (entry.Type == 2 || entry.Type == 3) {
                DeliverReal(entry.Type, entry.Text.c_str(), std::bit_cast<float>(entry.Value));
            } else {
                RemoveCurrent();
                cache.backOff = kAchievementBackOffFrames;
                cache.state = AchievementDelivery::kBackOff;
            }
            break;
        }
        case AchievementDelivery::kWaiting:
            break;
        case AchievementDelivery::kDelivered:
            RemoveCurrent();
            cache.state = AchievementDelivery::kIdle;
            break;
        case AchievementDelivery::kFailed:
            cache.backOff = kAchievementBackOffFrames;
            cache.state = AchievementDelivery::kBackOff;
            if (cache.delivering) cache.queue.splice(cache.queue.end(), cache.queue, cache.current);
            cache.delivering = false;
            AchievementCache_Save();
            break;
        case AchievementDelivery::kBackOff:
            if (cache.backOff < 1) cache.state = AchievementDelivery::kIdle;
            else --cache.backOff;
            break;
    }
}

void AchievementCache_SetDeliveryState(AchievementDelivery state) { Cache().state = state; }

void AchievementCache_Start() {
    AchievementCacheState& cache = Cache();
    cache.queue.clear();
    cache.delivering = false;
    cache.state = AchievementDelivery::kIdle;
    cache.backOff = 0;
    AchievementCache_Load();
    // The service start hook: no achievement service on this platform.
    cache.serviceEnabled = false;
}

void KuvoFunctions_Shutdown() { AchievementCache_Save(); }
