// A physics world's particles in script units: creation, removal, flags, the group table, group queries,
// particle data written into buffers and drawing with a sprite frame.
#include "physics/particle_world.h"

#include <algorithm>
#include <cmath>

#include "data/buffer.h"
#include "graphics/batch.h"
#include "graphics/graphics_state.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "physics/physics_listener.h"
#include "physics/physics_world.h"
#include "platform/crt.h"
#include "platform/pi.h"
#include "script/value.h"

namespace {

// The primitive kind handed to Graphics_AllocVerts. DrawQuads sends separate triangles, so a quad
// costs six vertices, not four.
constexpr int32_t kTriangleList = 4;

// One corner as it lies in batch memory. DrawQuads writes these structs straight into the
// allocation, so the order and size of the fields must match the layout it asks for.
struct ParticleVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// The layout constant equals the vertex size in bytes: three floats, a colour word and two floats
// make 24. A field added above must stop the build here.
static_assert(sizeof(ParticleVertex) == kLayoutTextured);

// Splits a script colour, red in the low byte, into components: 0x0000FF is pure red. Alpha 1
// becomes 255; only the low byte of the product is kept, so alpha is expected within 0 to 1.
ParticleColour ColourBytes(int32_t colour, float alpha) {
    ParticleColour c;
    c.r = static_cast<uint8_t>(colour & 255);
    c.g = static_cast<uint8_t>((colour >> 8) & 255);
    c.b = static_cast<uint8_t>((colour >> 16) & 255);
    c.a = static_cast<uint8_t>(Crt_DoubleToInt32(static_cast<double>(alpha) * 255.0) & 255);
    return c;
}

float DegreesToRadians(float degrees) {
    return static_cast<float>(static_cast<double>(degrees) * kPiFloatWidened / 180.0);
}
float RadiansToDegrees(float radians) {
    return static_cast<float>(static_cast<double>(radians) * 180.0 / kPiFloatWidened);
}

// Each number passes through the buffer's own scratch value, which is overwritten every time. A
// double holds every 32-bit integer exactly, so flags and colour words lose nothing on the way.
void WriteValue(IBuffer* buffer, int32_t type, double value) {
    RValue_InitReal(&buffer->scratch, value);
    buffer->Write(type, &buffer->scratch);
}

}  // namespace

PhysicsParticles::PhysicsParticles(CPhysicsWorld* world) : world_(world), system_(world->Library()) {
    // The solver keeps this address for its callback, so the object must stay where it was built
    // for as long as the system lives.
    system_.context = this;
    system_.groupDestroyed = [](void* context, ParticleGroup* group) {
        // A group the solver freed once it was empty is gone from its slot, which stays taken.
        for (GroupSlot& slot : static_cast<PhysicsParticles*>(context)->slots_) {
            // The group is about to be unusable, so the pointer must not stay. With the slot still
            // taken, AllocGroupSlot cannot give its number to another group while a script holds
            // it; DeleteParticleGroup releases it.
            if (slot.group == group) slot.group = nullptr;
        }
    };
}

PhysicsParticles::~PhysicsParticles() = default;

// Positions and velocities are multiplied by the world scale to reach metres. The result is an
// index or -1, and an index is no lasting handle: removals in a step and joined groups renumber
// particles.
int32_t PhysicsParticles::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour,
                                         float alpha, int32_t category) {
    const float s = world_->scale;
    return system_.CreateParticle(flags, x * s, y * s, vx * s, vy * s, ColourBytes(colour, alpha), category);
}

// Only marks the particle, quietly, so the destruction listener is skipped. It still counts and
// keeps its index until the next step removes it.
void PhysicsParticles::DeleteParticle(int32_t index) { system_.DestroyParticle(index, true); }

int32_t PhysicsParticles::DeleteParticlesInCircle(float x, float y, float radius) {
    const float s = world_->scale;
    ParticleShape shape;
    shape.kind = ParticleShape::kCircle;
    shape.radius = radius * s;
    return system_.DestroyParticlesInShape(shape, x * s, y * s, 0.0f, true);
}

// The corners are laid out about the origin and the box is then placed at (x, y), so x = 100 with
// a half width of 10 covers 90 to 110. Returns the number marked.
int32_t PhysicsParticles::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
    const float s = world_->scale;
    ParticleShape shape;
    shape.kind = ParticleShape::kPolygon;
    shape.count = 4;
    const float hw = halfWidth * s, hh = halfHeight * s;
    shape.vertices[0] = {-hw, -hh};
    shape.vertices[1] = {hw, -hh};
    shape.vertices[2] = {hw, hh};
    shape.vertices[3] = {-hw, hh};
    shape.Prepare();
    return system_.DestroyParticlesInShape(shape, x * s, y * s, 0.0f, true);
}

// Points are x, y pairs, so count 3 reads six floats. Those after the eighth are ignored, as a
// shape holds no more vertices.
int32_t PhysicsParticles::DeleteParticlesInPolygon(const float* points, int32_t count) {
    const float s = world_->scale;
    ParticleShape shape;
    shape.kind = ParticleShape::kPolygon;
    shape.count = std::clamp(count, 0, 8);
    for (int32_t i = 0; i < shape.count; ++i) shape.vertices[i] = {points[2 * i] * s, points[2 * i + 1] * s};
    shape.Prepare();
    // The points are already world positions, so the shape is placed at the origin without
    // rotation.
    return system_.DestroyParticlesInShape(shape, 0.0f, 0.0f, 0.0f, true);
}

void PhysicsParticles::SetParticleFlags(int32_t index, uint32_t flags) { system_.SetFlags(index, flags); }

// Category 0 selects every particle, as it does in Matches, so particles whose own category is 0
// cannot be picked out alone.
void PhysicsParticles::SetCategoryFlags(int32_t category, uint32_t flags) {
    const int32_t* user = system_.UserData();
    for (int32_t i = 0; i < system_.Count(); ++i) {
        if (category == 0 || user[i] == category) system_.SetFlags(i, flags);
    }
}

// Replaces the whole word: a flag not passed in is cleared. A slot without a group is ignored.
void PhysicsParticles::SetGroupFlags(int32_t slot, uint32_t flags) {
    if (ParticleGroup* group = GetParticleGroup(slot)) group->groupFlags = flags;
}

// Returns 0 both for a group without flags and for a slot without a group.
uint32_t PhysicsParticles::GetGroupFlags(int32_t slot) const {
    const ParticleGroup* group = GetParticleGroup(slot);
    return group ? group->groupFlags : 0u;
}

// Starts a group definition; nothing is created yet. The shape is chosen with one of the SetGroup
// shape calls, polygon points are added, and EndParticleGroup builds the group from both.
void PhysicsParticles::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx,
                                          float vy, float angularVelocity, int32_t colour, float alpha,
                                          float strength, int32_t category) {
    const float s = world_->scale;
    pending_.flags = flags;
    pending_.groupFlags = groupFlags;
    pending_.x = x * s;
    pending_.y = y * s;
    // The sign is turned over along with the unit: 90 degrees is stored as minus half pi.
    pending_.angle = static_cast<float>(-static_cast<double>(angle) * kPiFloatWidened / 180.0);
    pending_.vx = vx * s;
    pending_.vy = vy * s;
    pending_.angularVelocity = DegreesToRadians(angularVelocity);
    pending_.colour = ColourBytes(colour, alpha);
    pending_.strength = strength;
    pending_.destroyAutomatically = true;
    pending_.userData = category;
}

// Starts from a fresh shape so no vertices of an earlier one remain. A negative radius counts as
// its positive size.
void PhysicsParticles::SetGroupCircle(float radius) {
    shape_ = ParticleShape{};
    shape_.kind = ParticleShape::kCircle;
    shape_.radius = std::fabs(radius * world_->scale);
}

// A half size of 0 is read as 1 script unit, so the box always has an extent. At scale 0.1, halves
// of 0 and 5 give a box of 0.2 by 1 metres.
void PhysicsParticles::SetGroupBox(float halfWidth, float halfHeight) {
    const float s = world_->scale;
    const float hw = s * (halfWidth == 0.0f ? 1.0f : halfWidth);
    const float hh = s * (halfHeight == 0.0f ? 1.0f : halfHeight);
    shape_ = ParticleShape{};
    shape_.kind = ParticleShape::kPolygon;
    shape_.count = 4;
    shape_.vertices[0] = {-hw, -hh};
    shape_.vertices[1] = {hw, -hh};
    shape_.vertices[2] = {hw, hh};
    shape_.vertices[3] = {-hw, hh};
}

// Leaves a polygon with no vertices, which AddParticleGroupPoint then fills.
void PhysicsParticles::SetGroupPolygon() {
    shape_ = ParticleShape{};
    shape_.kind = ParticleShape::kPolygon;
}

// The point is in the group's own frame and is only scaled; the definition places it later. A box
// is stored as a four-vertex polygon, so it too accepts points, up to four more. A circle accepts
// none.
void PhysicsParticles::AddParticleGroupPoint(float x, float y) {
    if (shape_.kind != ParticleShape::kPolygon || shape_.count >= 8) return;
    const float s = world_->scale;
    shape_.vertices[shape_.count++] = {x * s, y * s};
}

int32_t PhysicsParticles::EndParticleGroup() {
    // Points may arrive in any order, so they are turned into a convex hull before the shape is
    // filled.
    if (shape_.kind == ParticleShape::kPolygon) shape_.Prepare();
    ParticleGroup* group = system_.CreateGroup(pending_, shape_);
    // A refused definition returns before a slot is taken. The definition and shape are not
    // cleared here, so a second call would use them again.
    if (!group) return -1;
    const int32_t slot = AllocGroupSlot();
    slots_[static_cast<size_t>(slot)] = GroupSlot{group, true};
    return slot;
}

// Returns the lowest slot not taken, growing the table when there is none. The slot is not marked
// here: the caller must fill it before the next call, or the same number comes back.
int32_t PhysicsParticles::AllocGroupSlot() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i].taken) return static_cast<int32_t>(i);
    }
    const int32_t old = static_cast<int32_t>(slots_.size());
    // Grows by about half, and the added 3 lets an empty table grow too: 0, 1, 3, 6, then 10
    // slots. The first new slot is the old size.
    slots_.resize(static_cast<size_t>((old * 3 + 3) / 2));
    return old;
}

// Null for a number out of range, for a free slot and for a taken slot whose group the solver has
// freed, so callers need a single test.
ParticleGroup* PhysicsParticles::GetParticleGroup(int32_t slot) const {
    if (slot < 0 || slot >= static_cast<int32_t>(slots_.size())) return nullptr;
    return slots_[static_cast<size_t>(slot)].group;
}

void PhysicsParticles::JoinParticleGroups(int32_t slotA, int32_t slotB) {
    ParticleGroup* a = GetParticleGroup(slotA);
    ParticleGroup* b = GetParticleGroup(slotB);
    // Joining frees b, so a group must not be joined to itself.
    if (!a || !b || a == b) return;
    system_.JoinGroups(a, b);
    // b no longer exists, so its slot is given back at once, and its number may later name a new
    // group.
    slots_[static_cast<size_t>(slotB)] = GroupSlot{};
}

void PhysicsParticles::DeleteParticleGroup(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(slots_.size())) return;
    // A slot whose group the solver already freed has nothing left to destroy: it is only given back.
    if (ParticleGroup* group = slots_[static_cast<size_t>(slot)].group) system_.DestroyGroupParticles(group, true);
    // The slot is free immediately, while the group itself lives until a later step removes its
    // marked particles. The callback for that group then finds no slot holding it.
    slots_[static_cast<size_t>(slot)] = GroupSlot{};
}

int32_t PhysicsParticles::GetGroupCount(int32_t slot) const {
    const ParticleGroup* group = GetParticleGroup(slot);
    return group ? group->Count() : 0;
}
// Mass and inertia stay in the solver's kilograms and metres; the world scale is applied only to
// the positions and velocities below.
float PhysicsParticles::GetGroupMass(int32_t slot) const { return system_.GroupStats(GetParticleGroup(slot)).mass; }
float PhysicsParticles::GetGroupInertia(int32_t slot) const {
    return system_.GroupStats(GetParticleGroup(slot)).inertia;
}
// Metres divided by the scale give script units: 3 metres at scale 0.1 is 30.
float PhysicsParticles::GetGroupCentreX(int32_t slot) const {
    return system_.GroupStats(GetParticleGroup(slot)).centreX / world_->scale;
}
float PhysicsParticles::GetGroupCentreY(int32_t slot) const {
    return system_.GroupStats(GetParticleGroup(slot)).centreY / world_->scale;
}
float PhysicsParticles::GetGroupVelX(int32_t slot) const {
    return system_.GroupStats(GetParticleGroup(slot)).velX / world_->scale;
}
float PhysicsParticles::GetGroupVelY(int32_t slot) const {
    return system_.GroupStats(GetParticleGroup(slot)).velY / world_->scale;
}
float PhysicsParticles::GetGroupAngularVelocity(int32_t slot) const {
    return RadiansToDegrees(system_.GroupStats(GetParticleGroup(slot)).angularVelocity);
}
// The group's own place, not its centre of mass: where it was made, moved along only while it is
// rigid.
float PhysicsParticles::GetGroupX(int32_t slot) const {
    const ParticleGroup* group = GetParticleGroup(slot);
    return group ? group->x / world_->scale : 0.0f;
}
float PhysicsParticles::GetGroupY(int32_t slot) const {
    const ParticleGroup* group = GetParticleGroup(slot);
    return group ? group->y / world_->scale : 0.0f;
}
float PhysicsParticles::GetGroupAngle(int32_t slot) const {
    const ParticleGroup* group = GetParticleGroup(slot);
    return group ? RadiansToDegrees(group->angle) : 0.0f;
}

// Writes one record per particle of [first, last), its chosen fields always in the order flags,
// position, velocity, colour, category. All five take 28 bytes of values. A bad range writes
// nothing, and neither does an empty system, since first 0 is already past its end.
void PhysicsParticles::WriteParticleData(IBuffer* buffer, int32_t fields, int32_t first, int32_t last) const {
    const int32_t count = system_.Count();
    if (!buffer || first < 0 || first >= count || last < first || last > count) return;
    const int32_t start = buffer->position;
    const float r = static_cast<float>(1.0 / static_cast<double>(world_->scale));
    const ParticleVec* pos = system_.Positions();
    const ParticleVec* vel = system_.Velocities();
    const uint32_t* flags = system_.Flags();
    const ParticleColour* colours = system_.Colours();
    const int32_t* user = system_.UserData();
    for (int32_t i = first; i < last; ++i) {
        if (fields & particle_data::kFlags) WriteValue(buffer, buffer_u32, flags[i]);
        if (fields & particle_data::kPosition) {
            WriteValue(buffer, buffer_f32, pos[i].x * r);
            WriteValue(buffer, buffer_f32, pos[i].y * r);
        }
        if (fields & particle_data::kVelocity) {
            WriteValue(buffer, buffer_f32, vel[i].x * r);
            WriteValue(buffer, buffer_f32, vel[i].y * r);
        }
        if (fields & particle_data::kColour) {
            const ParticleColour& c = colours[i];
            // Alpha is the high byte, then red, green and blue, so opaque red is 0xFFFF0000.
            // Script colours keep red in the low byte instead.
            const uint32_t word = static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
                                  static_cast<uint32_t>(c.g) << 8 | c.b;
            WriteValue(buffer, buffer_u32, word);
        }
        if (fields & particle_data::kCategory) WriteValue(buffer, buffer_s32, user[i]);
    }
    // Puts the position back where writing began, so the caller can read the records without
    // seeking.
    buffer->Seek(0, start);
}

void PhysicsParticles::GetParticleData(IBuffer* buffer, int32_t fields) const {
    WriteParticleData(buffer, fields, 0, system_.Count());
}

void PhysicsParticles::GetParticleDataOne(int32_t index, IBuffer* buffer, int32_t fields) const {
    // Checked before index + 1 is formed, which would overflow for the largest integer.
    if (index < 0 || index >= system_.Count()) return;
    WriteParticleData(buffer, fields, index, index + 1);
}

void PhysicsParticles::GetGroupData(int32_t slot, IBuffer* buffer, int32_t fields) const {
    const ParticleGroup* group = GetParticleGroup(slot);
    if (!group) return;
    // A group's particles are contiguous, so one range covers them.
    WriteParticleData(buffer, fields, group->first, group->first + group->Count());
}

float PhysicsParticles::GetParticleRadius() const { return system_.radius() / world_->scale; }
// The solver's answer is dropped: a radius it refuses, such as 0, leaves the earlier one in force.
void PhysicsParticles::SetParticleRadius(float radius) { system_.SetRadius(radius * world_->scale); }

// A particle without flags passes whatever typeFlags holds; others need one bit in common. Flags
// 12 pass a mask of 8 but not 16, and a mask of 0 leaves only the flagless ones.
bool PhysicsParticles::Matches(int32_t index, uint32_t typeFlags, int32_t category) const {
    const uint32_t flags = system_.Flags()[index];
    if (flags != 0 && !(flags & typeFlags)) return false;
    return category == 0 || system_.UserData()[index] == category;
}

void PhysicsParticles::DrawParticles(uint32_t typeFlags, int32_t category, int32_t sprite, int32_t subImage) const {
    // Without ext, each particle keeps its own colour and the scale, angle and colour arguments go
    // unused.
    DrawQuads(typeFlags, category, sprite, subImage, false, 1.0f, 1.0f, 0.0f, 0u);
}

void PhysicsParticles::DrawParticlesExt(uint32_t typeFlags, int32_t category, int32_t sprite, int32_t subImage,
                                        float xScale, float yScale, float angle, int32_t colour,
                                        float alpha) const {
    // Alpha is clamped, so 1.5 gives 255 instead of wrapping round.
    const int32_t a = std::clamp(Crt_DoubleToInt32(static_cast<double>(alpha) * 255.0), 0, 255);
    // Red and blue change places: script colour 0x0000FF at alpha 1 becomes 0xFFFF0000.
    const uint32_t word = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(colour & 255) << 16 |
                          static_cast<uint32_t>((colour >> 8) & 255) << 8 | static_cast<uint32_t>((colour >> 16) & 255);
    DrawQuads(typeFlags, category, sprite, subImage, true, xScale, yScale, angle, word);
}

void PhysicsParticles::DrawQuads(uint32_t typeFlags, int32_t category, int32_t sprite, int32_t subImage, bool ext,
                                 float xScale, float yScale, float angle, uint32_t colour) const {
    int32_t originX = 0, originY = 0;
    TPageEntry* entry = g_PhysicsListener.spriteFrame(sprite, subImage, &originX, &originY);
    if (!entry || !Texture_Exists(entry->texture)) return;
    const int32_t count = system_.Count();
    int32_t matching = 0;
    // The matches are counted first so that each allocation is filled exactly. The writing loop
    // has no bound of its own on i and relies on this count, so both must use the same test.
    for (int32_t i = 0; i < count; ++i) matching += Matches(i, typeFlags, category) ? 1 : 0;
    if (matching == 0) return;
    // A zero size would collapse the quad. The 1 is stored in the frame's entry itself, so it
    // remains after this call.
    if (entry->targetWidth == 0) entry->targetWidth = 1;
    if (entry->targetHeight == 0) entry->targetHeight = 1;
    const TextureEntry* texture = Texture_GetEntry(entry->texture);
    GLTexture* device = GRTexture_DeviceTexture(texture->texture);
    const float u0 = entry->sourceX * texture->texelWidth;
    const float v0 = entry->sourceY * texture->texelHeight;
    const float u1 = (entry->sourceX + entry->sourceWidth) * texture->texelWidth;
    const float v1 = (entry->sourceY + entry->sourceHeight) * texture->texelHeight;
    const float r = static_cast<float>(1.0 / static_cast<double>(world_->scale));
    const float z = g_Graphics.view3D.depth2D;
    const ParticleVec* pos = system_.Positions();
    const ParticleColour* colours = system_.Colours();

    // Corners about the particle, before any rotation.
    float left, top, right, bottom;
    if (ext) {
        // Offsets are measured from the sprite's origin, which therefore lands on the particle.
        // With target 0, origin 8, width 16 and scale 2, the quad runs from -16 to 16.
        left = static_cast<float>(entry->targetX - originX) * xScale;
        top = static_cast<float>(entry->targetY - originY) * yScale;
        right = left + static_cast<float>(entry->targetWidth) * xScale;
        bottom = top + static_cast<float>(entry->targetHeight) * yScale;
    } else {
        left = static_cast<float>(entry->targetX - originX);
        top = static_cast<float>(entry->targetY - originY);
        right = left + static_cast<float>(entry->targetWidth);
        bottom = top + static_cast<float>(entry->targetHeight);
    }
    // Tiny angles skip the rotation. The angle goes straight to cos and sin, so it is in radians.
    const bool rotate = ext && !(std::fabs(angle) < 0.001f);
    const float c = std::cos(angle), s = std::sin(angle);
    const float dx[4] = {left, right, right, left}, dy[4] = {top, top, bottom, bottom};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    // Two triangles sharing the diagonal between corners 0 and 2.
    static constexpr int32_t kCorner[6] = {0, 1, 2, 2, 3, 0};

    // The batch takes at most its largest allocation at a time.
    const int32_t perBatch = std::max(1, Graphics_GetMaxBatchVerts() / 6);
    // Kept outside the batch loop, so each batch resumes after the last particle of the one
    // before.
    int32_t i = 0;
    while (matching > 0) {
        const int32_t quads = std::min(matching, perBatch);
        auto* v = static_cast<ParticleVertex*>(Graphics_AllocVerts(kTriangleList, device, kLayoutTextured, quads * 6));
        // Without memory the remaining particles are not drawn; batches already filled stay.
        if (!v) return;
        // i moves on for every particle, q only for a match, so the vertices are packed without
        // gaps.
        for (int32_t q = 0; q < quads; ++i) {
            if (!Matches(i, typeFlags, category)) continue;
            const float px = pos[i].x * r, py = pos[i].y * r;
            uint32_t word = colour;
            if (!ext) {
                const ParticleColour& pc = colours[i];
                word = static_cast<uint32_t>(pc.a) << 24 | static_cast<uint32_t>(pc.r) << 16 |
                       static_cast<uint32_t>(pc.g) << 8 | pc.b;
            }
            for (int32_t k = 0; k < 6; ++k) {
                const int32_t corner = kCorner[k];
                float x = px + dx[corner], y = py + dy[corner];
                if (rotate) {
                    // Turns the corner about the particle. At a quarter turn, offset (10, 0)
                    // becomes (0, -10), which is anticlockwise where y points down.
                    x = px + dx[corner] * c + dy[corner] * s;
                    y = py - dx[corner] * s + dy[corner] * c;
                }
                v[q * 6 + k] = {x, y, z, word, us[corner], vs[corner]};
            }
            ++q;
        }
        matching -= quads;
    }
}
