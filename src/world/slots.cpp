/*
 * Holds the slot table and the default message box, captioned like the window.
 */
#include "world/slots.h"

#include "graphics/window_mapping.h"
#include "port/message_box.h"

WorldSlots g_WorldSlots;

void WorldSlots_ShowMessageBox(const char* text) { MessageBox_ShowOk(Window_GetCaption().c_str(), text ? text : ""); }
