#include <gtest/gtest.h>

#include "TaskTestSupport.h"
#include "common/HttpUtils.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/RealTimeBound.h"
#include "tasks/DBTaskTable.h"
#include "tasks/VLProgressView.h"
#include "tasks/VLTaskDetailViewController.h"
#include "tasks/VLTaskEditTextViewController.h"
#include "tasks/VLTaskEditViewController.h"
#include "standin/ServiceClock.h"
#include "standin/WebPageService.h"
#include "platform/ui/WebView.h"
#include "support/LayoutThreadHold.h"
#include "support/StoredFileStandIns.h"

namespace {

using standin::TaskService;

class TaskComposerScreenTest : public tasktest::TaskScreenTest {
protected:
    void SetUp() override {
        TaskScreenTest::SetUp();
        // The token is kept in notices for the test's life; the observer adds one to updateNotices
        // for each notice posted.
        notices = platform::NotificationCenter::defaultCenter().addObserver(
            "update_notice", [this](const platform::Notification&) { ++updateNotices; });
    }
    void TearDown() override {
        // The observer is dropped before the base fixture tears down, which is the reverse of the
        // order SetUp used.
        notices.reset();
        TaskScreenTest::TearDown();
    }
    // Writes bytes bytes of 0x01 where the composer reads its recording; only the length matters,
    // at 16000 bytes a second (80000 bytes show 5", 96000 bytes publish a duration of 6).
    std::filesystem::path writeRecording(std::size_t bytes) {
        auto path = platform::Directories::standard().caches() / "temp.caf";
        platform::writeFileAtomically(path, std::string(bytes, '\x01'));
        return path;
    }
    // After the success message has gone, the new task opens on the detail screen.
    std::shared_ptr<VLTaskDetailViewController> publishedDetail() {
        // Each round lets half a second pass, so the success message can go and the next screen be
        // pushed.
        pumpUntil([&] {
            settle(0.5);
            return std::dynamic_pointer_cast<VLTaskDetailViewController>(topScreen()) != nullptr;
        });
        // The cast is taken again after the wait, so a wait that gave up yields null and the
        // caller's ASSERT_TRUE fails.
        return std::dynamic_pointer_cast<VLTaskDetailViewController>(topScreen());
    }

    std::shared_ptr<platform::ObserverToken> notices;
    int updateNotices = 0;
};

// --- the recorded composer ---------------------------------------------------------------

TEST_F(TaskComposerScreenTest, ANewTaskNeedsFiveSecondsOfRecordingMoreThanFourCharactersAndAType) {
    // bytes of 0 means no recording file at all; message is the text key of the refusal expected.
    struct Case {
        std::size_t bytes;
        std::string text;
        int type;
        const char* message;
    };
    // Each case breaks just one rule: 79999 bytes is a byte under five seconds, 0 is no recording,
    // "abcd" has four characters, type 0 is no type chosen.
    const Case cases[] = {
        {79999, "abcde", 2, "task_recording_duration_limit"},
        {0, "abcde", 2, "task_recording_duration_limit"},
        {80000, "abcd", 2, "task_text_limit"},
        {80000, "abcde", 0, "task_choose_type"},
    };
    for (const auto& c : cases) {
        // A recording left by the previous case is removed first, so a case with bytes of 0 really
        // has none.
        std::filesystem::remove(platform::Directories::standard().caches() / "temp.caf");
        if (c.bytes) writeRecording(c.bytes);
        auto composer = VLTaskEditViewController::initWithTaskItem(nullptr);
        push(composer);
        composer->chooseType(c.type);
        composer->textField()->setText(c.text);
        composer->sendButtonClicked();
        EXPECT_TRUE(showsMessage(text(c.message))) << c.message;
        // The refusal comes before any send starts, so the waiting window never opens.
        EXPECT_FALSE(composer->waitingWindow().isShowing());
        nav->popViewController(false);
        // Two seconds let the refusal's message go before the next case looks for its own.
        settle(2);
    }
    // Since no case reached the service, both counts stay at zero across all four.
    EXPECT_EQ(server->requestCount(TaskService::kUploadPath), 0u);
    EXPECT_EQ(server->requestCount(TaskService::kAddAskPath), 0u);
}

TEST_F(TaskComposerScreenTest, ANewRecordingIsEncodedUploadedAndPublishedThenOpensOnTheDetail) {
    // 80100 bytes is 250 frames of 320 bytes with 100 bytes over.
    const std::size_t bytes = 80000 + 100;  // not a whole number of frames
    writeRecording(bytes);
    auto composer = VLTaskEditViewController::initWithTaskItem(nullptr);
    push(composer);
    EXPECT_EQ(composer->durationLabel()->text(), "5\"");
    // The driver taps the button as a user would; ok reports that the tap landed.
    ASSERT_TRUE(driver->tap(composer->typeHummingButton()).ok);
    EXPECT_EQ(composer->taskType(), 2);
    composer->textField()->setText("heard it in a cafe");
    ASSERT_TRUE(driver->tap(composer->sendButton()).ok);
    EXPECT_TRUE(composer->waitingWindow().isShowing());
    // The upload is answered before the publish is sent, because the publish names the record the
    // upload created.
    waitForAnswers(TaskService::kUploadPath);
    waitForAnswers(TaskService::kAddAskPath);

    auto upload = server->firstRequestTo(TaskService::kUploadPath);
    EXPECT_EQ(upload.queryValue("token"), "tok-me");
    EXPECT_EQ(upload.formValue("uid"), "me");
    auto records = server->tasks().records();
    ASSERT_EQ(records.size(), 1u);
    // 80100 / 320 = 250 frames reach the service; the trailing 100 bytes are dropped.
    EXPECT_EQ(records[0].frames, bytes / 320);  // the last partial frame is not sent
    auto publish = server->firstRequestTo(TaskService::kAddAskPath);
    EXPECT_EQ(publish.queryValue("recordid"), records[0].rid);
    EXPECT_EQ(publish.queryValue("duration"), "5");
    EXPECT_EQ(publish.queryValue("type"), "2");
    EXPECT_EQ(publish.formValue("text"), "heard it in a cafe");

    auto detail = publishedDetail();
    ASSERT_TRUE(detail);
    // The detail opened after a publish goes back to the root screen, not to the composer.
    EXPECT_TRUE(detail->returnsToRoot());
    EXPECT_EQ(detail->task()->taskID, server->tasks().taskIDs().front());
    EXPECT_EQ(detail->task()->userID, "me");
    EXPECT_EQ(detail->task()->streamDuration, 5);
    EXPECT_EQ(detail->task()->streamID, records[0].rid);
    EXPECT_EQ(detail->task()->adoptID, "0");
    EXPECT_NE(detail->task()->streamUrl.value_or("").find("temp.caf"), std::string::npos);
    EXPECT_EQ(updateNotices, 1);
}

// The record made by the first upload is kept on the composer, so the retry only publishes.
TEST_F(TaskComposerScreenTest, AfterAFailedPublishTheNextSendPublishesTheSameRecordWithoutUploadingAgain) {
    // 96000 bytes is six seconds, which the retry's duration shows.
    writeRecording(96000);
    auto composer = VLTaskEditViewController::initWithTaskItem(nullptr);
    push(composer);
    composer->chooseType(3);
    composer->textField()->setText("the song itself");
    // A status of 0 makes the publish fail while the upload before it succeeds.
    server->setJsonAnswer(TaskService::kAddAskPath, {{"status", 0}, {"msg", "busy"}});
    composer->sendButtonClicked();
    waitForAnswers(TaskService::kAddAskPath);
    EXPECT_TRUE(showsMessage(text("task_publish_fail")));
    ASSERT_TRUE(composer->recordID());
    server->clearAnswer(TaskService::kAddAskPath);
    settle(2);
    composer->sendButtonClicked();
    waitForAnswers(TaskService::kAddAskPath, 2);
    // Still one upload: the second send reused the kept record.
    EXPECT_EQ(server->requestCount(TaskService::kUploadPath), 1u);
    auto second = server->lastRequestTo(TaskService::kAddAskPath);
    EXPECT_EQ(second.queryValue("recordid"), *composer->recordID());
    EXPECT_EQ(second.queryValue("duration"), "6");
    EXPECT_TRUE(publishedDetail());
}

// Here the upload itself is answered with status 0.
TEST_F(TaskComposerScreenTest, AFailedUploadSaysSoAndKeepsNoRecord) {
    writeRecording(96000);
    server->setJsonAnswer(TaskService::kUploadPath, {{"status", 0}});
    auto composer = VLTaskEditViewController::initWithTaskItem(nullptr);
    push(composer);
    composer->chooseType(2);
    composer->textField()->setText("hummed tune");
    composer->sendButtonClicked();
    waitForAnswers(TaskService::kUploadPath);
    // Waits up to five real seconds for the send to finish and the waiting window to close.
    pumpUntil([&] { return !composer->waitingWindow().isShowing(); }, testsupport::realTimeBound(5));
    EXPECT_TRUE(showsMessage(text("task_publish_fail")));
    // No record is kept after a failed upload, and no publish is sent.
    EXPECT_FALSE(composer->recordID());
    EXPECT_EQ(server->requestCount(TaskService::kAddAskPath), 0u);
}

// The recording is read back as outside input: a file longer than the
// longest recording (a sparse one of 500 MB) was read whole and sent. It is
// set aside unread and nothing is sent; a FIFO in its place is no recording.
TEST_F(TaskComposerScreenTest, ARecordingLongerThanRecordingProducesIsNeverReadNorSent) {
    const auto path = platform::Directories::standard().caches() / "temp.caf";
    for (auto kind : testsupport::storedFileStandIns()) {
        SCOPED_TRACE(testsupport::describe(kind));
        ASSERT_TRUE(testsupport::placeStandIn(path, kind));
        auto composer = VLTaskEditViewController::initWithTaskItem(nullptr);
        push(composer);
        composer->chooseType(2);
        composer->textField()->setText("hummed tune");
        composer->sendButtonClicked();
        pumpUntil([&] { return !composer->waitingWindow().isShowing(); }, testsupport::realTimeBound(10));
        // What is no regular file has no length: too short to send.
        const bool noFile = kind != testsupport::StoredFileStandIn::Sparse500MB;
        EXPECT_TRUE(showsMessage(text(noFile ? "task_recording_duration_limit" : "task_publish_fail")));
        if (!noFile) {
            // The oversized file leaves the recording's path and exactly one file is set aside
            // next to it; that file is removed so the next kind starts from an empty folder.
            EXPECT_TRUE(testsupport::standInGone(path, kind));
            const auto aside = testsupport::setAsideBeside(path);
            EXPECT_EQ(aside.size(), 1u);
            for (const auto& file : aside) std::filesystem::remove(file);
        }
        nav->popViewController(false);
        settle(2);
    }
    EXPECT_EQ(server->requestCount(TaskService::kUploadPath), 0u);
    EXPECT_EQ(server->requestCount(TaskService::kAddAskPath), 0u);
    EXPECT_TRUE(testsupport::nothingOutsideTouched());
}

TEST_F(TaskComposerScreenTest, AnEditPublishesANewTaskWithTheOldRecordingAndLeavesTheOldTask) {
    // A stored task of type 2 with an eight-second record "r-old", whose controls the composer
    // must fill in on opening.
    const std::string old = server->tasks().addTask("me", 2, "old words", 8, "r-old", "");
    auto edited = serviceTask(old);
    auto composer = VLTaskEditViewController::initWithTaskItem(edited);
    push(composer);
    EXPECT_EQ(composer->durationLabel()->text(), "8\"");
    EXPECT_EQ(composer->taskType(), 2);
    EXPECT_EQ(composer->textField()->text(), "old words");
    // The service only takes records it knows; this one came with the task.
    server->route("POST", TaskService::kAddAskPath, [](const standin::LoggedRequest&) {
        return standin::Answer::json({{"status", 1}, {"data", {{"aid", "new-1"}}}});
    });
    composer->chooseType(3);
    composer->textField()->setText("new words");
    composer->sendButtonClicked();
    waitForAnswers(TaskService::kAddAskPath);
    // An edit keeps the old recording, so nothing is uploaded.
    EXPECT_EQ(server->requestCount(TaskService::kUploadPath), 0u);
    auto publish = server->firstRequestTo(TaskService::kAddAskPath);
    EXPECT_EQ(publish.queryValue("recordid"), "r-old");
    EXPECT_EQ(publish.queryValue("duration"), "8");
    EXPECT_EQ(publish.queryValue("type"), "3");
    auto detail = publishedDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->task()->taskID, "new-1");
    EXPECT_EQ(detail->task()->streamID, "r-old");
    // The old task is still held by the service after the new one is published.
    EXPECT_FALSE(server->tasks().task(old).is_null());
}

TEST_F(TaskComposerScreenTest, PlayingTheRecordingCountsDownAndAnyTapWhilePlayingStopsIt) {
    writeRecording(96000);
    auto composer = VLTaskEditViewController::initWithTaskItem(nullptr);
    push(composer);
    // Playing pauses the background music once and plays the recording under the clip player's tag
    // "temp".
    composer->onPlayButtonClicked();
    settle(0.1);
    EXPECT_EQ(musicPauses, 1);
    EXPECT_EQ(clipPlayer->currentTag(), "temp");
    ASSERT_TRUE(composer->hasProgressTimer());
    ASSERT_FALSE(outputs.empty());
    // The audio output reports 8000 played, half a second of the six-second recording.
    outputs.back()->play(8000);  // half a second heard
    advance(0.3);
    // Runs the loop for 0.02 real seconds with no condition, so the progress timer can fire.
    pumpUntil([] { return false; }, 0.02);
    // Progress follows the audio played, 0.5 / 6 ≈ 0.083, not the 0.3 seconds the clock moved.
    EXPECT_NEAR(composer->progressView()->percent(), 0.5 / 6.0, 1e-3);
    EXPECT_EQ(composer->durationLabel()->text(), "5\"");
    // A second tap while playing stops playback and puts the progress back to zero and the label
    // back to the full 6".
    composer->onPlayButtonClicked();
    settle(0.1);
    EXPECT_EQ(clipPlayer->state(), AQPlayerManager::Idle);
    EXPECT_FALSE(composer->hasProgressTimer());
    EXPECT_EQ(composer->progressView()->percent(), 0.0f);
    EXPECT_EQ(composer->durationLabel()->text(), "6\"");
}

TEST_F(TaskComposerScreenTest, SendingWithNobodySignedInOpensTheLoginGate) {
    writeRecording(96000);
    // Dropping signedIn leaves nobody signed in.
    signedIn.reset();
    auto composer = VLTaskEditViewController::initWithTaskItem(nullptr);
    push(composer);
    composer->chooseType(2);
    composer->textField()->setText("some words");
    composer->sendButtonClicked();
    EXPECT_EQ(loginGates, 1);
    // The text composer gates its send the same way, making the second gate.
    auto text = VLTaskEditTextViewController::initWithTaskItem(nullptr);
    push(text);
    text->onSendClicked();
    EXPECT_EQ(loginGates, 2);
    settle();
    // Neither send reached the service.
    EXPECT_EQ(server->requestCount(TaskService::kUploadPath), 0u);
    EXPECT_EQ(server->requestCount(TaskService::kAddAskPath), 0u);
}

// --- the text composer -------------------------------------------------------------------

TEST_F(TaskComposerScreenTest, TheTextComposerRefusesShortTextsAndThePlaceholderAndPublishesATextTask) {
    auto composer = VLTaskEditTextViewController::initWithTaskItem(nullptr);
    push(composer);
    EXPECT_TRUE(composer->isTextViewEmpty());
    // The placeholder shows the "task_upload_limit" text and counts as empty, so sending it is
    // refused as too short.
    EXPECT_EQ(composer->textView()->text(), text("task_upload_limit"));
    composer->onSendClicked();
    EXPECT_TRUE(showsMessage(text("task_text_limit")));

    // Starting to edit clears the placeholder, after which the view no longer counts as empty.
    composer->shouldBeginEditing(*composer->textView());
    EXPECT_FALSE(composer->isTextViewEmpty());
    // A newline is never let into the text.
    EXPECT_FALSE(composer->shouldChangeText(*composer->textView(), {0, 0}, "\n"));
    composer->textView()->setText("abcd");
    settle(2);
    composer->onSendClicked();
    EXPECT_TRUE(showsMessage(text("task_text_limit")));
    composer->textView()->setText("abcde");
    composer->onSendClicked();
    waitForAnswers(TaskService::kAddAskPath);
    auto publish = server->firstRequestTo(TaskService::kAddAskPath);
    // A text task is published with duration "0", type "1" and record id "0".
    EXPECT_EQ(publish.queryValue("duration"), "0");
    EXPECT_EQ(publish.queryValue("type"), "1");
    EXPECT_EQ(publish.queryValue("recordid"), "0");
    EXPECT_EQ(publish.formValue("text"), "abcde");
    auto detail = publishedDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->task()->taskType, 1);
    EXPECT_EQ(detail->task()->streamDuration, 0);
    EXPECT_TRUE(detail->returnsToRoot());
    EXPECT_EQ(updateNotices, 1);
}

TEST_F(TaskComposerScreenTest, ExamplesComeFromTheCacheThenTheServiceAndAnEmptyAnswerKeepsThem) {
    auto cached = std::make_shared<DBTaskSampleItem>();
    cached->sampleID = "c1";
    cached->content = "<p>cached example</p>";
    // An example already stored before the composer opens.
    DBTaskTable::addSamples({cached}, *database->queue());
    // The service answers with an empty list, and the stored example stays on the screen.
    server->setJsonAnswer(TaskService::kAskNewsPath, nlohmann::json::array());
    auto composer = VLTaskEditTextViewController::initWithTaskItem(nullptr);
    push(composer);
    waitForAnswers(TaskService::kAskNewsPath);
    pumpUntil([&] {
        settle(0.05);
        return composer->samples().size() == 1;
    });
    ASSERT_EQ(composer->samples().size(), 1u);
    EXPECT_EQ(composer->bannerView()->pageCount(), 1);

    server->clearAnswer(TaskService::kAskNewsPath);
    // The service now answers with two examples.
    server->tasks().setSamples(nlohmann::json::array({{{"id", "s1"}, {"content", "PGI+b25lPC9iPg=="}, {"time", "1"}},
                                                      {{"id", "s2"}, {"content", "PGk+dHdvPC9pPg=="}, {"time", "2"}}}));
    composer->loadSamples();
    waitForAnswers(TaskService::kAskNewsPath, 2);
    // The answer is read and stored on a worker before the screen shows it.
    ASSERT_TRUE(pumpUntil([&] { return composer->samples().size() == 2; }));
    EXPECT_EQ(composer->samples()[0]->content, "<b>one</b>");
    // The second answer's two examples are stored in the database.
    EXPECT_EQ(DBTaskTable::getAllSamples(*database->queue()).size(), 2u);
    // The banner turns every ten seconds and shows a sample's page again from its kept view.
    auto first = composer->bannerView()->currentPageView();
    settle(10);
    EXPECT_EQ(composer->bannerView()->currentPage(), 1);
    settle(10);
    EXPECT_EQ(composer->bannerView()->currentPageView(), first);
    EXPECT_EQ(composer->sampleViewCount(), 3u);  // pages are kept for the screen's life, the cached one too
}

TEST_F(TaskComposerScreenTest, AnExamplesAnswerWithCommentsIsRefusedWhateverTheyHide) {
    // A quote inside a comment would hide from the answer's bounds all that
    // follows it up to the next one: depth, or hundreds of thousands of values.
    const std::string sample = R"({"id":"hidden","content":"PGI+b25lPC9iPg==","time":"1"})";
    // The loop appends kMaxJsonValues + 1 more values to the first one, kMaxJsonValues + 2 in all,
    // one more than the limit allows.
    std::string zeros = "0";
    for (std::size_t i = 0; i <= platform::kMaxJsonValues; ++i) zeros += ",0";
    // A trailing comment alone; a comment pair hiding 100 levels of nesting; a comment pair hiding
    // more values than the limit.
    const std::string cases[] = {
        "[" + sample + "] /* a note */",
        "[" + sample + ", /*\"*/ " + std::string(100, '[') + std::string(100, ']') + " /*\"*/ ]",
        "[" + sample + ", /*\"*/ [" + zeros + "] /*\"*/ ]",
    };
    server->setJsonAnswer(TaskService::kAskNewsPath, nlohmann::json::array());
    auto composer = VLTaskEditTextViewController::initWithTaskItem(nullptr);
    push(composer);
    // The request made on opening is the first answer counted.
    std::size_t answers = 1;
    waitForAnswers(TaskService::kAskNewsPath, answers);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        server->setAnswer(TaskService::kAskNewsPath, standin::Answer::text(cases[i], "application/json"));
        composer->loadSamples();
        waitForAnswers(TaskService::kAskNewsPath, ++answers);
        // Answers are read in turn: once the next one shows, this one was read.
        const std::string next = "after " + std::to_string(i);
        // The follow-up answer carries an id unique to this round, "after 0", "after 1" and so on.
        server->setJsonAnswer(TaskService::kAskNewsPath,
                              nlohmann::json::array({{{"id", next}, {"content", "PGk+dHdvPC9pPg=="}, {"time", "2"}}}));
        composer->loadSamples();
        waitForAnswers(TaskService::kAskNewsPath, ++answers);
        pumpUntil([&] {
            settle(0.05);
            // The screen is considered caught up once the one example it shows is this round's
            // follow-up.
            return composer->samples().size() == 1 && composer->samples()[0]->sampleID.value_or("") == next;
        });
        ASSERT_EQ(composer->samples().size(), 1u) << cases[i].substr(0, 60);
        EXPECT_EQ(composer->samples()[0]->sampleID.value_or(""), next);
    }
    // One page per follow-up answer, three in all; the commented answers made none.
    EXPECT_EQ(composer->sampleViewCount(), std::size(cases)) << "no page was made for a commented answer";
    // The example inside the commented answers never reaches the database.
    for (const auto& stored : DBTaskTable::getAllSamples(*database->queue())) EXPECT_NE(stored->sampleID.value_or(""), "hidden");
}

TEST_F(TaskComposerScreenTest, ATextTaskBeingEditedStartsWithItsTextAndTextsStopAt139Characters) {
    auto old = std::make_shared<DBTaskItem>();
    old->taskID = "t1";
    old->taskType = 1;
    old->content = "remembered words";
    auto composer = VLTaskEditTextViewController::initWithTaskItem(old);
    push(composer);
    EXPECT_FALSE(composer->isTextViewEmpty());
    EXPECT_EQ(composer->textView()->text(), "remembered words");
    auto& view = *composer->textView();
    // The text is filled to the limit of 139 characters.
    view.setText(std::string(139, 'x'));
    // A character added at position 139 is refused with the out-of-limit message.
    EXPECT_FALSE(composer->shouldChangeText(view, {139, 0}, "y"));
    EXPECT_TRUE(showsMessage(text("label_content_out_of_limit")));
    // Removing the last character is allowed at the limit.
    EXPECT_TRUE(composer->shouldChangeText(view, {138, 1}, ""));
}

TEST_F(TaskComposerScreenTest, AChineseTaskTextHolds139Characters) {
    auto composer = VLTaskEditTextViewController::initWithTaskItem(nullptr);
    push(composer);
    ASSERT_NO_FATAL_FAILURE(typeChineseUpToTheLimit(composer->textView()));
}

TEST_F(TaskComposerScreenTest, AnExamplePageShowsItsTextAtEightyPercent) {
    server->tasks().setSamples(nlohmann::json::array(
        {{{"id", "s1"}, {"content", platform::base64Encode(standin::WebPageService::exampleHtml(1))}, {"time", "1"}}}));
    auto composer = VLTaskEditTextViewController::initWithTaskItem(nullptr);
    push(composer);
    waitForAnswers(TaskService::kAskNewsPath);
    // Waits until the banner's page is a web view that has a page and has finished loading.
    pumpUntil([&] {
        settle(0.05);
        auto page = std::dynamic_pointer_cast<platform::WebView>(composer->bannerView()->currentPageView());
        return page && page->hasPage() && !page->isLoading();
    });
    auto page = std::dynamic_pointer_cast<platform::WebView>(composer->bannerView()->currentPageView());
    ASSERT_TRUE(page);
    // The composer asks for kTextSizePercent, and the page applies it as a factor of 0.8.
    EXPECT_EQ(composer->textSizeOf(*page), VLTaskEditTextViewController::kTextSizePercent);
    EXPECT_EQ(page->textSizeFactor(), 0.8);
    EXPECT_NE(page->pageText().find("Example 1: I heard it in a cafe"), std::string::npos);
    EXPECT_NE(page->pageText().find("咖啡馆"), std::string::npos);
}

TEST_F(TaskComposerScreenTest, AStoredDeeplyNestedExampleOpensEveryTime) {
    // An example kept from an earlier answer is shown first each time the
    // composer opens; one of 100,000 nested elements once crashed it.
    auto stored = std::make_shared<DBTaskSampleItem>();
    stored->sampleID = "deep";
    // A page of 100000 nested elements kept in the database, as an earlier answer would have left
    // it.
    stored->content = standin::WebPageService::deepPage(100000);
    DBTaskTable::addSamples({stored}, *database->queue());
    server->setJsonAnswer(TaskService::kAskNewsPath, nlohmann::json::array());
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        auto composer = VLTaskEditTextViewController::initWithTaskItem(nullptr);
        push(composer);
        // Each opening asks the service once more, so opening + 1 requests have been answered.
        waitForAnswers(TaskService::kAskNewsPath, std::size_t(opening + 1));
        std::shared_ptr<platform::WebView> page;
        pumpUntil([&] {
            settle(0.05);
            page = std::dynamic_pointer_cast<platform::WebView>(composer->bannerView()->currentPageView());
            return page && page->hasPage() && !page->isLoading();
        });
        ASSERT_TRUE(page);
        // The text above the nesting is shown; the text buried inside it is not in the page's
        // text.
        EXPECT_NE(page->pageText().find("Above the nesting"), std::string::npos);
        EXPECT_EQ(page->pageText().find("Deep inside"), std::string::npos);
        nav->popViewController(false);
        settle(0.5);
    }
}

TEST_F(TaskComposerScreenTest, AComposerClosedWhileItsExamplePagesAreLaidOutIsLeftAlone) {
    server->tasks().setSamples(nlohmann::json::array(
        {{{"id", "s1"}, {"content", platform::base64Encode(standin::WebPageService::deepPage(100000))}, {"time", "1"}},
         {{"id", "s2"}, {"content", platform::base64Encode(standin::WebPageService::exampleHtml(1))}, {"time", "2"}}}));
    std::weak_ptr<platform::WebView> page;
    {
        // Layout is held for this block, so the example pages stay loading while the composer is
        // closed.
        testsupport::LayoutThreadHold hold;
        auto composer = VLTaskEditTextViewController::initWithTaskItem(nullptr);
        push(composer);
        waitForAnswers(TaskService::kAskNewsPath);
        pumpUntil([&] {
            settle(0.05);
            return composer->sampleViewCount() > 0;
        });
        ASSERT_GT(composer->sampleViewCount(), 0u);
        auto shown = std::dynamic_pointer_cast<platform::WebView>(composer->bannerView()->currentPageView());
        ASSERT_TRUE(shown);
        // The example is still being laid out: the screen turns, shows no page yet.
        EXPECT_TRUE(shown->isLoading());
        EXPECT_FALSE(shown->hasPage());
        // Only a weak reference is kept, so the test itself keeps nothing alive.
        page = shown;
        shown.reset();
        nav->popViewController(false);
        // Every strong reference the test holds to the screen is gone before the hold ends.
        composer.reset();
        settle(0.5);
    }
    // The layouts arrive for pages that have gone.
    pumpUntil([] { return false; }, 0.2);
    settle(0.5);
    // Nothing keeps the page alive once its layout has come in.
    EXPECT_TRUE(page.expired());
    EXPECT_FALSE(std::dynamic_pointer_cast<VLTaskEditTextViewController>(topScreen()));
}

}  // namespace

// --- a send that is answered late or not at all -------------------------------------------

namespace {

// Opens a text composer with typed text and counts only the tasks the service gains after SetUp.
class TaskSendTest : public TaskComposerScreenTest {
protected:
    std::shared_ptr<VLTaskEditTextViewController> openWithText(const std::string& typed) {
        auto composer = VLTaskEditTextViewController::initWithTaskItem(nullptr);
        push(composer);
        // Editing starts before the text is set, so the typed text replaces the placeholder
        // instead of counting as it.
        composer->shouldBeginEditing(*composer->textView());
        composer->textView()->setText(typed);
        return composer;
    }
    // Tasks the service holds now, more than when the test began.
    std::size_t tasksOfMine() { return server->tasks().taskIDs().size() - tasksBefore; }
    void SetUp() override {
        TaskComposerScreenTest::SetUp();
        tasksBefore = server->tasks().taskIDs().size();
    }
    std::size_t tasksBefore = 0;
};

TEST_F(TaskSendTest, SendsWhileATaskIsOnItsWaySendNothing) {
    auto composer = openWithText("which song is this");
    // The publish is held at the service, so the send stays on its way.
    server->hold(TaskService::kAddAskPath);
    composer->onSendClicked();
    ASSERT_TRUE(server->waitUntilHeld(TaskService::kAddAskPath));
    // The send button is disabled while a publish is on its way.
    EXPECT_FALSE(composer->sendButton()->isEnabled());
    // Two more sends while held must add no request.
    composer->onSendClicked();
    composer->onSendClicked();
    settle(0.2);
    server->release(TaskService::kAddAskPath);
    ASSERT_TRUE(publishedDetail());
    // Only one publish request reached the service, and only one task was made.
    EXPECT_EQ(server->requestCount(TaskService::kAddAskPath), 1u);
    EXPECT_EQ(tasksOfMine(), 1u);
}

// The task arrived, its answer did not: the user's tasks are read and the
// task opens as published, never offered to be sent again.
TEST_F(TaskSendTest, ATaskWhoseAnswerWasLostOpensAsPublishedWhenItArrived) {
    auto composer = openWithText("which song is this");
    // The service stores the task once and then drops its answer.
    server->fail(TaskService::kAddAskPath, standin::Failure::DropAfterWork, 1);
    composer->onSendClicked();
    auto detail = publishedDetail();
    ASSERT_TRUE(detail) << "the task that arrived opens";
    EXPECT_EQ(detail->task()->content, "which song is this");
    EXPECT_EQ(server->requestCount(TaskService::kAddAskPath), 1u);
    // After the lost answer the user's tasks are read, with type "personal".
    EXPECT_EQ(server->lastRequestTo(TaskService::kGetPath).queryValue("type"), "personal");
    EXPECT_EQ(tasksOfMine(), 1u);
}

// The user asked the same words long ago; this send never arrived. The old
// task is not taken for it: the text is offered again, and sending it makes
// the new task.
TEST_F(TaskSendTest, AnOldTaskWithTheSameTextIsNotTakenForOneThatNeverArrived) {
    const auto old = server->tasks().addTask("me", 1, "which song is this", 0, "0", "");
    // Counted again after adding the old task, so tasksOfMine counts only tasks this send makes.
    tasksBefore = server->tasks().taskIDs().size();
    auto composer = openWithText("which song is this");
    // This publish is dropped before the service acts on it.
    server->fail(TaskService::kAddAskPath, standin::Failure::Drop, 1);
    composer->onSendClicked();
    ASSERT_TRUE(pumpUntil([&] {
        settle(0.1);
        // Waits until either the composer is ready to send again or a detail screen opened.
        return composer->sendState() == SendGuard::State::Ready || publishedDetail();
    }));
    EXPECT_FALSE(publishedDetail()) << "the old task is not shown as this one";
    EXPECT_EQ(tasksOfMine(), 0u);
    composer->onSendClicked();
    auto detail = publishedDetail();
    ASSERT_TRUE(detail);
    // The second send made a new task, not a copy of the old one's id.
    EXPECT_NE(detail->task()->taskID, old);
    EXPECT_EQ(tasksOfMine(), 1u);
}

// The service was stalled past the request's time-out and kept the task
// after the program had given up on it; the user's tasks read again show it,
// and it opens as published.
TEST_F(TaskSendTest, ATaskKeptAfterItsRequestGaveUpOpensAsPublishedWhenTheListShowsIt) {
    auto composer = openWithText("which song is this");
    const auto listsBefore = server->requestCount(TaskService::kGetPath);
    // Both the publish and the list read are held.
    server->hold(TaskService::kAddAskPath);
    server->hold(TaskService::kGetPath);
    composer->onSendClicked();
    ASSERT_TRUE(server->waitUntilHeld(TaskService::kAddAskPath));
    // The manual clock moves five seconds past the request time-out, so the program gives up
    // waiting on the held publish.
    advance(HttpUtils::kRequestTimeout + 5);
    ASSERT_TRUE(pumpUntil([&] { return server->requestCount(TaskService::kGetPath) > listsBefore; }))
        << "the request gave up and the user's tasks are read";
    // While the list read is held, the composer stays in Rereading.
    EXPECT_EQ(composer->sendState(), SendGuard::State::Rereading);
    // Releasing the publish lets the service store the task late.
    server->release(TaskService::kAddAskPath);
    ASSERT_TRUE(pumpUntil([&] { return tasksOfMine() == 1; })) << "the service kept it late";
    // Releasing the list read now lets it show the late task.
    server->release(TaskService::kGetPath);
    auto detail = publishedDetail();
    ASSERT_TRUE(detail) << "the task that arrived opens";
    EXPECT_EQ(detail->task()->taskID, server->tasks().taskIDs().front());
    EXPECT_EQ(server->requestCount(TaskService::kAddAskPath), 1u);
}

// The user's tasks read after a lost answer list a task another user asked a
// moment ago in the same words (a service that lists more than the user's
// own); ours never arrived. It is not taken for ours: the words stay to be sent.
TEST_F(TaskSendTest, AnotherUsersTaskInTheSameWordsIsNotTakenForOurs) {
    const std::string words = "which song is this";
    // A task by another user with the same words and the current service time, as the list would
    // return it.
    const nlohmann::json theirs = {
        {"ask",
         {{"aid", "theirs-1"}, {"uid", "someone-else"}, {"type", 1}, {"text", words},
          {"time", std::to_string(standin::serviceSecondsNow())}, {"record_id", "0"}, {"play_url", ""},
          {"duration", 0}, {"comments_count", 0}, {"status", 1}, {"adopt_id", "0"}}},
        {"user", {{"uid", "someone-else"}, {"nickname", "Someone"}, {"icon_url", ""}}}};
    // The list read answers with only their task.
    server->setJsonAnswer(TaskService::kGetPath, {{"status", 1}, {"data", nlohmann::json::array({theirs})}});
    auto composer = openWithText(words);
    server->fail(TaskService::kAddAskPath, standin::Failure::Drop, 1);
    composer->onSendClicked();
    ASSERT_TRUE(pumpUntil([&] {
        // The list was read and the composer went back to Ready.
        return server->requestCount(TaskService::kGetPath) > 0 && composer->sendState() == SendGuard::State::Ready;
    })) << "the user's tasks were read";
    EXPECT_FALSE(showsMessage(text("task_publish_success"))) << "their task is not shown as ours";
    // The typed words stay in place to be sent.
    EXPECT_EQ(composer->textView()->text(), words);
    EXPECT_EQ(tasksOfMine(), 0u);
}

TEST_F(TaskSendTest, ATaskThatNeverArrivedIsOfferedAgainOnlyAfterTheListSaidSo) {
    auto composer = openWithText("which song is this");
    server->fail(TaskService::kAddAskPath, standin::Failure::Drop, 1);
    // The list read is held, so the composer stays in Rereading.
    server->hold(TaskService::kGetPath);
    const auto listsBefore = server->requestCount(TaskService::kGetPath);
    composer->onSendClicked();
    ASSERT_TRUE(pumpUntil([&] { return server->requestCount(TaskService::kGetPath) > listsBefore; }))
        << "the user's tasks are read after the lost answer";
    ASSERT_TRUE(server->waitUntilHeld(TaskService::kGetPath));
    settle(0.2);
    EXPECT_EQ(composer->sendState(), SendGuard::State::Rereading);
    // A send tapped during Rereading sends nothing, as the single publish request below shows.
    composer->onSendClicked();
    server->release(TaskService::kGetPath);
    ASSERT_TRUE(pumpUntil([&] {
        settle(0.1);
        return composer->sendState() == SendGuard::State::Ready;
    }));
    EXPECT_EQ(server->requestCount(TaskService::kAddAskPath), 1u);
    // Ready came once the list showed no task for this send.
    EXPECT_EQ(tasksOfMine(), 0u);
    // Only a send after Ready publishes.
    composer->onSendClicked();
    ASSERT_TRUE(publishedDetail());
    EXPECT_EQ(tasksOfMine(), 1u);
}

}  // namespace
