#pragma once

#include <mutex>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Local notifications and the application icon's badge number. It keeps what
// was presented or scheduled, in order, and the badge number the program set;
// where the desktop has a session bus they also reach its notification
// service and launcher badge, scheduled ones when they fall due on the main
// run loop's clock.
class LocalNotifications {
public:
    struct Notification {
        std::string body;
        std::optional<std::string> action;
        std::optional<long long> badgeNumber;  // unset: the badge is left as it is
        double fireAfterSeconds = 0;            // 0: presented at once
    };

    static LocalNotifications& shared();

    // Presents a notification now; a badge number in it becomes the icon's.
    void presentNow(const Notification& notification);
    void schedule(const Notification& notification);
    void cancelAll();  // drops the scheduled ones

    long long applicationIconBadgeNumber() const;
    void setApplicationIconBadgeNumber(long long number);  // negative numbers count as 0

    std::vector<Notification> presented() const;
    std::vector<Notification> scheduled() const;
    void reset();  // nothing presented or scheduled, badge 0 (tests)

private:
    LocalNotifications() = default;
    mutable std::mutex mutex_;
    long long badge_ = 0;
    std::vector<Notification> presented_;
    std::vector<Notification> scheduled_;
    std::vector<std::uint64_t> timers_;  // the run loop's, for scheduled ones on the desktop
    void deliverWhenDue(const Notification& notification);
    void cancelTimersLocked();
};

}  // namespace platform
