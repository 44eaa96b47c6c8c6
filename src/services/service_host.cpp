/*
 * Defines the one shared slot table, initially holding the header's default routines.
 */
#include "services/service_host.h"

ServiceHostSlots g_ServiceHost;
