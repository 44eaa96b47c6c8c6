// Script objects: the Robin Hood slot map, new slot values, named properties and their adds, the
// extensible test, the object table and the free-object pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "platform/memory.h"
#include "script/array.h"
#include "script_fixtures.h"
#include "variables_fixtures.h"

using namespace scripttest;

namespace {

// Fixture for the tests below, adding nothing to ScriptStateTest. The tests work on the one global
// script state and change it directly, so each frees the objects it makes, and checks on shared
// pools either compare with a count taken first or follow the exact object or slot just given
// back.
class ObjectSlots : public ScriptStateTest {};

// Walks the map by position, where n counts the entries in use from 0 to count - 1 and is not a
// key. The result is a set, so an entry met twice in place of another leaves the set short and a
// comparison with the expected keys fails.
std::set<int32_t> LiveKeys(const SlotMap& map) {
    std::set<int32_t> keys;
    for (int32_t n = 0; n < map.count; n++) {
        int32_t key;
        EXPECT_NE(map.GetEntry(n, &key), nullptr);
        keys.insert(key);
    }
    return keys;
}

}  // namespace

// The map may hold one key more than its threshold: at size 8 the threshold is 6, the seventh key
// still fits, and the eighth doubles the size to 16. The object is made with 4 slots, yet ids up
// to 7 work, so the slot count does not bound the ids.
TEST_F(ObjectSlots, FirstSlotMakesAnEightEntryMapAndTheEighthKeyGrowsIt) {
    KXObjectBase* object = KXObjectBase_Alloc(4, VALUE_UNSET);
    // No map exists until the first GetSlot, whatever slot count was asked for.
    EXPECT_EQ(object->slotMap, nullptr);
    RValue* slots[8];
    for (int32_t id = 0; id < 7; id++) {
        // Pointers are kept across the growth below. They stay valid because the map stores
        // pointers to pooled values, so growing moves the pointers and not the values.
        slots[id] = object->GetSlot(id);
        slots[id]->val.real = id * 10.0;
        slots[id]->kind = VALUE_REAL;
    }
    ASSERT_NE(object->slotMap, nullptr);
    EXPECT_EQ(object->slotMap->size, 8);
    EXPECT_EQ(object->slotMap->count, 7);
    EXPECT_EQ(object->slotMap->threshold, 6);

    slots[7] = object->GetSlot(7);
    EXPECT_EQ(object->slotMap->size, 16);
    EXPECT_EQ(object->slotMap->count, 8);
    EXPECT_EQ(object->slotMap->threshold, 12);
    for (int32_t id = 0; id < 7; id++) {
        EXPECT_EQ(object->GetSlot(id), slots[id]) << id;  // the same pooled value, re-inserted
        EXPECT_EQ(object->GetSlot(id)->val.real, id * 10.0);
    }
    int32_t key;
    // Eight keys fill positions 0 to 7, so 8 is the first position past the end. Both ends of the
    // range must give null instead of reading outside the map.
    EXPECT_EQ(object->slotMap->GetEntry(8, &key), nullptr);
    EXPECT_EQ(object->slotMap->GetEntry(-1, &key), nullptr);
    KXObjectBase_Free(object);
}

// The product is cut down, not rounded: 16 * 0.8 is 12.8 and gives 12, 32 * 0.8 is 25.6 and gives
// 25.
TEST_F(ObjectSlots, ThresholdIsSinglePrecisionEightTenthsOfTheSize) {
    // size: 8 16 32 64 128 -> 6 12 25 51 102
    const std::pair<int32_t, int32_t> expected[] = {{8, 6}, {16, 12}, {32, 25}, {64, 51}, {128, 102}};
    SlotMap map;
    // Runs on from one size to the next, so no key is inserted twice and each insert adds an entry
    // that brings the next growth closer.
    int32_t key = 0;
    for (auto [size, threshold] : expected) {
        while (map.size < size) map.Insert(key++, nullptr);
        EXPECT_EQ(map.size, size);
        EXPECT_EQ(map.threshold, threshold) << size;
    }
}

TEST_F(ObjectSlots, ManyKeysInAnyOrderAreAllFound) {
    // Includes the keys whose plain hash would be 0 (-1 and INT32_MAX) and keys 2^31 apart, which share
    // a hash.
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < 2000; i++) keys.push_back(i * 7 - 3000);
    // 5 - INT32_MAX - 1 is 5 - 2^31, or -2147483643, written so that no step leaves the int32
    // range; adding 2^31 to 5 would overflow. The run above covers -3000 to 10993 in steps of 7,
    // so the two keys at 100000 and -100000 lie well outside it.
    keys.insert(keys.end(), {-1, INT32_MAX, INT32_MIN, 5, 5 - INT32_MAX - 1, 100000, -100000});
    std::sort(keys.begin(), keys.end());
    // std::unique drops only neighbouring equals, hence the sort before it. A repeated key would
    // make keys.size() larger than the map's count, as the map holds a key once.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // The fixed seed gives the same sequence of random numbers in each run, so a failing order can
    // be repeated.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));

    KXObjectBase* object = KXObjectBase_Alloc(0, VALUE_UNSET);
    // Each value is its own key, so a lookup that lands on another key's entry shows up as a wrong
    // number. A double holds every int32 exactly, which makes the equality checks below sound.
    for (int32_t key : keys) RValue_InitReal(object->GetSlot(key), key);
    EXPECT_EQ(object->slotMap->count, static_cast<int32_t>(keys.size()));
    for (int32_t key : keys) {
        RValue* slot = object->slotMap->FindValue(key);
        ASSERT_NE(slot, nullptr) << key;
        EXPECT_EQ(slot->val.real, key);
    }
    EXPECT_EQ(LiveKeys(*object->slotMap), std::set<int32_t>(keys.begin(), keys.end()));
    // 6 is absent because 7 * i - 3000 = 6 would need 3006 to be a multiple of 7. FindValue
    // reports a missing key with null, where GetSlot would make the slot.
    EXPECT_EQ(object->slotMap->FindValue(6), nullptr);
    KXObjectBase_Free(object);
}

TEST_F(ObjectSlots, NewSlotTakesTheObjectsInitialKind) {
    KXObjectBase* plain = KXObjectBase_Alloc(2, VALUE_UNSET);
    KXObjectBase* arguments = KXObjectBase_Alloc(2, VALUE_UNDEFINED);
    RValue* a = plain->GetSlot(0);
    RValue* b = arguments->GetSlot(0);
    EXPECT_EQ(a->kind, VALUE_UNSET);
    EXPECT_EQ(b->kind, VALUE_UNDEFINED);
    // The whole 64-bit payload must be zero whatever the kind, since a pooled slot may have
    // carried another value before.
    EXPECT_EQ(a->val.int64, 0);
    EXPECT_EQ(a->flags, 0u);
    KXObjectBase_Free(plain);
    KXObjectBase_Free(arguments);
}

// The two name lists are separate: the global object looks names up among the globals, a plain
// object among the instance variables. A name found there leads to the slot with its index, as
// "lives" does to slot 1; one not found becomes a named property.
TEST_F(ObjectSlots, FindSlotByNameUsesNumberedSlotsForKnownNames) {
    LoadNames({"score", "lives"}, {"hp", "speed_x"});
    MakeGlobalObject();
    RValue* score = g_Script.globals.GlobalObject->FindSlotByName("lives");
    EXPECT_EQ(score, g_Script.globals.GlobalObject->GetSlot(1));
    RValue* unknown = g_Script.globals.GlobalObject->FindSlotByName("hp");  // an instance name is not a global's slot
    ASSERT_NE(g_Script.globals.GlobalObject->properties, nullptr);
    // FindSlotByName returns the address of the value inside the property node, not a copy, so a
    // caller can write through it.
    EXPECT_EQ(&g_Script.globals.GlobalObject->properties->FindByName("hp")->value, unknown);
    EXPECT_EQ(g_Script.globals.GlobalObject->FindSlotByName("hp"), unknown);  // found again, not made twice
    // Counts only "hp": looking up "lives" went to a numbered slot and left no property behind.
    EXPECT_EQ(g_Script.globals.GlobalObject->properties->count, 1);

    KXObjectBase* plain = KXObjectBase_Alloc(g_Script.variables.instanceVariableCount, VALUE_UNSET);
    EXPECT_EQ(plain->FindSlotByName("speed_x"), plain->GetSlot(1));
    KXObjectBase_Free(plain);
}

TEST_F(ObjectSlots, NamedPropertyAddsStoreTheirKindAndFlags) {
    // Switched on by each test here that adds named properties.
    g_Script.objects.objectLayerOn = true;
    KXObjectBase* object = KXObjectBase_Alloc(0, VALUE_UNSET);
    KXObjectBase* other = KXObjectBase_Alloc(0, VALUE_UNSET);
    int marker = 0;
    RValue text = String("shared");
    object->AddBool("b", true, 1);
    object->AddInt("i", -7, 2);
    object->AddReal("r", 2.5, 3);
    // A value above 32 bits, so that passing it through an int32 on the way would be noticed.
    object->AddInt64("l", INT64_C(1) << 40, 4);
    object->AddText("t", "hello", 5);
    object->AddPointer("p", &marker, 6);
    object->AddNull("n", 7);
    object->Add("o", other, 0);
    object->AddValue("v", &text, 1);

    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t flags;
    } cases[] = {{"b", VALUE_REAL, 1},  {"i", VALUE_REAL, 2}, {"r", VALUE_REAL, 3},   {"l", VALUE_INT64, 4}, {"t", VALUE_STRING, 5},
                 {"p", VALUE_PTR, 6},   {"n", VALUE_NULL, 7}, {"o", VALUE_OBJECT, 0}, {"v", VALUE_STRING, 1}};
    for (const Case& c : cases) {
        VariableNode* node = object->properties->FindByName(c.name);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->value.kind, c.kind) << c.name;
        EXPECT_EQ(node->value.flags, c.flags) << c.name;
    }
    EXPECT_EQ(object->properties->FindByName("b")->value.val.real, 1.0);  // a real, not a bool
    EXPECT_EQ(object->properties->FindByName("i")->value.val.real, -7.0);
    EXPECT_EQ(object->properties->FindByName("l")->value.val.int64, INT64_C(1) << 40);
    EXPECT_STREQ(RValue_GetCString(&object->properties->FindByName("t")->value), "hello");
    EXPECT_EQ(object->properties->FindByName("p")->value.val.pointer, &marker);
    EXPECT_EQ(object->properties->FindByName("o")->value.val.object, other);
    EXPECT_EQ(object->properties->FindByName("v")->value.val.string, text.val.string);
    // The property and text share one string, which now has two holders; AddValue took a reference
    // and copied no characters.
    EXPECT_EQ(text.val.string->refCount, 2);

    // Replacing a value releases the old one.
    object->AddReal("v", 1.0, 7);
    EXPECT_EQ(text.val.string->refCount, 1);
    // Nine names were added, and the tenth add reused the node of "v", so the count stays at nine.
    EXPECT_EQ(object->properties->count, 9);
    RValue_Free(&text);
    KXObjectBase_Free(object);
    // Freeing object did not free other, although the property "o" pointed to it, so it needs its
    // own call.
    KXObjectBase_Free(other);
}

TEST_F(ObjectSlots, ExtensibleFollowsThePrototypeChain) {
    g_Script.objects.objectLayerOn = true;
    KXObjectBase* prototype = KXObjectBase_Alloc(0, VALUE_UNSET);
    KXObjectBase* object = KXObjectBase_Alloc(0, VALUE_UNSET);
    EXPECT_TRUE(object->IsExtensible());  // no [[Extensible]] anywhere

    // The prototype is itself a named property, and IsExtensible follows it when the object has no
    // [[Extensible]] of its own.
    object->Add("[[Prototype]]", prototype, 0);
    prototype->AddBool("[[Extensible]]", false, 0);
    EXPECT_FALSE(object->IsExtensible());  // inherited
    object->AddReal("x", 1.0, 7);          // not extensible: nothing happens
    EXPECT_EQ(object->properties->FindByName("x"), nullptr);

    KXObjectBase* own = KXObjectBase_Alloc(0, VALUE_UNSET);
    // NaN compares unequal to 0, so it counts as extensible. AddBool stores false as the real 0.0,
    // which is equal to 0 and refuses.
    own->AddReal("[[Extensible]]", std::nan(""), 0);
    EXPECT_TRUE(own->IsExtensible());  // only a value equal to 0 refuses
    // This change still goes through because own is extensible at the time of the call.
    own->AddBool("[[Extensible]]", false, 0);
    EXPECT_FALSE(own->IsExtensible());
    for (KXObjectBase* o : {prototype, object, own}) KXObjectBase_Free(o);
}

TEST_F(ObjectSlots, ValueSlotsComeBackLatestFirstAndNeverTwiceAtOnce) {
    // Rounds of takes and give-backs (by index into what the round took), one of them past a whole chunk of
    // slots: a take hands out the latest slot given back while there is one, cleared, and no slot is ever
    // handed out while it is still held.
    struct Round {
        int take;
        std::vector<int> giveBack;
    };
    // For example, the first round gives back its slots 1 and 3, so the second round must receive
    // 3, then 1, and only then two slots from elsewhere. The round of 70000 starts with the three
    // slots the second round gave back, and the fourth round with 40000, 69999 and 9, in that
    // order.
    const Round rounds[] = {{5, {1, 3}}, {4, {0, 2, 3}}, {70000, {9, 69999, 40000}}, {6, {}}, {3, {0, 1, 2}}};
    std::vector<RValue*> given;  // given back and not taken again, latest last
    std::set<RValue*> held;
    for (const Round& round : rounds) {
        std::vector<RValue*> taken;
        for (int i = 0; i < round.take; ++i) {
            RValue* slot = ValuePool::Take(true);
            ASSERT_EQ(slot->kind, VALUE_REAL);
            ASSERT_EQ(slot->val.real, 0.0);
            // With nothing given back by this test there is no expected slot, so the order is left
            // unchecked; the check that the slot is not held still applies.
            if (!given.empty()) {
                ASSERT_EQ(slot, given.back()) << "take " << i;
                given.pop_back();
            }
            ASSERT_TRUE(held.insert(slot).second) << "take " << i << " handed out a slot still held";
            // Adding 1 keeps even the first value away from 0, so a reused slot that reads 0.0
            // must have been cleared by the pool.
            slot->val.real = i + 1.0;
            taken.push_back(slot);
        }
        for (int index : round.giveBack) {
            RValue* slot = taken[static_cast<size_t>(index)];
            ASSERT_TRUE(ValuePool::GiveBack(slot));
            held.erase(slot);
            given.push_back(slot);
        }
    }
    // Returns what the rounds kept, so the test leaves no slots in use.
    for (RValue* slot : held) ValuePool::GiveBack(slot);
}

TEST_F(ObjectSlots, FreedPlainObjectIsReusedLastInFirstOutWithItsValuesReleased) {
    g_Script.objects.objectLayerOn = true;
    // Other users of the pool may hold slots already, so the checks compare with this count and
    // not with zero.
    int32_t usedBefore = ValuePool::UsedCount();
    KXObjectBase* a = KXObjectBase_Alloc(3, VALUE_UNSET);
    KXObjectBase* b = KXObjectBase_Alloc(3, VALUE_UNSET);
    RValue text = String("kept by the slot");
    RValue_Copy(a->GetSlot(0), &text);
    a->AddText("name", "a", 7);
    a->outerScope = b;
    // Saved now because freeing resets the object's own index to -1.
    int32_t indexA = a->tableIndex;
    // Only GetSlot(0) took a pool slot: asking for 3 slots reserves none, and the property "name"
    // keeps its value in its own node.
    EXPECT_EQ(ValuePool::UsedCount(), usedBefore + 1);

    KXObjectBase_Free(a);
    EXPECT_EQ(text.val.string->refCount, 1);  // the slot's reference was dropped
    EXPECT_EQ(ValuePool::UsedCount(), usedBefore);
    // Reading a after it was freed works because a freed plain object is kept for reuse and its
    // memory is not returned.
    EXPECT_EQ(a->tableIndex, -1);
    EXPECT_EQ(g_Script.objects.ObjectTable.objects[indexA], nullptr);
    KXObjectBase_Free(b);

    KXObjectBase* again = KXObjectBase_Alloc(5, VALUE_UNSET);
    EXPECT_EQ(again, b);  // last freed, first reused
    KXObjectBase* next = KXObjectBase_Alloc(2, VALUE_UNSET);
    EXPECT_EQ(next, a);
    EXPECT_EQ(next->slotMap, nullptr);
    EXPECT_EQ(next->outerScope, nullptr);
    EXPECT_EQ(next->properties->count, 0);
    EXPECT_EQ(next->slotCount, 2);
    // Capacity never shrinks on reuse: a was made for 3 slots and keeps that room although 2 are
    // asked for now. The other object also had room for 3 and had to grow to 5.
    EXPECT_EQ(next->capacity, 3);
    EXPECT_EQ(again->capacity, 5);
    EXPECT_NE(next->tableIndex, -1);
    EXPECT_EQ(g_Script.objects.ObjectTable.objects[next->tableIndex], next);
    RValue_Free(&text);
    KXObjectBase_Free(again);
    KXObjectBase_Free(next);
}

TEST_F(ObjectSlots, ReuseWithMoreSlotsGrowsTheValueArray) {
    KXObjectBase* object = KXObjectBase_Alloc(2, VALUE_UNSET);
    // Two entries, to match the capacity the object was made with.
    object->values = static_cast<RValue*>(CL_CALLOC(2 * sizeof(RValue)));
    object->values[1] = String("element");
    KXObjectBase_Free(object);
    // Freeing releases each element but keeps the array with the object, which is why the entry
    // can still be read here.
    EXPECT_EQ(object->values[1].kind, VALUE_UNDEFINED);

    KXObjectBase* reused = KXObjectBase_Alloc(40, VALUE_INT32);
    // An assertion that ends the test, since the checks below mean something only for the object
    // that still owns the two-entry array.
    ASSERT_EQ(reused, object);
    EXPECT_EQ(reused->capacity, 40);
    // Entry 39 lies far past the old array, so growing the capacity number alone would write
    // outside the block. Each entry, old or new, must take the initial kind.
    for (int32_t i = 0; i < 40; i++) EXPECT_EQ(reused->values[i].kind, VALUE_INT32) << i;  // in bounds
    KXObjectBase_Free(reused);
}

// Growth adds half the capacity, and only when no entry is left: 128 objects fill the table
// exactly, the 129th makes it 128 + 64 = 192, and the 193rd makes it 192 + 96 = 288.
TEST_F(ObjectSlots, ObjectTableGrowsByHalfAndReusesFreedEntries) {
    std::vector<KXObjectBase*> objects;
    for (int32_t i = 0; i < 128; i++) objects.push_back(KXObjectBase_Alloc(0, VALUE_UNSET));
    EXPECT_EQ(g_Script.objects.ObjectTable.capacity, 128);
    objects.push_back(KXObjectBase_Alloc(0, VALUE_UNSET));
    EXPECT_EQ(g_Script.objects.ObjectTable.capacity, 192);
    while (objects.size() < 193) objects.push_back(KXObjectBase_Alloc(0, VALUE_UNSET));
    EXPECT_EQ(g_Script.objects.ObjectTable.capacity, 288);
    EXPECT_EQ(g_Script.objects.ObjectTable.count, 193);

    int32_t freed = objects[17]->tableIndex;
    KXObjectBase_Free(objects[17]);
    EXPECT_EQ(g_Script.objects.ObjectTable.count, 192);
    objects[17] = KXObjectBase_Alloc(0, VALUE_UNSET);
    EXPECT_EQ(objects[17]->tableIndex, freed);  // the search starts at the freed entry

    // Two objects sharing an index would leave this set smaller than the list of objects.
    std::set<int32_t> indices;
    for (KXObjectBase* object : objects) {
        EXPECT_EQ(g_Script.objects.ObjectTable.objects[object->tableIndex], object);
        indices.insert(object->tableIndex);
    }
    EXPECT_EQ(indices.size(), objects.size());
    for (KXObjectBase* object : objects) KXObjectBase_Free(object);
    EXPECT_EQ(g_Script.objects.ObjectTable.count, 0);
}

// Objects held by a slot or a named property are marked, and so is the target of a reference in a
// slot. The target of a reference in a property and an object inside an array are not.
TEST_F(ObjectSlots, MarkFollowsObjectValuesAndReferencesOnly) {
    g_Script.objects.objectLayerOn = true;
    KXObjectBase* root = KXObjectBase_Alloc(0, VALUE_UNSET);
    KXObjectBase* bySlot = KXObjectBase_Alloc(0, VALUE_UNSET);
    KXObjectBase* byReference = KXObjectBase_Alloc(0, VALUE_UNSET);
    KXObjectBase* byProperty = KXObjectBase_Alloc(0, VALUE_UNSET);
    KXObjectBase* referenceInProperty = KXObjectBase_Alloc(0, VALUE_UNSET);
    KXObjectBase* inArray = KXObjectBase_Alloc(0, VALUE_UNSET);

    RValue_InitObject(root->GetSlot(0), bySlot);
    RValue* reference = root->GetSlot(1);
    // The reference is built by hand: an object pointer under the kind VALUE_ACCESSOR.
    reference->val.object = byReference;
    reference->kind = VALUE_ACCESSOR;
    root->Add("prop", byProperty, 7);
    RValue accessor;
    RValue_SetUndefined(&accessor);
    accessor.val.object = referenceInProperty;
    accessor.kind = VALUE_ACCESSOR;
    root->AddValue("ref", &accessor, 7);
    RValue object = Undefined();
    RValue_InitObject(&object, inArray);
    RValue* array = root->GetSlot(2);
    RValue_SetUndefined(array);
    Array_SetElement(array, &object, 0);
    // Without a stop at objects already visited, the walk would circle between root and bySlot for
    // ever.
    RValue_InitObject(bySlot->GetSlot(0), root);  // a cycle back to the root

    // Mark stamps objects with the current generation, so it is advanced first to tell this walk's
    // stamp from an older one.
    g_Script.objects.collectGeneration++;
    // One byte for each table entry, indexed by tableIndex. It is sized after the last allocation,
    // because another object could make the table grow past it.
    std::vector<uint8_t> marks(g_Script.objects.ObjectTable.capacity, 0);
    root->Mark(marks.data(), g_Script.objects.ObjectTable.capacity);
    for (KXObjectBase* reached : {root, bySlot, byReference, byProperty}) EXPECT_EQ(marks[reached->tableIndex], 1);
    for (KXObjectBase* skipped : {referenceInProperty, inArray}) EXPECT_EQ(marks[skipped->tableIndex], 0);
    EXPECT_EQ(root->mark, g_Script.objects.collectGeneration);
    for (KXObjectBase* o : {root, bySlot, byReference, byProperty, referenceInProperty, inArray}) KXObjectBase_Free(o);
}

// One nested call for each object would need 200000 stack frames here, enough to exhaust a usual
// stack.
TEST_F(ObjectSlots, MarkWalksAVeryLongChainWithoutRecursion) {
    std::vector<KXObjectBase*> chain;
    for (int32_t i = 0; i < 200000; i++) {
        chain.push_back(KXObjectBase_Alloc(1, VALUE_UNSET));
        if (i > 0) RValue_InitObject(chain[i - 1]->GetSlot(0), chain[i]);
    }
    g_Script.objects.collectGeneration++;
    std::vector<uint8_t> marks(g_Script.objects.ObjectTable.capacity, 0);
    chain[0]->Mark(marks.data(), g_Script.objects.ObjectTable.capacity);
    EXPECT_EQ(marks[chain.back()->tableIndex], 1);
    // An exact count shows both that no link was missed and that no unused table entry was marked.
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 1), 200000);
    for (KXObjectBase* object : chain) KXObjectBase_Free(object);
}
