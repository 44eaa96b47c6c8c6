// Geometric tests of one instance against a point, rectangle, ellipse, segment or another instance
// (the CInstance::Collision* members), and the ellipse point test they share with the queries.
#pragma once
#include <cstdint>

struct InstanceBox;

// Whether an integer point lies in the ellipse inscribed in an integer box; a box of zero width or
// height holds no point.
bool Ellipse_ContainsPoint(const InstanceBox& box, int32_t px, int32_t py);
