// The layer family as scripts call it: layers and their instances, background and sprite elements,
// with the reports for missing layers and wrong arguments.
#include "layer_fixture.h"

namespace {

using namespace layertest;

// Calls the layer builtins by their script names and checks both what they return and what they do
// to the room's layers and elements. Arguments go in as script values and results come back as
// numbers; the tests then look at the room m_live directly or at LastError for the report.
// Builtins find their layers through the current room, so ids mean nothing once that room is
// unset. A failed lookup gives the getter's own default, which differs from getter to getter.
class LayerBuiltins : public LayerTest {
protected:
    static RValue Text(const char* text) {
        RValue value{};
        RValue_SetString(&value, text);
        return value;
    }
    static RValue Number(double value) {
        RValue r{};
        r.kind = VALUE_REAL;
        r.val.real = value;
        return r;
    }
    // For calls with a string among the arguments. The result is read as a real without looking at
    // its kind, so it suits builtins that answer with a number.
    static double CallWith(const char* name, std::vector<RValue> args) {
        RValue r = Call(name, std::move(args));
        // Copied out first because the result is released before returning.
        double value = r.val.real;
        RValue_Free(&r);
        return value;
    }
};

TEST_F(LayerBuiltins, LayersAreMadeFoundAndDestroyedByTheirIds) {
    // A data layer of id 7 in the room: run-time ids continue above it.
    RoomLayer* data = Layer_New();
    data->id = 7;
    data->name = "background";
    data->depth = 500;
    Layer_Insert(m_live, data);
    // The layer is inserted by hand, so the highest data id is set by hand too. The next ids are
    // then 7 + 1 = 8 and 9, and the equal depth of 100 does not merge the two new layers.
    g_World.layers.highestDataLayerId = 7;

    double a = CallReal("layer_create", {100});
    double b = CallReal("layer_create", {100});
    EXPECT_EQ(a, 8);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(CallReal("layer_get_depth", {b}), 100);
    EXPECT_EQ(CallWith("layer_get_index", {Text("Background")}), 7) << "names compare ignoring case";
    EXPECT_EQ(CallWith("layer_get_index", {Text("")}), -1) << "run-time layers have no name";

    EXPECT_EQ(CallReal("layer_get_visible", {a}), 1);
    CallReal("layer_set_visible", {a, 0});
    EXPECT_EQ(CallReal("layer_get_visible", {a}), 0);
    // The names without get are the setters. Setting the begin script leaves the end script at -1,
    // its value for none.
    CallReal("layer_script_begin", {a, 4});
    CallReal("layer_shader", {a, 2});
    EXPECT_EQ(CallReal("layer_get_script_begin", {a}), 4);
    EXPECT_EQ(CallReal("layer_get_script_end", {a}), -1);
    EXPECT_EQ(CallReal("layer_get_shader", {a}), 2);

    CallReal("layer_destroy", {a});
    // Each getter has its own answer for a missing layer: depth and begin script give -1, visible
    // gives 0. A depth of -1 alone therefore does not show that the layer is gone; the report
    // does.
    EXPECT_EQ(CallReal("layer_get_depth", {a}), -1);
    EXPECT_NE(LastError().find("layer_get_depth() - layer does not exist in current room"), std::string::npos);
    EXPECT_EQ(CallReal("layer_get_visible", {a}), 0);
    EXPECT_EQ(CallReal("layer_get_script_begin", {a}), -1);
}

TEST_F(LayerBuiltins, InstancesMoveBetweenLayers) {
    CInstance* thing = Make(0);
    double layer = CallReal("layer_create", {50});
    double other = CallReal("layer_create", {60});
    // Script numbers are doubles, so the integer instance id is converted for the call.
    CallReal("layer_add_instance", {layer, static_cast<double>(thing->i_id)});
    EXPECT_EQ(thing->layerId, layer);
    EXPECT_EQ(CallReal("layer_has_instance", {layer, static_cast<double>(thing->i_id)}), 1);
    EXPECT_EQ(CallReal("layer_has_instance", {other, static_cast<double>(thing->i_id)}), -1) << "-1, not 0";

    // Adding it to the layer it is on puts it back at the end of that layer's elements.
    RoomLayer* l = Layer_Find(m_live, static_cast<int32_t>(layer));
    // The sprite element is appended behind the instance, so the instance has to move for the next
    // check to hold. The count of 2 shows that it was moved and not listed twice.
    Layer_AddElement(m_live, l, LayerElement_New(LAYER_ELEMENT_SPRITE), true);
    CallReal("layer_add_instance", {layer, static_cast<double>(thing->i_id)});
    EXPECT_EQ(l->lastElement->kind, LAYER_ELEMENT_INSTANCE);
    EXPECT_EQ(l->elementCount, 2);

    // The layer argument must match the instance's own layer; a mismatch removes nothing.
    CallReal("layer_remove_instance", {other, static_cast<double>(thing->i_id)});
    EXPECT_TRUE(thing->onLayer) << "on another layer: left there";
    CallReal("layer_remove_instance", {layer, static_cast<double>(thing->i_id)});
    EXPECT_FALSE(thing->onLayer);

    CallReal("layer_add_instance", {12345, static_cast<double>(thing->i_id)});
    EXPECT_NE(LastError().find("layer_add_instance() - could not find specified layer in current room"), std::string::npos);
    CallReal("layer_add_instance", {layer, 999999});
    EXPECT_NE(LastError().find("layer_add_instance() - could not find specified instance"), std::string::npos);

    // Destroying the layer leaves its instances in the room on no layer.
    CallReal("layer_add_instance", {layer, static_cast<double>(thing->i_id)});
    CallReal("layer_destroy", {layer});
    EXPECT_FALSE(thing->onLayer);
    // Destroying a layer takes the instance off it but not out of the room, so the lookup by id
    // still gives the same object.
    EXPECT_EQ(Instance_Find(thing->i_id), thing);

    // The only instance of a dynamic layer added to that layer: the layer goes, the instance stays off.
    CInstance* lone = Make(77);
    // The id is kept in a local because the layer it names is gone after the call, and the lookup
    // below needs it.
    double dynamicLayer = lone->layerId;
    CallReal("layer_add_instance", {dynamicLayer, static_cast<double>(lone->i_id)});
    EXPECT_EQ(Layer_Find(m_live, static_cast<int32_t>(dynamicLayer)), nullptr);
    EXPECT_FALSE(lone->onLayer);
}

TEST_F(LayerBuiltins, BackgroundAndSpriteElementsKeepTheirFields) {
    double layer = CallReal("layer_create", {0});
    double background = CallReal("layer_background_create", {layer, 3});
    double sprite = CallReal("layer_sprite_create", {layer, 10, 20, 4});
    EXPECT_GE(background, 0);
    // Backgrounds and sprites draw their ids from one counter, so an id alone does not tell the
    // kind.
    EXPECT_EQ(sprite, background + 1);
    // Both kinds start with all 32 blend bits set. The background getter reads them as a signed
    // number, -1, and the sprite getter as an unsigned one, 4294967295.
    EXPECT_EQ(CallReal("layer_background_get_blend", {background}), -1) << "signed";
    EXPECT_EQ(CallReal("layer_sprite_get_blend", {sprite}), 4294967295.0) << "unsigned";
    EXPECT_EQ(CallReal("layer_background_get_sprite", {background}), 3);
    EXPECT_EQ(CallReal("layer_sprite_get_x", {sprite}), 10);
    EXPECT_EQ(CallReal("layer_background_exists", {layer, background}), 1);
    EXPECT_EQ(CallReal("layer_background_exists", {layer, sprite}), 0) << "another kind";
    EXPECT_EQ(CallReal("layer_sprite_exists", {layer, sprite}), 1);

    struct Case {
        const char* setter;
        const char* getter;
        // The expected value is separate because some setters convert: a sprite index of 6.7 is
        // cut to 6, while the tiling flags take 0.6 as on and 0.4 as off.
        double id, value, expected;
    };
    const Case cases[] = {
        {"layer_background_visible", "layer_background_get_visible", background, 0, 0},
        {"layer_background_change", "layer_background_get_sprite", background, 6.7, 6},
        {"layer_background_htiled", "layer_background_get_htiled", background, 0.6, 1},
        {"layer_background_vtiled", "layer_background_get_vtiled", background, 0.4, 0},
        {"layer_background_xscale", "layer_background_get_xscale", background, 2.5, 2.5},
        {"layer_background_yscale", "layer_background_get_yscale", background, -1, -1},
        {"layer_background_blend", "layer_background_get_blend", background, 255, 255},
        {"layer_background_alpha", "layer_background_get_alpha", background, 0.5, 0.5},
        {"layer_background_index", "layer_background_get_index", background, 3, 3},
        {"layer_background_speed", "layer_background_get_speed", background, 0.25, 0.25},
        {"layer_sprite_change", "layer_sprite_get_sprite", sprite, 9, 9},
        {"layer_sprite_index", "layer_sprite_get_index", sprite, 1.5, 1.5},
        {"layer_sprite_speed", "layer_sprite_get_speed", sprite, 2, 2},
        {"layer_sprite_xscale", "layer_sprite_get_xscale", sprite, 3, 3},
        {"layer_sprite_yscale", "layer_sprite_get_yscale", sprite, 4, 4},
        {"layer_sprite_angle", "layer_sprite_get_angle", sprite, 90, 90},
        {"layer_sprite_blend", "layer_sprite_get_blend", sprite, 65280, 65280},
        {"layer_sprite_alpha", "layer_sprite_get_alpha", sprite, 0.75, 0.75},
        {"layer_sprite_x", "layer_sprite_get_x", sprite, -8, -8},
        {"layer_sprite_y", "layer_sprite_get_y", sprite, 12, 12},
    };
    for (const Case& c : cases) {
        CallReal(c.setter, {c.id, c.value});
        EXPECT_EQ(CallReal(c.getter, {c.id}), c.expected) << c.setter;
        // Applied to the other kind's element, a setter changes nothing and the getter gives its default.
        double wrong = c.id == background ? sprite : background;
        // Read before and after, so the check needs no table of the defaults.
        double before = CallReal(c.getter, {wrong});
        CallReal(c.setter, {wrong, c.value + 1});
        EXPECT_EQ(CallReal(c.getter, {wrong}), before) << c.setter;
    }
    EXPECT_EQ(CallReal("layer_background_get_visible", {424242}), 1) << "missing element: default";
    EXPECT_EQ(CallReal("layer_sprite_get_index", {424242}), -1);

    // Names are the data file's; elements made here have none.
    LayerElement* named = LayerElement_Find(m_live, static_cast<int32_t>(sprite));
    // Written straight into the element, since elements created by a builtin start without a name.
    // The lookup ignores case, so "tree" finds "Tree", but it also requires the matching kind.
    named->name = "Tree";
    EXPECT_EQ(CallWith("layer_sprite_get_id", {Number(layer), Text("tree")}), sprite);
    EXPECT_EQ(CallWith("layer_background_get_id", {Number(layer), Text("tree")}), -1) << "a sprite, not a background";

    // A sprite destroyer destroys a background element too.
    CallReal("layer_sprite_destroy", {background});
    EXPECT_EQ(LayerElement_Find(m_live, static_cast<int32_t>(background)), nullptr);
    CallReal("layer_background_destroy", {sprite});
    EXPECT_EQ(Layer_Find(m_live, static_cast<int32_t>(layer))->elementCount, 0);

    // No layer has the id 4242, so nothing is made and the caller gets -1 instead of an element
    // id.
    EXPECT_EQ(CallReal("layer_background_create", {4242, 0}), -1);
    EXPECT_EQ(CallReal("layer_sprite_create", {4242, 0, 0, 0}), -1);
}

TEST_F(LayerBuiltins, WrongCountsAndKindsAreReportedAndChangeNothing) {
    double layer = CallReal("layer_create", {0});
    double background = CallReal("layer_background_create", {layer, 0});
    // The text "2" is not converted to a number: the call is refused, and the scale keeps its
    // starting value of 1.
    EXPECT_EQ(CallWith("layer_background_xscale", {Number(background), Text("2")}), -1);
    EXPECT_NE(LastError().find("layer_background_xscale() - parameter wrong type"), std::string::npos) << LastError();
    EXPECT_EQ(CallReal("layer_background_get_xscale", {background}), 1);
    CallWith("layer_sprite_create", {Number(layer), Text("x"), Number(0), Number(0)});
    EXPECT_NE(LastError().find("layer_sprite_create() - argument type invalid"), std::string::npos) << LastError();
    // LastError is read straight after each call, so every report is matched to the call that
    // caused it.
    CallReal("layer_get_depth", {});
    EXPECT_NE(LastError().find("layer_get_depth() - wrong number of arguments"), std::string::npos) << LastError();
    // This lookup goes by name, so here a number is the wrong kind of argument.
    CallReal("layer_get_index", {3});
    EXPECT_NE(LastError().find("layer_get_index() - parameter wrong type"), std::string::npos) << LastError();

    // No current room: lookups fail and creators make nothing.
    Run_SetCurrentRoom(nullptr);
    EXPECT_EQ(CallReal("layer_create", {0}), -1);
    EXPECT_EQ(CallReal("layer_get_visible", {layer}), 0);
    EXPECT_EQ(CallReal("layer_background_get_xscale", {background}), 1);
}

}  // namespace
