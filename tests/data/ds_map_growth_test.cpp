// The map as its table grows, fills with deleted entries and is rebuilt: finds, the iteration order
// (bucket by bucket, each in the order of appending), the age order among keys of one hash, and walks
// that go on while the map changes.
#include <algorithm>
#include <string>
#include <vector>

#include "data/ds_fixtures.h"
#include "data/ds_map.h"
#include "platform/memory.h"

using namespace dstest;

namespace {

std::string GrowthEntry(const SDsMapEntry* e) { return e ? Show(&e->key) + "=" + Show(&e->value) : "-"; }

std::vector<std::string> GrowthOrder(const CDS_Map& map) {
    std::vector<std::string> out;
    CDS_MapIterator it(&map);
    while (SDsMapEntry* e = it.Next()) out.push_back(GrowthEntry(e));
    return out;
}

// What the order must be: the live pairs in the order they were appended, stably grouped by bucket.
struct GrowthReference {
    struct Pair {
        int32_t tag;
        Val key;
        Val value;
    };
    std::vector<Pair> appended;  // oldest first
    uint32_t mask;

    explicit GrowthReference(int32_t buckets) : mask(uint32_t(buckets - 1)) {}
    void Append(int32_t tag, const Val& key, const Val& value) { appended.push_back({tag, key, value}); }
    void Erase(int32_t tag) {
        for (auto it = appended.begin(); it != appended.end(); ++it) {
            if (it->tag == tag) {
                appended.erase(it);
                return;
            }
        }
    }
    std::vector<std::string> Order() const {
        std::vector<const Pair*> pairs;
        for (const Pair& p : appended) pairs.push_back(&p);
        std::stable_sort(pairs.begin(), pairs.end(), [this](const Pair* a, const Pair* b) {
            return (DsMap_HashKey(&a->key.v) & mask) < (DsMap_HashKey(&b->key.v) & mask);
        });
        std::vector<std::string> out;
        for (const Pair* p : pairs) out.push_back(Show(p->key) + "=" + Show(p->value));
        return out;
    }
};

Val GrowthKey(int32_t i) {
    switch (i % 4) {
    case 0: return S(("g" + std::to_string(i)).c_str());
    case 1: return R(double(i) * 0.37);
    case 2: return I32(i);
    default: return I64(int64_t(i) << 33);
    }
}

TEST_F(DsTest, MapGrowsThroughRebuildsKeepingFindsAndOrder) {
    for (int32_t buckets : {1, 64, CDS_Map::kDefaultBuckets}) {
        CDS_Map map(buckets);
        GrowthReference reference(buckets);
        const int32_t count = buckets == 1 ? 3000 : 40000;
        for (int32_t i = 0; i < count; i++) {
            const Val key = GrowthKey(i), value = R(i);
            ASSERT_TRUE(map.Add(&key, &value)) << Show(key);
            reference.Append(i, key, value);
            // Check every key each time the count reaches a power of two: just before or after a rebuild.
            if ((i & (i + 1)) != 0) continue;
            for (int32_t j = 0; j <= i; j++) {
                const Val probe = GrowthKey(j);
                const SDsMapEntry* found = map.Find(&probe);
                ASSERT_NE(found, nullptr) << Show(probe) << " among " << i + 1 << " in " << buckets << " buckets";
                ASSERT_EQ(found->value.val.real, double(j));
            }
        }
        EXPECT_EQ(map.Size(), count);
        EXPECT_EQ(GrowthOrder(map), reference.Order()) << buckets << " buckets";
        const Val absent = GrowthKey(count);
        EXPECT_EQ(map.Find(&absent), nullptr);
    }
}

// Rounds of deleting most keys and adding them back: the deleted entries' slots fill the table until it
// is rebuilt, finds step over them, and a key added back goes to the end of its bucket.
TEST_F(DsTest, MapDeletesThenAddsBackAcrossRebuilds) {
    constexpr int32_t kBuckets = 16, kKeys = 2000;
    CDS_Map map(kBuckets);
    GrowthReference reference(kBuckets);
    std::vector<bool> live(kKeys, false);
    for (int32_t round = 0; round < 24; round++) {
        for (int32_t i = 0; i < kKeys; i++) {
            if (live[size_t(i)]) continue;
            const Val key = GrowthKey(i), value = S(("r" + std::to_string(round)).c_str());
            ASSERT_TRUE(map.Add(&key, &value));
            reference.Append(i, key, value);
            live[size_t(i)] = true;
        }
        for (int32_t i = 0; i < kKeys; i++) {
            if ((i + round) % 5 == 0) continue;
            const Val key = GrowthKey(i);
            ASSERT_TRUE(map.Delete(&key)) << Show(key) << " round " << round;
            reference.Erase(i);
            live[size_t(i)] = false;
        }
        for (int32_t i = 0; i < kKeys; i++) {
            const Val key = GrowthKey(i);
            ASSERT_EQ(map.Find(&key) != nullptr, live[size_t(i)]) << Show(key) << " round " << round;
        }
        ASSERT_EQ(map.Size(), int32_t(std::count(live.begin(), live.end(), true)));
        ASSERT_EQ(GrowthOrder(map), reference.Order()) << "round " << round;
    }
    // Emptied by deletes alone, the map still takes keys and finds them.
    for (int32_t i = 0; i < kKeys; i++) {
        const Val key = GrowthKey(i);
        if (live[size_t(i)]) {
            ASSERT_TRUE(map.Delete(&key));
        }
    }
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.FindFirst(), nullptr);
    const Val key = S("after"), value = R(5);
    ASSERT_TRUE(map.Add(&key, &value));
    EXPECT_EQ(GrowthEntry(map.Find(&key)), "\"after\"=5");
    EXPECT_EQ(GrowthOrder(map), std::vector<std::string>{"\"after\"=5"});
}

// int64 keys whose payloads differ by a vector the CRC maps to zero: the hash is linear in the payload,
// so the null space of that map gives as many keys of one hash as a test wants.
std::vector<uint64_t> SameHashSteps() {
    const Val zero = I64(0);
    const uint32_t base = DsMap_HashKey(&zero.v);
    struct Pivot {
        uint32_t image;
        uint64_t bits;
    };
    std::vector<Pivot> pivots;
    std::vector<uint64_t> steps;
    for (int bit = 0; bit < 64; bit++) {
        const Val unit = I64(int64_t(uint64_t(1) << bit));
        Pivot p{DsMap_HashKey(&unit.v) ^ base, uint64_t(1) << bit};
        for (const Pivot& q : pivots) {
            if (p.image & (uint32_t(1) << (31 - __builtin_clz(q.image)))) {
                p.image ^= q.image;
                p.bits ^= q.bits;
            }
        }
        if (p.image == 0) {
            steps.push_back(p.bits);
        } else {
            pivots.push_back(p);
        }
    }
    return steps;
}

Val SameHashKey(uint64_t base, uint32_t index, const std::vector<uint64_t>& steps) {
    uint64_t bits = base;
    for (size_t s = 0; s < steps.size(); s++) {
        if (index & (uint32_t(1) << s)) bits ^= steps[s];
    }
    return I64(int64_t(bits));
}

// Delete takes the oldest entry of the key's hash whatever the key, so the age order of one hash's
// entries shows. It must survive every rebuild, with the entries of several hashes crowding each other.
TEST_F(DsTest, MapKeysOfOneHashKeepTheirAgeThroughRebuilds) {
    const std::vector<uint64_t> steps = SameHashSteps();
    ASSERT_GE(steps.size(), size_t(8));
    constexpr uint32_t kFamilies = 6, kPerFamily = 90;
    for (int32_t buckets : {1, CDS_Map::kDefaultBuckets}) {
        CDS_Map map(buckets);
        std::vector<std::vector<Val>> families(kFamilies);
        int32_t filler = 0;
        for (uint32_t k = 0; k < kPerFamily; k++) {
            for (uint32_t f = 0; f < kFamilies; f++) {
                families[f].push_back(SameHashKey(0x1234567ull * (f + 1), k, steps));
                const Val value = R(k);
                ASSERT_TRUE(map.Add(&families[f].back(), &value));
            }
            ASSERT_EQ(DsMap_HashKey(&families[0].back().v), DsMap_HashKey(&families[0].front().v));
            // Fillers that come and go, so the table is rebuilt by growth and by deleted entries.
            for (int32_t n = 0; n < 40; n++, filler++) {
                const Val key = S(("f" + std::to_string(filler)).c_str()), value = R(-1);
                ASSERT_TRUE(map.Add(&key, &value));
                if (filler % 3 != 0) {
                    ASSERT_TRUE(map.Delete(&key));
                }
            }
        }
        for (uint32_t f = 0; f < kFamilies; f++) {
            for (uint32_t k = 0; k < kPerFamily; k++) {
                const SDsMapEntry* found = map.Find(&families[f][k]);
                ASSERT_NE(found, nullptr) << f << " " << k;
                ASSERT_EQ(found->value.val.real, double(k)) << "family " << f;
            }
        }
        // Deleting by the youngest key removes the family oldest first.
        for (uint32_t f = 0; f < kFamilies; f++) {
            for (uint32_t k = 0; k < kPerFamily; k++) {
                ASSERT_NE(map.Find(&families[f][k]), nullptr) << "family " << f << " entry " << k;
                ASSERT_TRUE(map.Delete(&families[f].back()));
                ASSERT_EQ(map.Find(&families[f][k]), nullptr) << "family " << f << " entry " << k << " went first";
            }
        }
        EXPECT_EQ(map.Size(), (filler + 2) / 3) << "the fillers kept";
    }
}

// A script's walk by find next goes on while the walk adds keys: every key there at the start is
// visited once, and the visits follow the map's final order. (Find next steps only from real and
// string keys.)
Val WalkKey(int32_t i) { return i % 2 ? R(double(i) * 0.37) : S(("w" + std::to_string(i)).c_str()); }

TEST_F(DsTest, MapFindNextWalksOnWhileTheMapGrows) {
    CDS_Map map;
    constexpr int32_t kStart = 3000;
    for (int32_t i = 0; i < kStart; i++) {
        const Val key = WalkKey(i), value = R(i);
        map.Add(&key, &value);
    }
    std::vector<std::string> visited;
    int32_t added = 0;
    Val key;
    if (SDsMapEntry* e = map.FindFirst()) RValue_Copy(&key.v, &e->key);
    while (SDsMapEntry* e = map.Find(&key)) {
        visited.push_back(GrowthEntry(e));
        for (int32_t n = 0; n < 3; n++, added++) {
            const Val more = S(("grown" + std::to_string(added)).c_str()), value = R(-added);
            ASSERT_TRUE(map.Add(&more, &value));
        }
        const SDsMapEntry* next = map.FindNext(&key);
        if (!next) break;
        RValue_Copy(&key.v, &next->key);
    }
    const std::vector<std::string> order = GrowthOrder(map);
    EXPECT_EQ(map.Size(), kStart + added);
    size_t at = 0;
    for (const std::string& v : visited) {
        while (at < order.size() && order[at] != v) at++;
        ASSERT_LT(at, order.size()) << v << " out of order";
    }
    for (int32_t i = 0; i < kStart; i++) {
        const std::string entry = GrowthEntry(map.Find(&WalkKey(i)));
        EXPECT_EQ(std::count(visited.begin(), visited.end(), entry), 1) << entry;
    }
}

// Keys that print alike but differ in kind are different keys, beside few or many others.
TEST_F(DsTest, MapRealAndStringKeysThatLookAlikeStayApart) {
    struct Pair {
        Val first;
        Val second;
    };
    const Pair pairs[] = {
        {R(1), S("1")},   {R(0.5), S("0.5")}, {I32(7), S("7")},     {R(8), I32(8)},
        {I64(9), R(9)},   {S(""), R(0)},      {S("1000"), R(1e3)}, {I32(0), B(false)},
    };
    for (int32_t extra : {0, 70000}) {
        CDS_Map map;
        const Val filler = R(-1);
        for (int32_t i = 0; i < extra; i++) map.Add(&GrowthKey(i + 1000000), &filler);
        for (const Pair& p : pairs) {
            const Val one = S("first"), two = S("second");
            SCOPED_TRACE(Show(p.first) + " and " + Show(p.second) + " beside " + std::to_string(extra));
            ASSERT_TRUE(map.Add(&p.first, &one));
            const bool secondAdded = map.Add(&p.second, &two);
            if (RValue_Kind(&p.second.v) == VALUE_BOOL) {
                // A bool is never equal to a stored key, so a second add goes in beside the first.
                EXPECT_TRUE(secondAdded);
                EXPECT_EQ(map.Find(&p.second), nullptr);
            } else {
                ASSERT_TRUE(secondAdded);
                EXPECT_EQ(GrowthEntry(map.Find(&p.second)), Show(p.second) + "=\"second\"");
            }
            EXPECT_EQ(GrowthEntry(map.Find(&p.first)), Show(p.first) + "=\"first\"");
            ASSERT_TRUE(map.Replace(&p.first, &two));
            EXPECT_EQ(GrowthEntry(map.Find(&p.first)), Show(p.first) + "=\"second\"");
        }
        EXPECT_EQ(map.Size(), extra + 2 * int32_t(std::size(pairs)));
    }
}

// A map text may repeat a key as often as it likes, and a hostile one repeats it many thousand times. Filling
// the map from it must stay linear work: the slots read to place the entries, counted by the map, stay a
// small multiple of the entries, and so do a copy's. The order and the finds stay those of the text.
std::string HexText(const std::string& text) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) out += {kDigits[c >> 4], kDigits[c & 15]};
    return out;
}

TEST_F(DsTest, MapTextsThatRepeatKeysFillInLinearWork) {
    constexpr int32_t kEntries = 12000;
    const std::string plumless = "1:" + HexText("plumless") + ":", buckeroo = "1:" + HexText("buckeroo") + ":";
    struct Case {
        const char* name;
        std::string (*record)(int32_t i, const std::string& p, const std::string& b);
    };
    const Case cases[] = {
        {"one real key", [](int32_t, const std::string&, const std::string&) { return std::string("0::"); }},
        {"one key, then as many distinct keys",
         [](int32_t i, const std::string&, const std::string&) {
             return i < kEntries / 2 ? std::string("0::") : "1:" + HexText("k" + std::to_string(i)) + ":";
         }},
        {"two keys of one CRC-32 and a third, in turn",
         [](int32_t i, const std::string& p, const std::string& b) {
             return i % 3 == 0 ? p : i % 3 == 1 ? b : "1:" + HexText("a") + ":3FF0";
         }},
        {"many keys, each repeated in rounds",
         [](int32_t i, const std::string&, const std::string&) {
             return "1:" + HexText("r" + std::to_string(i % 700)) + ":" + HexText(std::to_string(i)).substr(0, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (int32_t i = 0; i < kEntries; i++) text += (i ? "," : "") + c.record(i, plumless, buckeroo);
        CDS_Map map;
        ASSERT_TRUE(map.ReadFromString(text.c_str()));
        ASSERT_EQ(map.Size(), kEntries);
        EXPECT_LE(map.PlacementSteps(), uint64_t(8) * kEntries);
        CDS_Map copy;
        copy.Assign(&map);
        EXPECT_LE(copy.PlacementSteps(), uint64_t(8) * kEntries);
        char* written = map.WriteToString();
        char* copied = copy.WriteToString();
        EXPECT_STREQ(written, copied);
        CL_FREE(written);
        CL_FREE(copied);
    }
}

}  // namespace
