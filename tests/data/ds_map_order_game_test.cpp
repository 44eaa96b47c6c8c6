// A game's view of a map's order, played through the runner: finds in the order of adding (with deleted
// keys among them), the find first / next walk, ds_map_write and json_encode, against an order computed
// from zlib's CRC-32 and read back with Python's json.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room_code_game.h"
#include "shell/game_data_fixture.h"
#include "support/test_support.h"

// Named, not anonymous: the tests of this folder are compiled as one unit, and their helpers share names.
namespace mapordergame {

using Lines = std::vector<std::string>;

struct Key {
    bool text;
    std::string shown;  // the real in decimal, or the text
};

// The keys, added in this order with the values 0, 1, 2 ...: reals that are not whole numbers (numbers
// next to each other, as a game's counters make them) and texts, some deleted before the walks.
std::vector<Key> Keys() {
    std::vector<Key> keys;
    for (int i = 0; i < 48; i++) {
        if (i % 3 == 2) {
            keys.push_back({true, "key_" + std::to_string(i * 7919)});
        } else {
            keys.push_back({false, std::to_string(i * 1.5 + 0.25)});
        }
    }
    keys.push_back({true, "plumless"});  // shares its CRC-32 with "buckeroo"
    keys.push_back({true, "buckeroo"});
    return keys;
}

bool Deleted(size_t i) { return i % 7 == 3; }

Lines Push(const Key& k) {
    return k.text ? Lines{"push.s " + gamedata::Quote(k.shown), "conv.s.v"} : Lines{"push.d " + k.shown, "conv.d.v"};
}

void Append(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

// show_debug_message(string(<value on the stack>))
const Lines kShowTop = {"call.i string, 1", "call.i show_debug_message, 1", "popz.v"};

std::string PlayOrderGame(const std::vector<Key>& keys) {
    Lines code = {"call.i ds_map_create, 0", "pop.v.v global.m"};
    for (size_t i = 0; i < keys.size(); i++) {
        Append(code, {"push.i " + std::to_string(i), "conv.i.v"});
        Append(code, Push(keys[i]));
        Append(code, {"push.v global.m", "call.i ds_map_add, 3", "popz.v"});
    }
    for (size_t i = 0; i < keys.size(); i++) {
        if (!Deleted(i)) continue;
        Append(code, Push(keys[i]));
        Append(code, {"push.v global.m", "call.i ds_map_delete, 2", "popz.v"});
    }
    // Finds in the order of adding, twice over.
    for (int pass = 0; pass < 2; pass++) {
        for (const Key& k : keys) {
            Append(code, Push(k));
            Append(code, {"push.v global.m", "call.i ds_map_find_value, 2"});
            Append(code, kShowTop);
        }
    }
    // k = ds_map_find_first(m); while (!is_undefined(k)) { show(ds_map_find_value(m, k)); k = find_next }
    Append(code, {"push.v global.m", "call.i ds_map_find_first, 1", "pop.v.v global.k", "walk:",
                  "push.v global.k", "call.i is_undefined, 1", "conv.v.b", "bt walked", "push.v global.k",
                  "push.v global.m", "call.i ds_map_find_value, 2"});
    Append(code, kShowTop);
    Append(code, {"push.v global.k", "push.v global.m", "call.i ds_map_find_next, 2", "pop.v.v global.k", "b walk",
                  "walked:", "push.v global.m", "call.i ds_map_write, 1", "call.i show_debug_message, 1", "popz.v",
                  "push.v global.m", "call.i json_encode, 1", "call.i show_debug_message, 1", "popz.v"});
    return datagame::PlayRoomCode(code, {"m", "k"});
}

// The lines the game must show: argv is the deleted flags ("1"/"0") and the keys ("r:<real>" or
// "s:<text>"); the map text and the JSON are checked through their values' order.
const char* kOrderReference = R"PY(
import json, struct, sys, zlib
args = sys.argv[1:]
deleted = [a == '1' for a in args[0].split(',')]
keys = args[1:]
def key_bytes(k):
    return k[2:].encode() if k[0] == 's' else struct.pack('<d', float(k[2:]))
def real_field(x):
    digits = struct.pack('>d', x).hex().upper()
    while digits.endswith('00'):
        digits = digits[:-2]
    return digits
live = [i for i in range(len(keys)) if not deleted[i]]
finds = [str(i) if not deleted[i] else 'undefined' for i in range(len(keys))]
# buckets of the complemented CRC-32 AND 4095, each in the order of adding
order = sorted(live, key=lambda i: (~zlib.crc32(key_bytes(keys[i])) & 4095))
text = ','.join(('1' if keys[i][0] == 's' else '0') + ':' +
                (keys[i][2:].encode().hex().upper() if keys[i][0] == 's' else real_field(float(keys[i][2:]))) +
                ':' + real_field(float(i)) for i in order)
lines = sys.stdin.read().split('\n')
shown_json = json.loads(lines[2 * len(keys) + len(order) + 1])
print('\n'.join(finds + finds + [str(i) for i in order] + [text]))
print(' '.join(str(int(v)) for v in shown_json.values()))
print(' '.join(str(i) for i in order))
)PY";

TEST(MapOrderGame, FindsWalksTextAndJsonKeepTheBucketOrder) {
    const std::vector<Key> keys = Keys();
    const std::string shown = PlayOrderGame(keys);
    ASSERT_FALSE(shown.empty());
    std::string flags;
    std::vector<std::string> args;
    for (size_t i = 0; i < keys.size(); i++) {
        flags += std::string(i ? "," : "") + (Deleted(i) ? "1" : "0");
        args.push_back((keys[i].text ? "s:" : "r:") + keys[i].shown);
    }
    args.insert(args.begin(), flags);
    cltest::TempDir dir;
    const std::string input = dir / "shown.txt";
    FILE* f = fopen(input.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(shown.data(), 1, shown.size(), f);
    fclose(f);
    std::string program = std::string("import sys\nsys.stdin = open(") + gamedata::Quote(input) + ")\n" + kOrderReference;
    const std::string expected = cltest::RunPython(program, args);
    // The reference's last two lines: the JSON's values in its order, and the order they must have.
    const size_t cut = expected.rfind('\n', expected.size() - 2);
    const size_t cut2 = expected.rfind('\n', cut - 1);
    const std::string jsonOrder = expected.substr(cut2 + 1, cut - cut2 - 1);
    const std::string wanted = expected.substr(cut + 1, expected.size() - cut - 2);
    EXPECT_EQ(jsonOrder, wanted) << "json_encode keeps the walk's order";
    const std::string lines = expected.substr(0, cut2 + 1);
    EXPECT_EQ(shown.substr(0, lines.size()), lines);
}

}  // namespace mapordergame
