// Instances following paths. A negative path stops following; a missing or empty path or a negative
// scale leaves the instance without one. Relative starts where the instance is, absolute moves it onto
// the path.
#pragma once
#include <cstdint>

class CInstance;

void Instance_StartPath(CInstance* self, int32_t path, float speed, float scale, float orientation, bool relative,
                        int32_t endAction);
// One step along the path; true when the path ended in this step with a speed other than 0.
bool Instance_AdvancePath(CInstance* self);
