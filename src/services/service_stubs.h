// The service built-ins that on this platform only check their arguments and give a fixed answer (no
// advertising, social network, analytics, live tile, online save, haptics or console service exists
// here), and the on-screen virtual keys, which fill the input layer's slots.
#pragma once
#include <span>

#include "script/builtin.h"

CL_BUILTIN(F_VirtualKeyAdd);
CL_BUILTIN(F_VirtualKeyDelete);
CL_BUILTIN(F_VirtualKeyShow);
CL_BUILTIN(F_VirtualKeyHide);

// The rows of each group, in registration order.
std::span<const BuiltinEntry> ServiceStubs_VirtualKeyRows();
std::span<const BuiltinEntry> ServiceStubs_AdsRows();
std::span<const BuiltinEntry> ServiceStubs_FacebookRows();
std::span<const BuiltinEntry> ServiceStubs_AnalyticsRows();
std::span<const BuiltinEntry> ServiceStubs_WinPhoneRows();
std::span<const BuiltinEntry> ServiceStubs_OnlineSaveRows();
std::span<const BuiltinEntry> ServiceStubs_HapticsRows();
std::span<const BuiltinEntry> ServiceStubs_ExtensionStubRows();
std::span<const BuiltinEntry> ServiceStubs_ConsoleServiceRows();
