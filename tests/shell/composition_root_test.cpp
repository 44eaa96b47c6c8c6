// Start-up and shut-down of the global state through the composition root.
#include <gtest/gtest.h>

#include "platform/random.h"
#include "script/instance_map.h"
#include "script/object.h"
#include "script/script_state.h"
#include "shell/composition_root.h"

TEST(Globals, InitLeavesTheStartingState) {
    Random_Seed(1234);  // whatever ran before, start-up seeds with 0
    CompositionRoot_Start();
    uint32_t first = Random_Next();
    Random_Seed(0);
    EXPECT_EQ(first, Random_Next());
    EXPECT_EQ(g_Script.objects.ObjectTable.capacity, 128);
    EXPECT_EQ(g_Script.objects.ObjectTable.count, 0);
    ASSERT_NE(g_Script.objects.ObjectTable.objects, nullptr);
    for (int i = 0; i < 128; i++) EXPECT_EQ(g_Script.objects.ObjectTable.objects[i], nullptr);
    CompositionRoot_Shutdown();
}

TEST(Globals, ShutdownEmptiesTablesAndCanRunOnEmptyState) {
    CompositionRoot_Start();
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
