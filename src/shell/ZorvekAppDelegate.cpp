#include "shell/ZorvekAppDelegate.h"

#include "common/AppSettings.h"
#include "common/VLPushUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AnalyticsService.h"
#include "shell/VLConfig.h"

bool ZorvekAppDelegate::didFinishLaunchingWithOptions() {
    platform::AnalyticsService::shared().start(AppSettings::analyticsAppKey(), kAnalyticsReportPolicy,
                                               kAnalyticsChannel);
    VLConfig::loadConfig();
    setupDeviceIdentifier();
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(kAutoSearchBadgeKey, 0);
    defaults.synchronize();
    return true;
}

std::string ZorvekAppDelegate::setupDeviceIdentifier() { return VLPushUtils::deviceIdentifier(); }

void ZorvekAppDelegate::applicationDidEnterBackground() {
    platform::NotificationCenter::defaultCenter().post(kEnterBackNotification);
}

void ZorvekAppDelegate::applicationWillEnterForeground() {
    platform::NotificationCenter::defaultCenter().post(kEnterForeignNotification);
}
