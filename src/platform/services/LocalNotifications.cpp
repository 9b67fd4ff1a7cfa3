/*
 * Records presented and scheduled notifications and the badge number under one mutex, and hands
 * them to DesktopNotifications. Scheduled ones reach the desktop only when a session bus exists,
 * through one-shot timers on the main run loop. Their ids are kept in timers_ so that cancelAll
 * and reset can cancel them. Desktop calls are made after the lock is released.
 */
#include "platform/services/LocalNotifications.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/services/DesktopNotifications.h"
#include "platform/services/SessionBus.h"

namespace platform {

LocalNotifications& LocalNotifications::shared() {
    static LocalNotifications notifications;
    return notifications;
}

namespace {

void showOnDesktop(const LocalNotifications::Notification& notification) {
    DesktopNotifications::show(notification.body, notification.action);
    // A negative badge number in a notification is shown as 0, matching the value presentNow
    // keeps.
    if (notification.badgeNumber) DesktopNotifications::setBadge(std::max(0LL, *notification.badgeNumber));
}

}  // namespace

void LocalNotifications::presentNow(const Notification& notification) {
    {
        std::lock_guard guard(mutex_);
        presented_.push_back(notification);
        if (notification.badgeNumber) badge_ = std::max(0LL, *notification.badgeNumber);
    }
    showOnDesktop(notification);
}

void LocalNotifications::schedule(const Notification& notification) {
    {
        std::lock_guard guard(mutex_);
        scheduled_.push_back(notification);
    }
    // Without a session bus the notification is only recorded, and no timer is set.
    if (SessionBus::shared().hasBus()) deliverWhenDue(notification);
}

void LocalNotifications::deliverWhenDue(const Notification& notification) {
    auto& loop = RunLoop::main();
    // A negative delay counts as 0, so the timer is due at once.
    auto fireAt = loop.now() + seconds(std::max(0.0, notification.fireAfterSeconds));
    // The lock is held across addTimer and the push_back. A callback that fires meanwhile
    // therefore waits until its id is in timers_ before erasing it.
    std::lock_guard guard(mutex_);
    auto id = std::make_shared<RunLoop::TimerId>(0);
    *id = loop.addTimer(fireAt, Duration::zero(), [this, notification, id] {
        {
            std::lock_guard guard(mutex_);
            std::erase(timers_, *id);
        }
        showOnDesktop(notification);
    });
    timers_.push_back(*id);
}

void LocalNotifications::cancelTimersLocked() {
    for (auto id : timers_) RunLoop::main().cancelTimer(id);
    timers_.clear();
}

void LocalNotifications::cancelAll() {
    std::lock_guard guard(mutex_);
    scheduled_.clear();
    cancelTimersLocked();
}

long long LocalNotifications::applicationIconBadgeNumber() const {
    std::lock_guard guard(mutex_);
    return badge_;
}

void LocalNotifications::setApplicationIconBadgeNumber(long long number) {
    {
        std::lock_guard guard(mutex_);
        badge_ = std::max(0LL, number);
    }
    DesktopNotifications::setBadge(std::max(0LL, number));
}

std::vector<LocalNotifications::Notification> LocalNotifications::presented() const {
    std::lock_guard guard(mutex_);
    return presented_;
}

std::vector<LocalNotifications::Notification> LocalNotifications::scheduled() const {
    std::lock_guard guard(mutex_);
    return scheduled_;
}

// Clears the kept state and cancels pending timers; nothing is sent to the desktop.
void LocalNotifications::reset() {
    std::lock_guard guard(mutex_);
    badge_ = 0;
    presented_.clear();
    scheduled_.clear();
    cancelTimersLocked();
}

}  // namespace platform
