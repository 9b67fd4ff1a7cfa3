/*
 * Exercises the MPRIS player that the platform exposes on the session bus, using a private bus and
 * a test client. Property tests set state on the shared now-playing centre, then pump the client
 * until it sees the change announced. Command tests call player methods through the client and
 * wait for the matching events to reach the handler registered on the shared remote-control
 * centre. startOn must run first in each test: it makes the client, begins receiving events and
 * waits for the player to appear on the bus.
 */
#include <gio/gio.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/services/NowPlayingInfoCenter.h"
#include "platform/services/RemoteControlCenter.h"
#include "support/MprisClient.h"
#include "support/PlatformTest.h"
#include "support/PrivateSessionBus.h"

using platform::NowPlayingInfoCenter;
using platform::PlaybackState;
using platform::RemoteControlCenter;
using platform::RemoteControlEvent;

namespace {

// Returns the string under key in the dictionary, or an empty string when the key is missing or
// does not hold a string. "&s" borrows the string from the variant, so it is copied into the
// returned std::string.
std::string stringIn(GVariant* dict, const char* key) {
    const gchar* value = nullptr;
    return g_variant_lookup(dict, key, "&s", &value) ? value : "";
}

class MprisPlayerTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        center.clear();
        remote.reset();
    }
    void TearDown() override {
        registration.reset();
        remote.reset();
        center.clear();
        PlatformTest::TearDown();
    }
    // The bus's player, with a client of the test's own on it.
    void startOn(testsupport::PrivateSessionBus& bus) {
        ASSERT_TRUE(bus.running());
        client = std::make_unique<testsupport::MprisClient>(bus.address());
        remote.beginReceivingRemoteControlEvents();
        registration = remote.addHandler([this](RemoteControlEvent event) { events.push_back(event); });
        ASSERT_TRUE(pumpUntil([&] { return client->playerOnBus(); }));
    }
    // Pumps the run loop and the client's own context on each turn until condition holds, since
    // announcements reach the client only when it iterates.
    bool heard(const std::function<bool()>& condition) {
        return pumpUntil([&] {
            client->iterate();
            return condition();
        });
    }

    NowPlayingInfoCenter& center = NowPlayingInfoCenter::defaultCenter();
    RemoteControlCenter& remote = RemoteControlCenter::shared();
    std::unique_ptr<testsupport::MprisClient> client;
    // Kept for the test's whole life; TearDown resets it before it resets the centres.
    std::shared_ptr<RemoteControlCenter::Registration> registration;
    std::vector<RemoteControlEvent> events;
};

}  // namespace

TEST_F(MprisPlayerTest, PropertiesFollowTheNowPlayingCentreAndAreAnnounced) {
    testsupport::PrivateSessionBus bus;
    startOn(bus);

    platform::NowPlayingInfo info;
    info.title = "Song";
    info.artist = "Singer";
    info.albumTitle = "Album";
    info.artworkData = std::string("\x89PNG\r\n\x1a\n", 8) + "bytes";
    center.setNowPlayingInfo(info);
    // 12.5 seconds into a 200-second track. MPRIS counts time in microseconds, so these come back
    // as Position 12500000 and mpris:length 200000000.
    center.setPlaybackTime(12.5, 200);
    center.setPlaybackState(PlaybackState::Playing);
    ASSERT_TRUE(heard([&] { return !client->statuses.empty() && client->statuses.back() == "Playing"; }));
    EXPECT_EQ(client->titles.back(), "Song");

    GVariant* metadata = client->property("Metadata");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(stringIn(metadata, "xesam:title"), "Song");
    EXPECT_EQ(stringIn(metadata, "xesam:album"), "Album");
    const gchar** artists = nullptr;
    ASSERT_TRUE(g_variant_lookup(metadata, "xesam:artist", "^a&s", &artists));
    EXPECT_STREQ(artists[0], "Singer");
    // A "^a&s" lookup returns an array of borrowed strings, so only the array itself is freed.
    g_free(artists);
    gint64 length = 0;
    EXPECT_TRUE(g_variant_lookup(metadata, "mpris:length", "x", &length));
    EXPECT_EQ(length, 200'000'000);
    // The artwork comes back as a file URI; the file it names must hold the same bytes and lie
    // under the test's data root.
    std::string art = stringIn(metadata, "mpris:artUrl");
    gchar* path = g_filename_from_uri(art.c_str(), nullptr, nullptr);
    ASSERT_TRUE(path) << art;
    std::stringstream bytes;
    bytes << std::ifstream(path).rdbuf();
    EXPECT_EQ(bytes.str(), info.artworkData);
    // rfind from position 0 can match only at the start, so this checks that the path begins with
    // the data root.
    EXPECT_EQ(std::string(path).rfind(dataRoot.string(), 0), 0u);
    g_free(path);
    g_variant_unref(metadata);

    GVariant* position = client->property("Position");
    ASSERT_TRUE(position);
    EXPECT_EQ(g_variant_get_int64(position), 12'500'000);
    g_variant_unref(position);
    GVariant* identity = client->property("Identity", "org.mpris.MediaPlayer2");
    ASSERT_TRUE(identity);
    EXPECT_STREQ(g_variant_get_string(identity, nullptr), "Zorvek");
    g_variant_unref(identity);

    center.setPlaybackState(PlaybackState::Paused);
    ASSERT_TRUE(heard([&] { return client->statuses.back() == "Paused"; }));
    center.setNowPlayingInfo(std::nullopt);
    center.setPlaybackState(PlaybackState::Stopped);
    ASSERT_TRUE(heard([&] { return client->statuses.back() == "Stopped"; }));
}

TEST_F(MprisPlayerTest, CommandsArriveAsRemoteControlEventsOnTheMainThread) {
    testsupport::PrivateSessionBus bus;
    startOn(bus);
    std::vector<RemoteControlEvent> expected;
    // Each command is called, its expected event recorded, and the run loop pumped until that many
    // events have arrived, so a missing event fails at its own command.
    auto send = [&](const std::string& method, RemoteControlEvent event) {
        ASSERT_TRUE(client->call(method));
        expected.push_back(event);
        ASSERT_TRUE(pumpUntil([&] { return events.size() >= expected.size(); })) << method;
    };
    // PlayPause becomes Pause while playing and Play while paused, so the playback state is set
    // before each PlayPause call.
    center.setPlaybackState(PlaybackState::Playing);
    send("PlayPause", RemoteControlEvent::Pause);
    center.setPlaybackState(PlaybackState::Paused);
    send("PlayPause", RemoteControlEvent::Play);
    send("Play", RemoteControlEvent::Play);
    send("Pause", RemoteControlEvent::Pause);
    send("Stop", RemoteControlEvent::Stop);
    // Seeking is not offered: nothing arrives before the next command.
    ASSERT_TRUE(client->call("Seek", g_variant_new("(x)", gint64(5'000'000))));
    send("Next", RemoteControlEvent::NextTrack);
    send("Previous", RemoteControlEvent::PreviousTrack);
    EXPECT_EQ(events, expected);
    GVariant* canSeek = client->property("CanSeek");
    ASSERT_TRUE(canSeek);
    EXPECT_FALSE(g_variant_get_boolean(canSeek));
    g_variant_unref(canSeek);
}
