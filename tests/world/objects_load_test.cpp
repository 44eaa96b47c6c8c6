// Object types read from OBJT chunks written from the byte layout into built games: fields, physics blocks
// by bytecode version, events with their compiled code, parents, names, the per-event object lists and the
// collision pairs; damaged chunks refused with a message; object_add and object_delete.
#include <gtest/gtest.h>

#include "chunk_writer.h"
#include "event_game_fixture.h"
#include "graphics/overlay.h"
#include "platform/console.h"
#include "platform/platform_state.h"
#include "world/resource_lookup.h"

namespace {

using chunkwriter::EventSpec;
using chunkwriter::ObjectSpec;
using eventgame::Recording;

// Each code records its own tag when it runs, 1 for code_a up to 3 for code_c, so a test can read
// from eventgame::Records() or Tags() which event ran and in what order. The tag is one more than
// the code index held by an event entry.
const std::string kCodes = R"([{"name": "code_a", "asm": )" + Recording(1) + R"(},
                               {"name": "code_b", "asm": )" + Recording(2) + R"(},
                               {"name": "code_c", "asm": )" + Recording(3) + "}]";

class ObjectsLoadTest : public eventgame::EventGameTest {
protected:
    // Loads a game whose OBJT chunk holds these objects; code indices are those of code_a, code_b, code_c
    // (0, 1, 2 in that order).
    bool LoadObjects(const std::vector<std::optional<ObjectSpec>>& objects, int32_t version = 16,
                     std::function<void(std::vector<uint8_t>&)> damage = nullptr) {
        // The chunk holds offsets that count from the file rather than from the chunk, so its body
        // is built in a callback that receives the base. The captures are copies and do not depend
        // on the lifetime of the arguments.
        RawChunk objt{"OBJT", [objects, version, damage](uint32_t base) {
                          std::vector<uint8_t> body = chunkwriter::Objt(base, objects, version);
                          // Damage is applied to the finished bytes, after all counts and offsets
                          // have been written, so nothing corrects them afterwards. With the
                          // default nullptr the std::function is empty and the chunk stays as
                          // built.
                          if (damage) damage(body);
                          return body;
                      }};
        // The result is returned rather than asserted, because some tests need the load to succeed
        // and others need it to be refused.
        return TryLoad(kCodes, "", {objt}, version);
    }
};

// The root of the three-object family. The tests place it at index 0, which Child() names as its
// parent, so moving it in the object list breaks the links.
ObjectSpec Parent() {
    ObjectSpec o;
    o.name = "o_parent";
    o.sprite = 0x80000003u;  // bit 31 alone is not part of the index
    o.visible = 0;
    o.solid = 1;
    o.depth = -5;
    o.persistent = 1;
    o.mask = 7;
    o.physics.uses = 1;
    o.physics.sensor = 1;
    o.physics.shape = 2;
    o.physics.group = -3;
    // The five fractions from here on are all different and exact in binary, so the tests can
    // compare them with EXPECT_EQ, and two fields read in the wrong order would show.
    o.physics.density = 0.5f;
    o.physics.restitution = 0.25f;
    o.physics.linear = 0.125f;
    o.physics.angular = 0.0625f;
    o.physics.friction = 0.75f;
    o.physics.awake = 0;
    o.physics.kinematic = 1;
    // A flat list of x and y values: these four numbers are the two points (1, 2) and (3, 4).
    o.physics.points = {1, 2, 3, 4};
    // Each entry is kind, number and code index, so {3, 2, 1} runs code_b. For a collision the
    // number is the index of the other object, which ties this event to Child() standing at index
    // 2.
    o.events = {{0, 0, 0}, {3, 2, 1}, {4, 2, 2}};  // create, end step, collision with object 2
    return o;
}

ObjectSpec Child() {
    ObjectSpec o;
    o.name = "o_child";
    o.parent = 0;
    o.events = {{7, 12, 1}, {5, 300, -1}};  // user event 2; a key event without actions
    return o;
}

// It has no events of its own, so whatever it answers is inherited from object 2 or, through that
// one, from object 0.
ObjectSpec GrandChild() {
    ObjectSpec o;  // unnamed
    o.parent = 2;
    return o;
}

TEST_F(ObjectsLoadTest, FieldsEventsParentsAndNames) {
    ASSERT_TRUE(LoadObjects({Parent(), std::nullopt, Child(), GrandChild()})) << LoadErrorText();
    // The count covers the empty slot 1 too: four indices, three objects.
    EXPECT_EQ(Object_Count(), 4);
    EXPECT_FALSE(Object_Exists(1));
    CObject* parent = ObjectTypeTable_Find(0);
    CObject* child = ObjectTypeTable_Find(2);
    CObject* grandChild = ObjectTypeTable_Find(3);
    ASSERT_TRUE(parent && child && grandChild);

    // In 0x80000003 bit 31 is set and bits 28..30 are clear, so the top bit is dropped and 3
    // remains.
    EXPECT_EQ(parent->sprite, 3);
    EXPECT_EQ(child->sprite, -1) << "with bits 28..30 set the whole word is the index";
    // The comparison is exact: a visible bit left on in spite of visible = 0 would fail here.
    EXPECT_EQ(parent->flags, OBJECT_SOLID | OBJECT_PERSISTENT | OBJECT_COLLISIONS);
    EXPECT_EQ(child->flags, kObjectResetFlags);
    EXPECT_EQ(parent->depth, -5);
    EXPECT_EQ(parent->mask, 7);
    EXPECT_EQ(child->parentObject, parent);
    EXPECT_EQ(grandChild->parentObject, child);
    EXPECT_TRUE(grandChild->HasAncestor(0));
    EXPECT_FALSE(grandChild->HasAncestor(3)) << "an object is not its own ancestor";

    EXPECT_TRUE(parent->usesPhysics);
    EXPECT_TRUE(parent->sensor);
    EXPECT_EQ(parent->shape, 2);
    EXPECT_EQ(parent->group, -3);
    EXPECT_EQ(parent->density, 0.5f);
    EXPECT_EQ(parent->restitution, 0.25f);
    EXPECT_EQ(parent->linearDamping, 0.125f);
    EXPECT_EQ(parent->angularDamping, 0.0625f);
    EXPECT_EQ(parent->friction, 0.75f);
    EXPECT_FALSE(parent->awake);
    EXPECT_TRUE(parent->kinematic);
    ASSERT_EQ(parent->pointCount, 2);
    EXPECT_EQ(parent->points[1].x, 3.0f);
    EXPECT_EQ(parent->points[1].y, 4.0f);

    EXPECT_STREQ(Object_GetName(2), "o_child");
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_STREQ(Object_GetName(3), "<undefined>") << "an empty name leaves the object unnamed";
    EXPECT_EQ(Object_FindByName("o_child"), 2);
    EXPECT_EQ(Object_FindByName("O_CHILD"), -1) << "names match case-sensitively";
    EXPECT_EQ(Resource_FindByKind(RESOURCE_OBJECT, "o_parent"), 0);

    CEvent* create = parent->GetEvent(0, 0);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->code->index, CodeIndex("code_a"));
    EXPECT_EQ(child->GetEvent(0, 0), nullptr) << "GetEvent ignores parents";
    EXPECT_EQ(child->FindEvent(0, 0), create);
    // The event number is the position in the list, so number 300 stretches it to 301 slots even
    // though that slot stays empty.
    EXPECT_EQ(child->events[5].size(), 301u);
    EXPECT_EQ(child->GetEvent(5, 300), nullptr) << "an event without actions has nothing to run";
    EXPECT_TRUE(grandChild->HasEvent(7, 12));
    // The collision event with object 2 answers collisions with its child 3, held by object 0.
    int32_t holder = -1;
    // Both sides climb their parents: the search goes from object 3 through 2 to 0, and the number
    // 3 also matches an event for its parent 2.
    EXPECT_EQ(Event_FindInParents(3, 4, 3, &holder), parent->GetEvent(4, 2));
    EXPECT_EQ(holder, 0);
    EXPECT_EQ(Event_FindInParents(1, 0, 0, &holder), nullptr);
    // The holder was still 0 from the search before, so a 1 here shows that it is written even
    // when nothing is found.
    EXPECT_EQ(holder, 1) << "an absent start object reports itself";

    // The loaded code runs for an instance of the grandchild, in the parent's name.
    MakeRoom({});
    CInstance* instance = AddInstance(100001, 3);
    EXPECT_EQ(instance->object, grandChild);
    EXPECT_TRUE(PerformEvent_Instance(instance, instance, 0, 0));
    ASSERT_EQ(eventgame::Records().size(), 1u);
    EXPECT_EQ(eventgame::Records()[0].tag, 1);
    // The instance belongs to object 3, but the record names object 0, where the create event was
    // found.
    EXPECT_EQ(eventgame::Records()[0].object, 0);
    // The list of all instances includes those of descendants, so one instance of object 3 counts
    // for 2 and 0 as well; the own list holds direct instances alone.
    EXPECT_EQ(parent->allInstances.count, 1);
    EXPECT_EQ(child->allInstances.count, 1);
    EXPECT_EQ(child->ownInstances.count, 0);
}

// Bit 31 of a sprite word that is not a negative index is the loader's mark, which the runner panel shows; a
// word such as -1 is an index and leaves no mark.
TEST_F(ObjectsLoadTest, TheSpriteWordsMarkBitReachesTheRunnerPanel) {
    const uint32_t saved = g_Platform.overlaySwitches;
    for (const auto& [sprite, marked] : {std::pair{0x80000003u, true}, std::pair{0xFFFFFFFFu, false},
                                         std::pair{0x00000003u, false}}) {
        SCOPED_TRACE(sprite);
        // The switches are reset in each round, or the mark from the first case would still be
        // there in the second. The timing flag must survive the load, which shows that the mark is
        // added to the other switches and does not replace them.
        g_Platform.overlaySwitches = kOverlayFlagTiming;
        ObjectSpec o = Child();
        // This game has a single object at index 0, so the parent 0 set by Child() would be the
        // object itself, and a parent cycle is refused.
        o.parent = -1;
        o.sprite = sprite;
        ASSERT_TRUE(LoadObjects({o})) << LoadErrorText();
        EXPECT_EQ(g_Platform.overlaySwitches, kOverlayFlagTiming | (marked ? kOverlayFlagObjectMark : 0u));
    }
    g_Platform.overlaySwitches = saved;
}

TEST_F(ObjectsLoadTest, EventListsAndCollisionPairs) {
    ASSERT_TRUE(LoadObjects({Parent(), std::nullopt, Child(), GrandChild()})) << LoadErrorText();
    ObjectLists_Build();
    using List = std::vector<int32_t>;
    // Only object 0 has a create event of its own; 2 and 3 are listed because they inherit it.
    EXPECT_EQ(ObjectLists_Get(0, 0), (List{0, 2, 3}));
    EXPECT_EQ(ObjectLists_Get(3, 2), (List{0, 2, 3}));
    // Inheritance runs downwards only: the user event belongs to object 2, so its child 3 is
    // listed and its parent 0 is not.
    EXPECT_EQ(ObjectLists_Get(7, 12), (List{2, 3}));
    EXPECT_EQ(ObjectLists_Get(3, 0), List{});
    EXPECT_EQ(ObjectLists_Get(4, 2), List{}) << "collisions have no lists";
    EXPECT_EQ(ObjectLists_Get(5, 300), List{});

    // Each unordered pair once, in the orientation first found; the descendant 3 of object 2 collides too.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const CollisionPair& p : ObjectLists_CollisionPairs()) {
        pairs.emplace_back(p.first, p.second);
        EXPECT_EQ(p.firstObject, ObjectTypeTable_Find(p.first));
        EXPECT_EQ(p.secondObject, ObjectTypeTable_Find(p.second));
        EXPECT_EQ(p.active, 1);
    }
    // Objects 0, 2 and 3 all hold or inherit the collision with 2, and each also meets 3 as a
    // descendant of 2. That gives six combinations, but (3, 2) is already present as (2, 3), so
    // five remain.
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {0, 3}, {2, 2}, {2, 3}, {3, 3}}));
    for (int32_t i : {0, 2, 3}) EXPECT_TRUE(ObjectTypeTable_Find(i)->flags & OBJECT_COLLISION_PARTNER) << i;

    // With the collision tree only the partner flags are set.
    g_World.variables.collisionTreeOption = true;
    // The flag is cleared first, since the one left by the earlier build would satisfy the check
    // below without the rebuild doing anything.
    ObjectTypeTable_Find(2)->flags &= ~OBJECT_COLLISION_PARTNER;
    ObjectLists_Build();
    EXPECT_TRUE(ObjectLists_CollisionPairs().empty());
    EXPECT_TRUE(ObjectTypeTable_Find(2)->flags & OBJECT_COLLISION_PARTNER);
    // ... unless every object uses physics: then the pairs are built all the same.
    for (int32_t i : {2, 3}) ObjectTypeTable_Find(i)->usesPhysics = true;
    ObjectLists_Build();
    // Object 0 already used physics from its chunk, so with 2 and 3 switched over no object is
    // left without it, and the same five pairs return although the tree option is still on.
    EXPECT_EQ(ObjectLists_CollisionPairs().size(), 5u);
}

// Each kind has lists up to an inclusive last number: an event just past it is never listed, so the
// list-driven passes do not see it.
TEST_F(ObjectsLoadTest, EventListsEndAtTheLastListedNumberOfEachKind) {
    struct Case {
        int32_t kind, last;
    };
    // Kind 4 is absent because collisions have no lists at all.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 12}, {3, 16}, {5, 128}, {6, 128}, {7, 128}, {8, 0}, {9, 128}, {10, 128}};
    ObjectSpec o;
    o.name = "o_edges";
    for (const Case& c : cases) {
        // Both events exist and run the same code, so only the number decides which of them is
        // listed: for kind 2, number 12 is and 13 is not.
        o.events.push_back({c.kind, c.last, 0});
        o.events.push_back({c.kind, c.last + 1, 0});
    }
    o.events.push_back({11, 0, 0});
    ASSERT_TRUE(LoadObjects({o})) << LoadErrorText();
    ObjectLists_Build();
    using List = std::vector<int32_t>;
    for (const Case& c : cases) {
        EXPECT_EQ(ObjectLists_Get(c.kind, c.last), List{0}) << "kind " << c.kind << " number " << c.last;
        EXPECT_EQ(ObjectLists_Get(c.kind, c.last + 1), List{}) << "kind " << c.kind << " number " << c.last + 1;
    }
    EXPECT_EQ(ObjectLists_Get(11, 0), List{}) << "kind 11 has no lists";
}

TEST_F(ObjectsLoadTest, PhysicsBlockByBytecodeVersion) {
    ObjectSpec o = Parent();
    o.events.clear();
    struct Case {
        int32_t version;
        bool physics;
        float friction;
        bool awake, kinematic;
    };
    // The chunk is built from the same values each time. Version 5 takes no physics from it, and
    // version 8 takes the block but keeps the defaults for friction, awake and kinematic; from 9
    // on the values set in Parent() arrive.
    for (const Case& c : {Case{5, false, 0.2f, true, false}, Case{8, true, 0.2f, true, false},
                          Case{9, true, 0.75f, false, true}, Case{16, true, 0.75f, false, true}}) {
        SCOPED_TRACE(c.version);
        Fresh();
        ASSERT_TRUE(LoadObjects({o}, c.version)) << LoadErrorText();
        CObject* object = ObjectTypeTable_Find(0);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->usesPhysics, c.physics);
        EXPECT_EQ(object->pointCount, c.physics ? 2 : 0);
        if (c.physics) {
            EXPECT_EQ(object->friction, c.friction);
            EXPECT_EQ(object->awake, c.awake);
            EXPECT_EQ(object->kinematic, c.kinematic);
            // Version 8 has three fields fewer before the points, so a reader using the wrong
            // layout would take a field for a coordinate, or a coordinate for a field.
            EXPECT_EQ(object->points[0].x, 1.0f) << "the points follow the fields of their version";
            EXPECT_EQ(object->points[1].y, 4.0f);
        }
        EXPECT_EQ(object->depth, -5) << "the fields before the block";
    }
}

TEST_F(ObjectsLoadTest, DamagedChunksAreRefusedWithAMessage) {
    // Overwrites four bytes at an offset into the body, lowest byte first: 0x10000000 is written
    // as 00 00 00 10.
    auto patch = [](size_t at, uint32_t v) {
        return [at, v](std::vector<uint8_t>& body) {
            for (int i = 0; i < 4; ++i) body[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        };
    };
    auto truncate = [](size_t length) { return [length](std::vector<uint8_t>& body) { body.resize(length); }; };
    ObjectSpec plain;
    plain.name = "o";
    ObjectSpec tooManyKinds = plain;
    tooManyKinds.kinds = 13;
    ObjectSpec negativeNumber = plain;
    negativeNumber.events = {{3, -1, 0}};
    ObjectSpec hugeNumber = plain;
    hugeNumber.events = {{4, 100000, 0}};
    ObjectSpec manyPoints = plain;
    // At two floats a point, 0x10000000 points would need 2 GiB, a size that no longer fits a
    // signed 32-bit integer, so the count itself has to be checked against the file.
    manyPoints.physics.pointCount = 0x10000000;
    ObjectSpec negativePoints = plain;
    negativePoints.physics.pointCount = -1;
    ObjectSpec loopA = plain, loopB = plain;
    // Each of the two names the other as parent, so a climb to the root would never end.
    loopA.parent = 1;
    loopB.parent = 0;
    struct Case {
        const char* what;
        std::vector<std::optional<ObjectSpec>> objects;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // The patched positions follow the layout for one object: the count at 0, the entry's offset
    // at 4 and the entry itself at 8, starting with its name offset. After 32 bytes of fields and
    // 48 of physics comes the number of kinds, then the list offset of kind 0, at 8 + 32 + 48 + 4
    // = 92. A plain object has no shape points, which would shift this.
    const std::vector<Case> cases = {
        {"a body shorter than its count", {plain}, truncate(2), "the OBJT chunk is too short"},
        {"more objects than offsets", {plain}, patch(0, 0x10000000u), "the OBJT chunk lists 268435456 objects"},
        {"an entry past the end", {plain}, patch(4, 0xFFFFFF00u), "object 0's entry lies outside the file"},
        {"a name past the end", {plain}, patch(8, 0xFFFFFF00u), "object 0's name lies outside the file"},
        {"13 event kinds", {tooManyKinds}, nullptr, "object 0's event table is damaged"},
        {"an event list past the end", {plain}, patch(8 + 32 + 48 + 4, 0xFFFFFF00u),
         "object 0's event list of kind 0 lies outside the file"},
        {"a negative event number", {negativeNumber}, nullptr, "object 0 has an event of kind 3 with number -1"},
        {"an event number past the indices", {hugeNumber}, nullptr, "with number 100000"},
        {"more points than the file holds", {manyPoints}, nullptr, "shape points do not fit in the file"},
        {"a negative point count", {negativePoints}, nullptr, "-1 shape points do not fit in the file"},
        {"a parent cycle", {loopA, loopB}, nullptr, "is its own ancestor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        EXPECT_FALSE(LoadObjects(c.objects, 16, c.damage));
        std::string error = LoadErrorText();
        EXPECT_NE(error.find("The game file is damaged: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(ObjectsLoadTest, AddedAndDeletedObjects) {
    ASSERT_TRUE(LoadObjects({Parent(), std::nullopt, Child(), GrandChild()})) << LoadErrorText();
    // New objects go after the last index; the empty slot 1 is not filled.
    EXPECT_EQ(Object_Add(), 4);
    EXPECT_EQ(Object_Add(), 5);
    EXPECT_STREQ(Object_GetName(5), "__newobject5");
    EXPECT_EQ(ObjectTypeTable_Find(5)->flags, kObjectResetFlags);
    EXPECT_EQ(Object_Count(), 6);
    // Covers the slot left empty by the file, the first index past the end, a negative index and
    // the limit itself.
    for (int32_t missing : {1, 6, -1, kObjectIndexLimit})
        EXPECT_EQ(ObjectTypeTable_Find(missing), nullptr) << "no object at " << missing;

    MakeRoom({});
    CInstance* ofParent = AddInstance(100001, 0);
    CInstance* ofChild = AddInstance(100002, 2);
    ASSERT_TRUE(Object_Delete(2));
    EXPECT_FALSE(Object_Delete(2));
    EXPECT_EQ(ObjectTypeTable_Find(2), nullptr) << "a deleted object is not found";
    EXPECT_EQ(Object_Count(), 6) << "the count stays";
    EXPECT_EQ(ofChild->object, nullptr) << "its instances forget it";
    EXPECT_EQ(ObjectTypeTable_Find(3)->parentObject, nullptr) << "its children forget it";
    CObject* parent = ObjectTypeTable_Find(0);
    // Before the deletion this list held both instances, one of object 0 and one of its child;
    // only the direct one is left.
    EXPECT_EQ(parent->allInstances.count, 1) << "its instances left the ancestors' lists";
    EXPECT_EQ(parent->allInstances.head->instance, ofParent);

    // Preparing logs every object and links the parents again.
    ObjectTypeTable_Find(3)->parent = 0;
    // The parent field is an index and parentObject the pointer made from it. Changing the index
    // has no effect on the pointer until the objects are prepared.
    EXPECT_TRUE(Object_Prepare());
    EXPECT_EQ(ObjectTypeTable_Find(3)->parentObject, parent);
    Object_ClearAllInstanceLists();
    EXPECT_EQ(parent->allInstances.count, 0);
    EXPECT_EQ(parent->ownInstances.count, 0);
}

}  // namespace

namespace {

// The project's data-file builder writes OBJT and TMLN itself; the readers take its games as written.
TEST_F(ObjectsLoadTest, GamesOfTheDataFileBuilder) {
    // Here events and parents are given by name: "end" of kind step becomes number 2, and the
    // collision with "o_base" becomes number 0. A null entry still takes up an index, so o_kid is
    // object 2 and t_main is timeline 1.
    LoadCodes(kCodes, R"(,
        "objects": [{"name": "o_base", "depth": 4, "persistent": true,
                     "events": [{"kind": "step", "number": "end", "code": "code_a"}]},
                    null,
                    {"name": "o_kid", "parent": "o_base",
                     "events": [{"kind": "collision", "number": "o_base", "code": "code_b"}]}],
        "timelines": [null, {"name": "t_main", "moments": [{"time": 2, "code": "code_c"}, {"time": 9, "code": "code_a"}]}])");
    EXPECT_EQ(Object_Count(), 3);
    EXPECT_FALSE(Object_Exists(1));
    CObject* kid = ObjectTypeTable_Find(2);
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(kid->parentObject, ObjectTypeTable_Find(0));
    EXPECT_EQ(ObjectTypeTable_Find(0)->depth, 4);
    EXPECT_TRUE(ObjectTypeTable_Find(0)->flags & OBJECT_PERSISTENT);
    int32_t holder = -1;
    ASSERT_NE(Event_FindInParents(2, 3, 2, &holder), nullptr);
    EXPECT_EQ(holder, 0);
    // The kid has no event for number 2, which is itself, so the search moves to that object's
    // parent 0 and finds the event there.
    EXPECT_EQ(kid->FindEvent(4, 2), kid->GetEvent(4, 0)) << "a collision with the base answers the kid too";
    EXPECT_EQ(kid->GetEvent(4, 0)->code->index, CodeIndex("code_b"));

    EXPECT_EQ(TimeLine_Count(), 2);
    EXPECT_EQ(TimeLine_FindByName("t_main"), 1);
    CTimeLine* line = TimeLine_Get(1);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->GetCount(), 2);
    EXPECT_EQ(line->GetTime(1), 9);
    MakeRoom({});
    CInstance* instance = AddInstance(100001, 2);
    TimeLine_PerformMoment(instance, instance, 1, 0);
    PerformEvent_Instance(instance, instance, 3, 2);
    // The first moment runs code_c, which records 3; the end step event inherited from o_base then
    // runs code_a, which records 1.
    EXPECT_EQ(eventgame::Tags(), (std::vector<int32_t>{3, 1}));
}

}  // namespace
