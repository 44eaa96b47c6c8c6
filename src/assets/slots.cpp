/*
 * Defines the one shared slot table, usable through its defaults until routines are installed.
 */
#include "assets/slots.h"

AssetsSlots g_AssetsSlots;
