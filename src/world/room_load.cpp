// Reading rooms from the ROOM chunk and the room order from the general header. Every offset and count
// is checked against the file; a room that points outside it is reported as damage.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "assets/background.h"
#include "data/chunk_entries.h"
#include "data/game_file.h"
#include "graphics/texture_device.h"
#include "physics/physics_world.h"
#include "platform/crt.h"
#include "script/bytecode.h"
#include "script/code.h"
#include "script/script_state.h"
#include "world/layer.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

// These sizes are the only bounds check for the fixed fields: a record is checked once for its
// whole size, then read by plain offset. The size must therefore reach past the last field read.
// The entry's last field is at 0x54 and takes 4 bytes, which gives 0x58; a view's is at 52, which
// gives 56. Reading a new field past the end means raising the size too.
constexpr uint32_t kEntryBytes = 0x58;
constexpr uint32_t kBackgroundRecordBytes = 40;
constexpr uint32_t kViewRecordBytes = 56;
constexpr uint32_t kInstanceRecordBytes = 36;
constexpr uint32_t kTileRecordBytes = 48;
constexpr uint32_t kLayerHeaderBytes = 36;
constexpr uint32_t kSpriteRecordBytes = 40;
// Matches the length of a room's background and view arrays, and the bits of stretchedBackgrounds
// that are used.
constexpr int32_t kSlotCount = 8;

const uint8_t* Bytes(uint32_t offset, uint32_t length) { return GameFile_Bytes(offset, length); }

float F32(const uint8_t* at) { return VM_ReadFloat(at); }
bool Flag(const uint8_t* at) { return VM_ReadU32(at) != 0; }

// `bytes` bytes at a file offset; null when they do not all lie inside the file.
const uint8_t* Array(uint32_t offset, uint64_t bytes) {
    // Callers multiply counts in 64 bits and the product is tested here before it is narrowed. A
    // count of 0x40000001 times 4 would wrap to 4 in 32 bits and pass the file check; as
    // 0x100000004 it is refused.
    if (bytes > UINT32_MAX) return nullptr;
    return Bytes(offset, static_cast<uint32_t>(bytes));
}

// The offsets of a pointer list (a u32 count, then the offsets). Offset 0 gives an empty list.
bool ReadPointerList(uint32_t offset, std::vector<uint32_t>* items) {
    items->clear();
    if (offset == 0) return true;
    const uint8_t* head = Bytes(offset, 4);
    if (!head) return false;
    uint32_t count = VM_ReadU32(head);
    const uint8_t* list = Array(offset + 4, static_cast<uint64_t>(count) * 4);
    if (!list) return false;
    // Memory is reserved only after the whole list is known to lie in the file, so a damaged count
    // cannot ask for more than the file could hold.
    items->reserve(count);
    for (uint32_t i = 0; i < count; i++) items->push_back(VM_ReadU32(list + 4 * i));
    return true;
}

// The records of a pointer list, each of `bytes` bytes; zero offsets are skipped.
bool ReadRecords(uint32_t offset, uint32_t bytes, std::vector<const uint8_t*>* records) {
    // Works in two steps, the offsets first and then a range check for the record behind each one.
    // On false the output may hold the records found so far, so callers give up instead of using
    // it.
    std::vector<uint32_t> offsets;
    records->clear();
    if (!ReadPointerList(offset, &offsets)) return false;
    for (uint32_t at : offsets) {
        if (at == 0) {
            // A zero offset keeps its place as a null entry, so position i in the list is still
            // slot i for backgrounds and views. Callers must test for null before reading.
            records->push_back(nullptr);
            continue;
        }
        const uint8_t* record = Bytes(at, bytes);
        if (!record) return false;
        records->push_back(record);
    }
    return true;
}

// Text that is left out and empty text both come back as an empty string; use ReadName where the
// difference matters.
bool ReadText(uint32_t offset, std::string* text) {
    const char* chars = nullptr;
    if (!GameFile_Text(offset, &chars)) return false;
    *text = chars ? chars : "";
    return true;
}

// A name that offset 0 leaves out; an empty text is still a name.
bool ReadName(uint32_t offset, std::optional<std::string>* name) {
    const char* chars = nullptr;
    if (!GameFile_Text(offset, &chars)) return false;
    if (chars) *name = chars;
    else name->reset();
    return true;
}

// Reads 48 bytes without checking, so the caller must have had the record from ReadRecords with
// kTileRecordBytes.
void ReadTileDefinition(const uint8_t* at, TileDefinition* tile) {
    tile->x = VM_ReadI32(at);
    tile->y = VM_ReadI32(at + 4);
    tile->background = VM_ReadI32(at + 8);
    tile->left = VM_ReadI32(at + 12);
    tile->top = VM_ReadI32(at + 16);
    tile->width = VM_ReadI32(at + 20);
    tile->height = VM_ReadI32(at + 24);
    tile->depth = VM_ReadI32(at + 28);
    tile->id = VM_ReadI32(at + 32);
    tile->scaleX = F32(at + 36);
    tile->scaleY = F32(at + 40);
    tile->colour = VM_ReadU32(at + 44);
}

// Serves both the room's own tile list and the tiles of an asset layer. It appends without
// clearing, and since all records are checked before the first is added, a failure leaves the
// output as it was.
bool ReadTileList(uint32_t offset, std::vector<TileDefinition>* tiles) {
    std::vector<const uint8_t*> records;
    if (!ReadRecords(offset, kTileRecordBytes, &records)) return false;
    for (const uint8_t* record : records) {
        if (!record) continue;
        TileDefinition tile;
        ReadTileDefinition(record, &tile);
        tiles->push_back(tile);
    }
    return true;
}

// The type data of one layer record at `at` (the record's file offset).
bool ReadLayerData(uint32_t at, RoomLayerData* layer) {
    // The type must already be set from the header. The type data starts straight after the 36
    // header bytes and differs in length by type, so each case that reads data makes its own range
    // check.
    switch (layer->type) {
    case ROOM_LAYER_BACKGROUND: {
        const uint8_t* data = Bytes(at + kLayerHeaderBytes, 36);
        if (!data) return false;
        RoomBackground& background = layer->background;
        background.visible = Flag(data);
        background.foreground = Flag(data + 4);
        layer->backgroundSprite = VM_ReadI32(data + 8);
        // The layer draws a sprite here, and its index is kept in the background slot as well as
        // in backgroundSprite.
        background.index = layer->backgroundSprite;
        background.tileHorizontal = Flag(data + 12);
        background.tileVertical = Flag(data + 16);
        layer->stretch = Flag(data + 20);
        uint32_t colourWord = VM_ReadU32(data + 24);
        // One word carries both colour and opacity: the low 24 bits are the blend and the top byte
        // is the alpha. 0x80FFFFFF gives blend 0xFFFFFF and alpha 128 / 255, about 0.5.
        background.blend = static_cast<int32_t>(colourWord & 0xFFFFFF);
        background.alpha = static_cast<float>(static_cast<double>(colourWord >> 24) / 255.0);
        layer->imageIndex = F32(data + 28);
        layer->imageSpeed = F32(data + 32);
        return true;
    }
    case ROOM_LAYER_INSTANCES: {
        const uint8_t* data = Bytes(at + kLayerHeaderBytes, 4);
        if (!data) return false;
        int32_t count = VM_ReadI32(data);
        if (count < 0) return false;
        // The ids follow the count directly, as values and not as offsets to records.
        const uint8_t* ids = Array(at + kLayerHeaderBytes + 4, static_cast<uint64_t>(count) * 4);
        if (!ids) return false;
        for (int32_t i = 0; i < count; i++) layer->instanceIds.push_back(VM_ReadI32(ids + 4 * i));
        return true;
    }
    case ROOM_LAYER_ASSETS: {
        const uint8_t* data = Bytes(at + kLayerHeaderBytes, 8);
        if (!data) return false;
        // The data is two pointer-list offsets, tiles and then sprites; either may be 0, which
        // leaves that list empty.
        if (!ReadTileList(VM_ReadU32(data), &layer->tiles)) return false;
        std::vector<const uint8_t*> records;
        if (!ReadRecords(VM_ReadU32(data + 4), kSpriteRecordBytes, &records)) return false;
        for (const uint8_t* record : records) {
            if (!record) continue;
            LayerSpriteRecord sprite;
            if (!ReadName(VM_ReadU32(record), &sprite.name)) return false;
            sprite.sprite = VM_ReadI32(record + 4);
            sprite.x = static_cast<float>(VM_ReadI32(record + 8));
            sprite.y = static_cast<float>(VM_ReadI32(record + 12));
            sprite.xscale = F32(record + 16);
            sprite.yscale = F32(record + 20);
            uint32_t colourWord = VM_ReadU32(record + 24);
            sprite.blend = static_cast<int32_t>(colourWord & 0xFFFFFF);
            sprite.alpha = static_cast<float>(static_cast<double>(colourWord >> 24) / 255.0);
            sprite.imageSpeed = F32(record + 28);
            sprite.imageIndex = F32(record + 32);
            sprite.angle = F32(record + 36);
            layer->sprites.push_back(sprite);
        }
        return true;
    }
    case ROOM_LAYER_TILEMAP: {
        const uint8_t* data = Bytes(at + kLayerHeaderBytes, 12);
        if (!data) return false;
        layer->tileSet = VM_ReadI32(data);
        layer->cellsWide = VM_ReadI32(data + 4);
        layer->cellsHigh = VM_ReadI32(data + 8);
        // The signs are tested before the casts because two negative sizes could pass as a small
        // grid: -1 by -1 cast to 64 bits multiplies to 1, which asks for only 4 bytes. With both
        // at zero or above, the product times 4 always fits in 64 bits.
        if (layer->cellsWide < 0 || layer->cellsHigh < 0) return false;
        uint64_t bytes = static_cast<uint64_t>(layer->cellsWide) * static_cast<uint64_t>(layer->cellsHigh) * 4;
        const uint8_t* cells = Array(at + kLayerHeaderBytes + 12, bytes);
        if (!cells) return false;
        layer->cells.resize(static_cast<size_t>(bytes / 4));
        for (size_t i = 0; i < layer->cells.size(); i++) layer->cells[i] = VM_ReadU32(cells + 4 * i);
        return true;
    }
    default:
        return true;  // a layer of an unknown type holds no elements
    }
}

bool ReadLayers(uint32_t offset, std::vector<RoomLayerData>* layers) {
    // Plain offsets are read here instead of records, because ReadLayerData needs the file
    // position to find the data behind the header. Layers are appended in file order, and those
    // before a damaged one stay in the output.
    std::vector<uint32_t> offsets;
    if (!ReadPointerList(offset, &offsets)) return false;
    for (uint32_t at : offsets) {
        if (at == 0) continue;
        const uint8_t* record = Bytes(at, kLayerHeaderBytes);
        if (!record) return false;
        RoomLayerData layer;
        if (!ReadName(VM_ReadU32(record), &layer.name)) return false;
        layer.id = VM_ReadI32(record + 4);
        layer.type = VM_ReadI32(record + 8);
        // The stored depth is moved up by one and spread by 100: 0 becomes 100, -1 becomes 0 and 5
        // becomes 600. The sum is done in 64 bits so that it cannot overflow before the range
        // test; 21474835 still fits, while 21474836 gives 2147483700 and is refused.
        int64_t depth = 100 * (static_cast<int64_t>(VM_ReadI32(record + 12)) + 1);
        if (depth < INT32_MIN || depth > INT32_MAX) return false;
        layer.depth = static_cast<int32_t>(depth);
        layer.x = F32(record + 16);
        layer.y = F32(record + 20);
        layer.hspeed = F32(record + 24);
        layer.vspeed = F32(record + 28);
        layer.visible = Flag(record + 32);
        if (!ReadLayerData(at, &layer)) return false;
        layers->push_back(std::move(layer));
    }
    return true;
}

// Returns false so that a caller can report and fail in one statement.
bool Damaged(const char* what, uint32_t entryOffset) {
    GameFile_Damaged("the room at file offset %u has %s", entryOffset, what);
    return false;
}

}  // namespace

bool CRoom::LoadFromChunk(uint32_t entryOffset) {
    // The lists below are appended to, so the room has to be empty first. On failure the room
    // stays partly filled and the caller gets false.
    Clear();
    // Kept so that checks made after loading, such as Room_CheckInstanceObjects, can still say
    // which entry is damaged.
    this->entryOffset = entryOffset;
    const uint8_t* entry = Bytes(entryOffset, kEntryBytes);
    if (!entry) return Damaged("no room for its fields", entryOffset);
    hasDefinitions = true;
    std::string text;
    if (!ReadText(VM_ReadU32(entry), &text)) return Damaged("a name outside the file", entryOffset);
    SetName(text.c_str());
    const char* chars = nullptr;
    if (!GameFile_Text(VM_ReadU32(entry + 0x04), &chars)) return Damaged("a caption outside the file", entryOffset);
    // The pointer tells a caption that is absent from one that is empty; caption itself holds an
    // empty string in both cases.
    hasCaption = chars != nullptr;
    caption = chars ? chars : "";
    width = VM_ReadI32(entry + 0x08);
    height = VM_ReadI32(entry + 0x0C);
    speed = VM_ReadI32(entry + 0x10);
    // The speed as the file gives it, held apart from speed; CopyFrom carries the two over
    // separately.
    definitionSpeed = speed;
    persistent = Flag(entry + 0x14);
    colour = VM_ReadU32(entry + 0x18);
    showColour = Flag(entry + 0x1C);

    // A creation code names an entry of the code chunk, or -1 for none; one the chunk does not hold has no
    // bytecode and runs nothing.
    bool compiled = g_Script.loaded.codePresent;
    if (compiled) {
        int32_t code = VM_ReadI32(entry + 0x20);
        creationCodeText.clear();
        // Code_AddCCode turns the file's number into an index, and the room keeps the code object
        // found under it.
        creationCode = code != -1 ? Code_GetCCode(Code_AddCCode(code, 0)) : nullptr;
    }

    uint16_t flags = VM_ReadU16(entry + 0x24);
    viewsEnabled = (flags & 1) != 0;
    clearWithWindowColour = (flags & 2) != 0;
    // This bit works the other way round from the two above: when set, it turns clearing off.
    // Flags of 3 give views on, window colour on and display clearing on; flags of 5 give views on
    // and the other two off.
    clearDisplay = (flags & 4) == 0;
    int16_t entryVersion = static_cast<int16_t>(VM_ReadU16(entry + 0x26));

    physicsWorldFlag = false;
    // The version comes from the general header, so Room_LoadOrder must run before rooms are
    // loaded, or the physics fields are judged by an old value.
    if (g_World.room.formatVersion >= 6) {
        physicsWorldFlag = Flag(entry + 0x38);
        // Gravity is stored as floats but held as integers, so a fraction does not reach the
        // physics world made below.
        gravityX = Crt_DoubleToInt32(static_cast<double>(F32(entry + 0x4C)));
        gravityY = Crt_DoubleToInt32(static_cast<double>(F32(entry + 0x50)));
        pixelsToMetres = F32(entry + 0x54);
    }
    if (physicsWorldFlag) {
        // Made only now because it needs both the scale and the room speed read above.
        physicsWorld = new CPhysicsWorld(pixelsToMetres, speed);
        physicsWorld->SetGravity(static_cast<float>(gravityX), static_cast<float>(gravityY));
    }

    std::vector<const uint8_t*> records;
    if (!ReadRecords(VM_ReadU32(entry + 0x28), kBackgroundRecordBytes, &records)) {
        return Damaged("a background list outside the file", entryOffset);
    }
    // Must come before the loop, which indexes a fixed array of 8 by list position. Null entries
    // count towards the limit because they take up a slot.
    if (records.size() > kSlotCount) return Damaged("more than 8 backgrounds", entryOffset);
    for (size_t i = 0; i < records.size(); i++) {
        const uint8_t* r = records[i];
        if (!r) continue;
        RoomBackground& background = backgrounds[i];
        background.visible = Flag(r);
        background.foreground = Flag(r + 4);
        background.index = VM_ReadI32(r + 8);
        background.x = static_cast<float>(VM_ReadI32(r + 12));
        background.y = static_cast<float>(VM_ReadI32(r + 16));
        background.tileHorizontal = Flag(r + 20);
        background.tileVertical = Flag(r + 24);
        background.hspeed = static_cast<float>(VM_ReadI32(r + 28));
        background.vspeed = static_cast<float>(VM_ReadI32(r + 32));
        background.blend = 0xFFFFFF;
        background.alpha = 1.0f;
        // The scales need the background's size, which backgrounds bring later.
        if (Flag(r + 36)) stretchedBackgrounds |= static_cast<uint8_t>(1u << i);
    }

    if (!ReadRecords(VM_ReadU32(entry + 0x2C), kViewRecordBytes, &records)) {
        return Damaged("a view list outside the file", entryOffset);
    }
    if (records.size() > kSlotCount) return Damaged("more than 8 views", entryOffset);
    // Views and ports beyond what the device draws (a damaged room) are held to it: a view region billions of
    // pixels across would keep the drawing of one frame, tiling its backgrounds, busy for minutes.
    // Every device takes at least 1024 a side: only a value beyond that asks the device for its own limit.
    constexpr int32_t kLeastDeviceSide = 1024;
    // -1 means the device has not been asked yet. The first value beyond 1024 fetches the limit,
    // and later values of this room reuse it.
    int32_t side = -1;
    // With a device limit of 16384, a width of 3000 stays 3000, 2000000000 becomes 16384 and
    // -50000 becomes -16384.
    auto held = [&side](int32_t value) {
        if (value >= -kLeastDeviceSide && value <= kLeastDeviceSide) return value;
        if (side < 0) side = Graphics_GetDeviceMaxSide();
        return std::clamp(value, -side, side);
    };
    for (size_t i = 0; i < records.size(); i++) {
        const uint8_t* r = records[i];
        if (!r) continue;
        RoomView& view = views[i];
        view.visible = Flag(r);
        view.viewX = static_cast<float>(VM_ReadI32(r + 4));
        view.viewY = static_cast<float>(VM_ReadI32(r + 8));
        view.viewWidth = static_cast<float>(held(VM_ReadI32(r + 12)));
        view.viewHeight = static_cast<float>(held(VM_ReadI32(r + 16)));
        view.portX = held(VM_ReadI32(r + 20));
        view.portY = held(VM_ReadI32(r + 24));
        view.portWidth = held(VM_ReadI32(r + 28));
        view.portHeight = held(VM_ReadI32(r + 32));
        view.borderHorizontal = VM_ReadI32(r + 36);
        view.borderVertical = VM_ReadI32(r + 40);
        view.speedHorizontal = VM_ReadI32(r + 44);
        view.speedVertical = VM_ReadI32(r + 48);
        view.followObject = VM_ReadI32(r + 52);
        // The record has no angle field, so a loaded view starts unrotated.
        view.angle = 0.0f;
    }

    uint32_t instanceList = VM_ReadU32(entry + 0x30);
    if (!ReadRecords(instanceList, kInstanceRecordBytes, &records)) {
        return Damaged("an instance list outside the file", entryOffset);
    }
    // Set by the list having entries, even null ones. CopyFrom copies and creates instances only
    // when this is set.
    instanceMarker = !records.empty();
    for (const uint8_t* r : records) {
        if (!r) continue;
        InstanceDefinition definition;
        definition.x = VM_ReadI32(r);
        definition.y = VM_ReadI32(r + 4);
        definition.objectIndex = VM_ReadI32(r + 8);
        definition.id = VM_ReadI32(r + 12);
        int32_t code = VM_ReadI32(r + 16);
        definition.scaleX = F32(r + 20);
        definition.scaleY = F32(r + 24);
        definition.colour = VM_ReadU32(r + 28);
        definition.angle = F32(r + 32);
        // A negative id fails the whole room; NewInstance likewise takes a negative id to mean
        // that none was available.
        if (definition.id < 0) return Damaged("an instance with a negative id", entryOffset);
        // Definitions keep the code's index, with -1 for none, where the room keeps a pointer.
        // CopyFrom looks the code up when it creates the instance.
        definition.creationCode = compiled && code != -1 ? Code_AddCCode(code, 0) : -1;
        instanceDefinitions.push_back(definition);
    }

    uint32_t tileList = VM_ReadU32(entry + 0x34);
    if (!ReadTileList(tileList, &tileDefinitions)) return Damaged("a tile list outside the file", entryOffset);
    // Unlike instanceMarker, this follows the offset alone, so a list that is present but empty
    // still sets it.
    tileMarker = tileList != 0;

    if (entryVersion >= 2) {
        // The layer offset is a further word just behind the fixed entry, outside the range
        // checked at the start, so it needs its own check. Entries below version 2 do not have it
        // read.
        const uint8_t* layerField = Bytes(entryOffset + kEntryBytes, 4);
        if (!layerField || !ReadLayers(VM_ReadU32(layerField), &layerData)) {
            return Damaged("a layer outside the file", entryOffset);
        }
        Layer_BuildFromRoomData(this);
    }
    return true;
}

bool Room_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    WorldRoomState& list = g_World.room;
    if (length < 4) {
        GameFile_Damaged("the ROOM chunk is too short");
        return false;
    }
    uint32_t count = VM_ReadU32(body);
    // The length test above keeps length - 4 from wrapping. Three rooms need 12 bytes of offsets,
    // so a length of at least 16.
    if (static_cast<uint64_t>(count) * 4 > length - 4) {
        GameFile_Damaged("the ROOM chunk lists %u rooms but holds fewer", count);
        return false;
    }
    for (CRoom* room : list.rooms) delete room;
    // Slots start as null, and the passes over the rooms below skip null, so a load that ends
    // early leaves a list they can still walk.
    list.rooms.assign(count, nullptr);
    list.names.assign(count, std::string());
    return ChunkEntries_Each(body + 4, count, [&](uint32_t i, uint32_t offset) {
        auto* room = new CRoom();
        // The room goes into the list before it is read, so the list owns it even when reading
        // fails and the next load deletes it.
        list.rooms[i] = room;
        if (!room->LoadFromChunk(offset)) return false;
        room->roomIndex = static_cast<int32_t>(i);
        // Names run parallel to the rooms, with the same index in both.
        list.names[i] = room->name;
        return true;
    });
}

// A separate pass because it can run only once the objects are loaded. Negative object indexes are
// let through, since CopyFrom skips those definitions; the first missing object ends the check.
bool Room_CheckInstanceObjects() {
    for (const CRoom* room : g_World.room.rooms) {
        if (!room) continue;
        for (const InstanceDefinition& definition : room->instanceDefinitions) {
            if (definition.objectIndex < 0 || Object_Exists(definition.objectIndex)) continue;
            char what[96];
            snprintf(what, sizeof what, "an instance of object %d, which the game does not hold", definition.objectIndex);
            return Damaged(what, room->entryOffset);
        }
    }
    return true;
}

// Finishes what LoadFromChunk noted in stretchedBackgrounds, and must run after the backgrounds
// are loaded. A room 640 wide with a background 256 wide gets an xscale of 2.5.
void Room_StretchBackgrounds() {
    for (CRoom* room : g_World.room.rooms) {
        if (!room) continue;
        for (int32_t i = 0; i < kSlotCount; i++) {
            if (!(room->stretchedBackgrounds & (1u << i))) continue;
            RoomBackground& slot = room->backgrounds[i];
            const CBackground* background = Background_Data(slot.index);
            // A slot whose background does not exist keeps its scales.
            if (!background) continue;
            // Guards the division; a side of zero leaves that scale unchanged.
            if (background->width > 0)
                slot.xscale = static_cast<float>(static_cast<double>(room->width) / background->width);
            if (background->height > 0)
                slot.yscale = static_cast<float>(static_cast<double>(room->height) / background->height);
        }
    }
}

bool Room_LoadOrder(const uint8_t* body, uint32_t length) {
    WorldRoomState& list = g_World.room;
    // Cleared before any check, so a failed read leaves an empty order and not the previous one.
    list.order.clear();
    if (length < 2) {
        GameFile_Damaged("the general header is too short for its room order");
        return false;
    }
    uint8_t version = body[1];
    // Stored before the order is checked, because LoadFromChunk uses it to decide whether a room
    // has physics fields.
    list.formatVersion = version;
    // The order sits further into the header in later versions: version 7 reads it at 0x24, 8 and
    // 9 at 0x64, 13 at 0x7C, and 14 or above at 0x80.
    uint32_t at = version < 8 ? 0x24 : version < 10 ? 0x64 : version == 10 ? 0x68 : version == 11 ? 0x70
                : version == 12 ? 0x78 : version == 13 ? 0x7C : 0x80;
    // Also keeps the subtraction below from wrapping. At 0x80 the header needs 132 bytes to hold
    // the count, and an order of 5 rooms needs 20 more, 152 in all.
    if (length < at + 4) {
        GameFile_Damaged("the general header of version %d has no room order", version);
        return false;
    }
    uint32_t count = VM_ReadU32(body + at);
    if (static_cast<uint64_t>(count) * 4 > length - at - 4) {
        GameFile_Damaged("the room order lists %u rooms but the general header holds fewer", count);
        return false;
    }
    list.order.resize(count);
    for (uint32_t i = 0; i < count; i++) list.order[i] = VM_ReadI32(body + at + 4 + 4 * i);
    return true;
}
