#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Timer.h"

// The letter poller. It starts when a screen that counts for it comes into
// view and polls every 10 s while a message screen (message centre, letter
// conversation) is visible, else every 60 s; one request at a time; a poll
// that finds nobody signed in ends the chain until the next trigger. Posts
// "update_msg" after a poll that stored letters. Main thread only.
class MsgManager : public std::enable_shared_from_this<MsgManager> {
public:
    static constexpr const char* kUpdateMsgNotification = "update_msg";
    static constexpr const char* kListPath = "apptest/v1.php/sns/message/getlist";
    static constexpr int kMessageScreenDelay = 10;
    static constexpr int kOtherDelay = 60;

    static const std::shared_ptr<MsgManager>& sharedInstance();

    // App screens (personal page, hall): increment when about to appear,
    // decrement when gone. 0 -> 1 polls at once.
    void APPCountIncrement();
    void APPCountDecrement();
    // Message screens (message centre, letter conversation): increment when
    // about to appear, decrement when about to disappear. 0 -> 1 polls at once.
    void UICountIncrement();
    void UICountDecrement();
    int APPCount() const { return appForegroundCount_; }
    int UICount() const { return uiForegroundCount_; }

    // Schedules the next poll after the given whole seconds (0: next turn of
    // the run loop), replacing a pending one; ignored while a poll runs. The
    // letter conversation calls it with 0 after a letter was sent.
    void reqRefreshMsg(int seconds);
    void refreshMsg();
    void beginPullMsg();
    void endPullMsg(bool hadLetters);
    int getNextDelay() const;

    bool isPullingMsg() const { return isPullingMsg_; }
    bool hasPendingPoll() const;

    // Tests build their own poller; the program uses sharedInstance().
    MsgManager() = default;
    ~MsgManager();
    MsgManager(const MsgManager&) = delete;
    MsgManager& operator=(const MsgManager&) = delete;

private:
    int appForegroundCount_ = 0;
    int uiForegroundCount_ = 0;
    bool isPullingMsg_ = false;
    std::shared_ptr<platform::Timer> timer_;
    // How far ahead of this machine's clock the service's may be believed.
    // Clocks are legitimately days apart (a date set by hand, a clock that
    // has not caught up with network time yet, a time zone taken for the
    // clock is at most 14 h), so the service is followed within three days;
    // past that its Date is a proxy's or a broken service's, and a letter
    // dated that far ahead would hide every letter written before it.
    static constexpr double kServiceClockLead = 3 * 24 * 3600;

    // The newest time a stored letter may have to be the next poll's
    // timeline: the service's clock (its last Date) where this machine's
    // clock allows it, else this machine's clock plus kServiceClockLead.
    // Too early a time only fetches letters again, which are stored once;
    // too late a one hides letters, so of the two the earlier counts.
    double timelineLimit() const;

    // When the service said it made its last letter list (its Date), in
    // seconds since 1970. Until the service has said, this machine's clock
    // stands in.
    std::optional<double> serviceClock_;
};
