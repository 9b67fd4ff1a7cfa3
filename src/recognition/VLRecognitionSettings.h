#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class HttpZorvekClient;

// What the engine reads of the settings to open recognition sessions: the
// service's address and one access key per kind of recognition. Class
// operations only; every value is read when a session is made.
class VLRecognitionSettings {
public:
    // Settings keys of the three access keys. A key left unset falls back to
    // the application's single recognition key ("keys.recognition_app_key"),
    // so a deployment with one key needs nothing more.
    static constexpr const char* kManualKeySetting = "keys.recognition_manual_app_key";
    static constexpr const char* kAutoKeySetting = "keys.recognition_auto_app_key";
    static constexpr const char* kSavedKeySetting = "keys.recognition_saved_app_key";
    static constexpr const char* kSharedKeySetting = "keys.recognition_app_key";
    static constexpr const char* kServiceSetting = "service.recognition";

    static std::string manualAppKey();
    static std::string autoAppKey();
    static std::string savedAppKey();
    // The service's base address.
    static std::string serviceAddress();

    // Makes the client of one session: access key, reported quality, base
    // address (nullopt: the configured one). A seam so tests can watch or
    // redirect the sessions the engine opens.
    using ClientMaker = std::function<std::shared_ptr<HttpZorvekClient>(
        const std::string& appKey, int compressQuality, std::optional<std::string> domain)>;
    // Clients with the application's own session settings.
    static ClientMaker defaultClientMaker();
};
