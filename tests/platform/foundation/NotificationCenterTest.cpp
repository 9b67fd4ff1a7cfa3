/*
 * Tests the default notification center, where observers registered by name get each post
 * synchronously, in the order they were added. Each registration returns a shared token, and
 * releasing that token ends the observation. An optional sender filter matches only posts from
 * that same object and holds it only weakly. Handlers may post, add observers and drop tokens
 * while a delivery runs. The fixture's log records which handlers ran and in what order, and each
 * test checks that log.
 */
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {
// An empty Object subtype, so tests can make distinct shared senders to post with and to filter
// on.
struct Sender : Object {};
}  // namespace

class NotificationCenterTest : public testsupport::PlatformTest {
protected:
    // Every test posts and observes through this one shared default center.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    std::vector<std::string> log;
};

TEST_F(NotificationCenterTest, DeliversSynchronouslyInTheOrderObserversWereAdded) {
    auto a = center.addObserver("LoginSuccess", [&](const Notification& n) { log.push_back("a:" + n.userInfo.value("uid", "")); });
    auto b = center.addObserver("LoginSuccess", [&](const Notification&) { log.push_back("b"); });
    // Only LoginSuccess is posted, so this observer's absence from the log shows that a post
    // reaches only observers of its own name.
    auto other = center.addObserver("Logout", [&](const Notification&) { log.push_back("other"); });
    center.post("LoginSuccess", nullptr, {{"uid", "42"}});
    EXPECT_EQ(log, (std::vector<std::string>{"a:42", "b"}));
    // observerCount counts live observations of the given name only, so the Logout observer is not
    // part of this count.
    EXPECT_EQ(center.observerCount("LoginSuccess"), 2u);
}

TEST_F(NotificationCenterTest, DroppingTheTokenEndsTheObservation) {
    auto kept = center.addObserver("Tick", [&](const Notification&) { log.push_back("kept"); });
    auto dropped = center.addObserver("Tick", [&](const Notification&) { log.push_back("dropped"); });
    // Releasing the shared token is what ends the observation, with no remove call on the center.
    dropped.reset();
    center.post("Tick");
    EXPECT_EQ(log, (std::vector<std::string>{"kept"}));
    EXPECT_EQ(center.observerCount("Tick"), 1u);
}

// removeAllObservers clears the center while a token still exists; releasing that token afterward
// must run no handler and leave the count at zero.
TEST_F(NotificationCenterTest, TokenMayOutliveTheObservationsBeingCleared) {
    auto token = center.addObserver("Tick", [&](const Notification&) { log.push_back("x"); });
    center.removeAllObservers();
    center.post("Tick");
    token.reset();  // must not touch anything already gone
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(center.observerCount("Tick"), 0u);
}

TEST_F(NotificationCenterTest, SenderFilterDeliversOnlyThatSendersNotifications) {
    auto mine = std::make_shared<Sender>();
    auto theirs = std::make_shared<Sender>();
    // The third argument restricts delivery to posts whose sender is mine, so a post from theirs
    // and a post with no sender are both skipped.
    auto token = center.addObserver("Changed", [&](const Notification& n) { log.push_back(n.object == mine ? "mine" : "?"); }, mine);
    center.post("Changed", theirs);
    center.post("Changed");
    center.post("Changed", mine);
    EXPECT_EQ(log, (std::vector<std::string>{"mine"}));

    // A sender that has gone matches nothing, and the observation does not keep it alive.
    std::weak_ptr<Sender> watch = mine;
    // Dropping the test's only strong reference must expire the weak pointer, which shows the
    // observation does not own the sender.
    mine.reset();
    EXPECT_TRUE(watch.expired());
    // With its sender gone, the filtered observer matches no post, so the log stays at one entry.
    center.post("Changed", theirs);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(NotificationCenterTest, HandlersMayPostObserveAndStopObservingDuringDelivery) {
    std::shared_ptr<ObserverToken> late, second;
    // In the middle of one delivery this handler posts Inner, which is delivered nested and at
    // once. It then drops second's token and adds a new Outer observer.
    auto first = center.addObserver("Outer", [&](const Notification&) {
        log.push_back("first");
        center.post("Inner");  // re-entrant post from inside a handler
        second.reset();        // removed before its turn in this post: not called
        late = center.addObserver("Outer", [&](const Notification&) { log.push_back("late"); });
    });
    second = center.addObserver("Outer", [&](const Notification&) { log.push_back("second"); });
    auto inner = center.addObserver("Inner", [&](const Notification&) { log.push_back("inner"); });

    // Second is skipped because its token was released before its turn, which shows that each
    // observer is checked for liveness as the delivery reaches it.
    center.post("Outer");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "inner"}));  // "late" joined after the list was taken

    log.clear();
    // Releasing first keeps it from adding yet another late observer, so the second post runs only
    // the one added earlier.
    first.reset();
    center.post("Outer");
    EXPECT_EQ(log, (std::vector<std::string>{"late"}));
}

TEST_F(NotificationCenterTest, HandlerMayDropItsOwnToken) {
    std::shared_ptr<ObserverToken> self;
    int calls = 0;
    // The handler resets its own token while it runs; the next post must not call it, so calls
    // ends at 1.
    self = center.addObserver("Once", [&](const Notification&) {
        ++calls;
        self.reset();
    });
    center.post("Once");
    center.post("Once");
    EXPECT_EQ(calls, 1);
}
