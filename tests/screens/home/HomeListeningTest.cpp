#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "HomeTestSupport.h"
#include "common/UnreadableAnswer.h"
#include "platform/ui/Overlay.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/ViewRenderer.h"
#include "recognition/HttpZorvekClient.h"
#include "recognition/VLManualRecognizer.h"
#include "screens/home/AnimationView.h"
#include "screens/home/NoResultPanel.h"
#include "screens/home/RecordAnimationView.h"
#include "screens/home/RecorderView.h"
#include "storage/DatabaseQueue.h"
#include "support/RealTimeBound.h"
#include "support/RefusingStore.h"

using namespace hometest;

namespace {

constexpr unsigned kIdle = HomeRecordState::kIdle;
constexpr unsigned kReady = HomeRecordState::kReady;
constexpr unsigned kRecording = HomeRecordState::kRecording;
constexpr unsigned kWaiting = HomeRecordState::kWaiting;

class HomeListeningTest : public HomeTest {};

TEST_F(HomeListeningTest, ShownWithANetworkTheCaptureRunsAndATapStartsARun) {
    showReady();
    EXPECT_TRUE(RecordSingleton::getInstance()->isRecording());
    EXPECT_FALSE(screen->isListeningLookShown());

    startRun();
    EXPECT_EQ(screen->recordState(), kRecording);
    EXPECT_EQ(screen->recorderManager()->recType(), VLRecorderManager::kModeManual);
    EXPECT_TRUE(screen->isListeningLookShown());
    EXPECT_EQ(tabBar->calls, std::vector<bool>{true});
    EXPECT_TRUE(screen->isTimerPending("minRecordTimer"));
    EXPECT_TRUE(screen->isTimerPending("recordTimer"));
    EXPECT_TRUE(screen->isTimerPending("volumeTimer"));
    EXPECT_TRUE(reported("start_rec"));

    // Within the minimum interval a second tap only warns; the re-selected tab does the same.
    advance(3);
    screen->didSearchButtonClicked();
    EXPECT_EQ(screen->recordState(), kRecording);
    EXPECT_TRUE(alertShown("label_min_record_time"));
    EXPECT_FALSE(reported("stop_rec"));
}

// One song opens the song screen, several the candidates, an error the
// no-result panel; only answers with songs (or not an array) leave a row.
TEST_F(HomeListeningTest, EachAnswerOpensItsScreenAndLeavesItsHistoryRow) {
    struct Case {
        const char* name;
        nlohmann::json songs;
        std::optional<int> error;
        std::string opened;  // prefix of what opened, "" for nothing
        bool panel;
        std::size_t rows;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"one", nlohmann::json::array({song("One")}), std::nullopt, "single:img-One:recorder", false, 1,
         {"single_result"}},
        {"two", nlohmann::json::array({song("A"), song("B")}), std::nullopt, "multi:", false, 1, {"humming_result"}},
        {"error", {}, 20001, "", true, 0, {"no_result", "error_net"}},
        {"empty", nlohmann::json::array(), std::nullopt, "", false, 0, {}},
    };
    useShortMinimumInterval();
    showReady();
    std::size_t rowsBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error) setErrorScript(*c.error);
        else setScript(c.songs);
        opened.clear();
        platform::AnalyticsService::shared().clear();
        advance(1);  // a new recording file per run
        startRun();
        finishRun();

        if (c.opened.empty()) EXPECT_TRUE(opened.empty());
        else {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].rfind(c.opened, 0), 0u) << opened[0];
        }
        EXPECT_EQ(screen->isNoResultShown(), c.panel);
        EXPECT_FALSE(screen->isListeningLookShown());
        EXPECT_FALSE(screen->isTimerPending("searchTimer"));
        for (const auto& e : c.events) EXPECT_TRUE(reported(e)) << e;
        auto rows = history();
        EXPECT_EQ(rows.size(), rowsBefore + c.rows);
        rowsBefore = rows.size();
        // Every run with a network leaves its recording as temp.caf.
        EXPECT_TRUE(std::filesystem::exists(platform::Directories::standard().caches() / "temp.caf"));
        if (c.panel) {
            ASSERT_TRUE(driver->tapAt({160, 120}));  // the cover, away from the panel
            advance(0.4);
            EXPECT_FALSE(screen->isNoResultShown());
        }
    }
    // The single answer: a statistic "6", the stored text, the track's offset.
    ASSERT_FALSE(openedTracks.empty());
    EXPECT_FLOAT_EQ(openedTracks[0]->offset(), 61234.5f);
    auto rows = history();
    ASSERT_EQ(rows.size(), 2u);
    auto statistics = VelmoDatabase::getUserStatistic();
    ASSERT_EQ(statistics.size(), 1u);
    EXPECT_EQ(statistics[0]->method, "6");
    EXPECT_EQ(statistics[0]->param, "md5-One");
    EXPECT_TRUE(server.recognition().rejections().empty());
}

// An answer the engine cannot read, too long for the bound of a recognition
// answer (20,000 candidates, 3 MB) or past the bound of values every answer
// is held to (310,000 empty records, under 1 MB), is no search that found
// nothing: it is said as an unreadable answer, the "no result" panel stays
// away, nothing opens and nothing is kept.
TEST_F(HomeListeningTest, AnAnswerPastItsBoundsIsSaidAsUnreadableNotAsNoResult) {
    nlohmann::json tooLong = nlohmann::json::array();
    for (int i = 0; i < 20'000; ++i) tooLong.push_back(song("S" + std::to_string(i)));
    ASSERT_GT(tooLong.dump().size(), 1024u * 1024u);
    nlohmann::json tooMany = nlohmann::json::array();
    for (int i = 0; i < 310'000; ++i) tooMany.push_back(nlohmann::json::object());
    ASSERT_LT(tooMany.dump().size(), 1024u * 1024u);
    auto overlayText = [this] {
        std::string text;
        for (const auto& sub : screen->view()->subviews())
            if (auto overlay = std::dynamic_pointer_cast<platform::Overlay>(sub))
                if (overlay->mode() == platform::Overlay::Mode::Text) text = overlay->detailLabel().text();
        return text;
    };
    useShortMinimumInterval();
    showReady();
    for (const auto& [name, songs] : {std::pair{"too long", tooLong}, std::pair{"too many values", tooMany}}) {
        SCOPED_TRACE(name);
        setScript(songs);
        opened.clear();
        advance(1);
        startRun();
        finishRun();
        ASSERT_TRUE(pumpUntil([&] { return !overlayText().empty() || screen->isNoResultShown(); }));
        EXPECT_FALSE(screen->isNoResultShown());
        EXPECT_EQ(overlayText(), UnreadableAnswer::text());
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(history().empty());
        advance(2);  // the message goes
    }
}

// The history refuses the row (a full disk, a read-only or locked file; here
// a trigger): the answer still opens, the cause is logged, and the user hears
// once, in the screen's language, that the run was not kept: over the song
// screen that has just opened over the home screen.
TEST_F(HomeListeningTest, AHistoryRowThatCannotBeWrittenIsLoggedAndSaidOnce) {
    ASSERT_TRUE(testsupport::refuseChanges(*VelmoDatabase::queue(), "BEFORE INSERT", DBHistory2Item::kManualTable));
    useShortMinimumInterval();
    coverWithSongScreens();
    showReady();
    setScript(nlohmann::json::array({song("One")}));
    testing::internal::CaptureStderr();
    startRun();
    finishRun();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(opened.size(), 1u) << "the answer is shown all the same";
    EXPECT_TRUE(history().empty());
    EXPECT_NE(log.find("disk is full"), std::string::npos) << log;
    advance(0.3);  // the song screen is in place
    EXPECT_TRUE(alertShown("label_history_not_kept"));
}

// A failure is an "error" object, not a title that happens to hold the word.
TEST_F(HomeListeningTest, ASongWhoseTitleSaysErrorOpensItsScreenAndIsKept) {
    setScript(nlohmann::json::array({song("Terror Harbour")}));
    useShortMinimumInterval();
    showReady();
    startRun();
    finishRun();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "single:img-Terror Harbour:recorder");
    EXPECT_FALSE(screen->isNoResultShown());
    EXPECT_TRUE(reported("single_result"));
    EXPECT_FALSE(reported("no_result"));
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history()[0]->result, nlohmann::json::array({song("Terror Harbour")}).dump());
}

TEST_F(HomeListeningTest, ARunWithoutANetworkLeavesAnUnrecognisedRowWithItsRecording) {
    setNetwork(0);
    show();
    pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(screen->recordState(), kIdle) << "no capture without a network";
    EXPECT_FALSE(RecordSingleton::getInstance()->isRecording());

    startRun(30);  // the tap starts the capture on the spot
    EXPECT_EQ(screen->recordState(), kRecording);
    advance(6);  // no requests on their way to expire
    tapListen();
    ASSERT_TRUE(pumpUntil([this] { return screen->recordState() == kReady; }));

    auto rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]->result.empty());
    EXPECT_FALSE(rows[0]->recognized);
    std::filesystem::path path = rows[0]->path;
    EXPECT_EQ(path.parent_path(), platform::Directories::standard().documents());
    EXPECT_EQ(std::filesystem::file_size(path), 30u * 1000u);
    EXPECT_TRUE(reported("save_file"));
    EXPECT_TRUE(alertShown("label_recorder_save_file"));
    EXPECT_FALSE(screen->isListeningLookShown());
    EXPECT_TRUE(server.recognition().sessions().empty());
}

// The recording limit ends the recording, then the wait for the answer ends
// in the no-result panel; a late answer reaches nothing.
TEST_F(HomeListeningTest, TheRecordingLimitAndTheResultWaitBoundARun) {
    server.recognition().fault("stop", standin::RecognitionService::Fault::Hold);
    showReady();
    startRun();
    advance(11.9);
    EXPECT_EQ(screen->recordState(), kRecording);
    advance(0.1);  // recordTime 15 - preRecordTime 3
    EXPECT_EQ(screen->recordState(), kWaiting);
    EXPECT_TRUE(screen->isTimerPending("searchTimer"));
    EXPECT_FALSE(reported("stop_rec")) << "the limit reports no event";
    screen->waitForQueuedEngineWork();

    tapListen();  // a tap while waiting does nothing
    EXPECT_EQ(screen->recordState(), kWaiting);

    advance(14.9);
    EXPECT_FALSE(screen->isNoResultShown());
    advance(0.1);
    EXPECT_TRUE(screen->isNoResultShown());
    EXPECT_TRUE(reported("rec_timeout"));
    EXPECT_EQ(screen->recordState(), kReady);
    EXPECT_FALSE(screen->isListeningLookShown());

    server.recognition().releaseHeld();
    pumpUntil([] { return false; }, 0.3);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(history().empty());

    // Retry from the panel starts a new run at once, without the minimum interval.
    advance(0.4);
    ASSERT_TRUE(driver->tapTag(NoResultPanel::kRetryTag));
    advance(0.4);
    EXPECT_EQ(screen->recordState(), kRecording);
    EXPECT_FALSE(screen->isTimerPending("minRecordTimer"));
}

// A configured pair that leaves less than a second of live listening (30 s
// of pre-roll against 2 s in all, or 3 against 3) gives way to the built-in
// 15 and 3: the run records for 12 s instead of searching at once.
TEST_F(HomeListeningTest, AConfigurationWithoutListeningTimeKeepsTheBuiltInRecordingLimit) {
    struct Case {
        double recordTime, preRecordTime;
    };
    bool shown = false;
    for (Case c : {Case{2, 30}, Case{3, 3}}) {
        SCOPED_TRACE(c.recordTime);
        platform::UserDefaults::standard().setObject("kConfigRecordTime", c.recordTime);
        platform::UserDefaults::standard().setObject("kConfigPreRecordTime", c.preRecordTime);
        platform::UserDefaults::standard().setObject("kConfigMinStartStopInterval", 0.5);
        VLConfig::resetForTesting();
        VLConfig::loadConfig();
        if (!shown) showReady();
        shown = true;
        // The answer to the stop waits until the wait for it has been seen;
        // a quick one could otherwise be handled within the step to 12 s.
        server.recognition().fault("stop", standin::RecognitionService::Fault::Hold);
        const auto stops = server.recognition().arrivals("stop");
        startRun();
        advance(11.9);
        EXPECT_EQ(screen->recordState(), kRecording);
        advance(0.1);
        EXPECT_EQ(screen->recordState(), kWaiting);
        ASSERT_TRUE(pumpUntil([&] { return server.recognition().arrivals("stop") > stops; }));
        server.recognition().releaseHeld();
        ASSERT_TRUE(pumpUntil([this] { return screen->recordState() == kReady; }));
        waitForTheEngineToLetGo();
        advance(1);
    }
}

// The run's answer reaches the main loop while the finger is on the cancel
// button; the lift (cancel) and a tap on listen (a new run) are handled in
// the same turn of the loop, before that answer's delivery, and the engine's
// own cancel and start are still queued behind other work. The old answer
// finds the screen listening again: it must find nobody, so it neither opens
// its song screen nor stands for the new run.
TEST_F(HomeListeningTest, AnAnswerAlreadyOnTheMainLoopAtACancelOpensNothing) {
    useShortMinimumInterval();
    showReady();
    // The answer waits at the service until the finger is down.
    server.recognition().fault("stop", standin::RecognitionService::Fault::Hold);
    server.recognition().fault("result", standin::RecognitionService::Fault::Hold);
    startRun();
    auto manager = screen->recorderManager();
    ASSERT_TRUE(manager->manualClient());
    auto client = manager->manualClient()->client();
    advance(VLConfig::currentConfig()->minStartStopInterval());
    tapListen();
    screen->waitForQueuedEngineWork();
    ASSERT_EQ(screen->recordState(), kWaiting);
    ASSERT_TRUE(pumpUntil([&] { return server.recognition().arrivals("stop") == 1; }));

    auto cancel = screen->recordAnimationView()->cancelBtn();
    const auto at = cancel->convertPointTo(cancel->bounds().center(), window.get());
    window->touchDown(at);
    loop().runOnce();

    // Once the session's answer is taken (its worker let go), the next task
    // posted to the main loop from another thread is that answer's delivery.
    std::atomic<bool> answerQueued{false};
    loop().setWakeHandler([&] {
        if (!client->worker()) answerQueued = true;
    });
    server.recognition().releaseHeld();
    const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(10));
    while (!answerQueued && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    loop().setWakeHandler(nullptr);
    ASSERT_TRUE(answerQueued);

    std::promise<void> release;
    screen->engineQueue()->async([held = release.get_future().share()] { held.wait(); });
    window->touchUp(at);
    EXPECT_TRUE(reported("cancel_rec"));
    EXPECT_EQ(screen->recordState(), kReady);
    auto listen = driver->findByTag(VLMainViewController::kListenButtonTag);
    ASSERT_TRUE(listen);
    const auto listenAt = listen->convertPointTo(listen->bounds().center(), window.get());
    window->touchDown(listenAt);
    window->touchUp(listenAt);
    EXPECT_EQ(screen->recordState(), kRecording);
    // The old answer's delivery runs, then the engine lets go of the old run.
    EXPECT_TRUE(pumpUntil([&] { return manager->manualClient() == nullptr; }));
    EXPECT_TRUE(opened.empty()) << opened.front();
    EXPECT_EQ(screen->recordState(), kRecording) << "the new run goes on";
    release.set_value();
    screen->waitForQueuedEngineWork();
    pumpUntil([] { return false; }, 0.1);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(history().empty());
    EXPECT_FALSE(screen->isNoResultShown());
    EXPECT_EQ(screen->recordState(), kRecording);
    EXPECT_TRUE(manager->manualClient()) << "the new run has its own session";
}

TEST_F(HomeListeningTest, TheCancelButtonAbandonsTheRunAndTheNoResultPanelLeadsToTheTaskComposer) {
    useShortMinimumInterval();
    showReady();
    startRun();
    ASSERT_TRUE(driver->tapTag(VLMainViewController::kCancelButtonTag));
    EXPECT_EQ(screen->recordState(), kReady);
    EXPECT_TRUE(reported("cancel_rec"));
    EXPECT_FALSE(screen->isTimerPending("recordTimer"));
    EXPECT_FALSE(screen->isListeningLookShown());
    screen->waitForQueuedEngineWork();
    EXPECT_EQ(screen->recorderManager()->recType(), VLRecorderManager::kModeIdle);
    pumpUntil([] { return false; }, 0.3);
    EXPECT_TRUE(opened.empty());

    setErrorScript(10002);
    startRun();
    finishRun();
    ASSERT_TRUE(screen->isNoResultShown());
    EXPECT_TRUE(reported("error_noresult"));
    advance(0.3);
    ASSERT_TRUE(driver->tapTag(NoResultPanel::kTaskTag));
    advance(0.4);
    EXPECT_EQ(opened, std::vector<std::string>{"task"});
    EXPECT_FALSE(screen->isNoResultShown());
}

// After a listening the circles fly back and pulse again: nothing may keep
// the window drawing at full pace, and while another screen covers the home
// screen the circles hold still with no timer left for them.
TEST_F(HomeListeningTest, AfterAListeningTheCirclesOnlyPulseAndHoldStillWhileCovered) {
    showReady();
    startRun();
    ASSERT_TRUE(driver->tapTag(VLMainViewController::kCancelButtonTag));
    advance(3);
    EXPECT_EQ(platform::animationPace(*window), platform::AnimationPace::Ambient);
    const auto timersBefore = platform::RunLoop::main().repeatingTimerIntervals().size();

    auto cover = std::make_shared<platform::ViewController>();
    ASSERT_TRUE(screen->presentViewController(cover, false));
    advance(1);
    EXPECT_TRUE(screen->recorderView()->paused());
    for (const auto& circle : screen->recorderView()->layersArr())
        EXPECT_TRUE(circle->runningAnimationKeys().empty());
    EXPECT_FALSE(screen->recorderView()->staggerRunning());
    EXPECT_LE(platform::RunLoop::main().repeatingTimerIntervals().size(), timersBefore);

    cover->dismissViewController(false);
    advance(3);
    EXPECT_FALSE(screen->recorderView()->paused());
    EXPECT_EQ(platform::animationPace(*window), platform::AnimationPace::Ambient) << "the pulse is back";
}

// Background and foreground in quick succession queue capture starts and
// stops that may run in any order; the capture and the state always end as
// the last transition asked, and agree with each other.
TEST_F(HomeListeningTest, LateCaptureBlocksNeverOverwriteANewerState) {
    showReady();
    for (int round = 0; round < 20; ++round) {
        screen->enterBackGround();
        screen->enterForeignGround();
        if (round % 2) screen->enterBackGround();
        const unsigned expected = round % 2 ? kIdle : kReady;
        ASSERT_TRUE(pumpUntil([&] {
            return screen->recordState() == expected && screen->isCaptureOn() == (expected == kReady);
        })) << "round " << round;
        pumpUntil([] { return false; }, 0.02);
        EXPECT_EQ(screen->recordState(), expected);
        EXPECT_EQ(RecordSingleton::getInstance()->isRecording(), expected == kReady);
        if (round % 2) screen->enterForeignGround();
    }
}

TEST_F(HomeListeningTest, GoingToTheBackgroundDuringARunAbandonsItButItsTimersKeepTheirSchedule) {
    showReady();
    startRun();
    screen->enterBackGround();
    ASSERT_TRUE(pumpUntil([this] { return screen->recordState() == kIdle; }));
    EXPECT_FALSE(RecordSingleton::getInstance()->isRecording());
    screen->enterForeignGround();
    ASSERT_TRUE(pumpUntil([this] { return screen->recordState() == kReady; }));
    advance(12 + 15);
    EXPECT_TRUE(screen->isNoResultShown());
    EXPECT_FALSE(screen->isListeningLookShown());
    EXPECT_TRUE(history().empty());
}

TEST_F(HomeListeningTest, TopBarButtonsOpenTheHistoryAndTextSearch) {
    showReady();
    ASSERT_TRUE(tap(VLMainViewController::kHistoryButtonTag));
    ASSERT_TRUE(tap(VLMainViewController::kSearchButtonTag));
    EXPECT_EQ(opened, (std::vector<std::string>{"history", "search"}));
    EXPECT_TRUE(reported("show_history"));

    // A stored answer from the history opens its song as not from the recorder.
    screen->goSingleResult(nlohmann::json::array({song("Kept")}).dump());
    screen->goMultiResult("[1,2]");
    EXPECT_EQ(opened.at(2), "single:img-Kept:list");
    EXPECT_EQ(opened.at(3), "multi:[1,2]");
}

// Cancel and listen tapped back to back, with nothing waiting for the engine
// in between, while the cancelled run's stop still waits on the service: the
// new run is untouched by the old one and ends with its own answer.
TEST_F(HomeListeningTest, CancelThenListenWithoutWaitingForTheEngineGivesTheNewRunItsOwnAnswer) {
    useShortMinimumInterval();
    server.recognition().fault("stop", standin::RecognitionService::Fault::Hold);
    setScript(nlohmann::json::array({song("First")}));
    showReady();
    startRun();
    advance(0.5);
    tapListen();  // the first run stops; its answer is awaited
    ASSERT_EQ(screen->recordState(), kWaiting);
    ASSERT_TRUE(pumpUntil([this] { return server.recognition().arrivals("stop") == 1; }));

    setScript(nlohmann::json::array({song("Second")}));
    const auto resumes = server.recognition().arrivals("resume");
    ASSERT_TRUE(driver->tapTag(VLMainViewController::kCancelButtonTag));
    tapListen();
    EXPECT_EQ(screen->recordState(), kRecording);
    screen->waitForQueuedEngineWork();
    mic->pushConstant(40, 1200);
    ASSERT_TRUE(pumpUntil([&] { return server.recognition().arrivals("resume") > resumes; }));
    pumpUntil([] { return false; }, 0.3);  // the old run's stop has long given up
    EXPECT_EQ(screen->recorderManager()->recType(), VLRecorderManager::kModeManual);
    EXPECT_FALSE(screen->isNoResultShown());

    advance(0.5);
    tapListen();
    ASSERT_TRUE(pumpUntil([this] { return !opened.empty() || screen->isNoResultShown(); }));
    server.recognition().releaseHeld();
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(opened, std::vector<std::string>{"single:img-Second:recorder"});
    EXPECT_FALSE(screen->isNoResultShown());
}

// A tap's start is still on the engine's queue when the screen goes to the
// background and comes back: the cancel of the background follows it on that
// queue, so no run is left open behind the screen's back.
TEST_F(HomeListeningTest, GoingToTheBackgroundRightAfterATapLeavesNoRunOpen) {
    showReady();
    auto release = std::make_shared<std::promise<void>>();
    screen->engineQueue()->async([held = release->get_future().share()] { held.wait(); });
    tapListen();
    screen->enterBackGround();
    ASSERT_TRUE(pumpUntil([this] { return !RecordSingleton::getInstance()->isRecording() && screen->recordState() == kIdle; }));
    screen->enterForeignGround();
    ASSERT_TRUE(pumpUntil([this] { return RecordSingleton::getInstance()->isRecording() && screen->recordState() == kReady; }));
    release->set_value();
    screen->waitForQueuedEngineWork();
    EXPECT_EQ(screen->recorderManager()->recType(), VLRecorderManager::kModeIdle);
    EXPECT_EQ(screen->recorderManager()->manualClient(), nullptr);

    useShortMinimumInterval();
    startRun();
    finishRun();
    EXPECT_EQ(opened, std::vector<std::string>{"single:img-Found:recorder"});
}

}  // namespace
