// The graphics layer's slot record.
#include "graphics/slots.h"

GraphicsSlots g_GraphicsSlots;
