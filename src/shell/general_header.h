// The game's global settings: the general header (GEN8, GEN7, GENL) in its two readings, and the game
// options chunk (OPTN) in both of its layouts with the game's named constants.
#pragma once
#include <cstdint>
#include <vector>

// ---- General header -----------------------------------------------------------------------------------
struct SGeneralInfo {
    uint8_t debugDisabled = 0;
    uint8_t version = 0;  // format version: 15 and above is the newer code layout
    const char* name = nullptr;
    const char* configName = nullptr;
    uint32_t lastInstanceId = 0;
    uint32_t lastTileId = 0;
    uint32_t gameId = 0;
    uint8_t guid[16] = {};
    const char* projectName = nullptr;
    bool layersOn = false;  // the layer marker is 2 or more
    int32_t width = 800;
    int32_t height = 480;
    uint32_t flags = 0x2;
    const char* displayName = "Made with Craftloom: Morvel";
    uint64_t info64 = 0;                  // stored, not used
    uint64_t functionFlags = ~uint64_t{0};  // all set before version 12
    int32_t steamAppId = 0;
    int32_t debuggerPort = 6502;
    std::vector<int32_t> roomOrder;  // second reading
};
// The run's general information is g_Shell.datafile.generalInfo (shell/shell_state.h).

// Bits of the flags word.
constexpr uint32_t kGeneralFlagFullscreen = 0x1;
constexpr uint32_t kGeneralFlagSizeable = 0x40;
constexpr uint32_t kGeneralFlagShowCursor = 0x20;
constexpr uint32_t kGeneralFlagSteam = 0x1000;  // the explicit external built-ins are left out
constexpr uint32_t kGeneralFlagRoamingSave = 0x2000;
constexpr uint32_t kGeneralFlagBorderless = 0x4000;
// Bit 15 turns the object layer on (g_Script.objects.objectLayerOn).
constexpr uint32_t kGeneralFlagObjectModel = 0x8000;
// Bit 2 of the function-use flags: the game uses the gamepad functions.
constexpr uint64_t kFunctionFlagGamepads = 0x4;

// Bytecode of format version 15 and above uses the newer code layout.
bool GameFile_NewerCodeLayout();
// Hands what the header and the options say down to the layers below (g_Script.loaded.game); every
// change of either hands it down again.
void GeneralHeader_HandDown();
// The body bytes a header of this version holds its fixed fields in.
uint32_t GeneralHeader_FixedLength(uint8_t version);
// Where the room order's count lies, by version.
uint32_t GeneralHeader_RoomOrderPosition(uint8_t version);

// The first reading: the fields the start-up needs before the window exists. It sets the object-layer
// switch and the variable tables' layout, names the save folder, turns the explicit external built-ins
// off for flag 0x1000 or a game started by another, clears full screen under -inawindow and gives the
// application surface the window size. False (with a load error) when the body is shorter than its
// version's fields or names a text outside the file.
bool GameFile_ReadHeaderGeneral(const uint8_t* body, uint32_t length);
// The second reading: identifiers, the window size and flags again, and the room order. False (with a
// load error) when the room order runs past the chunk.
bool GameFile_ReadGeneral(const uint8_t* body, uint32_t length, const uint8_t* base);

// ---- Game options ----------------------------------------------------------------------------------------
struct SGameOptions {
    bool fullscreen = false;
    bool newAudio = false;  // not reset by the defaults
    bool showCursor = true;
    bool setResolution = false;
    bool altEnterFullscreen = true;
    bool freezeWhenInactive = false;
    bool showErrorDialog = true;
    bool allErrorsFatal = false;  // every runtime error ends the game, as a fatal one does
    bool unsetVariableIsError = false;
    bool versionAbove4Option = false;
    bool collisionSwitch = false;  // not reset by the defaults; newer layout only
    int32_t scale = 100;
    uint32_t windowColour = 0xFFFFFF;
    int32_t colourDepth = 0;
    int32_t resolution = 0;
    int32_t frequency = 0;
    int32_t storedFlag = 255;
    int32_t versionMajor = 0;  // the constants "VersionMajor" and "VersionMinor"
    int32_t versionMinor = 0;
};
// The run's options are g_Shell.options.

// Every option back to its default and the constant list emptied (new audio and the collision switch
// stay as they are).
void Options_SetDefaults();
// Reads an OPTN body. False for a newer layout whose version is not 2 (nothing changes) and, with a
// load error, for a body shorter than its layout or constants whose texts lie outside the file.
bool Options_Load(const uint8_t* body, uint32_t length);
