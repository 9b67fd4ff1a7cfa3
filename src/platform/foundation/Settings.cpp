/*
 * Holds the program's settings as two flat JSON objects under one mutex: defaults registered by
 * the code, and overrides read from the user's file or given to set. Each read looks in the
 * overrides first, then in the defaults, and the typed getters convert what they find, so a number
 * stored as text, or a flag stored as 1 or "yes", still reads as wanted. A null value is not kept
 * as an override: it removes the key, so the default shows again.
 */
#include "platform/foundation/Settings.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/Files.h"
#include "platform/foundation/JsonLimits.h"

namespace platform {

namespace {

std::string trimmed(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    // All-blank text gives an empty string, which parseNumber refuses.
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::optional<double> parseNumber(const std::string& text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    // The whole trimmed text must be the number: "42abc" is refused, and so are "1e999" (ERANGE)
    // and "nan" or "inf", which strtod accepts but which are not finite.
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string numberText(const nlohmann::json& v) {
    if (v.is_number_integer()) return v.dump();
    double d = v.get<double>();
    // A whole double prints without a fraction: 3.0 gives "3" where dump would give "3.0"; 2.5,
    // and values of 1e15 and up, keep dump's form.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string((long long)d);
    return v.dump();
}

}  // namespace

Settings& Settings::shared() {
    static Settings settings;
    return settings;
}

void Settings::registerDefaults(const nlohmann::json& defaults) {
    if (!defaults.is_object()) return;
    std::lock_guard guard(mutex_);
    // A later call replaces the keys it names and keeps the others; a value that is not an object
    // is ignored.
    for (const auto& [key, value] : defaults.items()) defaults_[key] = value;
}

bool Settings::loadFile(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    // A file that is not there, or whose presence cannot be checked, is not an error: the settings
    // stay as they were.
    if (!std::filesystem::exists(path, ec)) return true;
    auto read = readFileUpTo(path, kMaxFileBytes);
    if (!read.bytes) {
        // The user's own file: said and left where it is, never waited on.
        if (error) *error = "settings file " + path.string() + " is " + read.why(kMaxFileBytes);
        return false;
    }
    const auto& text = read.bytes;
    // Keys are flat strings ("service.web_api"); the file is one object of them.
    // The parser's own message may quote the file's text, which can hold keys,
    // so only the position of the fault is reported.
    nlohmann::json parsed;
    // Values nested deeper than any setting needs are left out (see JsonLimits.h).
    try {
        parsed = nlohmann::json::parse(*text, keepWithinDepth);
    } catch (const nlohmann::json::parse_error& e) {
        if (error) *error = "settings file " + path.string() + " is not valid JSON (byte " + std::to_string(e.byte) + ")";
        return false;
    } catch (const nlohmann::json::exception&) {
        // A number past the range of a double ("1e999") is refused this way.
        if (error) *error = "settings file " + path.string() + " holds a number out of range";
        return false;
    }
    if (!parsed.is_object()) {
        if (error) *error = "settings file " + path.string() + " does not hold a JSON object";
        return false;
    }
    std::lock_guard guard(mutex_);
    for (const auto& [key, value] : parsed.items()) {
        // The file is merged into the overrides, not swapped in: keys it lacks keep their values,
        // and a key set to null drops its override so the default shows again.
        if (value.is_null())
            overrides_.erase(key);
        else
            overrides_[key] = value;
    }
    return true;
}

nlohmann::json Settings::lookupLocked(const std::string& key) const {
    // Returns a copy; null when neither layer has the key.
    if (auto it = overrides_.find(key); it != overrides_.end()) return *it;
    if (auto it = defaults_.find(key); it != defaults_.end()) return *it;
    return nullptr;
}

std::string Settings::string(const std::string& key) const {
    std::lock_guard guard(mutex_);
    auto v = lookupLocked(key);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return numberText(v);
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    // Arrays, objects and missing keys all fall through to an empty string.
    return {};
}

double Settings::number(const std::string& key, double fallback) const {
    std::lock_guard guard(mutex_);
    auto v = lookupLocked(key);
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    // Text that is not wholly a finite number gives fallback, not 0.
    if (v.is_string()) return parseNumber(v.get<std::string>()).value_or(fallback);
    return fallback;
}

bool Settings::flag(const std::string& key, bool fallback) const {
    std::lock_guard guard(mutex_);
    auto v = lookupLocked(key);
    if (v.is_boolean()) return v.get<bool>();
    // Any nonzero number is true; 0 and 0.0 are false.
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) {
        std::string t = trimmed(v.get<std::string>());
        for (auto& c : t) c = char(std::tolower((unsigned char)c));
        // Case and surrounding blanks are ignored, so " Yes " is true; any other text, such as
        // "on", gives fallback.
        if (t == "true" || t == "yes" || t == "1") return true;
        if (t == "false" || t == "no" || t == "0") return false;
    }
    return fallback;
}

std::optional<nlohmann::json> Settings::value(const std::string& key) const {
    std::lock_guard guard(mutex_);
    auto v = lookupLocked(key);
    if (v.is_null()) return std::nullopt;
    return v;
}

void Settings::set(const std::string& key, nlohmann::json value) {
    std::lock_guard guard(mutex_);
    if (value.is_null())
        overrides_.erase(key);
    else
        overrides_[key] = std::move(value);
}

void Settings::reset() {
    std::lock_guard guard(mutex_);
    // Only the overrides go; registered defaults stay.
    overrides_ = nlohmann::json::object();
}

}  // namespace platform
