// Rooms read from ROOM chunk bodies laid out byte by byte, the room order of each general-header
// version, the room list's lookups, and damaged chunks refused with a message.
#include "physics/physics_world.h"
#include "world_fixture.h"

namespace {

using namespace worldtest;

class RoomLoad : public WorldTest {
protected:
    // Installs the image and reads a ROOM body of the given entry offsets.
    bool LoadRooms(Image& image, const std::vector<uint32_t>& entries) {
        // The entry list is appended after the entries it points to, and Install comes before
        // GameFile_Base and GameFile_Size, which describe the installed image. The body is taken
        // to run to the end of the file, while entry offsets count from the file's base.
        uint32_t body = image.List(entries);
        image.Install();
        return Room_Load(GameFile_Base() + body, GameFile_Size() - body, GameFile_Base());
    }
    // A general header body of that version that holds the order at its version's place.
    static bool LoadOrderOfVersion(int version, uint32_t at, const std::vector<int32_t>& order) {
        // The body ends exactly at the last order entry: version 14 with three rooms gives 0x80 +
        // 4 + 12 = 144 bytes. Only the low byte of each little-endian word is written, so count
        // and room indices must lie between 0 and 255.
        std::vector<uint8_t> body(at + 4 + 4 * order.size(), 0);
        body[1] = static_cast<uint8_t>(version);
        body[at] = static_cast<uint8_t>(order.size());
        for (size_t i = 0; i < order.size(); i++) body[at + 4 + 4 * i] = static_cast<uint8_t>(order[i]);
        return Room_LoadOrder(body.data(), static_cast<uint32_t>(body.size()));
    }
};

TEST_F(RoomLoad, AnEntryFillsTheRoomRecord) {
    // Room_Load depends on this global; with 16 here and entry version 2 below, both the physics
    // fields and the layer list are read.
    g_World.room.formatVersion = 16;
    Image image;
    uint32_t background = image.Words({1, 1, 3, 10, 20, 0, 1, 2, 3, 0});
    uint32_t view = image.Words({1, 5, 6, 100, 80, 7, 8, 200, 160, 11, 12, 4, 5, 100004});
    uint32_t first = InstanceRecord(image, 10, 20, 0, 100001, 0x80FF0000);
    uint32_t skipped = InstanceRecord(image, 0, 0, -1, 100002);
    // Floats go into the image as bit patterns: 0x3F800000 is 1.0, 0x40000000 is 2.0 and
    // 0x40400000, used below, is 3.0.
    uint32_t tile = image.Words({1, 2, 3, 4, 5, 6, 7, 1000, 10000001, 0x3F800000, 0x40000000, 0xFF00FF00});
    uint32_t layerName = image.Text("Instances");
    // Nine words head each of the three layers, among them name offset, id, type and depth code.
    // The rest depends on the type: here a count and the ids, for type 4 a word, the dimensions 2
    // and 1 and the two cells, for type 5 nothing.
    uint32_t instanceLayer = image.Words({layerName, 7, 2, 0, 0, 0, 0, 0, 1, 2, 100001, 100002});
    uint32_t tilemapLayer = image.Words({0, 8, 4, 2, 0, 0, 0, 0, 1, 3, 2, 1, 0xA, 0xB});
    uint32_t oddLayer = image.Words({0, 9, 5, static_cast<uint32_t>(-1), 0x40400000, 0, 0x3F800000, 0, 0});
    RoomEntry entry;
    // Value 1 enables the views. Value 4 works the other way round: when set, the display is not
    // cleared. Value 2 is left out, so clearWithWindowColour stays false.
    entry.flags = 1 | 4;
    entry.version = 2;
    entry.persistent = 1;
    entry.backgrounds = image.List({background});
    entry.views = image.List({0, view});
    entry.instances = image.List({first, skipped});
    entry.tiles = image.List({tile});
    entry.layers = image.List({instanceLayer, tilemapLayer, oddLayer});
    entry.physics = 1;
    // The fractions show the rounding: gravity becomes a whole number by truncation, -9.9 to -9
    // where rounding down would give -10, while pixelsToMetres keeps its fraction.
    entry.gravityX = -9.9f;
    entry.gravityY = 10.5f;
    entry.pixelsToMetres = 0.1f;
    uint32_t at = entry.Write(image);
    ASSERT_TRUE(LoadRooms(image, {0, at})) << GameFile_LoadErrorText();

    ASSERT_EQ(Room_Count(), 2);
    EXPECT_FALSE(Room_Exists(0)) << "offset 0 leaves the slot empty";
    CRoom* room = Room_Get(1);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(Room_GetName(1), "rm_test");
    EXPECT_EQ(room->caption, "Caption");
    EXPECT_EQ(room->width, 320);
    EXPECT_EQ(room->height, 240);
    EXPECT_EQ(room->speed, 60);
    EXPECT_TRUE(room->persistent);
    EXPECT_EQ(room->colour, 0x112233u);
    EXPECT_TRUE(room->viewsEnabled);
    EXPECT_FALSE(room->clearWithWindowColour);
    EXPECT_FALSE(room->clearDisplay) << "bit 2 means the display is not cleared";

    const RoomBackground& b = room->backgrounds[0];
    EXPECT_TRUE(b.visible && b.foreground);
    EXPECT_EQ(b.index, 3);
    EXPECT_EQ(b.x, 10.0f);
    EXPECT_EQ(b.y, 20.0f);
    EXPECT_FALSE(b.tileHorizontal);
    EXPECT_TRUE(b.tileVertical);
    EXPECT_EQ(b.hspeed, 2.0f);
    EXPECT_EQ(b.vspeed, 3.0f);
    EXPECT_EQ(b.blend, 0xFFFFFF);
    EXPECT_EQ(room->backgrounds[1].index, -1) << "unlisted slots keep their defaults";

    EXPECT_FALSE(room->views[0].visible) << "a zero offset in the list skips the slot";
    const RoomView& v = room->views[1];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.viewWidth, 100.0f);
    EXPECT_EQ(v.portHeight, 160);
    EXPECT_EQ(v.borderVertical, 12);
    EXPECT_EQ(v.speedHorizontal, 4);
    EXPECT_EQ(v.followObject, 100004);
    EXPECT_EQ(v.surfaceId, -1);

    ASSERT_EQ(room->instanceDefinitions.size(), 2u);
    EXPECT_EQ(room->instanceDefinitions[0].id, 100001);
    EXPECT_EQ(room->instanceDefinitions[1].objectIndex, -1);
    EXPECT_TRUE(room->instanceMarker);
    ASSERT_EQ(room->tileDefinitions.size(), 1u);
    EXPECT_EQ(room->tileDefinitions[0].depth, 1000);
    EXPECT_EQ(room->tileDefinitions[0].scaleY, 2.0f);

    EXPECT_TRUE(room->physicsWorldFlag);
    EXPECT_EQ(room->gravityX, -9) << "truncated toward zero";
    EXPECT_EQ(room->gravityY, 10);
    EXPECT_EQ(room->pixelsToMetres, 0.1f);
    ASSERT_NE(room->physicsWorld, nullptr) << "a room with physics loads with its world";
    float gx = 0, gy = 0;
    room->physicsWorld->GetGravity(&gx, &gy);
    // The world gets the room's truncated gravity, not the -9.9 and 10.5 of the file.
    EXPECT_EQ(gx, -9.0f);
    EXPECT_EQ(gy, 10.0f);
    EXPECT_EQ(room->physicsWorld->scale, 0.1f);

    ASSERT_EQ(room->layerData.size(), 3u);
    EXPECT_EQ(room->layerData[0].name, "Instances");
    // Depth is (code + 1) * 100: code 0 gives 100, code 2 gives 300 and code -1 gives 0.
    EXPECT_EQ(room->layerData[0].depth, 100) << "depth code 0";
    EXPECT_EQ(room->layerData[0].instanceIds, (std::vector<int32_t>{100001, 100002}));
    EXPECT_EQ(room->FindInstanceLayer(100002), 7);
    EXPECT_EQ(room->layerData[1].depth, 300);
    EXPECT_EQ(room->layerData[1].cells, (std::vector<uint32_t>{0xA, 0xB}));
    EXPECT_EQ(room->layerData[2].type, 5);
    EXPECT_EQ(room->layerData[2].depth, 0) << "depth code -1";
    EXPECT_EQ(room->layerData[2].x, 3.0f);
    EXPECT_EQ(room->layerData[2].hspeed, 1.0f);
}

TEST_F(RoomLoad, VersionFieldsDecideWhatIsRead) {
    struct Case {
        int formatVersion;
        int16_t entryVersion;
        bool physics;
        size_t layers;
    };
    // The entry carries physics and a layer list in each case, and the versions decide whether
    // they are used. Physics is ignored at format version 5 and read at 6 and 16; under format 16,
    // entry version 2 adds the layers.
    for (const Case& c : {Case{5, 1, false, 0}, Case{6, 1, true, 0}, Case{16, 1, true, 0}, Case{16, 2, true, 1}}) {
        SCOPED_TRACE(c.formatVersion * 10 + c.entryVersion);
        Room_FreeAll();
        g_World.room.formatVersion = c.formatVersion;
        Image image;
        // A layer of the unknown type 99 is still kept: its nine header words are enough.
        uint32_t layer = image.Words({0, 1, 99, 0, 0, 0, 0, 0, 1});
        RoomEntry entry;
        entry.version = c.entryVersion;
        entry.physics = 1;
        entry.layers = image.List({layer});  // read only from entry version 2 on
        uint32_t at = entry.Write(image);
        ASSERT_TRUE(LoadRooms(image, {at})) << GameFile_LoadErrorText();
        EXPECT_EQ(Room_Get(0)->physicsWorldFlag, c.physics);
        EXPECT_EQ(Room_Get(0)->layerData.size(), c.layers);
        EXPECT_TRUE(Room_Get(0)->clearDisplay);
    }
}

TEST_F(RoomLoad, TheOrderSitsWhereTheVersionPutsIt) {
    struct Case {
        int version;
        uint32_t at;
    };
    // Versions 8 and 9 share a place, and 14 and 17 both use 0x80. Room_LoadOrder also stores the
    // version in g_World, so it has to run before Room_Load, which depends on it.
    for (const Case& c : {Case{7, 0x24}, Case{8, 0x64}, Case{9, 0x64}, Case{10, 0x68}, Case{11, 0x70}, Case{12, 0x78},
                          Case{13, 0x7C}, Case{14, 0x80}, Case{17, 0x80}}) {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(LoadOrderOfVersion(c.version, c.at, {2, 0, 1}));
        EXPECT_EQ(Room_OrderCount(), 3);
        EXPECT_EQ(Room_First(), 2);
        EXPECT_EQ(Room_Last(), 1);
        EXPECT_EQ(g_World.room.formatVersion, c.version);
    }
    // A header too short for its version's order, and a count past the header's end.
    std::vector<uint8_t> body(0x80, 0);
    // For version 14 the count sits at 0x80, just past this 0x80-byte body.
    body[1] = 14;
    EXPECT_FALSE(Room_LoadOrder(body.data(), static_cast<uint32_t>(body.size())));
    body.resize(0x88, 0);
    // Three indices need 12 bytes, but only 4 remain after the count.
    body[0x80] = 3;
    EXPECT_FALSE(Room_LoadOrder(body.data(), static_cast<uint32_t>(body.size())));
    // A refused header must not leave the order {2, 0, 1} from the loop above in force.
    EXPECT_EQ(Room_First(), -1);
}

TEST_F(RoomLoad, ListLookupsAndOrder) {
    // Room 2 stands at places 1 and 3 of the order, counted from 0. Room_Previous goes by place 1
    // and finds room 0, Room_Next by place 3 and finds room 3, so stepping on from room 0 leads to
    // 2 and then 3, passing over room 1.
    MakeRoomList(4, {0, 2, 1, 2, 3});
    EXPECT_STREQ(Room_GetName(-1), "<undefined>");
    EXPECT_STREQ(Room_GetName(4), "<undefined>");
    EXPECT_STREQ(Room_GetName(3), "__newroom3");
    EXPECT_EQ(Room_Find("__newroom2"), 2);
    EXPECT_EQ(Room_Find("__NEWROOM2"), -1) << "names match exactly";
    EXPECT_EQ(Room_Previous(0), -1) << "first";
    EXPECT_EQ(Room_Previous(2), 0) << "a room twice in the order finds its first place going back";
    EXPECT_EQ(Room_Next(2), 3) << "and its last place going on";
    EXPECT_EQ(Room_Next(3), -1) << "last";
    EXPECT_EQ(Room_Next(0), 2);
    EXPECT_EQ(Room_Add(), 4);
    EXPECT_EQ(Room_Add(), 5);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_EQ(Room_Previous(5), -1) << "added rooms are not in the order";
    EXPECT_TRUE(Room_Prepare());

    // The copy goes to the end of the list, index 6 after the two additions, and takes that as its
    // roomIndex. Room_Assign likewise replaces a slot's contents but keeps its index and name.
    int32_t copy = Room_Duplicate(1);
    EXPECT_EQ(copy, 6);
    EXPECT_TRUE(Room_Get(copy)->ownsDefinitions);
    EXPECT_EQ(Room_Get(copy)->roomIndex, copy);
    EXPECT_EQ(Room_Duplicate(99), -1);
    EXPECT_FALSE(Room_Assign(0, 99));
    EXPECT_TRUE(Room_Assign(0, 1));
    EXPECT_EQ(Room_Get(0)->roomIndex, 0);
    EXPECT_STREQ(Room_GetName(0), "__newroom0") << "the slot keeps its name";
}

TEST_F(RoomLoad, AnOrderThatNamesNoRoomFailsTheStart) {
    // Room_Prepare refuses an empty order, an index past the two rooms and a negative one. {0, 5}
    // shows that checking the first entry alone is not enough.
    for (const std::vector<int32_t>& order : {std::vector<int32_t>{}, {0, 5}, {-1}}) {
        Room_FreeAll();
        GameFile_Free();
        MakeRoomList(2, order);
        EXPECT_FALSE(Room_Prepare());
        EXPECT_NE(std::string(GameFile_LoadErrorText()).find("room order"), std::string::npos) << GameFile_LoadErrorText();
    }
}

// Objects may come after the rooms in the file: once every chunk is read, an instance whose object index
// names no object is damage, while a negative index (no object) is not.
TEST_F(RoomLoad, AnInstanceOfAnObjectTheGameDoesNotHoldIsDamage) {
    struct Case {
        int32_t object;
        bool accepted;
    };
    for (const Case& c : {Case{0, true}, Case{2, true}, Case{-1, true}, Case{1, false}, Case{3, false},
                          Case{16711683, false}}) {
        SCOPED_TRACE(c.object);
        Room_FreeAll();
        GameFile_Free();
        MakeObjects(1);
        AddObject(2, "obj_2");  // index 1 is a hole: it names no object either
        Image image;
        RoomEntry entry;
        entry.instances = image.List({InstanceRecord(image, 0, 0, c.object, 100001)});
        uint32_t at = entry.Write(image);
        ASSERT_TRUE(LoadRooms(image, {at})) << GameFile_LoadErrorText();
        EXPECT_EQ(Room_CheckInstanceObjects(), c.accepted);
        const std::string error = GameFile_LoadErrorText();
        if (c.accepted) {
            EXPECT_EQ(error, "");
        } else {
            // The message names the entry's own offset, so the room must still know it after
            // loading.
            EXPECT_NE(error.find("The game file is damaged: the room at file offset " + std::to_string(at) +
                                 " has an instance of object " + std::to_string(c.object)),
                      std::string::npos)
                << error;
        }
    }
}

TEST_F(RoomLoad, DamagedEntriesAreRefused) {
    struct Case {
        const char* name;
        void (*damage)(Image& image, RoomEntry& entry);
        std::vector<uint32_t> extraEntries;
    };
    // Some sizes reach the point where 32-bit arithmetic wraps: a count of 0x40000000 times 4
    // bytes is 2^32, which becomes 0 and would slip through a bounds check done in 32 bits. The
    // first case leaves its entry intact and adds a second offset far past the file's end.
    const Case cases[] = {
        {"name past the end", [](Image&, RoomEntry&) {}, {0x7FFFFF00}},
        {"list count past the end", [](Image& image, RoomEntry& entry) { entry.instances = image.U32(0x40000000); }, {}},
        {"record past the end", [](Image& image, RoomEntry& entry) { entry.tiles = image.List({0x7FFFFFF0}); }, {}},
        {"nine backgrounds", [](Image& image, RoomEntry& entry) {
             uint32_t b = image.Words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
             entry.backgrounds = image.List({b, b, b, b, b, b, b, b, b});
         }, {}},
        {"negative instance id", [](Image& image, RoomEntry& entry) {
             entry.instances = image.List({InstanceRecord(image, 0, 0, 0, -5)});
         }, {}},
        {"layer list past the end", [](Image&, RoomEntry& entry) {
             // The layer list is read only from entry version 2 on; with version 1 the bad offset
             // would go unnoticed.
             entry.version = 2;
             entry.layers = 0x7FFFFFF0;
         }, {}},
        {"tilemap larger than the file", [](Image& image, RoomEntry& entry) {
             entry.version = 2;
             // 0x10000 times 0x10000 cells is 2^32, again 0 in 32 bits, so the size check needs a
             // wider type or a division.
             entry.layers = image.List({image.Words({0, 1, 4, 0, 0, 0, 0, 0, 1, 0, 0x10000, 0x10000})});
         }, {}},
        {"instance layer count past the end", [](Image& image, RoomEntry& entry) {
             entry.version = 2;
             entry.layers = image.List({image.Words({0, 1, 2, 0, 0, 0, 0, 0, 1, 0x7FFFFFFF})});
         }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Room_FreeAll();
        GameFile_Free();
        Image image;
        RoomEntry entry;
        // The damage is done before Write, so that changes to entry reach the image and the lists
        // it adds already have their offsets.
        c.damage(image, entry);
        uint32_t at = entry.Write(image);
        std::vector<uint32_t> entries{at};
        entries.insert(entries.end(), c.extraEntries.begin(), c.extraEntries.end());
        EXPECT_FALSE(LoadRooms(image, entries));
        EXPECT_NE(std::string(GameFile_LoadErrorText()).find("The game file is damaged"), std::string::npos)
            << GameFile_LoadErrorText();
    }
    // A body whose count runs past it, and one too short for a count.
    GameFile_Free();
    Image image;
    // The count promises 50 offsets, or 200 bytes, that a 4-byte body cannot hold. Room_Load is
    // called directly so that the test sets the size itself: with 2 bytes not even the count fits.
    uint32_t body = image.U32(50);
    image.Install();
    EXPECT_FALSE(Room_Load(GameFile_Base() + body, 4, GameFile_Base()));
    EXPECT_FALSE(Room_Load(GameFile_Base() + body, 2, GameFile_Base()));
}

}  // namespace
