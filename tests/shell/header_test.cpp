// The general header per format version and the game options in both layouts, read from small byte
// images written from the layouts; damaged and short bodies are refused with a message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/graphics_state.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "script/script_state.h"
#include "services/services_state.h"
#include "data/game_file.h"
#include "data/slots.h"
#include "shell/datafile.h"
#include "shell/modules.h"
#include "script/game_constants.h"
#include "shell/general_header.h"
#include "shell/shell_state.h"
#include "world/world_state.h"
#include "chunk_image.h"

namespace {

using chunkimage::Image;
using chunkimage::PutU32;

// The parts of a general header that the tests vary. HeaderBody fills in the rest with fixed
// values, which the expectations repeat as literals.
struct HeaderFields {
    uint8_t version = 16;
    uint32_t flags = 0;
    int32_t width = 1024, height = 768;
    std::vector<int32_t> rooms = {3, 1, 2};
    uint32_t length = 0;  // 0: as long as the version's fields and room order
};

// A general header body written from the layout: every field at its offset for the version.
std::vector<uint8_t> HeaderBody(Image& image, const HeaderFields& f) {
    uint32_t name = image.Text("TheName"), config = image.Text("Config"), project = image.Text("My/Project"),
             display = image.Text("Display Name");
    // The position comes from the code under test, so a wrong offset there would move the image
    // along with the reader. RoomOrderPositionsByVersion pins the offsets to literal numbers for
    // that reason.
    uint32_t position = GeneralHeader_RoomOrderPosition(f.version);
    // Version 16 with three rooms needs 128 + 4 + 12 = 144 bytes. Version 7 would need only 52,
    // but the fixed writes below reach byte 127 whatever the version, so the body has at least
    // 132.
    std::vector<uint8_t> body(std::max<size_t>(position + 4 + 4 * f.rooms.size(), 132));
    body[0] = 1;
    body[1] = f.version;
    PutU32(body, 4, name);
    PutU32(body, 8, config);
    PutU32(body, 12, 100123);   // last instance id
    PutU32(body, 16, 1000456);  // last tile id
    PutU32(body, 20, 4711);     // game id
    // Sixteen different bytes, 0xA0 to 0xAF at offsets 24 to 39, let a test tell whether the last
    // one arrived in its place.
    for (int i = 0; i < 16; ++i) body[24 + i] = static_cast<uint8_t>(0xA0 + i);
    PutU32(body, 40, project);
    PutU32(body, 44, 2);  // layer marker
    PutU32(body, 60, static_cast<uint32_t>(f.width));
    PutU32(body, 64, static_cast<uint32_t>(f.height));
    PutU32(body, 68, f.flags);
    PutU32(body, 100, display);
    // The words at 104 and 108 are the low and high halves of one 64-bit value, read back as
    // 0x2222222211111111. The pair at 112 and 116 gives 0x100000005 in the same way.
    PutU32(body, 104, 0x11111111);
    PutU32(body, 108, 0x22222222);
    PutU32(body, 112, 0x5);  // function-use flags, low word
    PutU32(body, 116, 0x1);
    PutU32(body, 120, 480);   // Steam application id
    PutU32(body, 124, 6600);  // debugger port
    // The room order must be written after the fixed fields, because in older versions it lies on
    // top of them. In version 7 the count goes to 36 and the rooms to 40, 44 and 48, replacing the
    // project name and the layer marker; in version 9 the count replaces the display name at 100.
    PutU32(body, position, static_cast<uint32_t>(f.rooms.size()));
    for (size_t i = 0; i < f.rooms.size(); ++i) PutU32(body, position + 4 + 4 * i, static_cast<uint32_t>(f.rooms[i]));
    // Cutting comes last, so that the writes above have the whole body to land in and a short body
    // is simply a damaged copy of a good one.
    if (f.length) body.resize(f.length);
    return body;
}

class GeneralHeader : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Clears the globals of several modules that reading a header or options writes to. It runs
    // around each test, and the tests with case tables call it again for each case, so one case's
    // switches, constants or surface size do not reach the next.
    static void Reset() {
        g_DataSlots.imageForgotten = Modules_ForgetImage;
        GameFile_Free();
        Platform_ResetState();
        g_Services.external = ServicesExternalState{};
        g_Shell.options = SGameOptions{};
        Options_ClearConstants();
        g_Graphics.applicationSurface = ApplicationSurface{};
    }
    // Both readings of a header; false when either refuses it.
    static bool ReadBoth(const HeaderFields& fields) {
        Image image;
        // The body is built before the image is loaded, since building it also adds the texts to
        // the image and stores their offsets in the body.
        std::vector<uint8_t> body = HeaderBody(image, fields);
        const uint8_t* at = image.Load("GEN8", body);
        uint32_t length = static_cast<uint32_t>(body.size());
        // The second reading runs only if the first succeeds. Both get the same bytes and length,
        // and a test that fails here can find the reason in Error().
        return GameFile_ReadHeaderGeneral(at, length) && GameFile_ReadGeneral(at, length, GameFile_Base());
    }
    static std::string Error() { return GameFile_LoadErrorText(); }
};

}  // namespace

TEST_F(GeneralHeader, FieldsPerVersion) {
    // One row gives the fields whose first version differs: display name from 10, function-use
    // flags from 12, Steam id from 13 and port from 14. The body holds values for later fields
    // too, so a default in a row means the reader left them alone.
    struct Case {
        uint8_t version;
        bool display;  // display name read
        uint64_t functionFlags;
        int32_t steamAppId, port;
    };
    const uint64_t all = ~uint64_t{0};
    const Case cases[] = {
        {6, false, all, 0, 6502},   {7, false, all, 0, 6502},   {8, false, all, 0, 6502},
        {9, false, all, 0, 6502},   {10, true, all, 0, 6502},   {11, true, all, 0, 6502},
        {12, true, 0x100000005ull, 0, 6502},   {13, true, 0x100000005ull, 480, 6502},
        {14, true, 0x100000005ull, 480, 6600}, {16, true, 0x100000005ull, 480, 6600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        Reset();
        HeaderFields fields;
        fields.version = c.version;
        // These bits differ from the default flags of 0x2 expected before version 8, so the two
        // sources cannot be confused.
        fields.flags = 0x8000 | 0x40;
        ASSERT_TRUE(ReadBoth(fields)) << Error();
        const SGeneralInfo& info = g_Shell.datafile.generalInfo;
        bool window = c.version >= 8;  // width, height and flags are read
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.debugDisabled, 1);
        EXPECT_STREQ(info.name, "TheName");
        EXPECT_STREQ(info.configName, "Config");
        EXPECT_EQ(info.gameId, 4711u);
        EXPECT_EQ(info.lastInstanceId, 100123u);
        EXPECT_EQ(info.lastTileId, 1000456u);
        EXPECT_EQ(info.width, window ? 1024 : 800);
        EXPECT_EQ(info.height, window ? 768 : 480);
        EXPECT_EQ(info.flags, window ? 0x8040u : 0x2u);
        EXPECT_EQ(g_Script.objects.objectLayerOn, window);
        EXPECT_EQ(info.layersOn, window) << "before version 8 offset 44 holds a room index";
        if (window) EXPECT_STREQ(info.projectName, "My/Project");
        else EXPECT_EQ(info.projectName, nullptr);
        EXPECT_STREQ(info.displayName, c.display ? "Display Name" : "Made with Craftloom: Morvel");
        // The 64-bit value starts with version 11. In version 10 the room order begins at 104, so
        // the same bytes hold the room count and the first room, and 0 is expected instead.
        EXPECT_EQ(info.info64, c.version >= 11 ? 0x2222222211111111ull : 0u);
        EXPECT_EQ(info.functionFlags, c.functionFlags);
        EXPECT_EQ(info.steamAppId, c.steamAppId);
        EXPECT_EQ(info.debuggerPort, c.port);
        EXPECT_EQ(info.roomOrder, (std::vector<int32_t>{3, 1, 2}));
        // Versions 14 and 16 stand on either side of the change at 15. The file reader and the
        // script variables each hold the answer, and the two must agree.
        EXPECT_EQ(GameFile_NewerCodeLayout(), c.version >= 15);
        EXPECT_EQ(g_Script.variables.newLayout, c.version >= 15);
        if (window) {
            // Byte 15 is 0xA0 + 15 = 0xAF. It is not checked before version 8, where the room
            // count at 36 covers the last four of these bytes.
            EXPECT_EQ(info.guid[15], 0xAF);
        }
    }
}

TEST_F(GeneralHeader, RoomOrderPositionsByVersion) {
    // From version 8 on, the order moves back by the size of what each version adds before it: 4
    // bytes in version 10, 8 in 11, 8 in 12, 4 in 13 and 4 in 14. Later versions, tried here with
    // 200, stay at 128.
    const std::pair<uint8_t, uint32_t> positions[] = {{1, 36}, {7, 36}, {8, 100}, {9, 100}, {10, 104},
                                                      {11, 112}, {12, 120}, {13, 124}, {14, 128}, {200, 128}};
    for (const auto& [version, position] : positions) {
        EXPECT_EQ(GeneralHeader_RoomOrderPosition(version), position) << int(version);
    }
    // A count of zero is valid: both readings succeed and leave an empty order, unlike a body that
    // ends before its count.
    HeaderFields fields;
    fields.version = 13;
    fields.rooms = {};
    ASSERT_TRUE(ReadBoth(fields)) << Error();
    EXPECT_TRUE(g_Shell.datafile.generalInfo.roomOrder.empty());
}

TEST_F(GeneralHeader, DamagedAndShortBodies) {
    // A row damages a good body in one way, by cutting it or by overwriting its room count. No row
    // does both, so the count is never written into a cut body.
    struct Case {
        const char* what;
        uint8_t version;
        uint32_t length;
        uint32_t roomCount;  // written over the count; 0 keeps it
        const char* message;
    };
    // The lengths sit next to the limits. Version 14 needs 128 bytes for its fields, so 127 fails;
    // version 8 needs 72, so 71 fails on the fields and 72 gets as far as the missing room order.
    // Length 130 in version 16 ends inside the count at 128 to 131. A count of 0xFFFFFFFF times 4
    // does not fit in 32 bits, so a length check done in 32 bits would wrap.
    const Case cases[] = {
        {"one byte", 16, 1, 0, "the general header is too short"},
        {"short of version 14's fields", 14, 127, 0, "the general header of version 14 is too short (127 bytes)"},
        {"short of version 10's fields", 10, 103, 0, "the general header of version 10 is too short (103 bytes)"},
        {"short of version 8's fields", 8, 71, 0, "the general header of version 8 is too short (71 bytes)"},
        {"no room order", 16, 130, 0, "has no room order"},
        // Versions 8 and 9 hold the room order past their fixed fields, at 100.
        {"version 9 ending before its room order", 9, 90, 0, "the general header of version 9 has no room order"},
        {"version 8 ending with its fixed fields", 8, 72, 0, "the general header of version 8 has no room order"},
        {"version 8 ending inside the room count", 8, 102, 0, "has no room order"},
        {"room count past the chunk", 16, 0, 1000, "the room order of the general header (1000 rooms) runs past"},
        {"huge room count", 16, 0, 0xFFFFFFFF, "runs past its chunk"},
        {"version 7 room count past the chunk", 7, 0, 500, "runs past its chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        HeaderFields fields;
        fields.version = c.version;
        fields.length = c.length;
        Image image;
        std::vector<uint8_t> body = HeaderBody(image, fields);
        // The count is raised after the body was sized for three rooms, so version 16 claims 1000
        // rooms with only 12 bytes behind the count. This step between building and loading is why
        // ReadBoth is not used here.
        if (c.roomCount) PutU32(body, GeneralHeader_RoomOrderPosition(c.version), c.roomCount);
        const uint8_t* at = image.Load("GEN8", body);
        uint32_t length = static_cast<uint32_t>(body.size());
        // Either reading may be the one that refuses; the test asks only that one does, with the
        // right message.
        bool read = GameFile_ReadHeaderGeneral(at, length) && GameFile_ReadGeneral(at, length, GameFile_Base());
        EXPECT_FALSE(read);
        EXPECT_NE(Error().find(c.message), std::string::npos) << Error();
        // A refused header must not leave part of a room order behind.
        EXPECT_TRUE(g_Shell.datafile.generalInfo.roomOrder.empty());
    }
}

TEST_F(GeneralHeader, TextOutsideTheFileIsRefused) {
    Image image;
    HeaderFields fields;
    std::vector<uint8_t> body = HeaderBody(image, fields);
    // Offset 100 holds the display name, which the default version 16 does read. The first reading
    // alone must refuse it, so the second is not called.
    PutU32(body, 100, 0x7FFFFFF0);  // display name
    const uint8_t* at = image.Load("GEN8", body);
    EXPECT_FALSE(GameFile_ReadHeaderGeneral(at, static_cast<uint32_t>(body.size())));
    EXPECT_NE(Error().find("a text of the general header lies outside the file"), std::string::npos) << Error();
}

TEST_F(GeneralHeader, WhatTheHeaderSets) {
    // A row pairs a header and command-line switches with the flags and the external-call setting
    // expected after both readings. The flags can differ from those in the file: 0x3 becomes 0x2
    // when the game is held in a window.
    struct Case {
        const char* what;
        uint8_t version;
        uint32_t flags;
        bool inAWindow, relaunched;
        bool externalDisabled;
        uint32_t expectFlags;
    };
    // In the version 7 row the stored flags are the default 0x2, yet the word at offset 68 still
    // turns the external calls off through 0x1000.
    const Case cases[] = {
        {"plain", 16, 0x1 | 0x2, false, false, false, 0x3},
        {"-inawindow clears full screen", 16, 0x1 | 0x2, true, false, false, 0x2},
        {"flag 0x1000 leaves out the explicit external built-ins", 16, 0x1000, false, false, true, 0x1000},
        {"a game started by another keeps them", 16, 0, false, true, false, 0},
        {"version 7 still reads the flag word for 0x1000", 7, 0x1000, false, false, true, 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // The switches are set after Reset, which resets the platform state, and before the
        // reading that takes them into account.
        g_Platform.switches.inAWindow = c.inAWindow;
        g_Platform.switches.relaunched = c.relaunched;
        HeaderFields fields;
        fields.version = c.version;
        fields.flags = c.flags;
        ASSERT_TRUE(ReadBoth(fields)) << Error();
        EXPECT_EQ(g_Shell.datafile.generalInfo.flags, c.expectFlags);
        EXPECT_EQ(g_Services.external.Runner_ExternalCallsDisabled, c.externalDisabled);
    }

    Reset();
    HeaderFields fields;
    // Beyond the general info, the header also feeds the application surface and the game paths.
    // The size 320 by 200 differs from the default and from HeaderFields, so it can only come from
    // this header.
    fields.flags = 0x2000;
    fields.width = 320;
    fields.height = 200;
    ASSERT_TRUE(ReadBoth(fields)) << Error();
    EXPECT_EQ(g_Graphics.applicationSurface.width, 320);
    EXPECT_EQ(g_Graphics.applicationSurface.height, 200);
    // The save folder is named from the project name; its separators are the folder code's to remove.
    EXPECT_STREQ(g_Platform.gamePaths.gameName, "My/Project");
    EXPECT_EQ(g_Platform.gamePaths.gameId, 4711u);
    EXPECT_TRUE(g_Platform.gamePaths.roaming);
    const std::string save = GetSavePrePend();
    // The save folder may be empty, in which case there is nothing to compare. Otherwise the
    // project name must not appear in it with its slash.
    if (!save.empty()) {
        EXPECT_EQ(save.find("My/Project"), std::string::npos) << save;
    }
}

// ---- Game options -------------------------------------------------------------------------------------------
namespace {

using chunkimage::Image;
using chunkimage::PutU32;

// In both layouts a constant takes 8 bytes in the chunk: the offset of its name, then the offset
// of its value.
struct Constant {
    const char* name;
    const char* value;
};

// Builds the newer layout: 64 fixed bytes with the count at 60, then the constants. One constant
// gives 72 bytes, with its name offset at 64 and its value offset at 68. Options are single bits
// of the word at 8.
std::vector<uint8_t> NewerOptions(Image& image, int32_t layoutVersion, uint32_t bits,
                                  const std::vector<Constant>& constants) {
    std::vector<uint8_t> body(64 + 8 * constants.size());
    // As a signed number this first word is negative, which marks the newer layout. The older
    // layout starts with an option word of 0 or 1.
    PutU32(body, 0, 0x80000000u);
    PutU32(body, 4, static_cast<uint32_t>(layoutVersion));
    PutU32(body, 8, bits);
    PutU32(body, 16, 50);         // scale
    PutU32(body, 20, 0x123456);   // window colour
    PutU32(body, 24, 2);          // depth
    PutU32(body, 28, 3);          // resolution
    PutU32(body, 32, 4);          // frequency
    PutU32(body, 56, 7);          // stored flag
    PutU32(body, 60, static_cast<uint32_t>(constants.size()));
    for (size_t i = 0; i < constants.size(); ++i) {
        PutU32(body, 64 + 8 * i, image.Text(constants[i].name));
        PutU32(body, 68 + 8 * i, image.Text(constants[i].value));
    }
    return body;
}

// The older layout: one word per option; `on` names the word offsets that hold 1.
std::vector<uint8_t> OlderOptions(Image& image, const std::vector<uint32_t>& on, const std::vector<Constant>& constants) {
    // The fixed part is 144 bytes with the count at 140, so the first constant's name offset is at
    // 144 and its value offset at 148. The words in `on` are written first; one that shared an
    // offset with a value below would be overwritten.
    std::vector<uint8_t> body(144 + 8 * constants.size());
    for (uint32_t offset : on) PutU32(body, offset, 1);
    PutU32(body, 20, 75);        // scale
    PutU32(body, 32, 0xABCDEF);  // window colour
    PutU32(body, 44, 5);         // resolution
    PutU32(body, 140, static_cast<uint32_t>(constants.size()));
    for (size_t i = 0; i < constants.size(); ++i) {
        PutU32(body, 144 + 8 * i, image.Text(constants[i].name));
        PutU32(body, 148 + 8 * i, image.Text(constants[i].value));
    }
    return body;
}

// Reuses the header fixture for its Reset, then starts from the default options, since Reset
// leaves only a value-initialised SGameOptions.
class GameOptions : public GeneralHeader {
protected:
    void SetUp() override {
        GeneralHeader::SetUp();
        g_Shell.datafile.generalInfo.version = 16;
        Options_SetDefaults();
    }
    static bool Load(Image& image, const std::vector<uint8_t>& body) {
        const uint8_t* at = image.Load("OPTN", body);
        // No header is read in these tests, so the format version is given by hand. It is set
        // again right before the options are read because a test may have called Reset since
        // SetUp.
        g_Shell.datafile.generalInfo.version = 16;
        return Options_Load(at, static_cast<uint32_t>(body.size()));
    }
};

}  // namespace

TEST_F(GameOptions, DefaultsBeforeAnyChunk) {
    const SGameOptions& o = g_Shell.options;
    EXPECT_TRUE(o.showCursor);
    EXPECT_TRUE(o.altEnterFullscreen);
    EXPECT_TRUE(o.showErrorDialog);
    EXPECT_FALSE(o.fullscreen);
    EXPECT_FALSE(o.freezeWhenInactive);
    EXPECT_EQ(o.scale, 100);
    EXPECT_EQ(o.windowColour, 0xFFFFFFu);
    EXPECT_EQ(o.storedFlag, 255);
    EXPECT_EQ(Options_ConstantCount(), 0);
    // New audio and the collision switch survive the defaults.
    g_Shell.options.newAudio = true;
    g_Shell.options.collisionSwitch = true;
    // The scale is the control: it must go back from 3 to 100, which shows that the defaults
    // really were applied while the two switches above were kept.
    g_Shell.options.scale = 3;
    Options_SetDefaults();
    EXPECT_TRUE(g_Shell.options.newAudio);
    EXPECT_TRUE(g_Shell.options.collisionSwitch);
    EXPECT_EQ(g_Shell.options.scale, 100);
}

TEST_F(GameOptions, NewerLayoutBits) {
    struct Case {
        uint32_t bits;
        // A pointer to member lets one loop check a different option in each row.
        bool SGameOptions::*option;
        const char* what;
    };
    const Case cases[] = {
        {0x1, &SGameOptions::fullscreen, "full screen"},
        {0x4, &SGameOptions::newAudio, "new audio"},
        {0x10, &SGameOptions::showCursor, "show cursor"},
        {0x80, &SGameOptions::setResolution, "set resolution"},
        {0x200, &SGameOptions::altEnterFullscreen, "Alt+Enter"},
        {0x8000, &SGameOptions::freezeWhenInactive, "freeze"},
        {0x200000, &SGameOptions::allErrorsFatal, "all errors fatal"},
        {0x400000, &SGameOptions::unsetVariableIsError, "unset variables are errors"},
        {0x800000, &SGameOptions::versionAbove4Option, "version above 4"},
        {0x4000000, &SGameOptions::collisionSwitch, "collision switch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each bit is loaded as 1 and then as 0 with no reset between. The second load must write
        // false over the true left by the first, so a reader that only ever turns options on would
        // fail.
        for (bool set : {true, false}) {
            Image image;
            ASSERT_TRUE(Load(image, NewerOptions(image, 2, set ? c.bits : 0, {})));
            EXPECT_EQ(g_Shell.options.*c.option, set);
        }
    }
    // The collision switch is the one the instances' boxes read, and the defaults leave it.
    Image collision;
    ASSERT_TRUE(Load(collision, NewerOptions(collision, 2, 0x4000000, {})));
    EXPECT_TRUE(g_World.variables.collisionTreeOption);
    Options_SetDefaults();
    EXPECT_TRUE(g_World.variables.collisionTreeOption);
    // The defaults leave this switch on, as just checked, so it is turned off by hand.
    g_Shell.options.collisionSwitch = false;

    Image image;
    // The two bits make 0x400010. Both options must also reach the copies that the window and the
    // script variables keep, not just g_Shell.options.
    ASSERT_TRUE(Load(image, NewerOptions(image, 2, 0x10 | 0x400000, {})));
    const SGameOptions& o = g_Shell.options;
    EXPECT_EQ(o.scale, 50);
    EXPECT_EQ(o.windowColour, 0x123456u);
    EXPECT_EQ(Window_GetColor(), 0x123456u) << "applied at once";
    EXPECT_EQ(o.colourDepth, 2);
    EXPECT_EQ(o.resolution, 3);
    EXPECT_EQ(o.frequency, 4);
    EXPECT_EQ(o.storedFlag, 7);
    EXPECT_TRUE(g_Graphics.window.showCursorOption);
    EXPECT_TRUE(g_Script.variables.uninitialisedVariableOption);
}

TEST_F(GameOptions, NewerLayoutOfAnotherVersionChangesNothing) {
    Image image;
    // The body carries set bits, scale 50 and a constant, so anything read from it would show
    // against the defaults. The result is false as for damage; only GameFile_HasLoadError tells
    // the two apart.
    EXPECT_FALSE(Load(image, NewerOptions(image, 1, 0x1 | 0x8000, {{"A", "1"}})));
    EXPECT_FALSE(g_Shell.options.fullscreen);
    EXPECT_FALSE(g_Shell.options.freezeWhenInactive);
    EXPECT_EQ(g_Shell.options.scale, 100);
    EXPECT_EQ(Options_ConstantCount(), 0);
    EXPECT_FALSE(GameFile_HasLoadError()) << "an unknown layout is passed over, not damage";
}

TEST_F(GameOptions, OlderLayoutWords) {
    Image image;
    // The list holds byte offsets, as do the words 16 and 60 named in the messages below. Seven
    // words are 1 and seven options are expected on. Show cursor and Alt+Enter are on by default,
    // so their words of 0 must overwrite that.
    ASSERT_TRUE(Load(image, OlderOptions(image, {0, 8, 36, 88, 128, 132, 136}, {{"Speed", "3"}})));
    const SGameOptions& o = g_Shell.options;
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.newAudio);
    EXPECT_FALSE(o.showCursor) << "word 16 is 0";
    EXPECT_TRUE(o.setResolution);
    EXPECT_FALSE(o.altEnterFullscreen) << "word 60 is 0";
    EXPECT_TRUE(o.freezeWhenInactive);
    EXPECT_TRUE(o.allErrorsFatal);
    EXPECT_TRUE(o.unsetVariableIsError);
    EXPECT_TRUE(o.versionAbove4Option);
    EXPECT_FALSE(o.collisionSwitch) << "the older layout has no collision switch";
    EXPECT_EQ(o.scale, 75);
    EXPECT_EQ(o.windowColour, 0xABCDEFu);
    EXPECT_EQ(o.resolution, 5);
    ASSERT_EQ(Options_ConstantCount(), 1);
    EXPECT_STREQ(Options_ConstantName(0), "Speed");
    EXPECT_STREQ(Options_ConstantValue(0), "3");
}

TEST_F(GameOptions, InAWindowForcesFullScreenOff) {
    // The switch has to be set before the loads, as the options are settled while the chunk is
    // read. Both bodies ask for full screen, one with bit 0x1 and the other with the word at 0.
    g_Platform.switches.inAWindow = true;
    Image newer;
    ASSERT_TRUE(Load(newer, NewerOptions(newer, 2, 0x1, {})));
    EXPECT_FALSE(g_Shell.options.fullscreen);
    Image older;
    ASSERT_TRUE(Load(older, OlderOptions(older, {0}, {})));
    EXPECT_FALSE(g_Shell.options.fullscreen);
}

TEST_F(GameOptions, VersionConstantsAreCaughtCaseSensitively) {
    Image image;
    // The value 12x counts as 12, so the digits at the front are enough. The name versionminor
    // with its 9 is not taken for the version, but like the other two it stays in the list under
    // its own spelling.
    ASSERT_TRUE(Load(image, NewerOptions(image, 2, 0,
                                         {{"VersionMajor", "3"}, {"versionminor", "9"}, {"VersionMinor", "12x"}})));
    EXPECT_EQ(g_Shell.options.versionMajor, 3);
    EXPECT_EQ(g_Shell.options.versionMinor, 12);
    ASSERT_EQ(Options_ConstantCount(), 3);
    EXPECT_STREQ(Options_ConstantName(1), "versionminor");
}

TEST_F(GameOptions, DamagedBodiesAreRefused) {
    struct Case {
        const char* what;
        bool newer;
        uint32_t length;          // 0: whole body
        uint32_t constantCount;   // written over the count; 0 keeps it
        uint32_t badTextAt;       // offset of a text offset to spoil; 0: none
        const char* message;
    };
    // With one constant the newer body is 72 bytes, while a count of 5 would need 64 + 40 = 104.
    // The count 0xFFFFFFFF times 8 overflows 32 bits. Lengths 62 and 100 end before the count is
    // complete, at 64 and 144. The bad text offsets hit the first name of the newer layout at 64
    // and the first value of the older at 148.
    const Case cases[] = {
        {"three bytes", true, 3, 0, 0, "the game options are too short (3 bytes)"},
        {"newer without its count", true, 62, 0, 0, "too short (62 bytes)"},
        {"older without its count", false, 100, 0, 0, "too short (100 bytes)"},
        {"newer count past the chunk", true, 0, 5, 0, "constants run past their chunk"},
        {"older huge count", false, 0, 0xFFFFFFFF, 0, "constants run past their chunk"},
        {"newer name outside the file", true, 0, 0, 64, "a constant of the game options lies outside the file"},
        {"older value outside the file", false, 0, 0, 148, "a constant of the game options lies outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Image image;
        std::vector<uint8_t> body =
            c.newer ? NewerOptions(image, 2, 0, {{"A", "1"}}) : OlderOptions(image, {}, {{"A", "1"}});
        // The count is overwritten at the offset of the layout in use, 60 or 140, while the body
        // keeps its single constant.
        if (c.constantCount) PutU32(body, c.newer ? 60 : 140, c.constantCount);
        if (c.badTextAt) PutU32(body, c.badTextAt, 0x7FFFFF00);
        if (c.length) body.resize(c.length);
        EXPECT_FALSE(Load(image, body));
        EXPECT_NE(Error().find(c.message), std::string::npos) << Error();
    }
}
