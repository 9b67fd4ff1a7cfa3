#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Stand-in for local notifications and the application icon's badge number.
// There is no notification centre to show them in, so it keeps what was
// presented or scheduled, in order, and the badge number the program set.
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
};

}  // namespace platform
