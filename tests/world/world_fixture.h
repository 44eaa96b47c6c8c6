// Shared set-up of the game-world tests: a clean script and world state, object types whose events
// write to a log, a ROOM chunk built byte by byte into a loaded game image, and calling built-ins with
// a self instance.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "script/function_table.h"
#include "script/runtime_error.h"
#include "data/game_file.h"
#include "support/test_support.h"
#include "world/builtins_game.h"
#include "world/event_perform.h"
#include "world/room.h"
#include "world/run_command.h"
#include "../script/variables_fixtures.h"
#include "native_events.h"
#include "support/builtin_family.h"

namespace worldtest {

// A data-file image written field by field; offsets are file offsets.
class Image {
public:
    Image() { U32(0), U32(0); }  // a FORM header's place, so no record sits at offset 0
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t U32(uint32_t value) {
        uint32_t at = Size();
        for (int i = 0; i < 4; i++) m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return at;
    }
    uint32_t I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    uint32_t F32(float value) {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return U32(bits);
    }
    uint32_t Text(const std::string& text) {
        uint32_t at = Size();
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        while (m_bytes.size() % 4) m_bytes.push_back(0);
        return at;
    }
    uint32_t Words(const std::vector<uint32_t>& words) {
        uint32_t at = Size();
        for (uint32_t w : words) U32(w);
        return at;
    }
    // A pointer list of the given offsets.
    uint32_t List(const std::vector<uint32_t>& offsets) {
        uint32_t at = U32(static_cast<uint32_t>(offsets.size()));
        for (uint32_t o : offsets) U32(o);
        return at;
    }
    void Patch(uint32_t at, uint32_t value) {
        for (int i = 0; i < 4; i++) m_bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    void Patch16(uint32_t at, uint16_t value) {
        m_bytes[at] = static_cast<uint8_t>(value);
        m_bytes[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    // Makes it the run's game image (a copy in a memory-manager block).
    void Install() const {
        auto* block = static_cast<uint8_t*>(CL_ALLOC(m_bytes.size()));
        memcpy(block, m_bytes.data(), m_bytes.size());
        GameFile_SetImage(block, Size());
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// One ROOM entry's fields; Write lays it out and returns its offset.
struct RoomEntry {
    std::string name = "rm_test";
    std::string caption = "Caption";
    uint32_t width = 320, height = 240, speed = 60, persistent = 0, colour = 0x112233, showColour = 1;
    int32_t creationCode = -1;
    uint16_t flags = 0;
    int16_t version = 1;
    uint32_t backgrounds = 0, views = 0, instances = 0, tiles = 0, layers = 0;
    uint32_t physics = 0;
    float gravityX = 0, gravityY = 0, pixelsToMetres = 0;

    uint32_t Write(Image& image) const {
        uint32_t nameAt = image.Text(name), captionAt = image.Text(caption);
        uint32_t at = image.U32(nameAt);
        image.U32(captionAt);
        for (uint32_t v : {width, height, speed, persistent, colour, showColour}) image.U32(v);
        image.I32(creationCode);
        image.U32(static_cast<uint32_t>(flags) | static_cast<uint32_t>(static_cast<uint16_t>(version)) << 16);
        for (uint32_t v : {backgrounds, views, instances, tiles, physics, 0u, 0u, 0u, 0u}) image.U32(v);
        image.F32(gravityX);
        image.F32(gravityY);
        image.F32(pixelsToMetres);
        image.U32(layers);
        return at;
    }
};

// An instance definition record: x, y, object, id, creation code, scales, colour word, angle.
inline uint32_t InstanceRecord(Image& image, int32_t x, int32_t y, int32_t object, int32_t id, uint32_t colour = 0xFFFFFFFF) {
    uint32_t at = image.I32(x);
    image.I32(y);
    image.I32(object);
    image.I32(id);
    image.I32(-1);
    image.F32(1.0f);
    image.F32(1.0f);
    image.U32(colour);
    image.F32(0.0f);
    return at;
}

// The log the test objects' events write: "<event> <object> <id>".
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}
inline void LogEvent(const char* what, CInstance* self) {
    Log().push_back(std::string(what) + " " + std::to_string(self->i_objindex) + " " + std::to_string(self->i_id));
}

class WorldTest : public scripttest::ScriptStateTest {
protected:
    void SetUp() override {
        ScriptStateTest::SetUp();
        Log().clear();
        int32_t id;
        if (!Code_Function_Find("instance_create", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kGame);
        Room_SetLastInstanceID(100000);
    }
    void TearDown() override {
        // Rooms own their instances: they go before the id map deletes the rest.
        delete m_live;
        m_live = nullptr;
        Room_FreeAll();
        GameFile_Free();
        ScriptStateTest::TearDown();
    }

    // Object types 0..n-1; every one logs its create and destroy events.
    static void MakeObjects(int32_t count) {
        for (int32_t i = 0; i < count; i++) {
            AddObject(i, ("obj_" + std::to_string(i)).c_str());
            ObjectEvents_Set(i, 0, 0, [](CInstance* self, CInstance*) { LogEvent("create", self); });
            ObjectEvents_Set(i, 1, 0, [](CInstance* self, CInstance*) { LogEvent("destroy", self); });
        }
    }
    // An empty live room made current as room number `index`.
    CRoom* MakeLiveRoom(int32_t index = 0) {
        m_live = new CRoom();
        m_live->roomIndex = index;
        Run_SetCurrentRoom(m_live);
        return m_live;
    }
    // A room list of `count` empty templates with the given order.
    static void MakeRoomList(int32_t count, const std::vector<int32_t>& order) {
        for (int32_t i = 0; i < count; i++) Room_Add();
        Image image;
        image.U32(0x0000'0700);  // general header of version 7: the order sits at 0x24
        while (image.Size() < 8 + 0x24) image.U32(0);
        image.U32(static_cast<uint32_t>(order.size()));
        for (int32_t r : order) image.I32(r);
        ASSERT_TRUE(Room_LoadOrder(image.Bytes().data() + 8, image.Size() - 8));
    }

    // Calls a built-in by name as an event of self would.
    static RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr, CInstance* other = nullptr) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RValue result{};
        RValue_InitReal(&result, 0.0);
        if (id < 0) return result;
        g_Script.builtins.CurrentBuiltin = Code_Function_Get(id);
        RValue* block = args.empty() ? nullptr : new RValue[args.size()];
        for (size_t i = 0; i < args.size(); i++) block[i] = args[i];
        g_Script.builtins.CurrentBuiltin->routine(result, self, other, static_cast<int32_t>(args.size()), block);
        for (size_t i = 0; i < args.size(); i++) RValue_Free(&block[i]);
        delete[] block;
        return result;
    }
    static double CallReal(const char* name, std::vector<double> args, CInstance* self = nullptr, CInstance* other = nullptr) {
        std::vector<RValue> values;
        for (double a : args) values.push_back(Real(a));
        RValue r = Call(name, values, self, other);
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << name;
        return r.val.real;
    }
    static RValue Real(double value) {
        RValue v{};
        RValue_InitReal(&v, value);
        return v;
    }
    static std::string LastError() { return cltest::LastErrorText(); }
    static std::vector<int32_t> ActiveIds(const CRoom* room) {
        std::vector<int32_t> ids;
        for (CInstance* i = room->activeInstances.head; i; i = i->next) ids.push_back(i->i_id);
        return ids;
    }
    static std::vector<int32_t> DeactivatedIds(const CRoom* room) {
        std::vector<int32_t> ids;
        for (CInstance* i = room->deactivatedInstances.head; i; i = i->next) ids.push_back(i->i_id);
        return ids;
    }

    CRoom* m_live = nullptr;
};

}  // namespace worldtest
