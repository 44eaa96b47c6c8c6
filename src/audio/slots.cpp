// The audio engine's slot record.
#include "audio/slots.h"

AudioSlots g_AudioSlots;
