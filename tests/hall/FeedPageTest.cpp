#include "hall/FeedCommentViewController.h"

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

struct Recorder : FeedCommentDelegate {
    int told = 0;
    void feedCommentComplete(const std::shared_ptr<DBFeedItem>&, std::optional<platform::IndexPath>) override { ++told; }
};

nlohmann::json comment(const std::string& cid, const std::string& uid, const std::string& text, int score = 0) {
    return {{"cid", cid}, {"uid", uid}, {"obj_id", "f1"}, {"score", score}, {"time", 1700000000}, {"contents", text},
            {"user", {{"icon_url", ""}, {"private_info", {{"nickname", "N" + uid}}}}}};
}

class FeedPageTest : public HallTest {
protected:
    void open(bool withDelegate = true, const std::string& content = "", const std::string& poster = "7") {
        feed = std::make_shared<DBFeedItem>();
        if (!content.empty()) feed->content = content;
        feed->feedID = "f1";
        feed->userID = poster;
        feed->userName = "Poster";
        feed->musicID = "md5-f1";
        feed->musicTitle = "Song";
        feed->totalCollected = 5;
        recorder = std::make_shared<Recorder>();
        page = std::make_shared<FeedCommentViewController>();
        page->setFeed(feed);
        page->setIndexpath(platform::IndexPath{0, 2});
        if (withDelegate) page->setDelegate(recorder);
        push(page);
    }
    std::shared_ptr<DBFeedItem> feed;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<FeedCommentViewController> page;
};

TEST_F(FeedPageTest, LoadsTheCommentsOfTheFeed) {
    signIn();
    hall->addComment("feed", "f1", comment("c1", "8", "first"));
    hall->addComment("feed", "f1", comment("c2", "9", "second"));
    open();
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 2; }));
    auto request = server->firstRequestTo(HallService::kCommentListPath);
    EXPECT_EQ(request.queryValue("type"), "feed");
    EXPECT_EQ(request.queryValue("obj_id"), "f1");
    EXPECT_EQ(request.formValue("uid"), "42");
    EXPECT_TRUE(page->contentLabel()->isHidden()) << "a feed without text";
}

TEST_F(FeedPageTest, TheHeaderHoldsEverythingItShows) {
    for (const char* text : {"", "A few words about the song", "A long line of words that wraps onto a second and "
                                                                   "then a third line inside the card's width"}) {
        SCOPED_TRACE(text);
        open(true, text);
        auto header = page->commentTb()->tableHeaderView();
        ASSERT_TRUE(header);
        // Every view of the header, the strip's artist line included, ends
        // inside it: below it the section header begins.
        double lowest = 0;
        std::function<void(const platform::View&)> walk = [&](const platform::View& v) {
            for (const auto& sub : v.subviews()) {
                lowest = std::max(lowest, sub->convertRectTo(sub->bounds(), header.get()).maxY());
                walk(*sub);
            }
        };
        walk(*header);
        EXPECT_LE(lowest, header->frame().height());
        EXPECT_GE(lowest, header->frame().height() - 12) << "no large empty band either";
    }
}

TEST_F(FeedPageTest, NotSignedInOpensTheGate) {
    open();
    settle(0.5);
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(server->requestCount(HallService::kCommentListPath), 0u);
}

TEST_F(FeedPageTest, AddsATrimmedCommentShownAsTyped) {
    signIn();
    open();
    ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 1; }));
    settle(0.5);
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    EXPECT_TRUE(showsToast(page->view(), "label_input_comment"));
    settle(1.5);
    EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 0u) << "an empty comment is refused";
    page->editText()->setText("  nice one\t");
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 1; }));
    EXPECT_EQ(hall->comments("feed", "f1").front()["contents"], "nice one");
    EXPECT_EQ(page->commentArr().front()->commentContent, "  nice one\t");
    EXPECT_EQ(page->commentArr().front()->commentUserID, "42");
    EXPECT_EQ(feed->totalComments, 1);
    EXPECT_EQ(page->editText()->text(), "");
}

TEST_F(FeedPageTest, SupportsACommentOncePerVisit) {
    signIn();
    hall->addComment("feed", "f1", comment("c1", "8", "first", 4));
    open();
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 1; }));
    page->commentSupportBtnClick(0);
    page->commentSupportBtnClick(0);
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(*server, HallService::kCommentLovePath, 1); }));
    settle(0.5);
    EXPECT_EQ(server->requestCount(HallService::kCommentLovePath), 1u);
    EXPECT_EQ(page->commentArr().front()->commentScore, "5");
}

// A support's answer is never read: whatever the service sends back (a
// body that is no answer at all), the comment keeps the one point it was
// given and nothing is said.
TEST_F(FeedPageTest, ASupportsAnswerIsNeverReadWhateverItHolds) {
    signIn();
    hall->addComment("feed", "f1", comment("c1", "8", "first", 4));
    open();
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 1; }));
    server->setAnswer(HallService::kCommentLovePath,
                      standin::Answer::text(std::string(1 << 20, '['), "application/json"));
    page->commentSupportBtnClick(0);
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(*server, HallService::kCommentLovePath, 1); }));
    settle(0.5);
    EXPECT_EQ(page->commentArr().front()->commentScore, "5");
    EXPECT_TRUE(overlayTexts(page->view()).empty());
}

TEST_F(FeedPageTest, CollectAndFollowChangeTheFeedInPlace) {
    signIn();
    open();
    settle(0.5);
    page->collectFeed();
    ASSERT_TRUE(waitFor([&] { return feed->collected; }));
    EXPECT_EQ(feed->totalCollected, 6);
    EXPECT_TRUE(hall->isCollected("42", "f1"));
    EXPECT_EQ(page->actionButton(1)->number()->text(), "6");
    int updates = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "kNotificationUpdateUserInfo", [&](const platform::Notification&) { ++updates; });
    page->commentFocusBtnClick();
    ASSERT_TRUE(waitFor([&] { return feed->followed; }));
    EXPECT_TRUE(hall->isFollowing("42", "7"));
    EXPECT_EQ(updates, 1);
}

TEST_F(FeedPageTest, PlaysTheFeedAloneWithoutAListAndCountsTheListen) {
    signIn();
    open(false);
    page->feedPlayBtnClick();
    ASSERT_TRUE(player->track());
    EXPECT_EQ(player->playlist().size(), 1u);
    EXPECT_EQ(player->track()->fid(), "f1");
    EXPECT_EQ(feed->totalListened, 1);
    EXPECT_EQ(page->musicPlay()->currentImage()->name(), "hall_play@2x");
}

TEST_F(FeedPageTest, TellsTheOpenerOnEveryDisappearance) {
    signIn();
    open();
    settle(0.5);
    nav->popViewController(false);
    settle(0.5);
    EXPECT_EQ(recorder->told, 1);
}

}  // namespace

namespace {

// Nobody follows himself: the follow button shows on another user's feed
// and not on the signed-in user's own.
TEST_F(FeedPageTest, TheFollowButtonShowsOnlyOnAnotherUsersFeed) {
    struct Case {
        const char* poster;
        bool shown;
    };
    for (const Case& c : {Case{"7", true}, Case{"42", false}}) {
        SCOPED_TRACE(c.poster);
        signIn();
        open(true, "", c.poster);
        settle(0.5);
        auto button = page->view()->viewWithTag(FeedCommentViewController::kFollowButtonTag);
        ASSERT_TRUE(button);
        EXPECT_EQ(!button->isHidden(), c.shown);
        EXPECT_EQ(driver->tapTag(FeedCommentViewController::kFollowButtonTag).ok, c.shown);
        // A tap that did not land started nothing that could still be on its way.
        if (c.shown) {
            EXPECT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kFollowPath); }));
        }
        EXPECT_EQ(server->requestCount(HallService::kFollowPath), c.shown ? 1u : 0u);
        server->clearLog();
    }
}

class FeedPageSendTest : public FeedPageTest {
protected:
    void openReady() {
        signIn();
        open();
        ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 1; }));
        settle(0.5);
        page->editText()->setText("only once");
    }
    std::shared_ptr<platform::View> sendButton() { return page->view()->viewWithTag(FeedCommentViewController::kSendButtonTag); }
};

TEST_F(FeedPageSendTest, TapsWhileACommentIsOnItsWaySendNothing) {
    openReady();
    server->hold(HallService::kCommentAddPath);
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(server->waitUntilHeld(HallService::kCommentAddPath));
    auto button = std::dynamic_pointer_cast<platform::Control>(sendButton());
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled()) << "the button shows that a send is on its way";
    page->editBtnClick();
    page->editBtnClick();
    settle(0.5);
    server->release(HallService::kCommentAddPath);
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 1; }));
    settle(0.5);
    EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 1u);
    EXPECT_EQ(hall->comments("feed", "f1").size(), 1u);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(FeedPageSendTest, ALostAnswerReadsTheListBeforeTheButtonSendsAgain) {
    openReady();
    server->fail(HallService::kCommentAddPath, standin::Failure::DropAfterWork, 1);
    server->hold(HallService::kCommentListPath);
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 2; }))
        << "the list is asked for again";
    ASSERT_TRUE(server->waitUntilHeld(HallService::kCommentListPath));
    settle(0.2);
    EXPECT_EQ(page->sendState(), SendGuard::State::Rereading);
    page->editBtnClick();
    settle(0.2);
    EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 1u) << "no send before the list came";
    server->release(HallService::kCommentListPath);
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 1; })) << "the comment that arrived shows";
    EXPECT_EQ(page->commentArr().front()->commentContent, "only once");
    EXPECT_EQ(page->sendState(), SendGuard::State::Ready);
    EXPECT_EQ(hall->comments("feed", "f1").size(), 1u);
}

// The service was stalled past the request's time-out and kept the comment
// after the program had given up on it; the list read again shows it. The
// send ends as a known answer ends it: counted, the field emptied, and a tap
// sends nothing again.
TEST_F(FeedPageSendTest, ACommentKeptAfterItsRequestGaveUpEndsTheSendWhenTheListShowsIt) {
    openReady();
    server->hold(HallService::kCommentAddPath);
    server->hold(HallService::kCommentListPath);
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(server->waitUntilHeld(HallService::kCommentAddPath));
    advance(HttpUtils::kRequestTimeout + 5);
    ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 2; }))
        << "the request gave up and the list is asked for again";
    EXPECT_EQ(page->sendState(), SendGuard::State::Rereading);
    server->release(HallService::kCommentAddPath);
    ASSERT_TRUE(waitFor([&] { return hall->comments("feed", "f1").size() == 1; })) << "the service kept it late";
    server->release(HallService::kCommentListPath);
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 1; })) << "the list shows it";
    EXPECT_EQ(page->sendState(), SendGuard::State::Ready);
    EXPECT_EQ(page->editText()->text(), "") << "its words are not offered again";
    EXPECT_EQ(feed->totalComments, 1);
    auto button = std::dynamic_pointer_cast<platform::Control>(sendButton());
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isEnabled()) << "the button takes a new comment";
    settle(2);  // the message that it was sent fades
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    EXPECT_TRUE(showsToast(page->view(), "label_input_comment"));
    EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 1u);
    EXPECT_EQ(hall->comments("feed", "f1").size(), 1u);
}

// The same words sent before are no proof that this send arrived: the list
// read after the lost answer holds the earlier comment only, and the words
// stay to be sent.
TEST_F(FeedPageSendTest, AnEarlierCommentInTheSameWordsIsNotTakenForALostOne) {
    hall->addComment("feed", "f1", comment("c1", "42", "only once"));
    openReady();
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 1; }));
    server->fail(HallService::kCommentAddPath, standin::Failure::Drop, 1);
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 2; }));
    ASSERT_TRUE(waitFor([&] { return page->sendState() == SendGuard::State::Ready; }));
    EXPECT_EQ(page->editText()->text(), "only once");
    EXPECT_EQ(feed->totalComments, 0);
}

// Another user wrote the same words while our send's answer was lost; ours
// never arrived. Their comment in the list read again is not taken for ours:
// the words stay to be sent.
TEST_F(FeedPageSendTest, AnotherUsersCommentInTheSameWordsIsNotTakenForALostOne) {
    openReady();
    server->fail(HallService::kCommentAddPath, standin::Failure::Drop, 1);
    hall->addComment("feed", "f1", comment("c9", "8", "only once"));
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 2; }));
    ASSERT_TRUE(waitFor([&] { return page->sendState() == SendGuard::State::Ready; }));
    ASSERT_EQ(page->commentArr().size(), 1u) << "theirs is listed";
    EXPECT_EQ(page->editText()->text(), "only once");
    EXPECT_EQ(feed->totalComments, 0);
}

// A comment answered as sent, then the list read again for another reason
// (the user's details changed) shows it. That list answers no lost send: the
// comment is not counted twice, and the next comment the user has begun
// typing stays in the field.
TEST_F(FeedPageSendTest, AListReadAfterAnAnsweredSendDoesNotEndItAgain) {
    openReady();
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 1; }));
    ASSERT_EQ(feed->totalComments, 1);
    settle(2);  // the message that it was sent fades
    page->editText()->setText("a second thought");
    platform::NotificationCenter::defaultCenter().post(CommentScreenEvents::kUpdateUserInfoNotification);
    ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 2; }));
    ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kCommentListPath); }));
    // The list is read on a worker and handed to the page on the main queue.
    CommentExchanges::readerQueue()->sync([] {});
    bool handedOver = false;
    platform::DispatchQueue::main()->async([&] { handedOver = true; });
    ASSERT_TRUE(waitFor([&] { return handedOver; }));
    ASSERT_EQ(page->commentArr().size(), 1u) << "the list read again shows the comment";
    EXPECT_TRUE(page->commentArr().front()->commentID) << "as the service listed it";
    EXPECT_EQ(feed->totalComments, 1) << "counted once";
    EXPECT_EQ(page->editText()->text(), "a second thought");
    EXPECT_FALSE(showsToast(page->view(), "label_success_comment"));
}

// The words sent are trimmed; the row the page adds for an answered comment
// shows them as typed, the service's list as it got them. Sent again in the
// same words, the second's answer lost and the second never arrived: the
// answered one, in the list read again, is no proof of it, and the words stay
// to be sent. Sent once more, that one arrives, and the list shows it.
TEST_F(FeedPageSendTest, ACommentTypedWithSpacesCountsAsItsTrimmedWordsAgainstALostOne) {
    openReady();
    page->editText()->setText("  same again\t");
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 1; }));
    ASSERT_EQ(page->commentArr().front()->commentContent, "  same again\t") << "shown as typed";
    ASSERT_EQ(feed->totalComments, 1);
    settle(2);  // the message that it was sent fades
    page->editText()->setText("same again");
    server->fail(HallService::kCommentAddPath, standin::Failure::Drop, 1);
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 2; }));
    ASSERT_TRUE(waitFor([&] { return page->sendState() == SendGuard::State::Ready; }));
    ASSERT_EQ(hall->comments("feed", "f1").size(), 1u) << "the second never arrived";
    ASSERT_EQ(page->commentArr().size(), 1u);
    ASSERT_EQ(page->editText()->text(), "same again") << "its words stay to be sent";
    EXPECT_EQ(feed->totalComments, 1);
    settle(2);
    server->fail(HallService::kCommentAddPath, standin::Failure::DropAfterWork, 1);
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 3; }));
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 2; })) << "the third arrived and is listed";
    ASSERT_TRUE(waitFor([&] { return page->sendState() == SendGuard::State::Ready; }));
    EXPECT_EQ(page->editText()->text(), "") << "its words are not offered again";
    EXPECT_EQ(feed->totalComments, 2);
}

// The user changes the field while a lost send is unsure (while the list is
// read again, or tapping again once it did not come); the list then shows
// the first words arrived. That send ends for those words alone: the field
// keeps the new ones and the next tap sends them.
class FeedPageEditedSendTest : public FeedPageSendTest {
protected:
    void editAfterALostSend(bool tapWhileUnsure) {
        openReady();
        server->fail(HallService::kCommentAddPath, standin::Failure::DropAfterWork, 1);
        if (tapWhileUnsure)
            server->fail(HallService::kCommentListPath, standin::Failure::Drop, 1);
        else
            server->hold(HallService::kCommentListPath);
        ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
        if (tapWhileUnsure)
            ASSERT_TRUE(waitFor([&] { return page->sendState() == SendGuard::State::Unsure; }));
        else
            ASSERT_TRUE(waitFor([&] { return server->requestCount(HallService::kCommentListPath) == 2; }) &&
                        server->waitUntilHeld(HallService::kCommentListPath));
        page->editText()->setText("");
        ASSERT_TRUE(driver->typeText(page->editText(), "a second thought"));
        if (tapWhileUnsure)
            ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
        else
            server->release(HallService::kCommentListPath);
        ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 1; })) << "the first words arrived";
        ASSERT_TRUE(waitFor([&] { return page->sendState() == SendGuard::State::Ready; }));
        EXPECT_EQ(feed->totalComments, 1);
        EXPECT_EQ(page->editText()->text(), "a second thought") << "the words typed since are kept";
        EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 1u);
        settle(2);  // the message that it was sent fades
        ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
        ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 2; })) << "the next tap sends them";
        const auto kept = hall->comments("feed", "f1");
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(page->commentArr().front()->commentContent, "a second thought");
        EXPECT_EQ(page->editText()->text(), "") << "sent, they leave the field";
        EXPECT_EQ(feed->totalComments, 2);
    }
};

TEST_F(FeedPageEditedSendTest, WordsEditedWhileTheListIsReadAgainStayAndTheNextTapSendsThem) {
    editAfterALostSend(false);
}

TEST_F(FeedPageEditedSendTest, WordsEditedAndTappedWhileUnsureStayAndTheNextTapSendsThem) {
    editAfterALostSend(true);
}

TEST_F(FeedPageSendTest, AListThatDoesNotComeLeavesTheButtonAskingForItAgain) {
    openReady();
    server->fail(HallService::kCommentAddPath, standin::Failure::Drop, 1);
    server->fail(HallService::kCommentListPath, standin::Failure::Drop, 1);
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return page->sendState() == SendGuard::State::Unsure; }));
    EXPECT_EQ(server->requestCount(HallService::kCommentListPath), 2u);
    settle(1.5);
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return page->sendState() == SendGuard::State::Ready; }));
    EXPECT_EQ(server->requestCount(HallService::kCommentListPath), 3u) << "the tap read the list";
    EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 1u) << "and sent nothing";
    EXPECT_TRUE(page->commentArr().empty()) << "the dropped comment never arrived";
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 1; })) << "now it is sent";
    EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 2u);
}

}  // namespace

namespace {

// Signed out while a comment is on its way, its answer lost: the list cannot
// be read. Signed in again, the send button reads it, not off for good. The
// list the page asked for when it opened comes back only after all that: it
// left before the send and says nothing of it.
TEST_F(FeedPageTest, ASignOutDuringALostSendLeavesTheButtonToReadTheList) {
    signIn();
    server->hold(HallService::kCommentListPath);
    open();
    ASSERT_TRUE(server->waitUntilHeld(HallService::kCommentListPath));
    page->editText()->setText("lost on the way");
    server->fail(HallService::kCommentAddPath, standin::Failure::Drop, 1);
    server->hold(HallService::kCommentAddPath);
    page->editBtnClick();
    ASSERT_TRUE(server->waitUntilHeld(HallService::kCommentAddPath));
    user.reset();
    signOutUser();
    server->release(HallService::kCommentAddPath);
    ASSERT_TRUE(waitFor([&] { return page->sendState() != SendGuard::State::Sending; }));
    EXPECT_EQ(logins, 1) << "the list needs a user";
    server->release(HallService::kCommentListPath);
    ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kCommentListPath); }));
    // The list is read on a worker and handed to the page on the main queue.
    CommentExchanges::readerQueue()->sync([] {});
    bool handedOver = false;
    platform::DispatchQueue::main()->async([&] { handedOver = true; });
    ASSERT_TRUE(waitFor([&] { return handedOver; }));
    signIn();
    ASSERT_NE(page->sendState(), SendGuard::State::Rereading) << "the send button is not off for good";
    ASSERT_NE(page->sendState(), SendGuard::State::Ready) << "the early list did not answer for the send";
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return page->sendState() == SendGuard::State::Ready; }));
    EXPECT_EQ(server->requestCount(HallService::kCommentListPath), 2u);
    EXPECT_EQ(server->requestCount(HallService::kCommentAddPath), 1u) << "the tap read the list, it sent nothing";
    ASSERT_TRUE(driver->tapTag(FeedCommentViewController::kSendButtonTag));
    ASSERT_TRUE(waitFor([&] { return hall->comments("feed", "f1").size() == 1; }));
}

}  // namespace
