/*
 * Keeps one current configuration per process behind a mutex. It fetches the service's answer over
 * HTTP, copies the answer's two sections into the user defaults through the key tables, then
 * rebuilds the current configuration from those defaults on the main queue. reload reads every key
 * through the opt helpers. These wrap the stored value as a one-entry object so the answer
 * accessors' conversions apply, and they check numbers against ranges, falling back to built-in
 * values. The new set of values replaces the old one in a single step under the instance mutex,
 * and each getter copies the whole set under that lock. The alternate host is checked both when it
 * is stored and when it is read back.
 */
#include "config/VLConfig.h"

#include <cmath>
#include <regex>

#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "common/ShareUtils.h"
#include "config/VLConfigKeys.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Function-local statics give the mutex and the slot one instance each, built on first use.
std::mutex& currentMutex() {
    static std::mutex m;
    return m;
}

// Guarded by currentMutex: loadConfig replaces it, resetForTesting empties it, and currentConfig
// hands out a shared copy, so a caller keeps its object even after the slot is replaced.
std::shared_ptr<VLConfig>& currentSlot() {
    static std::shared_ptr<VLConfig> current;
    return current;
}

// The stored value as a one-entry object, so the answer accessors' conversions apply.
std::optional<nlohmann::json> storedAsObject(const std::string& key) {
    // nullopt only when the key was never stored; a stored value of any type is wrapped under "v".
    auto value = platform::UserDefaults::standard().objectForKey(key);
    if (!value) return std::nullopt;
    return nlohmann::json{{"v", *value}};
}

// Copies one section of the answer into the user defaults, reading each answerKey of the table and
// writing its value under the paired defaultsKey. A missing or non-object section stores nothing,
// and keys absent from the section keep whatever is already stored, so a partial answer overwrites
// only what it carries.
void storeSection(const nlohmann::json& answer, const char* section, const vlconfig::KeyMapping* begin,
                  const vlconfig::KeyMapping* end) {
    auto it = answer.find(section);
    if (it == answer.end() || !it->is_object()) return;
    auto& defaults = platform::UserDefaults::standard();
    for (auto* mapping = begin; mapping != end; ++mapping) {
        auto value = it->find(mapping->answerKey);
        if (value == it->end()) continue;
        // Only texts and numbers are configuration; anything else is ignored.
        if (!value->is_string() && !value->is_number() && !value->is_boolean()) continue;
        // The host is checked as text, and a number becomes its JSON text: 10 becomes "10", which
        // fails the check. A refused host is skipped, so the previously stored one stays.
        if (std::string(mapping->defaultsKey) == "kConfigAlternateIP") {
            std::string text = value->is_string() ? value->get<std::string>() : value->dump();
            if (!VLConfig::isAcceptableHost(text)) continue;
        }
        defaults.setObject(mapping->defaultsKey, *value);
    }
}

// Digits (with an optional sign and decimal point) after leading white space.
bool beginsWithNumber(const std::string& text) {
    // regex_search anchored at the start: " -.5" and "12abc" match, "abc" and "inf" do not.
    static const std::regex number(R"(^\s*[+-]?(\d|\.\d))");
    return std::regex_search(text, number);
}

}  // namespace

std::shared_ptr<platform::HttpRequest> VLConfig::loadConfig() {
    // Installed before the request starts, so currentConfig at once returns the stored values, and
    // the later reload updates this same object.
    auto config = std::make_shared<VLConfig>();
    {
        std::lock_guard guard(currentMutex());
        currentSlot() = config;
    }
    // Any language other than exactly "zh-Hans" asks for English.
    std::string lang = ShareUtils::getCurrentLanguage() == "zh-Hans" ? "zh" : "en";
    std::string url =
        AppSettings::webApiUrl("apptest/v2.php/conf/get") + "?" + HttpUtils::queryString({{"type", "ios"}, {"lang", lang}});
    return HttpUtils::doGet(
        url,
        [](const std::string& bytes) {
            auto answer = ApiAnswer::decode(bytes);
            // An answer that is not an object stores nothing and triggers no reload.
            if (!answer.is_object()) return;
            parseJsonIntoUserDefaults(answer);
            // The reload looks up the current configuration on the main queue, so if loadConfig
            // ran again meanwhile, the newest configuration is the one reloaded.
            platform::DispatchQueue::main()->async([] {
                if (auto current = currentConfig()) current->reload();
            });
        },
        nullptr);
}

std::shared_ptr<VLConfig> VLConfig::currentConfig() {
    std::lock_guard guard(currentMutex());
    return currentSlot();
}

void VLConfig::resetForTesting() {
    std::lock_guard guard(currentMutex());
    currentSlot().reset();
}

void VLConfig::parseJsonIntoUserDefaults(const nlohmann::json& answer) {
    // Writes both sections, then makes a single synchronize call.
    if (!answer.is_object()) return;
    storeSection(answer, vlconfig::kRecordConf, std::begin(vlconfig::kRecordKeys), std::end(vlconfig::kRecordKeys));
    storeSection(answer, vlconfig::kViewFunctionConf, std::begin(vlconfig::kViewFunctionKeys),
                 std::end(vlconfig::kViewFunctionKeys));
    platform::UserDefaults::standard().synchronize();
}

// Reads the stored values at once, so a configuration is usable before any answer arrives.
VLConfig::VLConfig() { reload(); }

void VLConfig::reload() {
    // Values are gathered without the lock and assigned in one step, so readers see either the
    // whole old set or the whole new one.
    Values v;
    v.recordVersion = optString("kConfigRecordVersion", "1");
    // Numbers from the service steer timers and the codec: each must lie in
    // a range that makes sense, or the built-in value holds.
    v.recordTime = optFloatWithin("kConfigRecordTime", kBuiltInRecordTime, 1, kLongestRecordTime);
    v.preRecordTime = optFloatWithin("kConfigPreRecordTime", kBuiltInPreRecordTime, 0, 30);
    // The screen listens live for the difference, and the result request
    // waits as long: fewer than a second of it is no listening at all, so
    // such a pair gives way to the built-in one.
    if (!(v.recordTime - v.preRecordTime >= kMinimumListeningSeconds)) {
        // For example, a recordTime of 3 with a preRecordTime of 3 leaves 0 seconds of listening,
        // so both go back to 15 and 3.
        v.recordTime = kBuiltInRecordTime;
        v.preRecordTime = kBuiltInPreRecordTime;
    }
    v.startTimeout = optFloatWithin("kConfigStartTimeout", 5, 1, 300);
    v.resumeTimeout = optFloatWithin("kConfigResumeTimeout", 5, 1, 300);
    v.stopTimeout = optFloatWithin("kConfigStopTimeout", 15, 1, 300);
    // The conversion truncates toward zero: a stored 7.9 gives 7.
    v.speexParamWIFI = int(optFloatWithin("kConfigSpeexWIFI", 10, 0, 10));
    v.speexParam3G = int(optFloatWithin("kConfigSpeex3G", 8, 0, 10));
    v.speexParam2G = int(optFloatWithin("kConfigSpeex2G", 8, 0, 10));
    v.alternateIP = optString("kConfigAlternateIP", AppSettings::defaultAlternateIP());
    // A stored host that fails the check falls back to the default, so alternateIP is either an
    // acceptable host or the default.
    if (!isAcceptableHost(v.alternateIP)) v.alternateIP = AppSettings::defaultAlternateIP();
    v.minStartStopInterval = optFloatWithin("kConfigMinStartStopInterval", 6, 0, 300);
    v.configUpdateInterval = optFloatWithin("kConfigUpdateInterval", 1, 0, 365);
    v.time = optString("kConfigTime", "");
    v.lang = optString("kConfigLang", "");
    v.vfVersion = optString("kConfigVFVersion", "1");
    v.enableDownload = optBool("kConfigEnableDownload", true);
    std::lock_guard guard(mutex_);
    values_ = std::move(v);
}

std::string VLConfig::optString(const std::string& key, const std::string& defaultValue) {
    auto object = storedAsObject(key);
    if (!object) return defaultValue;
    // How a stored non-text value turns into text is left to stringForKey.
    return stringForKey(*object, "v", defaultValue);
}

float VLConfig::optFloat(const std::string& key, float defaultValue) {
    auto object = storedAsObject(key);
    if (!object) return defaultValue;
    return floatForKey(*object, "v", defaultValue);
}

float VLConfig::optFloatWithin(const std::string& key, float defaultValue, float lowest, float highest) {
    // A text that does not begin with a number ("NaN", "inf", "abc") would
    // read as 0, a value in most ranges: it is no number, so the default holds.
    auto object = storedAsObject(key);
    // Only a stored text is screened here; numbers go straight on to the range check.
    if (object && (*object)["v"].is_string() && !beginsWithNumber((*object)["v"].get_ref<const std::string&>()))
        return defaultValue;
    const float value = optFloat(key, defaultValue);
    // For example, a recordTime of 400 exceeds kLongestRecordTime (300) and gives 15, and an
    // infinite value is refused by isfinite.
    return std::isfinite(value) && value >= lowest && value <= highest ? value : defaultValue;
}

bool VLConfig::optBool(const std::string& key, bool defaultValue) {
    auto object = storedAsObject(key);
    if (!object) return defaultValue;
    return boolForKey(*object, "v", defaultValue);
}

bool VLConfig::isAcceptableHost(const std::string& text) {
    static const std::regex ipv4(R"(^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)$)");
    static const std::regex hostname(
        R"(^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$)");
    if (std::regex_match(text, ipv4)) return true;
    // A dotted quad that is not a valid address is no host name either.
    static const std::regex allDigitsAndDots(R"(^[0-9.]+$)");
    if (std::regex_match(text, allDigitsAndDots)) return false;
    // Labels of 1 to 63 characters, starting and ending with a letter or digit; an empty text
    // fails the 1-to-253 length lookahead.
    return std::regex_match(text, hostname);
}

VLConfig::Values VLConfig::values() const {
    // Each getter below copies the whole set and returns one field, so two getter calls made
    // across a reload can come from different sets.
    std::lock_guard guard(mutex_);
    return values_;
}

std::string VLConfig::recordVersion() const { return values().recordVersion; }
float VLConfig::recordTime() const { return values().recordTime; }
float VLConfig::preRecordTime() const { return values().preRecordTime; }
float VLConfig::startTimeout() const { return values().startTimeout; }
float VLConfig::resumeTimeout() const { return values().resumeTimeout; }
float VLConfig::stopTimeout() const { return values().stopTimeout; }
int VLConfig::speexParamWIFI() const { return values().speexParamWIFI; }
int VLConfig::speexParam3G() const { return values().speexParam3G; }
int VLConfig::speexParam2G() const { return values().speexParam2G; }
std::string VLConfig::alternateIP() const { return values().alternateIP; }
float VLConfig::minStartStopInterval() const { return values().minStartStopInterval; }
float VLConfig::configUpdateInterval() const { return values().configUpdateInterval; }
std::string VLConfig::time() const { return values().time; }
std::string VLConfig::lang() const { return values().lang; }
std::string VLConfig::vfVersion() const { return values().vfVersion; }
bool VLConfig::enableDownload() const { return values().enableDownload; }
