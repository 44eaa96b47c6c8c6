// Games whose object events and timeline moments run code built by the project's tools: the game is built
// and loaded through the real chunk readers, with a recording built-in `test_record(tag)` that the codes
// call; objects made in the test get events holding those codes. Shared by the world and services tests.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../script/vm_game_fixture.h"
#include "script/builtin.h"
#include "world/event_perform.h"
#include "world/object_type.h"
#include "world/timeline.h"
#include "world/world_state.h"

namespace eventgame {

// One call of test_record: its tag and what the event context was.
struct Recorded {
    int32_t tag;
    CInstance* self;
    CInstance* other;
    int32_t type, number, object, depth;
    bool relative;
};

inline std::vector<Recorded>& Records() {
    static std::vector<Recorded> records;
    return records;
}

inline void F_TestRecord(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    Records().push_back({Arg_Int32(argc, args, 0), self, other, g_Script.run.eventType, g_Script.run.eventNumber,
                         g_Script.run.eventObject, g_World.objects.eventDepth, Code_GetArgumentRelative()});
}

inline std::vector<int32_t> Tags() {
    std::vector<int32_t> tags;
    for (const Recorded& r : Records()) tags.push_back(r.tag);
    return tags;
}

// The assembly of a code that records the tag, then runs the given instructions.
inline std::string Recording(int32_t tag, const std::string& then = "") {
    return R"(["push.i )" + std::to_string(tag) + R"(", "conv.i.v", "call.i test_record, 1", "popz.v")" +
           (then.empty() ? "" : ", " + then) + "]";
}

class EventGameTest : public vmgame::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Records().clear();
    }
    void TearDown() override {
        Records().clear();
        GameTest::TearDown();
    }

    // Builds and loads a game of these codes (a JSON list of {"name", "asm"} objects) with any further
    // recipe keys; test_record is registered between the header pass and the chunk pass, so the codes can
    // call it. Remembers each code's index by name.
    void LoadCodes(const std::string& codes, const std::string& moreKeys = "") {
        std::string recipe = R"({"bytecode_version": 16, "functions": ["test_record"],
            "builtin_vars": ["argument0", "argument1", "argument_count"], "codes": )" + codes + moreKeys + "}";
        std::string layout = m_dir / "layout.json";
        std::string path = gamedata::Build(m_dir, recipe, "game.win", nullptr, layout);
        ASSERT_FALSE(path.empty());
        int status = -1;
        std::string text = cltest::RunPython(
            "import json, sys\nlayout = json.load(open(sys.argv[1]))\n"
            "for name, c in layout['codes'].items(): print(name, c['index'])\n",
            {layout}, &status);
        ASSERT_EQ(status, 0) << text;
        std::istringstream lines(text);
        for (std::string name; lines >> name;) lines >> m_codeIndex[name];
        uint32_t size = 0;
        uint8_t* image = GameFile_ReadImage(path.c_str(), &size);
        ASSERT_NE(image, nullptr);
        GameFile_SetImage(image, size);
        ASSERT_TRUE(GameFile_ReadHeaderChunks(image, size)) << LoadErrorText();
        Code_Function_Add("test_record", F_TestRecord, 1);
        ASSERT_TRUE(GameFile_ProcessChunks(image, size)) << LoadErrorText();
        ASSERT_TRUE(Script_Prepare());
    }

    int32_t CodeIndex(const std::string& name) const {
        auto found = m_codeIndex.find(name);
        EXPECT_NE(found, m_codeIndex.end()) << name;
        return found == m_codeIndex.end() ? -1 : found->second;
    }

    // An object in the table (replacing one of that index), its parent linked when it exists.
    static CObject* Object(int32_t index, int32_t parent = -1, const char* name = nullptr) {
        auto* object = new CObject(index);
        std::string fallback = "obj" + std::to_string(index);
        object->SetName(name ? name : fallback.c_str());
        object->parent = parent;
        ObjectTypeTable_Insert(index, object);
        Object_LinkParents();
        return object;
    }
    // Gives the object the event (kind, number) running the named code.
    void Event(int32_t objectIndex, int32_t kind, int32_t number, const std::string& code) {
        CObject* object = ObjectTypeTable_Find(objectIndex);
        ASSERT_NE(object, nullptr);
        object->GetOrCreateEvent(kind, number)->SetCode(new CCode(CodeIndex(code)));
    }

    std::map<std::string, int32_t> m_codeIndex;
};

}  // namespace eventgame
