// json_decode nests as deep as the JSON library's own parser does, played through the runner: a text that
// the library's default entry point refuses for its depth gives -1, one level less gives a map.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <string>
#include <vector>

#include "data/room_code_game.h"
#include "shell/game_data_fixture.h"

// Named, not anonymous: the tests of this folder are compiled as one unit, and their helpers share names.
namespace jsondepthgame {

// depth objects, each the only member "a" of the one around it.
std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; i++) text += "{\"a\":";
    text += "1";
    return text + std::string(size_t(depth), '}');
}

// Whether the library's default entry point reads the text.
bool LibraryReads(const std::string& text) {
    json_object* tree = json_tokener_parse(text.c_str());
    json_object_put(tree);
    return tree != nullptr;
}

TEST(JsonDepthGame, DecodeStopsWhereTheLibrarysParserStops) {
    // The deepest text the library reads, and one level more.
    int deepest = 1;
    while (LibraryReads(Nested(deepest + 1))) deepest++;
    ASSERT_LT(deepest, 200) << "the library has a depth limit";

    std::vector<std::string> code;
    for (int depth : {deepest, deepest + 1}) {
        code.insert(code.end(), {"push.s " + gamedata::Quote(Nested(depth)), "conv.s.v", "call.i json_decode, 1",
                                 "call.i string, 1", "call.i show_debug_message, 1", "popz.v"});
    }
    const std::string shown = datagame::PlayRoomCode(code, {});
    // The nested maps take their ids before the one that holds them: the outermost is the last made.
    EXPECT_EQ(shown, std::to_string(deepest - 1) + "\n-1\n");
}

}  // namespace jsondepthgame
