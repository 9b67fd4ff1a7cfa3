/*
 * Gives the recognition settings as functions that read the app settings and the current VLConfig
 * on each call. It also has helpers that turn a host into a base address and join a base with a
 * path.
 */
#include "recognition/HttpZorvekSettings.h"

#include "common/AppSettings.h"
#include "config/VLConfig.h"

namespace {

constexpr const char* kServiceKey = "service.recognition";

std::shared_ptr<VLConfig> config() {
    auto current = VLConfig::currentConfig();
    // Before the first configuration load the stored and built-in values apply.
    return current ? current : std::make_shared<VLConfig>();
}

}  // namespace

HttpZorvekSettings HttpZorvekSettings::current() {
    HttpZorvekSettings settings;
    settings.defaultDomain = [] { return AppSettings::value(kServiceKey); };
    settings.alternateAddress = [] { return baseAddressForHost(config()->alternateIP()); };
    settings.resultWaitSeconds = [] {
        auto values = config();
        // For example, recordTime 15 and preRecordTime 3 give a 12-second wait.
        return static_cast<double>(values->recordTime()) - static_cast<double>(values->preRecordTime());
    };
    return settings;
}

std::string HttpZorvekSettings::baseAddressForHost(const std::string& host) {
    if (host.rfind("http://", 0) == 0 || host.rfind("https://", 0) == 0) return host;
    return "http://" + host;
}

std::string HttpZorvekSettings::join(const std::string& base, const std::string& path) {
    std::string trimmed = base;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    return trimmed + "/" + path;
}
