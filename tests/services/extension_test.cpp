// Extension packages read from built game files (tests/tools/datafile.py) through the real chunk
// readers, prepared against a real shared object (tests/fixtures/ext_lib.c) in a temporary game folder.
#include "services/extension.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../script/script_fixtures.h"
#include "platform/console.h"
#include "platform/game_paths.h"
#include "script/constants.h"
#include "script/function_table.h"
#include "script/slots.h"
#include "script/value.h"
#include "services/external_call.h"
#include "services/services_state.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using gamedata::Quote;

// One package of the test library: its functions as JSON members.
std::string Function(const std::string& name, int id, const std::string& args = "[]", int returns = 2,
                     const std::string& extra = "") {
    // In args and returns, 2 stands for a real and 1 for a string. extra holds further members as
    // raw JSON text, such as the "external" name. Function("f", 1, "[2, 2]") gives {"name": "f",
    // "id": 1, "args": [2, 2], "returns": 2}.
    return "{\"name\": " + Quote(name) + ", \"id\": " + std::to_string(id) + ", \"args\": " + args +
           ", \"returns\": " + std::to_string(returns) + (extra.empty() ? "" : ", " + extra) + "}";
}

std::string File(const std::string& functions, const std::string& extra = "", const std::string& name = "ext_lib.dll",
                 int kind = 1) {
    // The default name ends in .dll although the test folder holds ext_lib.so, so the tests that
    // make calls also cover finding the library under its other ending. extra carries file members
    // such as "init" and "final".
    return "{\"name\": " + Quote(name) + ", \"kind\": " + std::to_string(kind) + ", \"functions\": [" + functions +
           "]" + (extra.empty() ? "" : ", " + extra) + "}";
}

std::string Package(const std::string& name, const std::string& files) {
    // files is a ready JSON list without its brackets, so a caller can join several File texts or
    // put in null for an empty slot.
    return "{\"name\": " + Quote(name) + ", \"files\": [" + files + "]}";
}

std::string Recipe(const std::string& packages, const std::string& extra = "") {
    // The room order is empty because these tests load a game without starting it. The text ends
    // in the closing brace of the whole object, which the damage test relies on when it cuts that
    // brace off to add a member.
    return "{\"header\": {\"room_order\": []}, \"extensions\": [" + packages + "]" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

// A test writes a recipe, has it built into a game file and loaded, which fills
// g_Services.extension.packages, and then lets Extension_Prepare make the call tables from it.
// Calls go through Call with the package function's own id. What scripts show is collected in
// output.
class ExtensionTest : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        Services_ResetState();
        // The library is copied next to the path given as the game file, since a package names its
        // library without a folder. m_dir comes from the base class, so its SetUp has to run
        // first.
        cltest::WriteFile(m_dir / "ext_lib.so", cltest::ReadFile(CL_TEST_EXT_LIB));
        GamePaths_SetGameFile((m_dir / "game.win").c_str());
        savedOutput = OutputConsole;
        // The global console now points into the fixture. TearDown must put the old pointer back,
        // or it would dangle once the test object is gone.
        OutputConsole = &output;
    }
    // The console is restored first, and held values are freed before the states they were made
    // under are reset. Constants have a table of their own that Services_ResetState is not relied
    // on to empty.
    void TearDown() override {
        OutputConsole = savedOutput;
        for (RValue& v : held) RValue_Free(&v);
        Services_ResetState();
        Code_Constant_FreeAll();
        GamePaths_Reset();
        LoadTest::TearDown();
    }

    // Prepare runs only on a file that loaded. Tests that check or change the loaded packages
    // before the call tables exist call BuildAndLoad and Extension_Prepare separately.
    bool LoadAndPrepare(const std::string& recipe) {
        if (!BuildAndLoad(recipe)) return false;
        return Extension_Prepare();
    }

    // index is the id from the package, without kExtensionFunctionIdBase. The result starts
    // zeroed, so a refused call reads as 0; answered tells a refusal from a function that returned
    // 0.
    RValue Call(int32_t index, std::vector<RValue> arguments, bool* answered = nullptr) {
        RValue result{};
        bool ok = Extension_CallFunction(index, static_cast<int32_t>(arguments.size()), arguments.data(), &result);
        if (answered) *answered = ok;
        held.push_back(result);
        return result;
    }
    // The new value is made undefined first so that RValue_InitReal does not work on uninitialised
    // memory. A real owns nothing, so unlike String this needs no entry in held.
    static RValue Real(double value) {
        RValue v;
        RValue_SetUndefined(&v);
        RValue_InitReal(&v, value);
        return v;
    }
    RValue String(const char* text) {
        RValue v;
        RValue_SetUndefined(&v);
        RValue_MakeString(&v, text);
        held.push_back(v);
        return v;
    }

    scripttest::StringConsole output;
    tagIConsole* savedOutput = nullptr;
    std::vector<RValue> held;
};

TEST_F(ExtensionTest, NamesResolveToFunctionIdsThroughTheCodeLoader) {
    // Two packages, an empty package slot and an empty file slot; the first of a repeated name wins.
    ASSERT_TRUE(BuildAndLoad(Recipe(
        Package("first", "null, " + File(Function("ext_add", 3, "[2, 2]") + ", " + Function("twice", 5, "[2]"))) +
        ", null, " + Package("second", File(Function("twice", 7, "[2, 2, 2]") + ", " + Function("later", 9)))))) 
        << LoadErrorText();
    // An unknown name gives id -1, and asking for the argument count of that id gives -100. Lookup
    // is case-sensitive, as "Twice" shows. "twice" stands in both packages, and the first one's id
    // 5 with one argument is found, not 7 with three.
    struct Case {
        const char* name;
        int32_t id;
        int32_t argc;
    };
    const Case cases[] = {{"ext_add", 3, 2}, {"twice", 5, 1}, {"later", 9, 0}, {"Twice", -1, -100}, {"", -1, -100}};
    // Extension_Prepare has not run here: names resolve from the loaded packages alone, which lets
    // code that is loaded later refer to them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Extension_FindFunctionId(c.name), c.id);
        EXPECT_EQ(Extension_GetArgumentCount(c.id), c.argc);
        int32_t functionId = -1;
        EXPECT_EQ(Code_Function_Find(c.name, &functionId), c.id >= 0);
        if (c.id >= 0) {
            // The interpreter's id is the package id plus a fixed base, so "later" resolves to the
            // base + 9. The base tells a package function from the other ids the interpreter
            // handles.
            EXPECT_EQ(functionId, kExtensionFunctionIdBase + c.id);
            EXPECT_EQ(Code_Function_ArgCount(functionId), c.argc);
        }
    }
    // A function hidden by name can still be reached by its id.
    EXPECT_EQ(Extension_GetArgumentCount(7), 3) << "id 7 is only in the second package";
}

TEST_F(ExtensionTest, PreparedFunctionsCallTheLibraryByTheirId) {
    ASSERT_TRUE(LoadAndPrepare(Recipe(Package(
        "pack", File(Function("add", 2, "[2, 2]", 2, R"("external": "ext_add")") + ", " +
                     Function("join", 4, "[1, 1]", 1, R"("external": "ext_join")") + ", " +
                     Function("nothere", 6, "[]", 2, R"("external": "ext_missing")")) +
                    ", " + File(Function("other_platform", 1, "[2]"), "", "ext.js", 4)))))
        << LoadErrorText();
    // The tables are indexed directly by function id. The ids here are 1, 2, 4 and 6, so the
    // largest is 6 and each table has 7 entries, 0 to 6, with gaps at 0, 3 and 5.
    EXPECT_EQ(g_Services.extension.MaxFunctionId, 6);
    EXPECT_EQ(g_Services.extension.callKinds.size(), 7u);

    bool answered = false;
    RValue sum = Call(2, {Real(2.5), Real(4)}, &answered);
    EXPECT_TRUE(answered);
    EXPECT_EQ(sum.val.real, 6.5);
    // Through the interpreter's function id too.
    RValue viaId{};
    std::vector<RValue> two = {Real(1), Real(2)};
    // This entry point takes the id with the base added, and it has to reach the same function as
    // Call(2) did.
    EXPECT_TRUE(Extension_CallByFunctionId(kExtensionFunctionIdBase + 2, 2, two.data(), &viaId));
    EXPECT_EQ(viaId.val.real, 3.0);
    RValue joined = Call(4, {String("a"), String("b")});
    ASSERT_EQ(RValue_Kind(&joined), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(&joined), "a+b");

    // Real 0 and no call: a failed definition, a kind-4 file, an id no function has.
    struct Quiet {
        const char* what;
        int32_t index;
        int32_t kind;
    };
    // The call kind alone does not say whether a call can work: id 6 failed to define and id 0 has
    // no function, yet both are EXTENSION_CALL_NATIVE. Only the function of the kind-4 file is
    // EXTENSION_CALL_NONE. All three still count as answered.
    const Quiet quiet[] = {{"undefined entry point", 6, EXTENSION_CALL_NATIVE},
                           {"kind-4 file", 1, EXTENSION_CALL_NONE},
                           {"id without function", 0, EXTENSION_CALL_NATIVE}};
    for (const Quiet& q : quiet) {
        SCOPED_TRACE(q.what);
        EXPECT_EQ(Extension_GetCallKind(q.index), q.kind);
        RValue r = Call(q.index, {Real(1)}, &answered);
        EXPECT_TRUE(answered);
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
        EXPECT_EQ(r.val.real, 0.0);
    }
    // The library has no ext_missing, so the definition failed and the table keeps -1 for it.
    // Preparation as a whole still succeeded.
    EXPECT_EQ(g_Services.extension.definitions[6], -1);
    // Refused: outside 0..MaxFunctionId.
    for (int32_t index : {-1, 7, 500000}) {
        SCOPED_TRACE(index);
        // 7 is the first id past the largest one, 6. No arguments are passed, so the refusal rests
        // on the id alone.
        RValue r = Call(index, {}, &answered);
        EXPECT_FALSE(answered);
        EXPECT_EQ(r.val.real, 0.0);
    }
}

TEST_F(ExtensionTest, TheExcludedPackageAndSharedIdsFollowPackageOrder) {
    ASSERT_TRUE(LoadAndPrepare(Recipe(
        Package("KuvoWorks", File(Function("skipped", 3, "[2, 2]", 2, R"("external": "ext_add")"))) + ", " +
        Package("a", File(Function("first", 1, "[2]", 2, R"("external": "ext_echo")"))) + ", " +
        Package("b", File(Function("second", 1, "[2, 2]", 2, R"("external": "ext_add")"))))))
        << LoadErrorText();
    // The excluded package's names resolved while the file was read; once prepared it is gone.
    EXPECT_EQ(g_Services.extension.packages[0], nullptr);
    // The excluded package's id 3 is not counted, so the tables end at 1. Its place in the package
    // list stays as a null entry, which code walking the list has to expect.
    EXPECT_EQ(g_Services.extension.MaxFunctionId, 1);
    EXPECT_EQ(Extension_FindFunctionId("skipped"), -1);
    bool answered = true;
    // Id 3 now lies outside 0..1, so the call is refused. answered starts as true so that the
    // false must come from the call.
    Call(3, {Real(1), Real(2)}, &answered);
    EXPECT_FALSE(answered);
    // Id 1: the later function owns the entry.
    EXPECT_EQ(g_Services.extension.functions[1]->Name, "second");
    // The two functions share an id, not a name. Repeated names resolve to the first function, but
    // a repeated id belongs to the last one: the answer 3 is ext_add's 1 + 2.
    EXPECT_EQ(Call(1, {Real(1), Real(2)}).val.real, 3.0);
    EXPECT_EQ(Call(1, {Real(1)}).val.real, 0.0) << "the count must match the later definition";
}

TEST_F(ExtensionTest, PackageConstantsAreDefinedBeforeTheGamesOwn) {
    // The chunk carries no constants; a package's constant list is filled here as the stream form would.
    ASSERT_TRUE(BuildAndLoad(Recipe(Package("p", File("")) + ", " + Package("KuvoWorks", File(""))))) << LoadErrorText();
    // The lists are filled between loading and preparing, because Extension_Prepare is the step
    // that turns them into script constants. Values are source text: a quoted one becomes a string
    // without its quotes.
    g_Services.extension.packages[0]->Files[0].Constants = {{"EXT_SPEED", "12"}, {"EXT_NAME", "\"fast\""}};
    g_Services.extension.packages[1]->Files[0].Constants = {{"EXT_HIDDEN", "1"}};
    ASSERT_TRUE(Extension_Prepare());
    // The two definitions differ, 12 and 99, so the lookup shows which one is in force: the one
    // added later replaces the package's.
    Code_Constant_AddReal("EXT_SPEED", 99);  // a game constant of the same name, defined afterwards
    RValue* speed = Code_Constant_Lookup("EXT_SPEED");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->val.real, 99.0) << "the game's own constant wins";
    RValue* name = Code_Constant_Lookup("EXT_NAME");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(RValue_GetCString(name), "fast");
    EXPECT_EQ(Code_Constant_Lookup("EXT_HIDDEN"), nullptr) << "the excluded package defines nothing";
}

TEST_F(ExtensionTest, NoPackagesLeaveOneEntryPerTable) {
    // The recipe has no extension member at all, which must load and prepare like any other game.
    ASSERT_TRUE(LoadAndPrepare(R"({"header": {"room_order": []}})"));
    EXPECT_EQ(g_Services.extension.MaxFunctionId, 0);
    EXPECT_EQ(g_Services.extension.callKinds.size(), 1u);
    EXPECT_EQ(g_Services.extension.definitions, std::vector<int32_t>{-1});
    bool answered = false;
    // With a largest id of 0, id 0 is still in range. The call is therefore answered with 0 and
    // not refused, as it is for an id in a gap.
    EXPECT_EQ(Call(0, {}, &answered).val.real, 0.0);
    EXPECT_TRUE(answered);
}

TEST_F(ExtensionTest, ArgumentTypesPastSixteenAreSteppedOver) {
    // 17 types written: 16 kept, the definition refused (more than 16 arguments), the next record intact.
    std::string seventeen = "[2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1]";
    // The second function is there to catch a reader that stops after 16 types: it would take the
    // 17th type word as the start of the next record.
    ASSERT_TRUE(LoadAndPrepare(Recipe(Package(
        "p", File(Function("many", 1, seventeen, 2, R"("external": "ext_weighted16")") + ", " +
                  Function("after", 2, "[2, 2]", 2, R"("external": "ext_add")"))))))
        << LoadErrorText();
    const CExtensionFunction* many = g_Services.extension.functions[1];
    ASSERT_NE(many, nullptr);
    // The count stays as written even though just 16 types are stored, so code that walks the
    // types must not use it as the size of the array.
    EXPECT_EQ(many->ArgumentCount, 17);
    EXPECT_EQ(many->ArgumentType(15), 2);
    // The 17th type was written as 1, so reading 2 shows that it was dropped and that the default
    // answers for it.
    EXPECT_EQ(many->ArgumentType(16), 2) << "positions past 15 read as reals";
    EXPECT_EQ(g_Services.extension.definitions[1], -1);
    // 5 + 6 = 11 proves that the record after the long one was read from its proper start.
    EXPECT_EQ(Call(2, {Real(5), Real(6)}).val.real, 11.0);
}

TEST_F(ExtensionTest, DamagedChunksAreLoadErrorsNamingThePart) {
    // A sound recipe is the base of every case, so each load fails for the one word its damage
    // overwrites.
    std::string good = Recipe(Package("p", File(Function("f", 1, "[2, 2]"))));
    struct Case {
        const char* what;
        std::string damage;
        const char* message;
    };
    // "at" is a byte offset into the named record. In the chunk the package count is at 0 and the
    // first package's offset at 4; in a package the name is at 0, the file count at 12 and the
    // first file's offset at 16; in a function the id is at 4 and the argument count at 20. The
    // value 4294967295 is the word for -1.
    const Case cases[] = {
        {"count past the chunk", R"({"op": "set_record_word", "record": "extn", "at": 0, "value": 1000})",
         "the EXTN chunk lists 1000 packages"},
        {"package outside", R"({"op": "set_record_word", "record": "extn", "at": 4, "value": 4000000000})",
         "extension package 0 lies outside the file"},
        {"file count past the file", R"({"op": "set_record_word", "record": "extn:0", "at": 12, "value": 100000000})",
         "extension package 0 lies outside the file"},
        {"package name outside", R"({"op": "set_record_word", "record": "extn:0", "at": 0, "value": 4000000000})",
         "extension package 0 lies outside the file"},
        {"file outside", R"({"op": "set_record_word", "record": "extn:0", "at": 16, "value": 4000000000})",
         "extension package 0's file 0 lies outside the file"},
        {"zero function offset", R"({"op": "set_record_word", "record": "extn:0:file:0", "at": 20, "value": 0})",
         "extension package 0's file 0: function 0 lies outside the file"},
        {"argument count past the file",
         R"({"op": "set_record_word", "record": "extn:0:file:0:fn:0", "at": 20, "value": 300000000})",
         "function 0 lies outside the file"},
        {"negative id", R"({"op": "set_record_word", "record": "extn:0:file:0:fn:0", "at": 4, "value": 4294967295})",
         "has an id outside 0..1048576"},
        {"huge id", R"({"op": "set_record_word", "record": "extn:0:file:0:fn:0", "at": 4, "value": 2000000000})",
         "has an id outside 0..1048576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recipe's last character is its closing brace. It is cut off, the damage member is
        // added, and a new brace closes the object.
        std::string recipe = good.substr(0, good.size() - 1) + ", \"damage\": [" + c.damage + "]}";
        EXPECT_FALSE(BuildAndLoad(recipe));
        EXPECT_NE(LoadErrorText().find("The game file is damaged: "), std::string::npos) << LoadErrorText();
        EXPECT_NE(LoadErrorText().find(c.message), std::string::npos) << LoadErrorText();
        EXPECT_TRUE(g_Services.extension.packages.empty()) << "a damaged chunk keeps no half-read packages";
        // A failed load leaves state behind, so the game data is reset and the slots are installed
        // again before the next case loads its own file.
        gamedata::Reset();
        CompositionRoot_Install();
    }
    // A body too short for its count.
    EXPECT_FALSE(BuildAndLoad(R"({"header": {"room_order": []}, "chunks": [{"tag": "EXTN", "hex": "0100"}]})"));
    // The chunk body is two bytes, 01 00, so not even the four-byte package count can be read.
    EXPECT_NE(LoadErrorText().find("The game file is damaged: the EXTN chunk is too short"), std::string::npos)
        << LoadErrorText();
}

TEST_F(ExtensionTest, InitAndFinalFunctionsRunInFileOrder) {
    // ext_init and ext_final each add a letter, i or f, to a journal inside the library, and
    // ext_journal returns it as a string. No "external" is given, so the functions' own names are
    // the ones looked up.
    std::string functions = Function("ext_init", 1) + ", " + Function("ext_final", 2) + ", " +
                            Function("ext_journal", 3, "[]", 1);
    ASSERT_TRUE(LoadAndPrepare(Recipe(Package(
        "p", File(functions, R"("init": "ext_init", "final": "ext_final")") + ", " +
                 File("", R"("init": "ext_init", "final": "")", "ext_lib.so")))))
        << LoadErrorText();
    // The result is checked for a null text because std::string cannot be built from a null
    // pointer.
    auto journal = [&] {
        RValue r = Call(3, {});
        return std::string(RValue_GetCString(&r) ? RValue_GetCString(&r) : "");
    };
    // Calls made by earlier tests in the process are still in the journal, so each check compares
    // with what stood there at the start plus the new letters.
    std::string before = journal();  // the library keeps its journal for the process
    EXPECT_TRUE(Extension_RunInitFunctions());
    // Both files name ext_init, so it runs twice, once per file, although the second file lists no
    // functions of its own.
    EXPECT_EQ(journal(), before + "ii") << "the second file's init is looked up in the whole package";
    EXPECT_TRUE(Extension_RunFinalFunctions());
    EXPECT_EQ(journal(), before + "iif") << "an empty final name makes no call";
}

TEST_F(ExtensionTest, AMissingInitOrFinalFunctionIsFatal) {
    struct Case {
        const char* members;
        bool init;
        const char* message;
    };
    const Case cases[] = {
        {R"("init": "absent_start")", true, "Could not locate initialization function absent_start"},
        {R"("final": "absent_end")", false, "Could not locate finalization function absent_end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The package does have a function, ext_init, so the failure comes from the missing name
        // and not from an empty package. Loading and preparing still succeed: the name is looked
        // up only when the functions are run.
        ASSERT_TRUE(LoadAndPrepare(Recipe(Package("p", File(Function("ext_init", 1), c.members))))) << LoadErrorText();
        EXPECT_FALSE(c.init ? Extension_RunInitFunctions() : Extension_RunFinalFunctions());
        EXPECT_EQ(LastError(), c.message);
        EXPECT_EQ(g_Script.run.PendingRoom, -400) << "the fatal error stops the game";
        // The fatal error has set PendingRoom and reported a message. Everything is put back so
        // that the next case does not start in a stopped game or find the previous message.
        gamedata::Reset();
        CompositionRoot_Install();
        Services_ResetState();
    }
}

TEST_F(ExtensionTest, AnInitNameThatIsAlsoAScriptRunsTheScript) {
    // The name ext_init exists twice, as a package function that writes to the journal and as a
    // script that shows a text. Each leaves its own trace, so the test can tell which of them ran.
    std::string recipe = Recipe(
        Package("p", File(Function("ext_init", 1) + ", " + Function("ext_journal", 3, "[]", 1),
                          R"("init": "ext_init")")),
        R"("codes": [{"name": "csl_Script_ext_init", "asm": ["push.s \"from the script\"", "conv.s.v",
                     "call.i show_debug_message, 1", "popz.v", "exit.i"]}],
           "scripts": [{"name": "ext_init", "code": "csl_Script_ext_init"}])");
    ASSERT_TRUE(BuildAndLoad(recipe)) << LoadErrorText();
    // Both the packages and the scripts have to be prepared before the initialisation runs,
    // because its name may lead to either.
    ASSERT_TRUE(Extension_Prepare());
    ASSERT_TRUE(Script_Prepare());
    RValue r = Call(3, {});
    std::string before = RValue_GetCString(&r) ? RValue_GetCString(&r) : "";
    EXPECT_TRUE(Extension_RunInitFunctions());
    RValue after = Call(3, {});
    // An unchanged journal shows that the library's ext_init stayed out, and the text in output
    // that the script ran in its place.
    EXPECT_EQ(std::string(RValue_GetCString(&after) ? RValue_GetCString(&after) : ""), before)
        << "the library's function must not run";
    EXPECT_NE(output.text.find("from the script"), std::string::npos) << output.text;
}

}  // namespace

namespace {

// The runner plays a built game from a folder holding the test library: its first room's creation code
// defines and calls pow of the system's maths library, calls two package functions by name and shows
// the answers; under -headless the run ends with exit code 0 right after that code.
TEST(ExtensionGame, AGameCallsNativeFunctionsByDefinitionAndByPackage) {
    cltest::TempDir dir;
    cltest::WriteFile(dir / "ext_lib.so", cltest::ReadFile(CL_TEST_EXT_LIB));
    // Each number or string is pushed and then converted to a variable value, and calls name their
    // argument count. popz.v drops a result that nobody uses, which keeps the stack balanced.
    const std::vector<std::string> code = {
        // external_define("libm.so.6", "pow", dll_cdecl, ty_real, 2, ty_real, ty_real): last argument first.
        "push.d 0", "conv.d.v", "push.d 0", "conv.d.v", "push.d 2", "conv.d.v", "push.d 0", "conv.d.v",
        "push.d 0", "conv.d.v", "push.s \"pow\"", "conv.s.v", "push.s \"libm.so.6\"", "conv.s.v",
        "call.i external_define, 7", "pop.v.v global.powid",
        "push.d 3", "conv.d.v", "push.d 2", "conv.d.v", "push.v global.powid", "call.i external_call, 3",
        "call.i show_debug_message, 1", "popz.v",
        // external_define2 and external_call2 with a string argument: the library's length-weighted sum.
        "push.d 0", "conv.d.v", "push.d 1", "conv.d.v", "push.d 0", "conv.d.v", "push.s \"ext_shape_rrs\"",
        "conv.s.v", "push.s \"ext_lib.dll\"", "conv.s.v", "call.i external_define2, 5", "pop.v.v global.shape",
        "push.s \"abc\"", "conv.s.v", "push.d 4", "conv.d.v", "push.v global.shape", "call.i external_call2, 3",
        "call.i show_debug_message, 1", "popz.v",
        // Package functions, called by name like built-ins.
        "push.d 4", "conv.d.v", "push.d 3", "conv.d.v", "call.i pack_add, 2", "call.i show_debug_message, 1",
        "popz.v", "call.i pack_journal, 0", "call.i show_debug_message, 1", "popz.v", "exit.i"};
    // The package calls its functions by names that differ from the library's, so pack_add reaches
    // ext_add only through "external". pack_init leaves the one i that pack_journal later shows.
    std::string recipe =
        "{\"header\": {\"room_order\": [0]}, \"rooms\": [{\"name\": \"first\", \"creation_code\": {\"asm\": " +
        gamedata::AsmLines(code) + "}}], \"extensions\": [" +
        Package("pack", File(Function("pack_add", 1, "[2, 2]", 2, R"("external": "ext_add")") + ", " +
                                 Function("pack_journal", 2, "[]", 1, R"("external": "ext_journal")") + ", " +
                                 Function("pack_init", 3, "[]", 2, R"("external": "ext_init")"),
                             R"("init": "pack_init")")) +
        "]}";
    std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    int status = -1;
    // Standard error is joined to standard output so that a failure prints what the runner said.
    // The shown text goes to output.txt, which is read separately.
    std::string run = cltest::RunCommand(cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " +
                                             cltest::ShellQuote(game) + " -output " +
                                             cltest::ShellQuote(dir / "output.txt") + " 2>&1",
                                         &status);
    // In the output checked below, whole numbers are shown without decimals and others with two,
    // so 64.5 appears as 64.50.
    EXPECT_EQ(status, 0) << run;
    // pow(2, 3); 4 + 20 * len("abc") + 0.5; 3 + 4; the journal after the package's init ran once.
    EXPECT_NE(cltest::ReadFile(dir / "output.txt").find("8\n64.50\n7\ni\n"), std::string::npos)
        << cltest::ReadFile(dir / "output.txt") << run;
}

// A called name resolves to a script first, then to a package function, and only then to a built-in: abs
// of the package adds its two arguments, and sqrt, also a script, runs the script.
TEST(ExtensionGame, APackageFunctionHidesABuiltInAndAScriptHidesBoth) {
    cltest::TempDir dir;
    cltest::WriteFile(dir / "ext_lib.so", cltest::ReadFile(CL_TEST_EXT_LIB));
    // The arguments are pushed last first, so this is abs(3, 4), and ext_add makes 7 of it.
    // sqrt(16) would show 4 if the built-in ran; the script shows its own name for what it is.
    const std::vector<std::string> code = {
        "push.d 4", "conv.d.v", "push.d 3", "conv.d.v", "call.i abs, 2", "call.i show_debug_message, 1", "popz.v",
        "push.d 16", "conv.d.v", "call.i sqrt, 1", "call.i show_debug_message, 1", "popz.v", "exit.i"};
    // The package's sqrt expects two arguments and the call passes one. The script returns a fixed
    // text, so the output tells all three candidates for the name apart.
    const std::string recipe =
        R"({"header": {"room_order": [0]}, "rooms": [{"name": "first", "creation_code": {"asm": )" +
        gamedata::AsmLines(code) + R"(}}], "codes": [{"name": "csl_Script_sqrt", "asm": ["push.s \"script\"",
        "conv.s.v", "ret.v"]}], "scripts": [{"name": "sqrt", "code": "csl_Script_sqrt"}], "extensions": [)" +
        Package("pack", File(Function("abs", 1, "[2, 2]", 2, R"("external": "ext_add")") + ", " +
                             Function("sqrt", 2, "[2, 2]", 2, R"("external": "ext_add")"))) +
        "]}";
    const std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    const cltest::GamePlay played = cltest::PlayGame(dir, game);
    EXPECT_EQ(played.status, 0) << played.console;
    // The whole output is compared, so an extra line from another candidate would fail the test
    // too.
    EXPECT_EQ(played.shown, "7\nscript\n") << played.console;
}

// An error that a package's initialisation or finalisation script reports is reported once, where it
// happens. A non-fatal one lets the script run on and the game go on: the first room starts after the
// initialisation. A fatal one ends the game: after an initialisation that raised it, no room starts.
TEST(ExtensionGame, AnInitOrFinalScriptErrorIsReportedOnceWhereItHappens) {
    // The lines do not end in exit.i, so they can be joined with more code; whoever uses them adds
    // the end.
    auto show = [](const std::string& text) {
        return std::vector<std::string>{"push.s \"" + text + "\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v"};
    };
    // Shows that it runs, reports an error, and shows that it went on.
    auto raising = [&show](const std::string& name, bool fatal) {
        std::vector<std::string> code = show(name + " script");
        // Arguments go last first, so the flag is pushed before the text: the call is
        // show_error("init broke", 1) for a fatal error and with 0 for the other kind.
        for (const std::string& line :
             std::vector<std::string>{"push.i " + std::string(fatal ? "1" : "0"), "conv.i.v",
                                      "push.s \"" + name + " broke\"", "conv.s.v", "call.i show_error, 2", "popz.v"})
            code.push_back(line);
        for (const std::string& line : show(name + " went on")) code.push_back(line);
        code.push_back("exit.i");
        return gamedata::AsmLines(code);
    };
    struct Case {
        const char* name;
        bool fatal;
        const char* members;
        bool roomRuns;
    };
    // Only a fatal error during initialisation keeps the room from running. Finalisation comes
    // when the game ends, so by then the room's code has already run even if the error is fatal.
    const Case cases[] = {
        {"init", false, R"("init": "init_it")", true},
        {"final", false, R"("final": "final_it")", true},
        {"init", true, R"("init": "init_it")", false},
        {"final", true, R"("final": "final_it")", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.fatal ? " fatal" : " not fatal"));
        // Every case gets a folder of its own, so it cannot read the game or the output of the
        // case before.
        cltest::TempDir dir;
        // An instance of the first room shows that it was made and ends the game.
        std::vector<std::string> room = show("room code");
        for (const char* line : {"call.i game_end, 0", "popz.v", "exit.i"}) room.push_back(line);
        // Both scripts are in every game, but the package names only one of them. The last check
        // of the loop uses this: "init script" may appear only in the init cases.
        std::string recipe =
            "{\"header\": {\"room_order\": [0]}, \"codes\": [{\"name\": \"csl_Script_init_it\", \"asm\": " +
            raising("init", c.fatal) + "}, {\"name\": \"csl_Script_final_it\", \"asm\": " + raising("final", c.fatal) +
            "}], \"scripts\": [{\"name\": \"init_it\", \"code\": \"csl_Script_init_it\"}, "
            "{\"name\": \"final_it\", \"code\": \"csl_Script_final_it\"}], \"objects\": [{\"name\": \"o\", "
            "\"events\": [{\"kind\": \"create\", \"asm\": " + gamedata::AsmLines(room) + "}]}], "
            "\"rooms\": [{\"name\": \"first\", \"instances\": [{\"object\": \"o\"}]}], \"extensions\": [" +
            Package("pack", File("", c.members)) + "]}";
        std::string game = gamedata::Build(dir, recipe);
        ASSERT_FALSE(game.empty());
        cltest::GamePlay run = cltest::PlayGame(dir, game);
        const std::string name = c.name;
        // One report, on the output and on standard error.
        size_t first = run.shown.find(name + " broke\n");
        ASSERT_NE(first, std::string::npos) << run.shown << run.console;
        // The search starts one character after the first match, so a match here is a second
        // report.
        EXPECT_EQ(run.shown.find(name + " broke\n", first + 1), std::string::npos) << run.shown;
        size_t reported = run.console.find(name + " broke");
        ASSERT_NE(reported, std::string::npos) << run.console;
        EXPECT_EQ(run.console.find(name + " broke", reported + 1), std::string::npos) << run.console;
        // The word FATAL has to appear for a fatal error and be absent for any other, so the check
        // holds in both directions.
        EXPECT_EQ(run.console.find("FATAL") != std::string::npos, c.fatal) << run.console;
        // Going on after the report is checked only for a non-fatal error; for a fatal one the
        // test makes no demand either way.
        if (!c.fatal) {
            EXPECT_NE(run.shown.find(name + " went on\n", first), std::string::npos) << run.shown;
        }
        EXPECT_EQ(run.shown.find("room code") != std::string::npos, c.roomRuns) << run.shown;
        EXPECT_EQ(run.shown.find("init script") != std::string::npos, name == "init") << run.shown;
    }
}

// The finalisation functions run once when the game ends, also through the runner's shut-down after it.
TEST(ExtensionGame, TheFinalScriptRunsOnceAtTheGamesEnd) {
    auto show = [](const std::string& text) {
        // This builds the JSON list directly, so the quotes are escaped twice: once for C++ and
        // once for JSON. The assembler then sees push.s "final script". Unlike the helper of the
        // test above, it includes exit.i.
        return "[\"push.s \\\"" + text + "\\\"\", \"conv.s.v\", \"call.i show_debug_message, 1\", \"popz.v\", \"exit.i\"]";
    };
    cltest::TempDir dir;
    std::string recipe =
        "{\"header\": {\"room_order\": [0]}, \"codes\": [{\"name\": \"csl_Script_end_it\", \"asm\": " +
        show("final script") + "}], \"scripts\": [{\"name\": \"end_it\", \"code\": \"csl_Script_end_it\"}], "
        "\"objects\": [{\"name\": \"o\", \"events\": [{\"kind\": \"create\", \"asm\": "
        "[\"call.i game_end, 0\", \"popz.v\", \"exit.i\"]}]}], "
        "\"rooms\": [{\"name\": \"first\", \"instances\": [{\"object\": \"o\"}]}], \"extensions\": [" +
        Package("pack", File("", R"("final": "end_it")")) + "]}";
    std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    cltest::GamePlay run = cltest::PlayGame(dir, game);
    EXPECT_EQ(run.status, 0) << run.console;
    // The output is compared as a whole, so a second run of the script during the runner's
    // shut-down would add a line and fail.
    EXPECT_EQ(run.shown, "final script\n") << run.console;
}

}  // namespace

#include "shell/room_switch.h"
#include "shell/shell_state.h"
#include "world/room.h"

namespace {

// The game's start runs the packages' initialisation before the first room; its end runs their
// finalisation after the game-end events. Here both are scripts of the game, shown on the output.
class ExtensionGameStartTest : public ExtensionTest {
protected:
    void SetUp() override {
        ExtensionTest::SetUp();
        g_Platform.switches.headless = false;  // the room creation code would end the process
    }
    void TearDown() override {
        // Starting and ending a game changes the shell's run state, which the base class does not
        // own, so it is put back to a fresh one here.
        g_Shell.run = ShellRunControl();
        ExtensionTest::TearDown();
    }
    // The game has one script for each end, one room with creation code and one object with a
    // game-end event. Each shows its own text, so the output records the order in which they ran.
    // fileMembers decides which names the package gives as init and final.
    bool LoadGame(const std::string& fileMembers) {
        auto show = [](const char* text) {
            return gamedata::AsmLines({std::string("push.s \"") + text + "\"", "conv.s.v",
                                       "call.i show_debug_message, 1", "popz.v", "exit.i"});
        };
        std::string recipe =
            "{\"header\": {\"room_order\": [0]}, \"codes\": [{\"name\": \"csl_Script_start_it\", \"asm\": " +
            show("init script") + "}, {\"name\": \"csl_Script_end_it\", \"asm\": " + show("final script") +
            "}], \"scripts\": [{\"name\": \"start_it\", \"code\": \"csl_Script_start_it\"}, "
            "{\"name\": \"end_it\", \"code\": \"csl_Script_end_it\"}], "
            "\"objects\": [{\"name\": \"o\", \"events\": [{\"kind\": \"other\", \"number\": \"game_end\", \"asm\": " +
            show("game end event") + "}]}], \"rooms\": [{\"name\": \"first\", \"instances\": [{\"object\": \"o\"}], "
            "\"creation_code\": {\"asm\": " + show("room code") + "}}], \"extensions\": [" +
            Package("p", File("", fileMembers)) + "]}";
        // The steps depend on one another, and the first failure skips the rest: the packages and
        // scripts must be loaded before they can be prepared.
        if (!BuildAndLoad(recipe) || !Extension_Prepare() || !Script_Prepare()) return false;
        // Anything shown while loading is dropped, so the tests can compare the complete text of
        // the run.
        output.text.clear();
        return true;
    }
};

TEST_F(ExtensionGameStartTest, InitBeforeTheFirstRoomAndFinalAfterTheGameEndEvents) {
    ASSERT_TRUE(LoadGame(R"("init": "start_it", "final": "end_it")")) << LoadErrorText();
    ASSERT_TRUE(StartGame());
    // The end is called directly rather than through a script. It has to run the game-end event
    // while the room's instance still exists, and the package's finalisation after it.
    Run_EndGame();
    EXPECT_EQ(output.text, "init script\nroom code\ngame end event\nfinal script\n");
}

TEST_F(ExtensionGameStartTest, AMissingInitFunctionStartsNoRoom) {
    // The name belongs to neither a script nor a package function, so loading works and the
    // failure appears only when the game starts.
    ASSERT_TRUE(LoadGame(R"("init": "no_such_function")")) << LoadErrorText();
    EXPECT_FALSE(StartGame());
    // Three signs show that the start stopped before any room: no current room, no text from its
    // creation code, and the error naming the function.
    EXPECT_EQ(g_World.room.current, nullptr);
    EXPECT_EQ(output.text.find("room code"), std::string::npos) << output.text;
    EXPECT_EQ(LastError(), "Could not locate initialization function no_such_function");
}

}  // namespace

#include "platform/stream.h"

namespace {

// Stream records written byte by byte, little-endian, as the stream form lays them out.
struct Bytes {
    std::string data;
    // The value is made unsigned before shifting so that negative numbers give their two's
    // complement bytes: 700 is BC 02 00 00 and -1 is four times FF. Returning the object lets a
    // record be written as one chain.
    Bytes& Int(int32_t v) {
        auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) data += static_cast<char>((u >> (8 * i)) & 0xFF);
        return *this;
    }
    // A text is its length as a 32-bit word followed by the characters without a terminator, so
    // "f" takes five bytes and an empty text four zero bytes.
    Bytes& Text(const std::string& text) {
        Int(static_cast<int32_t>(text.size()));
        data += text;
        return *this;
    }
    // The order is the version, the name, the external name, a word of 12, the id, the argument
    // count, the types and the return type.
    Bytes& Function(int32_t version, const std::string& name, int32_t id, int32_t returnType) {
        Int(version).Text(name).Text(name + "_ext").Int(12).Int(id).Int(2);
        // All 17 type words are written although the argument count is 2. A reader has to step
        // over every one of them, or the return type and the next record would be read from the
        // wrong place.
        for (int i = 0; i < 17; ++i) Int(i == 0 ? 1 : 2);
        return Int(returnType);
    }
};

bool LoadFile(const Bytes& bytes, CExtensionFile* file) {
    CStream stream;
    stream.Write(bytes.data.data(), static_cast<int64_t>(bytes.data.size()));
    // Writing leaves the position at the end of the stream, so it has to go back to the start
    // before reading.
    stream.SetPosition(0);
    return Extension_LoadFile(&stream, file);
}

TEST(ExtensionStream, FilesFunctionsAndConstantsReadFromTheirStreamForm) {
    Bytes good;
    // A file record is its version, name, kind, init name and final name, then a count with its
    // functions, then a count with its constants. Each function and each constant starts with a
    // version of its own.
    good.Int(700).Text("lib.dll").Int(1).Text("start").Text("");
    // The second function has a return type of 9, which is neither 1 nor 2, and so shows how an
    // unknown type is read.
    good.Int(2).Function(700, "f", 4, 1).Function(700, "g", 5, 9);
    good.Int(1).Int(700).Text("LIMIT").Text("10");
    CExtensionFile file;
    ASSERT_TRUE(LoadFile(good, &file));
    EXPECT_EQ(file.FileName, "lib.dll");
    EXPECT_EQ(file.Kind, 1);
    EXPECT_EQ(file.InitFunction, "start");
    EXPECT_EQ(file.FinalFunction, "");
    ASSERT_EQ(file.Functions.size(), 2u);
    EXPECT_EQ(file.Functions[0].Name, "f");
    EXPECT_EQ(file.Functions[0].ExternalName, "f_ext");
    EXPECT_EQ(file.Functions[0].Id, 4);
    EXPECT_EQ(file.Functions[0].ArgumentCount, 2);
    EXPECT_EQ(file.Functions[0].ArgumentTypes[0], 1);
    EXPECT_EQ(file.Functions[0].ReturnType, 1);
    EXPECT_EQ(file.Functions[1].ReturnType, 2) << "a result type other than 1 or 2 reads as 2";
    ASSERT_EQ(file.Constants.size(), 1u);
    EXPECT_EQ(file.Constants[0].Name, "LIMIT");
    EXPECT_EQ(file.Constants[0].Value, "10");

    struct Case {
        const char* what;
        Bytes bytes;
    };
    Case cases[] = {{"file version", {}},          {"function version", {}}, {"constant version", {}},
                    {"count past the stream", {}}, {"negative count", {}},   {"negative function id", {}},
                    {"function id past the tables' bound", {}}};
    // Each record below is well formed up to one wrong word, here version 699 in place of 700. The
    // next two spoil the version of a function and of a constant in the same way.
    cases[0].bytes.Int(699).Text("x.dll").Int(1).Text("").Text("").Int(0).Int(0);
    cases[1].bytes.Int(700).Text("x.dll").Int(1).Text("").Text("").Int(1).Function(701, "f", 1, 2).Int(0);
    cases[2].bytes.Int(700).Text("x.dll").Int(1).Text("").Text("").Int(0).Int(1).Int(7).Text("A").Text("1");
    // The count promises 1073741824 functions and the stream ends right after it, so it must be
    // refused and not used to reserve memory.
    cases[3].bytes.Int(700).Text("x.dll").Int(1).Text("").Text("").Int(0x40000000);
    cases[4].bytes.Int(700).Text("x.dll").Int(1).Text("").Text("").Int(-1);
    // A function id indexes the call tables: the stream form bounds it as the chunk reader does.
    cases[5].bytes.Int(700).Text("x.dll").Int(1).Text("").Text("").Int(1).Function(700, "f", -1, 2).Int(0);
    // This is the smallest id above the bound, so a check that is off by one would let it through.
    cases[6].bytes.Int(700).Text("x.dll").Int(1).Text("").Text("").Int(1).Function(700, "f", kExtensionMaxFunctionId + 1, 2).Int(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target is a copy of the file that loaded well, not an empty object. A reader that
        // filled it in step by step would leave "x.dll" behind on failure.
        CExtensionFile kept = file;
        EXPECT_FALSE(LoadFile(c.bytes, &kept));
        EXPECT_EQ(kept.FileName, "lib.dll") << "a refused record leaves the object as it was";
        EXPECT_EQ(kept.Functions.size(), 2u);
    }
}

}  // namespace
