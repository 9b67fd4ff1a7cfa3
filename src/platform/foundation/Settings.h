#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// Values the program is configured with (service addresses, keys, device
// facts): a JSON object read from "settings.json" under the data root or from
// the file named by --settings. The application registers its defaults; the
// file overrides them; tests set values directly. Values are never logged.
class Settings {
public:
    static Settings& shared();

    // A settings file is a few dozen keys; one far larger is not a settings
    // file and is refused unread, the values staying as they were.
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

    void registerDefaults(const nlohmann::json& defaults);
    // Reads the file; a missing file is no error, a broken one is reported
    // through the result and leaves the values as they were.
    bool loadFile(const std::filesystem::path& path, std::string* error = nullptr);

    std::string string(const std::string& key) const;        // "" when unknown
    double number(const std::string& key, double fallback = 0) const;
    bool flag(const std::string& key, bool fallback = false) const;
    std::optional<nlohmann::json> value(const std::string& key) const;
    void set(const std::string& key, nlohmann::json value);
    void reset();  // back to registered defaults only (tests)

private:
    Settings() = default;
    nlohmann::json lookupLocked(const std::string& key) const;
    mutable std::mutex mutex_;
    nlohmann::json defaults_ = nlohmann::json::object();
    nlohmann::json overrides_ = nlohmann::json::object();
};

}  // namespace platform
