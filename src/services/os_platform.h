// The operating system's answers to the service built-ins on Linux: OS type and version, the user's
// language and region, display density, network state, the video adapters, the machine's identity,
// and the requests a desktop window takes but does not act on (power saving, orientation).
#pragma once
#include <cstdint>
#include <string>

#include "platform/os_type.h"  // KuvoFunctions_GetOSType

// The kernel's version as major × 65536 + minor; -1 when the system does not say.
double Os_GetVersion();
// The game window's client size (0 without a window).
double Os_GetWindowWidth();
double Os_GetWindowHeight();
// 0: landscape. A desktop window does not rotate.
int32_t Os_GetDisplayOrientation();

// The locale setting that decides the user's language and region: the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty; "" when none is.
std::string Os_UserLocale();
// The two- or three-letter language code of a locale setting such as "da_DK.UTF-8": the language is
// matched through the runner's table of languages and answers that table's code (so "nb" answers
// "no", "sr" answers "hr", "km" answers "kh"); "--" for a language outside the table. "C", "POSIX"
// and "" are English.
const char* Os_LanguageOfLocale(const std::string& locale);
// The territory of a locale setting ("DK"; at most 9 characters); "US" for "C", "POSIX" and "", ""
// for a setting without one.
std::string Os_RegionOfLocale(const std::string& locale);
const char* Os_GetLanguage();
std::string Os_GetRegion();

// Dots per inch: 96, the density the runner draws for on every display.
constexpr double kOsDpi = 96.0;
bool Os_IsNetworkConnected();

// A new ds_map with five keys per display of the graphics layer's adapter list: its name, device
// name, the driver's version in two 32-bit halves and an identifier of the drawing device.
int32_t Os_GetVideoAdapterInfo();
// The driver's version (the numbers after the GL version in a GL version text, four 16-bit parts
// at most) as the high and low 32 bits.
void Os_DriverVersion(const char* glVersionText, int32_t& high, uint32_t& low);
// A name-based identifier of the drawing device, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string Os_DeviceIdentifier(const char* vendor, const char* renderer);

// The machine's identity: the first line of "<root>/etc/machine-id", else of
// "<root>/var/lib/dbus/machine-id" (at most 1023 bytes), else "NOT SUPPORTED". The root is
// g_Services.os.systemRoot for Os_GetMachineId.
std::string Os_ReadMachineId(const std::string& root);
std::string Os_GetMachineId();
// The name the save area's service files begin with.
inline const char* Os_GetSaveAreaName() { return "player"; }

// Requests a desktop takes without acting on them; they are kept in g_Services.os.
void Os_SetPowerSave(bool enable);
void Os_SetAllowedOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
