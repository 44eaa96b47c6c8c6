// The instances a scope target names (the script layer's visitInstances slot).
#pragma once
#include <cstdint>

#include "script/slots.h"

void Instance_VisitTarget(int32_t target, bool withActivation, InstanceVisit visit, void* context);
