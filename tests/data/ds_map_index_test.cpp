// The map's key index against a reference model that walks buckets as a plain chained map does: long
// random runs of add, set, replace, delete, find and find next / previous, with the iteration order and
// the text compared along the way, at several bucket counts.
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/ds_fixtures.h"
#include "data/ds_map.h"
#include "script/value_convert.h"

using namespace dstest;

namespace {

// The reference: each bucket a vector in insertion order, every operation a walk of one bucket (or of
// the whole order for find next and previous).
class ModelMap {
public:
    explicit ModelMap(int32_t buckets) : m_buckets(size_t(buckets)), m_mask(uint32_t(buckets - 1)) {}

    struct Entry {
        uint32_t hash;
        Val key;
        Val value;
    };

    const Entry* Find(const RValue* key) const {
        const uint32_t hash = DsMap_HashKey(key);
        for (const Entry& e : Bucket(hash)) {
            if (e.hash == hash && RValue_Equal(&e.key.v, key)) return &e;
        }
        return nullptr;
    }
    bool Add(const RValue* key, const RValue* value) {
        if (Find(key)) return false;
        Append(key, value);
        return true;
    }
    // The old value, or the new one when the pair was added.
    Val Set(const RValue* key, const RValue* value) {
        const uint32_t hash = DsMap_HashKey(key);
        for (Entry& e : Bucket(hash)) {
            if (e.hash != hash) continue;
            Val old = e.value;
            RValue_Copy(&e.key.v, key);
            RValue_Copy(&e.value.v, value);
            return old;
        }
        Append(key, value);
        Val added;
        RValue_Copy(&added.v, value);
        return added;
    }
    bool Replace(const RValue* key, const RValue* value) {
        const uint32_t hash = DsMap_HashKey(key);
        for (Entry& e : Bucket(hash)) {
            if (e.hash == hash && RValue_Equal(&e.key.v, key)) {
                RValue_Copy(&e.value.v, value);
                return true;
            }
        }
        Append(key, value);
        return false;
    }
    bool Delete(const RValue* key) {
        const uint32_t hash = DsMap_HashKey(key);
        std::vector<Entry>& bucket = Bucket(hash);
        for (size_t i = 0; i < bucket.size(); i++) {
            if (bucket[i].hash == hash) {
                bucket.erase(bucket.begin() + ptrdiff_t(i));
                m_count--;
                return true;
            }
        }
        return false;
    }
    // Keys and values in iteration order.
    std::vector<std::string> Order() const {
        std::vector<std::string> out;
        for (const std::vector<Entry>& bucket : m_buckets) {
            for (const Entry& e : bucket) out.push_back(Show(e.key) + "=" + Show(e.value));
        }
        return out;
    }
    // The entry after (step 1) or before (step -1) the first exact match, as "key=value", or "".
    std::string Neighbour(const RValue* key, int step) const {
        std::vector<const Entry*> all;
        for (const std::vector<Entry>& bucket : m_buckets) {
            for (const Entry& e : bucket) all.push_back(&e);
        }
        for (size_t i = 0; i < all.size(); i++) {
            if (!MatchesExactly(&all[i]->key.v, key)) continue;
            const ptrdiff_t j = ptrdiff_t(i) + step;
            if (j < 0 || j >= ptrdiff_t(all.size())) return "";
            return Show(all[size_t(j)]->key) + "=" + Show(all[size_t(j)]->value);
        }
        return "";
    }
    // Kept as the entries come and go: a walk of every bucket after each operation took most of the run.
    int32_t Size() const { return m_count; }
    void Clear() {
        for (std::vector<Entry>& bucket : m_buckets) bucket.clear();
        m_count = 0;
        appended.clear();
    }
    // Every key appended, oldest first, deleted ones too.
    std::vector<Val> appended;

private:
    static bool MatchesExactly(const RValue* stored, const RValue* key) {
        if (RValue_Kind(stored) != key->kind) return false;
        switch (key->kind) {
        case VALUE_REAL: return stored->val.real == key->val.real;
        case VALUE_INT64: return stored->val.int64 == key->val.int64;
        case VALUE_STRING: {
            const char* a = RValue_GetCString(stored);
            const char* b = RValue_GetCString(key);
            return a && b && strcmp(a, b) == 0;
        }
        default: return false;
        }
    }
    std::vector<Entry>& Bucket(uint32_t hash) { return m_buckets[hash & m_mask]; }
    const std::vector<Entry>& Bucket(uint32_t hash) const { return m_buckets[hash & m_mask]; }
    void Append(const RValue* key, const RValue* value) {
        Entry e{DsMap_HashKey(key), Val(), Val()};
        RValue_Copy(&e.key.v, key);
        RValue_Copy(&e.value.v, value);
        Bucket(e.hash).push_back(std::move(e));
        m_count++;
        Val k;
        RValue_Copy(&k.v, key);
        appended.push_back(k);
    }

    std::vector<std::vector<Entry>> m_buckets;
    uint32_t m_mask;
    int32_t m_count = 0;
};

std::string ShowEntry(const SDsMapEntry* e) { return e ? Show(&e->key) + "=" + Show(&e->value) : ""; }

std::vector<std::string> OrderOf(const CDS_Map& map) {
    std::vector<std::string> out;
    CDS_MapIterator it(&map);
    for (SDsMapEntry* e = it.Next(); e; e = it.Next()) out.push_back(ShowEntry(e));
    return out;
}

// Keys of every kind that share hashes in ways a plain index could get wrong: "plumless" and "buckeroo"
// share their CRC-32, a bool shares its bits with a real, an int32 with the int64 of equal value, and
// 0 and -0 match each other for find next while hashing apart; 4.5 shares 4's whole part, and NaN is never
// found.
Val PoolKey(uint32_t i) {
    switch (i % 16) {
    case 0: return S(i % 32 == 0 ? "plumless" : "buckeroo");
    case 1: return R(i % 3 == 0 ? 0.0 : -0.0);
    case 2: return B(i % 5 == 0);
    case 3: return I32(int32_t(i / 16 % 50));
    case 4: return I64(int64_t(i / 16 % 50));
    case 5: return R(double(i / 16) * 0.25);
    case 6: return i % 7 == 0 ? R(std::nan("")) : R(double(i / 16 % 40) * 0.5);  // halves beside whole numbers, and NaN
    case 7: return S(("k\xC3\xA9y" + std::to_string(i)).c_str());
    default: return S(("key" + std::to_string(i)).c_str());
    }
}

struct RandomRun {
    int32_t buckets;
    int32_t operations;
    uint32_t poolSize;
};

class DsMapIndexRandom : public DsTest, public ::testing::WithParamInterface<RandomRun> {};

TEST_P(DsMapIndexRandom, MatchesTheBucketWalkingModel) {
    const RandomRun run = GetParam();
    CDS_Map map(run.buckets);
    ModelMap model(run.buckets);
    std::vector<Val> pool;
    for (uint32_t i = 0; i < run.poolSize; i++) pool.push_back(PoolKey(i));
    std::mt19937 random(uint32_t(run.buckets) * 7919u + run.poolSize);

    for (int32_t op = 0; op < run.operations; op++) {
        const Val& key = pool[random() % pool.size()];
        Val value = op % 7 == 0 ? S(("v" + std::to_string(op)).c_str()) : R(double(op));
        const uint32_t what = random() % 100;
        SCOPED_TRACE("op " + std::to_string(op) + " " + std::to_string(what) + " key " + Show(key));
        if (what < 35) {
            ASSERT_EQ(map.Add(&key, &value), model.Add(&key, &value));
        } else if (what < 45) {
            Val old;
            map.Set(&key, &value, &old.v);
            ASSERT_EQ(Show(old), Show(model.Set(&key, &value)));
        } else if (what < 55) {
            ASSERT_EQ(map.Replace(&key, &value), model.Replace(&key, &value));
        } else if (what < 80) {
            ASSERT_EQ(map.Delete(&key), model.Delete(&key));
        } else if (what < 90 || op % 10 != 0) {
            const ModelMap::Entry* expected = model.Find(&key);
            ASSERT_EQ(ShowEntry(map.Find(&key)), expected ? Show(expected->key) + "=" + Show(expected->value) : "");
        } else if (what < 95) {
            // The model walks the whole order for these: fewer of them.
            ASSERT_EQ(ShowEntry(map.FindNext(&key)), model.Neighbour(&key, 1));
        } else {
            ASSERT_EQ(ShowEntry(map.FindPrevious(&key)), model.Neighbour(&key, -1));
        }
        if (op == run.operations / 3) {
            map.Clear();
            model.Clear();
        }
        ASSERT_EQ(map.Size(), model.Size());
        if (op % (run.operations / 8) == 0) {
            ASSERT_EQ(OrderOf(map), model.Order());
        }
    }
    ASSERT_EQ(OrderOf(map), model.Order());
    for (const Val& key : pool) {
        const ModelMap::Entry* expected = model.Find(&key);
        ASSERT_EQ(ShowEntry(map.Find(&key)), expected ? Show(expected->key) + "=" + Show(expected->value) : "")
            << Show(key);
    }

    // The text read back gives the same order and text, and a working index.
    const std::string text = Take(map.WriteToString());
    CDS_Map read(run.buckets);
    read.ReadFromString(text.c_str());
    EXPECT_EQ(Take(read.WriteToString()), text);
    CDS_Map copy(run.buckets);
    copy.Assign(&map);
    EXPECT_EQ(OrderOf(copy), model.Order());
    for (const Val& key : pool) {
        if (key.v.kind == VALUE_STRING) {
            EXPECT_EQ(ShowEntry(read.Find(&key)), ShowEntry(map.Find(&key))) << Show(key);
        }
        EXPECT_EQ(ShowEntry(copy.FindNext(&key)), ShowEntry(map.FindNext(&key))) << Show(key);
    }
}

INSTANTIATE_TEST_SUITE_P(Buckets, DsMapIndexRandom,
                         ::testing::Values(RandomRun{4096, 100000, 30000}, RandomRun{16, 20000, 3000},
                                           RandomRun{3, 6000, 400}, RandomRun{1, 6000, 300}),
                         [](const ::testing::TestParamInfo<RandomRun>& info) {
                             return std::to_string(info.param.buckets) + "buckets";
                         });

// A map's results for a handful of keys must not change when many other keys share its buckets.
TEST_F(DsTest, ResultsStayWithManyKeysBeside) {
    struct Case {
        const char* what;
        Val key;
        Val probe;
        bool found;
    };
    const Case cases[] = {
        {"real 1 is not the int32 1", R(1), I32(1), false},
        {"int32 1 is not the int64 1", I32(1), I64(1), false},
        {"0.1 + 0.2 is not 0.3", R(0.1 + 0.2), R(0.3), false},
        {"-0 hashes apart from 0", R(-0.0), R(0.0), false},
        {"a bool is never found", B(true), B(true), false},
        {"a string by its text", S("name"), S("name"), true},
        {"an int64 by both words", I64(int64_t(1) << 40), I64(int64_t(1) << 40), true},
        {"a real by its bits", R(2.25), R(2.25), true},
    };
    for (int32_t extra : {0, 200000}) {
        CDS_Map map;
        Val one = R(1);
        for (int32_t i = 0; i < extra; i++) {
            Val k = i % 2 ? S(("filler" + std::to_string(i)).c_str()) : R(double(i) + 0.5);
            ASSERT_TRUE(map.Add(&k, &one));
        }
        for (const Case& c : cases) {
            Val value = S(c.what);
            ASSERT_TRUE(map.Add(&c.key, &value)) << c.what;
            EXPECT_EQ(map.Find(&c.probe) != nullptr, c.found) << c.what << " with " << extra;
            EXPECT_TRUE(map.Delete(&c.key)) << c.what;
            EXPECT_EQ(map.Size(), extra) << c.what;
        }
    }
}

// Find next of 0 matches a stored -0 (and the other way round), whichever comes first in the order.
TEST_F(DsTest, FindNextOfZeroMatchesEitherSign) {
    for (int32_t extra : {0, 5000}) {
        CDS_Map map;
        Val one = R(1);
        for (int32_t i = 0; i < extra; i++) {
            Val k = S(("z" + std::to_string(i)).c_str());
            map.Add(&k, &one);
        }
        Val negative = R(-0.0), positive = R(0.0), after = R(7);
        ASSERT_TRUE(map.Add(&negative, &after));
        ModelMap model(CDS_Map::kDefaultBuckets);
        for (CDS_MapIterator it(&map); SDsMapEntry* e = it.Next();) model.Add(&e->key, &e->value);
        EXPECT_EQ(ShowEntry(map.FindNext(&positive)), model.Neighbour(&positive, 1)) << extra;
        EXPECT_EQ(ShowEntry(map.FindPrevious(&positive)), model.Neighbour(&positive, -1)) << extra;
        ASSERT_TRUE(map.Add(&positive, &after));
        model.Add(&positive, &after);
        EXPECT_EQ(ShowEntry(map.FindNext(&negative)), model.Neighbour(&negative, 1)) << extra;
        EXPECT_EQ(ShowEntry(map.FindPrevious(&negative)), model.Neighbour(&negative, -1)) << extra;
    }
}

// A string key whose kind word carries marks hashes by its payload, yet find next still finds it by text.
TEST_F(DsTest, FindNextFindsAMarkedStringKeyByText) {
    CDS_Map map(4);
    Val one = R(1), marked = S("tagged"), plain = S("tagged"), other = S("other");
    marked.v.kind |= kDsMarkList;
    map.Add(&other, &one);
    map.Add(&marked, &one);
    ModelMap model(4);
    model.Add(&other, &one);
    model.Add(&marked, &one);
    EXPECT_EQ(ShowEntry(map.FindNext(&plain)), model.Neighbour(&plain, 1));
    EXPECT_EQ(ShowEntry(map.FindPrevious(&plain)), model.Neighbour(&plain, -1));
    EXPECT_NE(ShowEntry(map.FindNext(&plain)) + ShowEntry(map.FindPrevious(&plain)), "");
    // Once it is gone the text lookup goes through the index again.
    EXPECT_TRUE(map.Delete(&marked));
    EXPECT_EQ(ShowEntry(map.FindNext(&plain)), "");
}

// Stepping with find next while deleting the key left behind visits every entry once, in order; deleting
// the current entry during the iterator's walk does too.
TEST_F(DsTest, DeletingWhileSteppingVisitsEveryEntry) {
    for (int32_t count : {10, 50000}) {
        CDS_Map map;
        for (int32_t i = 0; i < count; i++) {
            Val k = i % 3 ? R(double(i) * 0.75) : S(("s" + std::to_string(i)).c_str()), v = R(double(i));
            map.Add(&k, &v);
        }
        const std::vector<std::string> order = OrderOf(map);
        std::vector<std::string> seen;
        Val key;
        if (SDsMapEntry* e = map.FindFirst()) RValue_Copy(&key.v, &e->key);
        while (map.Size() > 0) {
            SDsMapEntry* entry = map.Find(&key);
            ASSERT_NE(entry, nullptr);
            seen.push_back(ShowEntry(entry));
            Val next;
            if (SDsMapEntry* e = map.FindNext(&key)) RValue_Copy(&next.v, &e->key);
            ASSERT_TRUE(map.Delete(&key));
            key = next;
        }
        EXPECT_EQ(seen, order) << count;
        // The deleted key is no longer there to step from.
        EXPECT_EQ(map.FindNext(&key), nullptr);

        CDS_Map again;
        for (int32_t i = 0; i < count; i++) {
            Val k = R(double(i)), v = R(double(i));
            again.Add(&k, &v);
        }
        const std::vector<std::string> walk = OrderOf(again);
        seen.clear();
        CDS_MapIterator it(&again);
        for (SDsMapEntry* e = it.Next(); e; e = it.Next()) {
            seen.push_back(ShowEntry(e));
            Val k;
            RValue_Copy(&k.v, &e->key);
            ASSERT_TRUE(again.Delete(&k));
        }
        EXPECT_EQ(seen, walk);
        EXPECT_TRUE(again.Empty());
    }
}

}  // namespace

// Finds that run through the keys in the order they were appended (as a game's loops do), among keys that
// share a hash, keys that Set gave to an older entry of their hash, deleted keys and rebuilds: each must
// give the entry a bucket walk gives.
TEST_F(DsTest, FindsInTheOrderOfAddingMatchTheBucketWalkingModel) {
    const struct {
        int32_t buckets;
        uint32_t poolSize;
    } runs[] = {{4096, 3000}, {16, 600}, {1, 200}};
    for (const auto& run : runs) {
        CDS_Map map(run.buckets);
        ModelMap model(run.buckets);
        std::vector<Val> pool;
        for (uint32_t i = 0; i < run.poolSize; i++) pool.push_back(PoolKey(i));
        std::mt19937 random(run.poolSize);
        for (int32_t op = 0; op < 8000; op++) {
            const Val& key = pool[random() % pool.size()];
            const Val value = R(double(op));
            const uint32_t what = random() % 100;
            if (what < 50) {
                ASSERT_EQ(map.Add(&key, &value), model.Add(&key, &value));
            } else if (what < 70) {
                Val old;
                map.Set(&key, &value, &old.v);
                model.Set(&key, &value);
            } else if (what < 80) {
                ASSERT_EQ(map.Replace(&key, &value), model.Replace(&key, &value));
            } else if (what < 99) {
                ASSERT_EQ(map.Delete(&key), model.Delete(&key));
            } else {
                // Twice through in order, then once backwards.
                for (int pass = 0; pass < 3; pass++) {
                    for (size_t n = 0; n < model.appended.size(); n++) {
                        const Val& k = model.appended[pass < 2 ? n : model.appended.size() - 1 - n];
                        const ModelMap::Entry* expected = model.Find(&k.v);
                        ASSERT_EQ(ShowEntry(map.Find(&k.v)),
                                  expected ? Show(expected->key) + "=" + Show(expected->value) : "")
                            << run.buckets << " buckets, op " << op << ", key " << Show(k);
                    }
                }
            }
        }
    }
}

// A read and then a store of the same key (m[k] = m[k] + 1), among keys that share a hash (an int32 and an
// int64 of one value), 0 and -0, deleted keys and rebuilds: the store must reach the entry a bucket walk
// reaches, which need not be the one the read gave.
TEST_F(DsTest, StoresOfTheKeyJustFoundMatchTheBucketWalkingModel) {
    for (const int32_t buckets : {4096, 16, 1}) {
        CDS_Map map(buckets);
        ModelMap model(buckets);
        std::vector<Val> pool;
        for (uint32_t i = 0; i < 400; i++) pool.push_back(PoolKey(i));
        std::mt19937 random{uint32_t(buckets)};
        for (int32_t op = 0; op < 20000; op++) {
            const Val& key = pool[random() % pool.size()];
            const Val value = R(double(op));
            const uint32_t what = random() % 100;
            SCOPED_TRACE(std::to_string(buckets) + " buckets, op " + std::to_string(op) + ", key " + Show(key));
            const ModelMap::Entry* expected = model.Find(&key.v);
            ASSERT_EQ(ShowEntry(map.Find(&key.v)), expected ? Show(expected->key) + "=" + Show(expected->value) : "");
            if (what < 40) {
                Val old;
                map.Set(&key.v, &value.v, &old.v);
                ASSERT_EQ(Show(old), Show(model.Set(&key.v, &value.v)));
            } else if (what < 60) {
                ASSERT_EQ(map.Add(&key.v, &value.v), model.Add(&key.v, &value.v));
            } else if (what < 70) {
                ASSERT_EQ(map.Replace(&key.v, &value.v), model.Replace(&key.v, &value.v));
            } else if (what < 85) {
                ASSERT_EQ(map.Delete(&key.v), model.Delete(&key.v));
            }
            ASSERT_EQ(map.Size(), model.Size());
        }
        ASSERT_EQ(OrderOf(map), model.Order());
    }
}
