// The game image in the data layer: what a new image forgets and when the upper layers hear of it,
// checked access at file offsets, the first load error of a pass, and the reset's lifetime.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "data/data_state.h"
#include "data/game_file.h"
#include "data/slots.h"
#include "platform/memory.h"

namespace {

// What the image listener saw at each call.
struct Heard {
    int calls = 0;
    uint8_t* base = nullptr;
    uint32_t size = 0;
    bool hadError = false;
};
// The listener lambda captures nothing, so it reports through this object; SetUp clears it for
// each test.
Heard s_heard;

// Copies by count, so embedded zeros survive and the literal's own terminator stays out unless
// size covers it. The tests hand the block to GameFile_SetImage and don't free it themselves.
uint8_t* Block(const char* bytes, uint32_t size) {
    auto* block = static_cast<uint8_t*>(CL_ALLOC(size));
    memcpy(block, bytes, size);
    return block;
}

class GameImage : public ::testing::Test {
protected:
    void SetUp() override {
        Data_ResetState();
        m_saved = g_DataSlots;
        s_heard = Heard{};
        // Reads the image through its getters during the call, so the record shows what was
        // already in place at that moment, not what holds afterwards.
        g_DataSlots.imageForgotten = [] {
            ++s_heard.calls;
            s_heard.base = GameFile_Base();
            s_heard.size = GameFile_Size();
            s_heard.hadError = GameFile_HasLoadError();
        };
    }
    void TearDown() override {
        Data_ResetState();
        // Without this, later tests would still report into s_heard.
        g_DataSlots = m_saved;
    }
    DataSlots m_saved;
};

}  // namespace

TEST_F(GameImage, ANewImageIsInPlaceAndTheErrorClearedBeforeTheUpperLayersForget) {
    uint8_t* first = Block("FORM\0\0\0\0", 8);
    GameFile_SetImage(first, 8);
    GameFile_Damaged("the %s chunk", "ROOM");
    ASSERT_TRUE(GameFile_HasLoadError());

    uint8_t* second = Block("FORMab\0\0\0\0", 10);
    GameFile_SetImage(second, 10);
    // One call per SetImage; reporting damage in between adds none.
    EXPECT_EQ(s_heard.calls, 2);
    EXPECT_EQ(s_heard.base, second);
    EXPECT_EQ(s_heard.size, 10u);
    EXPECT_FALSE(s_heard.hadError);
    EXPECT_STREQ(GameFile_LoadErrorText(), "");

    // Taking the same block again keeps it (no free) and still forgets what was read.
    GameFile_SetImage(second, 10);
    EXPECT_EQ(s_heard.calls, 3);
    EXPECT_EQ(GameFile_Base(), second);

    // Freeing notifies as well, and the listener already sees a null base and size 0.
    GameFile_Free();
    EXPECT_EQ(s_heard.calls, 4);
    EXPECT_EQ(s_heard.base, nullptr);
    EXPECT_EQ(s_heard.size, 0u);
}

TEST_F(GameImage, TheStateResetFreesTheImageWithoutTellingTheUpperLayers) {
    GameFile_SetImage(Block("FORM\0\0\0\0", 8), 8);
    GameFile_LoadError("left over");
    Data_ResetState();
    EXPECT_EQ(s_heard.calls, 1) << "only the SetImage call";
    EXPECT_EQ(GameFile_Base(), nullptr);
    EXPECT_EQ(GameFile_Size(), 0u);
    EXPECT_FALSE(GameFile_HasLoadError());
}

TEST_F(GameImage, ReadsStayInsideTheImage) {
    // 12 bytes: "FORM", a text "ab" ending at 6, then "cdef" running to the end without a terminator.
    uint8_t* image = Block("FORMab\0\0cdef", 12);
    // The literal's terminator would be a 13th byte and isn't copied, so the text at 8 really has
    // no end inside the block.
    GameFile_SetImage(image, 12);
    struct ByteCase {
        uint32_t offset, length;
        bool inside;
    };
    // An empty range may start at the very end (12) but not beyond it (13). The two huge values
    // catch 32-bit wrap-around: 4 + 0xFFFFFFFF wraps to 3 and 0xFFFFFFFF + 2 to 1, both of which
    // would pass a plain sum check against 12.
    for (const ByteCase& c : {ByteCase{0, 12, true}, ByteCase{11, 1, true}, ByteCase{12, 0, true},
                              ByteCase{11, 2, false}, ByteCase{13, 0, false}, ByteCase{4, 0xFFFFFFFFu, false},
                              ByteCase{0xFFFFFFFFu, 2, false}}) {
        EXPECT_EQ(GameFile_Bytes(c.offset, c.length), c.inside ? image + c.offset : nullptr)
            << c.offset << " + " << c.length;
    }

    struct TextCase {
        uint32_t offset;
        bool ok;
        const char* text;
    };
    // Offset 0 succeeds yet gives a null text; offset 7 is the second zero, hence an empty one.
    for (const TextCase& c : {TextCase{0, true, nullptr}, TextCase{4, true, "ab"}, TextCase{7, true, ""},
                              TextCase{8, false, nullptr}, TextCase{12, false, nullptr}}) {
        // Starts non-null so that the null check proves the call writes its output even when it
        // refuses.
        const char* text = "unset";
        EXPECT_EQ(GameFile_Text(c.offset, &text), c.ok) << c.offset;
        if (c.text) EXPECT_STREQ(text, c.text) << c.offset;
        else EXPECT_EQ(text, nullptr) << c.offset;
    }

    GameFile_Free();
    EXPECT_EQ(GameFile_Bytes(0, 0), nullptr) << "no image: nothing is inside";
}

TEST_F(GameImage, TheFirstLoadErrorOfAPassIsKeptWholeOrCutWithItsNewline) {
    GameFile_LoadError("bad %d", 1);
    GameFile_Damaged("later");
    EXPECT_STREQ(GameFile_LoadErrorText(), "Error on load\nbad 1\n");

    // Freeing drops the kept error, so the next report counts as a first one again.
    GameFile_Free();
    const std::string long_text(3000, 'x');
    GameFile_Damaged("%s", long_text.c_str());
    const std::string kept = GameFile_LoadErrorText();
    // The two fixed parts take 14 + 26 characters and the newline 1, leaving room for 982 of the
    // 3000 x's.
    EXPECT_EQ(kept.size(), 1023u);
    EXPECT_EQ(kept.rfind("Error on load\nThe game file is damaged: xxx", 0), 0u);
    EXPECT_EQ(kept.back(), '\n');
}

TEST_F(GameImage, TheChunkWalkStopsAtAChunkRunningPastTheEnd) {
    // FORM, then "GEN8" of 2 bytes, then "CODE" claiming 9 bytes with 4 there.
    const uint8_t bytes[] = {'F', 'O', 'R', 'M', 22, 0, 0, 0, 'G', 'E', 'N', '8', 2, 0, 0, 0, 7, 7,
                             'C', 'O', 'D', 'E', 9, 0, 0, 0, 1, 2, 3, 4};
    // The size field counts what follows the 8-byte header: 22 + 8 = 30, the array's size, so one
    // byte less no longer matches.
    ASSERT_TRUE(GameFile_FormMatches(bytes, sizeof bytes));
    EXPECT_FALSE(GameFile_FormMatches(bytes, sizeof bytes - 1));
    GameFileChunkWalk walk{bytes, sizeof bytes};
    GameFileChunk chunk;
    ASSERT_TRUE(GameFile_NextChunk(walk, chunk));
    EXPECT_EQ(chunk.tag, ChunkTag("GEN8"));
    // The first chunk header starts at 8 and takes 8 bytes, so its data is at 16.
    EXPECT_EQ(chunk.offset, 16u);
    EXPECT_EQ(chunk.length, 2u);
    // Four tag characters and the terminator.
    char tag[5];
    GameFile_TagText(chunk.tag, tag);
    EXPECT_STREQ(tag, "GEN8");
    EXPECT_FALSE(GameFile_NextChunk(walk, chunk));
    EXPECT_TRUE(walk.damaged);
    // 16 + 2 = 18, with no padding between chunks; the CODE data would start at 26, where only 4
    // of its 9 bytes remain.
    EXPECT_EQ(walk.position, 18u) << "the walk stays at the damaged chunk's header";
}
