// Start-up and shut-down of the global state.
#include <gtest/gtest.h>

#include "platform/globals.h"
#include "platform/random.h"
#include "script/object.h"
#include "world/instance_map.h"

TEST(Globals, InitLeavesTheStartingState) {
    Random_Seed(1234);  // whatever ran before, start-up seeds with 0
    Globals_Init();
    uint32_t first = Random_Next();
    Random_Seed(0);
    EXPECT_EQ(first, Random_Next());
    EXPECT_EQ(g_Script.objects.ObjectTable.capacity, 128);
    EXPECT_EQ(g_Script.objects.ObjectTable.count, 0);
    ASSERT_NE(g_Script.objects.ObjectTable.objects, nullptr);
    for (int i = 0; i < 128; i++) EXPECT_EQ(g_Script.objects.ObjectTable.objects[i], nullptr);
    Globals_Shutdown();
}

TEST(Globals, ShutdownEmptiesTablesAndCanRunOnEmptyState) {
    Globals_Init();
    KXObjectBase* object = KXObjectBase_Alloc(4, 0xFFFFFF);
    EXPECT_EQ(g_Script.objects.ObjectTable.count, 1);
    KXObjectBase_Free(object);
    Globals_Shutdown();
    EXPECT_EQ(g_Script.objects.ObjectTable.objects, nullptr);
    EXPECT_EQ(g_Script.objects.ObjectTable.capacity, 0);
    EXPECT_EQ(g_Script.objects.ObjectTable.count, 0);
    EXPECT_EQ(InstanceIdMap_Count(), 0);
    // A second run of the whole cycle on empty containers has no effect.
    Globals_Init();
    Globals_Shutdown();
}
