// The instances a scope target names (the script layer's visitInstances and firstInstance slots).
#pragma once
#include <cstdint>

#include "script/slots.h"

void Instance_VisitTarget(int32_t target, bool withActivation, InstanceVisit visit, void* context);
// The first instance Instance_VisitTarget(target, true, ...) reaches, null when none.
CInstance* Instance_FirstOfTarget(int32_t target);
