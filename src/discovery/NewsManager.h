#pragma once

#include <string>

// Keeps the device informed of the service's messages (system messages and
// replies to the user's feedback, stored in the message table) and of a newer
// application version (kept in the user defaults). Each is announced with a
// notification; the badges read hasUnreadNews and hasNewVersion.
// Main thread only.
class NewsManager {
public:
    static constexpr const char* kCheckNewsNotification = "check_news";
    static constexpr const char* kCheckAppVersionNotification = "check_app_version";
    static constexpr const char* kLastDateKey = "check_news_last_date";
    static constexpr const char* kNewVersionKey = "new_app_version";
    static constexpr const char* kNewVersionUrlKey = "new_app_url";
    static constexpr const char* kDeviceIdentifierKey = "uuid_md5sum";
    static constexpr const char* kMessagePath = "apptest/v1.php/zorvek_message/get";
    static constexpr const char* kVersionPath = "zorvekData/iphone/getVersion.php";
    // An unforced check waits this long after the last answered one.
    static constexpr double kMinimumInterval = 600;

    static NewsManager& sharedInstance();

    // Fetches new messages unless a fetch is under way or, unforced, the last
    // answered fetch is less than kMinimumInterval old.
    void checkNews(bool force);
    void checkVersion();
    bool hasNewVersion() const;
    bool hasUnreadNews() const;
    bool isCheckingNews() const { return checkingNews_; }

    // Compares version texts from the left: digit runs by their value, other
    // characters by code; a prefix is the smaller. <0, 0 or >0.
    static int compareVersion(const std::string& a, const std::string& b);

    // Tests: forget a fetch that a previous test left under way.
    void resetForTesting() { checkingNews_ = false; ++generation_; }

private:
    NewsManager() = default;
    void storeMessages(const std::string& body);

    bool checkingNews_ = false;
    unsigned generation_ = 0;
};
