#include "hall/CommentViewController.h"

#include "HallTestSupport.h"
#include "common/HttpUtils.h"
#include "hall/CommentExchanges.h"
#include "hall/CommentScreenEvents.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/AnswersHandled.h"

namespace {

using halltest::HallTest;
using standin::HallService;

struct Recorder : CommentDelegate {
    int told = 0;
    void commentCompleteWithIndexPath(std::optional<platform::IndexPath>) override { ++told; }
};

class SongCommentsTest : public HallTest {
protected:
    void open() {
        recorder = std::make_shared<Recorder>();
        screen = std::make_shared<CommentViewController>();
        screen->set_objId("md5x");
        screen->set_type("song");
        screen->setDelegate(recorder);
        push(screen);
    }
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<CommentViewController> screen;
};

TEST_F(SongCommentsTest, AddedCommentGoesLastTellsOnceAndCloses) {
    signIn();
    hall->addComment("song", "md5x", {{"cid", "1"}, {"uid", "8"}, {"contents", "old"}, {"score", 2}, {"time", 1}});
    open();
    ASSERT_TRUE(waitFor([&] { return screen->commentArr().size() == 1; }));
    EXPECT_EQ(server->firstRequestTo(HallService::kCommentListPath).queryValue("type"), "song");
    ASSERT_TRUE(driver->typeText(screen->editField(), " new "));
    ASSERT_TRUE(driver->tapTag(CommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return screen->commentArr().size() == 2; }));
    EXPECT_EQ(screen->commentArr().back()->commentContent, " new ");
    EXPECT_EQ(hall->comments("song", "md5x").back()["contents"], "new");
    EXPECT_EQ(recorder->told, 1);
    settle(1.6);
    EXPECT_NE(top(), screen);
}

TEST_F(SongCommentsTest, ReturnKeyInsertsNothingAndLimitHolds) {
    signIn();
    open();
    ASSERT_TRUE(driver->typeText(screen->editField(), "ab"));
    driver->pressReturn();
    EXPECT_EQ(screen->editField()->text(), "ab");
    screen->editField()->setText(std::string(139, 'x'));
    ASSERT_TRUE(driver->typeText(screen->editField(), "y"));
    EXPECT_EQ(screen->editField()->text().size(), 139u);
}

TEST_F(SongCommentsTest, LeavingWhileLoadingCancelsTheList) {
    signIn();
    server->hold(HallService::kCommentListPath);
    open();
    ASSERT_TRUE(server->waitUntilHeld(HallService::kCommentListPath));
    EXPECT_TRUE(screen->isLoading());
    nav->popViewController(false);
    settle(0.3);
    server->release(HallService::kCommentListPath);
    settle(0.5);
    EXPECT_FALSE(screen->isLoading());
    EXPECT_TRUE(screen->commentArr().empty());
}

}  // namespace

namespace {

// One comment on its way at a time, and after a lost answer the list is
// read again (showing the comment that arrived) before another goes.
TEST_F(SongCommentsTest, ACommentIsSentOnceHeldOrLost) {
    signIn();
    open();
    ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 1; }));
    ASSERT_TRUE(driver->typeText(screen->editField(), "once"));
    server->fail(HallService::kCommentAddPath, standin::Failure::DropAfterWork, 1);
    server->hold(HallService::kCommentAddPath);
    ASSERT_TRUE(driver->tapTag(CommentViewController::kSendButtonTag));
    ASSERT_TRUE(server->waitUntilHeld(HallService::kCommentAddPath));
    screen->sendBtnClick();
    screen->sendBtnClick();
    server->release(HallService::kCommentAddPath);
    ASSERT_TRUE(waitFor([&] { return screen->commentArr().size() == 1; })) << "the list read again shows it";
    EXPECT_EQ(server->requestCount(HallService::kCommentListPath), 2u);
    EXPECT_EQ(screen->sendState(), SendGuard::State::Ready);
    EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 1u);
    EXPECT_EQ(hall->comments("song", "md5x").size(), 1u);
}

}  // namespace

namespace {

// The list read after a lost answer is dropped when another screen covers
// this one; coming back, the button is not left off for good: a tap reads the
// list, and the comment the service never got can then be sent.
TEST_F(SongCommentsTest, ACoveredRereadLeavesTheButtonToReadAgain) {
    signIn();
    open();
    ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 1; }));
    ASSERT_TRUE(driver->typeText(screen->editField(), "again"));
    server->fail(HallService::kCommentAddPath, standin::Failure::Drop, 1);
    server->hold(HallService::kCommentListPath);
    ASSERT_TRUE(driver->tapTag(CommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 2; }));
    ASSERT_TRUE(server->waitUntilHeld(HallService::kCommentListPath));
    EXPECT_EQ(screen->sendState(), SendGuard::State::Rereading);
    push(std::make_shared<platform::ViewController>());
    settle(0.3);
    server->release(HallService::kCommentListPath);
    settle(0.5);
    nav->popViewController(false);
    settle(0.3);
    ASSERT_NE(screen->sendState(), SendGuard::State::Rereading) << "the send button is not off for good";
    ASSERT_TRUE(driver->tapTag(CommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return screen->sendState() == SendGuard::State::Ready; }));
    EXPECT_EQ(server->requestCount(HallService::kCommentListPath), 3u);
    EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 1u) << "the tap read the list, it sent nothing";
    ASSERT_TRUE(driver->tapTag(CommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return hall->comments("song", "md5x").size() == 1; }));
    EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 2u);
}

}  // namespace

namespace {

// Signed out while a comment is on its way, its answer lost: the list cannot
// be read. Signed in again, the send button reads it, not off for good. The
// list the screen asked for when it opened comes back only after all that:
// it left before the send and says nothing of it.
TEST_F(SongCommentsTest, ASignOutDuringALostSendLeavesTheButtonToReadTheList) {
    signIn();
    server->hold(HallService::kCommentListPath);
    open();
    ASSERT_TRUE(server->waitUntilHeld(HallService::kCommentListPath));
    screen->editField()->setText("lost");
    server->fail(HallService::kCommentAddPath, standin::Failure::Drop, 1);
    server->hold(HallService::kCommentAddPath);
    screen->sendBtnClick();
    ASSERT_TRUE(server->waitUntilHeld(HallService::kCommentAddPath));
    user.reset();
    signOutUser();
    server->release(HallService::kCommentAddPath);
    ASSERT_TRUE(waitFor([&] { return screen->sendState() != SendGuard::State::Sending; }));
    EXPECT_EQ(logins, 1) << "the list needs a user";
    server->release(HallService::kCommentListPath);
    ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kCommentListPath); }));
    // The list is read on a worker and handed to the screen on the main queue.
    CommentExchanges::readerQueue()->sync([] {});
    bool handedOver = false;
    platform::DispatchQueue::main()->async([&] { handedOver = true; });
    ASSERT_TRUE(waitFor([&] { return handedOver; }));
    signIn();
    ASSERT_NE(screen->sendState(), SendGuard::State::Rereading) << "the send button is not off for good";
    ASSERT_NE(screen->sendState(), SendGuard::State::Ready) << "the early list did not answer for the send";
    ASSERT_TRUE(driver->tapTag(CommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return screen->sendState() == SendGuard::State::Ready; }));
    EXPECT_EQ(server->requestCount(HallService::kCommentListPath), 2u);
    EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 1u) << "the tap read the list, it sent nothing";
}

// The service was stalled past the request's time-out and kept the comment
// after the program had given up on it; the list read again shows it. The
// send ends as a known answer ends it: the opener is told, the screen says so
// and closes, and nothing is sent again.
// The user changes the field while a lost comment is unsure (while the list
// is read again, or tapping again once it did not come); the list then shows
// the first words arrived. The screen says so but stays open with the new
// words, and the next tap sends them (and then closes).
class SongCommentsEditedSendTest : public SongCommentsTest {
protected:
    void editAfterALostSend(bool tapWhileUnsure) {
        signIn();
        open();
        ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kCommentListPath); }));
        ASSERT_TRUE(driver->typeText(screen->editField(), "first words"));
        server->fail(HallService::kCommentAddPath, standin::Failure::DropAfterWork, 1);
        if (tapWhileUnsure)
            server->fail(HallService::kCommentListPath, standin::Failure::Drop, 1);
        else
            server->hold(HallService::kCommentListPath);
        ASSERT_TRUE(driver->tapTag(CommentViewController::kSendButtonTag));
        if (tapWhileUnsure)
            ASSERT_TRUE(waitFor([&] { return screen->sendState() == SendGuard::State::Unsure; }));
        else
            ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 2; }) &&
                        server->waitUntilHeld(HallService::kCommentListPath));
        screen->editField()->setText("");
        ASSERT_TRUE(driver->typeText(screen->editField(), "second words"));
        if (tapWhileUnsure)
            ASSERT_TRUE(driver->tapTag(CommentViewController::kSendButtonTag));
        else
            server->release(HallService::kCommentListPath);
        ASSERT_TRUE(waitFor([&] { return screen->commentArr().size() == 1; })) << "the first words arrived";
        ASSERT_TRUE(waitFor([&] { return screen->sendState() == SendGuard::State::Ready; }));
        EXPECT_EQ(recorder->told, 1);
        EXPECT_TRUE(showsMessage(text("label_success_comment")));
        settle(1.6);
        EXPECT_EQ(top(), screen) << "closing would lose the words typed since";
        EXPECT_EQ(screen->editField()->text(), "second words");
        EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 1u);
        ASSERT_TRUE(driver->tapTag(CommentViewController::kSendButtonTag));
        ASSERT_TRUE(waitFor([&] { return hall->comments("song", "md5x").size() == 2; })) << "the next tap sends them";
        EXPECT_EQ(hall->comments("song", "md5x").back()["contents"], "second words");
        // The service holds the words before its answer reaches the screen.
        EXPECT_TRUE(waitFor([&] { return recorder->told == 2; })) << "the second send is told once";
        settle(1.6);
        EXPECT_NE(top(), screen) << "sent, the screen closes as before";
    }
};

TEST_F(SongCommentsEditedSendTest, WordsEditedWhileTheListIsReadAgainStayAndTheNextTapSendsThem) {
    editAfterALostSend(false);
}

TEST_F(SongCommentsEditedSendTest, WordsEditedAndTappedWhileUnsureStayAndTheNextTapSendsThem) {
    editAfterALostSend(true);
}

TEST_F(SongCommentsTest, ACommentKeptAfterItsRequestGaveUpEndsTheSendWhenTheListShowsIt) {
    signIn();
    open();
    ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kCommentListPath); }));
    ASSERT_TRUE(driver->typeText(screen->editField(), "kept late"));
    server->hold(HallService::kCommentAddPath);
    server->hold(HallService::kCommentListPath);
    ASSERT_TRUE(driver->tapTag(CommentViewController::kSendButtonTag));
    ASSERT_TRUE(server->waitUntilHeld(HallService::kCommentAddPath));
    advance(HttpUtils::kRequestTimeout + 5);
    ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 2; }))
        << "the request gave up and the list is asked for again";
    EXPECT_EQ(screen->sendState(), SendGuard::State::Rereading);
    server->release(HallService::kCommentAddPath);
    ASSERT_TRUE(waitFor([&] { return hall->comments("song", "md5x").size() == 1; })) << "the service kept it late";
    server->release(HallService::kCommentListPath);
    ASSERT_TRUE(waitFor([&] { return screen->commentArr().size() == 1; })) << "the list shows it";
    EXPECT_EQ(screen->sendState(), SendGuard::State::Ready);
    EXPECT_EQ(recorder->told, 1);
    EXPECT_TRUE(showsMessage(text("label_success_comment")));
    settle(1.6);
    EXPECT_NE(top(), screen);
    EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 1u);
}

}  // namespace

namespace {

// The list is read again while a comment is on its way (the user's details
// changed), and it shows the user's own comment in the same words, written
// meanwhile from elsewhere. That list was not asked for after a lost answer:
// it says nothing of this send, which is still on its way. The screen neither
// says the comment was sent nor closes until the send's own answer does.
TEST_F(SongCommentsTest, AListReadWhileACommentIsOnItsWayDoesNotEndTheSend) {
    signIn();
    open();
    ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kCommentListPath); }));
    ASSERT_TRUE(screen->commentArr().empty());
    hall->addComment("song", "md5x", {{"cid", "1"}, {"uid", "42"}, {"contents", "same words"}, {"score", 0}, {"time", 1}});
    ASSERT_TRUE(driver->typeText(screen->editField(), "same words"));
    server->hold(HallService::kCommentAddPath);
    ASSERT_TRUE(driver->tapTag(CommentViewController::kSendButtonTag));
    ASSERT_TRUE(server->waitUntilHeld(HallService::kCommentAddPath));
    platform::NotificationCenter::defaultCenter().post(CommentScreenEvents::kUpdateUserInfoNotification);
    ASSERT_TRUE(waitFor([&] { return screen->commentArr().size() == 1; })) << "the list read again shows the earlier one";
    settle(0.5);
    EXPECT_EQ(screen->sendState(), SendGuard::State::Sending);
    EXPECT_EQ(recorder->told, 0) << "the opener is not told of a send still on its way";
    EXPECT_FALSE(showsMessage(text("label_success_comment")));
    settle(1.6);
    EXPECT_TRUE(top() == screen) << "the screen stays while its comment is on its way";
    server->release(HallService::kCommentAddPath);
    ASSERT_TRUE(waitFor([&] { return screen->commentArr().size() == 2; })) << "the send's own answer ends it";
    EXPECT_EQ(recorder->told, 1);
    EXPECT_EQ(hall->comments("song", "md5x").size(), 2u);
}

}  // namespace
