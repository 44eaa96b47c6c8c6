// Variable names: the VARI tables, the locals block of the FUNC chunk, names given at run time in both
// code layouts, and ids turned back into names.
#include <gtest/gtest.h>

#include <cstring>

#include "script_fixtures.h"
#include "variables_fixtures.h"

using namespace scripttest;

namespace {

// Checks the mapping between variable names and ids in both directions. A test first fills the
// tables by registering built-ins, loading chunk names or loading a locals block, then asks for
// ids by name and names by id. Built-in ids count from 0 in registration order, while other ids
// are a slot number plus 100000. The newLayout flag in g_Script.variables decides which tables
// answer, so one id can name different variables under each layout.
class VariableNames : public ScriptStateTest {};

bool NamesGetter(CInstance*, int32_t, RValue*) { return true; }

// Game data with NUL-terminated names at known offsets, and a locals block that refers to them.
struct LocalsData {
    std::string data = std::string(8, '\0');  // offset 0 means "no name"
    std::string block;

    // Returns the offset taken before the text is appended, so it points at the first character.
    // In TwoCodes the names land at 8, 24 and 26, because each takes its length plus a NUL.
    int32_t Name(const std::string& text) {
        int32_t offset = static_cast<int32_t>(data.size());
        data += text;
        data += '\0';
        return offset;
    }
    void Int(int32_t v) { block.append(reinterpret_cast<const char*>(&v), 4); }
    bool Load() const { return LoadBlock(block); }
    bool LoadBlock(const std::string& bytes) const {
        return Code_Variable_LoadLocals(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                        reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }
};

// Builds nine 32-bit words: the code count, then for each code its local count, its name offset,
// and an index and name offset per local. Word 1 is thus the first local count, word 2 the code's
// name, and words 4 and 6 the names of the two locals; the damage rows further down rely on these
// positions.
LocalsData TwoCodes() {
    LocalsData d;
    int32_t code = d.Name("csl_Script_move"), x = d.Name("x"), y = d.Name("tmp");
    d.Int(2);
    d.Int(2);
    d.Int(code);
    d.Int(0);
    d.Int(x);
    d.Int(1);
    d.Int(y);
    d.Int(0);  // second code: no locals, no name
    d.Int(0);
    return d;
}

}  // namespace

TEST_F(VariableNames, VariChunkEntriesFillTheirTables) {
    Variable_BuiltIn_Add("x", NamesGetter, nullptr);
    Variable_BuiltIn_Add("y", NamesGetter, nullptr);
    g_Script.variables.newLayout = true;
    Code_Variable_Init(2, 3, 0);
    // A built-in gives its registration index and the index passed in is ignored: y was added
    // second, so the answer is 1.
    EXPECT_EQ(Code_Variable_Add("y", TARGET_BUILTIN, 0), 1);
    EXPECT_EQ(Code_Variable_Add("nothing", TARGET_BUILTIN, 0), -1);
    EXPECT_EQ(Code_Variable_Add("score", TARGET_GLOBAL, 1), 100001);
    EXPECT_EQ(Code_Variable_Add("hp", TARGET_SELF, 2), 100002);
    EXPECT_EQ(Code_Variable_Add("i", TARGET_LOCAL, 4), 100004);  // other scopes store nothing
    // Indices outside the tables come from a damaged file: refused, nothing written.
    EXPECT_EQ(Code_Variable_Add("bad", TARGET_GLOBAL, 2), -1);
    EXPECT_EQ(Code_Variable_Add("bad", TARGET_SELF, -1), -1);
    EXPECT_EQ(Code_Variable_FindGlobalName("score"), 1);
    EXPECT_EQ(Code_Variable_FindGlobalName("hp"), -1);
    EXPECT_EQ(Code_Variable_FindInstanceName("hp"), 2);
    EXPECT_EQ(Code_Variable_FindInstanceName("bad"), -1);
}

TEST_F(VariableNames, IdsGiveNamesByLayoutAndScope) {
    for (const char* name : {"a0", "a1", "a2", "a3", "a4", "fifth"}) Variable_BuiltIn_Add(name, NamesGetter, nullptr);
    LoadNames({"score"}, {"hp", "mp"});
    LocalsData locals = TwoCodes();
    ASSERT_TRUE(locals.Load());

    // Ids under 100000 are looked up among the built-ins before the scope counts. From there on
    // the scope picks the table and id minus 100000 the slot, so 100001 is mp for self and tmp for
    // a local of csl_Script_move.
    struct Case {
        const char* code;
        int32_t scope;
        int32_t id;
        const char* name;
    } cases[] = {
        {"", TARGET_SELF, 5, "fifth"},  // built-in whatever the scope
        {"", TARGET_GLOBAL, 5, "fifth"},
        {"", TARGET_SELF, 6, "<unknown built-in variable>"},
        {"", TARGET_GLOBAL, 100000, "score"},
        {"", TARGET_GLOBAL, 100001, "<unknown variable>"},
        {"", TARGET_SELF, 100001, "mp"},
        {"", -9, 100000, "hp"},
        {"", -11, 100001, "mp"},
        {"", 100007, 100000, "hp"},  // an instance id
        {"", 12, 100000, "<unknown variable>"},  // an object index
        {"", TARGET_SELF, 100002, "<unknown variable>"},
        {"csl_Script_move", TARGET_LOCAL, 100001, "tmp"},
        {"csl_Script_move", -12, 100000, "x"},
        {"csl_Script_move", TARGET_LOCAL, 100002, "<unknown variable>"},
        {"csl_Script_other", TARGET_LOCAL, 100000, "<unknown variable>"},
        {nullptr, TARGET_LOCAL, 100000, "<unknown variable>"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Code_Variable_Name(c.code, c.scope, c.id), c.name) << c.scope << " " << c.id;
    }

    // The older layout names every variable from the one growing table.
    g_Script.variables.newLayout = false;
    // The chunk's names do not count here: the older table is still empty, so its first name takes
    // the id that meant score or hp above.
    EXPECT_EQ(Code_Variable_FindOrAdd("speed"), 100000);
    EXPECT_STREQ(Code_Variable_Name("", TARGET_GLOBAL, 100000), "speed");
    EXPECT_STREQ(Code_Variable_Name("", TARGET_LOCAL, 100001), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_DynamicName(100000), "speed");
    // This lookup does not consult the built-ins, although id 5 is registered as fifth.
    EXPECT_STREQ(Code_Variable_DynamicName(5), "<unknown variable>");
}

TEST_F(VariableNames, OlderLayoutNamesShareOneGrowingTable) {
    Variable_BuiltIn_Add("x", NamesGetter, nullptr);
    EXPECT_EQ(Code_Variable_Find("health"), -1);
    EXPECT_EQ(Code_Variable_FindOrAdd("health"), 100000);
    EXPECT_EQ(Code_Variable_FindOrAdd("armour"), 100001);
    EXPECT_EQ(Code_Variable_FindOrAdd("health"), 100000);
    EXPECT_EQ(Code_Variable_Find("armour"), 100001);
    EXPECT_EQ(Code_Variable_Lookup("x"), 0);
    // Lookup tries the built-ins first, then adds an unknown name: two are stored, so mana gets
    // 100000 + 2.
    EXPECT_EQ(Code_Variable_Lookup("mana"), 100002);
    EXPECT_EQ(Code_Variable_LookupGlobal("health"), 100000);
}

TEST_F(VariableNames, NewerLayoutNamesGivenAtRunTimeUseTheChunkIds) {
    LoadNames({"score", "level"}, {"hp", "mp"});
    EXPECT_EQ(Code_Variable_Find("mp"), 100001);
    EXPECT_EQ(Code_Variable_Find("level"), -1);  // a global, not an instance variable
    EXPECT_EQ(Code_Variable_Lookup("hp"), 100000);
    // A name the chunk lacks is added after the chunk's names and keeps its id.
    EXPECT_EQ(Code_Variable_FindOrAdd("shield"), 100002);
    EXPECT_EQ(Code_Variable_Lookup("shield"), 100002);
    EXPECT_STREQ(Code_Variable_Name("", TARGET_SELF, 100002), "shield");
    EXPECT_EQ(Code_Variable_LookupGlobal("level"), 100001);
    // Globals and instance names grow separately, so bonus and shield share the id 100002 and only
    // the scope tells them apart.
    EXPECT_EQ(Code_Variable_LookupGlobal("bonus"), 100002);
    EXPECT_STREQ(Code_Variable_Name("", TARGET_GLOBAL, 100002), "bonus");
}

// The global object's slots are the globals with the object layer on or off; other objects' slots are
// numbered by the instance names.
TEST_F(VariableNames, SlotOfNameOnTheGlobalObjectIsTheGlobalsSlot) {
    // The name score is slot 0 as a global and slot 1 as an instance name, so the answer shows
    // which table was used.
    LoadNames({"score"}, {"hp", "score"});
    MakeGlobalObject();
    KXObjectBase* plain = KXObjectBase_Alloc(2, VALUE_UNSET);
    for (bool layer : {false, true}) {
        SCOPED_TRACE(layer ? "object layer on" : "object layer off");
        g_Script.objects.objectLayerOn = layer;
        EXPECT_EQ(JS_SlotOfName(g_Script.globals.GlobalObject, "score"), 0);
        EXPECT_EQ(JS_SlotOfName(g_Script.globals.GlobalObject, "hp"), -1);
        EXPECT_EQ(JS_SlotOfName(plain, "score"), 1);
        EXPECT_EQ(JS_SlotOfName(plain, "nothing"), -1);
    }
    g_Script.objects.objectLayerOn = false;
    KXObjectBase_Free(plain);
}

TEST_F(VariableNames, DamagedLocalsBlocksAreRefusedAndTheTablesKept) {
    LoadNames({}, {});
    LocalsData good = TwoCodes();
    ASSERT_TRUE(good.Load());

    // Cuts the 36-byte block at every length from 0 to 35; the full length is left out because it
    // loads.
    for (size_t length = 0; length < good.block.size(); length++) {
        EXPECT_FALSE(good.LoadBlock(good.block.substr(0, length))) << length;
    }
    struct Damage {
        const char* what;
        size_t word;
        int32_t value;
    } damages[] = {
        {"negative code count", 0, -1},
        {"code count beyond the block", 0, 1000000},
        {"negative local count", 1, -2},
        {"local count beyond the block", 1, 0x7FFFFFFF},
        {"code name beyond the data", 2, 1 << 20},
        {"negative name offset", 4, -8},
        {"name running to the end of the data", 6, -1},  // filled in below
    };
    for (const Damage& damage : damages) {
        LocalsData bad = TwoCodes();
        int32_t value = damage.value;
        if (value == -1) {
            // The data grows from 30 to 42 bytes without a closing NUL, so an offset of 42 - 4 =
            // 38 lies inside it but the text there has no end.
            bad.data += "unterminated";
            value = static_cast<int32_t>(bad.data.size()) - 4;
        }
        memcpy(&bad.block[damage.word * 4], &value, 4);
        EXPECT_FALSE(bad.Load()) << damage.what;
    }
    // A loader that wrote to its tables before it had checked the whole block would have lost this
    // name.
    EXPECT_STREQ(Code_Variable_Name("csl_Script_move", TARGET_LOCAL, 100001), "tmp");
}
