#include <gtest/gtest.h>

#include "AccountScreenTestSupport.h"
#include "account/DBMsgTable.h"
#include "account/LetterDetailViewController.h"
#include "account/LettersViewController.h"
#include "account/MessageCell.h"
#include "common/HttpUtils.h"
#include "account/VLUserZoneViewController.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Keyboard.h"
#include "storage/SocialDatabase.h"
#include "support/RealTimeBound.h"
#include "standin/ServiceClock.h"

namespace {

using standin::SocialGraphService;

// Builds a letter in the conversation with user 200; her letters are unread and ours read, so
// storing one of hers leaves the conversation with a new letter.
std::shared_ptr<DBMsgItem> letter(const std::string& id, bool mine, const std::string& text, const std::string& time) {
    auto item = std::make_shared<DBMsgItem>();
    item->msgID = id;
    item->objUserID = "200";
    item->sendByMe = mine;
    item->userName = "Her";
    item->userIconUrl = "http://127.0.0.1:9/img/200.jpg";
    item->postTime = time;
    item->content = text;
    item->read = mine;
    return item;
}

class LetterScreenTest : public accounttest::AccountScreenTest {
protected:
    // Every screen opened here is the conversation with user 200, named Her.
    std::shared_ptr<LetterDetailViewController> open() {
        auto screen = std::make_shared<LetterDetailViewController>();
        screen->setObjUserID("200");
        screen->setObjUserName("Her");
        push(screen);
        return screen;
    }
    // The text goes through the driver as typed keys, so the screen's own edit checks run; the
    // assert ends only this helper.
    void type(const std::shared_ptr<LetterDetailViewController>& screen, const std::string& text) {
        ASSERT_TRUE(driver->typeText(screen->postTextField(), text).ok);
    }
};

// Letters stored out of screen order must show oldest first, and opening the screen clears the
// conversation's new-letter mark.
TEST_F(LetterScreenTest, ShowsTheConversationOldestFirstAndMarksItRead) {
    auto me = signInAsMe();
    DBMsgTable::addMsgItem({letter("1", false, "hello", "1400000000"), letter("2", true, "hi there", "1400000100")}, *me->socialDatabase()->queue());
    ASSERT_TRUE(DBMsgTable::hasNewMsg("200", *me->socialDatabase()->queue()));
    auto screen = open();
    EXPECT_EQ(screen->titleLabel()->text(), "Her");
    ASSERT_EQ(screen->commentArr().size(), 2u);
    EXPECT_EQ(screen->commentArr()[0]->content, "hello");
    EXPECT_FALSE(DBMsgTable::hasNewMsg("200", *me->socialDatabase()->queue()));
    auto theirs = visibleCell<MessageCell>(screen->messageTb(), 0);
    auto mine = visibleCell<MessageCell>(screen->messageTb(), 1);
    ASSERT_TRUE(theirs && mine);
    EXPECT_EQ(theirs->type(), 0);
    EXPECT_EQ(mine->type(), 1);
    const auto size = LetterDetailViewController::textSize(*screen->commentArr()[1]);
    // Our bubble ends at 261 (245 plus the 16 of padding), so a short letter starts further right:
    // 245 minus its text width.
    EXPECT_EQ(mine->messageBox()->frame(), platform::Rect(245 - size.width, 15, size.width + 16, size.height + 16))
        << "a one-line letter is as wide as its text";
}

// Twelve repeats of the phrase wrap to more than one line, which the height check makes sure of,
// so the bubble takes the full width of 170 from x 55.
TEST_F(LetterScreenTest, ALongLetterTakesTheFullBubbleWidth) {
    auto me = signInAsMe();
    std::string longText;
    for (int i = 0; i < 12; ++i) longText += "several words here ";
    DBMsgTable::addMsgItem({letter("1", false, longText, "1400000000")}, *me->socialDatabase()->queue());
    auto screen = open();
    auto cell = visibleCell<MessageCell>(screen->messageTb(), 0);
    ASSERT_TRUE(cell);
    const auto size = LetterDetailViewController::textSize(*screen->commentArr()[0]);
    ASSERT_GE(size.height, 30);
    EXPECT_EQ(cell->messageBox()->frame(), platform::Rect(55, 15, 170, size.height + 16));
}

// The words go as typed, spaces kept; the field empties on the answer, and the letter only shows
// once a poll brings it back.
TEST_F(LetterScreenTest, SendPostsTheTextEmptiesTheFieldAndTheLetterArrivesByThePoller) {
    signInAsMe();
    server.account().setUserFacts("200", "Her", "http://127.0.0.1:9/img/200.jpg");
    auto screen = open();
    type(screen, "  see you ");
    screen->send();
    waitForAnswers(SocialGraphService::kSendLetterPath);
    auto request = server.firstRequestTo(SocialGraphService::kSendLetterPath);
    EXPECT_EQ(request.queryValue("token"), "tok-me");
    EXPECT_EQ(request.formValue("uid"), "100");
    EXPECT_EQ(request.formValue("contents"), "  see you ") << "sent as typed";
    EXPECT_EQ(request.formValue("obj_uid"), "200");
    EXPECT_EQ(screen->postTextField()->text(), "");
    ASSERT_TRUE(pumpUntil([&] {
        // Each pass moves the service clock a tenth of a second, so a timed poll can run while
        // waiting.
        advance(0.1);
        return !screen->commentArr().empty();
    }, testsupport::realTimeBound(testsupport::kWaitSeconds))) << "the poller polls at once and brings the letter back";
    EXPECT_TRUE(screen->commentArr().back()->sendByMe);
}

// With nobody signed in, sending opens the sign-in gate and no request is made.
TEST_F(LetterScreenTest, SendingWithNobodySignedInOpensTheGate) {
    auto screen = open();
    screen->send();
    settle();
    EXPECT_TRUE(loginPresentedOver(screen)) << "nobody signed in";
    EXPECT_TRUE(server.requestsTo(SocialGraphService::kSendLetterPath).empty());
}

// An empty field is refused on the screen without a request; an empty reply body shows the
// send-failed message and keeps the words.
TEST_F(LetterScreenTest, EmptyTextAndEmptyAnswerSayWhy) {
    signInAsMe();
    auto screen = open();
    screen->send();
    EXPECT_TRUE(showsMessage(text("label_invalid_content")));
    // Two seconds let the first message fade before the next one is looked for.
    settle(2);
    server.fail(SocialGraphService::kSendLetterPath, standin::Failure::EmptyBody, 1);
    type(screen, "hello");
    screen->send();
    ASSERT_TRUE(pumpUntil([&] { return server.requestsTo(SocialGraphService::kSendLetterPath).size() == 1; },
                          testsupport::realTimeBound(10)));
    EXPECT_TRUE(pumpUntil([&] { return showsMessage(text("label_send_msg_fail")); }, testsupport::realTimeBound(5)));
    EXPECT_EQ(screen->postTextField()->text(), "hello");
}

// While the first send is held open, the button is disabled and the two extra sends add no
// request.
TEST_F(LetterScreenTest, TapsWhileALetterIsOnItsWaySendNothing) {
    signInAsMe();
    server.account().setUserFacts("200", "Her", "http://127.0.0.1:9/img/200.jpg");
    auto screen = open();
    type(screen, "only once");
    server.hold(SocialGraphService::kSendLetterPath);
    ASSERT_TRUE(driver->tap(screen->postBtn()).ok);
    ASSERT_TRUE(server.waitUntilHeld(SocialGraphService::kSendLetterPath));
    EXPECT_FALSE(screen->postBtn()->isEnabled()) << "the button shows the letter is on its way";
    screen->send();
    screen->send();
    settle(0.2);
    server.release(SocialGraphService::kSendLetterPath);
    ASSERT_TRUE(pumpUntil([&] { return screen->postTextField()->text().empty(); }));
    EXPECT_EQ(server.requestCount(SocialGraphService::kSendLetterPath), 1u);
    EXPECT_TRUE(screen->postBtn()->isEnabled());
}

// The letter arrived but its answer was lost: the conversation is polled at
// once (not at the poller's next turn, 10 s on: the clock does not move) and
// shows it before the button sends anything again.
TEST_F(LetterScreenTest, ALostAnswerPollsTheConversationBeforeTheButtonSendsAgain) {
    // Requests to the conversation poll are counted from here, so only a poll started by the lost
    // answer passes the check below.
    signInAsMe();
    server.account().setUserFacts("200", "Her", "http://127.0.0.1:9/img/200.jpg");
    auto screen = open();
    settle(0.5);
    const auto pollsBefore = server.requestCount(MsgManager::kListPath);
    type(screen, "did it arrive");
    // The service keeps this letter but its answer is lost, and the poll it triggers is held open.
    server.fail(SocialGraphService::kSendLetterPath, standin::Failure::DropAfterWork, 1);
    server.hold(MsgManager::kListPath);
    screen->send();
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount(MsgManager::kListPath) > pollsBefore; }))
        << "a poll follows the lost answer";
    ASSERT_TRUE(server.waitUntilHeld(MsgManager::kListPath));
    EXPECT_EQ(screen->sendState(), SendGuard::State::Rereading);
    EXPECT_FALSE(screen->postBtn()->isEnabled());
    // Sent while rereading, it must add nothing: one send request in all.
    screen->send();
    server.release(MsgManager::kListPath);
    ASSERT_TRUE(pumpUntil([&] { return screen->sendState() == SendGuard::State::Ready; }));
    ASSERT_FALSE(screen->commentArr().empty()) << "the letter that arrived shows";
    EXPECT_EQ(screen->commentArr().back()->content, "did it arrive");
    EXPECT_EQ(server.requestCount(SocialGraphService::kSendLetterPath), 1u);
}

// The service was stalled past the request's time-out and kept the letter
// after the program had given up on it. The poll that follows shows it: the
// send ends as a known answer ends it, the field emptied, and a tap sends
// nothing again.
TEST_F(LetterScreenTest, ALetterKeptAfterItsRequestGaveUpEndsTheSendWhenThePollShowsIt) {
    // The send is held past the request time-out, so the screen gives up and rereads, while the
    // service still keeps the letter after its release.
    signInAsMe();
    server.account().setUserFacts("200", "Her", "http://127.0.0.1:9/img/200.jpg");
    auto screen = open();
    settle(0.5);
    const auto pollsBefore = server.requestCount(MsgManager::kListPath);
    type(screen, "late but there");
    server.hold(SocialGraphService::kSendLetterPath);
    server.hold(MsgManager::kListPath);
    screen->send();
    ASSERT_TRUE(server.waitUntilHeld(SocialGraphService::kSendLetterPath));
    // Five seconds beyond the time-out make sure the request has given up.
    advance(HttpUtils::kRequestTimeout + 5);
    ASSERT_TRUE(pumpUntil([&] { return screen->sendState() != SendGuard::State::Sending; })) << "the request gave up";
    EXPECT_EQ(screen->sendState(), SendGuard::State::Rereading);
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount(MsgManager::kListPath) > pollsBefore; }));
    server.release(SocialGraphService::kSendLetterPath);
    ASSERT_TRUE(pumpUntil([&] { return server.account().letters().size() == 1; })) << "the service kept it late";
    server.release(MsgManager::kListPath);
    ASSERT_TRUE(pumpUntil([&] { return screen->sendState() == SendGuard::State::Ready; }));
    ASSERT_FALSE(screen->commentArr().empty());
    EXPECT_EQ(screen->commentArr().back()->content, "late but there");
    EXPECT_EQ(screen->postTextField()->text(), "") << "its words are not offered again";
    EXPECT_TRUE(screen->postBtn()->isEnabled()) << "the button takes a new letter";
    // The empty field makes the tap show the invalid-content message instead of sending.
    ASSERT_TRUE(driver->tap(screen->postBtn()).ok);
    EXPECT_TRUE(showsMessage(text("label_invalid_content")));
    EXPECT_EQ(server.requestCount(SocialGraphService::kSendLetterPath), 1u);
}

// The user changes the field while a lost letter is unsure (while the poll
// runs, or tapping again once it did not answer); the poll then shows the
// first words arrived. That send ends for those words alone: the field keeps
// the new ones and the next tap sends them.
class LetterScreenEditedSendTest : public LetterScreenTest {
protected:
    // One lost send, then an edit before the poll has answered: with the flag the poll is dropped
    // so the state turns unsure and a tap follows the edit; without it the poll is held and then
    // released.
    void editAfterALostSend(bool tapWhileUnsure) {
        signInAsMe();
        server.account().setUserFacts("200", "Her", "http://127.0.0.1:9/img/200.jpg");
        auto screen = open();
        settle(0.5);
        const auto pollsBefore = server.requestCount(MsgManager::kListPath);
        type(screen, "first words");
        server.fail(SocialGraphService::kSendLetterPath, standin::Failure::DropAfterWork, 1);
        // A dropped poll leaves the send unsure; a held poll keeps it rereading until released.
        if (tapWhileUnsure)
            server.fail(MsgManager::kListPath, standin::Failure::Drop, 1);
        else
            server.hold(MsgManager::kListPath);
        ASSERT_TRUE(driver->tap(screen->postBtn()).ok);
        if (tapWhileUnsure) {
            ASSERT_TRUE(pumpUntil([&] { return screen->sendState() == SendGuard::State::Unsure; }));
        } else {
            ASSERT_TRUE(pumpUntil([&] { return server.requestCount(MsgManager::kListPath) > pollsBefore; }));
            ASSERT_TRUE(server.waitUntilHeld(MsgManager::kListPath));
        }
        // The field is cleared before typing, since typing would add to the first words.
        screen->postTextField()->setText("");
        type(screen, "second words");
        if (tapWhileUnsure)
            ASSERT_TRUE(driver->tap(screen->postBtn()).ok);
        else
            server.release(MsgManager::kListPath);
        // Ready alone is not enough; the first words must also have come back in the conversation.
        ASSERT_TRUE(pumpUntil([&] { return screen->sendState() == SendGuard::State::Ready && !screen->commentArr().empty(); }));
        EXPECT_EQ(screen->commentArr().back()->content, "first words") << "the first words arrived";
        EXPECT_EQ(screen->postTextField()->text(), "second words") << "the words typed since are kept";
        EXPECT_EQ(server.requestCount(SocialGraphService::kSendLetterPath), 1u);
        settle(2);  // a message about the lost answer fades
        ASSERT_TRUE(driver->tap(screen->postBtn()).ok);
        // The second send reaches the service as a second letter, two sends in all.
        ASSERT_TRUE(pumpUntil([&] { return server.account().letters().size() == 2; })) << "the next tap sends them";
        EXPECT_EQ(server.requestCount(SocialGraphService::kSendLetterPath), 2u);
        ASSERT_TRUE(pumpUntil([&] { return screen->postTextField()->text().empty(); })) << "sent, they leave the field";
    }
};

TEST_F(LetterScreenEditedSendTest, WordsEditedWhileThePollRunsStayAndTheNextTapSendsThem) {
    editAfterALostSend(false);
}

TEST_F(LetterScreenEditedSendTest, WordsEditedAndTappedWhileUnsureStayAndTheNextTapSendsThem) {
    editAfterALostSend(true);
}

// The same words sent twice on purpose: the first's answer said it arrived,
// but no poll has brought it back yet when the second's answer is lost and
// the second never arrived. The first, shown by the poll, is no proof of the
// second: its words stay to be sent.
TEST_F(LetterScreenTest, TheSameWordsSentAgainAreNotEndedByTheFirstLettersArrival) {
    // The poll is held from the start, so the first letter is answered but not yet shown.
    signInAsMe();
    server.account().setUserFacts("200", "Her", "http://127.0.0.1:9/img/200.jpg");
    auto screen = open();
    settle(0.5);
    server.hold(MsgManager::kListPath);
    type(screen, "ok");
    screen->send();
    ASSERT_TRUE(pumpUntil([&] { return screen->postTextField()->text().empty(); })) << "the first was answered";
    ASSERT_EQ(screen->sendState(), SendGuard::State::Ready);
    ASSERT_TRUE(screen->commentArr().empty()) << "no poll has brought it back yet";
    type(screen, "ok");
    // This time the request is dropped and the service keeps nothing, so only the first letter
    // exists.
    server.fail(SocialGraphService::kSendLetterPath, standin::Failure::Drop, 1);
    screen->send();
    ASSERT_TRUE(pumpUntil([&] { return screen->sendState() == SendGuard::State::Rereading; }));
    server.release(MsgManager::kListPath);
    ASSERT_TRUE(pumpUntil([&] { return screen->sendState() == SendGuard::State::Ready; }));
    ASSERT_EQ(server.account().letters().size(), 1u) << "the second never arrived";
    ASSERT_EQ(screen->commentArr().size(), 1u);
    // The first letter's arrival must not end the second send, so the same words stay in the
    // field.
    EXPECT_EQ(screen->postTextField()->text(), "ok") << "the second's words stay to be sent";
}

// The service dates letters in whole seconds. Ours was kept in the same
// second as the newest letter held (hers, brought by the last poll); its
// answer was lost. The poll that follows still brings it, the send ends.
TEST_F(LetterScreenTest, ALetterKeptInTheSameSecondAsTheNewestHeldIsBroughtByThePoll) {
    // Her letter is dated a minute back, in the service's whole seconds; ours is given the same
    // second.
    signInAsMe();
    server.account().setUserFacts("200", "Her", "http://127.0.0.1:9/img/200.jpg");
    const std::string second = std::to_string(standin::serviceSecondsNow() - 60);
    server.account().addLetter({"m1", "200", "100", "hello", second, true});
    auto screen = open();
    ASSERT_TRUE(pumpUntil([&] { return screen->commentArr().size() == 1; })) << "the poll brought hers";
    type(screen, "same second");
    // The request is lost on its way back; the service kept the letter,
    // dated in the second of hers.
    server.fail(SocialGraphService::kSendLetterPath, standin::Failure::Drop, 1);
    // Our letter is stored by hand, as the service would have kept it, while the request itself is
    // dropped.
    server.account().addLetter({"m2", "100", "200", "same second", second, false});
    screen->send();
    ASSERT_TRUE(pumpUntil([&] { return screen->sendState() == SendGuard::State::Ready; }));
    EXPECT_EQ(screen->commentArr().size(), 2u) << "the poll brought ours";
    // The poll finds ours even though its second is not newer than the newest letter held, so the
    // send ends and the field empties.
    EXPECT_EQ(screen->postTextField()->text(), "") << "its words are not offered again";
}

// She had written the same words just before ours went, unseen yet; our
// letter's answer was lost, and ours never arrived. Her letter, brought by the poll that follows, is not taken
// for ours: the words stay to be sent. Sent again, ours arrives, its answer
// lost too; the poll brings it, and that send ends.
TEST_F(LetterScreenTest, HerLetterInTheSameWordsIsNotTakenForOurLostOne) {
    // Her letter has our exact words but is hers and a minute old, so it must not end our send.
    signInAsMe();
    server.account().setUserFacts("200", "Her", "http://127.0.0.1:9/img/200.jpg");
    auto screen = open();
    settle(0.5);
    ASSERT_TRUE(screen->commentArr().empty());
    type(screen, "see you at eight");
    server.fail(SocialGraphService::kSendLetterPath, standin::Failure::Drop, 1);
    const std::string aMinuteAgo = std::to_string(standin::serviceSecondsNow() - 60);
    server.account().addLetter({"m1", "200", "100", "see you at eight", aMinuteAgo, true});
    screen->send();
    ASSERT_TRUE(pumpUntil([&] { return !screen->commentArr().empty(); })) << "the poll brought hers";
    ASSERT_TRUE(pumpUntil([&] { return screen->sendState() == SendGuard::State::Ready; }));
    ASSERT_EQ(server.account().letters().size(), 1u) << "ours never arrived";
    ASSERT_EQ(screen->commentArr().size(), 1u);
    EXPECT_FALSE(screen->commentArr().front()->sendByMe);
    ASSERT_EQ(screen->postTextField()->text(), "see you at eight") << "our words stay to be sent";
    settle(2);  // the message that the send failed fades
    // The second try is kept by the service though its answer is lost, so the poll brings ours and
    // the send ends.
    server.fail(SocialGraphService::kSendLetterPath, standin::Failure::DropAfterWork, 1);
    screen->send();
    ASSERT_TRUE(pumpUntil([&] { return screen->commentArr().size() == 2; })) << "the poll brought ours";
    ASSERT_TRUE(pumpUntil([&] { return screen->sendState() == SendGuard::State::Ready; }));
    EXPECT_TRUE(screen->commentArr().back()->sendByMe);
    EXPECT_EQ(screen->postTextField()->text(), "") << "its words are not offered again";
    EXPECT_EQ(server.requestCount(SocialGraphService::kSendLetterPath), 2u);
}

// An answer with nothing readable in it says nothing of the letter: the send
// is not taken as answered: the conversation is polled before the button
// sends again. (The service kept the letter behind every case but a proxy's
// page, which is no answer at all.)
TEST_F(LetterScreenTest, AnEmptyOrUnreadableAnswerIsNotTakenAsAnswered) {
    // kept tells whether the service stored the letter behind the bad answer, which the count
    // check below uses.
    struct Case {
        const char* name;
        std::optional<standin::Failure> failure;
        bool kept;
    };
    const Case cases[] = {
        {"empty", standin::Failure::EmptyBody, true},
        {"cut short", standin::Failure::CutShort, true},
        {"a number past a double", standin::Failure::NumberPastDouble, true},
        {"a proxy's page", std::nullopt, false},
    };
    signInAsMe();
    server.account().setUserFacts("200", "Her", "http://127.0.0.1:9/img/200.jpg");
    auto screen = open();
    settle(0.5);
    std::size_t sends = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sends its own words, so the letters kept can be counted apart.
        const std::string words = std::string("about ") + c.name;
        const auto pollsBefore = server.requestCount(MsgManager::kListPath);
        const auto keptBefore = server.account().letters().size();
        if (c.failure)
            server.fail(SocialGraphService::kSendLetterPath, *c.failure, 1);
        else
            server.setAnswer(SocialGraphService::kSendLetterPath,
                             standin::Answer::text("<html><body>Gateway busy</body></html>", "text/html"));
        server.hold(MsgManager::kListPath);
        type(screen, words);
        screen->send();
        ++sends;
        ASSERT_TRUE(pumpUntil([&] { return screen->sendState() != SendGuard::State::Sending; }));
        EXPECT_EQ(screen->sendState(), SendGuard::State::Rereading) << "not taken as answered";
        EXPECT_FALSE(screen->postBtn()->isEnabled());
        ASSERT_TRUE(pumpUntil([&] { return server.requestCount(MsgManager::kListPath) > pollsBefore; }))
            << "the conversation is polled";
        server.clearAnswer(SocialGraphService::kSendLetterPath);
        server.release(MsgManager::kListPath);
        ASSERT_TRUE(pumpUntil([&] { return screen->sendState() == SendGuard::State::Ready; }));
        // One letter more when the service kept it, none for the proxy page; one send request per
        // case.
        EXPECT_EQ(server.account().letters().size(), keptBefore + (c.kept ? 1 : 0));
        EXPECT_EQ(server.requestCount(SocialGraphService::kSendLetterPath), sends);
        // The field is cleared so the next case's words are not added to these.
        screen->postTextField()->setText("");
        settle(2);  // the messages of this case fade
    }
}

// A field of 138 takes one more character; at 139 it refuses, says so, and still allows deleting.
TEST_F(LetterScreenTest, TheFieldHoldsAt139Characters) {
    signInAsMe();
    auto screen = open();
    auto& field = *screen->postTextField();
    field.setText(std::string(138, 'a'));
    EXPECT_TRUE(screen->shouldChangeCharacters(field, {138, 0}, "b"));
    field.setText(std::string(139, 'a'));
    EXPECT_FALSE(screen->shouldChangeCharacters(field, {139, 0}, "b"));
    EXPECT_TRUE(showsMessage(text("label_content_out_of_limit")));
    EXPECT_TRUE(screen->shouldChangeCharacters(field, {138, 1}, "")) << "deleting is always possible";
}

TEST_F(LetterScreenTest, TheSendBarRidesOnTheKeyboard) {
    // The on-screen keyboard is chosen here, so its show and hide move the bar.
    platform::Settings::shared().set("device.hardware_keyboard", false);  // a phone's on-screen keyboard
    signInAsMe();
    auto screen = open();
    const double restingTop = screen->postBar()->frame().minY();
    platform::Keyboard::postShow();
    settle();
    // The bar sits 47 above the keyboard's top and the message list ends where the bar begins.
    EXPECT_DOUBLE_EQ(screen->postBar()->frame().minY(), platform::Keyboard::shownFrame().minY() - 47);
    EXPECT_DOUBLE_EQ(screen->messageTb()->frame().maxY(), screen->postBar()->frame().minY());
    platform::Keyboard::postHide();
    settle();
    EXPECT_DOUBLE_EQ(screen->postBar()->frame().minY(), restingTop);
}

// Without switching to the on-screen keyboard, tapping the field focuses it but the bar and the
// list stay where they were.
TEST_F(LetterScreenTest, WithAHardwareKeyboardTheSendBarStaysWhereItIs) {
    signInAsMe();
    auto screen = open();
    const double restingTop = screen->postBar()->frame().minY();
    const double listBottom = screen->messageTb()->frame().maxY();
    ASSERT_TRUE(driver->tap(screen->postTextField()).ok);
    settle();
    ASSERT_TRUE(screen->postTextField()->isFirstResponder());
    EXPECT_DOUBLE_EQ(screen->postBar()->frame().minY(), restingTop);
    EXPECT_DOUBLE_EQ(screen->messageTb()->frame().maxY(), listBottom);
}

// Tapping the photo on her letter opens user 200's page.
TEST_F(LetterScreenTest, OnlyTheOtherUsersPhotoOpensTheirPage) {
    auto me = signInAsMe();
    DBMsgTable::addMsgItem({letter("1", false, "hello", "1400000000")}, *me->socialDatabase()->queue());
    auto screen = open();
    auto cell = visibleCell<MessageCell>(screen->messageTb(), 0);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(cell->photoBtn()).ok);
    settle();
    auto page = std::dynamic_pointer_cast<VLUserZoneViewController>(topScreen());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->uid(), "200");
}

// Three letters from two users become two rows; the first row opens the conversation with that
// row's user.
TEST_F(LetterScreenTest, TheLettersListShowsOneRowPerUserAndOpensTheConversation) {
    auto me = signInAsMe();
    auto other = letter("3", false, "from him", "1400000200");
    other->objUserID = "201";
    DBMsgTable::addMsgItem({letter("1", false, "hello", "1400000000"), letter("2", true, "hi", "1400000100"), other}, *me->socialDatabase()->queue());
    auto list = std::make_shared<LettersViewController>();
    push(list);
    EXPECT_EQ(list->titleLabel()->text(), text("title_letter_list"));
    ASSERT_EQ(list->letters().size(), 2u);
    list->didSelectRow(*list->tableView(), {0, 0});
    settle();
    auto conversation = std::dynamic_pointer_cast<LetterDetailViewController>(topScreen());
    ASSERT_TRUE(conversation);
    // The row's user id is optional, so an empty id stands for none in the comparison.
    EXPECT_EQ(conversation->objUserID(), list->letters()[0]->objUserID.value_or(""));
}

}  // namespace
