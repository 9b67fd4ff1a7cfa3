/*
 * Drives NoticeManager against the server that AccountTest provides, using advance to move the
 * timers' clock and pumpUntil to run the loop. reqFetchNotice arms a timer; each tick, or a direct
 * fetchNotice, asks kIdsPath for the signed-in user's notice ids and stores them as pending rows
 * in DBNoticeTable. A drain (pullNotice) then asks kEntityPath for up to ten pending ids at a
 * time, stores the notices it gets, and posts kUpdateNoticeNotification for each batch that stored
 * something. The tests check the logged requests, the notifications posted, the isTakingIds and
 * isPulling flags, and the rows left behind. The first round for each user ends with
 * kNoticesSettledNotification.
 */
#include <condition_variable>
#include <mutex>

#include "account/AccountTestSupport.h"
#include "account/DBNoticeTable.h"
#include "account/NoticeManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabase.h"
#include "support/AnswersHandled.h"
#include "support/RealTimeBound.h"
#include "support/RefusingStore.h"

using accounttest::AccountTest;

namespace {

// Builds one notice entity as a contents answer lists it: share type 1, master user 7, a feed "f"
// + id with the given title, and time 1400000000 + id, so a larger id is a newer notice.
nlohmann::json shareEntity(long long id, const std::string& title) {
    return {{"id", id},
            {"time", std::to_string(1400000000 + id)},
            {"entity",
             {{"type", 1},
              {"master", {{"uid", "7"}, {"nickname", "seven"}, {"photourl", "http://127.0.0.1:9/img/7.jpg"}}},
              {"data", {{"feed", {{"fid", "f" + std::to_string(id)}, {"type", "1"}, {"content", {{"title", title}, {"md5sum", "m"}}}}}}}}}};
}

// Returns a comma list of the ids from `from` to `to` inclusive; for example, joined(1, 3) is
// "1,2,3", the form in which a contents request names its ids.
std::string joined(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) {
        if (!text.empty()) text += ',';
        text += std::to_string(i);
    }
    return text;
}

class NoticeManagerTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        // Counts every update notice; the token is held in observer for the fixture's lifetime.
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            NoticeManager::kUpdateNoticeNotification, [this](const auto&) { ++updates; });
    }
    // One timer tick, then the run loop until the poller is idle again.
    void tick() {
        // Counting before advancing makes the wait below be for this tick's own request.
        size_t before = server.requestCount(NoticeManager::kIdsPath);
        advance(NoticeManager::kInterval);
        // With nobody signed in, no request is sent, so waiting for one would fail.
        if (UserManager::currentUser()) {
            ASSERT_TRUE(server.waitForRequests(std::string("/") + NoticeManager::kIdsPath, before + 1));
        }
        settle();
    }
    // Until every id answer has arrived and been stored and the drain it led
    // to has finished. The answers and the database's transactions come in
    // real time, slow on a busy machine: the bound only ends a poller that
    // hangs.
    void settle() {
        EXPECT_TRUE(pumpUntil([this] { return !poller->isTakingIds() && !poller->isPulling(); },
                              testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)))
            << "the poller is still " << (poller->isPulling() ? "draining" : "taking ids");
    }
    // Returns the ids query of each contents request, in the order sent; "?" marks a request
    // without one.
    std::vector<std::string> askedIds() const {
        std::vector<std::string> ids;
        for (const auto& request : server.requestsTo(std::string("/") + NoticeManager::kEntityPath))
            ids.push_back(request.queryValue("ids").value_or("?"));
        return ids;
    }

    // Each test gets a new poller, so no timer or flag carries over.
    std::shared_ptr<NoticeManager> poller = std::make_shared<NoticeManager>();
    std::shared_ptr<platform::ObserverToken> observer;
    int updates = 0;
};

}  // namespace

TEST_F(NoticeManagerTest, NobodySignedInTicksEveryTenSecondsAndSendsNothing) {
    // Three ticks with nobody signed in must send no id request and post no update.
    poller->reqFetchNotice();
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(server.requestCount(std::string("/") + NoticeManager::kIdsPath), 0u);
    EXPECT_EQ(updates, 0);
}

TEST_F(NoticeManagerTest, FifteenPendingIdsAreDrainedInBatchesOfTen) {
    auto user = signIn("ann@example.com", "101", "tok-101");
    nlohmann::json ids = nlohmann::json::array();
    for (int id = 1; id <= 15; ++id) {
        // Odd ids go as JSON numbers and even ones as text, so both forms must be accepted.
        ids.push_back(id % 2 ? nlohmann::json(id) : nlohmann::json(std::to_string(id)));
        server.account().setNoticeEntity(id, shareEntity(id, "song " + std::to_string(id)));
    }
    server.account().setNoticeIds("101", ids);
    poller->reqFetchNotice();
    // Stopping just before the first 10 s tick checks that nothing is asked early.
    advance(9.9);
    settle();
    EXPECT_EQ(server.requestCount(std::string("/") + NoticeManager::kIdsPath), 0u) << "the first tick comes at 10 s";
    tick();

    // Fifteen pending ids drain as 1–10, then 11–15, with one update per batch.
    EXPECT_EQ(askedIds(), (std::vector<std::string>{joined(1, 10), joined(11, 15)}));
    EXPECT_EQ(updates, 2);
    auto request = server.requestsTo(std::string("/") + NoticeManager::kIdsPath).at(0);
    // The token travels in the query and the user id in the form.
    EXPECT_EQ(request.queryValue("token"), "tok-101");
    EXPECT_EQ(request.formValue("uid"), "101");
    auto notices = DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue());
    ASSERT_EQ(notices.size(), 15u);
    // Notice 15 has the newest time, 1400000015, so it comes first.
    EXPECT_EQ(notices.front()->noticeID, 15) << "newest first";
    EXPECT_EQ(notices.front()->userName, "seven");
    EXPECT_TRUE(DBNoticeTable::hasUnreadNotice(*user->socialDatabase()->queue()));
    // Every pending id was pulled, so none is left.
    EXPECT_EQ(DBNoticeTable::getTop10PenddingNoticeIDs(*user->socialDatabase()->queue()), std::nullopt);
}

TEST_F(NoticeManagerTest, NumbersPastTheIdRangeAreSkipped) {
    signIn("ann@example.com", "101", "tok-101");
    server.account().setNoticeEntity(3, shareEntity(3, "song 3"));
    // 1e19 and -1e300 lie past the range of ids and are dropped; the whole-valued 3.0 is taken as
    // id 3.
    server.account().setNoticeIds("101", nlohmann::json::array({1e19, -1e300, 3.0}));
    poller->reqFetchNotice();
    tick();
    EXPECT_EQ(askedIds(), (std::vector<std::string>{joined(3, 3)}));
}

TEST_F(NoticeManagerTest, StoredIdsStayAsTheyWereWhenListedAgain) {
    auto user = signIn("ann@example.com", "101", "tok-101");
    server.account().setNoticeIds("101", {1, 2});
    server.account().setNoticeEntity(1, shareEntity(1, "a"));
    server.account().setNoticeEntity(2, shareEntity(2, "b"));
    poller->reqFetchNotice();
    tick();
    ASSERT_EQ(updates, 1);
    DBNoticeTable::markAllNoticeRead(*user->socialDatabase()->queue());
    // The second tick lists 1 and 2 again; they are already pulled, so they do not become pending
    // again.
    tick();
    EXPECT_EQ(askedIds().size(), 1u) << "nothing is pending, so no contents request";
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue()).size(), 2u);
    EXPECT_FALSE(DBNoticeTable::hasUnreadNotice(*user->socialDatabase()->queue())) << "read rows stay read";
}

TEST_F(NoticeManagerTest, PartlyCoveredAnswersLeaveTheRestPendingForLater) {
    auto user = signIn("ann@example.com", "101", "tok-101");
    server.account().setNoticeIds("101", {1, 2, 3});
    server.account().setNoticeEntity(1, shareEntity(1, "a"));
    poller->reqFetchNotice();
    tick();
    // Only notice 1 exists: the batch 1,2,3 settles 1, the drain asks again for 2,3, gets nothing
    // and stops, leaving both pending.
    EXPECT_EQ(askedIds(), (std::vector<std::string>{"1,2,3", "2,3"}));
    EXPECT_EQ(updates, 1) << "an empty entity answer posts nothing";
    EXPECT_EQ(DBNoticeTable::getTop10PenddingNoticeIDs(*user->socialDatabase()->queue()), "2,3");
    EXPECT_FALSE(poller->isPulling());

    // An empty id list still drains what is pending.
    server.account().setNoticeIds("101", nlohmann::json::array());
    server.account().setNoticeEntity(2, shareEntity(2, "b"));
    server.account().setNoticeEntity(3, shareEntity(3, "c"));
    tick();
    // The empty id list adds nothing, yet the tick still drains 2,3, which are now answered.
    EXPECT_EQ(askedIds().back(), "2,3");
    EXPECT_EQ(DBNoticeTable::getTop10PenddingNoticeIDs(*user->socialDatabase()->queue()), std::nullopt);
    EXPECT_EQ(updates, 2);
}

TEST_F(NoticeManagerTest, RefusedOrBrokenAnswersEndTheTickQuietly) {
    auto user = signIn("ann@example.com", "101", "tok-101");
    server.account().setNoticeIds("101", {5});
    server.account().setNoticeEntity(5, shareEntity(5, "a"));
    const std::string idsPath = std::string("/") + NoticeManager::kIdsPath;
    const std::string entityPath = std::string("/") + NoticeManager::kEntityPath;
    poller->reqFetchNotice();

    // A dropped answer, a non-JSON answer and a status-0 answer each end the tick before any
    // contents request.
    server.fail(idsPath, standin::Failure::Drop, 1);
    tick();
    server.setAnswer(idsPath, standin::Answer::text("not json"));
    tick();
    server.setJsonAnswer(idsPath, {{"status", 0}, {"msg", "not login"}});
    tick();
    EXPECT_TRUE(askedIds().empty());
    server.clearAnswer(idsPath);

    // With the answer cleared, id 5 becomes pending, and the truncated contents answer then fails
    // one drain.
    server.fail(entityPath, standin::Failure::Truncate, 1);
    tick();
    EXPECT_FALSE(poller->isPulling()) << "a failed contents request clears the flag";
    EXPECT_EQ(DBNoticeTable::getTop10PenddingNoticeIDs(*user->socialDatabase()->queue()), "5");
    // The next tick's drain fetches 5, giving one update and one stored notice.
    tick();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue()).size(), 1u);
}

TEST_F(NoticeManagerTest, ADeletedNoticeListedAgainComesBack) {
    auto user = signIn("ann@example.com", "101", "tok-101");
    server.account().setNoticeIds("101", {9});
    server.account().setNoticeEntity(9, shareEntity(9, "a"));
    poller->reqFetchNotice();
    tick();
    auto notices = DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue());
    ASSERT_EQ(notices.size(), 1u);
    // Removing the pulled notice drops its row, so the next listing of 9 makes it pending and it
    // is fetched again.
    DBNoticeTable::removeNotices(notices, *user->socialDatabase()->queue());
    EXPECT_TRUE(DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue()).empty());
    tick();
    EXPECT_EQ(DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue()).size(), 1u);
}

TEST_F(NoticeManagerTest, TypeTextsFollowTheNoticeKind) {
    auto& texts = platform::Localization::shared();
    struct Case {
        int type;
        std::string expected;
    };
    // Types 2 to 6 map to their own localized strings, which are checked to be non-empty below; 7,
    // 0 and 42 give "".
    const Case cases[] = {{2, texts.string("notice_task")},
                          {3, texts.string("notice_follow")},
                          {4, texts.string("notice_answer_your_task")},
                          {5, texts.string("notice_reply_your_comment")},
                          {6, texts.string("notice_repost")},
                          {7, ""},
                          {0, ""},
                          {42, ""}};
    for (const auto& c : cases) {
        DBNoticeItem notice;
        notice.noticeType = c.type;
        EXPECT_EQ(notice.getTypeText(), c.expected) << c.type;
        if (c.type >= 2 && c.type <= 6) {
            EXPECT_FALSE(c.expected.empty()) << c.type;
        }
    }
    DBNoticeItem share;
    share.noticeType = 1;
    // content1 carries its own "%@" and "%", which come through literally: only the format's first
    // "%@" is replaced, and only once.
    share.content1 = "Song %@ 100%";
    auto format = texts.string("notice_share");
    auto at = format.find("%@");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(share.getTypeText(), format.substr(0, at) + "Song %@ 100%" + format.substr(at + 2));
}

TEST_F(NoticeManagerTest, IdAnswersThatAreRefusedOrMalformedStoreNothingPending) {
    struct Case {
        const char* name;
        nlohmann::json answer;
        std::optional<std::string> pending;
    };
    // A status-0 answer stores nothing even when it has ids. Of the texts, only "13" is a clean
    // decimal; those with letters, a trailing space, a hex prefix or a fraction are dropped. Ids
    // beyond 2^31, as text or as a number, are kept whole.
    const Case cases[] = {
        {"a failed status with ids", {{"status", 0}, {"data", {5, "6"}}}, std::nullopt},
        {"texts with trailing junk", {{"status", 1}, {"data", {"12abc", "13", "14 ", "0x15", "16.5"}}}, "13"},
        {"ids past 2^31", {{"status", 1}, {"data", {"3000000000", 4000000000LL}}}, "3000000000,4000000000"},
    };
    const std::string idsPath = std::string("/") + NoticeManager::kIdsPath;
    std::string uid = "100";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case signs in a new user (101, 102, then 103), so one case's pending rows are not
        // seen in the next.
        uid = std::to_string(std::stoi(uid) + 1);
        auto user = signIn(uid + "@example.com", uid, "tok-" + uid);
        server.setJsonAnswer(idsPath, c.answer);
        server.hold(std::string("/") + NoticeManager::kEntityPath);  // keeps pending rows pending
        // Asks at once, without the timer.
        poller->fetchNotice();
        // Waits for the id answer to be handled and stored, not for the held drain.
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, idsPath, 1) && !poller->isTakingIds(); },
                              testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)));
        EXPECT_EQ(DBNoticeTable::getTop10PenddingNoticeIDs(*user->socialDatabase()->queue()), c.pending);
        server.clearAnswer(idsPath);
        // Releasing lets the held drain finish before the user logs out.
        server.release(std::string("/") + NoticeManager::kEntityPath);
        settle();
        server.clearLog();
        user->logOut();
    }
}

TEST_F(NoticeManagerTest, TheDrainEndsWhenAnAnswerSettlesNoneOfTheAskedIds) {
    auto user = signIn("ann@example.com", "101", "tok-101");
    // 2^31 + 5, an id that does not fit in 32 bits.
    const long long big = (1LL << 31) + 5;
    server.account().setNoticeIds("101", {1, big});
    server.account().setNoticeEntity(big, shareEntity(big, "big"));
    const std::string entityPath = std::string("/") + NoticeManager::kEntityPath;
    // The contents answer names only an id that was not asked for.
    server.setJsonAnswer(entityPath, {{"status", 1}, {"data", {shareEntity(99, "other")}}});
    poller->reqFetchNotice();
    tick();
    // The answer settled nothing, so the drain does not ask again and posts nothing.
    EXPECT_EQ(server.requestCount(entityPath), 1u) << "no second request for an answer that settled nothing";
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(DBNoticeTable::getTop10PenddingNoticeIDs(*user->socialDatabase()->queue()), "1," + std::to_string(big));
    EXPECT_TRUE(DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue()).empty()) << "the stray notice is not stored";

    // A 64-bit id settles its own row, and the drain stops at the one left.
    server.clearAnswer(entityPath);
    server.clearLog();
    // With the real answer, the batch "1,big" settles big. Id 1 has no entity, so one more request
    // for 1 alone returns nothing and the drain stops.
    tick();
    EXPECT_EQ(server.requestCount(entityPath), 2u) << "the batch, then the one id the answer did not cover";
    EXPECT_EQ(updates, 1);
    auto pulled = DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue());
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0]->noticeID, big);
    EXPECT_EQ(DBNoticeTable::getTop10PenddingNoticeIDs(*user->socialDatabase()->queue()), "1");
}

TEST_F(NoticeManagerTest, NoSecondPullStartsWhileOneIsInFlight) {
    auto user = signIn("ann@example.com", "101", "tok-101");
    // A pending id is stored directly, so pullNotice has work without any id request.
    DBNoticeTable::addNoticeID({1}, *user->socialDatabase()->queue());
    server.account().setNoticeEntity(1, shareEntity(1, "a"));
    const std::string entityPath = std::string("/") + NoticeManager::kEntityPath;
    server.hold(entityPath);
    poller->pullNotice();
    ASSERT_TRUE(server.waitUntilHeld(entityPath, 1));
    // The first drain is held at the server, so this call must send nothing; the 300 ms wait
    // checks that no second request arrives.
    poller->pullNotice();
    EXPECT_FALSE(server.waitUntilHeld(entityPath, 2, std::chrono::milliseconds(300)));
    server.release(entityPath);
    settle();
    EXPECT_EQ(server.requestCount(entityPath), 1u);
    EXPECT_EQ(updates, 1);
}

TEST_F(NoticeManagerTest, ReArmingThePollStopsTheOldTimer) {
    signIn("ann@example.com", "101", "tok-101");
    // Re-arming at 5 s: the first timer would fire at 10 s, the new one at 15 s.
    poller->reqFetchNotice();
    advance(5);
    poller->reqFetchNotice();
    advance(5);
    settle();
    // At 10 s nothing has been asked, so the first timer no longer fires.
    EXPECT_EQ(server.requestCount(std::string("/") + NoticeManager::kIdsPath), 0u) << "the old timer is gone";
    // tick advances to 20 s, past the new timer's 15 s, and exactly one request comes.
    tick();
    EXPECT_EQ(server.requestCount(std::string("/") + NoticeManager::kIdsPath), 1u);
}

// The notices arrive but cannot be written (a full disk, a read-only or
// locked file; here a trigger refuses the update): the drain ends instead of
// asking again for the same pending rows for ever.
TEST_F(NoticeManagerTest, ADrainWhoseWriteFailsEndsAfterOneRequest) {
    auto user = signIn("ann@example.com", "101", "tok-101");
    server.account().setNoticeIds("101", {1, 2});
    server.account().setNoticeEntity(1, shareEntity(1, "a"));
    server.account().setNoticeEntity(2, shareEntity(2, "b"));
    auto queue = user->socialDatabase()->queue();
    // A trigger refuses updates of notice rows, so the pulled notices cannot be stored.
    ASSERT_TRUE(testsupport::refuseChanges(*queue, "BEFORE UPDATE", "notice"));
    poller->reqFetchNotice();
    tick();
    EXPECT_EQ(askedIds(), (std::vector<std::string>{"1,2"}));
    EXPECT_EQ(updates, 0) << "nothing was stored, so nothing is announced";
    EXPECT_FALSE(poller->isPulling());
    EXPECT_EQ(DBNoticeTable::getTop10PenddingNoticeIDs(*queue), "1,2") << "the rows wait for a later tick";
}

// The first round for a user ends once: after its drain, or when its id
// request fails; later rounds and nobody signed in post nothing more.
TEST_F(NoticeManagerTest, TheFirstRoundForAUserSettlesOnceAfterItsDrainOrItsFailure) {
    int settled = 0;
    std::size_t pulledWhenSettled = 0;
    std::shared_ptr<UserManager> user;
    // The observer reads the pulled count at the moment the round settles.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        NoticeManager::kNoticesSettledNotification, [&](const auto&) {
            ++settled;
            pulledWhenSettled = DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue()).size();
        });
    poller->reqFetchNotice();
    tick();
    EXPECT_EQ(settled, 0) << "nobody signed in";

    user = signIn("ann@example.com", "101", "tok-101");
    server.account().setNoticeIds("101", {1, 2});
    server.account().setNoticeEntity(1, shareEntity(1, "a"));
    server.account().setNoticeEntity(2, shareEntity(2, "b"));
    EXPECT_FALSE(poller->hasSettled("101"));
    // This tick is the first round for 101: its ids, then a drain of both.
    tick();
    EXPECT_TRUE(poller->hasSettled("101"));
    EXPECT_EQ(settled, 1);
    EXPECT_EQ(pulledWhenSettled, 2u) << "the round ends after what it listed was fetched";
    // A later round for the same user must post no second settle.
    tick();
    EXPECT_EQ(settled, 1);

    user = signIn("bob@example.com", "102", "tok-102");
    // Bob's first id request is dropped, which ends his round too.
    server.fail(std::string("/") + NoticeManager::kIdsPath, standin::Failure::Drop, 1);
    tick();
    EXPECT_TRUE(poller->hasSettled("102")) << "a failed first request ends the round too";
    // Settled state follows the user signed in: once bob is, 101 no longer reads as settled.
    EXPECT_FALSE(poller->hasSettled("101"));
    EXPECT_EQ(settled, 2);
}

// A round of the user who was signed in when it began ends after another
// user signed in: it settles neither of them. Held at its id answer, the
// other user's round settles meanwhile and stays settled; held at its drain,
// the other user's round (which lists nothing) settles when that drain ends,
// also when the drain's notices cannot be stored.
TEST_F(NoticeManagerTest, ARoundThatEndsAfterAnotherUserSignedInSettlesNobody) {
    int settled = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        NoticeManager::kNoticesSettledNotification, [&](const auto&) { ++settled; });
    // Holds the answers of one path to one user; the other user's pass.
    struct Gate {
        std::string path;
        std::string uid;
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        bool open = false;
        void release() {
            std::lock_guard lock(mutex);
            open = true;
            changed.notify_all();
        }
    };
    struct ReleaseAtEnd {
        std::shared_ptr<Gate> gate;
        // Opens the gate when the case ends, also after a failed ASSERT, so no answer stays
        // blocked.
        ~ReleaseAtEnd() { gate->release(); }
    };
    struct Case {
        const char* heldPath;
        bool otherSettlesWhileHeld;
        bool firstStoreRefused;
    };
    const std::string idsPath = std::string("/") + NoticeManager::kIdsPath;
    const std::string entityPath = std::string("/") + NoticeManager::kEntityPath;
    int round = 0;
    // Held at the id answer, the second user's round settles meanwhile. Held at the drain, it
    // settles only after that drain ends, also when the first user's store is refused.
    for (const Case& c : {Case{NoticeManager::kIdsPath, true, false}, Case{NoticeManager::kEntityPath, false, false},
                          Case{NoticeManager::kEntityPath, false, true}}) {
        SCOPED_TRACE(std::string(c.heldPath) + (c.firstStoreRefused ? ", the first user's store refusing" : ""));
        // Each case uses its own pair of uids: 101/102, 103/104 and 105/106.
        const std::string first = std::to_string(101 + 2 * round);
        const std::string second = std::to_string(102 + 2 * round);
        ++round;
        // A new poller per case means hasSettled starts clear.
        poller = std::make_shared<NoticeManager>();
        settled = 0;
        auto gate = std::make_shared<Gate>();
        gate->path = std::string("/") + c.heldPath;
        gate->uid = first;
        ReleaseAtEnd releaseAtEnd{gate};
        server.setAnswerMutator([gate](const standin::LoggedRequest& request, standin::Answer answer) {
            if (request.path == gate->path && request.formValue("uid") == gate->uid) {
                std::unique_lock lock(gate->mutex);
                gate->holding = true;
                gate->changed.notify_all();
                gate->changed.wait(lock, [&] { return gate->open; });
            }
            return answer;
        });

        auto firstUser = signIn("first" + first + "@example.com", first, "tok-" + first);
        if (c.firstStoreRefused) {
            ASSERT_TRUE(testsupport::refuseChanges(*firstUser->socialDatabase()->queue(), "BEFORE UPDATE", "notice"));
        }
        // round is now 1, 2 or 3 and serves as the case's only notice id.
        server.account().setNoticeIds(first, {round});
        server.account().setNoticeEntity(round, shareEntity(round, "a"));
        poller->fetchNotice();
        ASSERT_TRUE(pumpUntil([&] {
            std::lock_guard lock(gate->mutex);
            return gate->holding;
        }));

        signIn("second" + second + "@example.com", second, "tok-" + second);
        const auto idsBefore = server.requestCount(idsPath);
        poller->fetchNotice();
        // Waits until the second user's id answer is handled or that round has settled.
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, idsPath, idsBefore + 1) ||
                                           poller->hasSettled(second); }));
        EXPECT_EQ(poller->hasSettled(second), c.otherSettlesWhileHeld);

        // Counted before the release, so any contents request for the first user's listing would
        // show in the check below.
        const auto entitiesBefore = server.requestCount(entityPath);
        gate->release();
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, gate->path); }));
        settle();
        EXPECT_TRUE(poller->hasSettled(second)) << "the late round takes nothing from the user signed in";
        EXPECT_FALSE(poller->hasSettled(first));
        EXPECT_EQ(settled, 1);
        EXPECT_EQ(server.requestCount(entityPath), entitiesBefore)
            << "nothing the first user listed is fetched under the second";
        // Unsets the mutator so that later requests pass straight through.
        server.setAnswerMutator(nullptr);
    }
}

// A sign-in asks for the user's notice ids at once; made while a tick's id
// request for the same user is on its way, it sends none of its own: that
// answer is to come. The next tick asks again.
TEST_F(NoticeManagerTest, ASignInDuringATicksRequestSendsNoSecondIdRequest) {
    signIn("ann@example.com", "101", "tok-101");
    const std::string idsPath = std::string("/") + NoticeManager::kIdsPath;
    server.setJsonAnswer(idsPath, {{"status", 1}, {"data", nlohmann::json::array()}});
    // Holding the ids path keeps the tick's request in flight.
    server.hold(idsPath);
    poller->reqFetchNotice();
    advance(NoticeManager::kInterval);
    ASSERT_TRUE(server.waitUntilHeld(idsPath, 1));
    poller->fetchNotice();  // the sign-in's own request
    EXPECT_FALSE(server.waitUntilHeld(idsPath, 2, std::chrono::milliseconds(300)));
    server.release(idsPath);
    settle();
    EXPECT_EQ(server.requestCount(idsPath), 1u);

    // Once the answer has arrived, a fresh fetchNotice sends its own request, and the next tick
    // sends another.
    poller->fetchNotice();  // answered: the next asks
    settle();
    EXPECT_EQ(server.requestCount(idsPath), 2u);
    tick();
    EXPECT_EQ(server.requestCount(idsPath), 3u);
}

// An id answer's ids and each contents answer's rows are one transaction
// on the database's queue: the main thread writes none of them.
TEST_F(NoticeManagerTest, TheAnswersRowsAreKeptWithoutTheMainThreadWriting) {
    auto user = signIn("ann@example.com", "101", "tok-101");
    nlohmann::json ids = nlohmann::json::array();
    for (int id = 1; id <= 15; ++id) {
        ids.push_back(id);
        server.account().setNoticeEntity(id, shareEntity(id, "song " + std::to_string(id)));
    }
    server.account().setNoticeIds("101", ids);
    // Counts the writes made on the main thread so far; the fifteen ids and both batches must add
    // none.
    const auto writes = user->socialDatabase()->queue()->mainThreadWrites();
    poller->reqFetchNotice();
    tick();
    EXPECT_EQ(askedIds(), (std::vector<std::string>{joined(1, 10), joined(11, 15)}));
    EXPECT_EQ(user->socialDatabase()->queue()->mainThreadWrites() - writes, 0u);
    EXPECT_EQ(DBNoticeTable::loadAllPulledNotices(*user->socialDatabase()->queue()).size(), 15u);
    EXPECT_EQ(updates, 2);
}
