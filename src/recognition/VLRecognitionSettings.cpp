/*
 * Reads the recognition access keys and the service address from AppSettings, and gives the
 * default factory that builds an HttpZorvekClient from them.
 */
#include "recognition/VLRecognitionSettings.h"

#include "common/AppSettings.h"
#include "recognition/HttpZorvekClient.h"

namespace {

std::string keyOrShared(const char* key) {
    std::string value = AppSettings::value(key);
    // A per-kind key set to an empty value counts as unset and is replaced by the shared key.
    return value.empty() ? AppSettings::value(VLRecognitionSettings::kSharedKeySetting) : value;
}

}  // namespace

std::string VLRecognitionSettings::manualAppKey() { return keyOrShared(kManualKeySetting); }
std::string VLRecognitionSettings::autoAppKey() { return keyOrShared(kAutoKeySetting); }
std::string VLRecognitionSettings::savedAppKey() { return keyOrShared(kSavedKeySetting); }
std::string VLRecognitionSettings::serviceAddress() { return AppSettings::value(kServiceSetting); }

VLRecognitionSettings::ClientMaker VLRecognitionSettings::defaultClientMaker() {
    return [](const std::string& appKey, int compressQuality, std::optional<std::string> domain) {
        return std::make_shared<HttpZorvekClient>(appKey, compressQuality, std::move(domain));
    };
}
