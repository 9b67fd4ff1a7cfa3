#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Timer.h"

// The letter poller. It starts when a screen that counts for it comes into
// view and polls every 10 s while a message screen (message centre, letter
// conversation) is visible, else every 60 s; one request at a time; a poll
// that finds nobody signed in ends the chain until the next trigger. Posts
// "update_msg" after a poll that stored a letter not stored before. Main
// thread only.
class MsgManager : public std::enable_shared_from_this<MsgManager> {
public:
    static constexpr const char* kUpdateMsgNotification = "update_msg";
    static constexpr const char* kListPath = "apptest/v1.php/sns/message/getlist";
    static constexpr int kMessageScreenDelay = 10;
    static constexpr int kOtherDelay = 60;
    // While this machine's clock and the service's disagree by more than
    // kServiceClockLead, how often a poll asks from the cautious timeline
    // (the one this machine's clock allows) instead of the service's.
    static constexpr double kCautiousPollInterval = 600;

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
    // Someone signed in: a poll that found nobody ended the chain, and the
    // new user's letters are asked for at once while a screen that counts is
    // on view (the one that offered the sign-in is still under it); with
    // none on view nothing is asked until one appears or a letter is sent.
    void userSignedIn();
    // Runs `done` on the main thread when the first poll that begins after
    // this call ends, with whether it read the list (a sent letter whose
    // answer was lost shows up then if it arrived); asks for that poll now.
    void afterNextPoll(std::function<void(bool read)> done);
    void beginPullMsg();
    // `read`: the service answered with the list (whatever it held).
    void endPullMsg(bool storedLetters, bool read = true);
    int getNextDelay() const;

    bool isPullingMsg() const { return isPullingMsg_; }
    bool hasPendingPoll() const;

    // Each test starts the process's poller afresh: a poll a previous test
    // left on its way never answers, and would hold every later one back.
    void resetForTesting();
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
    // Polls begun so far; the one running, if any, is the last of them.
    std::uint64_t pollsBegun_ = 0;
    struct PollWaiter {
        std::uint64_t after;  // runs at the end of a poll numbered above this
        std::function<void(bool read)> done;
    };
    std::vector<PollWaiter> pollWaiters_;
    // How far ahead of this machine's clock the service's may be believed.
    // Clocks are legitimately days apart (a date set by hand, a clock that
    // has not caught up with network time yet, a time zone taken for the
    // clock is at most 14 h), so within three days the service is simply
    // followed; past that one of the two clocks is wrong (timelineLimit).
    static constexpr double kServiceClockLead = 3 * 24 * 3600;

    // The newest time a stored letter may have to be the next poll's
    // timeline. Too early a time only fetches letters again, which are
    // stored once; too late a one hides letters.
    //
    // When the two clocks agree within kServiceClockLead it is the service's
    // clock (its last Date). When they disagree by more, one of them is
    // wrong and nothing here tells which: a machine clock days behind a
    // truthful service looks the same as a proxy dating its answers ahead.
    // Believing this machine's clock alone would make every letter of a
    // truthful service too new to count, and every poll would fetch the
    // whole list again; believing the service alone would let a letter dated
    // far ahead hide the letters written after it. So polls follow the
    // service's clock, and at most kCautiousPollInterval apart one poll asks
    // from where this machine's clock allows, which brings back whatever a
    // false date hid.
    double timelineLimit(double ours);
    // The limit both clocks allow: the service's Date no later than this
    // machine's clock plus the lead. Until the service has said, this
    // machine's clock stands in for it.
    double cautiousLimit(double ours) const;

    // When the last poll asked from the cautious limit (run loop clock).
    std::optional<platform::TimePoint> lastCautiousPoll_;
    // When the service said it made its last letter list (its Date), in
    // seconds since 1970.
    std::optional<double> serviceClock_;
};
