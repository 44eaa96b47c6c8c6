// Games built by the project's tools and loaded by the real chunk readers, with the world around them:
// objects, a current room and instances, the argument variables, and optionally a debug-symbol image that
// gives codes line tables and source texts. Shared by the end-to-end and debug-loop tests.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "script/array.h"
#include "script/builtin_variables.h"
#include "script/code.h"
#include "shell/game_data_fixture.h"
#include "variables_fixtures.h"

namespace vmgame {

inline bool GetArgument(int32_t k, RValue* out) {
    if (k >= g_Script.vm.VMArgCount) {
        RValue_SetUndefined(out);
        return true;
    }
    RValue_Copy(out, &g_Script.vm.VMArgs[k]);
    return true;
}
inline bool GV_Argument0(CInstance*, int32_t, RValue* out) { return GetArgument(0, out); }
inline bool GV_Argument1(CInstance*, int32_t, RValue* out) { return GetArgument(1, out); }
inline bool GV_ArgumentCount(CInstance*, int32_t, RValue* out) {
    RValue_InitReal(out, g_Script.vm.VMArgCount);
    return true;
}

// Global `id` set to a new text, which only the global then holds: its record, to check that what took the text
// gave it back (its count 1 again).
inline RValueString* HoldTextInGlobal(int32_t id, const char* words) {
    RValue text;
    RValue_SetUndefined(&text);
    RValue_SetString(&text, words);
    Variable_Global_Set(id, ARRAY_NO_INDEX, &text);
    RValueString* record = text.val.string;
    RValue_Free(&text);
    return record;
}

// One code's debug symbols: its source text, and the source line each label starts.
struct CodeLines {
    std::string code;
    std::string source;
    std::vector<std::pair<std::string, int32_t>> labelLines;
};

class GameTest : public gamedata::LoadTest {
protected:
    void SetUp() override {
        scripttest::ResetScriptState();
        LoadTest::SetUp();
        AddArgumentVariables();
    }
    // The built-in variables the test games use; gamedata::Reset forgets them with the rest of the state.
    static void AddArgumentVariables() {
        Variable_BuiltIn_Add("argument0", GV_Argument0, nullptr);
        Variable_BuiltIn_Add("argument1", GV_Argument1, nullptr);
        Variable_BuiltIn_Add("argument_count", GV_ArgumentCount, nullptr);
    }
    void TearDown() override {
        // The room owns its instances: they go with it, before the rest of the state.
        delete m_room;
        m_room = nullptr;
        g_World.room.current = nullptr;
        LoadTest::TearDown();
        scripttest::ResetScriptState();
    }

    // Builds and loads a game of the given recipe keys (codes, scripts, globals, instance_vars, ...) and
    // prepares its scripts. With debug lines, a debug-symbol image is made for the listed codes first.
    void LoadGame(const std::string& keys, const std::vector<CodeLines>& debugLines = {}) {
        std::string recipe = R"({"bytecode_version": 16,
            "builtin_vars": ["argument0", "argument1", "argument_count"], )" + keys + "}";
        std::string layout = m_dir / "layout.json";
        std::string path = gamedata::Build(m_dir, recipe, "game.win", nullptr, layout);
        ASSERT_FALSE(path.empty());
        ReadCodeLayout(layout);
        if (!debugLines.empty()) LoadDebugSymbols(debugLines);
        ASSERT_TRUE(Load(path)) << LoadErrorText();
        ASSERT_TRUE(Script_Prepare());
    }

    // A room made current, and object types to put instances of in it.
    void MakeRoom(std::initializer_list<const char*> objectNames) {
        m_room = new CRoom();
        g_World.room.current = m_room;
        int32_t index = 0;
        for (const char* name : objectNames) {
            auto* object = new CObject(index);
            object->SetName(name);
            ObjectTypeTable_Insert(index++, object);
        }
    }
    // An instance in the id map and the current room's active list.
    static CInstance* AddInstance(int32_t id, int32_t objectIndex) {
        auto* instance = new CInstance(0.0f, 0.0f, id, objectIndex, true);
        InstanceIdMap_Add(instance);
        InstanceList_InsertByDepth(&g_World.room.current->activeInstances, instance);
        return instance;
    }

    static RValue Real(double d) {
        RValue v{};
        RValue_InitReal(&v, d);
        return v;
    }
    static RValue CallScript(const char* name, std::initializer_list<double> arguments, CInstance* self = nullptr,
                             CInstance* other = nullptr) {
        std::vector<RValue> args;
        for (double a : arguments) args.push_back(Real(a));
        RValue result{};
        RValue_SetUndefined(&result);
        int32_t index = Script_Find(name);
        EXPECT_GE(index, 0) << name;
        Script_Call(index, self, other, static_cast<int32_t>(args.size()), &result, args.data());
        return result;
    }
    // Runs the code of a code-chunk index as event code.
    static RValue RunEvent(int32_t codeIndex, CInstance* self, CInstance* other) {
        CCode code(codeIndex);
        RValue result{};
        RValue_SetUndefined(&result);
        Code_ExecuteEvent(self, other, &code, &result, 0);
        return result;
    }
    static double InstanceReal(CInstance* instance, int32_t id) {
        RValue v{};
        v.kind = VALUE_UNSET;
        EXPECT_TRUE(Variable_GetValue_Direct(instance, id, ARRAY_NO_INDEX, &v));
        EXPECT_EQ(RValue_Kind(&v), VALUE_REAL);
        return v.val.real;
    }
    static double GlobalReal(int32_t id) {
        RValue v{};
        v.kind = VALUE_UNSET;
        EXPECT_TRUE(Variable_Global_Get(id, ARRAY_NO_INDEX, &v));
        EXPECT_EQ(RValue_Kind(&v), VALUE_REAL);
        return v.val.real;
    }

    // The byte offset of a label in its code's bytecode, from the builder's layout.
    int32_t LabelOffset(const std::string& code, const std::string& label) const {
        auto c = m_codeLayout.find(code);
        if (c == m_codeLayout.end() || !c->second.labels.count(label)) {
            ADD_FAILURE() << "no label " << label << " in code " << code;
            return -1;
        }
        return static_cast<int32_t>(c->second.labels.at(label) - c->second.block);
    }

    CRoom* m_room = nullptr;

private:
    // Where the builder put each code: its index, its bytecode block and its labels.
    struct CodeLayout {
        int64_t index = -1;
        int64_t block = -1;
        std::map<std::string, int64_t> labels;
    };
    std::map<std::string, CodeLayout> m_codeLayout;

    // Reads every code's place from the layout in one Python run (one line per number, tab-separated).
    void ReadCodeLayout(const std::string& layout) {
        m_codeLayout.clear();
        int status = -1;
        std::string text = cltest::RunPython(
            "import json, sys\nlayout = json.load(open(sys.argv[1]))\n"
            "for name, c in layout['codes'].items():\n"
            "    print(name, '', 'index', c['index'], sep='\\t')\n"
            "    print(name, '', 'block', c['block'], sep='\\t')\n"
            "    for label, at in c['labels'].items(): print(name, label, 'label', at, sep='\\t')\n",
            {layout}, &status);
        ASSERT_EQ(status, 0) << text;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            for (size_t at = 0, tab;; at = tab + 1) {
                tab = line.find('\t', at);
                f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
                if (tab == std::string::npos) break;
            }
            ASSERT_EQ(f.size(), 4u) << line;
            CodeLayout& c = m_codeLayout[f[0]];
            const int64_t value = std::stoll(f[3]);
            if (f[2] == "index") c.index = value;
            else if (f[2] == "block") c.block = value;
            else c.labels[f[1]] = value;
        }
    }

    // The debug-symbol image: FORM with a DBGI chunk of one (line table, source pointer) pair per code
    // index, then the tables and texts. A label's entry sits 4 bytes into its first instruction: the
    // interpreter looks lines up by the offset just past an instruction word.
    void LoadDebugSymbols(const std::vector<CodeLines>& codes) {
        int32_t codeCount = 0;
        std::vector<int32_t> indexes;
        for (const CodeLines& c : codes) {
            auto place = m_codeLayout.find(c.code);
            EXPECT_NE(place, m_codeLayout.end()) << c.code;
            int32_t index = static_cast<int32_t>(place == m_codeLayout.end() ? -1 : place->second.index);
            indexes.push_back(index);
            codeCount = std::max(codeCount, index + 1);
        }
        std::vector<uint8_t> image;
        auto put = [&image](uint32_t v) {
            for (int i = 0; i < 4; i++) image.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        auto set = [&image](size_t at, uint32_t v) {
            for (int i = 0; i < 4; i++) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(0x4D524F46);  // "FORM"
        put(0);
        put(0x49474244);  // "DBGI"
        size_t chunkLength = image.size();
        put(0);
        put(static_cast<uint32_t>(codeCount));
        size_t table = image.size();
        for (int32_t i = 0; i < codeCount; i++) {
            put(0);
            put(0);
        }
        for (size_t k = 0; k < codes.size(); k++) {
            const CodeLines& c = codes[k];
            std::vector<int32_t> lineStarts = {0};
            for (size_t i = 0; i < c.source.size(); i++)
                if (c.source[i] == '\n') lineStarts.push_back(static_cast<int32_t>(i + 1));
            size_t entry = table + 8 * static_cast<size_t>(indexes[k]);
            set(entry, static_cast<uint32_t>(image.size()));
            put(static_cast<uint32_t>(2 * c.labelLines.size()));
            for (const auto& [label, line] : c.labelLines) {
                put(static_cast<uint32_t>(LabelOffset(c.code, label) + 4));
                put(static_cast<uint32_t>(lineStarts.at(static_cast<size_t>(line - 1))));
            }
            set(entry + 4, static_cast<uint32_t>(image.size()));
            put(static_cast<uint32_t>(image.size() + 4));
            for (char ch : c.source) image.push_back(static_cast<uint8_t>(ch));
            do image.push_back(0);
            while (image.size() % 4 != 0);
        }
        set(4, static_cast<uint32_t>(image.size() - 8));
        set(chunkLength, static_cast<uint32_t>(image.size() - chunkLength - 4));
        auto* block = static_cast<uint8_t*>(CL_ALLOC(image.size()));
        memcpy(block, image.data(), image.size());
        DebugInfo_ReadChunks(block, static_cast<uint32_t>(image.size()));
    }
};

}  // namespace vmgame
