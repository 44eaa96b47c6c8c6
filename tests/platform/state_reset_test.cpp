// The lower layers' one reset each: whatever a run left in the record, the reset gives the record of
// a fresh process (what start-up, relaunch and the tests rely on).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/game_paths.h"
#include "platform/permitted_paths.h"
#include "platform/platform_state.h"
#include "platform/random.h"
#include "port/clipboard.h"
#include "port/port_state.h"
#include "port/window_caption.h"

namespace {

// The first draws of a fresh process: seed 0 with the current tempering mask.
std::vector<uint32_t> FreshDraws() {
    Platform_ResetState();
    std::vector<uint32_t> draws;
    for (int i = 0; i < 20; i++) draws.push_back(Random_Next());
    return draws;
}

TEST(PlatformState, ResetGivesTheStateOfAFreshProcess) {
    const std::vector<uint32_t> fresh = FreshDraws();

    Random_Seed(77);
    Random_UseOldVersion(true);
    for (int i = 0; i < 5; i++) Random_Next();
    GamePaths_SetGameFile("/tmp/some game/data.win");
    GamePaths_SetGameName("Some Game", true);
    GamePaths_SetStartFolder("/tmp/some game/");
    FileWhitelist_Add(g_Platform.PermittedReadPaths, "/tmp/picked.txt", false);
    FileWhitelist_Add(g_Platform.PermittedWritePaths, "/tmp/picked", true);
    g_Platform.switches.headless = true;
    g_Platform.switches.sleepMargin = 3;
    g_Platform.overlaySwitches = 0x13;

    Platform_ResetState();

    std::vector<uint32_t> draws;
    for (int i = 0; i < 20; i++) draws.push_back(Random_Next());
    EXPECT_EQ(draws, fresh) << "the generator starts as seed 0 with the current mask";
    EXPECT_EQ(Random_GetSeed(), 0);
    EXPECT_STREQ(GetGameDirectory(), "");
    EXPECT_EQ(GamePaths_GetStartFolder(), nullptr);
    EXPECT_FALSE(FileWhitelist_Contains(g_Platform.PermittedReadPaths, "/tmp/picked.txt"));
    EXPECT_FALSE(FileWhitelist_Contains(g_Platform.PermittedWritePaths, "/tmp/picked/file"));
    EXPECT_FALSE(g_Platform.switches.headless);
    EXPECT_EQ(g_Platform.switches.sleepMargin, 10);
    EXPECT_EQ(g_Platform.overlaySwitches, 0u);
}

TEST(PortState, ResetForgetsTheCaptionAndTheLocalClipboard) {
    WindowCaption_Set("A caption");
    Clipboard_SetText("copied");  // no video here: the process-local clipboard
    ASSERT_TRUE(Clipboard_HasText());

    Port_ResetState();

    EXPECT_EQ(WindowCaption_Get(), "");
    EXPECT_FALSE(Clipboard_HasText());
    WindowCaption_Set("Again");  // the lock and the texts work after the reset
    EXPECT_EQ(WindowCaption_Get(), "Again");
    Port_ResetState();
}

}  // namespace
