#include <gtest/gtest.h>

#include <thread>

#include "HomeTestSupport.h"
#include "screens/home/AutoResultCard.h"
#include "storage/DatabaseQueue.h"
#include "support/FakeNotificationServer.h"
#include "support/PrivateSessionBus.h"
#include "support/RealTimeBound.h"
#include "support/RefusingStore.h"

using namespace hometest;

namespace {

class HomeAutoListeningTest : public HomeTest {
protected:
    void switchAuto() { ASSERT_TRUE(tap(VLMainViewController::kAutoSwitchTag)); }
    std::string label() const { return screen->autoRecorderSwitcherLabel()->text(); }
    std::string autoText() const { return platform::Localization::shared().string("main_auto"); }

    // Shows the screen, switches the mode on and counts its announcements of a
    // new song from then on.
    void startCountingNewResults() {
        showReady();
        switchAuto();
        newResultsToken = platform::NotificationCenter::defaultCenter().addObserver(
            VLMainViewController::kAutoNewResultNotification, [this](const auto&) { ++newResults; });
    }

    // Delivers an automatic answer the way the recogniser does: off the main thread.
    void deliver(const std::string& answer) {
        std::thread([this, answer] { screen->onAutoRecorderResult(answer); }).join();
        loop().runOnce();
    }

    int newResults = 0;
    std::shared_ptr<platform::ObserverToken> newResultsToken;
};

TEST_F(HomeAutoListeningTest, TheSwitchStartsTheModeForAtMostTwentyNineMinutesFiftyNine) {
    showReady();
    EXPECT_EQ(label(), autoText());
    switchAuto();
    EXPECT_TRUE(screen->autoRecorderSwitcher()->isOn());
    EXPECT_EQ(screen->recorderManager()->recType(), VLRecorderManager::kModeAuto);
    EXPECT_EQ(label(), "29:59");
    EXPECT_FALSE(screen->autoResultView()->isHidden());
    EXPECT_FALSE(screen->autoRecorderRotateView()->isHidden());
    EXPECT_TRUE(screen->autoRecorderRotateView()->animationForKey(VLMainViewController::kAutoRotateAnimationKey));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(VLMainViewController::kWifiOnlyKey), "on");
    EXPECT_TRUE(reported("start_auto"));

    // A tap on listen starts no run while the mode runs.
    tapListen();
    EXPECT_EQ(screen->recordState(), HomeRecordState::kReady);
    EXPECT_TRUE(alertShown("label_stop_auto_search"));
    EXPECT_TRUE(reported("start_rec"));

    // Leaving the screen keeps the microphone for the mode.
    screen->enterBackGround();
    pumpUntil([] { return false; }, 0.1);
    EXPECT_TRUE(screen->isCaptureOn());
    screen->enterForeignGround();

    advance(61);
    EXPECT_EQ(label(), "28:58");
    advance(1799 - 61 - 1);
    EXPECT_EQ(label(), "00:01");
    EXPECT_TRUE(screen->autoRecorderSwitcher()->isOn());
    advance(1);
    EXPECT_FALSE(screen->autoRecorderSwitcher()->isOn());
    EXPECT_EQ(label(), autoText());
    EXPECT_EQ(screen->autoRecorderTimeRemain(), 1799);
    EXPECT_TRUE(screen->autoResultView()->isHidden());
    EXPECT_EQ(screen->recorderManager()->recType(), VLRecorderManager::kModeIdle);
    EXPECT_TRUE(reported("stop_auto"));
}

TEST_F(HomeAutoListeningTest, TheWifiRuleIsTestedWhenTheSwitchIsTurnedOn) {
    struct Case {
        const char* name;
        std::optional<std::string> setting;
        int network;
        bool starts;
    };
    const Case cases[] = {
        {"absent, cellular", std::nullopt, 2, false},
        {"on, cellular", "on", 1, false},
        {"off, cellular", "off", 2, true},
        {"on, wifi", "on", 5, true},
        // No network at all: the capture was off, the mode starts it.
        {"off, no network", "off", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = platform::UserDefaults::standard();
        if (c.setting) defaults.setObject(VLMainViewController::kWifiOnlyKey, *c.setting);
        else defaults.removeObject(VLMainViewController::kWifiOnlyKey);
        setNetwork(c.network);
        show();
        pumpUntil([] { return false; }, 0.05);
        switchAuto();
        EXPECT_EQ(screen->autoRecorderSwitcher()->isOn(), c.starts);
        EXPECT_EQ(screen->recorderManager()->recType() == VLRecorderManager::kModeAuto, c.starts);
        // Never "on" over a closed microphone.
        if (c.starts) EXPECT_TRUE(screen->isCaptureOn());
        else EXPECT_TRUE(alertShown("label_auto_search_wifi"));
        EXPECT_EQ(defaults.stringForKey(VLMainViewController::kWifiOnlyKey), c.setting.value_or("on"));
        if (c.starts) switchAuto();
        tearDownScreen();
    }
}

TEST_F(HomeAutoListeningTest, EachSongRaisesOneDesktopNotificationWhereThereIsASessionBus) {
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    testsupport::FakeNotificationServer server(bus.address());
    ASSERT_TRUE(server.ready());
    showReady();
    switchAuto();

    const std::string one = nlohmann::json::array({song("Auto")}).dump();
    deliver(one);
    deliver(one);  // the same song again: no second notification
    deliver(nlohmann::json::array({song("Next")}).dump());
    ASSERT_TRUE(pumpUntil([&] {
        server.iterate();
        return server.received().size() >= 2;
    }));
    ASSERT_EQ(server.received().size(), 2u);
    EXPECT_EQ(server.received()[0].body, "Auto - Artist Auto");
    EXPECT_EQ(server.received()[1].body, "Next - Artist Next");
    switchAuto();
}

TEST_F(HomeAutoListeningTest, EachSongIsStoredAndAnnouncedOncePerRunOfTheMode) {
    startCountingNewResults();

    const std::string one = nlohmann::json::array({song("Auto")}).dump();
    deliver(one);
    deliver(one);  // the same song again: nothing
    deliver(nlohmann::json::array({song("A"), song("B")}).dump());  // candidates are dropped
    deliver(R"([{"error":"Search time out","errorcode":30002}])");
    deliver("not json");
    EXPECT_EQ(newResults, 1);
    auto rows = history(DBHistory2Item::kAutoTable);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->result, one);
    EXPECT_TRUE(history().empty());

    auto notes = platform::LocalNotifications::shared().scheduled();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].body, "Auto - Artist Auto");
    EXPECT_EQ(notes[0].action, "View");
    EXPECT_EQ(notes[0].badgeNumber, 1);
    EXPECT_FALSE(screen->autoRecorderNewResultIcon()->isHidden());
    EXPECT_TRUE(screen->autoRecorderNewResultIcon()->animationForKey("opacity"));

    // The card slides in; once there a tap opens its song.
    ASSERT_EQ(screen->autoResultViews().size(), 1u);
    EXPECT_EQ(screen->autoResultViews()[0]->titleLabel()->text(), "Auto");
    advance(0.3);
    ASSERT_TRUE(screen->autoResultTrack());
    std::shared_ptr<Track> shown;
    auto player = platform::NotificationCenter::defaultCenter().addObserver(
        VLMainViewController::kShowMusicPlayerNotification,
        [&](const platform::Notification& note) { shown = std::dynamic_pointer_cast<Track>(note.object); });
    ASSERT_TRUE(tap(VLMainViewController::kAutoCardTag));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->md5sum(), "md5-Auto");
    EXPECT_EQ(shown->source(), "src_auto_history");
    EXPECT_FLOAT_EQ(shown->offset(), 0);
    advance(5 + 1);
    EXPECT_TRUE(screen->autoResultViews().empty()) << "the card fades out after five seconds";

    // The history button hides the dot and opens the automatic list first.
    ASSERT_TRUE(tap(VLMainViewController::kHistoryButtonTag));
    EXPECT_TRUE(screen->autoRecorderNewResultIcon()->isHidden());
    EXPECT_EQ(opened.back(), "history:auto");

    // Off and on again: the same song is news again.
    switchAuto();
    switchAuto();
    deliver(one);
    EXPECT_EQ(history(DBHistory2Item::kAutoTable).size(), 2u);
    EXPECT_EQ(newResults, 2);
}

// The history refuses the automatic row (a full disk, a read-only or locked
// file; here a trigger): the song is still announced, the cause is logged,
// and the user hears it as after a manual run, on whatever screen is in
// front of the home screen meanwhile; nothing is pushed or reloaded.
TEST_F(HomeAutoListeningTest, AnAutomaticRowThatCannotBeWrittenIsLoggedAndSaid) {
    ASSERT_TRUE(testsupport::refuseChanges(*VelmoDatabase::queue(), "BEFORE INSERT", DBHistory2Item::kAutoTable));
    startCountingNewResults();
    presentCover();
    advance(0.5);
    testing::internal::CaptureStderr();
    deliver(nlohmann::json::array({song("Auto")}).dump());
    loop().runOnce();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("disk is full"), std::string::npos) << log;
    EXPECT_TRUE(history(DBHistory2Item::kAutoTable).empty());
    EXPECT_EQ(newResults, 0);
    ASSERT_EQ(screen->autoResultViews().size(), 1u) << "the song is announced all the same";
    EXPECT_EQ(platform::LocalNotifications::shared().scheduled().size(), 1u);
    EXPECT_TRUE(alertShown("label_history_not_kept"));
    screen->dismissViewController(false);
    switchAuto();
}

TEST_F(HomeAutoListeningTest, ASongWhoseTitleSaysErrorIsStoredAndAnnounced) {
    showReady();
    switchAuto();
    const std::string terror = nlohmann::json::array({song("Terror Harbour")}).dump();
    deliver(terror);
    auto rows = history(DBHistory2Item::kAutoTable);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->result, terror);
    ASSERT_EQ(screen->autoResultViews().size(), 1u);
    EXPECT_EQ(screen->autoResultViews()[0]->titleLabel()->text(), "Terror Harbour");
    switchAuto();
}

TEST_F(HomeAutoListeningTest, SwitchingOnAbandonsAManualRun) {
    showReady();
    startRun();
    ASSERT_EQ(screen->recordState(), HomeRecordState::kRecording);
    screen->autoRecorderSwitcher()->setOn(true);
    screen->onAutoRecorderSwitcherChanged();
    EXPECT_EQ(screen->recordState(), HomeRecordState::kReady);
    EXPECT_EQ(screen->recorderManager()->recType(), VLRecorderManager::kModeAuto);
}

// A trip to the background and back queues a capture stop; automatic
// listening starts and the screen goes away again before that block runs.
// The late block finds a screen that does not want the capture, but the mode
// still needs the microphone: it must stay open and keep feeding the mode.
TEST_F(HomeAutoListeningTest, ALateCaptureBlockLeavesTheMicrophoneToAutomaticListening) {
    showReady();
    screen->enterBackGround();
    screen->enterForeignGround();
    ASSERT_TRUE(pumpUntil([this] { return screen->isCaptureOn() && screen->recordState() == HomeRecordState::kReady; }));
    switchAuto();
    auto manager = screen->recorderManager();
    ASSERT_EQ(manager->recType(), VLRecorderManager::kModeAuto);
    screen->enterBackGround();
    advance(1);
    screen->reconcileCaptureNow();  // the stop queued by the first trip, running late

    EXPECT_TRUE(screen->isCaptureOn());
    EXPECT_TRUE(RecordSingleton::getInstance()->isRecording());
    EXPECT_TRUE(mic->isRunning());
    auto recognizer = manager->autoClient();
    ASSERT_TRUE(recognizer);
    const auto before = recognizer->pendingChunks();
    mic->pushConstant(5, 1000);
    EXPECT_EQ(recognizer->pendingChunks(), before + 5) << "the mode still hears the microphone";
    advance(1);
    EXPECT_EQ(label(), "29:57");

    // When the mode ends, the microphone closes, as the screen wished.
    switchAuto();
    EXPECT_TRUE(pumpUntil([this] { return !screen->isCaptureOn(); }, testsupport::realTimeBound(2)));
}

// The mode keeps the microphone while the screen is away; when it ends there
// (here at its time limit), the microphone closes, as the screen wished when
// it left.
TEST_F(HomeAutoListeningTest, TheModeEndingWhileTheScreenIsAwayClosesTheMicrophone) {
    for (bool background : {true, false}) {
        SCOPED_TRACE(background);
        showReady();
        switchAuto();
        ASSERT_EQ(screen->recorderManager()->recType(), VLRecorderManager::kModeAuto);
        if (background) screen->enterBackGround();
        else screen->viewDidDisappear(false);
        pumpUntil([] { return false; }, 0.05);
        EXPECT_TRUE(screen->isCaptureOn()) << "the mode keeps it";

        advance(1799);
        EXPECT_FALSE(screen->autoRecorderSwitcher()->isOn());
        EXPECT_TRUE(pumpUntil([this] { return !screen->isCaptureOn(); }, testsupport::realTimeBound(2)));
        EXPECT_FALSE(RecordSingleton::getInstance()->isRecording());
        tearDownScreen();
    }
}

}  // namespace
