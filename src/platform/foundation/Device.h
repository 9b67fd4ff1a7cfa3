#pragma once

#include <string>

namespace platform {

// Facts about the device the program pretends to be. Each is a setting (see
// Settings) with a default, so a test or the command line chooses them:
//   "device.screen_height"   568 (points; 480 for the shorter screen)
//   "device.language"        "zh-Hans" (first preferred language)
//   "device.network_type"    5 (the raw code the phone's status bar reports: 0 none,
//                            1-3 cellular kinds, 5 Wi-Fi)
//   "device.model"           "iPhone6,1"
//   "device.hardware_keyboard" true (typing comes from a real keyboard, so the
//                            on-screen one never takes a part of the screen)
//   "device.system_version"  "7.1"
//   "app.bundle_identifier"  "com.zorvek.Zorvek"
//   "app.version"            "1.0"
class Device {
public:
    static double screenWidth() { return 320; }
    static double screenHeight();
    static double screenScale() { return 2; }
    static std::string language();
    static int rawNetworkType();
    static std::string model();
    static bool hasHardwareKeyboard();
    static std::string systemVersion();
    static std::string bundleIdentifier();
    static std::string appVersion();
    // Registers the defaults above with Settings (idempotent).
    static void registerDefaults();
};

}  // namespace platform
