/*
 * Checks that the shared LocalNotifications service forwards notifications and the badge count to
 * desktop services over a private session bus, and keeps only its records when there is no bus.
 * Each test starts a private bus and puts a fake notification server or a plain bus client on it.
 * It then drives the service and pumps the run loop until enough messages have arrived. advance
 * moves the run loop's clock, so scheduled notifications fall due without real waiting. SetUp and
 * TearDown reset the shared service so that records from one test do not carry into the next.
 */
#include <gio/gio.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/services/DesktopNotifications.h"
#include "platform/services/LocalNotifications.h"
#include "platform/services/SessionBus.h"
#include "support/BusClient.h"
#include "support/FakeNotificationServer.h"
#include "support/PlatformTest.h"
#include "support/PrivateSessionBus.h"

using platform::LocalNotifications;

namespace {

class LocalNotificationsDesktopTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        notes.reset();
    }
    void TearDown() override {
        notes.reset();
        PlatformTest::TearDown();
    }
    // Builds a notification with the given body, the action label "View" and a delay in seconds;
    // the default delay of 0 is what the presentNow calls pass.
    static LocalNotifications::Notification note(const std::string& body, double after = 0) {
        LocalNotifications::Notification n;
        n.body = body;
        n.action = "View";
        n.fireAfterSeconds = after;
        return n;
    }
    // Collects the bodies in the order the server received them, so a test can compare the whole
    // sequence in one check.
    std::vector<std::string> bodies(testsupport::FakeNotificationServer& server) {
        std::vector<std::string> out;
        for (const auto& r : server.received()) out.push_back(r.body);
        return out;
    }
    // Pumps the run loop and lets the server handle its bus traffic on each turn, until at least
    // count notifications have arrived; false means pumpUntil gave up first. Using >= means an
    // extra arrival does not make the wait fail.
    bool receivedCount(testsupport::FakeNotificationServer& server, size_t count) {
        return pumpUntil([&] {
            server.iterate();
            return server.received().size() >= count;
        });
    }

    // Bound to the process-wide instance, which is why SetUp and TearDown reset it around every
    // test.
    LocalNotifications& notes = LocalNotifications::shared();
};

}  // namespace

TEST_F(LocalNotificationsDesktopTest, ReachTheDesktopsServiceWhenPresentedOrWhenDueOnTheRunLoopsClock) {
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    testsupport::FakeNotificationServer server(bus.address());
    ASSERT_TRUE(server.ready());

    // Two pending notifications fall due at 5 and 8 seconds on the run loop's clock; the second is
    // cancelled before its time comes.
    notes.schedule(note("later", 5));
    notes.schedule(note("cancelled", 8));
    notes.presentNow(note("<b>now</b> & then"));
    ASSERT_TRUE(receivedCount(server, 1));
    EXPECT_EQ(server.received()[0].appName, "Zorvek");
    EXPECT_EQ(server.received()[0].summary, "Zorvek");
    // Shown as text, never as the server's markup.
    EXPECT_EQ(server.received()[0].body, "&lt;b&gt;now&lt;/b&gt; &amp; then");
    EXPECT_EQ(server.received()[0].actions, (std::vector<std::string>{"default", "View"}));

    // Moving the clock 5 seconds makes "later" due, so it becomes the second notification the
    // server sees.
    advance(5);
    ASSERT_TRUE(receivedCount(server, 2));
    // Cancelling before the clock passes 8 seconds keeps "cancelled" from ever reaching the
    // server, as the final list of bodies confirms.
    notes.cancelAll();
    advance(10);
    notes.presentNow(note("last"));
    ASSERT_TRUE(receivedCount(server, 3));
    EXPECT_EQ(bodies(server), (std::vector<std::string>{"&lt;b&gt;now&lt;/b&gt; &amp; then", "later", "last"}));
    // The records are kept as without a desktop.
    EXPECT_EQ(notes.presented().size(), 2u);
    EXPECT_TRUE(notes.scheduled().empty());
}

TEST_F(LocalNotificationsDesktopTest, TheBadgeReachesTheDesktopsLauncher) {
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    testsupport::BusClient launcher(bus.address());
    // What a dock reads: the count and whether to show it at all.
    std::vector<std::pair<long long, bool>> counts;
    // The subscription is made inside the client's own context, so its callback runs when
    // launcher.iterate pumps that context.
    launcher.withContext([&] {
        g_dbus_connection_signal_subscribe(
            launcher.connection(), nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                // The signal's second argument is the property dictionary; count and visible start
                // at -1 and TRUE, so a missing key shows up as those values in the recorded pair.
                GVariant* properties = g_variant_get_child_value(parameters, 1);
                gint64 count = -1;
                gboolean visible = TRUE;
                g_variant_lookup(properties, "count", "x", &count);
                g_variant_lookup(properties, "count-visible", "b", &visible);
                static_cast<std::vector<std::pair<long long, bool>>*>(data)->emplace_back(count, visible != FALSE);
                g_variant_unref(properties);
            },
            &counts, nullptr);
    });
    // Round-trips with the bus before any badge is set, so the subscription is in place when the
    // updates arrive.
    launcher.roundTrip();
    notes.setApplicationIconBadgeNumber(3);
    notes.setApplicationIconBadgeNumber(-2);  // counts as 0
    ASSERT_TRUE(pumpUntil([&] {
        launcher.iterate();
        return counts.size() >= 2;
    }));
    // A count of 0 is no badge at all, not a badge reading 0.
    EXPECT_EQ(counts, (std::vector<std::pair<long long, bool>>{{3, true}, {0, false}}));
}

TEST_F(LocalNotificationsDesktopTest, CarryTheProgramsIconAndEntryAndTheirDefaultActionBringsItForward) {
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    testsupport::FakeNotificationServer server(bus.address());
    ASSERT_TRUE(server.ready());
    const auto icon = dataRoot / "icon.png";
    // The icon and the default-action handler are process-wide settings, so the test clears both
    // at its end.
    platform::DesktopNotifications::setIcon(icon);
    int raised = 0;
    platform::DesktopNotifications::setDefaultActionHandler([&] { ++raised; });

    notes.presentNow(note("now"));
    ASSERT_TRUE(receivedCount(server, 1));
    const auto shown = server.received()[0];
    // The icon travels as a file URI built from the icon's path under the data root.
    EXPECT_EQ(shown.icon, "file://" + icon.string());
    EXPECT_EQ(shown.desktopEntry, "com.zorvek.Zorvek");

    // Only the "default" action on this notification's own id may reach the handler; the first two
    // calls differ in id or in action name, so raised must end at exactly 1.
    server.invokeAction(shown.id + 100, "default");  // another program's notification
    server.invokeAction(shown.id, "other");
    server.invokeAction(shown.id, "default");  // the user chose "View"
    EXPECT_TRUE(pumpUntil([&] { return raised >= 1; }));
    // Keeps pumping for 0.1 seconds with a condition that never holds, so any second delivery has
    // time to arrive before raised is checked.
    pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(raised, 1);

    platform::DesktopNotifications::setDefaultActionHandler(nullptr);
    platform::DesktopNotifications::setIcon(std::nullopt);
}

// Without a session bus, scheduling sets no timer on the run loop but still records the
// notification.
TEST_F(LocalNotificationsDesktopTest, WithoutASessionBusOnlyTheRecordsAreKept) {
    EXPECT_FALSE(platform::SessionBus::shared().hasBus());
    notes.schedule(note("kept", 5));
    EXPECT_EQ(loop().nextTimerFireTime(), std::nullopt);
    EXPECT_EQ(notes.scheduled().size(), 1u);
}
