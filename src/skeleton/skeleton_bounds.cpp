// Skeleton bounds: polygons kept between poses (they only grow), point and segment tests.
#include "skeleton/skeleton_bounds.h"

// Collects the bounding-box attachments of a skeleton's slots as world polygons and answers hit
// tests on them. Update fills the first count entries of two parallel arrays; the point and
// segment queries walk those entries and return the attachment of the first polygon hit. The Box
// tests read just the four corners, so they need an Update with updateBox true: after one without
// it the corners are inverted and these tests find nothing. Bones must be posed before Update,
// since the world vertices are worked out from each slot's bone.
SkeletonBounds* SkeletonBounds_Create() { return new SkeletonBounds; }
void SkeletonBounds_Dispose(SkeletonBounds* self) { delete self; }

void SkeletonBounds_Update(SkeletonBounds* self, const Skeleton* skeleton, bool updateBox) {
    const size_t slotCount = skeleton->slots.size();
    // Both arrays grow together to the slot count, the most boxes that can show at once, so the
    // index below stays in range. Growing may move the polygons, which ends pointers handed out by
    // GetPolygon.
    if (self->polygons.size() < slotCount) {
        self->polygons.resize(slotCount);
        self->boundingBoxes.resize(slotCount, nullptr);
    }
    // The corners start inverted so that the first vertex replaces them. With no vertex they stay
    // so, and no point lies between them.
    self->minX = self->minY = 2147483648.0f;
    self->maxX = self->maxY = -2147483648.0f;
    self->count = 0;
    for (const Slot& slot : skeleton->slots) {
        Attachment* a = slot.attachment;
        if (!a || a->type != kAttachmentBoundingBox) continue;
        auto* box = static_cast<BoundingBoxAttachment*>(a);
        // Entries are packed: with boxes on slots 2 and 5 alone, they land at 0 and 1. Entries
        // from count on are left over from earlier updates.
        const size_t index = static_cast<size_t>(self->count);
        self->boundingBoxes[index] = box;
        Polygon& polygon = self->polygons[index];
        const size_t n = box->vertices.size();
        // The vector may be longer than this box needs after holding a larger one, so readers must
        // go by polygon.count, which counts floats, not points.
        if (polygon.vertices.size() < n) polygon.vertices.resize(n);
        polygon.count = static_cast<int32_t>(n);
        BoundingBoxAttachment_ComputeWorldVertices(box, slot.bone, polygon.vertices.data());
        if (updateBox) {
            for (size_t i = 0; i + 1 < n; i += 2) {
                const float x = polygon.vertices[i], y = polygon.vertices[i + 1];
                if (x < self->minX) self->minX = x;
                if (y < self->minY) self->minY = y;
                if (x > self->maxX) self->maxX = x;
                if (y > self->maxY) self->maxY = y;
            }
        }
        ++self->count;
    }
}

int32_t Polygon_ContainsPoint(const Polygon* self, float x, float y) {
    const float* v = self->vertices.data();
    // An odd last value has no partner and is dropped.
    const int32_t n = self->count & ~1;
    if (n < 2) return 0;
    int32_t prev = n - 2;
    int32_t inside = 0;
    for (int32_t i = 0; i < n; i += 2) {
        const float vy = v[i + 1], py = v[prev + 1];
        // Even-odd rule: each edge crossing the point's level to its left flips the result. An end
        // exactly at y counts with the greater side, so a shared vertex is not counted twice. In
        // the square 0,0 to 10,10, point 5,5 passes the edge at x 0 (0 < 5, flip) but not the one
        // at x 10, so it is inside.
        if ((vy < y && py >= y) || (py < y && vy >= y)) {
            const float vx = v[i];
            if (vx + (y - vy) / (py - vy) * (v[prev] - vx) < x) inside = !inside;
        }
        prev = i;
    }
    return inside;
}

int32_t Polygon_IntersectsSegment(const Polygon* self, float x1, float y1, float x2, float y2) {
    const float* v = self->vertices.data();
    const int32_t n = self->count & ~1;
    if (n < 2) return 0;
    const float width12 = x1 - x2, height12 = y1 - y2;
    const float det1 = x1 * y2 - y1 * x2;
    // Starting from the last vertex makes the closing edge the first one tested.
    float x3 = v[n - 2], y3 = v[n - 1];
    for (int32_t i = 0; i < n; i += 2) {
        const float x4 = v[i], y4 = v[i + 1];
        const float det2 = x3 * y4 - y3 * x4;
        const float width34 = x3 - x4, height34 = y3 - y4;
        const float det3 = width12 * height34 - height12 * width34;
        // Parallel segments (det3 0) give no crossing point; the tests below then fail on NaN or inf.
        // A crossing with an upright or level line lies on that line exactly: the rounding of the formula
        // must not put it beside the edge and lose it.
        if (det3 != 0) {
            const float x = x3 == x4 ? x3 : x1 == x2 ? x1 : (det1 * width34 - width12 * det2) / det3;
            // The crossing must lie within both segments, ends included, so touching counts.
            // Segment 5,-5 to 5,5 against edge 0,0 to 10,0 gives x 5 and y 0, a hit.
            if (((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((x >= x1 && x <= x2) || (x >= x2 && x <= x1))) {
                const float y = y3 == y4 ? y3 : y1 == y2 ? y1 : (det1 * height34 - height12 * det2) / det3;
                if (((y >= y3 && y <= y4) || (y >= y4 && y <= y3)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1))) {
                    return 1;
                }
            }
        }
        x3 = x4;
        y3 = y4;
    }
    return 0;
}

BoundingBoxAttachment* SkeletonBounds_ContainsPoint(const SkeletonBounds* self, float x, float y) {
    for (int32_t i = 0; i < self->count; ++i) {
        if (Polygon_ContainsPoint(&self->polygons[static_cast<size_t>(i)], x, y)) {
            return self->boundingBoxes[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}

BoundingBoxAttachment* SkeletonBounds_IntersectsSegment(const SkeletonBounds* self, float x1, float y1, float x2,
                                                        float y2) {
    for (int32_t i = 0; i < self->count; ++i) {
        if (Polygon_IntersectsSegment(&self->polygons[static_cast<size_t>(i)], x1, y1, x2, y2)) {
            return self->boundingBoxes[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}

const Polygon* SkeletonBounds_GetPolygon(const SkeletonBounds* self, const BoundingBoxAttachment* attachment) {
    for (int32_t i = 0; i < self->count; ++i) {
        if (self->boundingBoxes[static_cast<size_t>(i)] == attachment) return &self->polygons[static_cast<size_t>(i)];
    }
    return nullptr;
}

int32_t SkeletonBounds_BoxContainsPoint(const SkeletonBounds* self, float x, float y) {
    return x >= self->minX && x <= self->maxX && y >= self->minY && y <= self->maxY;
}

int32_t SkeletonBounds_BoxIntersectsSegment(const SkeletonBounds* self, float x1, float y1, float x2, float y2) {
    const float minX = self->minX, minY = self->minY, maxX = self->maxX, maxY = self->maxY;
    // A segment with both ends on or beyond the same side cannot enter the box. Once these cases
    // are gone, testing the endless line through the segment against the sides is enough.
    if ((x1 <= minX && x2 <= minX) || (y1 <= minY && y2 <= minY) || (x1 >= maxX && x2 >= maxX) ||
        (y1 >= maxY && y2 >= maxY)) {
        return 0;
    }
    // An upright segment gives an infinite slope: the y tests fail and the x tests get x1 back. A
    // level one gives slope 0 and is found by the y tests.
    const float m = (y2 - y1) / (x2 - x1);
    float y = m * (minX - x1) + y1;
    if (y > minY && y < maxY) return 1;
    y = m * (maxX - x1) + y1;
    if (y > minY && y < maxY) return 1;
    float x = (minY - y1) / m + x1;
    if (x > minX && x < maxX) return 1;
    x = (maxY - y1) / m + x1;
    if (x > minX && x < maxX) return 1;
    return 0;
}

int32_t SkeletonBounds_BoxIntersectsBounds(const SkeletonBounds* self, const SkeletonBounds* other) {
    // Strict comparisons: boxes that merely share a side do not overlap.
    return self->minX < other->maxX && self->maxX > other->minX && self->minY < other->maxY &&
           self->maxY > other->minY;
}
