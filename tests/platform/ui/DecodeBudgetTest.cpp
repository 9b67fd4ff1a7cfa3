#include "platform/ui/DecodeBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "support/PlatformTest.h"
#include "support/RealTimeBound.h"

using namespace platform;

class DecodeBudgetTest : public testsupport::PlatformTest {};

// While one decode holds the whole budget, another waits for it, gives up
// when nobody wants it any more, and runs once the budget is given back;
// the main thread, which decodes only the program's own pictures, never
// waits for a worker.
TEST_F(DecodeBudgetTest, ADecodeWaitsForTheBudgetUnlessNobodyWantsItOrItIsTheMainThread) {
    ASSERT_TRUE(pumpUntil([] { return decodePixelCounts().held == 0; }));  // none left by another test
    std::optional<DecodeLease> whole;
    std::thread holder([&] { whole = leaseDecodePixels(kMaxPixelsDecodingAtOnce); });
    holder.join();
    ASSERT_TRUE(whole);
    EXPECT_EQ(decodePixelCounts().held, kMaxPixelsDecodingAtOnce);

    std::atomic<int> asked{0};
    std::optional<DecodeLease> unwanted;
    std::thread giveUp([&] { unwanted = leaseDecodePixels(1000, [&] { return ++asked > 3; }); });
    giveUp.join();
    EXPECT_FALSE(unwanted) << "nobody wanted it any more";
    EXPECT_GT(asked.load(), 3);

    {
        // An asset drawn on the main thread; were it to wait, it would give up.
        int askedOnMain = 0;
        const auto onMain = leaseDecodePixels(1000, [&] { return ++askedOnMain > 3; });
        EXPECT_TRUE(onMain) << "the main thread waited for a worker's decode";
    }

    std::atomic<bool> got{false};
    std::thread waiter([&] {
        const auto lease = leaseDecodePixels(1000);
        got = lease.has_value();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got.load()) << "it waits while the budget is held";
    whole.reset();
    waiter.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(decodePixelCounts().held, 0u);
}

// The largest decode there is (a 50 M pixel photo saved progressive holds
// 300 MB of coefficients, many times the budget) is never refused by the
// budget: it waits for the decodes under way and then runs alone, while
// the decodes that come after it wait for it.
TEST_F(DecodeBudgetTest, ADecodeLargerThanTheWholeBudgetRunsAloneOnceTheOthersEnd) {
    ASSERT_TRUE(pumpUntil([] { return decodePixelCounts().held == 0; }));  // none left by another test
    std::optional<DecodeLease> small;
    std::thread([&] { small = leaseDecodePixels(1000); }).join();
    ASSERT_TRUE(small);

    std::atomic<int> asked{0};
    std::atomic<bool> got{false};
    std::optional<DecodeLease> largest;
    std::thread waiter([&] {
        largest = leaseDecodePixels(kMaxBytesOfOneDecode / 4, [&] { return ++asked, false; });
        got = largest.has_value();
    });
    ASSERT_TRUE(pumpUntil([&] { return asked.load() >= 2; }));
    EXPECT_FALSE(got.load()) << "it runs beside another decode";
    small.reset();
    waiter.join();
    ASSERT_TRUE(got.load()) << "the largest decode was refused";
    EXPECT_EQ(decodePixelCounts().held, kMaxPixelsDecodingAtOnce) << "it holds the whole budget";

    std::atomic<int> afterAsked{0};
    std::optional<DecodeLease> after;
    std::thread([&] { after = leaseDecodePixels(1000, [&] { return ++afterAsked > 2; }); }).join();
    EXPECT_FALSE(after) << "a decode after it waited for it, until nobody wanted it";
    largest.reset();
    EXPECT_EQ(decodePixelCounts().held, 0u);
}
