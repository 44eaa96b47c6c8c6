// The port layer's slot record, holding its defaults until the composition root installs the real ones.
#include "port/slots.h"

PortSlots g_PortSlots;
