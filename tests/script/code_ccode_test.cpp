// Compiled code objects over a built game (with and without debug information), the code array and the
// list of all codes, running codes, and scripts: loading, lookups, preparing and calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform_state.h"
#include "script/code.h"
#include "script/disasm.h"
#include "script/slots.h"
#include "script/runtime_error.h"
#include "script/script.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "script/vm_buffer.h"
#include "script_fixtures.h"
#include "shell/game_data_fixture.h"

using namespace scripttest;

namespace {

// Adds nothing to the load fixture. It gives the tests that build a game a suite of their own,
// while the write buffer test at the end needs no game and uses plain TEST.
class CodeObjects : public gamedata::LoadTest {};

// The tests rely on positions here. Codes 0 to 3 are walk, walk_inner, empty and obj_0. Scripts 0
// to 4 are walk, an empty place, empty, a second walk and inner, so script 4 runs code 1 and
// script and code indexes must not be mixed up.
const char* const kGame = R"({
  "bytecode_version": 16,
  "codes": [
    {"name": "csl_Script_walk", "locals": ["a", "b"], "args": 2, "asm": ["push.i 1", "pop.v.i local.a", "exit.i",
                                                                          "inner:", "exit.i"]},
    {"name": "csl_Script_walk_inner", "parent": "csl_Script_walk", "entry": "inner", "locals": [], "args": 1},
    {"name": "csl_Script_empty", "asm": []},
    {"name": "csl_Object_obj_0", "asm": ["exit.i"]}
  ],
  "scripts": [{"name": "walk", "code": "csl_Script_walk"}, null, {"name": "empty", "code": "csl_Script_empty"},
              {"name": "walk", "code": "csl_Object_obj_0"}, {"name": "inner", "code": "csl_Script_walk_inner"}]
})";

// A debug-information file whose code 0 has a two-entry line table and a source text.
const char* const kDebugFile = R"PY(
import struct, sys
source = b"a = 1;\r\nexit;\r\n\0"
body = bytearray(struct.pack("<I", 1) + bytes(8))
table_at = 16 + len(body)
body += struct.pack("<i", 4) + struct.pack("<4i", 0, 0, 8, 8)
text_at = 16 + len(body)
body += source + bytes(-len(source) % 4)
pointer_at = 16 + len(body)
body += struct.pack("<I", text_at)
struct.pack_into("<II", body, 4, table_at, pointer_at)
image = b"FORM" + struct.pack("<I", 8 + len(body)) + b"DBGI" + struct.pack("<I", len(body)) + bytes(body)
open(sys.argv[1], "wb").write(image)
)PY";

}  // namespace

// Code 0 has debug information and code 1 has none, so one game covers both cases, and index 9
// covers a code that does not exist.
TEST_F(CodeObjects, CodesDescribeTheirEntries) {
    std::string debug = m_dir / "game.kxdebug";
    int status = -1;
    std::string output = cltest::RunPython(kDebugFile, {debug}, &status);
    ASSERT_EQ(status, 0) << output;
    ASSERT_TRUE(BuildAndLoad(kGame)) << LoadErrorText();
    uint32_t size = 0;
    uint8_t* image = GameFile_ReadImage(debug.c_str(), &size);
    DebugInfo_ReadChunks(image, size);

    // The debug chunks are read before this object is made, because its source and line table are
    // checked with no further step in between.
    CCode walk(0);
    EXPECT_EQ(walk.kind, kCodeKindBytecode);
    EXPECT_STREQ(walk.name, "csl_Script_walk");
    ASSERT_NE(walk.bytecode, nullptr);
    EXPECT_EQ(walk.bytecode->data, Script_CodeEntry(0)->bytecode);
    // The size covers the whole entry, nested code included: the label stands at byte 20 and the
    // exit after it takes the last 4.
    EXPECT_EQ(walk.bytecode->size, 24);
    EXPECT_EQ(walk.bytecode->locals, 2);
    EXPECT_EQ(walk.bytecode->arguments, 2);
    EXPECT_EQ(walk.locals, 2);
    EXPECT_EQ(walk.arguments, 2);
    EXPECT_EQ(walk.codeStart, 0);
    EXPECT_STREQ(walk.source, "a = 1;\r\nexit;\r\n");
    EXPECT_EQ(walk.errorText, walk.source);
    ASSERT_NE(walk.lineTable, nullptr);
    EXPECT_EQ(walk.lineTable->size, 16);
    EXPECT_EQ(Code_LineFromPC(Code_FindLineEntry(walk.lineTable, 12), walk.source, nullptr), 2);

    CCode inner(1);
    EXPECT_EQ(inner.codeStart, 20) << "the nested code starts at its label";
    EXPECT_EQ(inner.arguments, 1);
    EXPECT_EQ(inner.lineTable, nullptr) << "no debug information for this code";
    EXPECT_STREQ(inner.source, "");

    // An index past the four codes still makes an object. Its bytecode and name are null, but its
    // source is an empty string, as it is for a code without debug information.
    CCode outside(9);
    EXPECT_EQ(outside.bytecode, nullptr);
    EXPECT_EQ(outside.name, nullptr);
    EXPECT_STREQ(outside.source, "");
}

TEST_F(CodeObjects, OlderLayoutCodesHaveNoCountsOrStart) {
    ASSERT_TRUE(BuildAndLoad(R"({"bytecode_version": 14, "codes": [{"name": "c", "asm": ["exit.i"]}]})")) << LoadErrorText();
    CCode code(0);
    ASSERT_NE(code.bytecode, nullptr);
    EXPECT_EQ(code.bytecode->size, 4);
    EXPECT_EQ(code.locals, 0);
    EXPECT_EQ(code.arguments, 0);
    EXPECT_EQ(code.codeStart, 0);
}

// New codes go to the head of a global list, so the order is third, second, first. Index -1 stays
// out of both list and count. The test deletes all it made, bringing the shared count back to
// where it started.
TEST_F(CodeObjects, ListOfAllCodes) {
    ASSERT_TRUE(BuildAndLoad(kGame)) << LoadErrorText();
    int32_t before = g_Script.code.totalCodeBlocks;
    CCode* unlisted = new CCode(-1);
    CCode* first = new CCode(0);
    CCode* second = new CCode(1);
    CCode* third = new CCode(2);
    EXPECT_EQ(g_Script.code.totalCodeBlocks, before + 3);
    EXPECT_EQ(g_Script.code.firstCode, third);
    EXPECT_EQ(third->next, second);
    delete second;  // from the middle
    EXPECT_EQ(third->next, first);
    delete third;  // the head
    EXPECT_EQ(g_Script.code.firstCode, first);
    // Its removal must leave the count alone, since it was never added: the count is the same as
    // it was after the head was deleted.
    delete unlisted;
    EXPECT_EQ(g_Script.code.totalCodeBlocks, before + 1);
    delete first;
    EXPECT_EQ(g_Script.code.totalCodeBlocks, before);
}

TEST_F(CodeObjects, CodeArrayGrowth) {
    ASSERT_TRUE(BuildAndLoad(kGame)) << LoadErrorText();
    EXPECT_EQ(Code_AddCCode(0), 0);
    EXPECT_EQ(Code_CCodeCapacity(), 4) << "first sized to the code chunk's count";
    // The empty place counts towards the capacity, so the two codes added next fill the array at
    // 4.
    EXPECT_EQ(Code_AddCCode(-1), 1);
    EXPECT_EQ(Code_GetCCode(1), nullptr) << "index -1 keeps an empty place";
    Code_AddCCode(2);
    Code_AddCCode(3);
    EXPECT_EQ(Code_CCodeCapacity(), 4);
    // The fifth addition is the first that has to grow the array. The result is the place in the
    // array, 4, and not the code's index, 1.
    EXPECT_EQ(Code_AddCCode(1), 4);
    EXPECT_EQ(Code_CCodeCapacity(), 6) << "(4 * 3 + 1) / 2";
    EXPECT_STREQ(Code_GetCCode(4)->name, "csl_Script_walk_inner");
    EXPECT_EQ(Code_GetCCode(5), nullptr);
    EXPECT_EQ(Code_GetCCode(-1), nullptr);
}

// The chunk order leaves out the code chunk, so there is no count to size the array from. Places
// are still handed out in order, and only a lower bound is asked of the capacity.
TEST_F(CodeObjects, CodeArrayOfAGameWithoutCode) {
    ASSERT_TRUE(BuildAndLoad(R"({"chunk_order": ["GEN8", "STRG"]})")) << LoadErrorText();
    EXPECT_EQ(Code_AddCCode(0), 0);
    EXPECT_EQ(Code_AddCCode(1), 1);
    EXPECT_EQ(Code_GetCCode(0), nullptr);
    EXPECT_GE(Code_CCodeCapacity(), 2);
}

// A constant code needs no bytecode, so no game is built. The string starts with two holders,
// which lets its count show whether a run releases the old result before storing the new one.
TEST_F(CodeObjects, RunningACode) {
    CCode constant(-1);
    constant.kind = kCodeKindConstant;
    RValue_InitReal(&constant.constant, 5.0);
    RValue text = String("held");
    RValue result = Undefined();
    RValue_Copy(&result, &text);
    EXPECT_EQ(text.val.string->refCount, 2);

    g_Script.errors.vmErrorFlag = true;
    EXPECT_TRUE(Code_ExecuteEvent(nullptr, nullptr, &constant, &result, 0));
    EXPECT_FALSE(g_Script.errors.vmErrorFlag);
    EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
    EXPECT_EQ(result.val.real, 5.0);
    EXPECT_EQ(text.val.string->refCount, 1) << "the result's old string was released";

    // The constant changes to 6 so that a run would show: a result still at 5 proves nothing was
    // executed. The error flag also stays set, unlike in the normal run above.
    RValue_InitReal(&constant.constant, 6.0);
    g_Platform.switches.oldExec = true;
    g_Script.errors.vmErrorFlag = true;
    EXPECT_TRUE(Code_ExecuteEventChecked(nullptr, nullptr, &constant, &result, 0));
    EXPECT_EQ(result.val.real, 5.0) << "-oldexec runs nothing";
    EXPECT_TRUE(g_Script.errors.vmErrorFlag);
    // The switch is global. Left on, it could hide whether kind 0 and a null code are skipped for
    // their own sake.
    g_Platform.switches.oldExec = false;

    constant.kind = 0;
    EXPECT_TRUE(Code_ExecuteEventOrError(nullptr, nullptr, &constant, &result, 0));
    EXPECT_EQ(result.val.real, 5.0) << "kind 0 runs nothing";
    EXPECT_TRUE(Code_ExecuteEvent(nullptr, nullptr, nullptr, &result, 0));
    RValue_Free(&text);

    Code_SetArgumentRelative(1);
    EXPECT_TRUE(Code_GetArgumentRelative());
    // The value 2 reads back as false, so the setter does not take just any nonzero number as
    // true.
    Code_SetArgumentRelative(2);
    EXPECT_FALSE(Code_GetArgumentRelative());
}

// The null entry keeps its place: it counts among the five, but does not exist, has no object and
// answers with the placeholder name.
TEST_F(CodeObjects, ScriptsLoadAndAreFoundByName) {
    ASSERT_TRUE(BuildAndLoad(kGame)) << LoadErrorText();
    EXPECT_EQ(Script_Count(), 5);
    EXPECT_TRUE(Script_Exists(0));
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_FALSE(Script_Exists(5));
    EXPECT_FALSE(Script_Exists(-1));
    EXPECT_EQ(Script_Get(1), nullptr);
    EXPECT_EQ(Script_Get(-1), nullptr);
    EXPECT_STREQ(Script_GetName(-1), "<undefined>");
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_STREQ(Script_GetName(4), "inner");
    EXPECT_EQ(Script_Find("walk"), 0) << "two scripts of one name: the lower index";
    EXPECT_EQ(Script_Find("nothing"), -1);
    EXPECT_EQ(Script_Get(3)->GetCodeIndex(), 3);

    EXPECT_EQ(Script_Get(0)->GetCode(), nullptr) << "no code until prepared";
    // Preparing ties each script to its code object through its code index, which is why script 4
    // gets the name of code 1.
    ASSERT_TRUE(Script_Prepare());
    ASSERT_NE(Script_Get(0)->GetCode(), nullptr);
    EXPECT_STREQ(Script_Get(0)->GetCode()->name, "csl_Script_walk");
    EXPECT_STREQ(Script_Get(4)->GetCode()->name, "csl_Script_walk_inner");
    EXPECT_STREQ(Script_Get(0)->GetText(), "") << "a compiled game keeps no source";
}

// A call that takes place releases the arguments and leaves them undefined, while a refused call
// leaves them with the caller. The refused calls come first so that the same arguments can serve
// the real one.
TEST_F(CodeObjects, CallingAScriptGivesUpItsArguments) {
    ASSERT_TRUE(BuildAndLoad(kGame)) << LoadErrorText();
    ASSERT_TRUE(Script_Prepare());
    RValue args[2] = {String("one"), Real(2)};
    RValue result = Undefined();
    // Not a usable address: the call may only save and restore it, and walk reads no arguments.
    RValue* outerArgs = reinterpret_cast<RValue*>(0x1000);
    g_Script.vm.VMArgs = outerArgs;
    g_Script.vm.VMArgCount = 7;

    EXPECT_FALSE(Script_Call(1, nullptr, nullptr, 2, &result, args)) << "empty index";
    EXPECT_FALSE(Script_Call(99, nullptr, nullptr, 2, &result, args));
    EXPECT_EQ(RValue_Kind(&args[0]), VALUE_STRING) << "nothing released when nothing was called";

    EXPECT_TRUE(Script_Call(0, nullptr, nullptr, 2, &result, args));
    for (const RValue& arg : args) EXPECT_EQ(RValue_Kind(&arg), VALUE_UNDEFINED);
    EXPECT_EQ(g_Script.vm.VMArgs, outerArgs) << "the caller's arguments are back";
    EXPECT_EQ(g_Script.vm.VMArgCount, 7);

    RValue more[1] = {String("two")};
    EXPECT_TRUE(Script_Call(2, nullptr, nullptr, 1, &result, more)) << "an empty script runs nothing";
    EXPECT_EQ(RValue_Kind(&more[0]), VALUE_UNDEFINED);
    // Clears the made-up pointer's place in the global state, so that later tests do not start
    // with leftover arguments.
    g_Script.vm.VMArgs = nullptr;
    g_Script.vm.VMArgCount = 0;
}

// The script chunk loads, but the code chunk is left out, so the script exists and preparing it
// fails. The message joins the script's name and the last VM error, which therefore has to be set
// first.
TEST_F(CodeObjects, ScriptsOfAGameWithoutCodeCannotBePrepared) {
    ASSERT_TRUE(BuildAndLoad(R"({"codes": [{"name": "c", "asm": ["exit.i"]}], "scripts": [{"name": "lone", "code": "c"}],
                                "chunk_order": ["GEN8", "SCPT", "STRG"]})"))
        << LoadErrorText();
    ASSERT_EQ(Script_Count(), 1);
    Code_SetLastVMError("no compiler here");
    EXPECT_FALSE(Script_Prepare());
    EXPECT_EQ(LastError(), "COMPILATION ERROR in Script: lone\nno compiler here");
    EXPECT_TRUE(g_Script.errors.errorsFinal);
}

// The 4-byte block is full after one word. The double needs 12 bytes in all, so the size goes
// through 8 to 16. The bool fills that, and the last two words take it to 32.
TEST(CodeWriteBuffer, DoublesUntilTheWordsFit) {
    VMWriteBuffer buffer(4);
    buffer.Write(0x11223344u);
    EXPECT_EQ(buffer.Used(), 4);
    EXPECT_EQ(buffer.Free(), 0);
    buffer.Write(1.5);
    buffer.WriteBool(true);
    buffer.Write(7u, 8u);
    EXPECT_EQ(buffer.Used(), 24);
    EXPECT_EQ(buffer.size, 32) << "4, 8, 16, 32";
    // Words are little-endian, the double ends in F8 3F for 1.5, and the bool takes a full 4-byte
    // word.
    const uint8_t expected[24] = {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F,
                                  1, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_EQ(memcmp(buffer.data, expected, sizeof expected), 0);
    // With 24 bytes used, 100 free ones need 124, so 32 doubles through 64 to 128.
    buffer.EnsureFree(100);
    EXPECT_EQ(buffer.size, 128);
    EXPECT_EQ(memcmp(buffer.data, expected, sizeof expected), 0) << "the words move with the block";
}
