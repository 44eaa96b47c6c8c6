// The instance-id map: every live instance under its id.
#include "script/instance_map.h"

#include <map>
#include <vector>

#include "script/instance.h"

namespace {

std::multimap<int32_t, CInstance*>& Map() {
    static auto* map = new std::multimap<int32_t, CInstance*>();
    return *map;
}

}  // namespace

void InstanceIdMap_Add(CInstance* instance) { Map().emplace(instance->i_id, instance); }

void InstanceIdMap_Remove(CInstance* instance) {
    auto found = Map().find(instance->i_id);
    if (found != Map().end()) Map().erase(found);
}

void InstanceIdMap_RemoveInstance(CInstance* instance) {
    auto [first, last] = Map().equal_range(instance->i_id);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == instance) {
            Map().erase(entry);
            return;
        }
    }
}

CInstance* InstanceIdMap_Find(int32_t id) {
    if (id < 0) return nullptr;
    auto found = Map().find(id);
    return found == Map().end() ? nullptr : found->second;
}

void InstanceIdMap_DeleteAll() {
    std::vector<CInstance*> instances;
    for (auto& entry : Map()) instances.push_back(entry.second);
    Map().clear();
    for (CInstance* instance : instances) delete instance;
}

int32_t InstanceIdMap_Count() { return static_cast<int32_t>(Map().size()); }
