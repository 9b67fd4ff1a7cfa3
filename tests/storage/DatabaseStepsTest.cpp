#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "platform/foundation/LongMainThreadWait.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "storage/DatabaseQueue.h"
#include "storage/DatabaseSteps.h"
#include "storage/ForeignSchema.h"
#include "storage/StorageTest.h"

namespace {

// The main thread waits on a database's queue only for a read the screen
// needs now, and never behind more than one short step of other work: a
// long job is cut into steps, each its own transaction, the next handed
// over from the previous one's end.
class DatabaseStepsTest : public storagetest::StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        queue = DatabaseQueue::open(documents() / "steps.db");
        ASSERT_TRUE(queue->inDatabase([](SQLite::Database& db) { db.exec("CREATE TABLE t (v INTEGER)"); }));
    }
    bool pump(const std::function<bool()>& until) {
        return platform::RunLoop::main().runUntil(until, std::chrono::seconds(120));
    }
    // Runs work as a task of the main loop's next turn, and that turn.
    static void inATurn(const std::function<void()>& work) {
        platform::RunLoop::main().post(work);
        platform::RunLoop::main().runOnce();
    }
    long long rows() {
        long long n = 0;
        queue->inDatabase([&](SQLite::Database& db) { n = db.execAndGet("SELECT count(*) FROM t").getInt64(); });
        return n;
    }
    // Computes on the queue's thread for this much of its CPU time.
    static void compute(std::chrono::nanoseconds howLong) {
        const auto began = ForeignSchema::threadCpuTime();
        volatile long long sum = 0;
        while (ForeignSchema::threadCpuTime() - began < howLong) sum = sum + 1;
    }
    std::shared_ptr<DatabaseQueue> queue;
};

// What the check that fails a test heard (a queue's thread reports its own
// long block).
std::mutex heardMutex;
std::vector<std::string> heard;
void hear(const std::string& what) {
    std::lock_guard guard(heardMutex);
    heard.push_back(what);
}
std::vector<std::string> takeHeard() {
    std::lock_guard guard(heardMutex);
    return std::exchange(heard, {});
}

// Hears the reports instead of failing the test, for as long as it lives.
class Hearing {
public:
    Hearing() : before_(platform::LongMainThreadWait::setReporter(&hear)) { takeHeard(); }
    ~Hearing() { platform::LongMainThreadWait::setReporter(before_); }

private:
    platform::LongMainThreadWait::Reporter before_;
};

// Each wait of the main thread measures the work of the blocks that ran
// ahead of its own; past the longest step it is reported (in the tests, a
// failure of the running test). Its own block's work is not "behind".
TEST_F(DatabaseStepsTest, AMainThreadWaitBehindMoreThanAStepOfOtherWorkIsReported) {
    struct Case {
        const char* what;
        std::chrono::nanoseconds ahead;  // the block handed over without waiting
        std::chrono::nanoseconds own;    // the main thread's own block
        bool reported;
    };
    const auto step = DatabaseQueue::kLongestStep;
    for (const auto& c : {Case{"behind a long block", 2 * step, {}, true},
                          Case{"behind a short step", step / 10, {}, false},
                          Case{"its own long read, nothing ahead", {}, 2 * step, false}}) {
        SCOPED_TRACE(c.what);
        queue->resetLongestWork();
        bool ran = false;
        if (c.ahead.count() > 0)
            DatabaseQueue::inTransactionAsync(
                queue, [ahead = c.ahead](SQLite::Database&, bool&) { compute(ahead); }, [&](bool) { ran = true; });
        else
            ran = true;
        std::vector<std::string> said;
        {
            Hearing hearing;
            queue->inDatabase([own = c.own](SQLite::Database& db) {
                compute(own);
                db.exec("SELECT 1");
            });
            said = takeHeard();
        }
        const bool behind = std::any_of(said.begin(), said.end(), [](const std::string& what) {
            return what.find("behind") != std::string::npos;
        });
        EXPECT_EQ(behind, c.reported);
        EXPECT_EQ(queue->mainThreadLongestWaitBehind() >= c.ahead, true);
        ASSERT_TRUE(pump([&] { return ran; }));
    }
}

// The window is held as long by many short waits in one turn of the main
// loop as by one long wait, and by a long block on a queue it reads whether
// or not a wait met it; a job of short steps read between its steps, or the
// same short waits one a turn, hold it for a step at most.
TEST_F(DatabaseStepsTest, ShortWaitsAddingUpInOneTurnAndALongBlockNoWaitMeetsAreReported) {
    const auto step = DatabaseQueue::kLongestStep;
    auto shortRead = [this, step] {
        queue->inDatabase([step](SQLite::Database& db) {
            compute(step / 10);
            db.exec("SELECT 1");
        });
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* reported;  // a word of the report, or nullptr: none
    };
    const Case cases[] = {
        {"twenty short reads in one task of the loop",
         [&] {
             inATurn([&] {
                 for (int i = 0; i < 20; ++i) shortRead();
             });
         },
         "one turn of the main loop waited"},
        {"the same reads, one a turn",
         [&] {
             for (int i = 0; i < 20; ++i) inATurn(shortRead);
         },
         nullptr},
        {"the same reads made by the test between two turns",
         [&] {
             for (int i = 0; i < 20; ++i) shortRead();
         },
         nullptr},
        {"a long block handed over, met by no wait",
         [&] {
             bool ran = false;
             DatabaseQueue::inTransactionAsync(
                 queue, [step](SQLite::Database&, bool&) { compute(2 * step); }, [&](bool) { ran = true; });
             ASSERT_TRUE(pump([&] { return ran; }));
         },
         "a block on database steps.db"},
        {"a chain of short steps, read between its steps",
         [&] {
             auto steps = std::make_shared<int>(0);
             bool finished = false;
             DatabaseSteps::run(
                 queue,
                 [steps, step](SQLite::Database&, bool&) {
                     compute(step / 5);
                     return ++*steps < 20;
                 },
                 [&](bool) { finished = true; });
             ASSERT_TRUE(pump([&] {
                 rows();
                 return finished;
             }));
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::RunLoop::main().runOnce();
        std::vector<std::string> said;
        {
            Hearing hearing;
            c.act();
            said = takeHeard();
        }
        if (!c.reported) {
            EXPECT_TRUE(said.empty()) << said.front();
            continue;
        }
        if (said.size() != 1u) {
            ADD_FAILURE() << "reported " << said.size() << " times, not once";
            continue;
        }
        EXPECT_NE(said.front().find(c.reported), std::string::npos) << said.front();
    }
}

// What the user's input starts runs in the turn that takes it, as a task
// of the loop does: a tap, a typed character or a deleted one whose handler
// makes many short waits holds the window as one long wait does.
TEST_F(DatabaseStepsTest, ShortWaitsAddingUpInTheHandlingOfInputAreReported) {
    const auto step = DatabaseQueue::kLongestStep;
    auto twentyShortReads = [this, step] {
        for (int i = 0; i < 20; ++i)
            queue->inDatabase([step](SQLite::Database& db) {
                compute(step / 10);
                db.exec("SELECT 1");
            });
    };
    auto window = std::make_shared<platform::Window>();
    window->makeKeyAndVisible();
    platform::TestDriver driver(window);
    auto button = std::make_shared<platform::Button>(platform::Rect(10, 100, 120, 40), "Remove");
    button->addAction(platform::ControlEvent::TouchUpInside,
                      [&](const std::shared_ptr<platform::Control>&) { twentyShortReads(); });
    window->addSubview(button);
    auto field = std::make_shared<platform::TextField>(platform::Rect(10, 200, 300, 40));
    bool readOnChange = false;
    field->addAction(platform::ControlEvent::EditingChanged, [&](const std::shared_ptr<platform::Control>&) {
        if (readOnChange) twentyShortReads();
    });
    window->addSubview(field);
    ASSERT_TRUE(driver.typeText(field, "ab"));
    readOnChange = true;
    struct Case {
        const char* what;
        std::function<platform::DriverResult()> act;
    };
    const Case cases[] = {
        {"a tap", [&] { return driver.tap(button); }},
        {"a typed character", [&] { return driver.typeText("c"); }},
        {"a deleted character", [&] { return driver.deleteBackward(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::RunLoop::main().runOnce();
        std::vector<std::string> said;
        {
            Hearing hearing;
            EXPECT_TRUE(c.act().ok);
            platform::RunLoop::main().runOnce();
            said = takeHeard();
        }
        ASSERT_EQ(said.size(), 1u) << "reported " << said.size() << " times, not once";
        EXPECT_NE(said.front().find("one turn of the main loop waited"), std::string::npos) << said.front();
    }
}

// Only a queue the main thread reads is bounded: one only workers use may
// run long blocks, until the main thread first waits on it.
TEST_F(DatabaseStepsTest, ALongBlockOnAQueueOnlyWorkersUseIsReportedOnlyOnceTheMainThreadReadsIt) {
    Hearing hearing;
    auto workers = DatabaseQueue::open(documents() / "workers.db");
    std::thread worker([&] {
        workers->inDatabase([](SQLite::Database&) { compute(2 * DatabaseQueue::kLongestStep); });
    });
    worker.join();
    EXPECT_TRUE(takeHeard().empty());
    workers->inDatabase([](SQLite::Database& db) { db.exec("SELECT 1"); });
    const auto said = takeHeard();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said.front().find("a block on database workers.db"), std::string::npos) << said.front();
}

// A job of steps: each step its own transaction, the next one handed over
// from the previous one's end, until a step says nothing is left; a step
// refused ends the job there, what was committed before it kept.
TEST_F(DatabaseStepsTest, AJobRunsStepByStepAndARefusedStepEndsItKeepingWhatWasCommitted) {
    struct Case {
        const char* what;
        int refusedStep;  // 0: none
        long long rowsKept;
        bool finished;
    };
    for (const auto& c : {Case{"every step committed", 0, 5, true}, Case{"the third refused", 3, 2, false}}) {
        SCOPED_TRACE(c.what);
        queue->inDatabase([](SQLite::Database& db) { db.exec("DELETE FROM t"); });
        auto steps = std::make_shared<int>(0);
        std::optional<bool> finished;
        DatabaseSteps::run(
            queue,
            [steps, refused = c.refusedStep](SQLite::Database& db, bool& rollback) {
                ++*steps;
                db.exec("INSERT INTO t VALUES (" + std::to_string(*steps) + ")");
                if (*steps == refused) rollback = true;
                return *steps < 5;
            },
            [&](bool done) { finished = done; });
        ASSERT_TRUE(pump([&] { return finished.has_value(); }));
        EXPECT_EQ(*finished, c.finished);
        EXPECT_EQ(rows(), c.rowsKept);
    }
}

// A read the main thread makes while a long job runs waits behind one of
// its steps at most, however long the whole job.
TEST_F(DatabaseStepsTest, AReadMadeWhileALongJobRunsWaitsForOneStepAtMost) {
    constexpr int kSteps = 40;
    const auto share = DatabaseQueue::kLongestStep / 5;
    auto steps = std::make_shared<int>(0);
    bool finished = false;
    DatabaseSteps::run(
        queue,
        [steps, share](SQLite::Database& db, bool&) {
            compute(share);
            db.exec("INSERT INTO t VALUES (1)");
            return ++*steps < kSteps;
        },
        [&](bool) { finished = true; });
    queue->resetLongestWork();
    int reads = 0;
    ASSERT_TRUE(pump([&] {
        ++reads;
        rows();
        return finished;
    }));
    EXPECT_EQ(rows(), kSteps);
    EXPECT_GT(reads, 1);
    // One step (its share, its insert and commit), counted whole when it
    // was running as the read was asked.
    EXPECT_LT(queue->mainThreadLongestWaitBehind(), queue->longestBlock() * 3 / 2)
        << "a read waited behind more than one step";
}

}  // namespace
