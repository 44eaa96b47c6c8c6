// The instance-id map: every live instance under its id.
#include "script/instance_map.h"

#include <utility>
#include <vector>

#include "script/instance.h"

namespace {

constexpr int32_t kBucketCount = 512;

using Entry = std::pair<int32_t, CInstance*>;  // the id it was added under

struct IdMap {
    std::vector<Entry> buckets[kBucketCount];
    int32_t count = 0;
};

// Memory kept for the whole process, like the value pools.
IdMap& Map() {
    static auto* map = new IdMap();
    return *map;
}

std::vector<Entry>& Bucket(int32_t id) { return Map().buckets[static_cast<uint32_t>(id) & (kBucketCount - 1)]; }

void Erase(std::vector<Entry>& bucket, size_t at) {
    bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(at));
    Map().count--;
}

}  // namespace

void InstanceIdMap_Add(CInstance* instance) {
    Bucket(instance->i_id).emplace_back(instance->i_id, instance);
    Map().count++;
}

void InstanceIdMap_Remove(CInstance* instance) {
    std::vector<Entry>& bucket = Bucket(instance->i_id);
    for (size_t i = 0; i < bucket.size(); i++) {
        if (bucket[i].first == instance->i_id) return Erase(bucket, i);
    }
}

void InstanceIdMap_RemoveInstance(CInstance* instance) {
    std::vector<Entry>& bucket = Bucket(instance->i_id);
    for (size_t i = 0; i < bucket.size(); i++) {
        if (bucket[i].second == instance) return Erase(bucket, i);
    }
    // Its id changed without the map being told: look everywhere.
    for (std::vector<Entry>& other : Map().buckets) {
        for (size_t i = 0; i < other.size(); i++) {
            if (other[i].second == instance) return Erase(other, i);
        }
    }
}

CInstance* InstanceIdMap_Find(int32_t id) {
    if (id < 0) return nullptr;
    for (const Entry& entry : Bucket(id)) {
        if (entry.first == id) return entry.second;
    }
    return nullptr;
}

void InstanceIdMap_DeleteAll() {
    std::vector<CInstance*> instances;
    for (std::vector<Entry>& bucket : Map().buckets) {
        for (const Entry& entry : bucket) instances.push_back(entry.second);
        bucket.clear();
    }
    Map().count = 0;
    for (CInstance* instance : instances) delete instance;
}

int32_t InstanceIdMap_Count() { return Map().count; }

CInstance* InstanceIdMap_Next(InstanceIdMapIterator* iterator) {
    while (iterator->bucket >= 0 && iterator->bucket < kBucketCount) {
        const std::vector<Entry>& bucket = Map().buckets[iterator->bucket];
        if (iterator->position >= 0 && static_cast<size_t>(iterator->position) < bucket.size()) {
            return bucket[static_cast<size_t>(iterator->position++)].second;
        }
        iterator->bucket++;
        iterator->position = 0;
    }
    iterator->bucket = -1;
    return nullptr;
}
