// Loader faults found by fuzzing: variable counts far beyond what the file holds, and the script names of a
// script chunk cleared by a second one. The saved fuzz inputs of both are loaded here too.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "game_data_fixture.h"
#include "platform/memory.h"
#include "script/script.h"
#include "shell/datafile.h"

namespace {

using gamedata::LoadTest;

// A script name long enough to be a counted block of the memory manager in every build.
const std::string kLongName(300, 's');

std::string VariableGame() {
    return R"({"bytecode_version": 16, "globals": ["score", "lives"], "instance_vars": ["hp"],
      "codes": [{"name": "csl_a", "locals": ["t"],
                 "asm": ["push.v self.hp", "pop.v.v global.lives", "push.v local.t", "popz.v", "exit.i"]}]})";
}

// A game whose script chunk is followed by a second, empty one.
std::string TwoScriptChunks() {
    std::string scripts, codes;
    for (int i = 0; i < 3; ++i) {
        std::string name = kLongName + std::to_string(i);
        codes += std::string(i ? ", " : "") + R"({"name": "csl_Script_)" + name + R"(", "asm": ["exit.i"]})";
        scripts += std::string(i ? ", " : "") + R"({"name": ")" + name + R"(", "code": )" + std::to_string(i) + "}";
    }
    return R"({"bytecode_version": 16, "codes": [)" + codes + R"(], "scripts": [)" + scripts +
           R"(], "chunks": [{"tag": "SCPT", "hex": "00000000", "before": "CODE"}]})";
}

std::vector<uint8_t> Bytes(const std::string& path) {
    std::string text = cltest::ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// File offset of the first body of a chunk, or 0.
uint32_t ChunkBody(const std::vector<uint8_t>& file, const char (&tag)[5]) {
    GameFileChunkWalk walk{file.data(), static_cast<uint32_t>(file.size())};
    GameFileChunk chunk;
    while (GameFile_NextChunk(walk, chunk)) {
        if (chunk.tag == ChunkTag(tag)) return chunk.offset;
    }
    return 0;
}

void PutI32(std::vector<uint8_t>& file, uint32_t at, int32_t value) { memcpy(file.data() + at, &value, 4); }

class LoaderFaults : public LoadTest {
protected:
    // Both passes over a copy of the bytes; false when the load was refused.
    bool LoadBytes(const std::vector<uint8_t>& file) {
        auto* image = static_cast<uint8_t*>(CL_ALLOC(file.size()));
        memcpy(image, file.data(), file.size());
        uint32_t size = static_cast<uint32_t>(file.size());
        GameFile_SetImage(image, size);
        return GameFile_ReadHeaderChunks(image, size) && GameFile_ProcessChunks(image, size) &&
               !GameFile_HasLoadError();
    }
};

TEST_F(LoaderFaults, VariableCountsAreBoundedByTheFileSize) {
    std::string path = gamedata::Build(m_dir, VariableGame());
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> original = Bytes(path);
    const uint32_t vari = ChunkBody(original, "VARI");
    ASSERT_NE(vari, 0u);
    const int32_t most = static_cast<int32_t>(original.size() / 8);

    // The refusal of a count above the bound names the count, its table and the file's size.
    auto over = [&](int32_t count, const char* table) {
        return "the VARI chunk gives " + std::to_string(count) + " " + table + " variables, more than a file of " +
               std::to_string(original.size()) + " bytes can name";
    };
    const std::string negative = "the VARI chunk gives a negative variable count";
    struct {
        const char* what;
        int32_t globals, instances, locals;
        std::string message;  // empty: the file loads
    } cases[] = {
        {"counts the file names", 2, 1, 1, ""},
        {"every count at the file's bound", most, most, most, ""},
        {"globals one past the bound", most + 1, 1, 1, over(most + 1, "global")},
        {"instances one past the bound", 2, most + 1, 1, over(most + 1, "instance")},
        {"locals one past the bound", 2, 1, most + 1, over(most + 1, "local")},
        {"2^28 globals", 1 << 28, 1, 1, over(1 << 28, "global")},
        {"10^8 instances", 2, 100000000, 1, over(100000000, "instance")},
        {"largest locals", 2, 1, INT32_MAX, over(INT32_MAX, "local")},
        {"negative globals", -1, 1, 1, negative},
        {"negative instances", 2, INT32_MIN, 1, negative},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = original;
        PutI32(file, vari, c.globals);
        PutI32(file, vari + 4, c.instances);
        PutI32(file, vari + 8, c.locals);
        bool loaded = LoadBytes(file);
        if (c.message.empty()) {
            EXPECT_TRUE(loaded) << LoadErrorText();
            EXPECT_EQ(g_Script.variables.globalVariableCount, c.globals);
            EXPECT_EQ(g_Script.variables.instanceVariableCount, c.instances);
            EXPECT_EQ(g_Script.variables.localVariableMax, c.locals);
        } else {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(LoadErrorText(), "Error on load\nThe game file is damaged: " + c.message + "\n");
        }
        gamedata::Reset();
    }
}

// The same file with its second script chunk renamed to a tag the loader skips.
std::vector<uint8_t> WithoutSecondScriptChunk(std::vector<uint8_t> file) {
    GameFileChunkWalk walk{file.data(), static_cast<uint32_t>(file.size())};
    GameFileChunk chunk;
    int seen = 0;
    while (GameFile_NextChunk(walk, chunk)) {
        if (chunk.tag == ChunkTag("SCPT") && ++seen == 2) memcpy(file.data() + chunk.offset - 8, "HELP", 4);
    }
    return file;
}

// A second script chunk replaces the first one's table; the names the first one copied go with it. Live
// bytes a load leaves behind are compared with those of the same file without the second chunk.
TEST_F(LoaderFaults, ASecondScriptChunkFreesTheFirstChunksNames) {
    std::string path = gamedata::Build(m_dir, TwoScriptChunks());
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> twice = Bytes(path), once = WithoutSecondScriptChunk(twice);
    const int64_t names = 3 * static_cast<int64_t>(kLongName.size() + 2);

    // Live bytes left after loading the file (and running the chunk pass again `passes` times) and forgetting it.
    auto leftOver = [&](const std::vector<uint8_t>& file, int passes) -> int64_t {
        int64_t before = MemoryManager::LiveBytes();
        EXPECT_TRUE(LoadBytes(file)) << LoadErrorText();
        for (int i = 0; i < passes; ++i) {
            EXPECT_TRUE(GameFile_ProcessChunks(GameFile_Base(), GameFile_Size())) << LoadErrorText();
        }
        gamedata::Reset();
        return MemoryManager::LiveBytes() - before;
    };
    leftOver(once, 0);  // whatever stays for the process is made now
    struct {
        const char* what;
        const std::vector<uint8_t>& file;
        int passes;  // more chunk passes over the same image
    } cases[] = {{"two script chunks", twice, 0},
                 {"one script chunk and a second chunk pass", once, 1},
                 {"two script chunks and three more chunk passes", twice, 3}};
    const int64_t plain = leftOver(once, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(leftOver(c.file, c.passes) - plain, names) << "the script names were not freed";
    }
}

// One chunk of scripts cleared before the next: the drop in live bytes holds every name.
TEST_F(LoaderFaults, ClearingTheScriptTableFreesItsNames) {
    std::string path = gamedata::Build(m_dir, TwoScriptChunks());
    ASSERT_FALSE(path.empty());
    // Without the second chunk the three scripts stay.
    const std::vector<uint8_t> file = WithoutSecondScriptChunk(Bytes(path));
    ASSERT_TRUE(LoadBytes(file)) << LoadErrorText();
    ASSERT_EQ(Script_Count(), 3);
    EXPECT_EQ(std::string(Script_GetName(2)), kLongName + "2");
    int64_t before = MemoryManager::LiveBytes();
    Script_Clear();
    EXPECT_GE(before - MemoryManager::LiveBytes(), 3 * static_cast<int64_t>(kLongName.size() + 2));
    EXPECT_EQ(Script_Count(), 0);
}

// Event lists are indexed by event number, and object entries may share one record, so a file of a few
// bytes per object could name 100,000 list slots for each: the slots of one OBJT chunk are bounded by its size.
TEST_F(LoaderFaults, EventNumbersAreBoundedByTheObjectChunk) {
    auto game = [](int objects, int number) {
        std::string list;
        for (int i = 0; i < objects; ++i) {
            list += std::string(i ? ", " : "") + R"({"name": "o)" + std::to_string(i) +
                    R"(", "events": [{"kind": 4, "number": )" + std::to_string(number) + R"(, "asm": ["exit.i"]}]})";
        }
        return R"({"bytecode_version": 16, "objects": [)" + list + "]}";
    };
    struct {
        const char* what;
        int objects, number;
        bool loads;
    } cases[] = {
        {"collisions with the chunk's own objects", 40, 39, true},
        {"ten objects with the highest event number", 10, 99999, true},
        {"forty objects with the highest event number", 40, 99999, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = gamedata::Build(m_dir, game(c.objects, c.number));
        ASSERT_FALSE(path.empty());
        bool loaded = LoadBytes(Bytes(path));
        EXPECT_EQ(loaded, c.loads) << LoadErrorText();
        if (!c.loads) {
            EXPECT_NE(LoadErrorText().find("The game file is damaged: object "), std::string::npos) << LoadErrorText();
            EXPECT_NE(LoadErrorText().find("event numbers need more event slots than the OBJT chunk can describe"),
                      std::string::npos)
                << LoadErrorText();
        }
        gamedata::Reset();
    }
}

// The saved fuzz inputs of the loader's faults: each is refused with a damaged-file message or loads, and
// none ends the process (the sanitizer build's replay also checks that they leak nothing).
TEST_F(LoaderFaults, SavedFuzzInputsLoadOrAreRefused) {
    struct {
        const char* file;
        const char* message;  // null: loads
    } cases[] = {
        {"vari-globals-2p28", "gives 268435456 global variables"},
        {"vari-instances-1e8", "gives 100000000 instance variables"},
        {"vari-locals-max", "gives 2147483647 local variables"},
        {"scpt-twice", nullptr},
        {"path-twice", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> file = Bytes(std::string(CL_SOURCE_DIR) + "/fuzz/regressions/datafile/" + c.file);
        ASSERT_FALSE(file.empty());
        bool loaded = LoadBytes(file);
        if (c.message) {
            EXPECT_FALSE(loaded);
            EXPECT_NE(LoadErrorText().find(c.message), std::string::npos) << LoadErrorText();
        } else {
            EXPECT_TRUE(loaded) << LoadErrorText();
        }
        gamedata::Reset();
    }
}

// Saved single-chunk inputs (first byte: the tag's place in the fuzz target's list, then the body), each the
// only chunk of a file: a background entry without a name crashed the reader.
TEST_F(LoaderFaults, SavedChunkInputsLoadOrAreRefused) {
    const char* const tags[] = {"LANG", "FONT", "SPRT", "BGND", "PATH", "TMLN", "OBJT", "ROOM", "TPAG",
                                "TXTR", "OPTN", "SCPT", "GEN8", "CODE", "VARI", "FUNC", "STRG", "GEN7"};
    struct {
        const char* file;
        bool loads;
    } cases[] = {{"bgnd-entry-without-name", false}, {"bgnd-entry-without-name-2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> input = Bytes(std::string(CL_SOURCE_DIR) + "/fuzz/regressions/chunks/" + c.file);
        ASSERT_FALSE(input.empty());
        const uint32_t body = static_cast<uint32_t>(input.size() - 1);
        std::vector<uint8_t> file(16 + body);
        memcpy(file.data(), "FORM", 4);
        const uint32_t formLength = 8 + body;
        memcpy(file.data() + 4, &formLength, 4);
        memcpy(file.data() + 8, tags[input[0] % 18], 4);
        memcpy(file.data() + 12, &body, 4);
        memcpy(file.data() + 16, input.data() + 1, body);
        EXPECT_EQ(LoadBytes(file), c.loads) << LoadErrorText();
        if (!c.loads) {
            EXPECT_EQ(LoadErrorText().rfind("Error on load\n", 0), 0u) << LoadErrorText();
        }
        gamedata::Reset();
    }
}

}  // namespace
