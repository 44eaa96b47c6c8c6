// The map: CRC-32 buckets and their iteration order, key rules, find next and previous, the text form.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/ds_fixtures.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "platform/digest.h"
#include "support/test_support.h"

using namespace dstest;

namespace {

// Iteration order and text of a map, computed from zlib's CRC-32 (the map keeps its complement).
const char* kMapReference = R"PY(
import struct, sys, zlib
buckets = int(sys.argv[1])
entries = []
for i, arg in enumerate(sys.argv[2:]):
    kind, text = arg[0], arg[2:]
    data = text.encode('utf-8') if kind == 's' else struct.pack('<d', float(text))
    h = ~zlib.crc32(data) & 0xFFFFFFFF
    entries.append(((h & (buckets - 1)), i, kind, text))
entries.sort()
def real_field(x):
    digits = struct.pack('>d', x).hex().upper()
    while digits.endswith('00'):
        digits = digits[:-2]
    return digits
out = []
for _, i, kind, text in entries:
    # string keys hold the real i + 1, real keys the text 'v' + i
    if kind == 's':
        out.append('1:' + text.encode('utf-8').hex().upper() + ':' + real_field(i + 1.0))
    else:
        out.append('2:' + real_field(float(text)) + ':' + ('v%d' % i).encode().hex().upper())
print(','.join(out), end='')
)PY";

// Fills the map from keys written as "s:<text>" or "r:<real>" and returns the text the Python
// reference expects for it. The bucket count must be a power of two and match the map's own,
// because the reference picks a bucket with h & (buckets - 1). Both sides derive the values from
// the key's index: "s:a" at index 0 gets the real 1, "r:2" at index 1 gets the text "v1".
std::string MapText(int32_t buckets, const std::vector<std::string>& keys, CDS_Map* map) {
    std::vector<std::string> args = {std::to_string(buckets)};
    for (size_t i = 0; i < keys.size(); i++) {
        const std::string& k = keys[i];
        args.push_back(k);
        if (k[0] == 's') {
            Val key = S(k.c_str() + 2), value = R(double(i) + 1);
            EXPECT_TRUE(map->Add(&key, &value)) << k;
        } else {
            // std::stod and Python's float() turn the same decimal into the same double, so both
            // sides hash the same eight bytes.
            Val key = R(std::stod(k.substr(2))), value = S(("v" + std::to_string(i)).c_str());
            EXPECT_TRUE(map->Add(&key, &value)) << k;
        }
    }
    return cltest::RunPython(kMapReference, args);
}

TEST_F(DsTest, IterationOrderAndTextFollowZlibCrc32Buckets) {
    // "plumless" and "buckeroo" share their CRC-32, so they share a bucket in every map.
    const std::vector<std::string> keys = {"s:a",        "r:2",        "s:plumless", "s:buckeroo", "s:h\xC3\xA9llo",
                                           "r:0.1",      "r:-3",       "r:1e10",     "s:",           "s:score",
                                           "s:x",        "r:1",        "r:0.5",      "s:name",       "r:100"};
    // Fewer buckets force more sharing: 15 keys in 2 buckets put at least 8 in one, so the order
    // of adding inside a bucket is tested along with the order of the buckets.
    for (int32_t buckets : {4096, 16, 2}) {
        CDS_Map map(buckets);
        // MapText also adds the entries, so it has to run before the map is written or walked.
        const std::string expected = MapText(buckets, keys, &map);
        EXPECT_EQ(Take(map.WriteToString()), expected) << buckets << " buckets";

        // The iterator and FindFirst / FindNext walk the same order as the text.
        CDS_MapIterator it(&map);
        SDsMapEntry* first = map.FindFirst();
        int32_t n = 0;
        for (SDsMapEntry* e = it.Next(); e; e = it.Next(), n++) {
            if (n == 0) {
                EXPECT_EQ(e, first);
            }
        }
        EXPECT_EQ(n, map.Size());

        // The same bucket count is needed here, since another mask would give another order.
        // Entries of one bucket stand in the text in their order of adding, so reading them in
        // sequence rebuilds that order.
        CDS_Map back(buckets);
        back.ReadFromString(expected.c_str());
        EXPECT_EQ(Take(back.WriteToString()), expected) << "read back keeps keys, values and order";
    }
}

// The key hash takes its own short-key path: it must give zlib's value (complemented) for every text
// length around its step sizes and the long-key switch, at every start offset, and for whole-number keys.
TEST_F(DsTest, KeyHashMatchesZlibAtEveryLength) {
    std::string bytes;
    // The bytes run from 1 to 255 and are never 0, because the key is made from a C string and a
    // zero would end it early. The largest slice ends at 7 + 300 = 307, inside the 400 bytes, so
    // no slice comes out shorter than its length.
    for (int i = 0; i < 400; i++) bytes.push_back(char(1 + (i * 37 + i / 7) % 255));
    for (size_t offset = 0; offset < 8; offset++) {
        for (size_t length = 0; length <= 300; length++) {
            const std::string text = bytes.substr(offset, length);
            Val key = S(text.c_str());
            ASSERT_EQ(DsMap_HashKey(&key), ~uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(length))))
                << "length " << length << " offset " << offset;
        }
    }
    // 0.0 and -0.0 compare equal but differ in the sign bit, so each must hash to the checksum of
    // its own bytes.
    const double reals[] = {0.0, -0.0, 1.0, 0.1, -1e300, 123456789.0};
    for (double d : reals) {
        Val key = R(d);
        uint8_t le[8];
        memcpy(le, &d, 8);
        EXPECT_EQ(DsMap_HashKey(&key), ~uint32_t(crc32(0, le, 8))) << d;
    }
    // An int32 key is hashed as eight bytes with the upper four zero, not sign-extended: -2 gives
    // FE FF FF FF 00 00 00 00. An int64 key gives its eight bytes lowest first.
    Val small = I32(-2), wide = I64(int64_t(0x0102030405060708));
    const uint8_t smallBytes[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    const uint8_t wideBytes[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(DsMap_HashKey(&small), ~uint32_t(crc32(0, smallBytes, 8)));
    EXPECT_EQ(DsMap_HashKey(&wide), ~uint32_t(crc32(0, wideBytes, 8)));
}

TEST_F(DsTest, DocumentedMapText) {
    CDS_Map map;
    Val a = S("a"), one = R(1), two = R(2), x = S("x");
    map.Add(&a, &one);
    map.Add(&two, &x);
    EXPECT_EQ(DsMap_HashKey(&two) & 4095, 262u);
    EXPECT_EQ(DsMap_HashKey(&a) & 4095, 444u);
    // The real 2 comes first although "a" was added first, because bucket 262 precedes 444. Each
    // entry is kind, key and value; a real is its big-endian hex without trailing zero bytes, so
    // 2.0 (4000000000000000) becomes 40 and 1.0 becomes 3FF0.
    EXPECT_EQ(Take(map.WriteToString()), "2:40:78,1:61:3FF0");

    CDS_Map back;
    EXPECT_TRUE(back.ReadFromString("2:40:78,1:61:3FF0"));
    ASSERT_EQ(back.Size(), 2);
    EXPECT_EQ(Show(&back.FindFirst()->key), "2");
    EXPECT_EQ(Show(&back.Find(&a)->value), "1");
    EXPECT_EQ(Show(&back.Find(&two)->value), "\"x\"");

    CDS_Map empty;
    EXPECT_EQ(Take(empty.WriteToString()), "");
    // Reading replaces what the map held: an empty text succeeds and leaves none of the two
    // entries.
    EXPECT_TRUE(back.ReadFromString(""));
    EXPECT_EQ(back.Size(), 0);
}

TEST_F(DsTest, KeysAreTheirKindAndExactBits) {
    CDS_Map map;
    Val v1 = R(1), v2 = R(2);
    // The sum is 0.30000000000000004, one step above the double nearest to 0.3, so a comparison
    // with a tolerance would merge the two keys.
    Val tenths = R(0.3), sum = R(0.1 + 0.2);
    EXPECT_TRUE(map.Add(&tenths, &v1));
    EXPECT_TRUE(map.Add(&sum, &v2)) << "0.3 and 0.1 + 0.2 differ in their bits";
    Val i5 = I32(5), r5 = R(5);
    EXPECT_TRUE(map.Add(&i5, &v1));
    EXPECT_TRUE(map.Add(&r5, &v2)) << "the int32 5 and the real 5 are different keys";
    EXPECT_EQ(Show(&map.Find(&i5)->value), "1");

    EXPECT_FALSE(map.Add(&r5, &v1)) << "present key";
    EXPECT_EQ(Show(&map.Find(&r5)->value), "2") << "the old value stays";
    Val seven = R(7), fresh = S("fresh");
    // Replace adds the missing key with 7 yet returns false; its result tells whether the key was
    // already there, not whether the value was stored.
    EXPECT_FALSE(map.Replace(&fresh, &seven)) << "a missing key is added";
    EXPECT_TRUE(map.Replace(&fresh, &v1));
    EXPECT_EQ(Show(&map.Find(&fresh)->value), "1");

    // Bool keys hash but never equal themselves: added twice, never found, deleted by hash.
    CDS_Map bools;
    Val t = B(true);
    EXPECT_TRUE(bools.Add(&t, &v1));
    EXPECT_TRUE(bools.Add(&t, &v2));
    EXPECT_EQ(bools.Size(), 2);
    EXPECT_FALSE(bools.Exists(&t));
    EXPECT_TRUE(bools.Delete(&t));
    EXPECT_EQ(bools.Size(), 1);
}

TEST_F(DsTest, KeysWithOneCrcAreOneKeyForSetAndDelete) {
    Val plumless = S("plumless"), buckeroo = S("buckeroo");
    // The rest of the test depends on this collision; without it Set would simply keep two
    // entries.
    ASSERT_EQ(CRC32_String("plumless"), CRC32_String("buckeroo"));
    CDS_Map map;
    Val one = R(1), two = R(2), old;
    map.Set(&plumless, &one, nullptr);
    map.Set(&buckeroo, &two, &old);
    EXPECT_EQ(map.Size(), 1) << "Set overwrote the entry of the other key";
    EXPECT_EQ(Show(old), "1");
    // Set matched by hash and rewrote the key as well as the value, so "plumless" can no longer be
    // found.
    EXPECT_EQ(Show(&map.FindFirst()->key), "\"buckeroo\"");
    EXPECT_FALSE(map.Exists(&plumless));

    CDS_Map other;
    other.Add(&plumless, &one);
    EXPECT_TRUE(other.Add(&buckeroo, &two)) << "Add compares keys";
    // Delete takes the first entry with the hash without comparing keys. "plumless" was added
    // first, so asking for "buckeroo" removes "plumless".
    EXPECT_TRUE(other.Delete(&buckeroo));
    EXPECT_EQ(Show(&other.FindFirst()->key), "\"buckeroo\"") << "Delete removed the first entry of that hash";

    Val k = S("new"), v = R(9), reported;
    map.Set(&k, &v, &reported);
    EXPECT_EQ(Show(reported), "9") << "a new key reports the new value";
}

// A neighbour is null at the ends of the order and also for a key the map does not hold, so null
// alone does not tell the two apart.
TEST_F(DsTest, FindNextAndPreviousWalkTheWholeOrder) {
    CDS_Map map(1);  // one bucket: iteration order is insertion order
    const char* names[] = {"a", "b", "c"};
    for (const char* n : names) {
        Val k = S(n), v = R(0);
        map.Add(&k, &v);
    }
    struct Case {
        Val key;
        const char* next;
        const char* previous;
    } cases[] = {
        {S("a"), "\"b\"", nullptr}, {S("b"), "\"c\"", "\"a\""}, {S("c"), nullptr, "\"b\""},
        {S("zz"), nullptr, nullptr}, {R(1), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SDsMapEntry* next = map.FindNext(&c.key);
        SDsMapEntry* previous = map.FindPrevious(&c.key);
        // A null entry is turned into the word "null", so that ends and missing keys compare as
        // text like the other cases.
        EXPECT_EQ(next ? Show(&next->key) : "null", c.next ? c.next : "null") << Show(c.key);
        EXPECT_EQ(previous ? Show(&previous->key) : "null", c.previous ? c.previous : "null") << Show(c.key);
    }
    EXPECT_EQ(Show(&map.FindLast()->key), "\"c\"");
    // Reals match by exact value only.
    CDS_Map reals(1);
    // The near key is only 1e-10 away from 1, close enough for a tolerant comparison to accept it
    // and wrongly return 2.
    Val k1 = R(1), k2 = R(2), v = R(0), near = R(1.0000000001);
    reals.Add(&k1, &v);
    reals.Add(&k2, &v);
    EXPECT_EQ(reals.FindNext(&near), nullptr);
    EXPECT_EQ(Show(&reals.FindNext(&k1)->key), "2");
}

TEST_F(DsTest, TextThatRepeatsAKeyKeepsBothEntries) {
    CDS_Map map;
    // Reading does not apply Add's refusal of a present key: "a" is stored with 1 (3FF0) and again
    // with 2 (40).
    EXPECT_TRUE(map.ReadFromString("1:61:3FF0,1:61:40"));
    EXPECT_EQ(map.Size(), 2);
    Val a = S("a");
    EXPECT_EQ(Show(&map.Find(&a)->value), "1") << "Find sees the earlier entry";
}

TEST_F(DsTest, CopyingAMapOntoItselfKeepsIt) {
    CDS_Map map;
    Val k = S("k"), v = R(3);
    map.Add(&k, &v);
    // Source and target are one object here, so an Assign that cleared its target before reading
    // the source would lose the entry.
    map.Assign(&map);
    EXPECT_EQ(map.Size(), 1);

    CDS_Map small(2);
    small.Assign(&map);
    EXPECT_EQ(small.BucketCount(), 2) << "the copy keeps its own bucket count";
    // The copied entry must be reachable through the target's own two buckets, whatever bucket it
    // had in the source.
    EXPECT_EQ(Show(&small.Find(&k)->value), "3");
}

TEST_F(DsTest, DamagedMapTextsStayInsideTheText) {
    // Shapes the writer never makes: each must end inside the text with some entries.
    const char* texts[] = {"1", "1:", "1:6", "3:616:626", "0:", "::::", ",,,,", "9:41:41", "2:41:6",
                           "1:6162636465666768696A6B6C6D6E6F70717273:",
                           "0:0102030405060708090A0B0C0D0E0F1011121314:1", "Z:ZZ:ZZ,", "3:zz:zz"};
    for (const char* text : texts) {
        const std::string exact = text;  // the reader sees a block of exactly this size
        CDS_Map map;
        // Reading returns true even for damaged text, so a caller cannot use the result to detect
        // damage.
        EXPECT_TRUE(map.ReadFromString(exact.c_str())) << text;
        // Writing the map back visits the entries that were read, so a badly built one would show
        // up here; the text itself is not checked.
        Take(map.WriteToString());
    }
}

}  // namespace
