#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/FlushOnExit.h"

namespace platform {

// Settings of the user under string keys, kept as JSON values. Persisted to
// one file under the data root ("Library/Preferences/<bundle id>.json"),
// written atomically (temporary file, then rename) by synchronize().
// Registered defaults answer for keys that were never set and are not saved.
// Changes not yet synchronized are written when the process ends.
class UserDefaults {
public:
    // What one value may take in the file (its JSON text): a longer one,
    // such as a text a service sent whole, is not kept and is logged. Every
    // value the program keeps is far shorter.
    static constexpr std::size_t kMaxValueBytes = 64 * 1024;
    // The file is never written longer, and a longer one found at start
    // (not this program's) is not read: it is set aside and the program
    // starts without its values.
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

    static UserDefaults& standard();

    std::optional<nlohmann::json> objectForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const;  // set or registered
    // A value longer than kMaxValueBytes is not kept (the old one stays).
    void setObject(const std::string& key, nlohmann::json value);
    void removeObject(const std::string& key);

    // Typed readers: a missing key or a value of another kind gives the fallback.
    std::string stringForKey(const std::string& key, const std::string& fallback = "") const;
    long long integerForKey(const std::string& key, long long fallback = 0) const;
    double doubleForKey(const std::string& key, double fallback = 0) const;
    bool boolForKey(const std::string& key, bool fallback = false) const;

    void registerDefaults(const nlohmann::json& defaults);  // an object of key/values

    bool synchronize();  // writes the file; false when it could not be written
    bool hasUnsavedChanges() const;
    // Forgets what is in memory and reads the file of the current data root
    // again (start of a new launch); a missing or broken file gives no values.
    // A broken one is never written over: the next synchronize first sets it
    // aside beside itself (".damaged", logged), and writes nothing if it cannot.
    void reload();
    std::filesystem::path filePath() const;

private:
    UserDefaults() = default;
    mutable std::mutex mutex_;
    // Read lazily on first use, so the file comes from the data root chosen by then.
    mutable nlohmann::json values_ = nlohmann::json::object();
    nlohmann::json registered_ = nlohmann::json::object();
    mutable bool loaded_ = false;
    // Why the file read at loading could not be used (it is set aside at the
    // next synchronize); empty when it was fine or missing.
    mutable std::string damaged_;
    bool unsaved_ = false;
    FlushOnExit::Token flushOnExit_;
    void ensureLoadedLocked() const;
    nlohmann::json lookupLocked(const std::string& key) const;  // null when absent
};

}  // namespace platform
