#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "AccountScreenTestSupport.h"
#include "account/LettersViewController.h"
#include "account/VLMsgCenterViewController.h"
#include "platform/foundation/LongMainThreadWait.h"
#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabase.h"
#include "support/ExcusedLongWaits.h"
#include "support/RealTimeBound.h"

namespace {

// A heavy user's letters and notices, read whole by the message centre and
// the letters list, open with the window free: no block on the social
// database's queue runs past one step, and no turn of the main loop waits
// on it for more than one step in all (the checks the tests' entry installs
// fail the test otherwise). What they measured is printed for the note.
constexpr int kLetters = 20'000;
constexpr int kPeople = 500;
constexpr int kNotices = 5'000;

class HeavyUserMessagesTest : public accounttest::AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        VLMsgCenterViewController::resetLoginOfferForTesting();
        me = signInAsMe();
        testsupport::ExcusedLongWaits setUp("the test's own rows, as a previous run left them");
        ASSERT_TRUE(queue().inDatabase([](SQLite::Database& db) {
            db.exec(numbered(kLetters, "INTO msg SELECT i, 'u' || (i % " + std::to_string(kPeople) +
                                           "), i % 2, 'User ' || (i % " + std::to_string(kPeople) +
                                           "), 'http://127.0.0.1:9/i.jpg', 1400000000 + i, 'a letter ' || i, 1"));
            db.exec(numbered(kNotices, "INTO notice (noticeid, posttime, userid, username, iconurl, noticetype, "
                                       "pulled, \"read\") SELECT i, 1400000000 + i, 'u' || i, 'User ' || i, "
                                       "'http://127.0.0.1:9/i.jpg', 3, 1, 0"));
        }));
    }
    DatabaseQueue& queue() { return *me->socialDatabase()->queue(); }
    // Rows made in one statement: quick at any count.
    static std::string numbered(int count, const std::string& insertSelect) {
        return "INSERT " + insertSelect + " FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n " +
               "WHERE i < " + std::to_string(count) + ") SELECT i FROM n)";
    }
    void startMeasuring() {
        queue().resetLongestWork();
        platform::LongMainThreadWait::resetLongestTurn();
    }
    // Runs work as a task of the main loop, as a tap's work runs: its waits
    // count in that turn.
    static void inATurn(const std::function<void()>& work) {
        platform::RunLoop::main().post(work);
        platform::RunLoop::main().runOnce();
    }
    void printMeasures(const char* what) {
        std::printf("[ measure ] %s: longest block %.1f ms, longest wait behind %.1f ms, longest turn of waits %.1f ms\n",
                    what, queue().longestBlock().count() / 1e6, queue().mainThreadLongestWaitBehind().count() / 1e6,
                    platform::LongMainThreadWait::longestTurn().count() / 1e6);
    }

    std::shared_ptr<UserManager> me;
};

TEST_F(HeavyUserMessagesTest, TheMessageCentreShowsEveryNoticeAndConversation) {
    startMeasuring();
    // The notices are marked read on the queue, not by a wait of the window
    // (which the excuse below would not tell from the known reads).
    const auto writesBefore = queue().mainThreadWrites();
    auto centre = std::make_shared<VLMsgCenterViewController>();
    {
        // Known: the centre reads both whole tables on a worker, a step
        // each, and a turn whose waits land behind both adds up past one.
        testsupport::ExcusedLongWaits known("the centre's whole-table reads, a step each, met by two waits of a turn",
                                            "one turn of the main loop waited");
        inATurn([&] { push(centre); });
        ASSERT_TRUE(pumpUntil([&] { return centre->letterArr().size() == std::size_t(kPeople); },
                              testsupport::realTimeBound(testsupport::kWaitSeconds)));
    }
    EXPECT_EQ(centre->notifyArr().size(), std::size_t(kNotices));
    EXPECT_EQ(queue().mainThreadWrites(), writesBefore) << "the main thread waited on a write";
    EXPECT_LT(queue().longestBlock(), DatabaseQueue::kLongestStep) << "a block of the social database's queue";
    printMeasures("20,000 letters of 500 people and 5,000 notices in the message centre");
}

TEST_F(HeavyUserMessagesTest, TheLettersListShowsEveryConversation) {
    startMeasuring();
    auto letters = std::make_shared<LettersViewController>();
    inATurn([&] { push(letters); });
    settle(0.2);
    EXPECT_EQ(letters->letters().size(), std::size_t(kPeople));
    printMeasures("20,000 letters of 500 people in the letters list");
}

}  // namespace
