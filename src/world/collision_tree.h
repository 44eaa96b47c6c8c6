// The R-tree of instance boxes the collision pass and the place queries search: integer rectangles,
// at most 6 and at least 2 entries per node, quadratic splits, and removal that re-inserts the entries
// of nodes left under-full. Nodes come from a pool of fixed-size chunks, so moving an instance (remove
// and insert) does not allocate once the pool has grown.
//
// Every node knows its parent, and an optional tracker hears which leaf each instance's entry lands in,
// so the owner can remove an entry from its leaf upwards without searching the tree for it. Removing from
// the leaf leaves exactly the tree that removing under the entry's rectangle leaves.
//
// Areas are 32-bit floats, so large boxes round and the rounding takes part in the choices.
#pragma once
#include <cstdint>

class CInstance;

// Inclusive on both ends; rectangles that share an edge overlap.
struct RTreeRect {
    int32_t min[2];
    int32_t max[2];
};

// The callback answers true to go on searching and false to stop.
using RTreeSearchCallback = bool (*)(CInstance* instance, void* context);
// Told the leaf an instance's entry was put in, each time it is put in one (insertion, split, re-insertion).
using RTreeLeafTracker = void (*)(CInstance* instance, void* leaf, void* context);

class RTree {
public:
    static constexpr int32_t kMaxEntries = 6;
    static constexpr int32_t kMinEntries = 2;

    struct Node;
    struct Entry {
        RTreeRect rect;
        union {
            Node* child;          // inner nodes
            CInstance* instance;  // leaves
        };
    };
    // A node starts a cache line, so reading it reads the fewest lines.
    struct alignas(64) Node {
        int32_t count;
        int32_t level;  // 0 for a leaf
        Node* parent;   // null for the root
        Entry entries[kMaxEntries];
    };

    explicit RTree(int32_t chunkSize);
    virtual ~RTree();
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    void Insert(const int32_t min[2], const int32_t max[2], CInstance* instance);
    // True when the instance was NOT found under the rectangle; false means it was removed.
    bool Remove(const RTreeRect& rect, CInstance* instance);
    // Remove, and when that fails and retry is set, once more under the root's bounds.
    bool RemoveWithRetry(const int32_t min[2], const int32_t max[2], CInstance* instance, bool retry);
    bool RemoveAnywhere(CInstance* instance);
    // Removes the instance's entry from the leaf the tracker last named for it; false (and nothing
    // changed) when that leaf does not hold it.
    bool RemoveFromLeaf(void* leaf, CInstance* instance);
    void SetLeafTracker(RTreeLeafTracker tracker, void* context) {
        m_tracker = tracker;
        m_trackerContext = context;
    }
    // The number of leaf entries found (each handed to the callback) until the callback stops it.
    int32_t Search(const int32_t min[2], const int32_t max[2], RTreeSearchCallback callback, void* context) const;

    const Node* Root() const { return m_root; }
    // The union of the root's entries; an empty tree gives {0, 0, 0, 0}.
    RTreeRect Bounds() const;
    // Nodes handed out of the pool and not returned (diagnostics and tests).
    int32_t NodesInUse() const { return m_nodesInUse; }
    int32_t ChunkCount() const { return m_chunkCount; }

private:
    // Nodes left under-full by a removal; one per level at most, so a tree of any size fits.
    struct ReinsertList {
        Node* nodes[64];
        int32_t count = 0;
    };

    Node* AllocNode();
    void FreeNode(Node* node);
    bool InsertRec(const Entry& entry, Node* node, Node** newNode, int32_t level);
    void InsertAtLevel(const Entry& entry, int32_t level);
    bool AddEntry(const Entry& entry, Node* node, Node** newNode);
    // Records where entries[index] of the node now lives: its child's parent, or its instance's leaf.
    void Placed(Node* node, int32_t index);
    void ReinsertAndShrink(ReinsertList& reinsert);
    int32_t ChooseEntry(const RTreeRect& rect, const Node* node) const;
    void SplitNode(Node* node, const Entry& entry, Node** newNode);
    bool RemoveRec(const RTreeRect& rect, CInstance* instance, Node* node, ReinsertList& reinsert);
    bool SearchRec(const Node* node, const RTreeRect& rect, int32_t& found, RTreeSearchCallback callback, void* context) const;

    // The pool: chunks of m_chunkSize nodes, the count used in the last chunk, and returned nodes.
    int32_t m_chunkSize;
    Node** m_chunks = nullptr;
    int32_t m_chunkCount = 0;
    int32_t m_chunkCapacity = 0;
    int32_t m_usedInLastChunk = 0;
    Node* m_freeList = nullptr;  // linked through entries[0].child
    int32_t m_nodesInUse = 0;
    Node* m_root = nullptr;
    RTreeLeafTracker m_tracker = nullptr;
    void* m_trackerContext = nullptr;
};

RTreeRect RTree_Cover(const RTree::Node* node);
bool RTree_Overlap(const RTreeRect& a, const RTreeRect& b);
// The product of the two sides as 32-bit floats (no +1 for the inclusive ends).
float RTree_Area(const RTreeRect& rect);
