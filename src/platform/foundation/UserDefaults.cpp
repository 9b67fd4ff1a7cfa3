#include "platform/foundation/UserDefaults.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/JsonLimits.h"

namespace platform {

namespace {

// The languages the user prefers, first one first, as the phone reports them.
constexpr char kAppleLanguages[] = "AppleLanguages";
constexpr char kDefaultBundleIdentifier[] = "com.zorvek.Zorvek";

std::string trimmed(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::optional<double> parseDouble(const std::string& text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long long> parseInteger(const std::string& text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (end == t.c_str() + t.size() && errno != ERANGE) return v;
    // "3.5" reads as 3, the way a stored number with a fraction does.
    if (auto d = parseDouble(t); d && std::fabs(*d) < 9.2e18) return (long long)*d;
    return std::nullopt;
}

long long toInteger(const nlohmann::json& v) {
    if (v.is_number_integer()) return v.get<long long>();
    double d = v.get<double>();
    if (!std::isfinite(d)) return 0;
    if (std::fabs(d) >= 9.2e18) return d < 0 ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    return (long long)d;
}

// The bundle identifier becomes a file name; anything that could leave the
// preferences directory is not used.
std::string safeFileStem(const std::string& identifier) {
    if (identifier.empty() || identifier == "." || identifier == "..") return kDefaultBundleIdentifier;
    for (unsigned char c : identifier)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return kDefaultBundleIdentifier;
    return identifier;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults& defaults = []() -> UserDefaults& {
        static UserDefaults instance;
        instance.registerDefaults({{kAppleLanguages, nlohmann::json::array({Device::language()})}});
        // The process ends without destructors: what was set but never
        // synchronized is written on the way out.
        instance.flushOnExit_ = FlushOnExit::add([] {
            auto& defaults = UserDefaults::standard();
            if (defaults.hasUnsavedChanges()) defaults.synchronize();
        });
        return instance;
    }();
    return defaults;
}

std::filesystem::path UserDefaults::filePath() const {
    return Directories::standard().preferences() / (safeFileStem(Device::bundleIdentifier()) + ".json");
}

void UserDefaults::ensureLoadedLocked() const {
    if (loaded_) return;
    loaded_ = true;
    values_ = nlohmann::json::object();
    damaged_.clear();
    const auto path = filePath();
    auto read = readStoredFile(path, kMaxFileBytes);
    if (read.missing) return;
    if (!read.bytes) {
        // Not ours as we wrote it (too long, a FIFO, a folder): it is never
        // read, and goes aside at once, so no later start meets it again.
        const std::string why = read.why(kMaxFileBytes);
        if (!(read.tooLarge || read.notRegular) || !setDamagedFileAside(path, "preferences file", why)) damaged_ = why;
        return;
    }
    auto parsed = platform::parseJsonWithinDepth(*read.bytes);
    if (parsed.is_object())
        values_ = std::move(parsed);
    else
        // A broken file gives no values; it stays as it is until the next
        // synchronize, which keeps it beside the new one for a repair.
        damaged_ = "not a JSON object";
}

nlohmann::json UserDefaults::lookupLocked(const std::string& key) const {
    ensureLoadedLocked();
    if (auto it = values_.find(key); it != values_.end()) return *it;
    if (auto it = registered_.find(key); it != registered_.end()) return *it;
    return nullptr;
}

std::optional<nlohmann::json> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard guard(mutex_);
    auto v = lookupLocked(key);
    if (v.is_null()) return std::nullopt;
    return v;
}

bool UserDefaults::hasKey(const std::string& key) const {
    std::lock_guard guard(mutex_);
    return !lookupLocked(key).is_null();
}

void UserDefaults::setObject(const std::string& key, nlohmann::json value) {
    std::lock_guard guard(mutex_);
    ensureLoadedLocked();
    if (const std::size_t bytes = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
        bytes > kMaxValueBytes) {
        // The key only: the value may hold what must not be logged.
        std::fprintf(stderr, "preferences: a value of %zu bytes for %s is longer than %zu and not kept\n", bytes,
                     key.c_str(), kMaxValueBytes);
        return;
    }
    // Storing nothing under a key removes it.
    if (value.is_null())
        values_.erase(key);
    else
        values_[key] = std::move(value);
    unsaved_ = true;
}

void UserDefaults::removeObject(const std::string& key) {
    std::lock_guard guard(mutex_);
    ensureLoadedLocked();
    unsaved_ = values_.erase(key) > 0 || unsaved_;
}

std::string UserDefaults::stringForKey(const std::string& key, const std::string& fallback) const {
    std::lock_guard guard(mutex_);
    auto v = lookupLocked(key);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    if (v.is_number_integer()) return v.dump();
    if (v.is_number()) {
        double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string((long long)d);
        return v.dump();
    }
    return fallback;
}

long long UserDefaults::integerForKey(const std::string& key, long long fallback) const {
    std::lock_guard guard(mutex_);
    auto v = lookupLocked(key);
    if (v.is_number()) return toInteger(v);
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_string()) return parseInteger(v.get<std::string>()).value_or(fallback);
    return fallback;
}

double UserDefaults::doubleForKey(const std::string& key, double fallback) const {
    std::lock_guard guard(mutex_);
    auto v = lookupLocked(key);
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_string()) return parseDouble(v.get<std::string>()).value_or(fallback);
    return fallback;
}

bool UserDefaults::boolForKey(const std::string& key, bool fallback) const {
    std::lock_guard guard(mutex_);
    auto v = lookupLocked(key);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) {
        std::string t = trimmed(v.get<std::string>());
        for (auto& c : t) c = char(std::tolower((unsigned char)c));
        if (t == "yes" || t == "true" || t == "y" || t == "t") return true;
        if (t == "no" || t == "false" || t == "n" || t == "f") return false;
        if (auto n = parseDouble(t)) return *n != 0;
    }
    return fallback;
}

void UserDefaults::registerDefaults(const nlohmann::json& defaults) {
    if (!defaults.is_object()) return;
    std::lock_guard guard(mutex_);
    for (const auto& [key, value] : defaults.items()) registered_[key] = value;
}

bool UserDefaults::synchronize() {
    std::string bytes;
    const auto path = filePath();
    {
        std::lock_guard guard(mutex_);
        ensureLoadedLocked();
        // Set aside under the lock, so no other synchronize writes first.
        if (!damaged_.empty()) {
            if (!setDamagedFileAside(path, "preferences file", damaged_)) return false;
            damaged_.clear();
        }
        bytes = values_.dump(2);
        unsaved_ = false;
    }
    if (bytes.size() > kMaxFileBytes) {
        // Never a file the next start would refuse to read.
        std::fprintf(stderr, "preferences file %s: not written (%zu bytes, longer than %zu); the changes stay in memory\n",
                     path.c_str(), bytes.size(), kMaxFileBytes);
        std::lock_guard guard(mutex_);
        unsaved_ = true;
        return false;
    }
    if (writeFileAtomically(path, bytes)) return true;
    // The cause and the file only: the values may hold what must not be logged.
    const std::string cause = std::strerror(errno);
    std::fprintf(stderr, "preferences file %s: not written (%s); the changes stay in memory\n", path.c_str(),
                 cause.c_str());
    std::lock_guard guard(mutex_);
    unsaved_ = true;
    return false;
}

bool UserDefaults::hasUnsavedChanges() const {
    std::lock_guard guard(mutex_);
    return unsaved_;
}

void UserDefaults::reload() {
    // Registered defaults belong to the running program and stay; the first
    // preferred language is the device's again, as at a new launch.
    auto language = Device::language();
    std::lock_guard guard(mutex_);
    registered_[kAppleLanguages] = nlohmann::json::array({language});
    loaded_ = false;
    unsaved_ = false;
    ensureLoadedLocked();
}

}  // namespace platform
