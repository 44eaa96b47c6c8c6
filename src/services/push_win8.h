// The push-notification family and the Windows 8 family: built-ins that answer as "not supported", and
// the queue through which a platform would report received notifications.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "script/builtin.h"
#include "services/kuvo_state.h"

// Links a reported notification in at the head of the queue (newest first), logging its type.
void PushEventQueue_Add(bool flag, int32_t type, const char* text);
void PushEventQueue_AddEvent(PushEvent event);
// Once per step from the asynchronous event pass. Nothing delivers notifications on this platform, so
// the queue is left as it is.
void PushEventQueue_Process();
size_t PushEventQueue_Size();

std::span<const BuiltinEntry> Push_Rows();
std::span<const BuiltinEntry> Win8_Rows();
