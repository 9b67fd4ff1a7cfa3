#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {
class HttpRequest;
}

// The tunable values of recognition and the download switch. Each has a
// built-in default; the service's answer is stored in the user defaults, so
// fetched values apply from the moment they arrive and from the start of every
// later launch.
class VLConfig {
public:
    // Creates the current configuration from the stored values and asks the
    // service for fresh ones; returns that request (finished once its answer
    // has been handled; a fresh value then applies at the main loop's next turn).
    static std::shared_ptr<platform::HttpRequest> loadConfig();
    // nullptr before loadConfig.
    static std::shared_ptr<VLConfig> currentConfig();
    // Stores the values of an answer (only texts and numbers) in the user defaults.
    static void parseJsonIntoUserDefaults(const nlohmann::json& answer);
    // Forgets the current configuration (a new launch in tests).
    static void resetForTesting();

    static constexpr float kBuiltInRecordTime = 15;
    // The longest recording a configuration may set.
    static constexpr float kLongestRecordTime = 300;
    static constexpr float kBuiltInPreRecordTime = 3;
    // The least live listening (recordTime - preRecordTime) a configuration may set.
    static constexpr float kMinimumListeningSeconds = 1;

    VLConfig();
    void reload();

    static std::string optString(const std::string& key, const std::string& defaultValue);
    static float optFloat(const std::string& key, float defaultValue);
    // optFloat, with defaultValue for anything not finite or outside [lowest,
    // highest], and for a text that does not begin with a number.
    static float optFloatWithin(const std::string& key, float defaultValue, float lowest, float highest);
    static bool optBool(const std::string& key, bool defaultValue);

    // Each property is read whole under a lock, so readers on other threads
    // never see a half-reloaded value.
    std::string recordVersion() const;
    float recordTime() const;
    float preRecordTime() const;
    float startTimeout() const;
    float resumeTimeout() const;
    float stopTimeout() const;
    int speexParamWIFI() const;
    int speexParam3G() const;
    int speexParam2G() const;
    std::string alternateIP() const;
    float minStartStopInterval() const;
    float configUpdateInterval() const;
    std::string time() const;
    std::string lang() const;
    std::string vfVersion() const;
    bool enableDownload() const;

    // True for a host name or an IPv4 address, the only forms accepted as
    // alternate server address.
    static bool isAcceptableHost(const std::string& text);

private:
    struct Values {
        std::string recordVersion;
        float recordTime = 0, preRecordTime = 0, startTimeout = 0, resumeTimeout = 0, stopTimeout = 0;
        int speexParamWIFI = 0, speexParam3G = 0, speexParam2G = 0;
        std::string alternateIP;
        float minStartStopInterval = 0, configUpdateInterval = 0;
        std::string time, lang, vfVersion;
        bool enableDownload = true;
    };
    Values values() const;
    mutable std::mutex mutex_;
    Values values_;
};
