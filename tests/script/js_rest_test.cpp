// Instances seen as script objects (their built-in variables as accessor properties), the global
// "resource" object, and plain objects made from JSON texts.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "js_std_fixture.h"
#include "platform/memory.h"
#include "script/argument_helpers.h"
#include "script/builtin_variables.h"
#include "script/instance.h"
#include "script/js_json.h"
#include "script/script.h"
#include "script/slots.h"
#include "world/resource_lookup.h"

namespace jstest {
namespace {

bool GetX(CInstance* self, int32_t, RValue* out) {
    RValue_InitReal(out, self ? self->i_x : -1.0);
    return true;
}
bool SetX(CInstance* self, int32_t, RValue* value) {
    if (self) self->i_x = static_cast<float>(KXGetReal(value, 0));
    return true;
}
bool GetY(CInstance* self, int32_t, RValue* out) {
    RValue_InitReal(out, self ? self->i_y : -1.0);
    return true;
}
bool GetScore(CInstance*, int32_t, RValue* out) {
    RValue_InitReal(out, 77);
    return true;
}

// Built-in variables registered for one test and removed after it; instances made while it lives get
// their accessors from the set-up's routine.
class JsRestInstances : public JsStdTest {
protected:
    void SetUp() override {
        JsStdTest::SetUp();
        m_savedSlots = g_ScriptSlots;
        m_savedBuiltins = g_Script.variables.builtinCount;
        Variable_BuiltIn_Add("x", GetX, SetX);
        Variable_BuiltIn_Add("y", GetY, nullptr);  // read-only
        Variable_BuiltIn_Add("score", GetScore, nullptr);  // a global one: stays on `cl` only
    }
    void TearDown() override {
        ScriptVariablesState& variables = g_Script.variables;
        for (int32_t i = m_savedBuiltins; i < variables.builtinCount; ++i) {
            CL_FREE(variables.builtins[i].name);
            variables.builtins[i] = BuiltinVariable{};
        }
        variables.builtinCount = m_savedBuiltins;
        g_ScriptSlots = m_savedSlots;
        JsStdTest::TearDown();
    }

    // The accessor pair an instance holds for a name, null when it holds none.
    static KXObjectBase* PairOf(CInstance& instance, const char* name) {
        if (!instance.properties) return nullptr;
        VariableNode* node = instance.properties->FindByName(name);
        if (!node || !JS_IsAccessor(&node->value)) return nullptr;
        return node->value.val.object;
    }

    ScriptSlots m_savedSlots;
    int32_t m_savedBuiltins = 0;
};

// Reads and writes o.name as the interpreter does on an instance: through the accessor pair it holds.
std::string ReadThrough(CInstance& instance, const char* name) {
    VariableNode* node = instance.properties ? instance.properties->FindByName(name) : nullptr;
    if (!node || !JS_IsAccessor(&node->value)) return "<none>";
    RValue out;
    JS_CallGetter(&instance, &out, &node->value);
    const std::string text = JsText(out);
    JS_Release(&out);
    return text;
}
void WriteThrough(CInstance& instance, const char* name, double value) {
    VariableNode* node = instance.properties ? instance.properties->FindByName(name) : nullptr;
    ASSERT_TRUE(node && JS_IsAccessor(&node->value)) << name;
    RValue v = Num(value);
    JS_CallSetter(&instance, &v, &node->value);
}

TEST_F(JsRestInstances, BuiltInVariablesReadAndWriteThroughSharedPairs) {
    CInstance a(10, 20, 100001, 0, false);
    CInstance b(30, 40, 100002, 0, false);
    EXPECT_EQ(ReadThrough(a, "x"), "10");
    EXPECT_EQ(ReadThrough(b, "x"), "30");
    EXPECT_EQ(ReadThrough(b, "y"), "40");

    WriteThrough(a, "x", 5);
    EXPECT_FLOAT_EQ(a.i_x, 5.0f);
    EXPECT_FLOAT_EQ(b.i_x, 30.0f);
    EXPECT_EQ(ReadThrough(a, "x"), "5");
    // y has no setter: a write leaves the instance where it is.
    WriteThrough(b, "y", 5);
    EXPECT_FLOAT_EQ(b.i_y, 40.0f);

    // One pair per variable, whatever the number of instances.
    ASSERT_NE(PairOf(a, "x"), nullptr);
    EXPECT_EQ(PairOf(a, "x"), PairOf(b, "x"));
    EXPECT_EQ(PairOf(a, "y"), PairOf(b, "y"));
    EXPECT_NE(PairOf(a, "x"), PairOf(a, "y"));
    // Global variables are not per instance.
    EXPECT_EQ(PairOf(a, "score"), nullptr);
    // The properties are enumerable only.
    EXPECT_EQ(a.properties->FindByName("x")->value.flags & 7u, RVALUE_FLAG_ENUMERABLE);
}

TEST_F(JsRestInstances, SharedPairsSurviveCollectionWithoutInstances) {
    KXObjectBase* pair = nullptr;
    {
        CInstance a(1, 2, 100003, 0, false);
        pair = PairOf(a, "x");
        ASSERT_NE(pair, nullptr);
    }
    const int32_t slot = pair->tableIndex;
    JS_Collect();
    ASSERT_EQ(g_Script.objects.ObjectTable.objects[slot], pair);
    CInstance later(7, 8, 100004, 0, false);
    EXPECT_EQ(PairOf(later, "x"), pair);
    EXPECT_EQ(ReadThrough(later, "x"), "7");
}

// ---- resource

struct ResourceRow {
    int32_t kind;
    std::vector<const char*> names;  // by index; null: no resource there
};
std::vector<ResourceRow> g_resources;

class JsRestResource : public JsStdTest {
protected:
    void SetUp() override {
        JsStdTest::SetUp();
        m_savedSlots = g_ScriptSlots;
        m_savedScripts = g_Script.scripts;
        g_ScriptSlots.resourceCount = [](int32_t kind) {
            for (const ResourceRow& row : g_resources)
                if (row.kind == kind) return static_cast<int32_t>(row.names.size());
            return int32_t{0};
        };
        g_ScriptSlots.resourceName = [](int32_t kind, int32_t index) -> const char* {
            for (const ResourceRow& row : g_resources)
                if (row.kind == kind && index >= 0 && index < static_cast<int32_t>(row.names.size()))
                    return row.names[static_cast<size_t>(index)];
            return nullptr;
        };
    }
    void TearDown() override {
        g_resources.clear();
        g_Script.scripts = m_savedScripts;
        g_ScriptSlots = m_savedSlots;
        JsStdTest::TearDown();
    }

    ScriptSlots m_savedSlots;
    ScriptScriptsState m_savedScripts;
};

TEST_F(JsRestResource, NamesMapToIndicesLaterFamiliesWinning) {
    g_resources = {
        {RESOURCE_OBJECT, {"obj_player", "shared_a"}},
        {RESOURCE_SPRITE, {"spr_player", nullptr, "boom"}},
        {RESOURCE_SOUND, {"zap", "boom"}},
        {RESOURCE_AUDIO, {nullptr, nullptr, "music"}},
        {RESOURCE_BACKGROUND, {"bg_sky"}},
        {RESOURCE_PATH, {"pth_loop"}},
        {RESOURCE_FONT, {"fnt_main"}},
        {RESOURCE_TIMELINE, {"tl_intro", "shared_b"}},
        {RESOURCE_ROOM, {"rm_start", "rm_end", "shared_b"}},
        {RESOURCE_SHADER, {"sh_blur", "shared_a"}},
    };
    CScript first("scr_move");
    CScript second("shared_b");
    CScript* scripts[] = {&first, nullptr, &second};
    char* names[] = {const_cast<char*>("scr_move"), const_cast<char*>("scr_gone"), const_cast<char*>("shared_b")};
    g_Script.scripts.scripts = scripts;
    g_Script.scripts.names = names;
    g_Script.scripts.count = 3;

    JS_CreateResourceObject();
    KXObjectBase* resource = Global("resource");
    ASSERT_NE(resource, nullptr);
    const struct {
        const char* name;
        const char* index;
    } cases[] = {
        {"obj_player", "0"}, {"spr_player", "0"}, {"boom", "1"},      {"zap", "0"},       {"music", "2"},
        {"bg_sky", "0"},     {"pth_loop", "0"},   {"fnt_main", "0"},  {"tl_intro", "0"},  {"scr_move", "0"},
        {"rm_start", "0"},   {"rm_end", "1"},     {"sh_blur", "0"},   {"shared_a", "1"}, {"shared_b", "2"},
        // An index without a resource gives no name.
        {"scr_gone", "<unset>"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetText(resource, c.name), c.index) << c.name;

    // Enumerable, and "resource" itself is an enumerable global.
    RValue descriptor;
    JS_GetOwnProperty(resource, &descriptor, "zap");
    EXPECT_EQ(descriptor.flags & 7u, RVALUE_FLAG_ENUMERABLE);
    JS_Release(&descriptor);
    JS_GetOwnProperty(global, &descriptor, "resource");
    EXPECT_EQ(descriptor.flags & 7u, RVALUE_FLAG_ENUMERABLE);
    JS_Release(&descriptor);
    g_Script.scripts = m_savedScripts;
}

TEST_F(JsRestResource, AGameWithoutResourcesGetsAnEmptyObject) {
    g_Script.scripts = ScriptScriptsState{};
    JS_CreateResourceObject();
    KXObjectBase* resource = Global("resource");
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(std::string(JS_GetClass(resource)), "Object");
    EXPECT_EQ(GetText(resource, "anything"), "<unset>");
}

// ---- objects from JSON texts

using JsRestJson = JsStdTest;

// The trees come from the JSON library's own reader, so each case is what a parse hands the conversion.
TEST_F(JsRestJson, ObjectFromJsonTrees) {
    const struct {
        const char* text;
        const char* member;  // a member path "a" or "a.b"
        const char* value;
    } cases[] = {
        {"{\"a\": 1.5}", "a", "1.5"},
        {"{\"a\": \"text\"}", "a", "text"},
        {"{\"a\": true, \"b\": false}", "b", "0"},
        {"{\"a\": true}", "a", "1"},
        {"{\"a\": [1, 2, 3]}", "a", "0"},
        {"{\"a\": null}", "a", "0"},
        {"{\"a\": {\"b\": \"deep\"}}", "a.b", "deep"},
        {"{\"a\": 1, \"a\": 2}", "a", "2"},
        // Integers keep every digit a double holds, past 32 bits too.
        {"{\"a\": 12345678901}", "a", "12345678901"},
        {"{\"a\": -9007199254740993}", "a", "-9007199254740992"},
        // Trees that are no object give an object without members.
        {"5", "a", "<unset>"},
        {"[1]", "a", "<unset>"},
        {"\"a\"", "a", "<unset>"},
    };
    for (const auto& c : cases) {
        json_object* tree = json_tokener_parse(c.text);
        ASSERT_NE(tree, nullptr) << c.text;
        RValue out;
        RValue_SetUndefined(&out);
        JS_CreateObjectFromJson(tree, &out);
        json_object_put(tree);
        ASSERT_TRUE(JS_IsObjectValue(&out)) << c.text;
        EXPECT_EQ(JS_GetPrototype(out.val.object), g_Script.js.objectPrototype) << c.text;
        KXObjectBase* object = out.val.object;
        std::string path = c.member;
        const size_t dot = path.find('.');
        if (dot != std::string::npos) {
            RValue inner;
            JS_Get(object, &inner, path.substr(0, dot).c_str());
            ASSERT_TRUE(JS_IsObjectValue(&inner)) << c.text;
            object = inner.val.object;
            JS_Release(&inner);
            path = path.substr(dot + 1);
        }
        EXPECT_EQ(GetText(object, path.c_str()), c.value) << c.text;
        JS_Release(&out);
    }
    // Members keep their attributes 7 and their stored order.
    json_object* tree = json_tokener_parse("{\"z\": 1, \"m\": 2}");
    ASSERT_NE(tree, nullptr);
    RValue out;
    RValue_SetUndefined(&out);
    JS_CreateObjectFromJson(tree, &out);
    json_object_put(tree);
    RValue descriptor;
    JS_GetOwnProperty(out.val.object, &descriptor, "z");
    EXPECT_EQ(descriptor.flags & 7u, 7u);
    JS_Release(&descriptor);
    RValue json = Obj(Global("JSON"));
    EXPECT_EQ(CallText(json, "stringify", {out}), "{ \"z\": 1, \"m\": 2 }");
    JS_Release(&out);
    // No tree at all (the text null) is an object without members.
    RValue_SetUndefined(&out);
    JS_CreateObjectFromJson(nullptr, &out);
    ASSERT_TRUE(JS_IsObjectValue(&out));
    EXPECT_EQ(CallText(json, "stringify", {out}), "{ }");
    JS_Release(&out);
}

}  // namespace
}  // namespace jstest

namespace jstest {
namespace {

// The world's answers to the two slots: kinds kept in the name registry give their names back by index,
// holes included; a kind that is no resource kind has none.
TEST(JsRestResourceNames, RegistryKindsAnswerByIndex) {
    ResourceNames_Clear();
    ResourceNames_Set(RESOURCE_SOUND, 0, "snd_a");
    ResourceNames_Set(RESOURCE_SOUND, 2, "snd_c");
    ResourceNames_Set(RESOURCE_SHADER, 1, "sh_b");
    const struct {
        int32_t kind;
        int32_t index;
        const char* name;  // null: none
    } cases[] = {
        {RESOURCE_SOUND, 0, "snd_a"}, {RESOURCE_SOUND, 1, nullptr}, {RESOURCE_SOUND, 2, "snd_c"},
        {RESOURCE_SOUND, 3, nullptr}, {RESOURCE_SOUND, -1, nullptr}, {RESOURCE_SHADER, 0, nullptr},
        {RESOURCE_SHADER, 1, "sh_b"}, {RESOURCE_AUDIO, 0, nullptr},  {RESOURCE_KIND_COUNT, 0, nullptr},
        {-7, 0, nullptr},
    };
    for (const auto& c : cases) {
        const char* name = Resource_NameByKind(c.kind, c.index);
        EXPECT_EQ(name ? std::string(name) : "<none>", c.name ? c.name : "<none>") << c.kind << "/" << c.index;
    }
    EXPECT_EQ(Resource_CountByKind(RESOURCE_SOUND), 3);
    EXPECT_EQ(Resource_CountByKind(RESOURCE_SHADER), 2);
    EXPECT_EQ(Resource_CountByKind(RESOURCE_AUDIO), 0);
    EXPECT_EQ(Resource_CountByKind(-7), 0);
    ResourceNames_Clear();
}

}  // namespace
}  // namespace jstest
