#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"

// Runs the start-up of the whole system in its fixed order on the main
// thread, and turns background and foreground transitions into notifications.
class ZorvekAppDelegate : public platform::Object {
public:
    static constexpr const char* kEnterBackNotification = "enter_back";
    static constexpr const char* kEnterForeignNotification = "enter_foreign";
    static constexpr const char* kAutoSearchBadgeKey = "kAutoSearchNotification";
    static constexpr int kAnalyticsReportPolicy = 7;
    static constexpr const char* kAnalyticsChannel = "AppStore";

    bool didFinishLaunchingWithOptions();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillResignActive() {}
    void applicationDidBecomeActive() {}
    void applicationWillTerminate() {}

    // The device identifier stored under "uuid_md5sum", made on the first launch.
    static std::string setupDeviceIdentifier();
};
