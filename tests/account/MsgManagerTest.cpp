#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "account/AccountTestSupport.h"
#include "account/DBMsgTable.h"
#include "account/LetterStoreSteps.h"
#include "account/MsgManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "standin/ServiceClock.h"
#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabase.h"

using accounttest::AccountTest;

namespace {

const std::string kListPath = std::string("/") + MsgManager::kListPath;

class MsgManagerTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        observer = platform::NotificationCenter::defaultCenter().addObserver(MsgManager::kUpdateMsgNotification,
                                                                            [this](const auto&) { ++updates; });
    }
    size_t polls() const { return server.requestCount(kListPath); }
    // Runs the loop (no clock change) until the running poll, if any, has ended.
    void settle() {
        for (int i = 0; i < 10; ++i) pumpUntil([] { return false; }, 0.01);
        pumpUntil([this] { return !poller->isPullingMsg(); });
    }
    // Lets a zero-delay poll start and end.
    void pollNow() {
        advance(0);
        settle();
    }
    void signInAnn() {
        signIn("ann@example.com", "101", "tok-101");
        server.account().setUserFacts("7", "seven", "http://127.0.0.1:9/img/7.jpg");
    }

    std::shared_ptr<MsgManager> poller = std::make_shared<MsgManager>();
    std::shared_ptr<platform::ObserverToken> observer;
    int updates = 0;
};

}  // namespace

TEST_F(MsgManagerTest, NothingPollsUntilAScreenThatCountsAppears) {
    signInAnn();
    advance(120);
    settle();
    EXPECT_EQ(polls(), 0u);
    poller->APPCountIncrement();
    pollNow();
    EXPECT_EQ(polls(), 1u);
    poller->APPCountIncrement();  // 1 -> 2
    pollNow();
    EXPECT_EQ(polls(), 1u);
    EXPECT_EQ(poller->APPCount(), 2);
    advance(59);
    settle();
    EXPECT_EQ(polls(), 1u);
    advance(1);
    settle();
    EXPECT_EQ(polls(), 2u) << "60 s while no message screen is visible";
}

TEST_F(MsgManagerTest, MessageScreensPollAtOnceThenEveryTenSeconds) {
    signInAnn();
    poller->APPCountIncrement();
    pollNow();
    ASSERT_EQ(polls(), 1u);
    advance(30);
    poller->UICountIncrement();  // a 60 s timer is pending: replaced by an immediate poll
    pollNow();
    EXPECT_EQ(polls(), 2u);
    EXPECT_EQ(poller->getNextDelay(), 10);
    advance(10);
    settle();
    EXPECT_EQ(polls(), 3u);
    poller->UICountDecrement();
    advance(10);
    settle();
    EXPECT_EQ(polls(), 4u) << "the pending 10 s timer still fires";
    advance(59);
    settle();
    EXPECT_EQ(polls(), 4u);
    advance(1);
    settle();
    EXPECT_EQ(polls(), 5u);
}

TEST_F(MsgManagerTest, FirstPollSendsTimelineZeroAndLaterPollsTheNewestStoredTime) {
    signInAnn();
    server.account().addLetter({"m1", "7", "101", "hello", "1400000100", true});
    server.account().addLetter({"m2", "101", "7", "hi back", "1400000200", true});
    server.account().addLetter({"m3", "7", "101", "seen already", "1400000050", false});
    poller->UICountIncrement();
    pollNow();
    auto first = server.requestsTo(kListPath).at(0);
    EXPECT_EQ(first.queryValue("token"), "tok-101");
    EXPECT_EQ(first.queryValue("timeline"), "0");
    EXPECT_EQ(first.formValue("uid"), "101");
    EXPECT_EQ(updates, 1);

    auto database = UserManager::currentUser()->socialDatabase();
    auto conversation = DBMsgTable::getConversation("7", *database->queue());
    ASSERT_EQ(conversation.size(), 3u);
    EXPECT_EQ(conversation[0]->msgID, "m3");
    EXPECT_TRUE(conversation[0]->read) << "on a first pull a letter whose status is false is read";
    EXPECT_FALSE(conversation[1]->read);
    EXPECT_TRUE(conversation[2]->sendByMe);
    EXPECT_TRUE(conversation[2]->read);

    advance(10);
    settle();
    EXPECT_EQ(server.requestsTo(kListPath).at(1).queryValue("timeline"), "1400000199");
    EXPECT_EQ(updates, 1) << "a poll without letters posts nothing";

    server.account().addLetter({"m4", "7", "101", "again", "1400000300", false});
    advance(10);
    settle();
    EXPECT_EQ(updates, 2);
    auto latest = DBMsgTable::getConversation("7", *database->queue()).back();
    EXPECT_EQ(latest->msgID, "m4");
    EXPECT_FALSE(latest->read) << "after the first pull every letter from the other user is unread";
}

// This machine's clock may be days off the service's. Every letter the
// service lists is kept whatever time it claims, the user's own included, and
// the next poll asks after the newest letter the service's clock (the Date of
// its answer) has reached: a letter dated an hour ahead of the service does
// not hide the letters written before that hour.
TEST_F(MsgManagerTest, LettersAreKeptAndTheTimelineFollowsTheServicesClockWhicheverWayOursIsOff) {
    const double kDay = 24 * 3600;
    int round = 0;
    for (const double offset : {-2 * kDay, 2 * kDay}) {
        SCOPED_TRACE(offset);
        ++round;
        const long long service = standin::serviceSecondsNow();
        clock->setSecondsSince1970(double(service) + offset);
        const std::string uid = std::to_string(200 + round);
        const std::string r = std::to_string(round);
        signIn("user" + r + "@example.com", uid, "tok-" + uid);
        server.account().addLetter({"written" + r, "7", uid, "written", std::to_string(service - 100), true});
        server.account().addLetter({"mine" + r, uid, "7", "my own", std::to_string(service - 90), false});
        server.account().addLetter({"ahead" + r, "7", uid, "dated ahead", std::to_string(service + 3600), true});
        poller = std::make_shared<MsgManager>();
        poller->UICountIncrement();
        pollNow();
        auto database = UserManager::currentUser()->socialDatabase();
        EXPECT_EQ(DBMsgTable::getConversation("7", *database->queue()).size(), 3u) << "every letter is kept";

        server.account().addLetter({"later" + r, "7", uid, "written later", std::to_string(service), true});
        advance(10);
        settle();
        EXPECT_EQ(server.lastRequestTo(kListPath).queryValue("timeline"), std::to_string(service - 91));
        const auto conversation = DBMsgTable::getConversation("7", *database->queue());
        ASSERT_EQ(conversation.size(), 4u) << "the letter written before the one dated ahead is fetched";
        EXPECT_EQ(conversation.back()->msgID, "ahead" + r);
        UserManager::currentUser()->logOut();
    }
}

// A proxy or a broken service that dates its answers days or years ahead of
// this machine's clock cannot make a letter dated far ahead hide the letters
// written before that date, the user's own included, for longer than the
// cautious poll's interval: that poll asks from where this machine's clock
// allows.
TEST_F(MsgManagerTest, AFalseFutureDateCannotHideLetters) {
    const double kDay = 24 * 3600;
    const long long service = standin::serviceSecondsNow();
    const long long year2100 = 4102444800;
    int round = 0;
    for (const long long date : {year2100, service + 11 * (long long)kDay}) {
        SCOPED_TRACE(date);
        ++round;
        clock->setSecondsSince1970(double(service));
        server.setAnswerMutator([date](const standin::LoggedRequest& request, standin::Answer answer) {
            if (request.path == kListPath) answer.headers.emplace_back("Date", standin::httpDate(date));
            return answer;
        });
        const std::string uid = std::to_string(300 + round);
        const std::string r = std::to_string(round);
        signIn("future" + r + "@example.com", uid, "tok-" + uid);
        server.account().addLetter({"written" + r, "7", uid, "written", std::to_string(service - 100), true});
        server.account().addLetter({"ahead" + r, "7", uid, "dated ahead", std::to_string(service + 10 * (long long)kDay), true});
        poller = std::make_shared<MsgManager>();
        poller->UICountIncrement();
        pollNow();
        auto database = UserManager::currentUser()->socialDatabase();
        ASSERT_EQ(DBMsgTable::getConversation("7", *database->queue()).size(), 2u);

        server.account().addLetter({"mine" + r, uid, "7", "my own", std::to_string(service), false});
        const auto before = polls();
        for (double waited = 0; waited < MsgManager::kCautiousPollInterval; waited += 10) {
            advance(10);
            settle();
        }
        const auto requests = server.requestsTo(kListPath);
        ASSERT_GT(requests.size(), before);
        EXPECT_TRUE(std::any_of(requests.begin() + long(before), requests.end(), [&](const auto& request) {
            return request.queryValue("timeline") == std::to_string(service - 101);
        })) << "a poll asks from the newest letter this machine's clock allows";
        const auto conversation = DBMsgTable::getConversation("7", *database->queue());
        ASSERT_EQ(conversation.size(), 3u) << "the user's own letter is fetched";
        EXPECT_EQ(conversation[1]->msgID, "mine" + r);
        server.setAnswerMutator(nullptr);
        UserManager::currentUser()->logOut();
    }
}

// This machine's clock ten days behind a truthful service: every letter is
// dated past what this machine's clock allows. The polls still ask after the
// newest letter the service's clock has reached, not for the whole list, and
// a poll that brings only letters already stored tells no screen that
// letters changed, the cautious poll's whole list included.
TEST_F(MsgManagerTest, AClockFarBehindTheServiceStillAsksOnlyForNewLetters) {
    const long long kDay = 24 * 3600;
    const long long service = standin::serviceSecondsNow();
    clock->setSecondsSince1970(double(service - 10 * kDay));
    signInAnn();
    server.account().addLetter({"m1", "7", "101", "hello", std::to_string(service - 100), true});
    server.account().addLetter({"m2", "101", "7", "hi back", std::to_string(service - 90), false});
    poller->UICountIncrement();
    pollNow();
    ASSERT_EQ(updates, 1);
    auto database = UserManager::currentUser()->socialDatabase();
    ASSERT_EQ(DBMsgTable::getConversation("7", *database->queue()).size(), 2u);

    // Twenty minutes of polls with a message screen open: the cautious poll
    // at most once each interval.
    // (The last of them just before the third interval's cautious poll.)
    const int kPolls = int(2 * MsgManager::kCautiousPollInterval / MsgManager::kMessageScreenDelay) - 1;
    int wholeLists = 0;
    for (int i = 0; i < kPolls; ++i) {
        advance(MsgManager::kMessageScreenDelay);
        settle();
        if (server.lastRequestTo(kListPath).queryValue("timeline") == "0") ++wholeLists;
    }
    EXPECT_EQ(polls(), size_t(kPolls) + 1);
    EXPECT_LE(wholeLists, 2) << "the cautious poll, once each interval";
    EXPECT_EQ(server.lastRequestTo(kListPath).queryValue("timeline"), std::to_string(service - 91));
    EXPECT_EQ(updates, 1) << "no letter was stored";

    server.account().addLetter({"m3", "7", "101", "new", std::to_string(service), true});
    advance(MsgManager::kMessageScreenDelay);
    settle();
    EXPECT_EQ(updates, 2);
    const auto conversation = DBMsgTable::getConversation("7", *database->queue());
    ASSERT_EQ(conversation.size(), 3u);
    EXPECT_FALSE(conversation.back()->read) << "a letter after the first pull is unread";
    advance(MsgManager::kMessageScreenDelay);
    settle();
    EXPECT_EQ(server.lastRequestTo(kListPath).queryValue("timeline"), std::to_string(service - 1));
}

// After a restart the first poll is made before any answer has said the
// service's time: this machine's clock is then the limit, so a letter stored
// dated an hour ahead does not hide a letter written since.
TEST_F(MsgManagerTest, BeforeTheServiceHasSaidItsTimeTheFirstPollFollowsThisMachinesClock) {
    const long long service = standin::serviceSecondsNow();
    clock->setSecondsSince1970(double(service));
    signInAnn();
    server.account().addLetter({"m1", "7", "101", "written", std::to_string(service - 100), true});
    server.account().addLetter({"m2", "7", "101", "dated ahead", std::to_string(service + 3600), true});
    poller->UICountIncrement();
    pollNow();
    auto database = UserManager::currentUser()->socialDatabase();
    ASSERT_EQ(DBMsgTable::getConversation("7", *database->queue()).size(), 2u);

    server.account().addLetter({"m3", "7", "101", "written since", std::to_string(service - 50), true});
    poller = std::make_shared<MsgManager>();  // as after a restart
    poller->UICountIncrement();
    pollNow();
    EXPECT_EQ(server.lastRequestTo(kListPath).queryValue("timeline"), std::to_string(service - 101));
    EXPECT_EQ(DBMsgTable::getConversation("7", *database->queue()).size(), 3u) << "fetched by the first poll";
}

TEST_F(MsgManagerTest, FailedPollsKeepTheChainGoing) {
    signInAnn();
    server.fail(kListPath, standin::Failure::Drop, 1);
    server.fail(kListPath, standin::Failure::ServerError, 1);
    poller->UICountIncrement();
    pollNow();
    EXPECT_EQ(polls(), 1u);
    EXPECT_TRUE(poller->hasPendingPoll());
    server.setAnswer(kListPath, standin::Answer::text("garbage"));
    advance(10);
    settle();
    EXPECT_EQ(polls(), 2u);
    server.setJsonAnswer(kListPath, {{"status", 0}, {"msg", "not login"}});
    advance(10);
    settle();
    EXPECT_EQ(polls(), 3u);
    EXPECT_TRUE(poller->hasPendingPoll());
    EXPECT_EQ(updates, 0);
}

TEST_F(MsgManagerTest, ALetterSentWhilePollingWaitsForTheUsualDelay) {
    signInAnn();
    server.hold(kListPath);
    poller->UICountIncrement();
    advance(0);
    ASSERT_TRUE(server.waitUntilHeld(kListPath));
    for (int i = 0; i < 5; ++i) pumpUntil([] { return false; }, 0.01);
    EXPECT_TRUE(poller->isPullingMsg());
    poller->reqRefreshMsg(0);  // dropped
    EXPECT_FALSE(poller->hasPendingPoll());
    server.release(kListPath);
    settle();
    EXPECT_EQ(polls(), 1u);
    advance(0);
    settle();
    EXPECT_EQ(polls(), 1u);
    advance(10);
    settle();
    EXPECT_EQ(polls(), 2u);
}

TEST_F(MsgManagerTest, SigningOutEndsTheChainUntilTheNextTrigger) {
    signInAnn();
    poller->UICountIncrement();
    pollNow();
    ASSERT_EQ(polls(), 1u);
    UserManager::currentUser()->logOut();
    advance(10);
    settle();
    EXPECT_EQ(polls(), 1u);
    EXPECT_FALSE(poller->hasPendingPoll());
    advance(120);
    settle();
    EXPECT_EQ(polls(), 1u);

    signInAnn();
    poller->UICountDecrement();
    poller->UICountIncrement();
    pollNow();
    EXPECT_EQ(polls(), 2u);
}

// The list an answer carries counts only when its status says the service
// answered for this user: a refusal that happens to carry letters (a proxy's
// page, a mixed-up answer) stores none of them.
TEST_F(MsgManagerTest, LettersOfAnAnswerWhoseStatusIsNotOneAreNotStored) {
    signInAnn();
    server.account().addLetter({"m1", "7", "101", "hello", "1400000100", true});
    const std::vector<nlohmann::json> statuses = {0, 2, -1, "0", nullptr};
    auto which = std::make_shared<std::atomic<std::size_t>>(0);
    server.setAnswerMutator([statuses, which](const standin::LoggedRequest& request, standin::Answer answer) {
        if (request.path != kListPath) return answer;
        auto body = nlohmann::json::parse(answer.body);
        const auto& status = statuses.at(*which);
        if (status.is_null())
            body.erase("status");
        else
            body["status"] = status;
        answer.body = body.dump();
        return answer;
    });
    poller->UICountIncrement();
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        SCOPED_TRACE(statuses[i].dump());
        *which = i;
        const auto before = polls();
        advance(10);
        settle();
        ASSERT_GT(polls(), before);
        EXPECT_TRUE(DBMsgTable::getConversation("7", *UserManager::currentUser()->socialDatabase()->queue()).empty());
        EXPECT_EQ(updates, 0);
    }
    server.setAnswerMutator(nullptr);
    advance(10);
    settle();
    EXPECT_EQ(DBMsgTable::getConversation("7", *UserManager::currentUser()->socialDatabase()->queue()).size(), 1u)
        << "the same list with status 1 is stored";
}

// A sign-in asks for the new user's letters at once only while a screen that
// counts for them is on view (the message centre or the personal page that
// offered it); signed in elsewhere, no letter is asked for until one appears.
TEST_F(MsgManagerTest, ASignInPollsOnlyWhileAScreenThatCountsIsOnView) {
    struct Case {
        const char* where;
        void (MsgManager::*onView)();
        std::size_t atOnce;
        int nextDelay;
    };
    const Case cases[] = {{"no screen that counts", nullptr, 0, 0},
                          {"the message centre", &MsgManager::UICountIncrement, 1, MsgManager::kMessageScreenDelay},
                          {"the personal page", &MsgManager::APPCountIncrement, 1, MsgManager::kOtherDelay}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        poller = std::make_shared<MsgManager>();
        if (c.onView) {
            ((*poller).*c.onView)();  // shown signed out: its poll finds nobody
            pollNow();
        }
        const auto before = polls();
        const std::string uid = std::to_string(400 + ++round);
        signIn("letters" + uid + "@example.com", uid, "tok-" + uid);
        poller->userSignedIn();
        pollNow();
        EXPECT_EQ(polls(), before + c.atOnce);
        if (c.atOnce == 0) {
            advance(120);
            settle();
            EXPECT_EQ(polls(), before) << "nothing asked while no screen that counts appeared";
            EXPECT_FALSE(poller->hasPendingPoll());
            poller->APPCountIncrement();
            pollNow();
            EXPECT_EQ(polls(), before + 1) << "the first screen that counts asks";
        } else {
            EXPECT_TRUE(poller->hasPendingPoll()) << "then the usual chain";
            advance(c.nextDelay);
            settle();
            EXPECT_EQ(polls(), before + 2);
        }
        UserManager::currentUser()->logOut();
        pollNow();
    }
}

// A cautious poll asks from "0" although letters are stored: it is no first
// pull, and a letter it brings that was never stored is unread whatever its
// status in the answer says.
TEST_F(MsgManagerTest, ANewLetterFromACautiousPollIsStoredUnread) {
    const long long kDay = 24 * 3600;
    const long long service = standin::serviceSecondsNow();
    clock->setSecondsSince1970(double(service - 10 * kDay));
    signInAnn();
    server.account().addLetter({"m1", "7", "101", "hello", std::to_string(service - 100), true});
    poller->UICountIncrement();
    pollNow();
    auto database = UserManager::currentUser()->socialDatabase();
    ASSERT_EQ(DBMsgTable::getConversation("7", *database->queue()).size(), 1u);

    // The regular polls of the interval, then the new letter just before the cautious one.
    const int kRegular = int(MsgManager::kCautiousPollInterval / MsgManager::kMessageScreenDelay) - 1;
    for (int i = 0; i < kRegular; ++i) {
        advance(MsgManager::kMessageScreenDelay);
        settle();
        ASSERT_NE(server.lastRequestTo(kListPath).queryValue("timeline"), "0") << i;
    }
    server.account().addLetter({"m2", "7", "101", "new", std::to_string(service - 50), false});
    advance(MsgManager::kMessageScreenDelay);
    settle();
    ASSERT_EQ(server.lastRequestTo(kListPath).queryValue("timeline"), "0") << "the cautious poll";
    const auto conversation = DBMsgTable::getConversation("7", *database->queue());
    ASSERT_EQ(conversation.size(), 2u);
    EXPECT_EQ(conversation.back()->msgID, "m2");
    EXPECT_FALSE(conversation.back()->read) << "a new letter after the first pull is unread";
    EXPECT_EQ(updates, 2);
}

// A first poll of a heavy user brings thousands of letters: they are kept
// in one transaction on the database's queue, and the main thread writes
// none of them.
TEST_F(MsgManagerTest, APollsLettersAreKeptWithoutTheMainThreadWriting) {
    signInAnn();
    constexpr int kLetters = 2'000;
    for (int i = 0; i < kLetters; ++i)
        server.account().addLetter(
            {"h" + std::to_string(i), "7", "101", "letter " + std::to_string(i), std::to_string(1400000000 + i), true});
    auto database = UserManager::currentUser()->socialDatabase();
    const auto writes = database->queue()->mainThreadWrites();
    poller->UICountIncrement();
    pollNow();
    ASSERT_EQ(polls(), 1u);
    EXPECT_EQ(database->queue()->mainThreadWrites() - writes, 0u) << "the main thread waited for the letters' writes";
    EXPECT_EQ(DBMsgTable::getConversation("7", *database->queue()).size(), std::size_t(kLetters));
    EXPECT_EQ(updates, 1);
}

namespace {

// The thousands of letters of a first poll are stored in steps: a read the
// screen makes while they are stored (the letter list reloading) waits for
// one step at most, and they are all kept, oldest first, so a store cut off
// keeps everything up to some time and the next poll asks from there.
TEST_F(MsgManagerTest, AReadWhileAPollsLettersAreStoredWaitsForOneStepAtMost) {
    signInAnn();
    constexpr int kLetters = 5'000;
    for (int i = 0; i < kLetters; ++i)
        server.account().addLetter(
            {"s" + std::to_string(i), "7", "101", "letter " + std::to_string(i), std::to_string(1400000000 + i), true});
    auto queue = UserManager::currentUser()->socialDatabase()->queue();
    auto stored = [&] {
        long long n = 0;
        queue->inDatabase([&](SQLite::Database& db) { n = db.execAndGet("SELECT count(*) FROM msg").getInt64(); });
        return n;
    };
    poller->UICountIncrement();
    advance(0);
    long long seen = 0;
    int readsWhileStoring = 0;
    const auto bound = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(60));
    while (seen < kLetters || poller->isPullingMsg()) {
        ASSERT_LT(std::chrono::steady_clock::now(), bound) << "the letters were never all kept";
        const long long before = seen;
        seen = stored();
        ASSERT_LE(seen - before, static_cast<long long>(LetterStoreSteps::kLettersAStep))
            << "a read waited for more than one step";
        if (seen > 0 && seen < kLetters) ++readsWhileStoring;
        loop().runOnce();
    }
    EXPECT_GE(readsWhileStoring, kLetters / static_cast<int>(LetterStoreSteps::kLettersAStep) - 1);
    EXPECT_EQ(DBMsgTable::getConversation("7", *queue).size(), std::size_t(kLetters));
    EXPECT_EQ(updates, 1);
}

}  // namespace
