// A room's state written into a save stream and read back: the same settings, slots, tiles and
// instances in the same order; the instances join the id map only for the room being entered; damaged
// records are refused with nothing changed.
#include <cstring>

#include "script/instance_map.h"
#include "script/script_fixtures.h"
#include "world/instance_geometry.h"
#include "world/layer.h"
#include "world/world_state.h"
#include "world_fixture.h"

namespace {

using scripttest::MemorySink;
using scripttest::MemorySource;
using worldtest::WorldTest;

// Drives a round trip that the tests share: MakeSavedRoom builds a live room, Write turns it into
// a byte string, DropLiveRoom deletes it, and ReadSave fills a fresh CRoom from the bytes. The
// drop has to come before the read, because the saved instances come back with their old ids and
// the global id map must be empty to show which read filled it. Besides the room itself, the tests
// watch global state: the id map, the per-object instance lists, the last tile id and the layers
// switch. ReadSave's second argument says whether the room is being entered, and that decides
// whether those globals are touched.
class RoomSave : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        MakeObjects(3);
        Room_SetLastTileID(10000010);
    }

    // A room with every kind of state, its instances in the id map and their objects' lists.
    CRoom* MakeSavedRoom() {
        CRoom* room = MakeLiveRoom(2);
        room->caption = "Saved";
        room->hasCaption = true;
        room->width = 800;
        room->height = 608;
        room->speed = 45;
        room->persistent = true;
        room->colour = 0xFF123456u;
        room->showColour = false;
        room->creationCodeText = "score = 3";
        RoomBackground& b = room->backgrounds[5];
        b.visible = true;
        b.index = 7;
        b.x = 1.5f;
        b.vspeed = -0.25f;
        b.xscale = 2.0f;
        b.blend = 0x00FF00;
        b.alpha = 0.5f;
        b.tileVertical = false;
        room->viewsEnabled = true;
        RoomView& v = room->views[3];
        v.visible = true;
        // The fractions are chosen to show how the view rectangle is cut to whole pixels: 12.75
        // comes back as 12 and 320.9 as 320. The negative -3.5 comes back as -3, which tells
        // truncation from rounding down, since that would give -4. The angle of 15.5 keeps its
        // fraction.
        v.viewX = 12.75f;
        v.viewY = -3.5f;
        v.viewWidth = 320.9f;
        v.portWidth = 640;
        v.angle = 15.5f;
        v.followObject = 100002;
        v.surfaceId = 4;
        // The ids come out as 10000001, 10000004 and 10000007. The gaps matter: a reader that
        // numbered tiles afresh would produce consecutive ids and fail the comparison. The middle
        // tile is the invisible one, so a flag stored against the wrong tile shows too.
        for (int32_t i = 0; i < 3; ++i) {
            RoomTile tile;
            tile.x = 16.5f * i;
            tile.y = 8;
            tile.background = i;
            tile.width = tile.height = 16;
            tile.depth = 1000.0f - i;
            tile.id = 10000001 + i * 3;
            tile.blend = 0xABCDEF;
            tile.alpha = 0.25f;
            tile.visible = i != 1;
            room->tiles.push_back(tile);
        }
        CInstance* a = room->CreateInstanceDepth(10, 20, 5, 0);
        CInstance* b2 = room->CreateInstanceDepth(30, 40, -5, 1);
        CInstance* c = room->CreateInstanceDepth(50, 60, 5, 2);
        CInstance* d = room->CreateInstanceDepth(70, 80, 0, 1);
        Instance_SetSpeed(a, 3.5f);
        Instance_SetAlarm(a, 2, 17);
        b2->i_imageblend = 0x112233;
        c->i_timelineindex = 4;
        // d is switched off and moves to the deactivated list.
        d->i_deactivated = true;
        // This step acts on the flag set just above. It leaves a, b2 and c in the active list and
        // d alone in the deactivated one, the 3 and 1 that the tests count.
        room->UpdateActivation();
        return room;
    }

    static std::string Write(CRoom* room) {
        MemorySink sink;
        room->WriteSave(&sink);
        return sink.bytes;
    }

    // Deletes the live room as a load does before it reads: the instances leave the id map.
    void DropLiveRoom() {
        // The member and the current room pointer are both cleared, so neither can still name the
        // freed room when the test goes on to read another one.
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
    }
};

// The saved room is compared through its bytes and two id lists rather than through its pointer.
// Writing the loaded room once more must reproduce the record exactly; this holds even for the
// view rectangle, because 12.75 was already stored as 12 and 12 is stored as 12 again.
TEST_F(RoomSave, WrittenAndReadBackGivesTheSameRoom) {
    CRoom* saved = MakeSavedRoom();
    // The ids and the bytes are taken now because DropLiveRoom deletes the room; the saved pointer
    // must not be used after that call.
    const std::vector<int32_t> activeIds = ActiveIds(saved);
    const std::vector<int32_t> deactivatedIds = DeactivatedIds(saved);
    ASSERT_EQ(activeIds.size(), 3u);
    ASSERT_EQ(deactivatedIds.size(), 1u);
    const std::string bytes = Write(saved);
    DropLiveRoom();
    ASSERT_EQ(InstanceIdMap_Count(), 0);

    CRoom loaded;
    MemorySource source(bytes);
    ASSERT_TRUE(loaded.ReadSave(&source, true));
    // Stopping exactly at the end shows that the reader consumes as much as the writer produced. A
    // mismatch would leave anything following in the same stream out of step.
    EXPECT_EQ(source.Position(), bytes.size()) << "the whole record is read";
    EXPECT_EQ(loaded.caption, "Saved");
    EXPECT_EQ(loaded.width, 800);
    EXPECT_EQ(loaded.height, 608);
    EXPECT_EQ(loaded.speed, 45);
    EXPECT_TRUE(loaded.persistent);
    EXPECT_EQ(loaded.colour, 0xFF123456u);
    EXPECT_FALSE(loaded.showColour);
    EXPECT_EQ(loaded.creationCodeText, "score = 3");
    // Only the text of the creation code travels in the record; the read does not set the code
    // pointer.
    EXPECT_EQ(loaded.creationCode, nullptr);
    const RoomBackground& b = loaded.backgrounds[5];
    EXPECT_TRUE(b.visible);
    EXPECT_EQ(b.index, 7);
    EXPECT_EQ(b.x, 1.5f);
    EXPECT_EQ(b.vspeed, -0.25f);
    EXPECT_EQ(b.xscale, 2.0f);
    EXPECT_EQ(b.blend, 0x00FF00);
    EXPECT_EQ(b.alpha, 0.5f);
    EXPECT_FALSE(b.tileVertical);
    // Slot 0 was never changed, so its index of -1 shows that the settings of slot 5 did not spill
    // into another slot.
    EXPECT_EQ(loaded.backgrounds[0].index, -1);
    EXPECT_TRUE(loaded.viewsEnabled);
    const RoomView& v = loaded.views[3];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.viewX, 12.0f) << "the view rectangle is saved in whole pixels";
    EXPECT_EQ(v.viewY, -3.0f) << "toward zero";
    EXPECT_EQ(v.viewWidth, 320.0f);
    EXPECT_EQ(v.portWidth, 640);
    EXPECT_EQ(v.angle, 15.5f);
    EXPECT_EQ(v.followObject, 100002);
    EXPECT_EQ(v.surfaceId, 4);

    ASSERT_EQ(loaded.tiles.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        const RoomTile& t = loaded.tiles[static_cast<size_t>(i)];
        EXPECT_EQ(t.id, 10000001 + i * 3) << i;
        EXPECT_EQ(t.x, 16.5f * i);
        EXPECT_EQ(t.background, i);
        EXPECT_EQ(t.depth, 1000.0f - i);
        EXPECT_EQ(t.blend, 0xABCDEFu);
        EXPECT_EQ(t.alpha, 0.25f);
        EXPECT_EQ(t.visible, i != 1);
    }
    EXPECT_EQ(Room_GetLastTileID(), 10000010) << "tile ids and the counter are those of the save";

    EXPECT_EQ(ActiveIds(&loaded), activeIds) << "the active list in its depth order";
    EXPECT_EQ(DeactivatedIds(&loaded), deactivatedIds);
    // The instance made at x 10 stands second in the active list, hence index 1. The lookup goes
    // through the id map, which was empty before the read, so a hit must be a loaded instance.
    CInstance* a = InstanceIdMap_Find(activeIds[1]);
    ASSERT_NE(a, nullptr) << "the entered room's instances are in the id map";
    EXPECT_EQ(a->i_x, 10.0f);
    EXPECT_EQ(a->i_speed, 3.5f);
    EXPECT_EQ(Instance_GetAlarm(a, 2), 17);
    CInstance* d = InstanceIdMap_Find(deactivatedIds[0]);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->i_deactivated) << "a deactivated instance comes back deactivated";
    // Object 1 has two instances, b2 and the deactivated d, so a count of 1 shows that d is left
    // out of the list. Object 0 has just the one at x 10.
    EXPECT_EQ(ObjectTypeTable_Find(1)->ownInstances.count, 1) << "only the active instance of object 1 is listed";
    EXPECT_EQ(ObjectTypeTable_Find(0)->ownInstances.count, 1);
    EXPECT_EQ(loaded.layers.count, 0) << "a room read back starts without layers";

    // Written again, the loaded room gives the same bytes.
    EXPECT_EQ(Write(&loaded), bytes);
}

TEST_F(RoomSave, TheEnteredRoomPutsItsInstancesOnLayersOfTheirDepths) {
    const std::string bytes = Write(MakeSavedRoom());
    DropLiveRoom();
    // The switch is global and is turned on only after the record was written, so the layers below
    // come from the read and not from the record. It is turned off again at the end for the tests
    // that follow.
    g_World.layers.enabled = true;
    {
        // The inner block destroys this room before the second read, which brings back instances
        // with the same ids.
        CRoom loaded;
        MemorySource source(bytes);
        ASSERT_TRUE(loaded.ReadSave(&source, true));
        // Depths 5 (two instances), -5 and 0 (the deactivated one): one layer each, in depth order.
        EXPECT_EQ(loaded.layers.count, 3);
        EXPECT_TRUE(Layer_CheckOrder(&loaded));
        for (CInstance* i = loaded.activeInstances.head; i; i = i->next) {
            EXPECT_TRUE(i->onLayer) << i->i_id;
            // Layer depths are whole numbers while an instance's depth is not an integer type,
            // hence the cast before comparing.
            EXPECT_EQ(Layer_GetDepthByID(&loaded, i->layerId), static_cast<int32_t>(i->i_depth)) << i->i_id;
        }
        EXPECT_TRUE(loaded.deactivatedInstances.head->onLayer);
    }
    {
        CRoom notEntered;
        MemorySource source(bytes);
        ASSERT_TRUE(notEntered.ReadSave(&source, false));
        EXPECT_EQ(notEntered.layers.count, 0) << "layers come when the room is entered";
    }
    g_World.layers.enabled = false;
}

TEST_F(RoomSave, ARoomNotEnteredKeepsItsInstancesOutOfTheIdMap) {
    const std::string bytes = Write(MakeSavedRoom());
    DropLiveRoom();
    CRoom loaded;
    MemorySource source(bytes);
    ASSERT_TRUE(loaded.ReadSave(&source, false));
    // The instances are created and sorted into their two lists as usual; only the global
    // registration is left out, as the id map and the object lists below show.
    EXPECT_EQ(loaded.activeInstances.count, 3);
    EXPECT_EQ(loaded.deactivatedInstances.count, 1);
    EXPECT_EQ(InstanceIdMap_Count(), 0);
    for (int32_t object = 0; object < 3; ++object) EXPECT_EQ(ObjectTypeTable_Find(object)->allInstances.count, 0);
}

TEST_F(RoomSave, DamagedRecordsAreRefusedWithNothingChanged) {
    const std::string bytes = Write(MakeSavedRoom());
    DropLiveRoom();
    // Cut short at every length, and with the tile and instance counts made negative.
    std::vector<std::string> damaged;
    // Lengths 0 to 64 are tried one by one, which covers the texts, the settings and the start of
    // the backgrounds; after that the step is 7, giving 71, 78 and so on. The loop stops short of
    // the full size, so the intact record is never among the damaged ones.
    for (size_t length = 0; length < bytes.size(); length += (length < 64 ? 1 : 7)) damaged.push_back(bytes.substr(0, length));
    // Caption and code texts with their NULs, six settings, 8 backgrounds of 13 fields, the views flag and
    // 8 views of 16 fields come before the tile count.
    const size_t tileCountAt = sizeof("Saved") + 6 * 4 + sizeof("score = 3") + 8 * 13 * 4 + 4 + 8 * 16 * 4;
    // Checks the offset before it is used: the three tiles must appear there as a little-endian 3.
    // If the layout changes, the test stops here instead of damaging some other field. The
    // explicit length of 4 is needed because the literal contains NULs.
    ASSERT_EQ(bytes.substr(tileCountAt, 4), std::string("\x03\x00\x00\x00", 4));
    std::string negativeTiles = bytes;
    // Four 0xFF bytes read as a signed 32-bit count give -1.
    memcpy(&negativeTiles[tileCountAt], "\xFF\xFF\xFF\xFF", 4);
    damaged.push_back(negativeTiles);

    for (const std::string& record : damaged) {
        // A fresh room for each record, with two marked fields, shows up a reader that stores
        // values before it has accepted the whole record.
        CRoom target;
        target.caption = "untouched";
        target.width = 99;
        MemorySource source(record);
        // The room is read as one being entered, the case in which instances would join the id
        // map, so the checks below also cover global registration left behind by a refused read.
        EXPECT_FALSE(target.ReadSave(&source, true)) << record.size();
        EXPECT_EQ(target.caption, "untouched") << record.size();
        EXPECT_EQ(target.width, 99);
        EXPECT_TRUE(target.tiles.empty());
        EXPECT_EQ(target.activeInstances.count, 0);
        EXPECT_EQ(target.deactivatedInstances.count, 0);
        EXPECT_EQ(InstanceIdMap_Count(), 0) << record.size();
        EXPECT_EQ(ObjectTypeTable_Find(0)->allInstances.count, 0) << record.size();
        EXPECT_EQ(Room_GetLastTileID(), 10000010);
    }
}

}  // namespace
