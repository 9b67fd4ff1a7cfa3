/*
 * Keeps a per-install device identifier and registers the push token with the push server whenever
 * the stored registered user differs from the current one. The identifier is an MD5 of a fresh
 * UUID, stored once and reused. checkPushInfo compares the stored user with the signed-in one and
 * calls uploadToken. Its success handler stores the user and token, so a later check with the same
 * user sends nothing.
 */
#include "common/VLPushUtils.h"

#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "common/ShareUtils.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/UserDefaults.h"

namespace {
std::optional<std::string> storedText(const char* key) {
    auto value = platform::UserDefaults::standard().objectForKey(key);
    if (value && value->is_string()) return value->get<std::string>();
    return std::nullopt;
}
}  // namespace

std::string VLPushUtils::deviceIdentifier() {
    auto& defaults = platform::UserDefaults::standard();
    // An empty stored identifier counts as absent and is replaced by a new one.
    if (auto existing = storedText(kDeviceIdKey); existing && !existing->empty()) return *existing;
    std::string identifier = ShareUtils::MD5(platform::makeUUID());
    defaults.setObject(kDeviceIdKey, identifier);
    defaults.synchronize();
    return identifier;
}

void VLPushUtils::checkPushInfo(const std::optional<std::string>& currentUserID) {
    std::string uuid = deviceIdentifier();
    auto registeredUser = storedText(kPushUserIDKey);
    auto token = storedText(kPushTokenKey);
    // Nothing stored means the device was never registered; the token sent is whatever was stored,
    // possibly none.
    if (!registeredUser || registeredUser != currentUserID) uploadToken(token, currentUserID, uuid);
}

void VLPushUtils::uploadToken(const std::optional<std::string>& token, const std::optional<std::string>& uid,
                              const std::string& uuid) {
    // An absent user ID is sent as an empty deviceuid.
    std::string userID = uid.value_or("");
    HttpUtils::Params query = {
        {"task", "register"},        {"appname", "MyApp"},           {"appversion", "1.0.1"},
        {"deviceuid", userID},       {"devicetoken", token.value_or("")}, {"devicename", uuid},
        {"devicemodel", "iPhone"},   {"deviceversion", "3.1.2"},     {"pushbadge", "enabled"},
        {"pushalert", "disabled"},   {"pushsound", "enabled"},
    };
    std::string url = AppSettings::pushServerBase() + "newappversion/apptest/daemon/push/APNs/registerDevice.php?" +
                      HttpUtils::queryString(query);
    // The reply's body is ignored; only success stores anything, so after a failure the next check
    // uploads again.
    HttpUtils::doGet(
        url,
        [userID, token](const std::string&) {
            auto& defaults = platform::UserDefaults::standard();
            defaults.setObject(kPushUserIDKey, userID);
            // An absent token removes the stored one instead of storing empty text, so storedText
            // later gives nullopt again.
            if (token)
                defaults.setObject(kPushTokenKey, *token);
            else
                defaults.removeObject(kPushTokenKey);
            defaults.synchronize();
        },
        nullptr);
}
