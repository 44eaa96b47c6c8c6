// Skeleton bounds: the world polygons of the bounding boxes a posed skeleton shows, and their box.
#pragma once
#include <cstdint>
#include <vector>

#include "skeleton/model.h"

// Stores the world polygons of a posed skeleton in buffers that are reused from one update to the
// next. A polygon is a flat run of x, y pairs, and its count, like that of the bounds, marks how
// much of the storage is current. Create and Dispose pair up as owner calls, and Update comes
// between them and the queries.
struct Polygon {
    std::vector<float> vertices;  // capacity = size
    int32_t count = 0;            // values in use
};

struct SkeletonBounds {
    int32_t count = 0;
    // Entry i belongs to polygons[i]. The attachments are borrowed, and Dispose does not free
    // them.
    std::vector<BoundingBoxAttachment*> boundingBoxes;
    std::vector<Polygon> polygons;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

SkeletonBounds* SkeletonBounds_Create();
void SkeletonBounds_Dispose(SkeletonBounds* self);
void SkeletonBounds_Update(SkeletonBounds* self, const Skeleton* skeleton, bool updateBox);
BoundingBoxAttachment* SkeletonBounds_ContainsPoint(const SkeletonBounds* self, float x, float y);
BoundingBoxAttachment* SkeletonBounds_IntersectsSegment(const SkeletonBounds* self, float x1, float y1, float x2,
                                                        float y2);
const Polygon* SkeletonBounds_GetPolygon(const SkeletonBounds* self, const BoundingBoxAttachment* attachment);
int32_t SkeletonBounds_BoxContainsPoint(const SkeletonBounds* self, float x, float y);
int32_t SkeletonBounds_BoxIntersectsSegment(const SkeletonBounds* self, float x1, float y1, float x2, float y2);
int32_t SkeletonBounds_BoxIntersectsBounds(const SkeletonBounds* self, const SkeletonBounds* other);
int32_t Polygon_ContainsPoint(const Polygon* self, float x, float y);
int32_t Polygon_IntersectsSegment(const Polygon* self, float x1, float y1, float x2, float y2);
