// The Game.. built-ins as event code calls them: creating, destroying and changing instances, counting
// and searching, (de)activation, room requests and the game's end.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "script/vm.h"
#include "script/vm_handlers.h"
#include "world/instance_object.h"
#include "world/instance_targets.h"
#include "world/layer.h"
#include "world/step.h"
#include "world_fixture.h"

namespace {

using namespace worldtest;

class GameBuiltins : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        MakeObjects(3);
        Object_Find(2)->parent = 1;
        Object_Find(2)->parentObject = Object_Find(1);
        MakeRoomList(3, {0, 1, 2});
        MakeLiveRoom(1);
    }
    CInstance* Make(int32_t object, float x = 0, float y = 0) { return m_live->CreateInstance(x, y, object); }

    // One random change of the instances: made, destroyed and removed, deactivated and activated, changed into
    // other objects, moved in depth, copied, object 3 given another parent, the active lists updated, and with
    // clearQueue the activation queue cleared. The change's number, as drawn.
    uint32_t ChangeInstancesAtRandom(std::mt19937& random, bool clearQueue) {
        const uint32_t what = random() % (clearQueue ? 13 : 12);
        CInstance* pick = nullptr;
        {
            std::vector<CInstance*> all;
            for (InstanceList* list : {&m_live->activeInstances, &m_live->deactivatedInstances})
                for (CInstance* i = list->head; i; i = i->next) all.push_back(i);
            if (!all.empty()) pick = all[random() % all.size()];
        }
        switch (what) {
        case 0:
        case 1: CallReal("instance_create", {double(random() % 50), 0, double(random() % 4)}); break;
        case 2: if (pick) Call("instance_destroy", {}, pick); break;
        case 3: m_live->RemoveDestroyedInstances(); break;
        case 4: CallReal("instance_deactivate_object", {double(random() % 4)}, pick); break;
        case 5: CallReal("instance_activate_object", {double(random() % 4)}, pick); break;
        case 6: m_live->UpdateActivation(); break;
        case 7:  // (an instance that runs code: not deactivated, though maybe activated since the last update)
            if (pick && !pick->i_deactivated) CallReal("instance_change", {double(random() % 4), 0}, pick);
            break;
        case 8:
            if (pick) {  // as an assignment to depth does
                pick->i_depth = float(random() % 5);
                PtrList_AddUnique(&g_World.room.depthChangeList, pick);
            }
            break;
        case 9: World_UpdateActiveLists(); break;
        case 10: if (pick) CallReal("instance_copy", {0}, pick); break;
        case 11:
            if (clearQueue) {
                World_ClearActivationList();
                break;
            }
            [[fallthrough]];
        default: CallReal("object_set_parent", {3, double(int32_t(random() % 3) - 1)}); break;
        }
        return what;
    }
};

TEST_F(GameBuiltins, CreateRunsTheCreateEventBeforeReturning) {
    // The create event of object 0 counts the instances of object 0 as it runs.
    ObjectEvents_Set(0, 0, 0, [](CInstance* self, CInstance*) {
        LogEvent("create", self);
        Log().push_back("count " + std::to_string(Command_InstanceNumber(0)));
    });
    double id = CallReal("instance_create", {5, 6, 0});
    EXPECT_EQ(id, 100001);
    EXPECT_EQ(Log(), (std::vector<std::string>{"create 0 100001", "count 1"}));
    CInstance* made = Instance_Find(100001);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->i_x, 5.0f);
    EXPECT_TRUE(made->createEventDone);

    EXPECT_EQ(CallReal("instance_create_depth", {0, 0, -7, 1}), 100002);
    EXPECT_EQ(Instance_Find(100002)->i_depth, -7.0f);
    EXPECT_EQ(ActiveIds(m_live), (std::vector<int32_t>{100002, 100001}));

    EXPECT_EQ(CallReal("instance_create", {0, 0, 9}), -1);
    EXPECT_NE(LastError().find("Creating instance for non-existing object: 9"), std::string::npos) << LastError();
    EXPECT_EQ(g_Script.run.PendingRoom, -1) << "not fatal";
}

TEST_F(GameBuiltins, CreateOnALayerTakesItsDepth) {
    g_World.layers.enabled = true;
    RoomLayer* layer = Layer_New();
    layer->id = 12;
    layer->name = "Things";
    layer->depth = 300;
    Layer_Insert(m_live, layer);
    EXPECT_EQ(CallReal("instance_create_layer", {1, 2, 12, 0}), 100001);
    RValue name{};
    RValue_SetString(&name, "Things");
    RValue r = Call("instance_create_layer", {Real(1), Real(2), name, Real(0)});
    EXPECT_EQ(r.val.real, 100002);
    EXPECT_EQ(Instance_Find(100002)->layerId, 12);
    EXPECT_TRUE(Instance_Find(100002)->onLayer);
    EXPECT_EQ(layer->elementCount, 2);
    EXPECT_EQ(Instance_Find(100002)->i_depth, 300.0f);
    EXPECT_EQ(CallReal("instance_create_layer", {1, 2, 13, 0}), -1);
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(GameBuiltins, DestroyAndChange) {
    CInstance* a = Make(0);
    Call("instance_destroy", {}, a);
    Call("instance_destroy", {}, a);
    EXPECT_EQ(Log(), (std::vector<std::string>{"destroy 0 100001"}));
    EXPECT_TRUE(a->i_marked);

    CInstance* b = Make(0);
    Log().clear();
    CallReal("instance_change", {0, 1}, b);
    EXPECT_TRUE(Log().empty()) << "changing into its own object does nothing";
    CallReal("instance_change", {1, 1}, b);
    EXPECT_EQ(Log(), (std::vector<std::string>{"destroy 0 100002", "create 1 100002"}));
    EXPECT_EQ(b->i_objindex, 1);
    EXPECT_EQ(CallReal("instance_number", {1}), 1) << "waiting in the object-change queue, it counts already";
    CallReal("instance_change", {7, 0}, b);
    EXPECT_NE(LastError().find("Asking to change into non-existing object: 7"), std::string::npos);
    CallReal("instance_sprite", {3}, b);
    EXPECT_NE(LastError().find("Setting instance to non-existing sprite: 3"), std::string::npos);
}

// A read by target takes the first instance a visit of that target reaches: marked and deactivated ones skipped,
// descendants' instances, those waiting in the object-change and activation queues, and none for an object without
// instances, an index naming no object, or a target that is no object index. Each object index holds its own scene.
TEST_F(GameBuiltins, TheFirstInstanceOfATargetIsTheOneItsVisitReachesFirst) {
    MakeObjects(8);
    Object_Find(6)->parent = 5;
    Object_Find(6)->parentObject = Object_Find(5);
    ObjectLists_Build();
    CInstance* allMarked = Make(3);  // the room's first instance
    allMarked->i_marked = true;
    CInstance* deactivated = Make(3);
    CInstance* eligible = Make(3);
    Make(3);
    CInstance* descendant = Make(6);
    Make(1)->i_marked = true;
    CInstance* changing = Make(0);
    Instance_ChangeObject(changing, 1);  // waits in the object-change queue, still in object 0's list
    CInstance* toNoObject = Make(7);
    Instance_ChangeObject(toNoObject, 57);
    CInstance* activating = Make(2);
    activating->i_deactivated = true;
    m_live->UpdateActivation();  // leaves the object's list
    CallReal("instance_activate_object", {2});  // back through the activation queue
    deactivated->i_deactivated = true;  // switched off since the last update: still in the lists
    ASSERT_EQ(Object_Find(2)->allInstances.count, 0);
    ASSERT_EQ(Object_Find(1)->allInstances.count, 1);
    struct Case {
        const char* name;
        int32_t target;
        CInstance* first;
    };
    const Case cases[] = {
        {"marked and deactivated skipped", 3, eligible},
        {"an object with no instance", 4, nullptr},
        {"a descendant's instance", 5, descendant},
        {"waiting in the object-change queue", 1, changing},
        {"still in its old object's list", 0, changing},
        {"an index naming no object, in the change queue", 57, toNoObject},
        {"waiting in the activation queue", 2, activating},
        {"every instance: the room's first eligible one", TARGET_ALL, eligible},
        {"a negative index", -5, nullptr},
        {"an instance id", static_cast<int32_t>(eligible->i_id), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* visited = nullptr;
        Instance_VisitTarget(c.target, true, [](CInstance* i, void* first) { return *static_cast<CInstance**>(first) = i, false; },
                             &visited);
        EXPECT_EQ(visited, c.first);
        EXPECT_EQ(Instance_FirstOfTarget(c.target), c.first);
    }
    Run_SetCurrentRoom(nullptr);
    EXPECT_EQ(Instance_FirstOfTarget(TARGET_ALL), nullptr) << "no room";
    Run_SetCurrentRoom(m_live);
}

TEST_F(GameBuiltins, CountingAndFindingSkipMarkedAndDeactivated) {
    CInstance* a = Make(1);
    CInstance* b = Make(2);  // a child of object 1
    CInstance* c = Make(0);
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    auto check = [&](const std::vector<Case>& cases) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.args.empty() ? 0 : k.args[0]));
            EXPECT_EQ(CallReal(k.name, k.args, a, c), k.expected);
        }
    };
    check({{"instance_number", {1}, 2},
           {"instance_number", {-3}, 3},
           {"instance_number", {-1}, 1},
           {"instance_number", {100003}, 1},
           {"instance_number", {55}, 0},
           {"instance_find", {1, 1}, 100002},
           {"instance_find", {1, 2}, -4},
           {"instance_find", {100002, 0}, 100002},
           {"instance_find", {100002, 1}, -4},
           {"instance_exists", {-2}, 1},
           {"instance_exists", {2}, 1},
           {"instance_exists", {-4}, 0}});

    CallReal("instance_deactivate_object", {1}, a);
    Command_DestroyInstance(c);
    check({{"instance_number", {1}, 0},
           {"instance_find", {1, 0}, -4},
           {"instance_exists", {-1}, 0},
           {"instance_number", {-3}, 0},
           {"instance_exists", {-3}, 0}});
    EXPECT_EQ(ActiveIds(m_live).size(), 3u) << "the lists change only at the update";

    m_live->UpdateActivation();
    CallReal("instance_activate_object", {2}, a);
    // instance_exists sees it at once; the object's lists get it back only with the update.
    check({{"instance_exists", {2}, 1}, {"instance_number", {1}, 0}});
    m_live->UpdateActivation();
    check({{"instance_number", {1}, 1}});
    (void)b;
}

TEST_F(GameBuiltins, FindCountsOnlyCountedInstancesButStopsWhereTheCountMatches) {
    // The count rises with each counted instance and is compared after every instance: n = -1 matches
    // before the first counted one, so an uncounted instance ahead of it is the answer.
    CInstance* asleep = Make(0);
    CInstance* awake = Make(0);
    asleep->i_deactivated = true;
    struct Case {
        int32_t selection, n;
        double expected;
    };
    const Case cases[] = {
        {0, -1, 100001}, {-3, -1, 100001}, {0, 0, 100002}, {0, 1, -4}, {0, -2, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.selection) + ", " + std::to_string(c.n));
        EXPECT_EQ(CallReal("instance_find", {static_cast<double>(c.selection), static_cast<double>(c.n)}), c.expected);
    }
    asleep->i_deactivated = false;
    EXPECT_EQ(CallReal("instance_find", {0, -1}), -4) << "a counted first instance already raises the count to 0";
    (void)awake;
}

TEST_F(GameBuiltins, NearestAndFurthest) {
    Make(0, 10, 0);
    Make(0, 0, 10);  // the same distance: the first in selection order wins
    Make(1, 30, 0);
    EXPECT_EQ(CallReal("instance_nearest", {0, 0, 0}), 100001);
    EXPECT_EQ(CallReal("instance_nearest", {0, 0, -3}), 100001);
    EXPECT_EQ(CallReal("instance_furthest", {0, 0, -3}), 100003);
    EXPECT_EQ(CallReal("instance_furthest", {0, 0, 0}), 100001);
    EXPECT_EQ(CallReal("instance_nearest", {0, 0, 100002}), -4) << "an id selects nothing here";
    EXPECT_EQ(CallReal("instance_nearest", {0, 0, 2}), -4);
}

TEST_F(GameBuiltins, DeactivationByAllAndRegion) {
    CInstance* self = Make(0, 50, 50);
    Make(0, 500, 500);
    CallReal("instance_deactivate_region", {0, 0, 100, 100, 1, 1}, self);
    EXPECT_FALSE(self->i_deactivated) << "notme keeps self active";
    EXPECT_EQ(CallReal("instance_number", {0}), 2);
    CallReal("instance_deactivate_region", {0, 0, 100, 100, 0, 0}, self);
    EXPECT_EQ(CallReal("instance_number", {0}), 1) << "the one wholly outside";
    CallReal("instance_activate_all", {}, self);
    CallReal("instance_deactivate_all", {1}, self);
    EXPECT_EQ(CallReal("instance_number", {-3}), 1);
    CallReal("instance_activate_region", {400, 400, 200, 200, 1}, self);
    EXPECT_EQ(CallReal("instance_number", {-3}), 2);
}

TEST_F(GameBuiltins, InstanceCopyGetsItsOwnId) {
    CInstance* self = Make(0, 7, 8);
    self->i_hspeed = 3;
    EXPECT_EQ(CallReal("instance_copy", {1}, self), 100002);
    CInstance* copy = Instance_Find(100002);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, self);
    EXPECT_EQ(copy->i_hspeed, 3.0f);
    EXPECT_EQ(Instance_Find(100001), self);
    EXPECT_EQ(Log(), (std::vector<std::string>{"create 0 100002"}));
    EXPECT_EQ(g_World.room.depthChangeList.count, 1);
}

// Once the last instance id has been handed out no instance is made: ids never wrap round to negative numbers,
// which name objects and special targets.
TEST_F(GameBuiltins, InstanceIdsStopAtTheTopOfTheirRange) {
    CInstance* self = Make(0);
    Room_SetLastInstanceID(INT32_MAX - 1);
    EXPECT_EQ(CallReal("instance_create", {0, 0, 0}), INT32_MAX);
    EXPECT_NE(Instance_Find(INT32_MAX), nullptr);
    Log().clear();
    EXPECT_EQ(CallReal("instance_create", {0, 0, 0}), -1);
    EXPECT_EQ(CallReal("instance_create_depth", {0, 0, 5, 0}), -1);
    EXPECT_EQ(CallReal("instance_copy", {1}, self), -4);
    EXPECT_EQ(Command_InstanceNumber(0), 2);
    EXPECT_EQ(Log(), std::vector<std::string>{}) << "no create event ran";
    EXPECT_EQ(Room_GetLastInstanceID(), INT32_MAX);
}

TEST_F(GameBuiltins, RoomRequests) {
    struct Case {
        const char* name;
        std::vector<double> args;
        int32_t currentRoom;
        int32_t pending;
        const char* error;  // fatal when not null
    };
    const Case cases[] = {
        {"room_goto", {2}, 1, 2, nullptr},
        {"room_goto", {3}, 1, -400, "Unexisting room number: 3"},
        {"room_goto", {-1}, 1, -400, "Unexisting room number: -1"},
        {"room_goto_next", {}, 1, 2, nullptr},
        {"room_goto_next", {}, 2, -400, "Moving to next room after the last room."},
        {"room_goto_previous", {}, 1, 0, nullptr},
        {"room_goto_previous", {}, 0, -400, "Moving to previous room before the first room."},
        {"room_restart", {}, 1, 1, nullptr},
        {"game_end", {}, 1, -100, nullptr},
        {"game_restart", {}, 1, -200, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in room " + std::to_string(c.currentRoom));
        g_Script.run.PendingRoom = -1;
        Code_ClearErrors();
        g_Script.errors = {};
        m_live->roomIndex = c.currentRoom;
        CallReal(c.name, c.args);
        EXPECT_EQ(g_Script.run.PendingRoom, c.pending);
        if (c.error) {
            EXPECT_NE(LastError().find(c.error), std::string::npos) << LastError();
            EXPECT_NE(LastError().find("FATAL"), std::string::npos) << LastError();
        } else {
            EXPECT_EQ(LastError(), "");
        }
    }
    Code_ClearErrors();
    g_Script.errors = {};
    EXPECT_EQ(CallReal("room_next", {2}), -1);
    EXPECT_EQ(CallReal("room_next", {0}), 1);
    EXPECT_EQ(CallReal("room_previous", {0}), -1);
    EXPECT_EQ(CallReal("room_previous", {9}), -1);
    EXPECT_EQ(CallReal("transition_exists", {3}), -1);
    EXPECT_EQ(CallReal("transition_define", {3, 0}), -1);
}


// The counts and finds walked afresh from the lists, as they are at this moment: a selection's instances in
// list order (the room's active list for all, the object's list, its descendants' instances included, for an
// object) and, for instance_number of an object, the instances changing into it.
struct CountedNow {
    static std::vector<CInstance*> Selected(int32_t selection) {
        std::vector<CInstance*> out;
        if (selection == -3) {
            for (CInstance* i = g_World.room.current ? g_World.room.current->activeInstances.head : nullptr; i; i = i->next)
                out.push_back(i);
        } else if (CObject* object = selection >= 0 ? ObjectTypeTable_Find(selection) : nullptr) {
            for (ObjectInstanceNode* node = object->allInstances.head; node; node = node->next) out.push_back(node->instance);
        }
        return out;
    }
    static bool Counted(const CInstance* i) { return !i->i_marked && !i->i_deactivated; }
    static int32_t Number(int32_t selection) {
        int32_t count = 0;
        for (CInstance* i : Selected(selection)) count += Counted(i);
        if (selection >= 0) {
            const PtrList& changing = g_World.room.objectChangeList;
            for (int32_t k = 0; k < changing.count; k++) {
                const auto* i = static_cast<const CInstance*>(changing.items[k]);
                count += i->i_objindex == selection && Counted(i);
            }
        }
        return count;
    }
    static double Find(int32_t selection, int32_t n) {
        int32_t counter = -1;
        for (CInstance* i : Selected(selection)) {
            counter += Counted(i);
            if (counter == n) return i->i_id;
        }
        return -4;
    }
};

// The in-place form of a built-in given real arguments where a call's would lie; its result, or NaN where it
// leaves the call to the routine.
double InPlaceAnswer(const char* name, std::vector<double> args) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id));
    const BuiltinFunction* entry = Code_Function_Get(id);
    EXPECT_NE(entry->inPlace, nullptr) << name;
    if (!entry->inPlace) return 0;
    alignas(16) uint8_t stack[16 * 2 + 4];
    uint8_t* sp = stack + 4;  // off an 8-byte boundary, as the stack may hold them
    for (size_t k = 0; k < args.size(); k++) {
        RValue v{};
        RValue_InitReal(&v, args[k]);
        memcpy(sp + 16 * k, &v, sizeof v);
    }
    uint8_t* const done = entry->inPlace(sp, static_cast<int32_t>(args.size()));
    if (!done) return std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(done, sp + 16 * (args.size() - 1));
    RValue result;
    memcpy(&result, done, sizeof result);
    EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
    return result.val.real;
}

// instance_number and instance_find, by their routines and their in-place forms, asked again and again between
// random changes of the instances (made, destroyed and removed, deactivated and activated, changed into other
// objects, moved in depth, copied, their object given another parent), answer what a fresh walk of the lists
// answers at that moment: nothing they kept outlives a change. The lists themselves stay whole throughout.
TEST_F(GameBuiltins, CountsAndFindsFollowEveryChangeOfTheInstances) {
    AddObject(3, "obj_3");  // re-parented as the run goes
    int32_t id;
    if (!Code_Function_Find("object_set_parent", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
    std::mt19937 random(96);
    // Each list linked both ways, ending at its tail and as long as its count, and no instance in both.
    auto listsSound = [&]() {
        std::set<const CInstance*> seen;
        for (InstanceList* list : {&m_live->activeInstances, &m_live->deactivatedInstances}) {
            int32_t n = 0;
            const CInstance* before = nullptr;
            for (const CInstance* i = list->head; i && n <= list->count; before = i, i = i->next, ++n)
                if (i->previous != before || !seen.insert(i).second) return false;
            if (n != list->count || list->tail != before) return false;
        }
        return true;
    };
    const int32_t selections[] = {-3, 0, 1, 2, 3, 55};
    std::ostringstream wrong;
    int32_t checks = 0;
    for (int32_t step = 0; step < 600 && wrong.tellp() < 4000; step++) {
        const uint32_t what = ChangeInstancesAtRandom(random, false);
        if (!listsSound()) {
            wrong << "step " << step << " (" << what << ") left the instance lists broken\n";
            break;
        }
        // Each question twice and in both forms: the second find between two changes is answered from a list.
        for (int32_t selection : selections) {
            const int32_t want = CountedNow::Number(selection);
            for (int32_t k = 0; k < 2; k++) {
                const double got = CallReal("instance_number", {double(selection)});
                const double inPlace = InPlaceAnswer("instance_number", {double(selection)});
                if (got != want || inPlace != want)
                    wrong << "step " << step << " (" << what << ") instance_number(" << selection << "): " << got << " and "
                          << inPlace << ", want " << want << "\n";
            }
            for (int32_t n : {-1, 0, 1, 2, want - 1, want}) {
                const double expected = CountedNow::Find(selection, n);
                for (int32_t k = 0; k < 2; k++) {
                    const double got = CallReal("instance_find", {double(selection), double(n)});
                    const double inPlace = InPlaceAnswer("instance_find", {double(selection), double(n)});
                    if (got != expected || inPlace != expected)
                        wrong << "step " << step << " (" << what << ") instance_find(" << selection << ", " << n << "): "
                              << got << " and " << inPlace << ", want " << expected << "\n";
                    checks++;
                }
            }
        }
    }
    EXPECT_EQ(wrong.str(), "");
    EXPECT_GT(checks, 10000);
    // The calling pair's count is the routine's: the form leaves it.
    EXPECT_TRUE(std::isnan(InPlaceAnswer("instance_number", {-1})));
    EXPECT_TRUE(std::isnan(InPlaceAnswer("instance_number", {-2})));
}

// A with-block over the target as the loop walks it: the ids it makes self in turn, `body` run for each (it may
// change the instances, even walk another block); self and other come back after it.
std::vector<int32_t> WithWalk(int32_t target, const std::function<void(CInstance*)>& body = {}) {
    uintptr_t words[8];
    uint8_t* sp = reinterpret_cast<uint8_t*>(words + 8);
    VMExecContext context{};
    bool none = false;
    sp = VM_EnterWith(target, sp, &context, &none);
    std::vector<int32_t> ids;
    for (uint8_t* more = none ? nullptr : sp; more; more = VM_NextOfWith(sp, &context)) {
        sp = more;
        ids.push_back(context.self->i_id);
        if (body) body(context.self);
    }
    VM_EndWith(sp, &context);
    EXPECT_EQ(context.self, nullptr);
    return ids;
}

// ... the block gathering afresh, nothing that earlier blocks gathered at hand.
std::vector<int32_t> FreshWithWalk(int32_t target) {
    VM_DropKeptWithArray();
    return WithWalk(target);
}

int32_t g_withVisits = 0;
void (*g_withVisitWorld)(int32_t, bool, InstanceVisit, void*) = nullptr;

// Blocks over the same target one after another walk the world's lists once while the instances stay as they
// are, and again after any change.
TEST_F(GameBuiltins, WithBlocksGatherAgainOnlyAfterTheInstancesChange) {
    for (int32_t k = 0; k < 4; k++) Make(k % 2);
    g_withVisitWorld = g_ScriptSlots.visitInstances;
    g_ScriptSlots.visitInstances = [](int32_t target, bool activation, InstanceVisit visit, void* context) {
        g_withVisits++;
        g_withVisitWorld(target, activation, visit, context);
    };
    g_withVisits = 0;
    const std::vector<int32_t> first = WithWalk(0);
    EXPECT_EQ(WithWalk(0), first);
    EXPECT_EQ(WithWalk(0), first);
    EXPECT_EQ(WithWalk(-3).size(), 4u);
    EXPECT_EQ(WithWalk(-3).size(), 4u);
    EXPECT_EQ(g_withVisits, 2) << "one walk for object 0, one for all";
    CInstance* made = Make(0);
    EXPECT_EQ(WithWalk(0).front(), made->i_id) << "the newest first";
    EXPECT_EQ(g_withVisits, 3);
    g_ScriptSlots.visitInstances = g_withVisitWorld;
}

// What a block takes is what its start found: changes inside it (made, destroyed, deactivated, changed into
// another object or into this one, nested blocks over the same object or all) leave its walk alone, and the
// block after it takes the instances as they are then.
TEST_F(GameBuiltins, WithBlocksTakeTheirStartAndTheNextBlockTheChanges) {
    const struct {
        const char* what;
        std::function<void(CInstance*)> body;
    } cases[] = {
        {"nothing", [](CInstance*) {}},
        {"create", [](CInstance*) { CallReal("instance_create", {0, 0, 0}); }},
        {"destroy self", [](CInstance* self) { Call("instance_destroy", {}, self); }},
        {"destroy the next", [](CInstance* self) {
             if (self->next) Call("instance_destroy", {}, self->next);
         }},
        {"deactivate the object", [](CInstance* self) { CallReal("instance_deactivate_object", {0}, self); }},
        {"deactivate and activate self", [](CInstance* self) {
             CallReal("instance_deactivate_object", {double(self->i_id)}, self);
             CallReal("instance_activate_object", {double(self->i_id)}, self);
         }},
        {"change into 1", [](CInstance* self) { CallReal("instance_change", {1, 0}, self); }},
        {"change an instance of 1 into 0", [](CInstance*) {
             for (CInstance* i = g_World.room.current->activeInstances.head; i; i = i->next)
                 if (i->i_objindex == 1 && !i->i_deactivated) {
                     CallReal("instance_change", {0, 0}, i);
                     break;
                 }
         }},
        {"a nested block over the same object", [](CInstance*) {
             const std::vector<int32_t> inner = WithWalk(0);
             EXPECT_EQ(WithWalk(0), inner);
         }},
        {"a nested block over all that creates", [](CInstance*) {
             bool first = true;  // one instance made per inner block
             WithWalk(-3, [&first](CInstance*) {
                 if (first) CallReal("instance_create", {0, 0, 0});
                 first = false;
             });
         }},
    };
    for (const auto& c : cases) {
        for (CInstance* i = m_live->activeInstances.head; i; i = i->next) Call("instance_destroy", {}, i);
        m_live->RemoveDestroyedInstances();  // (new instances for each case; the deactivated stay so)
        for (int32_t k = 0; k < 5; k++) Make(k % 3 == 2 ? 1 : 0);
        for (int32_t round = 0; round < 3; round++) {
            const std::vector<int32_t> start = WithWalk(0);
            EXPECT_EQ(start, FreshWithWalk(0)) << c.what << ", round " << round;
            WithWalk(0);  // taken from what was kept
            EXPECT_EQ(WithWalk(0, c.body), start) << c.what << ", round " << round;
            const std::vector<int32_t> after = WithWalk(0);
            const std::vector<int32_t> afterAll = WithWalk(-3);
            EXPECT_EQ(after, FreshWithWalk(0)) << c.what << ", round " << round;
            EXPECT_EQ(afterAll, FreshWithWalk(-3)) << c.what << ", round " << round;
            World_UpdateActiveLists();
            EXPECT_EQ(WithWalk(0), FreshWithWalk(0)) << c.what << " then the lists' update, round " << round;
            m_live->RemoveDestroyedInstances();
        }
    }
}

// Blocks over all and over each object, walked twice between random changes of the instances (as above), take
// what a fresh gathering takes at that moment.
TEST_F(GameBuiltins, WithBlocksFollowEveryChangeOfTheInstances) {
    AddObject(3, "obj_3");
    int32_t id;
    if (!Code_Function_Find("object_set_parent", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
    std::mt19937 random(97);
    std::ostringstream wrong;
    int32_t checks = 0;
    for (int32_t step = 0; step < 600 && wrong.tellp() < 4000; step++) {
        const uint32_t what = ChangeInstancesAtRandom(random, true);
        for (int32_t target : {-3, 0, 1, 2, 3, 55}) {
            const std::vector<int32_t> first = WithWalk(target), second = WithWalk(target);
            const std::vector<int32_t> fresh = FreshWithWalk(target);
            if (first != fresh || second != fresh)
                wrong << "step " << step << " (" << what << ") with (" << target << "): " << first.size() << " and "
                      << second.size() << " instances, want " << fresh.size() << " in the fresh order\n";
            checks++;
        }
    }
    EXPECT_EQ(wrong.str(), "");
    EXPECT_GT(checks, 3000);
}

}  // namespace
