// The collision R-tree: insertion with quadratic splits, removal with re-insertion, overlap search.
#include "world/collision_tree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/memory.h"

namespace {

// The two helpers below run for every entry of every node an insertion passes: kept inline.
inline RTreeRect Combine(const RTreeRect& a, const RTreeRect& b) {
    RTreeRect r;
    r.min[0] = std::min(a.min[0], b.min[0]);
    r.min[1] = std::min(a.min[1], b.min[1]);
    r.max[0] = std::max(a.max[0], b.max[0]);
    r.max[1] = std::max(a.max[1], b.max[1]);
    return r;
}

// Areas are 32-bit floats, and so are the sums and differences the choices compare: boxes of a few
// thousand pixels a side already round, and the rounding decides ties in the splits and the choices, so
// the order the searches report instances in follows from it. Each side is taken in 64 bits first, so a
// box spanning most of the integer range does not wrap.
inline float AreaOf(const RTreeRect& rect) {
    auto w = static_cast<int64_t>(rect.max[0]) - rect.min[0];
    auto h = static_cast<int64_t>(rect.max[1]) - rect.min[1];
    return static_cast<float>(w) * static_cast<float>(h);
}

RTreeRect MakeRect(const int32_t min[2], const int32_t max[2]) {
    RTreeRect r;
    r.min[0] = min[0];
    r.min[1] = min[1];
    r.max[0] = max[0];
    r.max[1] = max[1];
    return r;
}

// Empties the node; its parent stays.
void InitNode(RTree::Node* node) {
    node->count = 0;
    node->level = -1;
}

RTree::Entry InnerEntry(const RTreeRect& rect, RTree::Node* child) {
    RTree::Entry entry;
    entry.rect = rect;
    entry.child = child;
    return entry;
}

void DisconnectEntry(RTree::Node* node, int32_t index) {
    node->entries[index] = node->entries[node->count - 1];
    --node->count;
}

// The split's working set: the seven entries, their group and each group's cover.
struct Partition {
    static constexpr int32_t kTotal = RTree::kMaxEntries + 1;
    static constexpr int32_t kLimit = kTotal - RTree::kMinEntries;
    RTree::Entry entries[kTotal];
    int32_t group[kTotal];
    float area[kTotal];
    int32_t count[2] = {0, 0};
    RTreeRect cover[2];
    float coverArea[2] = {0, 0};

    void Classify(int32_t index, int32_t g) {
        group[index] = g;
        cover[g] = count[g] == 0 ? entries[index].rect : Combine(entries[index].rect, cover[g]);
        coverArea[g] = AreaOf(cover[g]);
        ++count[g];
    }

    // Quadratic split of the node's entries and one more into two groups.
    void Divide(const RTree::Node* node, const RTree::Entry& entry) {
        for (int32_t i = 0; i < RTree::kMaxEntries; ++i) entries[i] = node->entries[i];
        entries[RTree::kMaxEntries] = entry;
        RTreeRect all = entries[0].rect;
        for (int32_t i = 1; i < kTotal; ++i) all = Combine(all, entries[i].rect);
        for (int32_t i = 0; i < kTotal; ++i) {
            group[i] = -1;
            area[i] = AreaOf(entries[i].rect);
        }

        // Seeds: the pair that would waste the most area together.
        float worst = -AreaOf(all) - 1;
        int32_t seed0 = 0, seed1 = 1;
        for (int32_t i = 0; i < kTotal - 1; ++i) {
            for (int32_t j = i + 1; j < kTotal; ++j) {
                float waste = AreaOf(Combine(entries[i].rect, entries[j].rect)) - area[i] - area[j];
                if (waste > worst) {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                }
            }
        }
        Classify(seed0, 0);
        Classify(seed1, 1);

        while (count[0] + count[1] < kTotal && count[0] < kLimit && count[1] < kLimit) {
            float biggest = -1;
            int32_t chosen = -1, chosenGroup = 0;
            for (int32_t i = 0; i < kTotal; ++i) {
                if (group[i] != -1) continue;
                float growth0 = AreaOf(Combine(entries[i].rect, cover[0])) - coverArea[0];
                float growth1 = AreaOf(Combine(entries[i].rect, cover[1])) - coverArea[1];
                float d = growth1 - growth0;
                int32_t g = 0;
                if (d < 0) {
                    g = 1;
                    d = -d;
                }
                if (d > biggest) {
                    biggest = d;
                    chosen = i;
                    chosenGroup = g;
                } else if (d == biggest && count[g] < count[chosenGroup]) {
                    chosen = i;
                    chosenGroup = g;
                }
            }
            Classify(chosen, chosenGroup);
        }
        if (count[0] + count[1] < kTotal) {
            int32_t g = count[0] >= kLimit ? 1 : 0;
            for (int32_t i = 0; i < kTotal; ++i) {
                if (group[i] == -1) Classify(i, g);
            }
        }
    }
};

// The entry whose rectangle grows least to take the new one in; the smaller on a tie, the first on a
// second tie.
int32_t LeastGrowth(const RTreeRect& rect, const RTree::Node* node) {
    int32_t best = 0;
    float bestIncrease = 0, bestArea = 0;
    for (int32_t i = 0; i < node->count; ++i) {
        const RTreeRect& entry = node->entries[i].rect;
        float area = AreaOf(entry);
        float increase = AreaOf(Combine(rect, entry)) - area;
        if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
            best = i;
            bestIncrease = increase;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace

bool RTree_Overlap(const RTreeRect& a, const RTreeRect& b) {
    for (int i = 0; i < 2; ++i) {
        if (a.min[i] > b.max[i] || b.min[i] > a.max[i]) return false;
    }
    return true;
}

float RTree_Area(const RTreeRect& rect) { return AreaOf(rect); }

RTreeRect RTree_Cover(const RTree::Node* node) {
    if (node->count <= 0) return RTreeRect{{0, 0}, {0, 0}};
    RTreeRect r = node->entries[0].rect;
    for (int32_t i = 1; i < node->count; ++i) r = Combine(r, node->entries[i].rect);
    return r;
}

RTree::RTree(int32_t chunkSize) : m_chunkSize(std::max(chunkSize, 1)) {
    m_root = AllocNode();
    m_root->level = 0;
}

RTree::~RTree() {
    for (int32_t i = 0; i < m_chunkCount; ++i) ::operator delete(m_chunks[i], std::align_val_t(alignof(Node)));
    if (m_chunks) CL_FREE(m_chunks);
}

RTree::Node* RTree::AllocNode() {
    Node* node;
    if (m_freeList) {
        node = m_freeList;
        m_freeList = node->entries[0].child;
    } else {
        if (m_chunkCount == 0 || m_usedInLastChunk == m_chunkSize) {
            if (m_chunkCount == m_chunkCapacity) {
                m_chunkCapacity = m_chunkCapacity == 0 ? 8 : m_chunkCapacity * 2;
                m_chunks = static_cast<Node**>(CL_REALLOC(m_chunks, sizeof(Node*) * static_cast<size_t>(m_chunkCapacity)));
            }
            m_chunks[m_chunkCount++] = static_cast<Node*>(
                ::operator new(sizeof(Node) * static_cast<size_t>(m_chunkSize), std::align_val_t(alignof(Node))));
            m_usedInLastChunk = 0;
        }
        node = &m_chunks[m_chunkCount - 1][m_usedInLastChunk++];
    }
    ++m_nodesInUse;
    InitNode(node);
    node->parent = nullptr;
    return node;
}

void RTree::FreeNode(Node* node) {
    node->count = 0;
    node->entries[0].child = m_freeList;
    m_freeList = node;
    --m_nodesInUse;
}

RTreeRect RTree::Bounds() const { return RTree_Cover(m_root); }

void RTree::Insert(const int32_t min[2], const int32_t max[2], CInstance* instance) {
    Entry entry;
    entry.rect = MakeRect(min, max);
    entry.instance = instance;
    InsertAtLevel(entry, 0);
}

void RTree::InsertAtLevel(const Entry& entry, int32_t level) {
    Node* sibling = nullptr;
    if (!InsertRec(entry, m_root, &sibling, level)) return;
    // The root split: a new root one level up holds both halves.
    Node* root = AllocNode();
    root->level = m_root->level + 1;
    AddEntry(InnerEntry(RTree_Cover(m_root), m_root), root, nullptr);
    AddEntry(InnerEntry(RTree_Cover(sibling), sibling), root, nullptr);
    m_root = root;
}

// True when the node split; *newNode is then the new sibling.
bool RTree::InsertRec(const Entry& entry, Node* node, Node** newNode, int32_t level) {
    if (node->level > level) {
        int32_t index = ChooseEntry(entry.rect, node);
        Node* child = node->entries[index].child;
        Node* sibling = nullptr;
        if (!InsertRec(entry, child, &sibling, level)) {
            node->entries[index].rect = Combine(entry.rect, node->entries[index].rect);
            return false;
        }
        node->entries[index].rect = RTree_Cover(child);
        return AddEntry(InnerEntry(RTree_Cover(sibling), sibling), node, newNode);
    }
    // At the target level (a node can only be below it when the tree is damaged; adding is still safe).
    return AddEntry(entry, node, newNode);
}

void RTree::Placed(Node* node, int32_t index) {
    Entry& entry = node->entries[index];
    if (node->level > 0) entry.child->parent = node;
    else if (m_tracker) m_tracker(entry.instance, node, m_trackerContext);
}

bool RTree::AddEntry(const Entry& entry, Node* node, Node** newNode) {
    if (node->count < kMaxEntries) {
        node->entries[node->count++] = entry;
        Placed(node, node->count - 1);
        return false;
    }
    SplitNode(node, entry, newNode);
    return true;
}

int32_t RTree::ChooseEntry(const RTreeRect& rect, const Node* node) const {
    return LeastGrowth(rect, node);
}

void RTree::SplitNode(Node* node, const Entry& entry, Node** newNode) {
    constexpr int32_t kTotal = RTree::kMaxEntries + 1;
    Partition p;
    p.Divide(node, entry);
    const Entry* entries = p.entries;
    const int32_t* group = p.group;
    int32_t level = node->level;

    Node* sibling = AllocNode();
    InitNode(node);
    node->level = sibling->level = level;
    for (int32_t i = 0; i < kTotal; ++i) {
        Node* target = group[i] == 0 ? node : sibling;
        target->entries[target->count++] = entries[i];
    }
    for (int32_t i = 0; i < node->count; ++i) Placed(node, i);
    for (int32_t i = 0; i < sibling->count; ++i) Placed(sibling, i);
    if (newNode) *newNode = sibling;
}

bool RTree::Remove(const RTreeRect& rect, CInstance* instance) {
    ReinsertList reinsert;
    if (RemoveRec(rect, instance, m_root, reinsert)) return true;
    ReinsertAndShrink(reinsert);
    return false;
}

// The end of a removal: the entries of the nodes left under-full go back in, newest node first, and a
// root left with one child gives way to it.
void RTree::ReinsertAndShrink(ReinsertList& reinsert) {
    for (int32_t n = reinsert.count - 1; n >= 0; --n) {
        Node* node = reinsert.nodes[n];
        for (int32_t i = 0; i < node->count; ++i) InsertAtLevel(node->entries[i], node->level);
        FreeNode(node);
    }
    if (m_root->count == 1 && m_root->level > 0) {
        Node* child = m_root->entries[0].child;
        FreeNode(m_root);
        m_root = child;
        m_root->parent = nullptr;
    }
}

// The walk up from the leaf does what the search from the root does on its way back: each node on the
// path keeps its entry with the cover made exact, or, left under-full, leaves its parent to be re-inserted.
bool RTree::RemoveFromLeaf(void* leafHandle, CInstance* instance) {
    auto* leaf = static_cast<Node*>(leafHandle);
    if (!leaf || leaf->level != 0) return false;
    int32_t index = 0;
    while (index < leaf->count && leaf->entries[index].instance != instance) ++index;
    if (index == leaf->count) return false;
    DisconnectEntry(leaf, index);
    ReinsertList reinsert;
    for (Node* node = leaf; node->parent; node = node->parent) {
        Node* parent = node->parent;
        int32_t at = 0;
        while (parent->entries[at].child != node) ++at;
        if (node->count >= kMinEntries) {
            // Covers are exact, so once one stays the same every cover above it does too.
            RTreeRect cover = RTree_Cover(node);
            RTreeRect& filed = parent->entries[at].rect;
            if (std::memcmp(&cover, &filed, sizeof cover) == 0) break;
            filed = cover;
        } else {
            reinsert.nodes[reinsert.count++] = node;
            DisconnectEntry(parent, at);
        }
    }
    ReinsertAndShrink(reinsert);
    return true;
}

// True when not found.
bool RTree::RemoveRec(const RTreeRect& rect, CInstance* instance, Node* node, ReinsertList& reinsert) {
    if (node->level == 0) {
        for (int32_t i = 0; i < node->count; ++i) {
            if (node->entries[i].instance == instance) {
                DisconnectEntry(node, i);
                return false;
            }
        }
        return true;
    }
    for (int32_t i = 0; i < node->count; ++i) {
        if (!RTree_Overlap(rect, node->entries[i].rect)) continue;
        Node* child = node->entries[i].child;
        if (RemoveRec(rect, instance, child, reinsert)) continue;
        if (child->count >= kMinEntries) {
            node->entries[i].rect = RTree_Cover(child);
        } else {
            reinsert.nodes[reinsert.count++] = child;
            DisconnectEntry(node, i);
        }
        return false;
    }
    return true;
}

bool RTree::RemoveWithRetry(const int32_t min[2], const int32_t max[2], CInstance* instance, bool retry) {
    if (!Remove(MakeRect(min, max), instance)) return false;
    return retry ? RemoveAnywhere(instance) : true;
}

bool RTree::RemoveAnywhere(CInstance* instance) { return Remove(Bounds(), instance); }

int32_t RTree::Search(const int32_t min[2], const int32_t max[2], RTreeSearchCallback callback, void* context) const {
    int32_t found = 0;
    SearchRec(m_root, MakeRect(min, max), found, callback, context);
    return found;
}

// False once the callback stopped the search.
bool RTree::SearchRec(const Node* node, const RTreeRect& rect, int32_t& found, RTreeSearchCallback callback,
                      void* context) const {
    for (int32_t i = 0; i < node->count; ++i) {
        const Entry& entry = node->entries[i];
        if (!RTree_Overlap(rect, entry.rect)) continue;
        if (node->level > 0) {
            if (!SearchRec(entry.child, rect, found, callback, context)) return false;
        } else {
            ++found;
            if (!callback(entry.instance, context)) return false;
        }
    }
    return true;
}
