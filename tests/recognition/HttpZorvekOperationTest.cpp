#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "recognition/HttpWrapper.h"
#include "recognition/HttpZorvekOperation.h"
#include "standin/StandinServer.h"
#include "support/PlatformTest.h"
#include "support/RealTimeBound.h"

namespace {

// Captures deliveries: calls counts them, so a second call shows up. body and status start at
// nullopt and -1, so a delivery that never came is visible.
struct Delivery {
    std::atomic<int> calls{0};
    std::optional<std::string> body;
    int status = -1;
    HttpZorvekOperation::CompleteBlock block() {
        return [this](std::optional<std::string> b, int s) {
            ++calls;
            body = std::move(b);
            status = s;
        };
    }
};

class HttpZorvekOperationTest : public testsupport::PlatformTest {
protected:
    standin::StandinServer server;
};

TEST_F(HttpZorvekOperationTest, DeliversBodyAndStatusOnce) {
    server.setAnswer("/answer", standin::Answer::text("gone", "text/plain", 404));
    Delivery delivery;
    HttpZorvekOperation operation(HttpWrapper::doGet(server.url("answer"), 5), delivery.block());
    operation.start();
    operation.waitUntilFinished();
    EXPECT_TRUE(operation.isFinished());
    EXPECT_FALSE(operation.isExecuting());
    EXPECT_EQ(delivery.calls, 1);
    EXPECT_EQ(delivery.body, "gone");
    EXPECT_EQ(delivery.status, 404);
    EXPECT_EQ(operation.statusCode(), 404);
    // A cancel after the end changes nothing, so the count must stay at one.
    operation.cancel();  // after the end: nothing happens
    EXPECT_EQ(delivery.calls, 1);
}

TEST_F(HttpZorvekOperationTest, FailuresDeliverNothingButNilAndZero) {
    struct Case {
        const char* what;
        bool timeOut;
    };
    // A refused connection and a time-out must deliver the same thing: a nullopt body with status
    // 0, never an HTTP status.
    for (const auto& c : {Case{"connection refused", false}, Case{"time-out on the clock", true}}) {
        if (c.timeOut) server.hold("/slow");
        std::string url = c.timeOut ? server.url("slow") : "http://127.0.0.1:1/x";
        Delivery delivery;
        HttpZorvekOperation operation(HttpWrapper::doGet(url, 5), delivery.block());
        // start runs on its own thread because, on the held path, it only ends once the test clock
        // passes the time-out.
        auto running = std::async(std::launch::async, [&] { operation.start(); });
        if (c.timeOut) {
            ASSERT_TRUE(server.waitUntilHeld("/slow"));
            // Moves the test clock past the request's 5-second timeout, which ends the held
            // request as a failure.
            advance(5);
        }
        ASSERT_EQ(running.wait_for(testsupport::realTimeBound(std::chrono::seconds(10))), std::future_status::ready)
            << c.what;
        EXPECT_EQ(delivery.calls, 1) << c.what;
        EXPECT_EQ(delivery.body, std::nullopt) << c.what;
        EXPECT_EQ(delivery.status, 0) << c.what;
        // Lets the held request go before the next case builds its own.
        server.release("/slow");
    }
}

TEST_F(HttpZorvekOperationTest, CancelledBeforeStartSendsNothing) {
    Delivery delivery;
    HttpZorvekOperation operation(HttpWrapper::doGet(server.url("never"), 5), delivery.block());
    // Cancelling first marks the operation finished, and the later start sends nothing; the
    // server's zero request count proves no request reached it.
    operation.cancel();
    operation.start();
    EXPECT_TRUE(operation.isFinished());
    EXPECT_EQ(delivery.calls, 0);
    EXPECT_EQ(server.requestCount("/never"), 0u);
}

TEST_F(HttpZorvekOperationTest, CancelFromAnotherThreadReturnsPromptlyWithoutCallingTheBlock) {
    server.hold("/held");
    Delivery delivery;
    // The clock is never moved in this test, so only cancel can end the held request.
    HttpZorvekOperation operation(HttpWrapper::doGet(server.url("held"), 0), delivery.block());
    auto running = std::async(std::launch::async, [&] { operation.start(); });
    ASSERT_TRUE(server.waitUntilHeld("/held"));
    EXPECT_TRUE(operation.isExecuting());
    operation.cancel();
    // The bound, scaled by realTimeBound, limits how long cancel may take to release start, and
    // the block must stay uncalled.
    ASSERT_EQ(running.wait_for(testsupport::realTimeBound(std::chrono::seconds(2))), std::future_status::ready);
    EXPECT_TRUE(operation.isFinished());
    EXPECT_EQ(delivery.calls, 0);
    server.release("/held");
}

}  // namespace
