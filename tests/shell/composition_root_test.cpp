// Start-up and shut-down of the global state through the composition root.
#include <gtest/gtest.h>

#include "data/async_requests.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "data/game_file.h"
#include "services/debugger_output.h"
#include "platform/memory.h"
#include "platform/permitted_paths.h"
#include "platform/platform_state.h"
#include "platform/random.h"
#include "script/instance_map.h"
#include "script/object.h"
#include "script/script_state.h"
#include "services/services_state.h"
#include "shell/composition_root.h"
#include "script/game_constants.h"
#include "shell/shell_state.h"
#include "world/object_type.h"
#include "assets/particle_effects.h"
#include "assets/slots.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "world/resource_lookup.h"
#include "world/room.h"
#include "world/world_state.h"

TEST(Globals, InitLeavesTheStartingState) {
    Random_Seed(1234);  // whatever ran before, start-up seeds with 0
    CompositionRoot_Start();
    // The seed is checked through the generator's output: the first number after start-up must
    // equal the first one after Random_Seed(0). Start-up may therefore draw no number of its own
    // after seeding, or the two sequences would be one step apart.
    uint32_t first = Random_Next();
    Random_Seed(0);
    EXPECT_EQ(first, Random_Next());
    EXPECT_EQ(g_Script.objects.ObjectTable.capacity, 128);
    EXPECT_EQ(g_Script.objects.ObjectTable.count, 0);
    // The assert ends the test on a null table, because the loop below reads all 128 slots through
    // this pointer.
    ASSERT_NE(g_Script.objects.ObjectTable.objects, nullptr);
    for (int i = 0; i < 128; i++) EXPECT_EQ(g_Script.objects.ObjectTable.objects[i], nullptr);
    CompositionRoot_Shutdown();
}

TEST(Globals, ShutdownEmptiesTablesAndCanRunOnEmptyState) {
    CompositionRoot_Start();
    // The object raises the table's count to 1 and is freed before shut-down, so the checks below
    // look at the release of the table itself and not at a leftover entry.
    KXObjectBase* object = KXObjectBase_Alloc(4, 0xFFFFFF);
    EXPECT_EQ(g_Script.objects.ObjectTable.count, 1);
    KXObjectBase_Free(object);
    CompositionRoot_Shutdown();
    EXPECT_EQ(g_Script.objects.ObjectTable.objects, nullptr);
    EXPECT_EQ(g_Script.objects.ObjectTable.capacity, 0);
    EXPECT_EQ(g_Script.objects.ObjectTable.count, 0);
    EXPECT_EQ(InstanceIdMap_Count(), 0);
    // A second run of the whole cycle on empty containers has no effect.
    CompositionRoot_Start();
    CompositionRoot_Shutdown();
}

// A relaunch goes through Shutdown and Start again: whatever the last run left in a record must be
// gone, while the command-line switches hold.
TEST(Globals, ShutdownPutsEveryRecordBackToItsStart) {
    // Shut-down keeps the switches, so this test has to put the old value back itself; otherwise
    // later tests would run with headless set.
    bool headless = g_Platform.switches.headless;
    CompositionRoot_Start();
    g_Platform.switches.headless = true;
    FileWhitelist_Add(g_Platform.PermittedReadPaths, "/tmp/picked.txt", false);
    ASSERT_TRUE(FileWhitelist_Contains(g_Platform.PermittedReadPaths, "/tmp/picked.txt"));
    // Each value from here on differs from the starting one checked after shut-down, for example
    // -100 against -1, so a record that was skipped shows up.
    g_Script.run.PendingRoom = -100;
    g_Script.run.debugStepMode = 1;
    g_Script.values.Math_Epsilon = 0.5;
    int32_t stack = DsStack_Create();
    ASSERT_TRUE(Ds_Exists(stack, DS_TYPE_STACK));
    ObjectTypeTable_Insert(3, new CObject(3));
    Sprite_Store(4, new CSprite(), "spr_left");
    g_World.room.eventPassCounter = 9;
    // A null entry is enough, as only the list's count is looked at afterwards.
    PtrList_AddUnique(&g_World.room.depthChangeList, nullptr);
    g_Services.external.callsSwitchedOff = true;
    Options_AddConstant("left", "over");
    GameFile_LoadError("left over");
    // The block comes from CL_ALLOC and its bytes are left unset: the test looks only at the base
    // and size of the image, never at its content. The test does not free the block.
    GameFile_SetImage(static_cast<uint8_t*>(CL_ALLOC(16)), 16);
    Async_PostEventMap(DsMap_Create(), 75);
    Debugger_AppendConsoleOutput("left over");

    CompositionRoot_Shutdown();

    EXPECT_EQ(g_Script.run.PendingRoom, -1);
    EXPECT_EQ(g_Script.run.debugStepMode, -1);
    EXPECT_EQ(g_Script.values.Math_Epsilon, 0.00001);
    // The index from before the shut-down is kept on purpose: it must no longer name a stack.
    EXPECT_FALSE(Ds_Exists(stack, DS_TYPE_STACK));
    EXPECT_EQ(ObjectTypeTable_Find(3), nullptr);
    EXPECT_EQ(Sprite_Find("spr_left"), -1);
    EXPECT_EQ(g_World.room.eventPassCounter, 0);
    EXPECT_EQ(g_World.room.depthChangeList.count, 0);
    EXPECT_FALSE(g_Services.external.callsSwitchedOff);
    EXPECT_EQ(Options_ConstantCount(), 0);
    EXPECT_FALSE(GameFile_HasLoadError());
    EXPECT_EQ(GameFile_Base(), nullptr);
    EXPECT_EQ(GameFile_Size(), 0u);
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_EQ(Async_NextRequestId(), 0);
    EXPECT_EQ(Debugger_TakeConsoleOutput(), "");
    EXPECT_FALSE(FileWhitelist_Contains(g_Platform.PermittedReadPaths, "/tmp/picked.txt"));
    EXPECT_TRUE(g_Platform.switches.headless) << "the command line holds for the process";
    g_Platform.switches.headless = headless;
}

TEST(CompositionRootSlots, ANewImageForgetsWhatTheShellAndScriptReadFromTheOldOne) {
    CompositionRoot_Install();
    GameFile_SetImage(static_cast<uint8_t*>(CL_ALLOC(16)), 16);
    // These fields are set after the image is in place, so GameFile_Free is the only call between
    // them and the checks. Only the install has run, not the full start, and that is enough for
    // freeing an image in the data layer to reach the shell's and the script's records.
    g_Shell.datafile.generalInfo.gameId = 77;
    g_Script.objects.objectLayerOn = true;
    g_Script.variables.newLayout = true;
    GameFile_Free();
    EXPECT_EQ(g_Shell.datafile.generalInfo.gameId, 0u);
    EXPECT_FALSE(g_Script.objects.objectLayerOn);
    EXPECT_FALSE(g_Script.variables.newLayout);
}

TEST(CompositionRootSlots, EffectsReadTheCurrentRoomAndTheMeasuredFrameRate) {
    CompositionRoot_Install();
    EffectRoomInfo info;
    // With no current room the slot must leave the caller's structure as it was constructed, so
    // its 30 survives.
    g_AssetsSlots.effectRoom(&info);
    EXPECT_EQ(info.speed, 30) << "without a room the defaults stay";
    CRoom room;
    room.speed = 60;
    room.width = 321;
    room.height = 123;
    // The world gets the address of a local variable, so it must be cleared again before the test
    // returns.
    g_World.room.current = &room;
    g_World.variables.fps = 40;
    g_AssetsSlots.effectRoom(&info);
    EXPECT_EQ(info.speed, 60);
    EXPECT_EQ(info.fps, 40);
    EXPECT_EQ(info.width, 321);
    EXPECT_EQ(info.height, 123);
    // 0.75 is 30 / 40, with the measured rate of 40; the room's own speed of 60 would make that
    // ratio 0.5.
    EXPECT_FLOAT_EQ(Effect_SpeedFactor(), 0.75f);
    g_World.room.current = nullptr;
    g_World.variables.fps = 0;
    // The installed slots are global and outlive the test, so they are emptied here along with the
    // room and the rate.
    g_AssetsSlots = AssetsSlots{};
}
