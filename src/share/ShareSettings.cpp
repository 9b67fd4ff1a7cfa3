/*
 * Resolves the maker's sharing and contact values by key. A string in the settings file wins;
 * otherwise a table of built-in placeholders fills in. Each named accessor passes one fixed key to
 * value.
 */
#include "share/ShareSettings.h"

#include <map>

#include "platform/foundation/Settings.h"

namespace {

// Placeholders of the right shape; a deployment puts its own in the settings file.
const std::map<std::string, std::string>& builtIn() {
    // Built once on first use; since C++11, function-local statics are initialized thread-safely.
    static const std::map<std::string, std::string> values = {
        {"share.sinaweibo_follow_account", "薇莫拉"},
        {"share.tencentweibo_follow_account", "zorvek"},
        {"about.sinaweibo_uid", "1000000001"},
        {"about.tencentweibo_account", "zorvek"},
        {"about.support_email", "support@zorvek.example"},
        {"about.service_qq", "800000001"},
        {"about.qq_group", "100000001"},
        {"about.web_site", "http://www.zorvek.example"},
        {"service.store_host", "itunes.example"},
        {"keys.store_app_id", "000000001"},
        {"keys.store_app_name", "zorvek"},
    };
    return values;
}

}  // namespace

std::string ShareSettings::value(const std::string& key) {
    // Only a string setting counts, so a number stored under a key (about.service_qq written
    // without quotes, say) falls through to the built-in value.
    if (auto configured = platform::Settings::shared().value(key); configured && configured->is_string())
        return configured->get<std::string>();
    auto it = builtIn().find(key);
    // A key found in neither place yields an empty string, not an error.
    return it == builtIn().end() ? std::string() : it->second;
}

std::string ShareSettings::sinaWeiboShareAccount() { return value("share.sinaweibo_follow_account"); }
std::string ShareSettings::tencentWeiboShareAccount() { return value("share.tencentweibo_follow_account"); }
std::string ShareSettings::sinaWeiboUserId() { return value("about.sinaweibo_uid"); }
std::string ShareSettings::tencentWeiboAccount() { return value("about.tencentweibo_account"); }
std::string ShareSettings::supportEmail() { return value("about.support_email"); }
std::string ShareSettings::serviceQQ() { return value("about.service_qq"); }
std::string ShareSettings::qqGroup() { return value("about.qq_group"); }
std::string ShareSettings::webSite() { return value("about.web_site"); }
std::string ShareSettings::storeHost() { return value("service.store_host"); }
std::string ShareSettings::storeAppId() { return value("keys.store_app_id"); }
std::string ShareSettings::storeAppName() { return value("keys.store_app_name"); }
