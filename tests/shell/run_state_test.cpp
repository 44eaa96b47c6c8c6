// The run-state start values and their reset between runs, and the growable text buffer's edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "graphics/graphics_state.h"
#include "platform/game_paths.h"
#include "platform/platform_state.h"
#include "script/object.h"
#include "script/script_state.h"
#include "script/value.h"
#include "shell/run_state.h"
#include "shell/shell_state.h"
#include "shell/string_builder.h"
#include "world/world_state.h"

namespace {

std::string Caption(const RValueString* caption) { return caption && caption->text ? caption->text : "<none>"; }

}  // namespace

TEST(RunState, StartValuesAndTheirResetAfterARun) {
    // Cleared before the init so that the later check for true proves Run_InitGlobals writes the
    // switch.
    g_Graphics.displaySwitches.drawEvent = false;  // a previous game switched drawing off
    Run_InitGlobals();
    const WorldRunState& run = g_World.run;
    const WorldVariablesState& vars = g_World.variables;
    EXPECT_EQ(vars.score, 0);
    EXPECT_TRUE(vars.showScore);
    EXPECT_EQ(vars.lives, -1);
    EXPECT_FALSE(vars.showLives);
    EXPECT_EQ(vars.health, 100.0);
    EXPECT_FALSE(vars.showHealth);
    EXPECT_EQ(Caption(vars.captionScore), "Score: ");
    EXPECT_EQ(Caption(vars.captionLives), "Lives: ");
    EXPECT_EQ(Caption(vars.captionHealth), "Health: ");
    EXPECT_EQ(vars.cursorSprite, -1);
    EXPECT_TRUE(g_Graphics.displaySwitches.drawEvent);
    EXPECT_TRUE(run.appSurfaceAutoDraw);
    EXPECT_EQ(g_Graphics.applicationSurface.id, kNoApplicationSurface);
    EXPECT_EQ(g_Graphics.applicationSurface.width, -1);
    EXPECT_EQ(g_Graphics.applicationSurface.requestedHeight, -1);

    // A run changes them.
    g_World.variables.score = 50;
    g_Shell.datafile.generalInfo.gameId = 99;
    // The old caption is released before its pointer is overwritten, otherwise the string would
    // leak. The state then holds the new one until the reset.
    g_World.variables.captionHealth = RValueString_ReleaseNull(g_World.variables.captionHealth);
    g_World.variables.captionHealth = new RValueString("HP ");
    g_World.run.viewTargetSurface = 4;
    g_Shell.datafile.generalInfo.guid[3] = 7;
    g_Graphics.applicationSurface.id = 1;
    g_Graphics.applicationSurface.width = 320;
    g_Graphics.applicationSurface.resizeRequested = true;
    g_Script.globals.GlobalObject = KXObjectBase_Alloc(4, static_cast<int32_t>(VALUE_UNSET));
    // Both fields name the same object, so neither may be used once the reset has dropped it.
    g_Script.globals.ScopeChain = g_Script.globals.GlobalObject;
    GamePaths_SetGameName("RunStateGame", false, 5);

    // The reset goes back to an empty state, not to the start values: captions are null here and
    // get their texts only from the next Run_InitGlobals. The surface id and width, however,
    // return to their "none" values already.
    Run_ResetGlobals();
    EXPECT_EQ(g_World.variables.captionScore, nullptr);
    EXPECT_EQ(g_World.variables.captionHealth, nullptr);
    EXPECT_EQ(g_Shell.datafile.generalInfo.gameId, 0);
    EXPECT_EQ(g_Shell.datafile.generalInfo.guid[3], 0);
    EXPECT_EQ(g_World.run.viewTargetSurface, 0);
    EXPECT_EQ(g_Graphics.applicationSurface.id, kNoApplicationSurface);
    EXPECT_EQ(g_Graphics.applicationSurface.width, -1);
    EXPECT_FALSE(g_Graphics.applicationSurface.resizeRequested);
    EXPECT_EQ(g_Script.globals.GlobalObject, nullptr);
    EXPECT_EQ(g_Platform.gamePaths.gameName, nullptr);

    // The next run starts from the start values again.
    Run_InitGlobals();
    EXPECT_EQ(g_World.variables.score, 0);
    EXPECT_EQ(Caption(g_World.variables.captionHealth), "Health: ");
    // The second init made new captions, which would otherwise outlive the test.
    World_ResetState();  // frees the captions
    EXPECT_EQ(g_World.variables.captionScore, nullptr);
}

TEST(StringBuilderTest, AppendGrowsByHalves) {
    StringBuilder b;
    StringBuilder_Init(&b);
    EXPECT_TRUE(StringBuilder_Append(&b, nullptr));
    EXPECT_EQ(b.text, nullptr) << "a null text adds nothing";
    ASSERT_TRUE(StringBuilder_Append(&b, "abc"));
    // Three characters and the terminator need 4 bytes, and half as much again gives 6.
    EXPECT_EQ(b.capacity, 6u);
    EXPECT_EQ(b.length, 3u);
    EXPECT_STREQ(b.text, "abc");
    ASSERT_TRUE(StringBuilder_Append(&b, "defgh"));
    EXPECT_STREQ(b.text, "abcdefgh");
    // 3 + 5 characters and the terminator need 9 bytes, more than the 6 held, so this append has
    // to grow the buffer.
    EXPECT_GE(b.capacity, 9u);
    StringBuilder_Reset(&b);
    EXPECT_EQ(b.length, 0u);
    // Appending nothing must still write a terminator at the start, or the old "abcdefgh" would
    // show through.
    ASSERT_TRUE(StringBuilder_Append(&b, ""));
    EXPECT_STREQ(b.text, "");
    StringBuilder_Free(&b);
    EXPECT_EQ(b.text, nullptr);
    EXPECT_EQ(b.capacity, 0u);

    // An empty text on an empty builder still gets room for its terminator.
    StringBuilder_Init(&b);
    ASSERT_TRUE(StringBuilder_Append(&b, ""));
    EXPECT_GE(b.capacity, 1u);
    EXPECT_STREQ(b.text, "");
    StringBuilder_Free(&b);
}

TEST(StringBuilderTest, FormatIsAlwaysComplete) {
    // Results around the free space: one short of it, exactly it (the case that used to be cut by its
    // last character) and past it.
    for (size_t prefix = 0; prefix < 40; ++prefix) {
        // The format adds two characters to the body. With prefix 3 the capacity is 6, leaving
        // room for 2 characters and the terminator: size 0 fits exactly, size 1 is one too many.
        for (size_t size = 0; size < 80; ++size) {
            StringBuilder b;
            StringBuilder_Init(&b);
            std::string head(prefix, 'p');
            std::string body(size, 'x');
            ASSERT_TRUE(StringBuilder_Append(&b, head.c_str()));
            ASSERT_TRUE(StringBuilder_AppendFormat(&b, "%s|%d", body.c_str(), 7));
            std::string expected = head + body + "|7";
            ASSERT_EQ(std::string(b.text), expected) << prefix << " " << size;
            ASSERT_EQ(b.length, expected.size());
            // Strictly less, because the terminator takes a byte that length does not count.
            ASSERT_LT(b.length, b.capacity);
            StringBuilder_Free(&b);
        }
    }
}

TEST(StringBuilderTest, ExactFitOfTheFreeSpaceIsFormattedAgain) {
    StringBuilder b;
    StringBuilder_Init(&b);
    ASSERT_NE(StringBuilder_Ensure(&b, 16), nullptr);
    // Exactly the free space (all bytes but the terminator's) fits as it is.
    std::string fits(b.capacity - b.length - 1, 'z');
    // Compared after both appends: unchanged by the first, exceeded after the second.
    const size_t capacity = b.capacity;
    ASSERT_TRUE(StringBuilder_AppendFormat(&b, "%s", fits.c_str()));
    EXPECT_EQ(std::string(b.text), fits);
    EXPECT_EQ(b.capacity, capacity) << "no growth was needed";
    // One more character than the free space: formatted again after growing, not cut.
    StringBuilder_Reset(&b);
    // Length is 0 after the reset, so this text has as many characters as the buffer has bytes. At
    // a capacity of 24, say, 24 characters would need 25 bytes.
    std::string over(b.capacity - b.length, 'q');
    ASSERT_TRUE(StringBuilder_AppendFormat(&b, "%s", over.c_str()));
    EXPECT_EQ(std::string(b.text), over);
    EXPECT_GT(b.capacity, capacity);
    StringBuilder_Free(&b);
}

TEST(StringBuilderTest, SizesThatWouldWrapAreRefused) {
    StringBuilder b;
    StringBuilder_Init(&b);
    ASSERT_TRUE(StringBuilder_Append(&b, "keep"));
    char* before = b.text;
    // Sums on sizes this large wrap: 4 held characters plus SIZE_MAX is 3 in size_t, which would
    // seem to fit the present buffer.
    EXPECT_FALSE(StringBuilder_Reserve(&b, SIZE_MAX));
    EXPECT_FALSE(StringBuilder_Reserve(&b, SIZE_MAX - 2));
    EXPECT_EQ(StringBuilder_Ensure(&b, SIZE_MAX - 1), nullptr);
    // A refused request leaves the buffer, its text and its length untouched, so the builder stays
    // usable and still has to be freed.
    EXPECT_EQ(b.text, before);
    EXPECT_STREQ(b.text, "keep");
    EXPECT_EQ(b.length, 4u);
    StringBuilder_Free(&b);
}
