#include "player/PlayerTestSupport.h"

#include "platform/net/HttpClient.h"
#include "platform/services/RemoteControlCenter.h"

namespace {

using platform::NowPlayingInfoCenter;
using platform::RemoteControlCenter;
using platform::RemoteControlEvent;
using playertest::PlayerTest;

using LockScreenTest = PlayerTest;

TEST_F(LockScreenTest, ChineseSettingShowsTheSongWithItsAlbumArt) {
    setLanguage("zh-Hans");
    player->setPlaylist(songs(1), 0);
    player->play();
    // The now-playing info appears only after the album fetch, so the test pumps until the centre
    // holds a value.
    ASSERT_TRUE(pumpUntil([] { return NowPlayingInfoCenter::defaultCenter().nowPlayingInfo().has_value(); }));
    auto info = *NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    // songs(1) names its only track md5 "md50", hence "Title md50" and "Artist md50".
    EXPECT_EQ(info.title, "Title md50");
    EXPECT_EQ(info.artist, "Artist md50");
    EXPECT_EQ(info.albumTitle, "薇莫拉");
    EXPECT_EQ(info.artworkData, standin::StandinServer::readFixture("album.png"));
    EXPECT_TRUE(info.artworkName.empty());
    // The album image is requested with the track's md5 and size "big", and its bytes become
    // artworkData while artworkName stays empty.
    auto album = server->requestsTo("/apptest/v1.php/image/get_album").at(0);
    EXPECT_EQ(album.queryValue("md5"), "md50");
    EXPECT_EQ(album.queryValue("size"), "big");
}

// The desktop's media widget shows the song's own album where the track knows it.
TEST_F(LockScreenTest, TheAlbumIsTheSongsWhenTheTrackHasOne) {
    setLanguage("zh-Hans");
    auto tracks = songs(2);
    tracks[0]->setAlbum("Small Hours");
    player->setPlaylist(tracks, 0);
    player->play();
    auto& center = NowPlayingInfoCenter::defaultCenter();
    // Each published info is appended to the history, so a size of 2 means the second track's info
    // has been published.
    ASSERT_TRUE(pumpUntil([&] { return center.history().size() >= 1; }));
    EXPECT_EQ(center.nowPlayingInfo()->albumTitle, "Small Hours");
    player->next();
    ASSERT_TRUE(pumpUntil([&] { return center.history().size() >= 2; }));
    EXPECT_EQ(center.nowPlayingInfo()->albumTitle, "薇莫拉") << "a track without an album";
}

TEST_F(LockScreenTest, MissingPartsFallBackToDefaults) {
    setLanguage("zh-Hans");
    // With the album request failing and the track having no title or artist, the info falls back
    // to "unknown" and to a named default image with no image bytes.
    server->fail("/apptest/v1.php/image/get_album", standin::Failure::ServerError);
    auto unknown = Track::create(std::nullopt, std::nullopt, "m", std::nullopt, std::nullopt, 0, "src_history", "", true);
    player->setPlaylist({unknown}, 0);
    player->play();
    ASSERT_TRUE(pumpUntil([] { return NowPlayingInfoCenter::defaultCenter().nowPlayingInfo().has_value(); }));
    auto info = *NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    EXPECT_EQ(info.title, "unknown");
    EXPECT_EQ(info.artist, "unknown");
    EXPECT_EQ(info.artworkName, "music_album_default1.jpg");
    EXPECT_TRUE(info.artworkData.empty());
}

TEST_F(LockScreenTest, OtherLanguagesLeaveTheLockScreenAlone) {
    setLanguage("en");
    player->setPlaylist(songs(1), 0);
    player->play();
    waitForStream(1);
    // Gives the loop 20 steps, 5 ms apart, after the stream exists, so an info that was going to
    // be published would have had time to appear.
    for (int i = 0; i < 20; ++i) {
        loop().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(NowPlayingInfoCenter::defaultCenter().nowPlayingInfo().has_value());
    EXPECT_EQ(server->requestCount("/apptest/v1.php/image/get_album"), 0u);
}

TEST(RemoteControlCenterTest, DeliversOnlyWhileReceivingAndKeepsWhatWasSent) {
    auto& center = RemoteControlCenter::shared();
    center.reset();
    std::vector<RemoteControlEvent> got;
    {
        auto registration = center.addHandler([&](RemoteControlEvent e) { got.push_back(e); });
        // Sending before beginReceivingRemoteControlEvents delivers nothing and returns false.
        EXPECT_FALSE(center.send(RemoteControlEvent::Play));  // not receiving yet
        center.beginReceivingRemoteControlEvents();
        EXPECT_TRUE(center.send(RemoteControlEvent::NextTrack));
        EXPECT_TRUE(center.send(RemoteControlEvent::TogglePlayPause));
    }
    // The registration object ended with its scope, and that removed the handler; with none left,
    // send returns false.
    EXPECT_FALSE(center.send(RemoteControlEvent::Stop));  // the handler went
    EXPECT_EQ(got, (std::vector<RemoteControlEvent>{RemoteControlEvent::NextTrack, RemoteControlEvent::TogglePlayPause}));
    // All four sends are kept, including the two that reached no handler.
    EXPECT_EQ(center.sentEvents().size(), 4u);
    EXPECT_STREQ(platform::toString(RemoteControlEvent::PreviousTrack), "previous");
    center.reset();
    EXPECT_FALSE(center.isReceiving());
    EXPECT_TRUE(center.sentEvents().empty());
}

TEST(RemoteControlCenterTest, TheHandlerAddedLastTakesTheEventAlone) {
    auto& center = RemoteControlCenter::shared();
    center.reset();
    center.beginReceivingRemoteControlEvents();
    std::vector<std::string> got;
    // Both handlers stay registered, but only the most recently added one is called; once the
    // screen's registration ends, the shell handler receives the next event.
    auto shell = center.addHandler([&](RemoteControlEvent) { got.push_back("shell"); });
    {
        auto screen = center.addHandler([&](RemoteControlEvent) { got.push_back("screen"); });
        EXPECT_TRUE(center.send(RemoteControlEvent::Pause));
    }
    EXPECT_TRUE(center.send(RemoteControlEvent::Pause));  // the screen went: the one behind it
    EXPECT_EQ(got, (std::vector<std::string>{"screen", "shell"}));
    center.reset();
}

TEST(NowPlayingInfoCenterTest, KeepsWhatItWasGiven) {
    auto& center = NowPlayingInfoCenter::defaultCenter();
    center.clear();
    center.setNowPlayingInfo(platform::NowPlayingInfo{"T", "A", "Al", "", "x.jpg"});
    // Clearing with nullopt empties the current info but adds nothing to the history, which keeps
    // only the one real info.
    center.setNowPlayingInfo(std::nullopt);
    EXPECT_FALSE(center.nowPlayingInfo().has_value());
    ASSERT_EQ(center.history().size(), 1u);
    EXPECT_EQ(center.history()[0].artworkName, "x.jpg");
    center.clear();
}

class MusicServiceTest : public testsupport::AppTest {
protected:
    // Pumps the loop until the client's callback fills the result, and returns an empty result
    // when the wait fails.
    platform::HttpResult get(platform::HttpRequestSpec spec) {
        std::optional<platform::HttpResult> result;
        platform::HttpClient::shared()->send(std::move(spec), [&](platform::HttpResult r) { result = std::move(r); });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
        return result.value_or(platform::HttpResult{});
    }
    standin::StandinServer server;
};

TEST_F(MusicServiceTest, ServesAudioWithRangesAndStreamAddresses) {
    std::string wav = standin::MusicService::makeWav(0.25);
    // A 0.25 s WAV is a 44-byte header followed by 4,000 bytes of samples.
    ASSERT_EQ(wav.size(), 44u + 4000u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    server.music().addSong("abc", wav);

    platform::HttpRequestSpec whole;
    whole.url = server.music().audioUrl("abc.wav");
    auto all = get(whole);
    ASSERT_TRUE(all.response);
    EXPECT_EQ(all.response->status, 200);
    EXPECT_EQ(all.response->body, wav);

    platform::HttpRequestSpec part = whole;
    // Both range ends are inclusive: 100 to 199 is 100 bytes, answered with status 206.
    part.range = std::make_pair(100LL, 199LL);
    auto some = get(part);
    ASSERT_TRUE(some.response);
    EXPECT_EQ(some.response->status, 206);
    EXPECT_EQ(some.response->body, wav.substr(100, 100));

    platform::HttpRequestSpec link;
    link.url = server.url("zorvekData/getmp3Link.php?md5=abc&version=1.0");
    // A known md5 answers with data.mp3link set to its audio URL, and an unknown md5 answers with
    // code 0.
    EXPECT_EQ(nlohmann::json::parse(get(link).response->body)["data"]["mp3link"], server.music().audioUrl("abc.wav"));
    link.url = server.url("zorvekData/getmp3Link.php?md5=nope&version=1.0");
    EXPECT_EQ(nlohmann::json::parse(get(link).response->body)["code"], 0);
}

}  // namespace
