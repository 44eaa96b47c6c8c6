// Games whose object events and timeline moments run code built by the project's tools: the game is built
// and loaded through the real chunk readers, with a recording built-in `test_record(tag)` that the codes
// call; objects made in the test get events holding those codes. Shared by the world and services tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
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

// Asks for a room change as room_goto does.
inline void F_TestGoto(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_Script.run.PendingRoom = Arg_Int32(argc, args, 0);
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

    // A chunk the test writes itself: its tag and its body for a given file offset of the body.
    struct RawChunk {
        std::string tag;
        std::function<std::vector<uint8_t>(uint32_t bodyOffset)> body;
    };

    // Builds and loads a game of these codes (a JSON list of {"name", "asm"} objects) and raw chunks, with
    // any further recipe keys; test_record and test_goto are registered between the header pass and the
    // chunk pass, so the codes can call them. Remembers each code's index by name.
    void LoadCodes(const std::string& codes, const std::string& moreKeys = "", const std::vector<RawChunk>& chunks = {},
                   int32_t version = 16) {
        ASSERT_TRUE(TryLoad(codes, moreKeys, chunks, version)) << LoadErrorText();
    }

    // The same; false when a pass failed (the message in LoadErrorText).
    bool TryLoad(const std::string& codes, const std::string& moreKeys, const std::vector<RawChunk>& chunks,
                 int32_t version = 16) {
        // The chunks are built with placeholder bodies of their final length, then written in place once
        // their offsets are known.
        std::string raw;
        for (const RawChunk& c : chunks)
            raw += (raw.empty() ? "" : ", ") + ("{\"tag\": \"" + c.tag + "\", \"hex\": \"" +
                                                std::string(2 * c.body(0).size(), '0') + "\"}");
        std::string recipe = R"({"bytecode_version": )" + std::to_string(version) + R"(, "functions": ["test_record", "test_goto"],
            "builtin_vars": ["argument0", "argument1", "argument_count"], "chunks": [)" + raw + "], \"codes\": " + codes +
                             moreKeys + "}";
        std::string layout = m_dir / "layout.json";
        std::string path = gamedata::Build(m_dir, recipe, "game.win", nullptr, layout);
        if (path.empty()) return false;
        int status = -1;
        std::string text = cltest::RunPython(
            "import json, sys\nlayout = json.load(open(sys.argv[1]))\n"
            "for name, c in layout['codes'].items(): print('code', name, c['index'])\n"
            "for c in layout['chunks']: print('chunk', c['tag'], c['body'])\n",
            {layout}, &status);
        EXPECT_EQ(status, 0) << text;
        std::istringstream lines(text);
        std::map<std::string, uint32_t> bodies;
        for (std::string what, name; lines >> what >> name;) {
            if (what == "code") lines >> m_codeIndex[name];
            else lines >> bodies[name];
        }
        uint32_t size = 0;
        uint8_t* image = GameFile_ReadImage(path.c_str(), &size);
        EXPECT_NE(image, nullptr);
        if (!image) return false;
        for (const RawChunk& c : chunks) {
            std::vector<uint8_t> body = c.body(bodies[c.tag]);
            memcpy(image + bodies[c.tag], body.data(), body.size());
        }
        GameFile_SetImage(image, size);
        if (!GameFile_ReadHeaderChunks(image, size)) return false;
        Code_Function_Add("test_record", F_TestRecord, 1);
        Code_Function_Add("test_goto", F_TestGoto, 1);
        if (!GameFile_ProcessChunks(image, size)) return false;
        return Script_Prepare();
    }

    // Everything back to the start of a test, for a table of games in one test.
    void Fresh() {
        delete m_room;
        m_room = nullptr;
        scripttest::ResetScriptState();
        CompositionRoot_Install();
        gamedata::Reset();
        AddArgumentVariables();
        m_codeIndex.clear();
        Records().clear();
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
