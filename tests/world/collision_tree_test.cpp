// The collision R-tree against a brute-force list of boxes, its shape after splits and removals, and the
// search's early stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "world/collision_tree.h"

namespace {

// Stand-in entries: the tree only stores and compares the pointers.
CInstance* Fake(int32_t i) {
    static char slots[4096];
    return reinterpret_cast<CInstance*>(&slots[i]);
}

bool Collect(CInstance* instance, void* context) {
    static_cast<std::vector<CInstance*>*>(context)->push_back(instance);
    return true;
}

std::multiset<CInstance*> Found(const RTree& tree, RTreeRect r) {
    std::vector<CInstance*> hits;
    int32_t count = tree.Search(r.min, r.max, Collect, &hits);
    EXPECT_EQ(count, static_cast<int32_t>(hits.size()));
    return {hits.begin(), hits.end()};
}

void Insert(RTree& tree, CInstance* instance, RTreeRect r) { tree.Insert(r.min, r.max, instance); }

// Checks levels, fill and covers; returns the number of leaf entries and collects them.
int32_t CheckNode(const RTree::Node* node, bool isRoot, std::vector<std::pair<CInstance*, RTreeRect>>& leaves) {
    EXPECT_LE(node->count, RTree::kMaxEntries);
    if (!isRoot) {
        EXPECT_GE(node->count, RTree::kMinEntries);
    }
    int32_t total = 0;
    for (int32_t i = 0; i < node->count; ++i) {
        const RTree::Entry& e = node->entries[i];
        if (node->level == 0) {
            leaves.emplace_back(e.instance, e.rect);
            ++total;
            continue;
        }
        EXPECT_EQ(e.child->level, node->level - 1);
        RTreeRect cover = RTree_Cover(e.child);
        // An inner entry's rectangle holds everything beneath it.
        EXPECT_LE(e.rect.min[0], cover.min[0]);
        EXPECT_LE(e.rect.min[1], cover.min[1]);
        EXPECT_GE(e.rect.max[0], cover.max[0]);
        EXPECT_GE(e.rect.max[1], cover.max[1]);
        total += CheckNode(e.child, false, leaves);
    }
    return total;
}

RTreeRect RandomRect(std::mt19937& rng, int32_t span, int32_t size) {
    std::uniform_int_distribution<int32_t> pos(-span, span), extent(0, size);
    RTreeRect r;
    r.min[0] = pos(rng);
    r.min[1] = pos(rng);
    r.max[0] = r.min[0] + extent(rng);
    r.max[1] = r.min[1] + extent(rng);
    return r;
}

TEST(CollisionTree, MatchesBruteForceOverRandomInsertMoveAndRemove) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        RTree tree(seed == 1 ? 1 : 16);  // chunks of one node make every allocation a new chunk
        std::map<CInstance*, RTreeRect> truth;
        std::uniform_int_distribution<int32_t> op(0, 9), who(0, 599);
        for (int32_t step = 0; step < 4000; ++step) {
            CInstance* instance = Fake(who(rng));
            auto known = truth.find(instance);
            int32_t kind = op(rng);
            if (known == truth.end()) {
                RTreeRect r = RandomRect(rng, 2000, 120);
                Insert(tree, instance, r);
                truth[instance] = r;
            } else if (kind < 6) {  // move: remove under the old box, insert under the new
                ASSERT_FALSE(tree.Remove(known->second, instance));
                RTreeRect r = RandomRect(rng, 2000, 120);
                Insert(tree, instance, r);
                known->second = r;
            } else if (kind < 9) {
                ASSERT_FALSE(tree.Remove(known->second, instance));
                truth.erase(known);
                ASSERT_TRUE(tree.Remove(RandomRect(rng, 2000, 120), instance)) << "removed twice";
            }
            if (step % 97 == 0) {
                RTreeRect query = RandomRect(rng, 2200, 800);
                std::multiset<CInstance*> expected;
                for (const auto& [i, r] : truth) {
                    if (RTree_Overlap(query, r)) expected.insert(i);
                }
                ASSERT_EQ(Found(tree, query), expected);
                std::vector<std::pair<CInstance*, RTreeRect>> leaves;
                ASSERT_EQ(CheckNode(tree.Root(), true, leaves), static_cast<int32_t>(truth.size()));
                for (const auto& [i, r] : leaves) {
                    ASSERT_EQ(truth.count(i), 1u);
                    EXPECT_EQ(truth[i].min[0], r.min[0]);
                    EXPECT_EQ(truth[i].max[1], r.max[1]);
                }
            }
        }
        // Emptying the tree returns every node but the root to the pool.
        for (const auto& [i, r] : truth) ASSERT_FALSE(tree.Remove(r, i));
        EXPECT_EQ(tree.Root()->count, 0);
        EXPECT_EQ(tree.Root()->level, 0);
        EXPECT_EQ(tree.NodesInUse(), 1);
    }
}

// The tree's shape in preorder: levels, counts, rectangles and leaf entries, so two trees built apart
// compare equal only when every node holds the same entries in the same order. Parent links are checked
// on the way.
// Rectangles are given less `shift` in both directions, so a tree built over boxes moved far away compares
// with one built over the boxes where they were.
void ShapeOfTree(const RTree::Node* node, const RTree::Node* parent, std::vector<intptr_t>& out, int32_t shift) {
    EXPECT_EQ(node->parent, parent);
    out.push_back(node->level);
    out.push_back(node->count);
    for (int32_t i = 0; i < node->count; ++i) {
        const RTree::Entry& e = node->entries[i];
        out.insert(out.end(), {e.rect.min[0] - shift, e.rect.min[1] - shift, e.rect.max[0] - shift, e.rect.max[1] - shift});
        if (node->level == 0) out.push_back(reinterpret_cast<intptr_t>(e.instance));
        else ShapeOfTree(e.child, node, out, shift);
    }
}

std::vector<intptr_t> ShapeOfTree(const RTree& tree, int32_t shift = 0) {
    std::vector<intptr_t> out;
    ShapeOfTree(tree.Root(), nullptr, out, shift);
    return out;
}

void RecordLeaf(CInstance* instance, void* leaf, void* context) {
    (*static_cast<std::map<CInstance*, void*>*>(context))[instance] = leaf;
}

// Removal from the tracked leaf against removal under the filed rectangle: the same random moves, the
// back-and-forth refiles of a place query (out to a nearby box and back), removals that empty leaves
// and collapse the root, and refills; both trees must have the same shape after every operation.
TEST(CollisionTree, RemovalFromTheTrackedLeafLeavesTheTreeRemovalBySearchLeaves) {
    struct Case {
        uint32_t seed;
        int32_t chunk;
        int32_t span;  // a small span crowds boxes together
        int32_t people;
    };
    for (const Case& c : {Case{11, 1, 40, 60}, Case{12, 16, 300, 400}, Case{13, 1024, 3000, 600}}) {
        SCOPED_TRACE(c.seed);
        std::mt19937 rng(c.seed);
        RTree plain(c.chunk), tracked(c.chunk);
        std::map<CInstance*, void*> leafOf;
        tracked.SetLeafTracker(RecordLeaf, &leafOf);
        std::map<CInstance*, RTreeRect> truth;
        std::uniform_int_distribution<int32_t> op(0, 9), who(0, c.people - 1);
        auto moveBoth = [&](CInstance* instance, RTreeRect& filed, RTreeRect to) {
            ASSERT_FALSE(plain.Remove(filed, instance));
            ASSERT_TRUE(tracked.RemoveFromLeaf(leafOf[instance], instance));
            Insert(plain, instance, to);
            Insert(tracked, instance, to);
            filed = to;
        };
        for (int32_t step = 0; step < 3000; ++step) {
            CInstance* instance = Fake(who(rng));
            auto known = truth.find(instance);
            int32_t kind = op(rng);
            if (known == truth.end()) {
                RTreeRect r = RandomRect(rng, c.span, 12);
                Insert(plain, instance, r);
                Insert(tracked, instance, r);
                truth[instance] = r;
            } else if (kind < 4) {
                moveBoth(instance, known->second, RandomRect(rng, c.span, 12));
            } else if (kind < 7) {
                RTreeRect home = known->second, near = home;
                for (int32_t& v : near.min) v += 4;
                for (int32_t& v : near.max) v += 4;
                moveBoth(instance, known->second, near);
                ASSERT_EQ(ShapeOfTree(plain), ShapeOfTree(tracked)) << "step " << step << ", out";
                moveBoth(instance, known->second, home);
            } else {
                ASSERT_FALSE(plain.Remove(known->second, instance));
                ASSERT_TRUE(tracked.RemoveFromLeaf(leafOf[instance], instance));
                truth.erase(known);
                // Gone: its last leaf no longer holds it, so a second removal finds nothing.
                EXPECT_FALSE(tracked.RemoveFromLeaf(leafOf[instance], instance));
            }
            ASSERT_EQ(ShapeOfTree(plain), ShapeOfTree(tracked)) << "step " << step;
        }
        // The tracker names the very leaf each entry is in.
        for (const auto& [instance, r] : truth) {
            const auto* leaf = static_cast<const RTree::Node*>(leafOf[instance]);
            ASSERT_EQ(leaf->level, 0);
            EXPECT_TRUE(std::any_of(leaf->entries, leaf->entries + leaf->count,
                                    [&](const RTree::Entry& e) { return e.instance == instance; }));
        }
        for (const auto& [instance, r] : truth) ASSERT_TRUE(tracked.RemoveFromLeaf(leafOf[instance], instance));
        EXPECT_EQ(tracked.NodesInUse(), 1);
    }
}

TEST(CollisionTree, RemovalFromALeafThatDoesNotHoldTheEntryChangesNothing) {
    RTree tree(1024);
    std::map<CInstance*, void*> leafOf;
    tree.SetLeafTracker(RecordLeaf, &leafOf);
    for (int32_t i = 0; i < 40; ++i) Insert(tree, Fake(i), {{i * 10, 0}, {i * 10 + 5, 5}});
    ASSERT_NE(leafOf[Fake(0)], leafOf[Fake(39)]);
    const std::vector<intptr_t> before = ShapeOfTree(tree);
    EXPECT_FALSE(tree.RemoveFromLeaf(leafOf[Fake(39)], Fake(0)));  // another leaf
    EXPECT_FALSE(tree.RemoveFromLeaf(const_cast<RTree::Node*>(tree.Root()), Fake(0)));        // an inner node
    EXPECT_FALSE(tree.RemoveFromLeaf(nullptr, Fake(0)));
    EXPECT_FALSE(tree.RemoveFromLeaf(leafOf[Fake(0)], Fake(40)));   // never filed
    EXPECT_EQ(ShapeOfTree(tree), before);
}

TEST(CollisionTree, SeventhEntrySplitsTheRootIntoTwoLeaves) {
    RTree tree(1024);
    for (int32_t i = 0; i < 6; ++i) Insert(tree, Fake(i), {{i * 10, 0}, {i * 10 + 5, 5}});
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.Root()->count, 6);
    Insert(tree, Fake(6), {{60, 0}, {65, 5}});
    const RTree::Node* root = tree.Root();
    ASSERT_EQ(root->level, 1);
    ASSERT_EQ(root->count, 2);
    EXPECT_GE(root->entries[0].child->count, 2);
    EXPECT_GE(root->entries[1].child->count, 2);
    EXPECT_EQ(root->entries[0].child->count + root->entries[1].child->count, 7);
    EXPECT_EQ(tree.NodesInUse(), 3);
    EXPECT_EQ(Found(tree, {{-100, -100}, {100, 100}}).size(), 7u);
}

TEST(CollisionTree, RemovalUnderAFarRectangleFailsAndTheRetryFindsIt) {
    RTree tree(1024);
    for (int32_t i = 0; i < 20; ++i) Insert(tree, Fake(i), {{i * 10, i}, {i * 10 + 3, i + 3}});
    int32_t farMin[2] = {5000, 5000}, farMax[2] = {5010, 5010};
    EXPECT_TRUE(tree.Remove({{5000, 5000}, {5010, 5010}}, Fake(7)));
    EXPECT_TRUE(tree.RemoveWithRetry(farMin, farMax, Fake(7), false));
    EXPECT_FALSE(tree.RemoveWithRetry(farMin, farMax, Fake(7), true));
    EXPECT_TRUE(tree.RemoveAnywhere(Fake(7)));
    EXPECT_FALSE(tree.RemoveAnywhere(Fake(8)));
    EXPECT_EQ(Found(tree, tree.Bounds()).size(), 18u);
}

TEST(CollisionTree, UnderfullLeafIsReinsertedAndASingleChildRootCollapses) {
    RTree tree(1024);
    // Two far groups: the split keeps each group in its own leaf.
    std::vector<RTreeRect> rects;
    for (int32_t i = 0; i < 4; ++i) rects.push_back({{i, 0}, {i + 1, 1}});
    for (int32_t i = 0; i < 3; ++i) rects.push_back({{1000 + i, 1000}, {1001 + i, 1001}});
    for (int32_t i = 0; i < 7; ++i) Insert(tree, Fake(i), rects[static_cast<size_t>(i)]);
    ASSERT_EQ(tree.Root()->level, 1);
    ASSERT_EQ(tree.Root()->count, 2);
    // Taking two of the far three leaves one entry: its leaf goes back to the pool, the entry is
    // inserted again, and the root, left with one child, gives way to it.
    EXPECT_FALSE(tree.Remove(rects[4], Fake(4)));
    EXPECT_EQ(tree.Root()->level, 1);
    EXPECT_FALSE(tree.Remove(rects[5], Fake(5)));
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.Root()->count, 5);
    EXPECT_EQ(tree.NodesInUse(), 1);
    EXPECT_EQ(Found(tree, {{999, 999}, {2000, 2000}}), std::multiset<CInstance*>{Fake(6)});
}

TEST(CollisionTree, SearchStopsWhenTheCallbackSaysSoAndSharedEdgesOverlap) {
    RTree tree(1024);
    for (int32_t i = 0; i < 30; ++i) Insert(tree, Fake(i), {{0, 0}, {10, 10}});
    int32_t min[2] = {0, 0}, max[2] = {10, 10};
    int32_t calls = 0;
    auto stop = [](CInstance*, void* context) {
        ++*static_cast<int32_t*>(context);
        return false;
    };
    EXPECT_EQ(tree.Search(min, max, stop, &calls), 1);
    EXPECT_EQ(calls, 1);

    struct Case {
        RTreeRect query;
        bool hits;
    };
    for (const Case& c : {Case{{{10, 10}, {20, 20}}, true},   // corner shared
                          Case{{{-5, 3}, {0, 4}}, true},      // left edge shared
                          Case{{{11, 0}, {20, 10}}, false},   // one column right
                          Case{{{0, -9}, {10, -1}}, false}}) { // one row above
        EXPECT_EQ(Found(tree, c.query).empty(), !c.hits) << c.query.min[0] << "," << c.query.min[1];
    }
}

// Areas depend on the sides alone, so the choices must not depend on where the boxes lie, near the origin
// or far from it, where whole coordinates no longer fit a float. The same random inserts, place-query refiles (out and back) and removals go to a tree
// over boxes near the origin and to one over the same boxes moved far off, and the two must keep the same
// shape. In some cases one far box joins both trees part-way.
TEST(CollisionTree, IntegerAndDoubleAreasMakeTheSameChoices) {
    struct Case {
        uint32_t seed;
        int32_t shift;     // where the second tree's boxes are moved to
        int32_t span;      // a small span crowds boxes together
        int32_t farStep;   // the step at which a far box joins both trees; -1: never
    };
    const Case cases[] = {
        {21, 1 << 29, 60, -1},
        {22, -(1 << 29), 2000, -1},
        {23, 1 << 29, 400, 700},
        {24, (1 << 24) - 100, 300, -1},  // the moved boxes straddle the edge of the integer range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::mt19937 rng(c.seed);
        RTree nearTree(16), farTree(16);
        std::map<CInstance*, RTreeRect> truth;
        std::uniform_int_distribution<int32_t> op(0, 9), who(0, 399);
        auto moved = [](RTreeRect r, int32_t by) {
            for (int32_t& v : r.min) v += by;
            for (int32_t& v : r.max) v += by;
            return r;
        };
        auto insertBoth = [&](CInstance* instance, RTreeRect r) {
            Insert(nearTree, instance, r);
            Insert(farTree, instance, moved(r, c.shift));
        };
        auto removeBoth = [&](CInstance* instance, RTreeRect r) {
            ASSERT_FALSE(nearTree.Remove(r, instance));
            ASSERT_FALSE(farTree.Remove(moved(r, c.shift), instance));
        };
        for (int32_t step = 0; step < 2500; ++step) {
            if (step == c.farStep) insertBoth(Fake(1000), RTreeRect{{1 << 25, 5}, {(1 << 25) + 20, 9}});
            CInstance* instance = Fake(who(rng));
            auto known = truth.find(instance);
            int32_t kind = op(rng);
            if (known == truth.end()) {
                RTreeRect r = RandomRect(rng, c.span, 16);
                insertBoth(instance, r);
                truth[instance] = r;
            } else if (kind < 7) {
                RTreeRect to = kind < 4 ? RandomRect(rng, c.span, 16) : moved(known->second, 4);
                removeBoth(instance, known->second);
                insertBoth(instance, to);
                if (kind >= 4) {
                    removeBoth(instance, to);
                    insertBoth(instance, known->second);
                } else {
                    known->second = to;
                }
            } else {
                removeBoth(instance, known->second);
                truth.erase(known);
            }
            ASSERT_EQ(ShapeOfTree(nearTree), ShapeOfTree(farTree, c.shift)) << "step " << step;
        }
        EXPECT_GT(nearTree.NodesInUse(), 20);
    }
}

TEST(CollisionTree, HugeBoxesKeepExactAreasAndStayFindable) {
    // Boxes spanning nearly the whole integer range have finite areas and are found and removed.
    RTree tree(4);
    std::vector<RTreeRect> rects;
    for (int32_t i = 0; i < 40; ++i) {
        int32_t a = INT32_MIN + i * 1000, b = INT32_MAX - i * 1000;
        rects.push_back(i % 2 ? RTreeRect{{a, a}, {b, b}} : RTreeRect{{i, i}, {i + 1, i + 1}});
        Insert(tree, Fake(i), rects.back());
    }
    EXPECT_GT(RTree_Area(RTreeRect{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}}), 1.8e19);
    EXPECT_EQ(Found(tree, {{0, 0}, {0, 0}}).size(), 21u);
    for (int32_t i = 0; i < 40; ++i) EXPECT_FALSE(tree.Remove(rects[static_cast<size_t>(i)], Fake(i))) << i;
    EXPECT_EQ(tree.NodesInUse(), 1);
}

}  // namespace
