/*
 * Answers device and application facts from Settings, each under its own key with a built-in
 * fallback, and registers those same fallbacks as the settings' defaults.
 */
#include "platform/foundation/Device.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Settings.h"

namespace platform {

namespace {

constexpr char kScreenHeight[] = "device.screen_height";
constexpr char kLanguage[] = "device.language";
constexpr char kNetworkType[] = "device.network_type";
constexpr char kModel[] = "device.model";
constexpr char kHardwareKeyboard[] = "device.hardware_keyboard";
constexpr char kSystemVersion[] = "device.system_version";
constexpr char kBundleIdentifier[] = "app.bundle_identifier";
constexpr char kAppVersion[] = "app.version";

constexpr double kDefaultScreenHeight = 568;
constexpr char kDefaultLanguage[] = "zh-Hans";
constexpr int kDefaultNetworkType = 5;  // Wi-Fi
constexpr char kDefaultModel[] = "iPhone6,1";
// A desktop types on its own keyboard.
constexpr bool kDefaultHardwareKeyboard = true;
constexpr char kDefaultSystemVersion[] = "7.1";
constexpr char kDefaultBundleIdentifier[] = "com.zorvek.Zorvek";
constexpr char kDefaultAppVersion[] = "1.0";

// The built-in value answers too when nobody registered the defaults yet,
// and when a setting was given an empty text.
std::string text(const char* key, const char* fallback) {
    std::string value = Settings::shared().string(key);
    return value.empty() ? fallback : value;
}

}  // namespace

double Device::screenHeight() {
    // A zero or negative height falls back to the built-in 568.
    double h = Settings::shared().number(kScreenHeight, kDefaultScreenHeight);
    return h > 0 ? h : kDefaultScreenHeight;
}

std::string Device::language() { return text(kLanguage, kDefaultLanguage); }

// The stored number is truncated toward zero, so 5.9 reads as 5.
int Device::rawNetworkType() { return int(Settings::shared().number(kNetworkType, kDefaultNetworkType)); }

std::string Device::model() { return text(kModel, kDefaultModel); }

bool Device::hasHardwareKeyboard() {
    return Settings::shared().flag(kHardwareKeyboard, kDefaultHardwareKeyboard);
}

std::string Device::systemVersion() { return text(kSystemVersion, kDefaultSystemVersion); }

std::string Device::bundleIdentifier() { return text(kBundleIdentifier, kDefaultBundleIdentifier); }

std::string Device::appVersion() { return text(kAppVersion, kDefaultAppVersion); }

void Device::registerDefaults() {
    // The values registered are the same constants the getters fall back on.
    Settings::shared().registerDefaults({
        {kScreenHeight, kDefaultScreenHeight},
        {kLanguage, kDefaultLanguage},
        {kNetworkType, kDefaultNetworkType},
        {kModel, kDefaultModel},
        {kHardwareKeyboard, kDefaultHardwareKeyboard},
        {kSystemVersion, kDefaultSystemVersion},
        {kBundleIdentifier, kDefaultBundleIdentifier},
        {kAppVersion, kDefaultAppVersion},
    });
}

}  // namespace platform
