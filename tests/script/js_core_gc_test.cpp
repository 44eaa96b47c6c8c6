// The object layer's collector: what it keeps (objects held only by script arrays, closures' scope
// chains, ds containers, instances, the global object) and what it frees, over many collections.
#include "data/ds_gc_roots.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_stack.h"
#include "js_core_fixture.h"
#include "script/array.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/slots.h"
#include "script/vm.h"

namespace {

using namespace jstest;

class JsCoreGc : public JsCoreTest {
protected:
    void SetUp() override {
        JsCoreTest::SetUp();
        m_savedVisit = g_ScriptSlots.visitGcRoots;
        g_ScriptSlots.visitGcRoots = Ds_VisitValues;
        g_Script.js.clObject = JS_NewObject();  // a root the tests hang things from
    }
    void TearDown() override {
        g_ScriptSlots.visitGcRoots = m_savedVisit;
        JsCoreTest::TearDown();
    }

    // An object that carries its number, so a freed and reused object shows.
    static KXObjectBase* Tagged(double tag) {
        KXObjectBase* object = JS_NewObject();
        RValue v = Num(tag);
        JS_SetOwn(object, "tag", &v, kJsAttrAll);
        return object;
    }
    static double TagOf(KXObjectBase* object) {
        VariableNode* node = object->properties ? object->properties->FindByName("tag") : nullptr;
        return node && RValue_Kind(&node->value) == VALUE_REAL ? node->value.val.real : -1;
    }
    static void Root(const char* name, const RValue& value) { JS_SetOwn(g_Script.js.clObject, name, &value, kJsAttrAll); }

private:
    decltype(g_ScriptSlots.visitGcRoots) m_savedVisit = nullptr;
};

TEST_F(JsCoreGc, FreesWhatNothingReachesAndKeepsTheRest) {
    KXObjectBase* kept = Tagged(1);
    Root("kept", Obj(kept));
    // Two objects that refer to each other and to nothing else are both freed.
    KXObjectBase* a = Tagged(2);
    KXObjectBase* b = Tagged(3);
    JS_SetOwn(a, "other", &(const RValue&)Obj(b), kJsAttrAll);
    JS_SetOwn(b, "other", &(const RValue&)Obj(a), kJsAttrAll);
    int32_t ai = a->tableIndex, bi = b->tableIndex;
    EXPECT_TRUE(VM_GarbageCollect(a)) << "the asking form tells without freeing";
    EXPECT_EQ(g_Script.objects.ObjectTable.objects[ai], a);
    EXPECT_FALSE(VM_GarbageCollect(kept));
    EXPECT_GE(JS_Collect(), 2);
    EXPECT_EQ(g_Script.objects.ObjectTable.objects[ai], nullptr);
    EXPECT_EQ(g_Script.objects.ObjectTable.objects[bi], nullptr);
    EXPECT_EQ(TagOf(kept), 1);
    // With the object layer off nothing happens.
    g_Script.objects.objectLayerOn = false;
    uint32_t generation = g_Script.objects.collectGeneration;
    EXPECT_FALSE(VM_GarbageCollect(nullptr));
    EXPECT_EQ(g_Script.objects.collectGeneration, generation);
    g_Script.objects.objectLayerOn = true;
}

TEST_F(JsCoreGc, TenThousandCollectionsKeepEveryHeldObject) {
    // Objects held only by: a script array in a property, the locals of a closure's scope chain, the
    // element storage of an array object, an accessor pair, a ds map, and an instance in the id map.
    RValue scriptArray = JsUndefined();
    RValue arrayHolder = Obj(JS_NewObject());
    for (int i = 0; i < 4; i++) {
        RValue element = Obj(Tagged(100 + i));
        Array_SetElement(&scriptArray, &element, Array_PackIndex(i % 2, i));
    }
    JS_SetOwn(arrayHolder.val.object, "array", &scriptArray, kJsAttrAll);
    RValue_Free(&scriptArray);
    Root("arrayHolder", arrayHolder);

    KXObjectBase* outerLocals = VM_CreateLocals(4);
    KXObjectBase* innerLocals = VM_CreateLocals(4);
    innerLocals->outerScope = outerLocals;
    RValue* outerSlot = outerLocals->GetSlot(3);
    *outerSlot = Obj(Tagged(200));
    RValue* innerSlot = innerLocals->GetSlot(2);
    *innerSlot = Obj(Tagged(201));
    KXObjectBase* closure = JS_NewObject();
    JS_SetOwn(closure, "[[Scope]]", &(const RValue&)Obj(innerLocals), 0);
    Root("closure", Obj(closure));

    KXObjectBase* array = JS_NewArray(0);
    RValue element = Obj(Tagged(300));
    JS_ArrayStorage_Put(JS_ArrayStorage(array), 5, &element);
    Root("array", Obj(array));

    RValue getterDescriptor;
    JS_CreateBuiltinAccessor(&getterDescriptor, [](CInstance*, int32_t, RValue* out) {
        RValue_InitReal(out, 1);
        return true;
    }, nullptr);
    Root("pair", getterDescriptor);
    KXObjectBase* getterFunction = getterDescriptor.val.object->GetSlot(0)->val.object;

    auto* map = new CDS_Map(16);
    int32_t mapId = DsMap_NewSlot(map);
    RValue key = Str("k");
    RValue mapped = Obj(Tagged(400));
    map->Add(&key, &mapped);
    RValue objectKey = Obj(Tagged(401));
    RValue one = Num(1);
    map->Add(&objectKey, &one);
    JS_Release(&key);

    int32_t stackId = DsStack_Create();
    RValue stacked = Obj(Tagged(402));
    DsStack_FromIndex(stackId)->Push(&stacked);

    auto* instance = new CInstance(0, 0, 987654, -1, false);
    InstanceIdMap_Add(instance);
    RValue* instanceSlot = instance->GetSlot(0);
    *instanceSlot = Obj(Tagged(500));

    std::vector<std::pair<KXObjectBase*, double>> held = {
        {outerSlot->val.object, 200}, {innerSlot->val.object, 201}, {element.val.object, 300},
        {mapped.val.object, 400}, {objectKey.val.object, 401}, {stacked.val.object, 402},
        {instanceSlot->val.object, 500}};
    for (int i = 0; i < 4; i++) {
        RValue got = JsUndefined();
        Array_GetElement(&got, &arrayHolder.val.object->properties->FindByName("array")->value, Array_PackIndex(i % 2, i));
        held.push_back({got.val.object, 100.0 + i});
        RValue_Free(&got);
    }

    int32_t freedTotal = 0;
    for (int step = 0; step < 10000; step++) {
        // Garbage of every shape each step: plain objects, a cycle, an array with elements, a function.
        KXObjectBase* x = Tagged(-step);
        KXObjectBase* y = JS_NewObjectWithPrototype(x, "Object");
        JS_SetOwn(x, "back", &(const RValue&)Obj(y), kJsAttrAll);
        KXObjectBase* garbageArray = JS_NewArray(2);
        RValue inner = Obj(JS_NewObject());
        JS_ArrayStorage_Put(JS_ArrayStorage(garbageArray), 0, &inner);
        JS_CreateFunctionObject(nullptr, 0, false);
        freedTotal += JS_Collect();
        if (step % 1000 == 999) {
            for (auto& [object, tag] : held) ASSERT_EQ(TagOf(object), tag) << "step " << step;
            EXPECT_EQ(std::string(JS_GetClass(getterFunction)), "Function");
        }
    }
    EXPECT_GE(freedTotal, 10000 * 7) << "each step's garbage was freed";
    for (auto& [object, tag] : held) EXPECT_EQ(TagOf(object), tag);

    // Let go of the holders: everything they held goes at the next collection.
    InstanceIdMap_Remove(instance);
    delete instance;
    Ds_Destroy(DS_TYPE_MAP, mapId);
    Ds_Destroy(DS_TYPE_STACK, stackId);
    int32_t freed = JS_Collect();
    EXPECT_GE(freed, 4);
}

}  // namespace
