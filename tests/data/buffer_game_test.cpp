// Games played through the runner that copy, load and digest regions of buffers at their edges: a source
// offset past the end reads from the last byte, and an empty region of a buffer with bytes has the digest
// of no bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room_code_game.h"
#include "shell/game_data_fixture.h"

// Named, not anonymous: the tests of this folder are compiled as one unit, and their helpers share names.
namespace buffergame {

using Lines = std::vector<std::string>;

Lines Num(int value) { return {"push.i " + std::to_string(value), "conv.i.v"}; }
Lines Text(const std::string& text) { return {"push.s " + gamedata::Quote(text), "conv.s.v"}; }
Lines Global(const std::string& name) { return {"push.v global." + name}; }

// name(arguments...), its value left on the stack; the arguments are pushed last first.
Lines Call(const std::string& name, const std::vector<Lines>& arguments) {
    Lines lines;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) lines.insert(lines.end(), it->begin(), it->end());
    lines.push_back("call.i " + name + ", " + std::to_string(arguments.size()));
    return lines;
}

Lines Discard(Lines lines) {
    lines.push_back("popz.v");
    return lines;
}

Lines Store(const std::string& name, Lines lines) {
    lines.push_back("pop.v.v global." + name);
    return lines;
}

// show_debug_message(label + ": " + string(value))
Lines Show(const std::string& label, const Lines& value) {
    Lines lines = Text(label + ": ");
    lines.insert(lines.end(), value.begin(), value.end());
    lines.insert(lines.end(), {"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"});
    return lines;
}

Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Plays a game whose room creation code runs the lines and ends the game; what it showed.
std::string Play(const Lines& code, const std::vector<std::string>& globals) {
    return datagame::PlayRoomCode(code, globals);
}

constexpr int kFixed = 0, kU8 = 1;

Lines PeekU8(const std::string& buffer, int offset) { return Call("buffer_peek", {Global(buffer), Num(offset), Num(kU8)}); }

// src holds the bytes 'a' 'b' 'c' 'd'; every other buffer is four zero bytes.
Lines MakeBuffers(const std::vector<std::string>& zeroed) {
    Lines lines = Store("src", Call("buffer_create", {Num(4), Num(kFixed), Num(1)}));
    for (int i = 0; i < 4; ++i) {
        const Lines poke = Discard(Call("buffer_poke", {Global("src"), Num(i), Num(kU8), Num('a' + i)}));
        lines.insert(lines.end(), poke.begin(), poke.end());
    }
    for (const std::string& name : zeroed) {
        const Lines made = Store(name, Call("buffer_create", {Num(4), Num(kFixed), Num(1)}));
        lines.insert(lines.end(), made.begin(), made.end());
    }
    return lines;
}

TEST(BufferEdgesGame, ASourceOffsetPastTheEndReadsFromTheLastByte) {
    const Lines code = Join({
        MakeBuffers({"dst", "low", "file"}),
        // buffer_copy(src, 6, 2, dst, 0): the offset becomes 3 and the two bytes one.
        Discard(Call("buffer_copy", {Global("src"), Num(6), Num(2), Global("dst"), Num(0)})),
        Show("copy", PeekU8("dst", 0)),
        Show("copy next", PeekU8("dst", 1)),
        // A negative source offset starts at the first byte.
        Discard(Call("buffer_copy", {Global("src"), Num(-7), Num(1), Global("low"), Num(2)})),
        Show("copy low", PeekU8("low", 2)),
        // buffer_load_partial of a 4-byte file from offset 9 loads its last byte.
        Discard(Call("buffer_save", {Global("src"), Text("edge.bin")})),
        Discard(Call("buffer_load_partial", {Global("file"), Text("edge.bin"), Num(9), Num(3), Num(1)})),
        Show("load", PeekU8("file", 1)),
        Show("load next", PeekU8("file", 2)),
    });
    EXPECT_EQ(Play(code, {"src", "dst", "low", "file"}),
              "copy: 100\ncopy next: 0\ncopy low: 97\nload: 100\nload next: 0\n");
}

TEST(BufferEdgesGame, AnEmptyRegionOfABufferWithBytesHasTheDigestOfNoBytes) {
    // Python: hashlib.md5(b"").hexdigest(), hashlib.sha1(b"").hexdigest(), and the same of b"d".
    const std::string md5None = "d41d8cd98f00b204e9800998ecf8427e";
    const std::string sha1None = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    const Lines code = Join({
        MakeBuffers({}),
        Show("md5 0", Call("buffer_md5", {Global("src"), Num(1), Num(0)})),
        Show("sha1 0", Call("buffer_sha1", {Global("src"), Num(1), Num(0)})),
        Show("md5 past", Call("buffer_md5", {Global("src"), Num(40), Num(0)})),
        Show("md5 last", Call("buffer_md5", {Global("src"), Num(40), Num(5)})),
        Show("sha1 last", Call("buffer_sha1", {Global("src"), Num(40), Num(5)})),
        // A buffer resized to nothing digests nothing at all: the result stays a string without text.
        Discard(Call("buffer_resize", {Global("src"), Num(0)})),
        Show("md5 empty", Call("buffer_md5", {Global("src"), Num(0), Num(0)})),
    });
    EXPECT_EQ(Play(code, {"src"}), "md5 0: " + md5None + "\nsha1 0: " + sha1None + "\nmd5 past: " + md5None +
                                       "\nmd5 last: 8277e0910d750195b448797616e091ad\n"
                                       "sha1 last: 3c363836cf4e16666669a25da280a1865c2d2874\nmd5 empty: \n");
}

}  // namespace buffergame
