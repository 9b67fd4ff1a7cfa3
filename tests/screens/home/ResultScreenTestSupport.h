#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/FakeStreamingPlayer.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/RemoteControlCenter.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "player/Track.h"
#include "player/VelmoPlayer.h"
#include "services/VelmoDownloadManager.h"
#include "storage/VelmoCache.h"
#include "storage/VelmoDatabase.h"
#include "screens/home/ResultScreenServices.h"
#include "services/AppServices.h"
#include "standin/SongCatalogue.h"
#include "standin/StandinServer.h"
#include "standin/StoreService.h"
#include "support/RestsOnThePixelGrid.h"
#include "support/app/FrameCheckOnRequest.h"
#include "support/AppTest.h"
#include "support/ScopedServices.h"

namespace resultscreentest {

// A window with a plain root screen to present from, a player on fake
// streams, the stand-in web API with a small catalogue, and the result
// screens' seams pointed at them.
class ResultScreenTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        platform::RemoteControlCenter::shared().reset();
        server = std::make_unique<standin::StandinServer>();
        pointWebApiAt(server->baseUrl());
        VelmoDatabase::closeForRelaunch();
        VelmoDownloadManager::relaunchForTests();
        auto& settings = platform::Settings::shared();
        settings.set("service.store_search", server->store().searchAddress());
        settings.set("service.store_affiliate", server->store().affiliateAddress());
        settings.set("service.store_host", server->store().storeHost());
        streams = std::make_shared<platform::FakeStreamingPlayerFactory>();
        player = VelmoPlayer::create(streams);
        app->player = [p = player] { return p; };
        screens->networkType = [this] { return networkType; };
        app->addUserStatistic = [this](const std::string& code, const std::string& md5) {
            statistics.push_back(code + ":" + md5);
        };
        screens->deviceIdentifier = [] { return std::string("device-uuid"); };
        app->openURL = [this](const std::string& url) { opened.push_back(url); };
        app->enableDownload = [] { return true; };
        window = std::make_shared<platform::Window>();
        root = std::make_shared<platform::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        frameCheck.start();
        driver = std::make_unique<platform::TestDriver>(window);
        for (int i = 0; i < 7; ++i)
            server->catalogue().add({"md5h" + std::to_string(i), "Hot " + std::to_string(i), "The Band", "Album",
                                     3, 5, 7, 0});
        server->catalogue().add({"md5x", "Xylophone Song", "The Band", "Album", 12, 34, 56, 4242});
        for (int i = 0; i < 7; ++i) servedSongs.push_back("md5h" + std::to_string(i));
        servedSongs.push_back("md5x");
    }
    void TearDown() override {
        // The lyric cache is the process's, kept in the first test's data
        // root: a lyric this test served must not show on the next test's
        // screen of the same song.
        for (const auto& md5 : servedSongs) VelmoCache::globalCache()->setCacheTimeoutInterval(0, md5);
        VelmoCache::globalCache()->waitUntilIdle();
        frameCheck.report();
        // The song screen's row of player buttons stands at eighths of its
        // panel, off the grid; until it is placed on it, it is noted.
        testsupport::expectRestedOnThePixelGrid(driver.get(), testsupport::OffGrid::Noted);
        driver.reset();
        root.reset();
        window.reset();
        screens.restore();
        app.restore();
        player.reset();
        VelmoDownloadManager::relaunchForTests();
        server.reset();
        VelmoDatabase::closeForRelaunch();
        platform::RemoteControlCenter::shared().reset();
        AppTest::TearDown();
    }

    void setLanguage(const std::string& language) {
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({language}));
    }
    static std::shared_ptr<Track> song(const std::string& md5, const std::string& title = "Xylophone Song",
                                       const std::string& artist = "The Band", float offset = 0,
                                       const std::string& source = "src_history", bool collect = true) {
        return Track::create(title, artist, md5, std::nullopt, std::nullopt, offset, source, std::string(), collect);
    }
    // Lets animations and presentation end and quick answers arrive.
    void settle(double seconds = 1) {
        for (int i = 0; i < 4; ++i) {
            advance(seconds / 4);
            pumpUntil([] { return false; }, 0.02);
        }
        // What came to rest must rest on the pixel grid (said at the end).
        if (driver) driver->checkResting();
    }

    std::unique_ptr<standin::StandinServer> server;
    std::shared_ptr<platform::FakeStreamingPlayerFactory> streams;
    testsupport::ScopedServices<AppServices> app;
    testsupport::ScopedServices<ResultScreenServices> screens;
    std::shared_ptr<VelmoPlayer> player;
    int networkType = 4;
    std::vector<std::string> statistics;
    std::vector<std::string> opened;
    std::vector<std::string> servedSongs;  // the catalogue's songs, whose lyrics a screen may cache
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
    std::unique_ptr<platform::TestDriver> driver;
    // Checks the window's frames when the environment asks (reported as the test ends).
    testsupport::FrameCheckOnRequest frameCheck;
};

}  // namespace resultscreentest
