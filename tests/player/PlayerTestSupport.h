#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioSession.h"
#include "platform/audio/FakeStreamingPlayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/NowPlayingInfoCenter.h"
#include "player/Track.h"
#include "player/VelmoPlayer.h"
#include "standin/MusicService.h"
#include "standin/StandinServer.h"
#include "support/AppTest.h"
#include "support/AwaitStream.h"

namespace playertest {

// Writes down every delegate call as a short word, in order.
class RecordingDelegate : public VelmoPlayerDelegate {
public:
    // events holds one word per callback; the other vectors hold each callback's arguments in the
    // order those callbacks came.
    std::vector<std::string> events;
    std::vector<platform::Error> errors;
    std::vector<std::vector<float>> percents;
    std::vector<float> ratios;
    std::vector<std::shared_ptr<Track>> changedTo;

    void onVelmoPlayerPlaying() override { events.push_back("playing"); }
    void onVelmoPlayerPause() override { events.push_back("pause"); }
    void onVelmoPlayerLoading() override {
        events.push_back("loading");
        // The hook runs after "loading" is recorded, so it can see its own event and act while the
        // player is still inside the report.
        if (whenLoading) whenLoading();
    }
    // Runs inside the loading report (a listener that acts at once).
    std::function<void()> whenLoading;
    void onVelmoPlayerError(const platform::Error& error) override {
        events.push_back("error" + std::to_string(error.code));
        errors.push_back(error);
    }
    void onVelmoPlayerPercent(float percent, float position, float duration) override {
        events.push_back("percent");
        percents.push_back({percent, position, duration});
    }
    void onVelmoPlayerTrackChanged(const std::shared_ptr<Track>& track) override {
        events.push_back("changed");
        changedTo.push_back(track);
    }
    void onVelmoPlayerBuffering(float ratio) override {
        events.push_back("buffering");
        ratios.push_back(ratio);
    }
    void onVelmoPlayerFinish() override { events.push_back("finish"); }

    // Counts exact matches, so "error" never matches "error5".
    size_t count(const std::string& event) const {
        size_t n = 0;
        for (const auto& e : events) n += e == event;
        return n;
    }
    // The events without the progress reports, which depend on ticks.
    std::vector<std::string> withoutPercents() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e != "percent") out.push_back(e);
        return out;
    }
};

// Counts the player's notifications in the order they were posted.
class NotificationLog {
public:
    // Observes the four player notification names on the default centre, and each post appends its
    // name, object and user info at the same index.
    NotificationLog() {
        for (const char* name : {VelmoPlayer::kTrackChangedNotification, VelmoPlayer::kTrackLoadingNotification,
                                 VelmoPlayer::kTrackLoadedNotification, VelmoPlayer::kShowFloatViewNotification}) {
            // Keeps the returned tokens for as long as the log lives; the observers capture this,
            // and TearDown releases the log first.
            tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, [this](const platform::Notification& n) {
                    names.push_back(n.name);
                    objects.push_back(n.object);
                    infos.push_back(n.userInfo);
                }));
        }
    }
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& e : names) n += e == name;
        return n;
    }
    std::vector<std::string> names;
    std::vector<std::shared_ptr<platform::Object>> objects;
    std::vector<nlohmann::json> infos;

private:
    std::vector<std::shared_ptr<platform::ObserverToken>> tokens_;
};

// A player on fake streams, a stand-in web API and a delegate that records.
class PlayerTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The audio session and now-playing centre are process-wide, so state left by an earlier
        // test is cleared before this player exists.
        platform::AudioSession::sharedInstance().reset();
        platform::NowPlayingInfoCenter::defaultCenter().clear();
        server = std::make_unique<standin::StandinServer>();
        pointWebApiAt(server->baseUrl());
        streams = std::make_shared<platform::FakeStreamingPlayerFactory>();
        player = VelmoPlayer::create(streams);
        delegate = std::make_shared<RecordingDelegate>();
        player->setDelegate(delegate);
        // Records each usage report as "code:param", for example "play:md50".
        player->setUsageRecorder([this](const std::string& code, const std::string& param) {
            usage.push_back(code + ":" + param);
        });
        log = std::make_unique<NotificationLog>();
    }
    void TearDown() override {
        log.reset();
        player.reset();
        server.reset();
        platform::AudioSession::sharedInstance().reset();
        platform::NowPlayingInfoCenter::defaultCenter().clear();
        AppTest::TearDown();
    }

    // The user's first preferred language, as the settings app would set it.
    void setLanguage(const std::string& language) {
        // Stores a one-element AppleLanguages array, so the given language becomes the first
        // preferred one.
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({language}));
    }

    std::shared_ptr<Track> song(const std::string& md5, std::optional<std::string> url = std::nullopt,
                                std::optional<std::string> fid = std::string()) {
        return Track::create("Title " + md5, "Artist " + md5, md5, std::move(url), std::nullopt, 0, "src_history",
                             std::move(fid), true);
    }
    // Songs the stand-in knows, each with a stream address on the stand-in.
    std::vector<std::shared_ptr<Track>> songs(int count) {
        std::vector<std::shared_ptr<Track>> list;
        for (int i = 0; i < count; ++i) {
            std::string md5 = "md5" + std::to_string(i);
            server->music().setStreamAddress(md5, server->url("audio/" + md5 + ".mp3"));
            list.push_back(song(md5));
        }
        return list;
    }
    // Plays until the stream of the current track exists (the address fetch answered).
    // One that never comes fails the test and gives a stream nothing listens to.
    std::shared_ptr<platform::FakeStreamingPlayer> waitForStream(size_t count) {
        auto stream = testsupport::awaitStream(*streams, count);
        loop().runOnce();
        // One more loop step lets the player attach to the new stream; if the count was never
        // reached, the stream awaitStream returned comes back instead.
        return streams->streams().size() >= count ? streams->last() : stream;
    }
    // Returns the empty string when there is no current track or the track has no md5.
    std::string currentMd5() const { return player->track() ? player->track()->md5sum().value_or("") : ""; }

    std::unique_ptr<standin::StandinServer> server;
    std::shared_ptr<platform::FakeStreamingPlayerFactory> streams;
    std::shared_ptr<VelmoPlayer> player;
    std::shared_ptr<RecordingDelegate> delegate;
    std::unique_ptr<NotificationLog> log;
    std::vector<std::string> usage;
};

}  // namespace playertest
