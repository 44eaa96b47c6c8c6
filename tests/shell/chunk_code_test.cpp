// The code chunks: variable and function references linked in place, the older layout's opcode rewrite,
// names that cannot be resolved, and damaged code refused with a message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "game_data_fixture.h"
#include "script/builtin_variables.h"
#include "script/bytecode.h"
#include "script/globals.h"
#include "script/object.h"
#include "data/chunk_code.h"

namespace {

// One decoded instruction, copied out of the loaded bytecode so that a test can check it by its
// place in the listing instead of by byte offset.
struct Instruction {
    uint32_t offset;
    uint32_t word;
    // Because 0 also stands for "no operand", a test that expects 0 here, such as the call of
    // function 0, proves little unless it also knows the instruction's form.
    uint32_t operand;  // the first operand word, 0 without one
};

// The instructions of a code as the loader left them.
std::vector<Instruction> InstructionsOf(int32_t codeIndex) {
    // Walks the bytecode from offset 0, each step as long as VM_InstructionFits says. An unknown
    // code index gives an empty list, and an instruction that doesn't fit ends the walk early, so
    // the callers' checks on the list size also prove that the whole code could be decoded.
    std::vector<Instruction> out;
    const CodeChunkEntry* entry = Script_CodeEntry(codeIndex);
    if (!entry) return out;
    // The condition guarantees four readable bytes for the instruction word. Whether the operand
    // fits as well is left to VM_InstructionFits, which has to be asked before the operand is
    // read.
    for (uint32_t pc = 0; pc + 4 <= entry->length;) {
        uint32_t word = VM_ReadU32(entry->bytecode + pc);
        uint32_t size = VM_InstructionFits(word, pc, entry->length);
        if (size == 0) break;
        // Only the first operand word is kept: for a 12-byte push of a double the second half is
        // dropped. References to variables and functions need just this one word.
        out.push_back({pc, word, size > 4 ? VM_ReadU32(entry->bytecode + pc + 4) : 0});
        pc += size;
    }
    return out;
}

// Adds nothing to the fixture; it gives the tests their suite name. BuildAndLoad, Load and m_dir
// come from LoadTest.
class ChunkCode : public gamedata::LoadTest {};

}  // namespace

// Loads a recipe with global, instance and local variables and checks the operands after linking.
// An id is 100000 plus the variable's index in its own table, so "lives", the second global,
// becomes 100001, while hp, score and t are each first in theirs and share 100000. The
// instruction's scope has to tell them apart.
TEST_F(ChunkCode, VariablesAreLinkedIntoTheirInstructions) {
    ASSERT_TRUE(BuildAndLoad(R"({
      "bytecode_version": 16,
      "globals": ["score", "lives"], "instance_vars": ["hp"], "vari_counts": [2, 0, 4],
      "codes": [
        {"name": "csl_a", "locals": ["t"], "asm": ["push.v self.hp", "pop.v.v global.lives", "push.v local.t",
                                                   "push.l.v t", "pop.i.v self.hp[] noconf", "exit.i"]},
        {"name": "csl_b", "asm": ["push.v self.hp", "push.g.v score", "popz.v", "exit.i"]}
      ]})"))
        << LoadErrorText();
    // The three numbers in vari_counts are the global count, the instance count and the local
    // maximum, in that order: 2, 0 and 4 here.
    EXPECT_EQ(g_Script.variables.globalVariableCount, 2);
    EXPECT_EQ(g_Script.variables.instanceVariableCount, 2) << "an instance count of 0 reads as 2";
    EXPECT_EQ(g_Script.variables.localVariableMax, 4);
    ASSERT_NE(g_Script.globals.GlobalObject, nullptr);
    EXPECT_EQ(g_Script.globals.GlobalObject->slotCount, 2) << "the larger of the global and instance counts";
    EXPECT_EQ(g_Script.globals.ScopeChain, g_Script.globals.GlobalObject);

    // csl_b is read too because hp is used in both codes: the chain of references to one variable
    // crosses from one code into the next, and b[0] shows that it was followed there.
    std::vector<Instruction> a = InstructionsOf(0), b = InstructionsOf(1);
    ASSERT_EQ(a.size(), 6u);
    ASSERT_EQ(b.size(), 4u);
    struct {
        const char* what;
        uint32_t operand;
        uint32_t id;
    } cases[] = {
        {"instance variable", a[0].operand, 100000}, {"global", a[1].operand, 100001}, {"local", a[2].operand, 100000},
        {"push.l", a[3].operand, 100000},            {"pop with an index", a[4].operand, 100000},
        {"second code, same chain", b[0].operand, 100000}, {"push.g", b[1].operand, 100000},
    };
    // The id fills the low 28 bits of the operand. The four bits above it belong to the reference
    // and are masked off here, then checked on their own below.
    for (const auto& c : cases) EXPECT_EQ(c.operand & 0x0FFFFFFFu, c.id) << c.what;
    // 0xA is binary 1010, so bits 31 and 29 are set. Linking has to replace the id without
    // clearing them.
    EXPECT_EQ(a[0].operand >> 28, 0xAu) << "the reference's top bits stay (immediate target, no index)";
    // 0x3 is binary 0011: bits 28 and 29 are set and bit 31 is clear, unlike in the plain push
    // above.
    EXPECT_EQ(a[4].operand >> 28, 0x3u) << "an indexed pop keeps bit 28 and bit 29";
}

// A version 14 file goes through two changes at load: its opcodes are rewritten to the newer
// numbering, and its variables get ids by name. The expected ids are therefore asked from
// Code_Variable_Lookup instead of being written as 100000 plus an index.
TEST_F(ChunkCode, OlderLayoutRewritesOpcodesAndLinksByName) {
    ASSERT_TRUE(BuildAndLoad(R"({
      "bytecode_version": 14,
      "codes": [{"name": "csl_old", "asm": ["push.v self.hp", "push.v global.score", "set.v.v eq",
                                             "push.v self.hp", "push.v self.hp", "shr.v.v", "popz.v",
                                             "pushenv done", "popenv done", "done:", "exit.i"]}]})"))
        << LoadErrorText();
    EXPECT_EQ(g_Script.variables.globalVariableCount, 0) << "the older variable chunk has no counts";
    std::vector<Instruction> code = InstructionsOf(0);
    // Ten, not eleven: the label "done:" takes up no bytes. The indexes in the table below count
    // the instructions alone.
    ASSERT_EQ(code.size(), 10u);
    int32_t hp = Code_Variable_Lookup("hp"), score = Code_Variable_Lookup("score");
    struct {
        const char* what;
        size_t index;
        uint8_t opcode;
        // For the comparison this holds the kind: the old opcode said which comparison it was,
        // while the new 0x15 is shared, so the kind 3 has to move into these bits.
        int32_t middle;  // bits 8-15; -1: not checked (a branch offset)
    } cases[] = {
        {"push keeps its scope", 0, 0xC0, 0xFF}, {"comparison kind from the old opcode", 2, 0x15, 3},
        {"shift keeps bits 8-15", 5, 0x14, 0},   {"discard", 6, 0x9F, 0},
        {"pushenv", 7, 0xBA, -1},                {"popenv", 8, 0xBB, -1},
        {"exit", 9, 0x9D, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VM_WordOpcode(code[c.index].word), c.opcode) << c.what;
        if (c.middle >= 0) {
            EXPECT_EQ(static_cast<int32_t>((code[c.index].word >> 8) & 0xFF), c.middle) << c.what;
        }
    }
    // hp is used three times, at places 0, 3 and 4, with score in between. All three must hold the
    // same id, which shows that the chain was followed to its end.
    for (size_t i : {0u, 3u, 4u}) EXPECT_EQ(static_cast<int32_t>(code[i].operand & 0x0FFFFFFFu), hp) << i;
    EXPECT_EQ(static_cast<int32_t>(code[1].operand & 0x0FFFFFFFu), score);
}

// Calls the rewrite directly on bare words, without a game file. In each row the top three bits of
// the opcode byte stay and only the low five may change: 0xDA is 110 11010 and becomes 0xD9, 110
// 11001; 0x41 is 010 00001 and becomes 0x45, 010 00101.
TEST_F(ChunkCode, OlderOpcodeRewriteOfSingleWords) {
    struct {
        uint32_t before;
        uint32_t after;
    } cases[] = {
        {0x13000000u, 0x15000300u},  // comparison kind 3
        {0x10002200u, 0x14002200u},  // shr keeps bits 8-15
        {0x9F050000u, 0x9F050000u},  // the discard stays in the shared slot
        {0xDA020001u, 0xD9020001u},  // call
        {0x41050000u, 0x45050000u},  // pop
    };
    for (const auto& c : cases) {
        uint8_t word[4];
        VM_WriteU32(word, c.before);
        Code_RemapOpcodes(word, nullptr, 4);
        EXPECT_EQ(VM_ReadU32(word), c.after) << std::hex << c.before;
    }
    // A walk steps over operands by the old word's type: 0xC0 with type 0 is 12 bytes.
    uint8_t block[16] = {};
    // The push covers bytes 0 to 11, so the next instruction starts at 12. The same word is put at
    // 4 and at 12: a walk that went on word by word would rewrite both, and one that took a wrong
    // size would miss the second.
    VM_WriteU32(block, 0xC0000000u);
    VM_WriteU32(block + 4, 0x13000000u);  // operand bytes, not an instruction
    VM_WriteU32(block + 12, 0x13000000u);
    Code_RemapOpcodes(block, nullptr, 16);
    EXPECT_EQ(VM_ReadU32(block + 4), 0x13000000u);
    EXPECT_EQ(VM_ReadU32(block + 12), 0x15000300u);
}

namespace {

// A getter that does nothing and reports success. The test needs the names b0 to b5 to be
// registered, not their values.
bool NoAccess(CInstance*, int32_t, RValue*) { return true; }

}  // namespace

// Checks what a called name or a raw id turns into. A built-in function becomes its table index, 0
// here, and a script becomes 100000 plus its index, so helper, script 0, becomes 100000. Ids
// written as "#n" are kept as they are.
TEST_F(ChunkCode, ResolvableCallsBuiltInsAndRawIds) {
    // Emptied first so that b0 to b5 get the indexes 0 to 5; the expected id 4 for b4 depends on
    // it.
    Variable_BuiltIn_Free();
    for (const char* name : {"b0", "b1", "b2", "b3", "b4", "b5"}) Variable_BuiltIn_Add(name, NoAccess, nullptr);
    Code_Function_Add("show_debug_message", nullptr, -1);
    ASSERT_TRUE(BuildAndLoad(R"({
      "bytecode_version": 16, "builtin_vars": ["b4"],
      "codes": [
        {"name": "csl_main", "asm": ["call.i show_debug_message, 0", "call.i helper, 0", "call.i #0, 0",
                                      "call.i #499999, 0", "push.v self.#5", "push.v self.b4", "exit.i"]},
        {"name": "csl_Script_helper", "asm": ["exit.i"]}],
      "scripts": [{"name": "helper", "code": "csl_Script_helper"}]})"))
        << LoadErrorText();
    std::vector<Instruction> code = InstructionsOf(0);
    EXPECT_EQ(code[0].operand, 0u);
    EXPECT_EQ(code[1].operand, 100000u);
    EXPECT_EQ(code[2].operand, 0u);
    // The raw id 499999 passes the load unchanged, whereas DamagedCodeIsRefused has 99990 and
    // 100005 turned down.
    EXPECT_EQ(code[3].operand, 499999u);
    EXPECT_EQ(code[5].operand & 0x0FFFFFFFu, 4u) << "a built-in variable links to its table index";

    // A raw id past the built-in variables is refused.
    gamedata::Reset();
    // The ids 0 to 5 belong to b0 to b5, and the load above accepted "#5", so 6 is the first one
    // past the table.
    EXPECT_FALSE(BuildAndLoad(R"({"codes": [{"name": "c", "asm": ["push.v self.#6", "popz.v", "exit.i"]}]})"));
    EXPECT_NE(LoadErrorText().find("code c names variable 6, which no table holds"), std::string::npos) << LoadErrorText();
    // Takes the stub variables out again, so that they don't stay in the shared table for later
    // tests.
    Variable_BuiltIn_Free();
}

// A name that can't be found stops the load even if no code uses it: the second row has a function
// list and no code at all. Messages are compared whole, including the closing line break.
TEST_F(ChunkCode, NamesThatCannotBeResolved) {
    struct {
        const char* what;
        const char* recipe;
        const char* error;
    } cases[] = {
        {"a called name", R"({"codes": [{"name": "c", "asm": ["call.i nothere, 0", "exit.i"]}]})",
         "Error on load\nUnable to find function nothere\n"},
        {"a name nothing calls", R"({"functions": ["unused"]})", "Error on load\nUnable to find function unused\n"},
        {"a built-in variable", R"({"builtin_vars": ["no_such_builtin"],
                                    "codes": [{"name": "c", "asm": ["push.v self.no_such_builtin", "exit.i"]}]})",
         "Error on load\nUnable to find variable no_such_builtin\n"},
    };
    for (const auto& c : cases) {
        gamedata::Reset();
        EXPECT_FALSE(BuildAndLoad(c.recipe)) << c.what;
        EXPECT_EQ(LoadErrorText(), c.error) << c.what;
        EXPECT_EQ(LastError(), c.error) << c.what;
        // Besides returning false, a failed load must leave this value in PendingRoom and give the
        // same text through LastError.
        EXPECT_EQ(g_Script.run.PendingRoom, -100) << c.what;
    }
}

// Each row is one small code that decodes wrongly or refers to something absent. In the second row
// the push takes bytes 0 to 11, so the branch at 12 jumps back among its operand bytes. Of the
// refused ids, 99990 lies just below the scripts' range, 100005 would be script 5 and 50000 lies
// between the built-in variables and 100000. The opcode bytes 0x80, 0x99 and 0x22 lack bit 0x40,
// which the operand-carrying 0xC0, 0xD9 and 0xC2 have.
TEST_F(ChunkCode, DamagedCodeIsRefused) {
    struct {
        const char* what;
        // Goes as it stands between the brackets of the "asm" array, so the quotes and commas are
        // part of the text. A ".word" line puts in a raw word for forms that have no mnemonic
        // here.
        const char* asmLines;
        // Further recipe fields, placed after the "codes" array; the text must bring its own
        // leading comma.
        const char* extra;
        const char* message;
    } cases[] = {
        {"branch out of the code", R"("b 100", "exit.i")", "", "the branch at offset 0 of code csl_c leaves the code"},
        {"branch into an operand", R"("push.d 1.0", "b -2", "exit.i")", "",
         "the branch at offset 12 of code csl_c lands inside an instruction"},
        {"string outside the table", R"("push.s #99", "popz.s", "exit.i")", "", "pushes string 99 of"},
        {"variable outside its table", R"("push.v global.b", "popz.v", "exit.i")",
         R"(, "globals": ["a", "b"], "vari_counts": [1, 0, 0])", "variable b has index 1 outside its table of 1"},
        {"call of no function", R"("call.i #99990, 0", "popz.v", "exit.i")", "",
         "code csl_c calls function 99990, which does not exist"},
        {"call of no script", R"("call.i #100005, 0", "popz.v", "exit.i")", "", "calls function 100005"},
        {"variable id between the tables", R"("push.v self.#50000", "popz.v", "exit.i")", "",
         "code csl_c names variable 50000, which no table holds"},
        {"debugger string", R"("push.ds #0", "exit.i")", "", "code csl_c pushes a debugger string at offset 0"},
        {"variable push without its operand", R"(".word 0xC2000000", ".word 0", ".word 0", "exit.i")", "",
         "variable push without a variable operand"},
        // Any opcode byte runs the handler of its low five bits; a form whose handler reads an operand the word
        // does not carry is refused, here as the code's last instruction and before another one.
        {"constant push without its operand", R"("exit.i", ".word 0x80000000")", "",
         "code csl_c has an instruction 80000000 at offset 4 that reads an operand it does not carry"},
        {"string push without its operand", R"(".word 0x20060000", "exit.i")", "",
         "code csl_c has an instruction 20060000 at offset 0 that reads an operand it does not carry"},
        {"call by id without its operand", R"(".word 0x99020000", "exit.i")", "",
         "code csl_c has an instruction 99020000 at offset 0 that reads an operand it does not carry"},
        {"variable push of slot 2 without its operand", R"(".word 0x22050000", "exit.i")", "",
         "code csl_c has an instruction 22050000 at offset 0 that reads an operand it does not carry"},
        {"branch of another form out of the code", R"(".word 0x16000064", "exit.i")", "",
         "the branch at offset 0 of code csl_c leaves the code"},
        {"last instruction cut by the code's end", R"("exit.i", ".word 0xC0000000", ".word 0")", "",
         "the instruction at offset 4 of code csl_c runs past the end of the code"},
    };
    std::vector<std::pair<std::string, std::string>> recipes;
    // The number in the file name is taken before the row is added, so it equals the row's index,
    // and paths[i] belongs to cases[i] as long as the order is kept.
    for (const auto& c : cases)
        recipes.push_back({"case" + std::to_string(recipes.size()) + ".win",
                           std::string(R"({"bytecode_version": 16, "codes": [{"name": "csl_c", "asm": [)") + c.asmLines +
                               "]}]" + c.extra + "}"});
    const std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);  // one builder run for the table
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        gamedata::Reset();
        // An empty path means that the file wasn't built, and Load is then skipped. That alone
        // would satisfy this line; the message check below tells it apart from a real refusal.
        EXPECT_FALSE(!paths[i].empty() && Load(paths[i])) << c.what;
        EXPECT_NE(LoadErrorText().find(c.message), std::string::npos) << c.what << ": " << LoadErrorText();
        EXPECT_EQ(LoadErrorText().rfind("Error on load\n", 0), 0u) << c.what;
    }
}

// Here the recipe is sound and the finished file is damaged afterwards, at offsets taken from the
// builder's layout. Each row breaks one thing: a reference chain, an entry's field or a chunk's
// table.
TEST_F(ChunkCode, DamagedTablesAndChainsAreRefused) {
    // The outer brace is left open on purpose: each use appends either "}" or a "damage" list
    // followed by "]}". The order of the instructions matters too: two 8-byte pushes come first,
    // so add.v.v lies at block + 16.
    const std::string base = R"({"bytecode_version": 16, "instance_vars": ["hp"], "functions": ["show_debug_message"],
      "codes": [
        {"name": "csl_a", "asm": ["push.v self.hp", "push.v self.hp", "add.v.v", "pop.v.v self.hp", "push.i 1",
                                  "conv.i.v", "call.i show_debug_message, 1", "popz.v", "exit.i", "tail:", "exit.i"]},
        {"name": "csl_a_tail", "parent": "csl_a", "entry": "tail"}])";
    std::string layout = m_dir / "layout.json";
    ASSERT_FALSE(gamedata::Build(m_dir, base + "}", "base.win", nullptr, layout).empty());
    // The results come back in the order of the expressions, and the names below rely on it.
    const std::vector<int64_t> places = gamedata::LayoutInts(
        layout, {"layout['codes']['csl_a']['block']", "layout['codes']['csl_a']['entry']",
                 "layout['codes']['csl_a_tail']['entry']", "[c['body'] for c in layout['chunks'] if c['tag'] == 'CODE'][0]",
                 "[c['body'] for c in layout['chunks'] if c['tag'] == 'STRG'][0]", "layout['strings'][0]['entry']"});
    // These are offsets in the file. The rows use the fields behind them: an entry starts with the
    // name's place, its length is at +4 and its start offset at +16; the CODE and STRG bodies
    // start with a count, with the first entry's place at +4.
    const int64_t block = places[0], entry = places[1], tailEntry = places[2], codeBody = places[3],
                  stringBody = places[4], firstString = places[5];
    // Builds the JSON for one overwritten word. The value is 64 bits wide so that 0xFFFFFFFF is
    // written as 4294967295 and not as -1.
    auto word = [](int64_t offset, int64_t value) {
        return R"({"op": "set_word", "offset": )" + std::to_string(offset) + R"(, "value": )" + std::to_string(value) + "}";
    };
    // Builds the JSON that points one link of a name's chain at another file offset. Links count
    // from 0 and the loader's messages from 1, so link 1 shows up as "reference 2".
    auto chain = [](const char* table, const char* name, int64_t target, int link) {
        return std::string(R"({"op": "retarget_chain", "table": ")") + table + R"(", "name": ")" + name +
               R"(", "target": )" + std::to_string(target) + R"(, "link": )" + std::to_string(link) + "}";
    };
    struct {
        const char* what;
        // Rows with block as target name a real instruction: for hp it is the place of the first
        // reference, so a second link to it closes a loop, while for the function it is an
        // instruction of the wrong kind.
        std::string damage;
        std::string message;
    } cases[] = {
        {"chain pointing outside the code", chain("vari", "instance:hp", 4, 0),
         "reference 1 of variable hp at file offset 4 is not a variable instruction"},
        {"chain into an instruction's middle", chain("vari", "instance:hp", block + 2, 0),
         "at file offset " + std::to_string(block + 2) + " is not a variable instruction"},
        {"chain link onto an arithmetic instruction", chain("vari", "instance:hp", block + 16, 1),
         "reference 2 of variable hp at file offset " + std::to_string(block + 16)},
        {"chain looping back", chain("vari", "instance:hp", block, 1), "reference 2 of variable hp at file offset " +
                                                                           std::to_string(block) + " is already linked"},
        {"function chain onto a variable", chain("func", "show_debug_message", block, 0),
         "reference 1 of function show_debug_message at file offset " + std::to_string(block) +
             " is not a function instruction"},
        {"start inside an instruction", word(tailEntry + 16, 2), "code csl_a_tail starts at offset 2"},
        {"bytecode outside the file", word(entry + 4, 0x7FFFFFF0), "the bytecode of code csl_a lies outside the file"},
        {"code length cutting an instruction", word(entry + 4, 6), "the instruction at offset 0 of code csl_a runs past"},
        {"entry table past the chunk", word(codeBody, 0x40000000), "the CODE chunk's entry table runs past the chunk"},
        {"entry outside the file", word(codeBody + 4, 0x7FFFFFF0), "code entry 0 lies outside the file"},
        {"name outside the file", word(entry, 0x7FFFFFF0), "the name of code entry 0 lies outside the file"},
        {"string outside the file", word(stringBody + 4, 0x7FFFFFF0), "string 0 lies outside the file"},
        {"string table past the chunk", word(stringBody, 0x20000000), "the STRG chunk's table runs past the chunk"},
    };
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const auto& c : cases)
        recipes.push_back({"case" + std::to_string(recipes.size()) + ".win", base + R"(, "damage": [)" + c.damage + "]}"});
    // Added after all the rows because this file must load. The loop below runs over the cases,
    // not the recipes, and so never reaches it; it is picked up as paths.back().
    recipes.push_back({"long_length_word.win", base + R"(, "damage": [)" + word(firstString, 0xFFFFFFFF) + "]}"});
    const std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);  // one builder run for the table
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        gamedata::Reset();
        // Registered again after each reset because the recipe calls it. Without it the load could
        // stop at "Unable to find function" instead of at the damage under test.
        Code_Function_Add("show_debug_message", nullptr, -1);
        EXPECT_FALSE(!paths[i].empty() && Load(paths[i])) << c.what;
        EXPECT_NE(LoadErrorText().find(c.message), std::string::npos) << c.what << ": " << LoadErrorText();
        EXPECT_EQ(LoadErrorText().rfind("Error on load\nThe game file is damaged: ", 0), 0u) << c.what;
    }

    // The undamaged file loads, also when a string's length word is wrong but its text ends in the file.
    gamedata::Reset();
    Code_Function_Add("show_debug_message", nullptr, -1);
    EXPECT_TRUE(Load(m_dir / "base.win")) << LoadErrorText();
    gamedata::Reset();
    Code_Function_Add("show_debug_message", nullptr, -1);
    EXPECT_TRUE(!paths.back().empty() && Load(paths.back())) << LoadErrorText();
    // String 0 still reads as "csl_a" although its length word claims 4294967295 bytes, so the
    // text isn't taken by that length.
    EXPECT_STREQ(Script_StringText(0), "csl_a");
}

// Damage anywhere (but in the variable counts, which size tables as given) ends in a clean load or a
// refusal, never a crash; the sanitizer build checks every read.
TEST_F(ChunkCode, RandomDamageIsLoadedOrRefused) {
    // The recipe mixes many forms, among them a loop, a pushenv block, a string, a double and a
    // script call, so that random bytes can hit many different checks.
    const std::string recipe = R"({"bytecode_version": 16, "globals": ["g"], "instance_vars": ["hp"],
      "functions": ["show_debug_message"],
      "codes": [
        {"name": "csl_a", "locals": ["t"], "asm": ["push.v self.hp", "push.v global.g", "add.v.v", "pop.v.v local.t",
                                                   "push.s \"text\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
                                                   "top:", "push.v local.t", "push.i 3", "set.i.v lt", "bt top",
                                                   "pushenv end", "popenv top", "end:", "call.i helper, 0", "ret.v"]},
        {"name": "csl_helper", "asm": ["push.d 2.5", "pop.v.d self.hp", "exit.i"]}],
      "scripts": [{"name": "helper", "code": "csl_helper"}]})";
    std::string layout = m_dir / "layout.json";
    std::string path = gamedata::Build(m_dir, recipe, "game.win", nullptr, layout);
    ASSERT_FALSE(path.empty());
    // The VARI body starts with the three variable counts, 12 bytes in all. Damage that falls
    // there is skipped below.
    int64_t variableHeader = gamedata::LayoutInt(layout, "[c['body'] for c in layout['chunks'] if c['tag'] == 'VARI'][0]");
    const std::string original = cltest::ReadFile(path);
    // That is 14400 bytes, four for each draw. The fixed seed gives the same damage on every run,
    // so a failing round can be repeated. More rounds or more flips need a larger buffer, as
    // next() takes bytes without looking at the end.
    std::vector<uint8_t> noise = cltest::RandomBytes(400 * 9 * 4, 20240611);  // per round at most 1 + 4 x 2 draws
    size_t pick = 0;
    auto next = [&] {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | noise[pick++];
        return value;
    };
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = original;
        int flips = 1 + static_cast<int>(next() % 4);
        for (int f = 0; f < flips; ++f) {
            size_t at = next() % bytes.size();
            // A skipped flip has used its draw for the place but not the one for the value, and it
            // isn't tried again. A round may therefore change fewer bytes than drawn, or none.
            if (static_cast<int64_t>(at) >= variableHeader && static_cast<int64_t>(at) < variableHeader + 12) continue;
            bytes[at] = static_cast<char>(next());
        }
        gamedata::Reset();
        Code_Function_Add("show_debug_message", nullptr, -1);
        // The block is exactly as long as the file, so the sanitizer build notices a read even one
        // byte past the end.
        uint8_t* image = static_cast<uint8_t*>(CL_ALLOC(bytes.size()));
        memcpy(image, bytes.data(), bytes.size());
        GameFile_SetImage(image, static_cast<uint32_t>(bytes.size()));
        // The two load steps are called directly on the image, without writing a file each round.
        // The chunks are processed only if the header pass succeeded.
        bool loaded = GameFile_ReadHeaderChunks(image, static_cast<uint32_t>(bytes.size())) &&
                      GameFile_ProcessChunks(image, static_cast<uint32_t>(bytes.size()));
        // A round that fails without an error text isn't counted as a refusal, and neither is a
        // clean load; both are allowed here.
        if (!loaded && GameFile_HasLoadError()) {
            ++refused;
            EXPECT_EQ(LoadErrorText().rfind("Error on load\n", 0), 0u) << LoadErrorText();
        }
    }
    // Without this floor the test would also pass if the damage never reached anything the loader
    // checks. More than 50 of the 400 rounds must be refused.
    EXPECT_GT(refused, 50) << "most damage is noticed";
}
