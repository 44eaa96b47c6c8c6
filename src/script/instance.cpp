// Game instances as script objects.
#include "script/instance.h"
#include "script/slots.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

#include "platform/console.h"
#include "platform/crt.h"
#include "platform/memory.h"
#include "script/builtin_variables.h"
#include "script/instance_map.h"
#include "script/js_setup.h"
#include "script/variable_list.h"
#include "script/variable_names.h"

#if defined(CL_SANITIZE)
#include <sanitizer/asan_interface.h>
#define CL_POISON_BLOCK(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define CL_UNPOISON_BLOCK(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define CL_POISON_BLOCK(block, size) ((void)(block), (void)(size))
#define CL_UNPOISON_BLOCK(block, size) ((void)(block), (void)(size))
#endif

namespace {

// The instance pool: blocks carved from slabs that are never given back, free blocks linked through
// their first word. Every block starts a cache line, so the fields a collision test reads together
// (gathered at the front of the record) share the fewest lines. A slab is carved as blocks are asked for, so a new slab's memory is first touched by
// the instance made in it. Blocks not handed out are poisoned in sanitizer builds, so touching a destroyed
// instance is still reported until its block is handed out again. Instances are made on more than one
// thread (the debugger's watch instance), hence the lock.
class InstancePool {
public:
    void* Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        void* block;
        if (m_free) {
            block = m_free;
            CL_UNPOISON_BLOCK(block, sizeof(CInstance));
            m_free = m_free->next;
        } else {
            if (m_carve == m_carveEnd) Grow();
            block = m_carve;
            m_carve += kStride;
            CL_UNPOISON_BLOCK(block, sizeof(CInstance));
        }
        --m_freeCount;
        return block;
    }
    void Give(void* memory) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto* block = static_cast<FreeBlock*>(memory);
        block->next = m_free;
        m_free = block;
        ++m_freeCount;
        CL_POISON_BLOCK(block, sizeof(CInstance));
    }
    int64_t FreeCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_freeCount;
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    // Slabs double up to this many blocks, so a small game takes little and a large one few slabs.
    static constexpr size_t kFirstSlab = 16;
    static constexpr size_t kLargestSlab = 4096;
    static constexpr size_t kLine = 64;
    static constexpr size_t kStride = (sizeof(CInstance) + kLine - 1) / kLine * kLine;

    // Only once the last slab is carved to its end.
    void Grow() {
        const size_t bytes = m_slabBlocks * kStride;
        auto* slab = static_cast<char*>(::operator new(bytes, std::align_val_t(kLine)));
        m_slabs.push_back(slab);
        CL_POISON_BLOCK(slab, bytes);
        m_carve = slab;
        m_carveEnd = slab + bytes;
        m_freeCount += static_cast<int64_t>(m_slabBlocks);
        m_slabBlocks = std::min(m_slabBlocks * 2, kLargestSlab);
    }

    std::mutex m_mutex;
    std::vector<char*> m_slabs;
    FreeBlock* m_free = nullptr;
    char* m_carve = nullptr;     // the next block of the last slab never handed out
    char* m_carveEnd = nullptr;
    int64_t m_freeCount = 0;      // free blocks and blocks not yet carved
    size_t m_slabBlocks = kFirstSlab;
};

// Memory kept for the whole process, like the value pools.
InstancePool& Pool() {
    static auto* pool = new InstancePool();
    return *pool;
}

void EmptyLink(InstanceLink& link) {
    link.next = &link;
    link.previous = &link;
    link.owner = nullptr;
}

}  // namespace

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectList)
    : KXObjectBase(g_Script.variables.instanceVariableCount, static_cast<int32_t>(VALUE_UNSET)) {
    // Without numbered slots the instance keeps its variables in its list, which must then exist from
    // the start: the saved record holds the list exactly when the instance has one.
    if (slotCount == 0 && !properties) properties = new CVariableList();
    EmptyLink(collisionCheckLink);
    EmptyLink(movedLink);
    EmptyLink(withLink);
    for (int32_t& timer : i_timer) timer = -1;
    g_ScriptSlots.instanceJoinWorld(this, objectIndex, addToObjectList);
    i_x = i_xstart = i_xprevious = x;
    i_y = i_ystart = i_yprevious = y;
    i_id = id;
    tableIndex = ObjectTable_Add(this);
    if (g_Script.objects.objectLayerOn) JS_AddInstanceAccessors(this);
    objectKind = OBJECT_KIND_INSTANCE;
}

CInstance::~CInstance() {
    g_ScriptSlots.instanceLeaveWorld(this);
    if (tableIndex != -1) ObjectTable_Remove(tableIndex);
    tableIndex = -1;
}

void* CInstance::operator new(size_t size) {
    // A class derived from this one with fields of its own does not fit a block.
    if (size != sizeof(CInstance)) return ::operator new(size);
    return Pool().Take();
}

void CInstance::operator delete(void* block, size_t size) {
    if (!block) return;
    if (size != sizeof(CInstance)) return ::operator delete(block);
    Pool().Give(block);
}

void CInstance::SetId(int32_t id, bool updateMap) {
    if (updateMap) InstanceIdMap_Remove(this);
    i_id = id;
    if (updateMap) InstanceIdMap_Add(this);
}

void Instance_DeleteAll() { InstanceIdMap_DeleteAll(); }

int64_t Instance_PooledFreeBlocks() { return Pool().FreeCount(); }
