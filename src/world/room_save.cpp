// A room's state in a saved game: its settings, background and view slots, live tiles and instances,
// written field by field and read back into a fresh room. A damaged record is refused whole: nothing
// is stored until every field and instance has been read.
//
// The entered room's instances go on layers of their depths.
#include <climits>
#include <cmath>
#include <vector>

#include "platform/memory.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/runtime_error.h"
#include "script/save_record.h"
#include "world/instance_save.h"
#include "world/layer.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

// Turns a room into a flat run of numbers and strings and back again. CRoom::WriteSave and
// CRoom::ReadSave drive paired helpers, and since the calls name no field, both halves of a pair
// must keep the same order and types. Plain fields go through a SaveWriter or SaveReader while
// instance records use the same sink or source directly, so the two take turns on one stream.
// ReadSave gathers everything in locals before filling the room, and its enter flag decides
// whether instances are also registered with their objects, the id map and the layers.
constexpr int32_t kSlots = 8;

// Toward zero; NaN and values past the range give the nearest representable end (NaN 0).
int32_t Truncate(float value) {
    // NaN fails both comparisons below, so without this test it would reach the cast, which is
    // undefined for it.
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0f) return INT32_MIN;
    // INT32_MAX has no exact float, so the test is against 2147483648, one past it. What remains
    // fits the cast, which drops the fraction: 3.9 gives 3 and -3.9 gives -3.
    if (value >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(value);
}

void WriteBool(SaveWriter& w, bool value) { w.WriteS32(value ? 1 : 0); }

// Any non-zero number counts as true, although WriteBool writes only 0 and 1.
bool ReadBool(SaveReader& r, bool* value) {
    int32_t v = 0;
    const bool ok = r.ReadS32(&v);
    *value = v != 0;
    return ok;
}

// A text the reader made, as a string; false when the data ended first.
bool ReadText(SaveReader& r, std::string* text) {
    char* read = r.ReadString();
    if (!read) return false;
    *text = read;
    // The string holds its own copy by now; the block from ReadString is the caller's to free.
    CL_FREE(read);
    return true;
}

void WriteBackground(SaveWriter& w, const RoomBackground& b) {
    WriteBool(w, b.visible);
    WriteBool(w, b.foreground);
    w.WriteS32(b.index);
    w.WriteF32(b.x);
    w.WriteF32(b.y);
    WriteBool(w, b.tileHorizontal);
    WriteBool(w, b.tileVertical);
    w.WriteF32(b.hspeed);
    w.WriteF32(b.vspeed);
    w.WriteF32(b.xscale);
    w.WriteF32(b.yscale);
    w.WriteS32(b.blend);
    w.WriteF32(b.alpha);
}

bool ReadBackground(SaveReader& r, RoomBackground* b) {
    // The single results are ignored here and in the view and tile readers. The Failed() test at
    // the end answers for all of them, so it depends on the reader remembering an earlier failure.
    ReadBool(r, &b->visible);
    ReadBool(r, &b->foreground);
    r.ReadS32(&b->index);
    r.ReadF32(&b->x);
    r.ReadF32(&b->y);
    ReadBool(r, &b->tileHorizontal);
    ReadBool(r, &b->tileVertical);
    r.ReadF32(&b->hspeed);
    r.ReadF32(&b->vspeed);
    r.ReadF32(&b->xscale);
    r.ReadF32(&b->yscale);
    r.ReadS32(&b->blend);
    r.ReadF32(&b->alpha);
    return !r.Failed();
}

// The view rectangle goes in whole pixels.
void WriteView(SaveWriter& w, const RoomView& v) {
    WriteBool(w, v.visible);
    for (float field : {v.viewX, v.viewY, v.viewWidth, v.viewHeight}) w.WriteS32(Truncate(field));
    for (int32_t field : {v.portX, v.portY, v.portWidth, v.portHeight}) w.WriteS32(field);
    w.WriteF32(v.angle);
    for (int32_t field : {v.borderHorizontal, v.borderVertical, v.speedHorizontal, v.speedVertical, v.followObject,
                          v.surfaceId})
        w.WriteS32(field);
}

bool ReadView(SaveReader& r, RoomView* v) {
    ReadBool(r, &v->visible);
    for (float* field : {&v->viewX, &v->viewY, &v->viewWidth, &v->viewHeight}) {
        // WriteView dropped the fraction, so a view at 12.75 was saved as 12 and returns as 12.0.
        int32_t whole = 0;
        r.ReadS32(&whole);
        *field = static_cast<float>(whole);
    }
    for (int32_t* field : {&v->portX, &v->portY, &v->portWidth, &v->portHeight}) r.ReadS32(field);
    r.ReadF32(&v->angle);
    for (int32_t* field : {&v->borderHorizontal, &v->borderVertical, &v->speedHorizontal, &v->speedVertical,
                           &v->followObject, &v->surfaceId})
        r.ReadS32(field);
    return !r.Failed();
}

void WriteTile(SaveWriter& w, const RoomTile& t) {
    w.WriteF32(t.x);
    w.WriteF32(t.y);
    for (int32_t field : {t.background, t.left, t.top, t.width, t.height}) w.WriteS32(field);
    w.WriteF32(t.depth);
    w.WriteS32(t.id);
    w.WriteF32(t.xscale);
    w.WriteF32(t.yscale);
    // The colour travels as a signed number with the same bits: 0xFFFFFFFF is written as -1, and
    // ReadTile casts it back to 0xFFFFFFFF.
    w.WriteS32(static_cast<int32_t>(t.blend));
    w.WriteF32(t.alpha);
    WriteBool(w, t.visible);
}

bool ReadTile(SaveReader& r, RoomTile* t) {
    r.ReadF32(&t->x);
    r.ReadF32(&t->y);
    for (int32_t* field : {&t->background, &t->left, &t->top, &t->width, &t->height}) r.ReadS32(field);
    r.ReadF32(&t->depth);
    r.ReadS32(&t->id);
    r.ReadF32(&t->xscale);
    r.ReadF32(&t->yscale);
    int32_t blend = 0;
    r.ReadS32(&blend);
    t->blend = static_cast<uint32_t>(blend);
    r.ReadF32(&t->alpha);
    ReadBool(r, &t->visible);
    return !r.Failed();
}

void WriteInstances(SaveWriter& w, IByteSink* sink, const InstanceList& list) {
    // The count must equal the number of linked instances, because ReadInstances takes exactly
    // that many records and then treats what follows as the next field.
    w.WriteS32(list.count);
    for (CInstance* instance = list.head; instance; instance = instance->next) Instance_Serialise(instance, sink);
}

// Reads a count and that many instance records into blank instances that belong to nothing yet.
bool ReadInstances(SaveReader& r, IByteSource* source, std::vector<CInstance*>* out) {
    int32_t count = 0;
    if (!r.ReadS32(&count) || count < 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto* instance = new CInstance(0.0f, 0.0f, 0, -1, false);
        // Listed before its record is read, so that an instance whose reading fails is still in
        // the list ReadSave deletes.
        out->push_back(instance);
        if (!Instance_Deserialise(instance, source, false)) return false;
    }
    return true;
}

}  // namespace

void CRoom::WriteSave(IByteSink* sink) {
    // Rooms with a physics world are reported before anything is written.
    if (physicsWorld) Code_ShowError("ERROR: game_save unavailable for rooms using physics", true);
    SaveWriter w(sink);
    // From here on the order is the record's format: a field added or moved here needs the same
    // change in ReadSave.
    w.WriteString(caption.c_str());
    w.WriteS32(width);
    w.WriteS32(height);
    w.WriteS32(speed);
    WriteBool(w, persistent);
    w.WriteU32(colour);
    WriteBool(w, showColour);
    w.WriteString(creationCodeText.c_str());
    for (const RoomBackground& background : backgrounds) WriteBackground(w, background);
    WriteBool(w, viewsEnabled);
    for (const RoomView& view : views) WriteView(w, view);
    w.WriteS32(static_cast<int32_t>(tiles.size()));
    for (const RoomTile& tile : tiles) WriteTile(w, tile);
    // Active instances come first; ReadSave tells the two lists apart only by this order.
    WriteInstances(w, sink, activeInstances);
    WriteInstances(w, sink, deactivatedInstances);
}

// Expects a room whose instance lists are empty, since instances are added to the lists without
// clearing them. With enter false the instances are only linked into the room.
bool CRoom::ReadSave(IByteSource* source, bool enter) {
    SaveReader r(source);
    std::string readCaption, readCode;
    int32_t readWidth = 0, readHeight = 0, readSpeed = 0;
    bool readPersistent = false, readShowColour = false, readViewsEnabled = false;
    uint32_t readColour = 0;
    RoomBackground readBackgrounds[kSlots];
    RoomView readViews[kSlots];
    std::vector<RoomTile> readTiles;
    std::vector<CInstance*> active, deactivated;

    // The chain stops at the first failed read, and ok then keeps every later loop from running.
    bool ok = ReadText(r, &readCaption) && r.ReadS32(&readWidth) && r.ReadS32(&readHeight) && r.ReadS32(&readSpeed) &&
              ReadBool(r, &readPersistent) && r.ReadU32(&readColour) && ReadBool(r, &readShowColour) &&
              ReadText(r, &readCode);
    for (int32_t i = 0; ok && i < kSlots; ++i) ok = ReadBackground(r, &readBackgrounds[i]);
    ok = ok && ReadBool(r, &readViewsEnabled);
    for (int32_t i = 0; ok && i < kSlots; ++i) ok = ReadView(r, &readViews[i]);
    int32_t tileCount = 0;
    ok = ok && r.ReadS32(&tileCount) && tileCount >= 0;
    // The count comes from the file: tiles are added as they are read, never reserved ahead.
    for (int32_t i = 0; ok && i < tileCount; ++i) {
        RoomTile tile;
        ok = ReadTile(r, &tile);
        if (ok) readTiles.push_back(tile);
    }
    ok = ok && ReadInstances(r, source, &active) && ReadInstances(r, source, &deactivated);
    // Until now the instances belong only to these two vectors, so they are deleted here; the room
    // itself is still untouched.
    if (!ok) {
        for (CInstance* instance : active) delete instance;
        for (CInstance* instance : deactivated) delete instance;
        return false;
    }

    caption = readCaption;
    // Not part of the record but derived from it: an empty caption counts as none.
    hasCaption = !caption.empty();
    width = readWidth;
    height = readHeight;
    speed = readSpeed;
    persistent = readPersistent;
    colour = readColour;
    showColour = readShowColour;
    creationCodeText = readCode;
    for (int32_t i = 0; i < kSlots; ++i) backgrounds[i] = readBackgrounds[i];
    viewsEnabled = readViewsEnabled;
    for (int32_t i = 0; i < kSlots; ++i) views[i] = readViews[i];
    // The saved ids come back as they were; the tile counter does not move.
    tiles = std::move(readTiles);
    // Points at the last tile, so 5 tiles give 4, and -1 stands for no tiles.
    tileLookupHint = tiles.empty() ? -1 : static_cast<int32_t>(tiles.size()) - 1;
    for (CInstance* instance : active) {
        // Inserting in saved order keeps instances of equal depth in the order they had.
        InstanceList_InsertByDepth(&activeInstances, instance);
        // A room that is not being entered stays out of the shared tables; World_StartRoom adds
        // its active instances to the object lists and the id map when play returns there.
        if (!enter) continue;
        if (instance->object) instance->object->AddInstance(instance);
        InstanceIdMap_Add(instance);
        Layer_AddInstance(this, instance);
    }
    for (CInstance* instance : deactivated) {
        // Deactivated instances can be found by id in an entered room, but they do not join their
        // object's instance list.
        InstanceList_Append(&deactivatedInstances, instance);
        if (!enter) continue;
        InstanceIdMap_Add(instance);
        Layer_AddInstance(this, instance);
    }
    return true;
}
