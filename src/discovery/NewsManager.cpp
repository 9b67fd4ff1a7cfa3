/*
 * Keeps the service's messages and the newest application version in step with the device.
 * checkNews lets one fetch run at a time and waits kMinimumInterval after the last answered fetch
 * unless forced. It sends the device, the user and the latest stored sort keys, then stores the
 * new messages and posts kCheckNewsNotification. A generation number captured with each fetch lets
 * resetForTesting make older callbacks ignore their answers. checkVersion stores or clears the
 * newer version's name and address. hasNewVersion compares the stored name again with the running
 * version, using compareVersion's digit-aware ordering.
 */
#include "discovery/NewsManager.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "common/ShareUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "recognition/ZorvekRecorderUtils.h"
#include "services/AppServices.h"
#include "storage/DBNewsItem.h"
#include "storage/VelmoDatabase.h"
#include "platform/foundation/JsonLimits.h"

namespace {

// Seconds since 1970 from the main run loop's clock, the same scale as the stored last date.
double now() { return platform::RunLoop::main().clock()->secondsSince1970(); }

}  // namespace

NewsManager& NewsManager::sharedInstance() {
    static NewsManager manager;
    return manager;
}

void NewsManager::checkNews(bool force) {
    // A fetch under way blocks even a forced check.
    if (checkingNews_) return;
    auto& defaults = platform::UserDefaults::standard();
    if (!force) {
        // A missing or non-number date lets the check go ahead.
        auto last = defaults.objectForKey(kLastDateKey);
        // A date in the future gives a negative interval, which also waits.
        if (last && last->is_number() && now() - last->get<double>() < kMinimumInterval) return;
    }
    checkingNews_ = true;

    // The device identifier is always sent. The user and the two timeline keys are added only when
    // present.
    HttpUtils::Params query{{"uuid", defaults.stringForKey(kDeviceIdentifierKey)}};
    if (auto user = AppServices::shared().currentUser()) query.emplace_back("uid", user->userID);
    if (auto notice = VelmoDatabase::getLatestSortkey(DBNewsItem::kTypeSystemMessage))
        query.emplace_back("timeline_notice", *notice);
    if (auto reply = VelmoDatabase::getLatestSortkey(DBNewsItem::kTypeFeedbackReply))
        query.emplace_back("timeline_reply", *reply);
    query.emplace_back("lang", ShareUtils::isChinese() ? "zh" : "en");

    // resetForTesting bumps generation_, so callbacks of an earlier fetch neither store messages
    // nor clear the flag of a newer fetch.
    const unsigned generation = generation_;
    HttpUtils::doGet(
        AppSettings::webApiUrl(kMessagePath) + "?" + HttpUtils::queryString(query),
        [this, generation](const std::string& body) {
            if (generation != generation_) return;
            checkingNews_ = false;
            // An empty body clears the flag but writes no date, so the next unforced check is not
            // delayed.
            if (body.empty()) return;
            // Written before parsing: an unreadable answer still counts as answered.
            auto& defaults = platform::UserDefaults::standard();
            defaults.setObject(kLastDateKey, now());
            defaults.synchronize();
            storeMessages(body);
        },
        [this, generation](const platform::Error&) {
            // A failed fetch writes no date, so the next check may run at once.
            if (generation == generation_) checkingNews_ = false;
        });
}

void NewsManager::storeMessages(const std::string& body) {
    auto answer = platform::parseUntrustedJson(body);
    // An answer that is not a non-empty array posts no notification.
    if (!answer.is_array() || answer.empty()) return;
    for (const auto& element : answer) {
        if (!element.is_object()) continue;
        const std::string type = stringForKey(element, "type");
        const std::string sortkey = stringForKey(element, "sort_key");
        auto data = element.find("data");
        // Elements without an object under "data" are skipped, as are types other than the two
        // known ones.
        if (data == element.end() || !data->is_object()) continue;
        const auto& d = *data;
        // A sortkey already stored is refused by the table; its row and marks stay.
        if (type == DBNewsItem::kTypeSystemMessage) {
            VelmoDatabase::addSystemMessage(sortkey, stringForKey(d, "title"), stringForKey(d, "description"),
                                            stringForKey(d, "type"), stringForKey(d, "contents"),
                                            stringForKey(d, "time"));
        } else if (type == DBNewsItem::kTypeFeedbackReply) {
            VelmoDatabase::addFeedbackReply(sortkey, stringForKey(d, "title"), stringForKey(d, "description"),
                                            stringForKey(d, "advice"), stringForKey(d, "asktime"),
                                            stringForKey(d, "reply"), stringForKey(d, "replytime"));
        }
    }
    // Posted for any non-empty array, even when no element was stored.
    platform::NotificationCenter::defaultCenter().post(kCheckNewsNotification);
}

void NewsManager::checkVersion() {
    const std::string running = ZorvekRecorderUtils::GetAppVersion();
    // The running version is read once, when the check starts.
    HttpUtils::doGet(AppSettings::webApiUrl(kVersionPath), [running](const std::string& body) {
        if (body.empty()) return;
        auto answer = platform::parseUntrustedJson(body);
        if (!answer.is_object()) return;
        const std::string name = stringForKey(answer, "versionName");
        const std::string url = stringForKey(answer, "url");
        auto& defaults = platform::UserDefaults::standard();
        // compareVersion("1.10", "1.9") is 1, so "1.10" counts as newer.
        if (compareVersion(name, running) > 0) {
            defaults.setObject(kNewVersionKey, name);
            defaults.setObject(kNewVersionUrlKey, url);
            defaults.synchronize();
            platform::NotificationCenter::defaultCenter().post(kCheckAppVersionNotification);
        } else {
            // A same or older version clears both keys, so hasNewVersion turns false.
            defaults.removeObject(kNewVersionKey);
            defaults.removeObject(kNewVersionUrlKey);
            defaults.synchronize();
        }
    });
}

bool NewsManager::hasNewVersion() const {
    auto stored = platform::UserDefaults::standard().objectForKey(kNewVersionKey);
    if (!stored || !stored->is_string()) return false;
    // Compared again with the running version, so once the application reaches the stored version,
    // this is false without a new check.
    return compareVersion(stored->get<std::string>(), ZorvekRecorderUtils::GetAppVersion()) > 0;
}

bool NewsManager::hasUnreadNews() const { return VelmoDatabase::hasUnreadNews(); }

// Walks both texts together; "1.2" against "1.2.1" runs out on the left first and gives -1.
int NewsManager::compareVersion(const std::string& a, const std::string& b) {
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && digit(a[ie])) ++ie;
            while (je < b.size() && digit(b[je])) ++je;
            // Compare the runs by value without overflow: drop leading zeros,
            // then the longer run is the greater, else digit by digit.
            std::size_t is = i, js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            // Leading zeros are dropped but a run keeps its last digit, so "007" and "7" are equal
            // and "0" stays "0". Then "12" beats "9" by its length.
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            int c = a.compare(is, ie - is, b, js, je - js);
            if (c != 0) return c < 0 ? -1 : 1;
            i = ie;
            j = je;
        } else {
            // A digit against a non-digit is also compared by code, so "1a" against "12" compares
            // 'a' with '2'.
            unsigned char ca = a[i], cb = b[j];
            if (ca != cb) return ca < cb ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // The text with characters left over is the greater; "1.0" against "1" is 1.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}
