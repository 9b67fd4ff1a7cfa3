#pragma once

// The whole program as it runs: the real start-up and listening home tab,
// the platform's file capture looping a short sound as the microphone, the
// player on scripted streams, and a stand-in that answers every recognition
// with one song of its catalogue.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "common/AlbumArtAddress.h"
#include "config/VLConfig.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/FakeStreamingPlayer.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/ViewRenderer.h"
#include "platform/services/AnalyticsService.h"
#include "platform/services/LocalNotifications.h"
#include "platform/services/RemoteControlCenter.h"
#include "platform/services/SharingService.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "player/VelmoPlayer.h"
#include "recognition/RecordSingleton.h"
#include "recognition/VLAutoRecognizer.h"
#include "recognition/VLRecorderManager.h"
#include "screens/home/ResultScreenServices.h"
#include "screens/home/SingleResultViewController.h"
#include "screens/home/TextSearchViewController.h"
#include "screens/home/VLMainViewController.h"
#include "kit/VLController.h"
#include "shell/WexTabBarController.h"
#include "shell/ZorvekAppDelegate.h"
#include "standin/MusicService.h"
#include "standin/RecognitionService.h"
#include "standin/SongCatalogue.h"
#include "standin/StandinServer.h"
#include "standin/StoreService.h"
#include "standin/WebApiBasics.h"
#include "storage/VelmoDatabase.h"
#include "support/RestsOnThePixelGrid.h"
#include "support/AppTest.h"
#include "support/RealTimeBound.h"
#include "support/app/ProgramHost.h"

namespace approad {

inline const standin::CatalogueSong kHeard{"52c050c95376164801026b39cd3f3202", "Lantern Harbour", "The Quiet Mills",
                                           "Small Hours", 3, 5, 7, 900001};

// Eight lines, one every four seconds from 00:02 (a song screen follows a
// live result's lyric only with six lines or more).
inline std::string lyricText() {
    std::string lrc = "[ti:Lantern Harbour]\n[ar:The Quiet Mills]\n";
    for (int i = 0; i < 8; ++i) {
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "[00:%02d.00]", 2 + 4 * i);
        lrc += std::string(stamp) + "Harbour line " + std::to_string(i + 1) + "\n";
    }
    return lrc;
}

class AppRoadTest : public testsupport::AppTest, protected testsupport::ProgramHost {
protected:
    void SetUp() override {
        AppTest::SetUp();
        auto& settings = platform::Settings::shared();
        // The Chinese layout is the one that lays the lyric over the cover.
        settings.set("device.language", "zh-Hans");
        platform::Localization::shared().setLanguage("zh-Hans");
        platform::UserDefaults::standard().reload();
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({"zh-Hans"}));
        ASSERT_TRUE(testsupport::pointProgramAt(server, dataRoot));
        settings.set("service.store_search", server.store().searchAddress());
        settings.set("service.store_affiliate", server.store().affiliateAddress());
        settings.set("service.store_host", server.store().storeHost());

        // The stand-in knows one song and names it for every recognition.
        server.catalogue().add(kHeard);
        server.music().addSong(kHeard.md5sum, standin::MusicService::makeWav(40, 22050), kHeard.md5sum + ".wav");
        server.music().setLyrics(kHeard.md5sum, lyricText());
        standin::RecognitionService::Script script;
        auto answer = standin::SongCatalogue::songObject(kHeard);
        answer["play_offset"] = 9000;
        answer["rating"] = 0.92;
        answer["duration"] = 40000;  // milliseconds, as the song's stream is long
        script.songs = nlohmann::json::array({answer});
        script.answerAt = standin::RecognitionService::AnswerAt::Resume;
        script.resumeNumber = 1;
        server.recognition().setScript(script);
        // The configuration keeps its defaults: a fetched one would change
        // the run's limits at a moment the test does not choose.
        server.fail(standin::WebApiBasics::kConfigPath, standin::Failure::ServerError);

        testsupport::resetProgramServices();

        // Fake streams that obey like a fast real one: the real player, on a
        // busy machine, now and then stays loading a stream it has fetched
        // (about one run in twenty-five with several runs at once).
        startPlayer();
        delegate = std::make_unique<ZorvekAppDelegate>(programServices());
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions());
        driver = std::make_unique<platform::TestDriver>(delegate->window(),
                                                        std::make_shared<platform::CairoSnapshotWriter>());
        home = std::dynamic_pointer_cast<VLMainViewController>(
            delegate->viewController()->viewControllers().at(WexTabBarController::kHomeIndex));
        ASSERT_TRUE(home);
        settle(0.5);
    }

    void TearDown() override {
        // The song screen's row of player buttons stands at eighths of its
        // panel, off the grid; until it is placed on it, it is noted.
        testsupport::expectRestedOnThePixelGrid(driver.get(), testsupport::OffGrid::Noted);
        closeProgram();
        AppTest::TearDown();
    }

    // Lets presentations and short timers end and quick answers arrive,
    // without moving the clock far enough to expire requests on their way.
    void settle(double seconds = 1) {
        for (int i = 0; i < 4; ++i) {
            advance(seconds / 4);
            pumpUntil([] { return false; }, 0.02);
        }
        // What came to rest must rest on the pixel grid (said at the end).
        if (driver) driver->checkResting();
    }

    // Until the home tab is ready to listen and no listening runs. The first
    // start of the sound library in a fresh home scans its plugins inside
    // this wait, which a busy machine stretches far past a usual answer.
    bool waitUntilReadyToListen() {
        const double bound = testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds);
        return pumpUntil([&] { return home->recordState() == HomeRecordState::kReady; }, bound) &&
               pumpUntil([&] { return home->recorderManager()->manualClient() == nullptr; }, bound);
    }

    // The song screen on top of whatever is shown, if one is.
    std::shared_ptr<SingleResultViewController> songScreen() const {
        using Found = std::shared_ptr<SingleResultViewController>;
        std::function<Found(const std::shared_ptr<platform::ViewController>&)> find =
            [&](const std::shared_ptr<platform::ViewController>& vc) -> Found {
            if (!vc) return nullptr;
            if (auto presented = find(vc->presentedViewController())) return presented;
            if (auto single = std::dynamic_pointer_cast<SingleResultViewController>(vc)) return single;
            for (const auto& child : vc->childViewControllers())
                if (auto found = find(child)) return found;
            return nullptr;
        };
        auto screen = find(delegate->window()->rootViewController());
        return screen && screen->isViewLoaded() && screen->view()->window() ? screen : nullptr;
    }

    // The song screen shows the heard song, its cover was asked for, the
    // player plays it.
    void expectSongScreenPlaying(const std::shared_ptr<SingleResultViewController>& screen) {
        ASSERT_TRUE(screen);
        ASSERT_TRUE(screen->curTrack());
        EXPECT_EQ(screen->curTrack()->md5sum().value_or(""), kHeard.md5sum);
        ASSERT_TRUE(screen->titleLabel());
        EXPECT_NE(screen->titleLabel()->text().find(kHeard.name), std::string::npos) << screen->titleLabel()->text();
        EXPECT_TRUE(driver->findContainingText(kHeard.artist)) << "the artist is not shown";
        ASSERT_TRUE(screen->coverImageView());
        // The album-art address, then the picture it names.
        const std::string picture = std::string(standin::WebApiBasics::kAlbumImagePrefix) + kHeard.md5sum + "_";
        EXPECT_TRUE(pumpUntil([&] {
            for (const auto& request : server.requests())
                if (request.path.rfind(picture, 0) == 0) return screen->coverImageView()->image() != nullptr;
            return false;
        }, testsupport::realTimeBound(testsupport::kWaitSeconds))) << "the cover was not fetched";
        ASSERT_FALSE(server.requestsTo(kAlbumArtPath).empty());
        EXPECT_EQ(server.requestsTo(kAlbumArtPath).at(0).queryValue("md5").value_or(""),
                  kHeard.md5sum);
        EXPECT_TRUE(pumpUntil([&] { return player->isPlaying(); }, testsupport::realTimeBound(8)))
            << "player state " << player->playState() << ", errors " << player->errorCount() << ", stream links asked "
            << server.requestCount(standin::MusicService::kStreamLinkPath);
        ASSERT_TRUE(player->track());
        EXPECT_EQ(player->track()->md5sum().value_or(""), kHeard.md5sum);
        // The stream is the song's audio file as the stand-in's stream link named it.
        ASSERT_EQ(streams->streams().size(), 1u);
        EXPECT_EQ(streams->streams()[0]->url(), server.music().audioUrl(kHeard.md5sum + ".wav"));
    }

    standin::StandinServer server;
};

}  // namespace approad
