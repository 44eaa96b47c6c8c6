// The service family's OS, display and player built-ins: the system queries, the device pictures,
// the system settings and the player rows, and the family's built-in variables (os_type, os_device,
// os_version, os_browser, browser_width, browser_height).
#pragma once
#include "script/builtin.h"
#include "services/service_positions.h"

// get_timer / Kuvo_GetTimer: microseconds since start-up.
CL_BUILTIN(F_KuvoGetTimer);
// Kuvo_GetPlatform: the OS type.
CL_BUILTIN(F_KuvoGetPlatform);
// Kuvo_GetDevice: -1, no handheld device.
CL_BUILTIN(F_KuvoGetDevice);
// Kuvo_GetCPUDetails, Kuvo_GetSessionKey, code_is_compiled: 0.
CL_BUILTIN(F_KuvoAnswerZero);
// os_get_config / Kuvo_GetConfig: the configuration name of the game's header.
CL_BUILTIN(F_OsGetConfig);
// os_get_info: a new ds_map describing the video adapters.
CL_BUILTIN(F_OsGetInfo);
// os_get_language, os_get_region: texts from the user's locale.
CL_BUILTIN(F_OsGetLanguage);
CL_BUILTIN(F_OsGetRegion);
// display_get_dpi_x, display_get_dpi_y.
CL_BUILTIN(F_DisplayGetDpi);
// device_ios_get_imagename, device_ios_get_image and their aliases: -1, no picture library.
CL_BUILTIN(F_DevicePictureNone);
// os_is_network_connected: 1 or 0.
CL_BUILTIN(F_OsIsNetworkConnected);
// os_powersave_enable(flag): only a single real argument is taken.
CL_BUILTIN(F_OsPowersaveEnable);
// os_lock_orientation(lock): 0 or less allows the orientations of the options, else only the current one.
CL_BUILTIN(F_OsLockOrientation);
// kxw_player_run(game file, save folder, -, -): ends this run and plays the game file next.
CL_BUILTIN(F_PlayerRun);
// kxw_player_restarted: 1 once the runner was started again in this process.
CL_BUILTIN(F_PlayerRestarted);
// kxw_player_launch_args: the text of a "clplayer:" argument, or a string without text.
CL_BUILTIN(F_PlayerLaunchArgs);

inline constexpr BuiltinEntry kOsSystemQueries[] = {
    {"Kuvo_GetTimer", F_KuvoGetTimer, 0, 0},         {"Kuvo_GetPlatform", F_KuvoGetPlatform, 0, 0},
    {"Kuvo_GetDevice", F_KuvoGetDevice, 0, 0},       {"Kuvo_GetCPUDetails", F_KuvoAnswerZero, 0, 0},
    {"Kuvo_GetConfig", F_OsGetConfig, 0, 0},         {"Kuvo_GetSessionKey", F_KuvoAnswerZero, 0, 0},
    {"get_timer", F_KuvoGetTimer, 0, 0},             {"os_get_config", F_OsGetConfig, 0, 0},
    {"os_get_info", F_OsGetInfo, 0, 0},              {"os_get_language", F_OsGetLanguage, 0, 0},
    {"os_get_region", F_OsGetRegion, 0, 0},          {"code_is_compiled", F_KuvoAnswerZero, 0, 0},
    {"display_get_dpi_x", F_DisplayGetDpi, 0, 0},    {"display_get_dpi_y", F_DisplayGetDpi, 0, 0},
};
static_assert(std::size(kOsSystemQueries) == kuvo::kSystemQueriesCount);

inline constexpr BuiltinEntry kOsDevicePictures[] = {
    {"Kuvo_SelectPicture", F_DevicePictureNone, 0, 0},
    {"Kuvo_GetPictureSprite", F_DevicePictureNone, 0, 0},
    {"device_ios_get_imagename", F_DevicePictureNone, 0, 0},
    {"device_ios_get_image", F_DevicePictureNone, 0, 0},
};
static_assert(std::size(kOsDevicePictures) == kuvo::kDevicePicturesCount);

inline constexpr BuiltinEntry kOsSystemSettings[] = {
    {"os_is_network_connected", F_OsIsNetworkConnected, 0, 0},
    {"os_powersave_enable", F_OsPowersaveEnable, 1, 0},
    {"os_lock_orientation", F_OsLockOrientation, 1, 0},
};
static_assert(std::size(kOsSystemSettings) == kuvo::kSystemSettingsCount);

inline constexpr BuiltinEntry kOsPlayer[] = {
    {"kxw_player_run", F_PlayerRun, 4, 0},
    {"kxw_player_restarted", F_PlayerRestarted, 0, 0},
    {"kxw_player_launch_args", F_PlayerLaunchArgs, 0, 0},
};
static_assert(std::size(kOsPlayer) == kuvo::kPlayerCount);

// Adds os_type, os_device, os_version, os_browser, browser_width and browser_height, read-only.
void KuvoFunctions_RegisterVariables();
