// Geometric tests of one instance against a point, rectangle, ellipse, segment or another instance,
// and the ellipse point test they share with the queries.
#pragma once
#include <cstdint>

class CInstance;
struct InstanceBox;

// Whether an integer point lies in the ellipse inscribed in an integer box; a box of zero width or
// height holds no point.
bool Ellipse_ContainsPoint(const InstanceBox& box, int32_t px, int32_t py);

// The bounding box first, then, when precise checking is asked for and applies, the sprite's masks or
// the skeleton's shapes. Ellipses are inscribed in the rectangle given by two corners.
bool Instance_CollisionPoint(CInstance* self, float px, float py, bool precise);
bool Instance_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollisionInstance(CInstance* self, CInstance* other, bool precise);
// The form used when the instance has a skeleton.
bool Instance_CollisionSkeleton(CInstance* self, CInstance* other, bool precise);
