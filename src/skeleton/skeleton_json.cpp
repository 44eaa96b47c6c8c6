// The skeleton JSON reader. Lookups of keys ignore case; names compared as values are exact. Every
// index the text gives (bones, slots, triangles, skinned vertices' bones, deform offsets, draw order
// offsets) is checked here, so posing and drawing never index outside what they were given.
#include "skeleton/skeleton_json.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/memory.h"
#include "skeleton/animation.h"
#include "skeleton/json_tree.h"

namespace {

// Longest error message kept, in characters. Names from the text go into messages, so their length
// is otherwise unbounded.
constexpr size_t kMaxError = 255;

// A failure while reading: the message is set on the reader and the read unwinds.
struct ReadFailure {};

// Holds the state of one read. The sections are read in a fixed order into m_data, later ones
// finding earlier ones by name. A failure throws ReadFailure, which Read catches for each
// animation and SkeletonJson_ReadSkeletonData catches for everything else.
class Reader {
public:
    explicit Reader(SkeletonJson* json) : m_json(json), m_scale(json->scale) {}

    // Being noreturn, it lets callers go on after a failed check without a return of their own;
    // the pointer they tested is known to be good on the next line.
    [[noreturn]] void Fail(const char* prefix, const std::string& what) {
        SetError(prefix, what);
        throw ReadFailure{};
    }
    // Sets the message without throwing, for the two entry points that report an error outside any
    // try block.
    void SetError(const char* prefix, const std::string& what) {
        std::string message = prefix;
        message += what;
        if (message.size() > kMaxError) message.resize(kMaxError);
        m_json->error = message;
    }

    SkeletonData* Read(const Json* root);

private:
    void ReadBones(const Json* root);
    void ReadIk(const Json* root);
    void ReadSlots(const Json* root);
    void ReadSkins(const Json* root);
    Attachment* ReadAttachment(const Json* map, Skin* skin, int32_t slotIndex, const char* key);
    void ReadEvents(const Json* root);
    void ReadAnimation(const Json* map);

    SkeletonJson* m_json;
    float m_scale;
    // Not owned: Read holds the data in a unique_ptr, so a throw frees whatever was read up to
    // then.
    SkeletonData* m_data = nullptr;
};

// A missing name ends the read with a message such as "Invalid bone: (no name)", so the result is
// never null.
const char* NameOf(const Json* node, const char* key, Reader& reader, const char* what) {
    const char* name = Json_GetString(node, key, nullptr);
    if (!name) reader.Fail(what, "(no name)");
    return name;
}

// Fails when the member is missing or is not an array. An empty array passes, so a caller that
// needs elements must check for them, as ReadBones does.
const Json* RequireArray(const Json* node, const char* key, Reader& reader, const char* what) {
    const Json* item = Json_GetItem(node, key);
    if (!item || item->type != kJsonArray) reader.Fail(what, key);
    return item;
}

// Two hex digits of either case to 0..255, or -1 when one of them is not a digit: "7f" gives 7 *
// 16 + 15 = 127. It reads two characters unconditionally, so the caller has to check the length
// first.
int HexPair(const char* s) {
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const int hi = digit(s[0]), lo = digit(s[1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// rrggbbaa; any other length gives -1 for every channel, a pair that is not hex -1 for its channel.
void ReadColour(const char* text, float rgba[4]) {
    if (!text || std::strlen(text) != 8) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = -1;
        return;
    }
    for (int k = 0; k < 4; ++k) {
        const int v = HexPair(text + 2 * k);
        // Channels are scaled to 0..1: "ff8000ff" gives 1, 128 / 255 or about 0.502, 0 and 1.
        rgba[k] = v < 0 ? -1 : static_cast<float>(v) / 255.0f;
    }
}

// A slot's or attachment's "color" member into its r, g, b and a; without one they keep their values.
template <typename T>
void ReadTint(const Json* map, T* into) {
    const Json* c = Json_GetItem(map, "color");
    if (!c) return;
    float v[4];
    // A colour that is present but not text is passed as null and so gives -1 in every channel,
    // unlike a missing one.
    ReadColour(c->hasString ? c->valueString.c_str() : nullptr, v);
    into->r = v[0];
    into->g = v[1];
    into->b = v[2];
    into->a = v[3];
}

// Gives the stretch from this key to the next its curve. Neither a missing curve nor one of
// another form is an error; the timeline then keeps what it was built with.
void ReadCurve(CurveTimeline* timeline, int32_t key, const Json* frame) {
    // The last key has no curve block: a curve there has nowhere to go.
    if (key >= timeline->KeyCount() - 1) return;
    const Json* curve = Json_GetItem(frame, "curve");
    if (!curve) return;
    if (curve->type == kJsonString && curve->valueString == "stepped") {
        timeline->SetStepped(key);
    } else if (curve->type == kJsonArray && curve->size >= 4) {
        // The size test above ensures that four steps along the list do not run off its end;
        // further numbers are ignored.
        const Json* c = curve->child;
        float v[4];
        for (float& f : v) {
            f = c->valueFloat;
            c = c->next;
        }
        timeline->SetCurve(key, v[0], v[1], v[2], v[3]);
    }
}

// The array must not be null, so callers get it through RequireArray. They pass a scale of 1 where
// the numbers are not all lengths, as with texture coordinates.
std::vector<float> FloatArray(const Json* array, float scale) {
    std::vector<float> out;
    out.reserve(static_cast<size_t>(array->size));
    for (const Json* c : JsonChildren(array)) out.push_back(c->valueFloat * scale);
    return out;
}

std::vector<int32_t> IntArray(const Json* array) {
    std::vector<int32_t> out;
    out.reserve(static_cast<size_t>(array->size));
    for (const Json* c : JsonChildren(array)) out.push_back(c->valueInt);
    return out;
}

// What plain and skinned meshes read alike after their vertices: tint, hull, edges and size.
void ReadMeshLook(const Json* map, MeshShape* mesh, float scale) {
    ReadTint(map, mesh);
    mesh->hullLength = Json_GetInt(map, "hull", 0);
    // Edges that are missing or not an array are simply left out, whereas triangles and vertices
    // go through RequireArray and fail.
    if (const Json* edges = Json_GetItem(map, "edges"); edges && edges->type == kJsonArray) {
        mesh->edges = IntArray(edges);
    }
    mesh->width = Json_GetFloat(map, "width", 32) * scale;
    mesh->height = Json_GetFloat(map, "height", 32) * scale;
}

// Checks that the indices form whole triangles and stay below the vertex count, which is in
// vertices and not in floats: a mesh of 8 floats has 4 vertices and allows 0 to 3. Negative values
// are tested before the cast, which would turn them into huge ones.
void CheckTriangles(const std::vector<int32_t>& triangles, size_t vertexCount, Reader& reader, const char* name) {
    if (triangles.size() % 3 != 0) reader.Fail("Invalid mesh triangles: ", name);
    for (int32_t t : triangles) {
        if (t < 0 || static_cast<size_t>(t) >= vertexCount) reader.Fail("Invalid mesh triangles: ", name);
    }
}

// The order of the sections matters. Constraints and slots name bones, skins name slots, skinned
// meshes check their indices against the bone count, and animations refer to all of these and to
// events. A failure before the animations discards the whole skeleton.
SkeletonData* Reader::Read(const Json* root) {
    auto data = std::make_unique<SkeletonData>();
    m_data = data.get();
    if (const Json* skeleton = Json_GetItem(root, "skeleton")) {
        if (const char* hash = Json_GetString(skeleton, "hash", nullptr)) data->hash = hash;
        if (const char* version = Json_GetString(skeleton, "spine", nullptr)) data->version = version;
        data->width = Json_GetFloat(skeleton, "width", 0);
        data->height = Json_GetFloat(skeleton, "height", 0);
    }
    ReadBones(root);
    ReadIk(root);
    ReadSlots(root);
    ReadSkins(root);
    ReadEvents(root);
    for (const Json* a : JsonChildren(Json_GetItem(root, "animations"))) {
        // Each animation has its own try, so a bad one does not stop those after it. Data can
        // therefore be returned together with an error text, and only a null result means that the
        // read failed.
        try {
            ReadAnimation(a);
        } catch (const ReadFailure&) {
            // The animation was left out; its error text stays on the reader.
        }
    }
    return data.release();
}

// Bones are appended in the order of the text, and that order gives the bone indices used
// elsewhere.
void Reader::ReadBones(const Json* root) {
    const Json* bones = RequireArray(root, "bones", *this, "Invalid skeleton JSON: missing ");
    if (!bones->child) Fail("Invalid skeleton JSON: ", "no bones");
    for (const Json* b : JsonChildren(bones)) {
        BoneData* parent = nullptr;
        if (const char* parentName = Json_GetString(b, "parent", nullptr)) {
            // Only bones already read are searched, so a parent must come before its children. A
            // bone that names itself or a later one fails, which also rules out cycles.
            parent = SkeletonData_FindBone(m_data, parentName);
            if (!parent) Fail("Parent bone not found: ", parentName);
        }
        auto bone = std::make_unique<BoneData>();
        bone->name = NameOf(b, "name", *this, "Invalid bone: ");
        bone->parent = parent;
        // Lengths and positions take the reader's scale; angles and scale factors do not.
        bone->length = Json_GetFloat(b, "length", 0) * m_scale;
        bone->x = Json_GetFloat(b, "x", 0) * m_scale;
        bone->y = Json_GetFloat(b, "y", 0) * m_scale;
        bone->rotation = Json_GetFloat(b, "rotation", 0);
        bone->scaleX = Json_GetFloat(b, "scaleX", 1);
        bone->scaleY = Json_GetFloat(b, "scaleY", 1);
        bone->inheritScale = Json_GetInt(b, "inheritScale", 1);
        bone->inheritRotation = Json_GetInt(b, "inheritRotation", 1);
        bone->flipX = Json_GetInt(b, "flipX", 0) != 0;
        bone->flipY = Json_GetInt(b, "flipY", 0) != 0;
        m_data->bones.push_back(std::move(bone));
    }
}

// Resolves the constrained bones and the target to pointers into the bone list, so it has to
// follow ReadBones.
void Reader::ReadIk(const Json* root) {
    for (const Json* c : JsonChildren(Json_GetItem(root, "ik"))) {
        auto data = std::make_unique<IkConstraintData>();
        data->name = NameOf(c, "name", *this, "Invalid IK constraint: ");
        const Json* bones = RequireArray(c, "bones", *this, "Invalid IK constraint: missing ");
        for (const Json* b : JsonChildren(bones)) {
            const char* name = b->hasString ? b->valueString.c_str() : "";
            BoneData* bone = SkeletonData_FindBone(m_data, name);
            if (!bone) Fail("IK bone not found: ", name);
            data->bones.push_back(bone);
        }
        const char* targetName = Json_GetString(c, "target", nullptr);
        data->target = SkeletonData_FindBone(m_data, targetName);
        if (!data->target) Fail("Target bone not found: ", targetName ? targetName : "");
        // A two-bone chain bends its child about the child's parent: the child cannot be a root.
        if (data->bones.size() == 2 && !data->bones[1]->parent) Fail("Invalid IK constraint: ", data->name);
        // Any non-zero value, and a missing one, bends in the positive direction. The animation's
        // constraint keys use the same 1 and -1.
        data->bendDirection = Json_GetInt(c, "bendPositive", 1) ? 1 : -1;
        data->mix = Json_GetFloat(c, "mix", 1);
        m_data->ikConstraints.push_back(std::move(data));
    }
}

// A slot's place in this list is the index that skins, timelines and draw orders use for it.
void Reader::ReadSlots(const Json* root) {
    for (const Json* s : JsonChildren(Json_GetItem(root, "slots"))) {
        const char* boneName = Json_GetString(s, "bone", nullptr);
        BoneData* bone = SkeletonData_FindBone(m_data, boneName);
        if (!bone) Fail("Slot bone not found: ", boneName ? boneName : "");
        auto slot = std::make_unique<SlotData>();
        slot->name = NameOf(s, "name", *this, "Invalid slot: ");
        slot->boneData = bone;
        ReadTint(s, slot.get());
        if (const Json* attachment = Json_GetItem(s, "attachment")) {
            // Only a string counts as a name. For anything else, such as a JSON null,
            // hasAttachmentName is not set. The name is not looked up here, because skins are read
            // later.
            if (attachment->hasString) {
                slot->attachmentName = attachment->valueString;
                slot->hasAttachmentName = true;
            }
        }
        slot->additiveBlending = Json_GetInt(s, "additive", 0);
        m_data->slots.push_back(std::move(slot));
    }
}

// Walks three levels: skin, slot, attachment. The skin is handed to the data before its
// attachments are read, so a failure part of the way through frees it with the rest.
void Reader::ReadSkins(const Json* root) {
    for (const Json* skinMap : JsonChildren(Json_GetItem(root, "skins"))) {
        auto owned = std::make_unique<Skin>();
        Skin* skin = owned.get();
        skin->name = skinMap->name;
        m_data->skins.push_back(std::move(owned));
        if (skin->name == "default") m_data->defaultSkin = skin;
        for (const Json* slotMap : JsonChildren(skinMap)) {
            // An unknown slot name is not an error: its attachments are stored under -1, where the
            // deform timelines of ReadAnimation can still find them.
            const int32_t slotIndex = SkeletonData_FindSlotIndex(m_data, slotMap->name.c_str());
            for (const Json* a : JsonChildren(slotMap)) {
                // Null means that the loader made nothing and gave no error; the entry is skipped.
                if (Attachment* attachment = ReadAttachment(a, skin, slotIndex, a->name.c_str())) {
                    // Stored under the key in the skin, which can differ from the attachment's own
                    // name.
                    Skin_AddAttachment(skin, slotIndex, a->name.c_str(), attachment);
                }
            }
        }
    }
}

// The name falls back to the key and the path to the name. Key "head" with only a path "a/head"
// gives the name "head" and the path "a/head"; with neither member, both are "head".
Attachment* Reader::ReadAttachment(const Json* map, Skin* skin, int32_t, const char* key) {
    const char* name = Json_GetString(map, "name", key);
    if (!name) name = key;
    const char* path = Json_GetString(map, "path", name);
    if (!path) path = name;
    const char* typeText = Json_GetString(map, "type", "region");
    if (!typeText) typeText = "region";
    AttachmentType type;
    if (std::strcmp(typeText, "region") == 0) type = kAttachmentRegion;
    else if (std::strcmp(typeText, "boundingbox") == 0) type = kAttachmentBoundingBox;
    else if (std::strcmp(typeText, "mesh") == 0) type = kAttachmentMesh;
    else if (std::strcmp(typeText, "skinnedmesh") == 0) type = kAttachmentSkinnedMesh;
    else Fail("Unknown attachment type: ", typeText);

    Attachment* made = AttachmentLoader_NewAttachment(m_json->attachmentLoader, skin, type, name, path);
    if (!made) {
        // The loader tells a failure from a refusal by its error text. With a text the read fails;
        // without one this attachment alone is left out.
        if (!m_json->attachmentLoader->error1.empty()) {
            Fail(m_json->attachmentLoader->error1.c_str(), m_json->attachmentLoader->error2);
        }
        return nullptr;
    }
    // Owned from here on, so that the failures below free it.
    std::unique_ptr<Attachment> attachment(made);
    const float scale = m_scale;
    switch (type) {
        case kAttachmentRegion: {
            auto* region = static_cast<RegionAttachment*>(made);
            region->path = path;
            region->x = Json_GetFloat(map, "x", 0) * scale;
            region->y = Json_GetFloat(map, "y", 0) * scale;
            region->scaleX = Json_GetFloat(map, "scaleX", 1);
            region->scaleY = Json_GetFloat(map, "scaleY", 1);
            region->rotation = Json_GetFloat(map, "rotation", 0);
            region->width = Json_GetFloat(map, "width", 32) * scale;
            region->height = Json_GetFloat(map, "height", 32) * scale;
            ReadTint(map, region);
            // Has to come after the position, size, scale and rotation it works from.
            RegionAttachment_UpdateOffset(region);
            break;
        }
        case kAttachmentBoundingBox: {
            auto* box = static_cast<BoundingBoxAttachment*>(made);
            box->vertices = FloatArray(RequireArray(map, "vertices", *this, "Invalid bounding box: missing "), scale);
            // The values are x and y pairs, so an odd count leaves half a corner.
            if (box->vertices.size() % 2 != 0) Fail("Invalid bounding box vertices: ", name);
            break;
        }
        case kAttachmentMesh: {
            auto* mesh = static_cast<MeshAttachment*>(made);
            mesh->path = path;
            mesh->vertices = FloatArray(RequireArray(map, "vertices", *this, "Invalid mesh: missing "), scale);
            mesh->triangles = IntArray(RequireArray(map, "triangles", *this, "Invalid mesh: missing "));
            mesh->regionUVs = FloatArray(RequireArray(map, "uvs", *this, "Invalid mesh: missing "), 1);
            // Each vertex needs one texture coordinate pair, so both lists must have the same even
            // length: 8 values in each for 4 vertices.
            if (mesh->vertices.size() % 2 != 0 || mesh->regionUVs.size() != mesh->vertices.size()) {
                Fail("Invalid mesh vertices: ", name);
            }
            CheckTriangles(mesh->triangles, mesh->vertices.size() / 2, *this, name);
            MeshShape_UpdateUVs(mesh);
            ReadMeshLook(map, mesh, scale);
            break;
        }
        case kAttachmentSkinnedMesh: {
            auto* mesh = static_cast<SkinnedMeshAttachment*>(made);
            mesh->path = path;
            mesh->regionUVs = FloatArray(RequireArray(map, "uvs", *this, "Invalid mesh: missing "), 1);
            const Json* vertices = RequireArray(map, "vertices", *this, "Invalid mesh: missing ");
            // Read unscaled, because this one list mixes bone counts and indices with coordinates
            // and weights. The scale is applied below to the coordinates only.
            const std::vector<float> flat = FloatArray(vertices, 1);
            const size_t boneCount = m_data->bones.size();
            size_t vertexCount = 0;
            for (size_t i = 0; i < flat.size();) {
                // Each vertex is a bone count followed by four values for each bone: index, x, y
                // and weight. The run 2, 0, 10, 5, 0.75, 3, -4, 5, 0.25 at scale 1 puts 2, 0, 3 in
                // bones and 10, 5, 0.75, -4, 5, 0.25 in weights.
                const float countValue = flat[i++];
                // The count came in as a float, so it must be a whole number before it is cast.
                // The negated comparison also refuses NaN, and the upper limit keeps the count
                // within the bones that exist.
                if (!(countValue >= 0) || countValue > static_cast<float>(boneCount) ||
                    countValue != std::floor(countValue)) {
                    Fail("Invalid skinned mesh vertices: ", name);
                }
                const auto n = static_cast<size_t>(countValue);
                // Compares with what is left instead of adding to i. Since i never passes the end,
                // the subtraction cannot wrap.
                if (flat.size() - i < n * 4) Fail("Invalid skinned mesh vertices: ", name);
                mesh->bones.push_back(static_cast<int32_t>(n));
                for (size_t k = 0; k < n; ++k, i += 4) {
                    const float boneValue = flat[i];
                    // The index must name an existing bone: with 5 bones, 4 is the last one
                    // accepted.
                    if (!(boneValue >= 0) || boneValue >= static_cast<float>(boneCount) ||
                        boneValue != std::floor(boneValue)) {
                        Fail("Invalid skinned mesh bone index: ", name);
                    }
                    mesh->bones.push_back(static_cast<int32_t>(boneValue));
                    mesh->weights.push_back(flat[i + 1] * scale);
                    mesh->weights.push_back(flat[i + 2] * scale);
                    mesh->weights.push_back(flat[i + 3]);
                }
                ++vertexCount;
            }
            // Two texture values for each vertex counted in the loop, however many bones the
            // vertex has.
            if (mesh->regionUVs.size() != vertexCount * 2) Fail("Invalid skinned mesh vertices: ", name);
            mesh->triangles = IntArray(RequireArray(map, "triangles", *this, "Invalid mesh: missing "));
            CheckTriangles(mesh->triangles, vertexCount, *this, name);
            MeshShape_UpdateUVs(mesh);
            ReadMeshLook(map, mesh, scale);
            break;
        }
    }
    // Nothing can fail any more, so ownership passes to ReadSkins, which adds the attachment to
    // the skin.
    return attachment.release();
}

// The values read here are also the fallbacks for the animations' event keys, which may leave out
// any of them.
void Reader::ReadEvents(const Json* root) {
    for (const Json* e : JsonChildren(Json_GetItem(root, "events"))) {
        auto data = std::make_unique<EventData>();
        data->name = e->name;
        data->intValue = Json_GetInt(e, "int", 0);
        data->floatValue = Json_GetFloat(e, "float", 0);
        if (const char* s = Json_GetString(e, "string", nullptr)) {
            data->stringValue = s;
            data->hasString = true;
        }
        m_data->events.push_back(std::move(data));
    }
}

// The vertex value count a deform key of the attachment holds.
size_t DeformCount(const Attachment* a) {
    // A plain mesh is deformed value by value. A skinned one has x, y and weight for each bone
    // influence and deforms only x and y: 18 weights are 6 influences, so 12 values. Other
    // attachments have none.
    if (a->type == kAttachmentMesh) return static_cast<const MeshAttachment*>(a)->vertices.size();
    if (a->type == kAttachmentSkinnedMesh) return static_cast<const SkinnedMeshAttachment*>(a)->weights.size() / 3 * 2;
    return 0;
}

// Reads the timelines by section: slots, bones, constraints, deforms, draw order and events. The
// duration grows to the latest key of any of them. Names are turned into indices or pointers here,
// so an unknown slot, bone, skin, attachment or event fails the animation.
void Reader::ReadAnimation(const Json* map) {
    auto animation = std::make_unique<Animation>();
    animation->name = map->name;
    Animation* anim = animation.get();
    // The animation is listed while it is read and taken out again when it fails.
    m_data->animations.push_back(std::move(animation));
    const size_t listedAt = m_data->animations.size() - 1;
    // Gives the timeline to the animation and stretches the duration to its last key. That key
    // must already be set for the duration to count, so sections that add the timeline first take
    // its last time again after filling it.
    auto add = [&](Timeline* t) {
        anim->timelines.emplace_back(t);
        const float last = t->LastKeyTime();
        if (last > anim->duration) anim->duration = last;
    };
    // Refuses anything but a non-empty array, so each timeline is made with at least one key.
    auto keyCount = [&](const Json* timeline) {
        if (timeline->type != kJsonArray || timeline->size == 0) Fail("Invalid timeline: ", timeline->name);
        return timeline->size;
    };
    try {
        for (const Json* slotMap : JsonChildren(Json_GetItem(map, "slots"))) {
            const int32_t slotIndex = SkeletonData_FindSlotIndex(m_data, slotMap->name.c_str());
            if (slotIndex == -1) Fail("Slot not found: ", slotMap->name);
            for (const Json* tl : JsonChildren(slotMap)) {
                const int32_t n = keyCount(tl);
                if (tl->name == "color") {
                    // The last argument is the number of floats in a key, the time included: 5 for
                    // a time and four channels. Rotation uses 2, translation and scale 3,
                    // constraints 3.
                    auto* t = new ValueTimeline(kTimelineColor, n, 5);
                    add(t);
                    t->targetIndex = slotIndex;
                    int32_t k = 0;
                    for (const Json* f = tl->child; f; f = f->next, ++k) {
                        float c[4];
                        ReadColour(Json_GetString(f, "color", nullptr), c);
                        t->SetFrame(k, Json_GetFloat(f, "time", 0), c);
                        ReadCurve(t, k, f);
                    }
                    // The colour timeline was added while still empty, so its real last time is
                    // only known now.
                    anim->duration = std::max(anim->duration, t->LastKeyTime());
                } else if (tl->name == "attachment") {
                    auto* t = new AttachmentTimeline(n);
                    t->slotIndex = slotIndex;
                    int32_t k = 0;
                    for (const Json* f = tl->child; f; f = f->next, ++k) {
                        const Json* name = Json_GetItem(f, "name");
                        // A key without a name string passes null, meaning no attachment from that
                        // time on.
                        t->SetFrame(k, Json_GetFloat(f, "time", 0),
                                    name && name->hasString ? name->valueString.c_str() : nullptr);
                    }
                    add(t);
                } else {
                    Fail("Invalid timeline type for a slot: ", tl->name);
                }
            }
        }
        for (const Json* boneMap : JsonChildren(Json_GetItem(map, "bones"))) {
            const int32_t boneIndex = SkeletonData_FindBoneIndex(m_data, boneMap->name.c_str());
            if (boneIndex == -1) Fail("Bone not found: ", boneMap->name);
            for (const Json* tl : JsonChildren(boneMap)) {
                const int32_t n = keyCount(tl);
                if (tl->name == "rotate") {
                    auto* t = new ValueTimeline(kTimelineRotate, n, 2);
                    t->targetIndex = boneIndex;
                    int32_t k = 0;
                    for (const Json* f = tl->child; f; f = f->next, ++k) {
                        const float angle = Json_GetFloat(f, "angle", 0);
                        t->SetFrame(k, Json_GetFloat(f, "time", 0), &angle);
                        ReadCurve(t, k, f);
                    }
                    add(t);
                } else if (tl->name == "translate" || tl->name == "scale") {
                    const bool isScale = tl->name == "scale";
                    // Translations are lengths and take the reader's scale; scale keys are factors
                    // and do not.
                    const float s = isScale ? 1 : m_scale;
                    auto* t = new ValueTimeline(isScale ? kTimelineScale : kTimelineTranslate, n, 3);
                    t->targetIndex = boneIndex;
                    int32_t k = 0;
                    for (const Json* f = tl->child; f; f = f->next, ++k) {
                        const float v[2] = {Json_GetFloat(f, "x", 0) * s, Json_GetFloat(f, "y", 0) * s};
                        t->SetFrame(k, Json_GetFloat(f, "time", 0), v);
                        ReadCurve(t, k, f);
                    }
                    add(t);
                } else if (tl->name == "flipX" || tl->name == "flipY") {
                    // The two flip timelines differ only in the axis and in the member that holds
                    // the value, "x" or "y". Flips are on or off, so no curve is read.
                    const bool x = tl->name == "flipX";
                    auto* t = new FlipTimeline(n, x);
                    t->boneIndex = boneIndex;
                    int32_t k = 0;
                    for (const Json* f = tl->child; f; f = f->next, ++k) {
                        t->SetFrame(k, Json_GetFloat(f, "time", 0), Json_GetInt(f, x ? "x" : "y", 0));
                    }
                    add(t);
                } else {
                    Fail("Invalid timeline type for a bone: ", tl->name);
                }
            }
        }
        for (const Json* tl : JsonChildren(Json_GetItem(map, "ik"))) {
            const int32_t n = keyCount(tl);
            const int32_t index = SkeletonData_FindIkConstraint(m_data, tl->name.c_str());
            auto* t = new ValueTimeline(kTimelineIkConstraint, n, 3);
            t->targetIndex = index < 0 ? 0 : index;
            int32_t k = 0;
            for (const Json* f = tl->child; f; f = f->next, ++k) {
                // The bend direction travels as a float beside the mix, as 1 or -1.
                const float v[2] = {Json_GetFloat(f, "mix", 0), Json_GetInt(f, "bendPositive", 1) ? 1.0f : -1.0f};
                t->SetFrame(k, Json_GetFloat(f, "time", 0), v);
                ReadCurve(t, k, f);
            }
            add(t);
        }
        for (const Json* skinMap : JsonChildren(Json_GetItem(map, "ffd"))) {
            Skin* skin = SkeletonData_FindSkin(m_data, skinMap->name.c_str());
            if (!skin) Fail("Skin not found: ", skinMap->name);
            for (const Json* slotMap : JsonChildren(skinMap)) {
                // A slot name that matches no slot looks among the skin's entries of unknown slots (-1).
                // Such a timeline is read and counts towards the duration, but is then left out: there is
                // no slot for it to deform.
                const int32_t slotIndex = SkeletonData_FindSlotIndex(m_data, slotMap->name.c_str());
                for (const Json* tl : JsonChildren(slotMap)) {
                    const int32_t n = keyCount(tl);
                    const Attachment* attachment = Skin_GetAttachment(skin, slotIndex, tl->name.c_str());
                    if (!attachment) Fail("Attachment not found: ", tl->name);
                    // Zero for an attachment that cannot be deformed; a key that lists any
                    // vertices for it then fails the range check below.
                    const size_t count = DeformCount(attachment);
                    auto* t = new DeformTimeline(n, static_cast<int32_t>(count));
                    t->slotIndex = slotIndex;
                    t->attachment = attachment;
                    // Owned before any key can fail.
                    std::unique_ptr<Timeline> slotless;
                    if (slotIndex == -1) slotless.reset(t);
                    else add(t);
                    std::vector<float> values(count);
                    int32_t k = 0;
                    for (const Json* f = tl->child; f; f = f->next, ++k) {
                        const Json* vertices = Json_GetItem(f, "vertices");
                        const bool isMesh = attachment->type == kAttachmentMesh;
                        const auto* mesh = isMesh ? static_cast<const MeshAttachment*>(attachment) : nullptr;
                        // Keys hold whole positions for a plain mesh but offsets for a skinned
                        // one. A key without vertices means no deformation, so it is the mesh's
                        // own vertices in the first case and zeros in the second.
                        if (!vertices) {
                            if (isMesh) values = mesh->vertices;
                            else std::fill(values.begin(), values.end(), 0.0f);
                        } else {
                            const int32_t offset = Json_GetInt(f, "offset", 0);
                            // The listed values must fit between the offset and the end. With a
                            // count of 8 and an offset of 6 there is room for two. The offset is
                            // checked before the subtraction, which could otherwise wrap.
                            if (offset < 0 || vertices->type != kJsonArray ||
                                static_cast<size_t>(offset) > count ||
                                static_cast<size_t>(vertices->size) > count - static_cast<size_t>(offset)) {
                                Fail("Invalid deform offset: ", tl->name);
                            }
                            // The same buffer serves each key, so the previous key's values have
                            // to be cleared. Values outside the listed run stay at zero offset.
                            std::fill(values.begin(), values.end(), 0.0f);
                            size_t v = static_cast<size_t>(offset);
                            for (const Json* c : JsonChildren(vertices)) {
                                values[v++] = m_scale == 1 ? c->valueFloat : c->valueFloat * m_scale;
                            }
                            if (isMesh) {
                                // Turns the offsets into positions. With offset 2 and listed
                                // values 1 and -1, only the third and fourth vertex values move;
                                // the others equal the mesh's own.
                                for (size_t i = 0; i < count; ++i) values[i] += mesh->vertices[i];
                            }
                        }
                        t->SetFrame(k, Json_GetFloat(f, "time", 0), values.data());
                        ReadCurve(t, k, f);
                    }
                    anim->duration = std::max(anim->duration, t->LastKeyTime());
                }
            }
        }
        const Json* drawOrder = Json_GetItem(map, "drawOrder");
        if (!drawOrder) drawOrder = Json_GetItem(map, "draworder");
        if (drawOrder) {
            const int32_t n = keyCount(drawOrder);
            const auto slotCount = static_cast<int32_t>(m_data->slots.size());
            auto* t = new DrawOrderTimeline(n, slotCount);
            add(t);
            int32_t k = 0;
            // In order, the position is the index and the slot is the value, with -1 for a
            // position not yet filled. The slots no entry moves are gathered in unchanged, in
            // increasing order.
            std::vector<int32_t> order(static_cast<size_t>(slotCount)), unchanged;
            for (const Json* f = drawOrder->child; f; f = f->next, ++k) {
                const Json* offsets = Json_GetItem(f, "offsets");
                if (!offsets) {
                    // A key without offsets stores no list of its own.
                    t->SetFrame(k, Json_GetFloat(f, "time", 0), nullptr);
                    continue;
                }
                std::fill(order.begin(), order.end(), -1);
                unchanged.clear();
                int32_t original = 0;
                // Places the moved slots first. With 4 slots and slot 1 moved by 2, slot 0 goes to
                // unchanged, position 3 gets slot 1, and slots 2 and 3 join unchanged after the
                // loop.
                for (const Json* e : JsonChildren(offsets)) {
                    const char* slotName = Json_GetString(e, "slot", nullptr);
                    const int32_t slotIndex = SkeletonData_FindSlotIndex(m_data, slotName);
                    if (slotIndex == -1) Fail("Slot not found: ", slotName ? slotName : "");
                    // Offsets list slots in increasing order; the walk below relies on it.
                    if (slotIndex < original) Fail("Invalid draw order: ", slotName);
                    while (original != slotIndex) unchanged.push_back(original++);
                    // Added in 64 bits, since a large offset from the text could overflow 32.
                    const int64_t position = static_cast<int64_t>(slotIndex) + Json_GetInt(e, "offset", 0);
                    // Refuses positions outside the list and two slots moved to the same place.
                    if (position < 0 || position >= slotCount || order[static_cast<size_t>(position)] != -1) {
                        Fail("Invalid draw order: ", slotName);
                    }
                    // Stepping past the moved slot keeps it out of unchanged. It also makes a
                    // second entry for the same slot fail the order check above.
                    order[static_cast<size_t>(position)] = original++;
                }
                while (original < slotCount) unchanged.push_back(original++);
                // Fills the gaps from the end with the last unchanged slot, which keeps their
                // relative order. In the example positions 2, 1 and 0 get slots 3, 2 and 0, so the
                // result is 0, 2, 3, 1.
                for (int32_t i = slotCount - 1; i >= 0; --i) {
                    if (order[static_cast<size_t>(i)] != -1) continue;
                    // Moved and unchanged slots together make up slotCount, so the list should
                    // last; the test keeps back() from being called on an empty one.
                    if (unchanged.empty()) Fail("Invalid draw order: ", drawOrder->name);
                    order[static_cast<size_t>(i)] = unchanged.back();
                    unchanged.pop_back();
                }
                t->SetFrame(k, Json_GetFloat(f, "time", 0), order.data());
            }
            anim->duration = std::max(anim->duration, t->LastKeyTime());
        }
        if (const Json* events = Json_GetItem(map, "events")) {
            const int32_t n = keyCount(events);
            auto* t = new EventTimeline(n);
            add(t);
            int32_t k = 0;
            for (const Json* f = events->child; f; f = f->next, ++k) {
                const char* name = Json_GetString(f, "name", nullptr);
                EventData* data = SkeletonData_FindEvent(m_data, name);
                if (!data) Fail("Event not found: ", name ? name : "");
                auto* event = new Event;
                event->data = data;
                // What the key leaves out comes from the event's own definition: an event with int
                // 5 gives 5 to a key without an "int".
                event->intValue = Json_GetInt(f, "int", data->intValue);
                event->floatValue = Json_GetFloat(f, "float", data->floatValue);
                const char* s = Json_GetString(f, "string", data->hasString ? data->stringValue.c_str() : nullptr);
                if (s) {
                    event->stringValue = s;
                    event->hasString = true;
                }
                t->SetFrame(k, Json_GetFloat(f, "time", 0), event);
            }
            anim->duration = std::max(anim->duration, t->LastKeyTime());
        }
    } catch (const ReadFailure&) {
        // Erasing the entry also frees the timelines added so far. The rethrow takes the failure
        // to Read, which goes on with the next animation.
        m_data->animations.erase(m_data->animations.begin() + static_cast<std::ptrdiff_t>(listedAt));
        throw;
    }
}

}  // namespace

// Makes a loader over the atlas and marks it as owned, so SkeletonJson_Dispose frees the loader
// too.
SkeletonJson* SkeletonJson_Create(const Atlas* atlas) {
    auto* self = new SkeletonJson;
    self->attachmentLoader = AtlasAttachmentLoader_Create(atlas);
    self->ownsLoader = 1;
    return self;
}

// The loader stays the caller's: ownsLoader, the flag SkeletonJson_Dispose tests, is not raised
// here.
SkeletonJson* SkeletonJson_CreateWithLoader(AttachmentLoader* loader) {
    auto* self = new SkeletonJson;
    self->attachmentLoader = loader;
    return self;
}

void SkeletonJson_Dispose(SkeletonJson* self) {
    if (!self) return;
    if (self->ownsLoader) AttachmentLoader_Dispose(self->attachmentLoader);
    delete self;
}

// Null means failure, with the reason in error. Otherwise the caller gets the data, and error may
// still name an animation that was left out. The scale and the loader are taken from self, so they
// have to be set before the call.
SkeletonData* SkeletonJson_ReadSkeletonData(SkeletonJson* self, const char* text, size_t length) {
    self->error.clear();
    Reader reader(self);
    Json* root = Json_Create(text, length);
    if (!root) {
        reader.SetError("Invalid skeleton JSON: ", Json_GetError());
        return nullptr;
    }
    SkeletonData* data = nullptr;
    try {
        data = reader.Read(root);
    } catch (const ReadFailure&) {
        data = nullptr;
    }
    // Reached after success and failure alike, since the catch above stops the exception; the tree
    // would leak otherwise.
    Json_Dispose(root);
    return data;
}

SkeletonData* SkeletonJson_ReadSkeletonDataFile(SkeletonJson* self, const char* path) {
    int32_t length = 0;
    char* text = Util_ReadFile(path, &length);
    if (!text) {
        // The error is cleared by hand because this path never reaches
        // SkeletonJson_ReadSkeletonData, which normally does it.
        self->error.clear();
        Reader(self).SetError("Unable to read skeleton file: ", path ? path : "");
        return nullptr;
    }
    SkeletonData* data = SkeletonJson_ReadSkeletonData(self, text, static_cast<size_t>(length));
    // The file's text is this function's to free, and it must last until the parse above has
    // finished.
    CL_FREE(text);
    return data;
}
