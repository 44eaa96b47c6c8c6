// The network layer's slot record.
#include "net/slots.h"

NetSlots g_NetSlots;
