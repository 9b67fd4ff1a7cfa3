#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "recognition/HttpWrapper.h"
#include "recognition/HttpZorvekWorker.h"
#include "SessionTestSupport.h"
#include "support/RealTimeBound.h"

using namespace sessiontest;
using standin::RecognitionService;
using Fault = RecognitionService::Fault;

namespace {

class HttpZorvekSessionFaultTest : public SessionTest {
protected:
    // Runs the blocking stop on its own thread, so the test can move the clock.
    std::future<void> stopInBackground(HttpZorvekClient& client) {
        return std::async(std::launch::async, [&client] { client.stopRecognize(); });
    }
    static bool finishes(std::future<void>& stop, double realSeconds = testsupport::realTimeBound(10)) {
        return stop.wait_for(std::chrono::duration<double>(realSeconds)) == std::future_status::ready;
    }
    static int errorCode(const nlohmann::json& answer) {
        if (!answer.is_array() || answer.empty() || !answer[0].is_object()) return 0;
        return answer[0].value("errorcode", 0);
    }
};

// However the first start fails, the second goes to the alternate address,
// and so does everything after it, the long-poll included.
TEST_F(HttpZorvekSessionFaultTest, FailedStartMovesTheSessionToTheAlternateAddress) {
    enum class How { ServerError, EmptyBody, Dropped, TimedOut };
    for (How how : {How::ServerError, How::EmptyBody, How::Dropped, How::TimedOut}) {
        server = std::make_unique<standin::StandinServer>();
        alternate = std::make_unique<standin::StandinServer>();
        RecognitionService::Script script;
        script.songs = nlohmann::json::array({song("Alt")});
        alternate->recognition().setScript(script);
        if (how == How::ServerError) service().fault("start", Fault::ServerError);
        if (how == How::EmptyBody) service().fault("start", Fault::EmptyBody);
        if (how == How::Dropped) server->fail(RecognitionService::kSearchPath, standin::Failure::Drop, 1);
        if (how == How::TimedOut) service().fault("start", Fault::Hold);

        auto client = makeClient();
        client->startRecognize(true);
        feed(*client, 16000, 8000);
        if (how == How::TimedOut) {
            ASSERT_TRUE(server->waitForRequests(RecognitionService::kSearchPath, 1));
            advance(3);  // the start's time-out
        }
        auto stop = stopInBackground(*client);
        ASSERT_TRUE(finishes(stop)) << int(how);
        service().releaseHeld();
        EXPECT_EQ(parse(client->getResult()), script.songs) << int(how);

        EXPECT_EQ(server->requestCount(RecognitionService::kSearchPath), 1u) << int(how);
        EXPECT_EQ(server->requestCount(RecognitionService::kResultPath), 0u) << int(how);
        auto sessions = alternate->recognition().sessions();
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions[0].commands.front().cmd, "start");
        EXPECT_EQ(sessions[0].commands.back().cmd, "stop");
        // The stop may answer before the long-poll goes out; if it goes out, it
        // goes to the alternate address (the primary saw none, above).
        EXPECT_LE(sessions[0].resultRequests, 1u);
    }
}

TEST_F(HttpZorvekSessionFaultTest, CommandFailingFourTimesEndsWithConnectServerFailed) {
    service().fault("stop", Fault::ServerError, 4);
    auto client = stoppedSession();
    auto answer = parse(client->getResult());
    EXPECT_EQ(errorCode(answer), HttpZorvekWorker::kErrorConnect);
    EXPECT_EQ(answer[0].value("error", ""), "connect server failed");
    EXPECT_EQ(service().arrivals("stop"), 4u);
}

TEST_F(HttpZorvekSessionFaultTest, ThreeFailuresAreRetriedWithIdenticalFields) {
    service().fault("resume", Fault::EmptyBody, 3);
    auto client = stoppedSession();
    EXPECT_EQ(parse(client->getResult()), nlohmann::json::array());
    std::vector<standin::LoggedRequest> resumes;
    for (const auto& request : server->requestsTo(RecognitionService::kSearchPath))
        if (request.part("sample")) resumes.push_back(request);
    ASSERT_EQ(resumes.size(), 4u);
    for (const auto& again : resumes) EXPECT_EQ(again.form, resumes[0].form);
    EXPECT_EQ(service().sessions().at(0).resumes, 1u);
}

// A resume the service took but answered too late is sent again with the
// same request_id; the service keeps its audio once.
TEST_F(HttpZorvekSessionFaultTest, LateAnsweredResumeIsSentAgainAndKeptOnce) {
    service().fault("resume", Fault::Hold);
    auto client = makeClient();
    client->startRecognize(true);
    feed(*client, 16000, 0);
    ASSERT_TRUE(server->waitForRequests(RecognitionService::kSearchPath, 2));
    advance(5);  // the resume's time-out: sent again, answered at once
    ASSERT_TRUE(pumpUntil([&] { return service().arrivals("resume") == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return !service().sessions().empty() && service().sessions()[0].resumes == 1; }));
    service().releaseHeld();  // the first sending is handled now
    ASSERT_TRUE(pumpUntil([&] { return service().sessions()[0].resends == 1; }));
    client->stopRecognize();
    ASSERT_TRUE(client->getResult());
    auto session = service().sessions().at(0);
    EXPECT_EQ(session.resumes, 1u);
    EXPECT_EQ(session.pcm.size(), 16000u);
}

TEST_F(HttpZorvekSessionFaultTest, DeadServiceStillLetsTheStopReturn) {
    auto client = std::make_unique<HttpZorvekClient>("key", 10, deadAddress(), settings(deadAddress()));
    client->startRecognize(true);
    feed(*client, 16000, 0);
    client->stopRecognize();
    EXPECT_EQ(errorCode(parse(client->getResult())), HttpZorvekWorker::kErrorConnect);
}

TEST_F(HttpZorvekSessionFaultTest, StopsByItselfAfterThirteenSeconds) {
    RecognitionService::Script script;
    script.songs = nlohmann::json::array({song("Late")});
    service().setScript(script);
    auto client = makeClient();
    client->startRecognize(true);
    feed(*client, 16000, 4000);  // the live audio stays in the batch
    ASSERT_TRUE(server->waitForRequests(RecognitionService::kSearchPath, 2));
    advance(12);
    ASSERT_FALSE(pumpUntil([&] { return service().arrivals("stop") > 0; }, 0.3));
    advance(1);
    ASSERT_TRUE(pumpUntil([&] { return client->doRecognize(nullptr, 0, false); }));
    client->stopRecognize();
    EXPECT_EQ(parse(client->getResult()), script.songs);
    auto session = service().sessions().at(0);
    EXPECT_EQ(session.resumes, 1u) << "the batch is not sent by the automatic stop";
    EXPECT_EQ(session.commands.back().fields.at("do_stop"), "1");
}

TEST_F(HttpZorvekSessionFaultTest, TimesOutAfterThirtySeconds) {
    service().fault("stop", Fault::Hold, 10);
    auto client = makeClient();
    client->startRecognize(true);
    feed(*client, 16000, 0);
    ASSERT_TRUE(server->waitForRequests(RecognitionService::kSearchPath, 2));
    advance(13);  // the automatic stop goes out and hangs
    ASSERT_TRUE(pumpUntil([&] { return service().arrivals("stop") == 1; }));
    advance(10);  // its time-out; sent again at once
    ASSERT_TRUE(pumpUntil([&] { return service().arrivals("stop") == 2; }));
    auto stop = stopInBackground(*client);
    advance(7);
    EXPECT_FALSE(finishes(stop, 0.3)) << "29 seconds: still waiting";
    advance(3);  // the second stop times out past 30 seconds
    ASSERT_TRUE(finishes(stop));
    auto answer = parse(client->getResult());
    EXPECT_EQ(errorCode(answer), HttpZorvekWorker::kErrorTimeOut);
    EXPECT_EQ(answer[0].value("error", ""), "Search time out");
    service().releaseHeld();
}

// A session is over at 30 whole seconds, not one second later: a stop sent at
// 10 seconds times out at 20 and at 30, and at 30 the session ends instead
// of sending it a third time.
TEST_F(HttpZorvekSessionFaultTest, TheSessionEndsAtExactlyThirtySeconds) {
    service().fault("stop", Fault::Hold, 10);
    auto client = makeClient();
    client->startRecognize(true);
    feed(*client, 16000, 0);
    ASSERT_TRUE(server->waitForRequests(RecognitionService::kSearchPath, 2));
    advance(10);
    auto stop = stopInBackground(*client);
    ASSERT_TRUE(pumpUntil([&] { return service().arrivals("stop") == 1; }));
    advance(10);
    ASSERT_TRUE(pumpUntil([&] { return service().arrivals("stop") == 2; }));
    advance(9);
    EXPECT_FALSE(finishes(stop, 0.3)) << "29 seconds: still waiting";
    advance(1);
    const bool endedAtThirty = finishes(stop);
    if (!endedAtThirty) {
        advance(20);  // let a session that missed its end finish, so the test ends
        finishes(stop);
    }
    service().releaseHeld();
    ASSERT_TRUE(endedAtThirty);
    EXPECT_EQ(errorCode(parse(client->getResult())), HttpZorvekWorker::kErrorTimeOut);
    EXPECT_EQ(service().arrivals("stop"), 2u);
}

// Answers that end the session with a text of their own or of the client's.
TEST_F(HttpZorvekSessionFaultTest, OddAnswersEndTheSession) {
    struct Case {
        const char* cmd;
        std::string body;
        std::optional<int> code;  // client-made error, else the body itself is the answer
    };
    const Case cases[] = {
        {"start", R"({"sid":"object"})", std::nullopt},
        {"start", "[]", std::nullopt},
        {"start", "not json", HttpZorvekWorker::kErrorDataFormat},
        {"resume", R"([{"status":"resume","retry":"perhaps"}])", HttpZorvekWorker::kErrorRetryFlag},
        {"resume", R"([{"status":"resume","error":"busy"}])", std::nullopt},
        {"resume", R"([{"name":"Plain song list"}])", std::nullopt},
    };
    for (const auto& c : cases) {
        server = std::make_unique<standin::StandinServer>();
        service().fault(c.cmd, Fault::Body, 1, c.body);
        // Without a session id the long-poll would be refused; keep it quiet.
        service().fault("result", Fault::Hold);
        auto client = stoppedSession();
        auto answer = client->getResult();
        if (c.code)
            EXPECT_EQ(errorCode(parse(answer)), *c.code) << c.body;
        else
            EXPECT_EQ(answer, c.body);
        service().releaseHeld();
    }
}

// An answer larger than any the service gives is cut off, not read to its
// end, and ends the session as an unreadable answer however well-formed it
// is: not a server that cannot be reached, nor asked again (it would say
// the same).
TEST_F(HttpZorvekSessionFaultTest, OversizedAnswerIsRefusedAsUnreadable) {
    const std::string songs = R"([{"name":"Plain song list"}])";
    const std::string oversized = songs + std::string(HttpWrapper::kMaxRecognitionAnswerBytes, ' ');
    service().fault("stop", Fault::Body, 4, oversized);
    auto client = stoppedSession();
    auto answer = parse(client->getResult());
    EXPECT_EQ(errorCode(answer), HttpZorvekWorker::kErrorUnreadable);
    EXPECT_EQ(service().arrivals("stop"), 1u);
}

// Only an "error" object ends the session: a resume answer whose text merely
// holds the word (a song title, say) lets the session go on to its answer.
TEST_F(HttpZorvekSessionFaultTest, AResumeAnswerThatOnlyMentionsErrorGoesOn) {
    RecognitionService::Script script;
    script.songs = nlohmann::json::array({song("Terror Harbour")});
    service().setScript(script);
    // A resume answer asking for the same audio again, in a text that holds the word.
    service().fault("resume", Fault::Body, 1, R"([{"status":"resume","retry":true,"tip":"Terror Harbour"}])");
    auto client = stoppedSession();
    EXPECT_EQ(parse(client->getResult()), script.songs);
}

TEST_F(HttpZorvekSessionFaultTest, CancelEndsAtOnceWithoutAnswer) {
    service().fault("resume", Fault::Hold);
    auto client = makeClient();
    client->startRecognize(true);
    feed(*client, 16000, 0);
    ASSERT_TRUE(server->waitForRequests(RecognitionService::kSearchPath, 2));
    auto worker = client->worker();
    client->cancelRecognize();
    EXPECT_FALSE(client->isRecing());
    EXPECT_EQ(client->getResult(), std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return !worker->isRunning() && worker.use_count() == 1; }));
    EXPECT_EQ(worker->getResult(), std::nullopt);
    EXPECT_FALSE(client->doRecognize("xx", 2, false));
    service().releaseHeld();
}

TEST_F(HttpZorvekSessionFaultTest, ClientBeforeStartAndAfterTheEnd) {
    auto client = makeClient();
    EXPECT_FALSE(client->doRecognize("abcd", 4, false)) << "not started";
    client->stopRecognize();  // not started: returns at once
    service().fault("start", Fault::Body, 1, RecognitionService::errorBody(7, "refused"));
    client->startRecognize(true);
    ASSERT_TRUE(pumpUntil([&] { return client->doRecognize(nullptr, 0, false); }));
    EXPECT_TRUE(client->doRecognize("abcd", 4, false)) << "ended: the caller can stop feeding";
    client->stopRecognize();
    EXPECT_EQ(client->getResult(), RecognitionService::errorBody(7, "refused"));
    EXPECT_EQ(service().arrivals("stop"), 0u) << "commands after the end are dropped";
}

TEST_F(HttpZorvekSessionFaultTest, ErrorAnswerTextShape) {
    auto answer = nlohmann::json::parse(HttpZorvekWorker::getJsonString("Search time out", 30002));
    ASSERT_TRUE(answer.is_array());
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0]["error"], "Search time out");
    EXPECT_EQ(answer[0]["errorcode"], 30002);
    EXPECT_NE(HttpZorvekWorker::getJsonString("x", 1).find('\n'), std::string::npos) << "pretty-printed";
}

}  // namespace
