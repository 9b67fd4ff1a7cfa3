/*
 * Registers the default service addresses and keys in the shared platform settings and reads
 * values back as strings through value(). Base addresses are given a trailing slash, and paths
 * lose their leading slashes, so that joining them leaves exactly one slash at the seam.
 */
#include "common/AppSettings.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Settings.h"

namespace {

// An empty base stays empty, and a base that already ends in a slash is left as it is.
std::string withTrailingSlash(std::string base) {
    if (!base.empty() && base.back() != '/') base.push_back('/');
    return base;
}

}  // namespace

// Each entry maps a dotted key, grouped under service or keys, to its default; only a few of them
// are read by the getters below.
void AppSettings::registerDefaults() {
    // Keys and secrets here are placeholders of the right shape; a real
    // deployment puts its own in the settings file.
    platform::Settings::shared().registerDefaults({
        {"service.web_api", "http://api.zorvek.example/"},
        {"service.recognition", "http://search.zorvek.example/"},
        {"service.recognition_alternate_ip", "203.0.113.17"},
        {"service.upload", "http://upload.zorvek.example/"},
        {"service.push", "http://push.zorvek.example:8080/"},
        {"service.store_search", "https://itunes.example/search"},
        {"service.store_affiliate", "https://affiliate.example/link"},
        // The store's own host: the affiliate link's redirects end there.
        {"service.store_host", "itunes.example"},
        {"service.video_search", "https://video.example/feeds/api/videos"},
        {"keys.recognition_app_key", "zorvek-ios-app"},
        {"keys.cipher_key", "ZORVEKPH20140101"},
        {"keys.signing_salt", "zorvek-signing-salt-placeholder"},
        {"keys.store_affiliate_id", "10l000"},
        {"keys.sharing_app_key", "0a1b2c3d4e5f"},
        {"keys.analytics_app_key", "0123456789abcdef01234567"},
        {"keys.sinaweibo_app_key", "1234567890"},
        {"keys.sinaweibo_app_secret", "00000000000000000000000000000000"},
        {"keys.sinaweibo_redirect", "http://weibo.example/zorvek"},
        {"keys.tencentweibo_app_key", "123456789"},
        {"keys.tencentweibo_app_secret", "00000000000000000000000000000000"},
        {"keys.tencentweibo_redirect", "http://www.zorvek.example"},
        {"keys.renren_app_id", "123456"},
        {"keys.renren_app_key", "00000000000000000000000000000000"},
        {"keys.renren_app_secret", "00000000000000000000000000000000"},
        {"keys.wechat_app_id", "wx0000000000000000"},
        {"keys.qq_app_id", "123456789"},
        {"keys.qzone_app_secret", "00000000000000000000000000000000"},
        {"keys.facebook_app_key", "123456789012345"},
        {"keys.facebook_app_secret", "00000000000000000000000000000000"},
        {"keys.twitter_consumer_key", "0000000000000000000000"},
        {"keys.twitter_consumer_secret", "000000000000000000000000000000000000000000"},
        {"keys.twitter_redirect", "http://www.zorvek.example"},
        {"keys.instagram_client_id", "00000000000000000000000000000000"},
        {"keys.instagram_client_secret", "00000000000000000000000000000000"},
        {"keys.instagram_redirect", "http://www.zorvek.example"},
    });
}

std::string AppSettings::webApiBase() { return withTrailingSlash(value("service.web_api")); }

// Removing the path's leading slashes prevents a doubled slash at the seam: a base ending in "/"
// and the path "//a/b" give the base followed by "a/b", and a path made only of slashes gives the
// base alone.
std::string AppSettings::webApiUrl(const std::string& path) {
    std::string base = webApiBase();
    size_t start = 0;
    while (start < path.size() && path[start] == '/') ++start;
    return base + path.substr(start);
}

// Only the two base getters add the slash; the alternate IP and the keys are returned exactly as
// stored.
std::string AppSettings::pushServerBase() { return withTrailingSlash(value("service.push")); }
std::string AppSettings::defaultAlternateIP() { return value("service.recognition_alternate_ip"); }
std::string AppSettings::analyticsAppKey() { return value("keys.analytics_app_key"); }
std::string AppSettings::sharingAppKey() { return value("keys.sharing_app_key"); }

// Every getter goes through here, so what a missing key yields is whatever the shared settings
// return for it.
std::string AppSettings::value(const std::string& key) { return platform::Settings::shared().string(key); }
