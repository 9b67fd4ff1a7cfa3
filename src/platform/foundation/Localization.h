#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// Localised texts: JSON objects of key -> text in
// "<assets>/l10n/<language>/<table>.json" (the default table is "Localizable").
// The language is the device's first preferred language; a language with no
// folder falls back to "en". A key with no text gives the empty text, as a
// lookup with an empty default does.
class Localization {
public:
    static Localization& shared();

    std::string string(const std::string& key, const std::string& table = "Localizable");

    void setAssetsDirectory(const std::filesystem::path& dir);
    std::filesystem::path assetsDirectory() const;
    void setLanguage(const std::string& language);  // forgets loaded tables
    std::string language() const;

    // Where the assets are for a program at this path: "<prefix>/share/zorvek/
    // assets" for one installed under <prefix>/bin, the source tree's otherwise.
    static std::filesystem::path defaultAssetsDirectory(const std::filesystem::path& executable);
    static std::filesystem::path currentExecutable();  // empty when unknown

private:
    Localization();
    const nlohmann::json& tableLocked(const std::string& table);
    mutable std::mutex mutex_;
    std::filesystem::path assets_;
    std::string language_;
    std::map<std::string, nlohmann::json> tables_;
};

}  // namespace platform
