#include "platform/foundation/Localization.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/JsonLimits.h"

#ifndef ZORVEK_ASSETS_DIR
#define ZORVEK_ASSETS_DIR "assets"
#endif
#ifndef ZORVEK_ASSETS_FROM_BIN
#define ZORVEK_ASSETS_FROM_BIN "../share/zorvek/assets"
#endif

namespace platform {

namespace {

constexpr char kFallbackLanguage[] = "en";

bool isDirectory(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

// A language name is used as a folder name, so only plain names are looked up.
bool plainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

Localization& Localization::shared() {
    static Localization localization;
    return localization;
}

// An empty language follows the device's first preferred language, read at each
// lookup, so changing that setting changes the texts.
Localization::Localization() : assets_(defaultAssetsDirectory(currentExecutable())) {}

std::filesystem::path Localization::currentExecutable() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

// An installed program (cmake --install) has its data at a fixed place beside
// its own folder; a program run where it was built reads the source tree's.
std::filesystem::path Localization::defaultAssetsDirectory(const std::filesystem::path& executable) {
    if (!executable.empty()) {
        auto installed = (executable.parent_path() / ZORVEK_ASSETS_FROM_BIN).lexically_normal();
        if (isDirectory(installed / "images")) return installed;
    }
    return ZORVEK_ASSETS_DIR;
}

void Localization::setAssetsDirectory(const std::filesystem::path& dir) {
    std::lock_guard guard(mutex_);
    assets_ = dir;
    tables_.clear();
}

std::filesystem::path Localization::assetsDirectory() const {
    std::lock_guard guard(mutex_);
    return assets_;
}

void Localization::setLanguage(const std::string& language) {
    std::lock_guard guard(mutex_);
    language_ = language;
    tables_.clear();
}

std::string Localization::language() const {
    std::lock_guard guard(mutex_);
    return language_.empty() ? Device::language() : language_;
}

std::string Localization::string(const std::string& key, const std::string& table) {
    std::lock_guard guard(mutex_);
    const auto& texts = tableLocked(table);
    auto it = texts.find(key);
    if (it == texts.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

const nlohmann::json& Localization::tableLocked(const std::string& table) {
    std::string language = language_.empty() ? Device::language() : language_;
    std::string cacheKey = language + "/" + table;
    if (auto it = tables_.find(cacheKey); it != tables_.end()) return it->second;

    nlohmann::json texts = nlohmann::json::object();
    if (plainName(table)) {
        auto l10n = assets_ / "l10n";
        // "zh-Hans-CN" finds "zh-Hans", then "zh"; a language with no folder reads English.
        std::string folder;
        for (std::string candidate = language; plainName(candidate);) {
            if (isDirectory(l10n / candidate)) {
                folder = candidate;
                break;
            }
            auto dash = candidate.rfind('-');
            if (dash == std::string::npos) break;
            candidate.resize(dash);
        }
        if (folder.empty()) folder = kFallbackLanguage;
        if (auto text = readFile(l10n / folder / (table + ".json"))) {
            auto parsed = platform::parseUntrustedJson(*text);
            if (parsed.is_object()) texts = std::move(parsed);
        }
    }
    return tables_.emplace(cacheKey, std::move(texts)).first->second;
}

}  // namespace platform
