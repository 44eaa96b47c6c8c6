// The general header's two readings and the game options chunk.
#include "shell/general_header.h"

#include <cstdlib>
#include <cstring>

#include "data/game_file.h"
#include "graphics/graphics_state.h"
#include "graphics/state_setters.h"
#include "platform/game_paths.h"
#include "platform/little_endian.h"
#include "platform/platform_state.h"
#include "platform/state_setters.h"
#include "script/bytecode.h"
#include "script/game_constants.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "shell/datafile.h"
#include "shell/modules.h"
#include "shell/shell_state.h"
#include "world/world_state.h"

// ---- General header -----------------------------------------------------------------------------------
void GeneralHeader_HandDown() {
    const SGeneralInfo& info = g_Shell.datafile.generalInfo;
    // The record is built from scratch on every call and passed on whole, so it always shows the
    // header and options as they stand at that moment. Null display and project names become empty
    // texts.
    LoadedGameInfo game;
    game.gameId = info.gameId;
    game.displayName = info.displayName ? info.displayName : "";
    game.projectName = info.projectName ? info.projectName : "";
    game.configName = info.configName;
    game.bytecodeVersion = info.version;
    game.newerCodeLayout = GameFile_NewerCodeLayout();
    game.newerDataFile = info.layersOn;
    // Debug mode looks at bit 0 alone, while the debugger needs the whole byte to be 0. A byte of
    // 2 gives debug mode without the debugger.
    game.debugMode = (info.debugDisabled & 1) == 0;
    game.debuggerAllowed = info.debugDisabled == 0;
    game.debuggerPort = info.debuggerPort;
    game.allErrorsFatal = g_Shell.options.allErrorsFatal;
    Script_SetLoadedGame(game);
}
// Reads the stored version, so the answer holds only once a header reading has stored it.
bool GameFile_NewerCodeLayout() { return g_Shell.datafile.generalInfo.version >= 15; }

// The thresholds run from the newest version down and the first match wins. Each length is the end
// of the last field that version adds: version 13 ends at 124, after the 4 bytes at 120.
// CheckLength uses it, which lets the readings read fixed fields without further checks.
uint32_t GeneralHeader_FixedLength(uint8_t version) {
    if (version >= 14) return 128;
    if (version >= 13) return 124;
    if (version >= 12) return 120;
    if (version >= 11) return 112;
    if (version >= 10) return 104;
    if (version >= 8) return 72;
    return 40;  // up to the room order's indices
}

// From version 10 the count follows the fixed fields directly. In versions up to 7 it is the last
// word inside the 40 fixed bytes, and in versions 8 and 9 it lies beyond their 72, so there
// CheckLength does not cover it.
uint32_t GeneralHeader_RoomOrderPosition(uint8_t version) {
    if (version <= 7) return 36;
    if (version <= 9) return 100;
    return GeneralHeader_FixedLength(version);
}

namespace {

bool CheckLength(uint8_t version, uint32_t length) {
    // The version is the second byte. Callers pass version 0 for a shorter body, and this test
    // stops them before they read further.
    if (length < 2) {
        GameFile_Damaged("the general header is too short");
        return false;
    }
    if (length < GeneralHeader_FixedLength(version)) {
        GameFile_Damaged("the general header of version %d is too short (%u bytes)", version, length);
        return false;
    }
    return true;
}

// Width, height and flags of version 8 and above; full screen is cleared under -inawindow.
void ReadWindowFields(SGeneralInfo& info, const uint8_t* body) {
    // Older headers have no such fields, so width, height and flags keep the values they had.
    if (info.version < 8) return;
    info.width = VM_ReadI32(body + 60);
    info.height = VM_ReadI32(body + 64);
    info.flags = VM_ReadU32(body + 68);
    // Both readings come through here, so the second cannot bring back the full-screen bit the
    // first one removed.
    if (g_Platform.switches.inAWindow) info.flags &= ~kGeneralFlagFullscreen;
}

}  // namespace

bool GameFile_ReadHeaderGeneral(const uint8_t* body, uint32_t length) {
    uint8_t version = length >= 2 ? body[1] : 0;
    if (!CheckLength(version, length)) return false;
    // Works on a copy that is stored only near the end. A header with a bad text therefore leaves
    // the general information as it was.
    SGeneralInfo info = g_Shell.datafile.generalInfo;
    info.debugDisabled = body[0];
    info.version = version;
    bool texts = GameFile_Text(VM_ReadU32(body + 4), &info.name) &&
                 GameFile_Text(VM_ReadU32(body + 8), &info.configName);
    // Before version 8 the room indices lie where the project name is later.
    if (version >= 8) texts = texts && GameFile_Text(VM_ReadU32(body + 40), &info.projectName);
    info.gameId = VM_ReadU32(body + 20);
    // An offset of 0 means there is no display name, and the one already held stays.
    if (version >= 10 && VM_ReadU32(body + 100) != 0) {
        texts = texts && GameFile_Text(VM_ReadU32(body + 100), &info.displayName);
    }
    if (!texts) {
        GameFile_Damaged("a text of the general header lies outside the file");
        return false;
    }
    if (version >= 11) info.info64 = LE_ReadU64(body + 104);
    // Without a function word every function counts as used, so the gamepad code stays active for
    // games below version 12.
    info.functionFlags = version >= 12 ? LE_ReadU64(body + 112) : ~uint64_t{0};
    if (version >= 13) info.steamAppId = VM_ReadI32(body + 120);
    if (version >= 14) info.debuggerPort = VM_ReadI32(body + 124);
    ReadWindowFields(info, body);
    Script_SetObjectLayerOn(version >= 8 && (info.flags & kGeneralFlagObjectModel) != 0);

    // The external-calls bit is read at every version that holds the word. A game started by another
    // keeps its external built-ins: it links as it would when started directly (a game taken from a
    // save area loads no native code through them, which its game change decided).
    bool steamFlag = length >= 72 && (VM_ReadU32(body + 68) & kGeneralFlagSteam) != 0;
    // The switch is only turned on here; a header without the bit does not turn it off.
    if (steamFlag) Platform_SetSteam(true);
    HeaderSettings settings;
    settings.steamAppId = info.steamAppId;
    settings.steamBuild = steamFlag;
    Modules_ApplyHeader(settings);
    if (version >= 8) {
        Graphics_SetApplicationSurfaceSize(info.width, info.height);
    }
    GamePaths_SetGameName(info.projectName ? info.projectName : "", (info.flags & kGeneralFlagRoamingSave) != 0,
                          info.gameId);

    // The version must be stored before the two calls below, as both get the code layout from the
    // stored information and not from the local copy.
    g_Shell.datafile.generalInfo = info;
    Script_SetNewLayout(GameFile_NewerCodeLayout());
    GeneralHeader_HandDown();
    return true;
}

bool GameFile_ReadGeneral(const uint8_t* body, uint32_t length, const uint8_t* /*base*/) {
    uint8_t version = length >= 2 ? body[1] : 0;
    if (!CheckLength(version, length)) return false;
    // Unlike the first reading, this one writes straight into the stored information. If the room
    // order turns out bad, the fields before it have already changed.
    SGeneralInfo& info = g_Shell.datafile.generalInfo;
    info.version = version;
    // Before version 8 the room indices lie where the layer marker is later.
    info.layersOn = version >= 8 && VM_ReadU32(body + 44) >= 2;
    World_SetLayersEnabled(info.layersOn);
    info.gameId = VM_ReadU32(body + 20);
    // The 16 bytes end at 40. Before version 8 the room count at 36 would fall inside them.
    if (version >= 8) memcpy(info.guid, body + 24, sizeof info.guid);
    info.lastInstanceId = VM_ReadU32(body + 12);
    info.lastTileId = VM_ReadU32(body + 16);
    ReadWindowFields(info, body);
    // Needed again because the layer marker is known only from this reading. It comes before the
    // room order, so it happens even if that fails.
    GeneralHeader_HandDown();

    uint32_t position = GeneralHeader_RoomOrderPosition(version);
    info.roomOrder.clear();
    // Versions 8 and 9 keep the room order past their fixed fields: a header of that length may end first.
    if (length < position || length - position < 4) {
        GameFile_Damaged("the general header of version %d has no room order", version);
        return false;
    }
    uint32_t count = VM_ReadU32(body + position);
    // Dividing the bytes left avoids the overflow that multiplying a huge count by 4 could cause.
    // A version 14 body of 140 bytes has 140 - 128 - 4 = 8 bytes after the count, so at most 2
    // rooms.
    if (count > (length - position - 4) / 4) {
        GameFile_Damaged("the room order of the general header (%u rooms) runs past its chunk", count);
        return false;
    }
    info.roomOrder.reserve(count);
    for (uint32_t i = 0; i < count; ++i) info.roomOrder.push_back(VM_ReadI32(body + position + 4 + 4 * i));
    return true;
}

// ---- Game options ----------------------------------------------------------------------------------------
namespace {

// Older layout: every option is one word at its offset.
constexpr uint32_t kOldConstantCount = 140;
// Newer layout.
constexpr uint32_t kNewConstantCount = 60;

// Option bits of the newer layout.
constexpr uint32_t kOptionFullscreen = 0x1, kOptionNewAudio = 0x4, kOptionShowCursor = 0x10,
                   kOptionSetResolution = 0x80, kOptionAltEnter = 0x200, kOptionFreeze = 0x8000,
                   kOptionErrorsFatal = 0x200000, kOptionUnsetIsError = 0x400000, kOptionAbove4 = 0x800000,
                   kOptionCollision = 0x4000000;

// Expects that the count word itself lies inside the body, which Options_Load has checked for both
// layouts. Each constant is a pair of 4-byte text offsets, name then value.
bool ReadConstants(const uint8_t* body, uint32_t length, uint32_t countAt) {
    uint32_t count = VM_ReadU32(body + countAt);
    // In the newer layout an 80-byte body leaves 80 - 60 - 4 = 16 bytes, so a count of 3 is
    // refused. The old list is then still in place, as it is cleared only below.
    if (count > (length - countAt - 4) / 8) {
        GameFile_Damaged("the game options' %u constants run past their chunk", count);
        return false;
    }
    Options_ClearConstants();
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        const uint8_t* pair = body + countAt + 4 + 8 * i;
        // On failure the constants before this one stay in the list.
        if (!GameFile_Text(VM_ReadU32(pair), &name) || !GameFile_Text(VM_ReadU32(pair + 4), &value)) {
            GameFile_Damaged("a constant of the game options lies outside the file");
            return false;
        }
        Options_AddConstant(name, value);
        // atoi gives 0 for a text that does not start with a number. If a name occurs twice, the
        // later value wins.
        if (name && strcmp(name, "VersionMajor") == 0) g_Shell.options.versionMajor = atoi(value ? value : "");
        if (name && strcmp(name, "VersionMinor") == 0) g_Shell.options.versionMinor = atoi(value ? value : "");
    }
    return true;
}

// The options other layers keep in their own records.
void HandOptionsOn() {
    Graphics_SetShowCursorOption(g_Shell.options.showCursor);
    Script_SetUninitialisedVariableOption(g_Shell.options.unsetVariableIsError);
    // This carries the all-errors-fatal option, which is part of the loaded-game record and not a
    // setting of its own.
    GeneralHeader_HandDown();
    World_SetCollisionTreeOption(g_Shell.options.collisionSwitch);
    OptionSettings settings;
    settings.newAudio = g_Shell.options.newAudio;
    Modules_ApplyOptions(settings);
}

}  // namespace

void Options_SetDefaults() {
    SGameOptions defaults;
    // These two are copied over before the assignment below replaces the whole record.
    defaults.newAudio = g_Shell.options.newAudio;
    defaults.collisionSwitch = g_Shell.options.collisionSwitch;
    g_Shell.options = defaults;
    Options_ClearConstants();
    // The other layers hold their own copies, so resetting the record alone would leave them on
    // the old options.
    HandOptionsOn();
}

bool Options_Load(const uint8_t* body, uint32_t length) {
    if (length < 4) {
        GameFile_Damaged("the game options are too short (%u bytes)", length);
        return false;
    }
    SGameOptions& o = g_Shell.options;
    // Takes the version from the general header, so that has to be read before the options.
    bool above4 = g_Shell.datafile.generalInfo.version > 4;
    // The sign of the first word tells the layouts apart. In the older one this word is the
    // full-screen flag; a negative value marks the newer one, with its layout version in the next
    // word.
    if (VM_ReadI32(body) < 0) {
        // Only layout version 2 is read; a chunk of any other version is left alone, whatever its length.
        if (length < 8) {
            GameFile_Damaged("the game options are too short (%u bytes)", length);
            return false;
        }
        if (VM_ReadI32(body + 4) != 2) return false;
        // The count word at 60 must fit too, so 64 bytes are the least. All fixed fields read
        // below lie before it.
        if (length < kNewConstantCount + 4) {
            GameFile_Damaged("the game options are too short (%u bytes)", length);
            return false;
        }
        uint32_t bits = VM_ReadU32(body + 8);
        o.fullscreen = (bits & kOptionFullscreen) != 0 && !g_Platform.switches.inAWindow;
        o.newAudio = (bits & kOptionNewAudio) != 0;
        o.showCursor = (bits & kOptionShowCursor) != 0;
        o.setResolution = (bits & kOptionSetResolution) != 0;
        o.altEnterFullscreen = (bits & kOptionAltEnter) != 0;
        o.freezeWhenInactive = (bits & kOptionFreeze) != 0;
        o.allErrorsFatal = (bits & kOptionErrorsFatal) != 0;
        o.unsetVariableIsError = (bits & kOptionUnsetIsError) != 0;
        // For format versions up to 4 the option keeps the value it had.
        if (above4) o.versionAbove4Option = (bits & kOptionAbove4) != 0;
        o.collisionSwitch = (bits & kOptionCollision) != 0;
        o.scale = VM_ReadI32(body + 16);
        o.windowColour = VM_ReadU32(body + 20);
        o.colourDepth = VM_ReadI32(body + 24);
        o.resolution = VM_ReadI32(body + 28);
        o.frequency = VM_ReadI32(body + 32);
        o.storedFlag = VM_ReadI32(body + 56);
        Window_SetColor(o.windowColour);
        // Done before the constants are read, so the options are in force even when the constants
        // are damaged and the load returns false.
        HandOptionsOn();
        return ReadConstants(body, length, kNewConstantCount);
    }
    // The older layout needs at least 144 bytes: 140 up to the count, and the count itself.
    if (length < kOldConstantCount + 4) {
        GameFile_Damaged("the game options are too short (%u bytes)", length);
        return false;
    }
    // Each flag takes a whole word here, and any value but 0 means on.
    auto flag = [&](uint32_t offset) { return VM_ReadU32(body + offset) != 0; };
    o.fullscreen = flag(0) && !g_Platform.switches.inAWindow;
    o.newAudio = flag(8);
    o.showCursor = flag(16);
    o.scale = VM_ReadI32(body + 20);
    o.windowColour = VM_ReadU32(body + 32);
    o.setResolution = flag(36);
    o.colourDepth = VM_ReadI32(body + 40);
    o.resolution = VM_ReadI32(body + 44);
    o.frequency = VM_ReadI32(body + 48);
    o.altEnterFullscreen = flag(60);
    o.freezeWhenInactive = flag(88);
    o.storedFlag = VM_ReadI32(body + 112);
    o.allErrorsFatal = flag(128);
    o.unsetVariableIsError = flag(132);
    if (above4) o.versionAbove4Option = flag(136);
    // Only the newer layout colours the window; here the colour is kept with the other words.
    HandOptionsOn();
    return ReadConstants(body, length, kOldConstantCount);
}
