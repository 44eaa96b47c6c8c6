// The skeleton layer's slot record, with its defaults.
#include "skeleton/slots.h"

SkeletonSlots g_SkeletonSlots;
