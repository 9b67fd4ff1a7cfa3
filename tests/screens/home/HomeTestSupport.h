#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/VLConfig.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/ManualCaptureSource.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/ViewRenderer.h"
#include "platform/services/AnalyticsService.h"
#include "platform/services/LocalNotifications.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "player/Track.h"
#include "recognition/RecordSingleton.h"
#include "recognition/VLAutoRecognizer.h"
#include "recognition/VLRecorderManager.h"
#include "screens/home/VLMainViewController.h"
#include "standin/RecognitionService.h"
#include "standin/StandinServer.h"
#include "standin/WebApiBasics.h"
#include "storage/DBHistory2Item.h"
#include "storage/VelmoDatabase.h"
#include "support/RestsOnThePixelGrid.h"
#include "support/app/FrameCheckOnRequest.h"
#include "support/AppTest.h"
#include "support/SeenOnScreen.h"

namespace hometest {

inline nlohmann::json song(const std::string& name) {
    return {{"name", name},           {"artist_name", "Artist " + name}, {"album", "Album"}, {"md5sum", "md5-" + name},
            {"image", "img-" + name}, {"play_offset", 61234.5},          {"rating", 87}};
}

// The tab shell as the home screen sees it.
class TabBarRecorder : public MainViewDelegate {
public:
    void hiddenTabBar(bool hidden, std::function<void()> completion) override {
        calls.push_back(hidden);
        if (completion) completion();
    }
    std::vector<bool> calls;
};

// The home screen in a window, on a stepped microphone, against its own
// stand-in service; the screens it opens are recorded instead of shown.
class HomeTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        auto& settings = platform::Settings::shared();
        settings.set("device.language", language());
        settings.set("device.network_type", 5);
        settings.set("service.recognition", server.baseUrl());
        platform::Localization::shared().setLanguage(language());
        pointWebApiAt(server.baseUrl());
        VLConfig::resetForTesting();
        // The configuration keeps its defaults: the fetched one would change
        // the run's limits at a moment the test does not choose.
        server.fail(standin::WebApiBasics::kConfigPath, standin::Failure::ServerError);
        VLConfig::loadConfig();
        VelmoDatabase::closeForRelaunch();
        platform::AnalyticsService::shared().clear();
        platform::LocalNotifications::shared().reset();
        platform::AudioSession::sharedInstance().reset();
        platform::AudioDevices::shared().setCaptureMaker([this] { return mic; });
        setScript(nlohmann::json::array({song("Found")}));
    }

    void TearDown() override {
        frameCheck.report();
        // The song screen's row of player buttons stands at eighths of its
        // panel, off the grid; until it is placed on it, it is noted.
        testsupport::expectRestedOnThePixelGrid(driver.get(), testsupport::OffGrid::Noted);
        tearDownScreen();
        platform::AudioDevices::shared().reset();
        platform::AudioSession::sharedInstance().reset();
        VelmoDatabase::closeForRelaunch();
        AppTest::TearDown();
    }

    // The engine goes first, so nothing is left holding the microphone.
    void tearDownScreen() {
        if (!screen) return;
        window.reset();
        driver.reset();
        if (auto manager = screen->recorderManager()) {
            manager->stopAutoRecognize();
            if (auto recognizer = manager->autoClient()) recognizer->waitUntilFinished();
            manager->cancelManualRecognize();
            screen->waitForQueuedEngineWork();
            manager->stopRecord();
        }
        screen.reset();
        pumpUntil([] { return false; }, 0.02);
    }

    virtual std::string language() const { return "en"; }

    void setScript(nlohmann::json songs) {
        standin::RecognitionService::Script script;
        script.songs = std::move(songs);
        server.recognition().setScript(script);
    }
    void setErrorScript(int code) {
        standin::RecognitionService::Script script;
        script.error = std::make_pair(code, std::string("an error"));
        server.recognition().setScript(script);
    }
    static void setNetwork(int rawType) { platform::Settings::shared().set("device.network_type", rawType); }

    // Builds the screen with recording routes and shows it in a window.
    void show() {
        HomeRoutes routes;
        routes.presentSingle = [this](const auto&, const std::shared_ptr<Track>& track, bool fromRecorder) {
            opened.push_back("single:" + track->md5sum().value_or("?") + (fromRecorder ? ":recorder" : ":list"));
            openedTracks.push_back(track);
            if (songScreensCover) presentCover();
        };
        routes.showMultiResult = [this](const std::string& answer) { opened.push_back("multi:" + answer); };
        routes.showTextSearch = [this] { opened.push_back("search"); };
        routes.showHistory = [this](bool autoFirst, auto) { opened.push_back(autoFirst ? "history:auto" : "history"); };
        routes.showTaskComposer = [this] { opened.push_back("task"); };
        screen = std::make_shared<VLMainViewController>(routes);
        screen->setMainViewDelegate(tabBar);
        window = std::make_shared<platform::Window>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        frameCheck.start();
        driver = std::make_unique<platform::TestDriver>(window);
        loop().runOnce();
    }

    // An opaque screen over the home screen, as the song screen or another
    // tab would be.
    void presentCover() {
        auto cover = std::make_shared<platform::ViewController>();
        cover->view()->setBackgroundColor(platform::Color::white());
        screen->presentViewController(cover, true);
    }

    // Shown, with the capture running (the pre-roll filling).
    void showReady() {
        show();
        ASSERT_TRUE(pumpUntil([this] { return screen->recordState() == HomeRecordState::kReady; }));
        waitForTheEngineToLetGo();
    }
    // The engine lets go of a run's session just after delivering its
    // answer, and refuses a new run until it has.
    void waitForTheEngineToLetGo() {
        auto manager = screen->recorderManager();
        if (!manager) return;
        ASSERT_TRUE(pumpUntil([&] { return manager->manualClient() == nullptr; }));
    }

    bool tap(int tag) {
        auto result = driver->tapTag(tag);
        if (!result) ADD_FAILURE() << result.error;
        return result.ok;
    }
    bool tapListen() { return tap(VLMainViewController::kListenButtonTag); }

    // Runs stop half a second after they start instead of six: moving the
    // manual clock by six seconds would also expire the requests still on
    // their way to the stand-in.
    void useShortMinimumInterval() {
        platform::UserDefaults::standard().setObject("kConfigMinStartStopInterval", 0.5);
        VLConfig::resetForTesting();
        VLConfig::loadConfig();
    }

    // Taps listen, lets the run start and feeds it a few seconds of sound;
    // with a network, returns once the stand-in has the run's first audio.
    void startRun(int chunks = 40) {
        const auto resumes = server.recognition().arrivals("resume");
        waitForTheEngineToLetGo();
        tapListen();
        screen->waitForQueuedEngineWork();
        mic->pushConstant(chunks, 1200);
        if (platform::Device::rawNetworkType() > 0) {
            ASSERT_TRUE(pumpUntil([&] { return server.recognition().arrivals("resume") > resumes; }));
            pumpUntil([] { return false; }, 0.05);  // its answer back
        }
    }
    // Stops the run after the minimum interval and waits for the answer.
    void finishRun() {
        advance(VLConfig::currentConfig()->minStartStopInterval());
        tapListen();
        screen->waitForQueuedEngineWork();
        ASSERT_TRUE(pumpUntil([this] { return screen->recordState() == HomeRecordState::kReady; }));
    }

    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& r : platform::AnalyticsService::shared().reports())
            if (r.kind == "event") out.push_back(r.name);
        return out;
    }
    bool reported(const std::string& event) const {
        auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
    std::vector<std::shared_ptr<DBHistory2Item>> history(const char* table = DBHistory2Item::kManualTable) {
        return VelmoDatabase::getAllDisplayableHistorys(table);
    }
    // Whether the user sees an alert with this localized text: its words are
    // drawn in the window's picture, in front of whatever screen shows. The
    // alert fades in, so the clock first moves past the fade.
    bool alertShown(const char* key) {
        const std::string text = platform::Localization::shared().string(key);
        if (text.empty() || !window) return false;
        advance(platform::Overlay::kAnimationDuration);
        auto label = driver->findByText(text);
        return label && testsupport::seenOnScreen(*window, *label);
    }
    // Makes the song screen route cover the home screen with an opaque
    // screen, presented as the shell presents the song screen.
    void coverWithSongScreens() { songScreensCover = true; }

    standin::StandinServer server;
    std::shared_ptr<platform::ManualCaptureSource> mic = std::make_shared<platform::ManualCaptureSource>();
    std::shared_ptr<TabBarRecorder> tabBar = std::make_shared<TabBarRecorder>();
    std::shared_ptr<VLMainViewController> screen;
    std::shared_ptr<platform::Window> window;
    std::unique_ptr<platform::TestDriver> driver;
    // Checks the window's frames when the environment asks (reported as the test ends).
    testsupport::FrameCheckOnRequest frameCheck;
    std::vector<std::string> opened;
    std::vector<std::shared_ptr<Track>> openedTracks;
    bool songScreensCover = false;
};

}  // namespace hometest
