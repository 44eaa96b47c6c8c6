// The instance variables that reach layers: depth moves the instance's layer, layer reads only layers
// a script can name and puts the instance on the layer it names.
#include "layer_fixture.h"
#include "script/array.h"
#include "script/builtin_variables.h"
#include "script/script_fixtures.h"
#include "world/variables.h"

namespace {

using namespace layertest;

class LayerVariables : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        m_registered = Variable_BuiltIn_Find("layer") < 0;
        if (m_registered) Variable_BuiltIn_Init();
    }
    void TearDown() override {
        if (m_registered) Variable_BuiltIn_Free();
        LayerTest::TearDown();
    }
    bool m_registered = false;
    static bool Set(CInstance* self, const char* name, double value) {
        RValue v = scripttest::Real(value);
        bool ok = Variable_SetValue_Direct(self, Variable_BuiltIn_Find(name), ARRAY_NO_INDEX, &v);
        RValue_Free(&v);
        return ok;
    }
    static double Get(CInstance* self, const char* name) {
        RValue out{};
        EXPECT_TRUE(Variable_GetValue_Direct(self, Variable_BuiltIn_Find(name), ARRAY_NO_INDEX, &out)) << name;
        double value = out.val.real;
        RValue_Free(&out);
        return value;
    }
};

TEST_F(LayerVariables, DepthAndLayerKeepTheInstanceOnALayer) {
    CInstance* a = Make(10);
    EXPECT_EQ(Get(a, "layer"), -1) << "a layer made for a depth is hidden";
    int32_t dynamicId = a->layerId;

    ASSERT_TRUE(Set(a, "depth", 30));
    EXPECT_EQ(Layer_Find(m_live, dynamicId)->depth, 30) << "its only instance takes the layer along";

    RoomLayer* named = Layer_Create(m_live, 200);
    ASSERT_TRUE(Set(a, "layer", named->id));
    EXPECT_EQ(Get(a, "layer"), named->id);
    EXPECT_EQ(Layer_Find(m_live, dynamicId), nullptr) << "the emptied dynamic layer went";

    ASSERT_TRUE(Set(a, "layer", 12345));
    EXPECT_FALSE(a->onLayer);
    EXPECT_EQ(Get(a, "layer"), -1);
    EXPECT_EQ(named->elementCount, 0);

    // Set during a drawing pass, the layer changes at once. A depth change queued before it gives way: the
    // named layer, which the instance is alone on, keeps its depth when the pass ends.
    Layer_BeginDrawPass();
    ASSERT_TRUE(Set(a, "layer", named->id));
    EXPECT_TRUE(a->onLayer);
    EXPECT_EQ(Get(a, "layer"), named->id);
    RoomLayer* other = Layer_Create(m_live, 300);
    ASSERT_TRUE(Set(a, "depth", 77));
    ASSERT_TRUE(Set(a, "layer", other->id));
    Layer_EndDrawPass();
    EXPECT_EQ(a->layerId, other->id);
    EXPECT_EQ(other->depth, 300);
    // A depth change after the last move still follows when the pass ends.
    Layer_BeginDrawPass();
    ASSERT_TRUE(Set(a, "layer", named->id));
    ASSERT_TRUE(Set(a, "depth", 90));
    EXPECT_EQ(named->depth, 200);
    Layer_EndDrawPass();
    EXPECT_EQ(named->depth, 90);
}

}  // namespace
