/*
 * Holds the one slot record, usable before any shell installs routines.
 */
#include "services/slots.h"

ServicesSlots g_ServicesSlots;
