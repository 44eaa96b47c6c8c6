// The data layer's slot record, holding its defaults until the composition root installs the real ones.
#include "data/slots.h"

DataSlots g_DataSlots;
