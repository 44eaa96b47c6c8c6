// Where each group of rows sits inside the service family ("Kuvo..") of the built-in table. The family
// registers, in this order: the in-app purchase rows, then the service names group by group, then the
// object-layer hooks. Each group's run is placed at its first row's index, so the groups may live in
// different files and still register in the family's fixed order; each file checks its group's size
// against the count here.
#pragma once
#include <cstdint>

#include "script/builtins_runs.h"

namespace kuvo {

// Rows per group, in registration order.
constexpr uint16_t kIapCount = 15;
constexpr uint16_t kVirtualKeysCount = 8;
constexpr uint16_t kAchievementsCount = 24;
constexpr uint16_t kCloudCount = 3;
constexpr uint16_t kUrlsCount = 7;
constexpr uint16_t kAdsCount = 31;
constexpr uint16_t kSystemQueriesCount = 14;
constexpr uint16_t kGuiLayerCount = 6;
constexpr uint16_t kDevicePicturesCount = 4;
constexpr uint16_t kSocialMappingCount = 20;
constexpr uint16_t kDeviceMouseCount = 24;
constexpr uint16_t kFacebookCount = 14;
constexpr uint16_t kPauseFocusCount = 3;
constexpr uint16_t kDigestsCount = 8;
constexpr uint16_t kSystemSettingsCount = 3;
constexpr uint16_t kAnalyticsCount = 2;
constexpr uint16_t kWinPhoneTilesCount = 17;
constexpr uint16_t kOnlineSaveCount = 5;
constexpr uint16_t kHapticsCount = 2;
constexpr uint16_t kSurfacesCount = 5;
constexpr uint16_t kPlayerCount = 3;
constexpr uint16_t kExtensionStubsCount = 2;
constexpr uint16_t kConsoleServicesCount = 143;

// First row of each group. Runs without rows that only prepare state (the achievement cache, the
// service start hook) sit at the position of the run they precede and come before it in their list.
constexpr uint16_t kIap = 0;
constexpr uint16_t kVirtualKeys = kIap + kIapCount;
constexpr uint16_t kAchievements = kVirtualKeys + kVirtualKeysCount;
constexpr uint16_t kCloud = kAchievements + kAchievementsCount;
constexpr uint16_t kUrls = kCloud + kCloudCount;
constexpr uint16_t kAds = kUrls + kUrlsCount;
constexpr uint16_t kSystemQueries = kAds + kAdsCount;
constexpr uint16_t kGuiLayer = kSystemQueries + kSystemQueriesCount;
constexpr uint16_t kDevicePictures = kGuiLayer + kGuiLayerCount;
constexpr uint16_t kSocialMapping = kDevicePictures + kDevicePicturesCount;
constexpr uint16_t kDeviceMouse = kSocialMapping + kSocialMappingCount;
constexpr uint16_t kFacebook = kDeviceMouse + kDeviceMouseCount;
constexpr uint16_t kPauseFocus = kFacebook + kFacebookCount;
constexpr uint16_t kDigests = kPauseFocus + kPauseFocusCount;
constexpr uint16_t kSystemSettings = kDigests + kDigestsCount;
constexpr uint16_t kAnalytics = kSystemSettings + kSystemSettingsCount;
constexpr uint16_t kWinPhoneTiles = kAnalytics + kAnalyticsCount;
constexpr uint16_t kOnlineSave = kWinPhoneTiles + kWinPhoneTilesCount;
constexpr uint16_t kHaptics = kOnlineSave + kOnlineSaveCount;
constexpr uint16_t kSurfaces = kHaptics + kHapticsCount;
constexpr uint16_t kPlayer = kSurfaces + kSurfacesCount;
constexpr uint16_t kExtensionStubs = kPlayer + kPlayerCount;
constexpr uint16_t kConsoleServices = kExtensionStubs + kExtensionStubsCount;
constexpr uint16_t kEnd = kConsoleServices + kConsoleServicesCount;

static_assert(kEnd == kJsHooksPosition, "the object-layer hooks follow the service names");

}  // namespace kuvo
