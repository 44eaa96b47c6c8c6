/*
 * Defines the shared slot record, filled with its header's default functions.
 */
#include "services/os_slots.h"

OsSlots g_OsSlots;
