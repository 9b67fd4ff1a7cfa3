#include "platform/services/LocalNotifications.h"

#include <algorithm>

namespace platform {

LocalNotifications& LocalNotifications::shared() {
    static LocalNotifications notifications;
    return notifications;
}

void LocalNotifications::presentNow(const Notification& notification) {
    std::lock_guard guard(mutex_);
    presented_.push_back(notification);
    if (notification.badgeNumber) badge_ = std::max(0LL, *notification.badgeNumber);
}

void LocalNotifications::schedule(const Notification& notification) {
    std::lock_guard guard(mutex_);
    scheduled_.push_back(notification);
}

void LocalNotifications::cancelAll() {
    std::lock_guard guard(mutex_);
    scheduled_.clear();
}

long long LocalNotifications::applicationIconBadgeNumber() const {
    std::lock_guard guard(mutex_);
    return badge_;
}

void LocalNotifications::setApplicationIconBadgeNumber(long long number) {
    std::lock_guard guard(mutex_);
    badge_ = std::max(0LL, number);
}

std::vector<LocalNotifications::Notification> LocalNotifications::presented() const {
    std::lock_guard guard(mutex_);
    return presented_;
}

std::vector<LocalNotifications::Notification> LocalNotifications::scheduled() const {
    std::lock_guard guard(mutex_);
    return scheduled_;
}

void LocalNotifications::reset() {
    std::lock_guard guard(mutex_);
    badge_ = 0;
    presented_.clear();
    scheduled_.clear();
}

}  // namespace platform
