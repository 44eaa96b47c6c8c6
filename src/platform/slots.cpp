// The platform layer's slot record, holding its defaults until the composition root installs the real ones.
#include "platform/slots.h"

PlatformSlots g_PlatformSlots;
