/*
 * Drives the HTTP recognition client against a scripted RecognitionService and checks what reaches
 * it, using the sessions and requests the service logs. The checks cover command numbering and
 * fields, whole 320-byte frames carried in order, batching, retries, every route an answer can
 * take, error passthrough, percent-encoding and key rejection. Each fixture test first sets the
 * script or keys, then makes a client, starts it, feeds audio, stops it and reads getResult().
 * SessionAnswer's first-offer-wins rule is also tested on its own, without a service.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "recognition/HttpZorvekWorker.h"
#include "SessionTestSupport.h"
#include "recognition/SessionAnswer.h"

using namespace sessiontest;
using standin::RecognitionService;

namespace {

using Session = standin::RecognitionSession;

class HttpZorvekSessionTest : public SessionTest {};

TEST_F(HttpZorvekSessionTest, WholeSessionCarriesEveryFrameInOrderAndReturnsTheSongs) {
    RecognitionService::Script script;
    script.songs = nlohmann::json::array({song("One"), song("Two")});
    service().setScript(script);

    auto client = makeClient();
    client->startRecognize(true);
    const std::size_t live = 40000;  // 2.5 s in 1000-byte chunks
    feed(*client, kPreRollBytes, live);
    client->stopRecognize();
    EXPECT_FALSE(client->isRecing());
    EXPECT_EQ(parse(client->getResult()), script.songs);
    // A second getResult() after the answer has been read gives nothing.
    EXPECT_EQ(client->getResult(), std::nullopt) << "the worker is dropped with the answer";

    auto sessions = service().sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const Session& session = sessions[0];
    EXPECT_TRUE(service().rejections().empty());
    // The start asks for compress quality 10, and a clean run needs no resend.
    EXPECT_EQ(session.compressQuality, "10");
    EXPECT_EQ(session.resends, 0u);

    // Commands counted 0, 1, 2 ... with nothing skipped or repeated.
    for (std::size_t i = 0; i < session.commands.size(); ++i)
        EXPECT_EQ(session.commands[i].requestId, static_cast<int>(i));
    EXPECT_EQ(session.commands.front().cmd, "start");
    EXPECT_EQ(session.commands.back().cmd, "stop");

    // Every whole frame arrived once: the part frame left at the end is never sent.
    const std::size_t total = kPreRollBytes + live;
    // Only whole 320-byte frames are sent: a total of 36000 bytes would give 112 frames, so 35840
    // bytes arrive and the last 160 are held back.
    EXPECT_EQ(session.pcm.size(), total / 320 * 320);
    // Samples are 16-bit, so the byte count is halved, and only segments that fit completely are
    // checked.
    for (std::size_t segment = 0; (segment + 1) * kSegmentSamples <= session.pcm.size() / 2; ++segment) {
        // Leaving 400 samples out at each end keeps the measurement away from the edges between
        // quiet and loud segments.
        double level = rms(session.pcm, segment * kSegmentSamples + 400, (segment + 1) * kSegmentSamples - 400);
        // The fed audio alternates quiet and loud segments, so any frame that was reordered, lost
        // or doubled would break this pattern.
        if (segment % 2)
            EXPECT_GT(level, 2000) << "segment " << segment;
        else
            EXPECT_LT(level, 500) << "segment " << segment;
    }
}

TEST_F(HttpZorvekSessionTest, FieldsOnTheWirePerCommand) {
    auto client = makeClient();
    client->startRecognize(true);
    // Header, one second that fills one batch exactly, then a quarter second
    // left in the batch for the stop to send.
    feed(*client, 16000, 20000);
    client->stopRecognize();
    ASSERT_TRUE(client->getResult());

    auto session = service().sessions().at(0);
    const std::set<std::string> common = {"cmd", "request_id", "vkey", "call_id", "call_sig", "do_stop"};
    auto keys = [](const standin::RecognitionCommand& command) {
        std::set<std::string> names;
        for (const auto& [name, value] : command.fields) names.insert(name);
        return names;
    };
    auto with = [&common](std::set<std::string> extra) {
        extra.insert(common.begin(), common.end());
        return extra;
    };
    // The test needs at least start, header, one full batch and stop.
    ASSERT_GE(session.commands.size(), 4u);
    const auto& start = session.commands[0];
    EXPECT_EQ(keys(start), with({"compress_quality", "appkey", "compress_type", "signature"}));
    EXPECT_EQ(start.fields.at("do_stop"), "0");
    EXPECT_EQ(start.fields.at("request_id"), "0");

    const auto& header = session.commands[1];
    EXPECT_EQ(keys(header), with({"compress_type", "sample_bytes", "sid"}));
    // The declared sample_bytes must match the size of the audio actually attached.
    EXPECT_EQ(header.fields.at("sample_bytes"), std::to_string(header.sampleBytes));
    EXPECT_EQ(header.fields.at("sid"), session.sid);

    const auto& stop = session.commands.back();
    // This is the command sent just before the stop.
    const auto& last = session.commands[session.commands.size() - 2];
    EXPECT_EQ(keys(stop), with({"sid"}));
    EXPECT_EQ(stop.fields.at("do_stop"), "1");
    EXPECT_EQ(last.cmd, "resume");
    EXPECT_EQ(keys(last), with({"compress_type", "sid"})) << "the last batch carries no sample_bytes";
    EXPECT_EQ(last.fields.at("do_stop"), "1");
    // Every batch between the header and the final resume carries at least one full batch of
    // audio.
    for (std::size_t i = 2; i + 2 < session.commands.size(); ++i)
        EXPECT_GE(session.commands[i].sampleBytes, HttpZorvekWorker::kBatchBytes);
}

TEST_F(HttpZorvekSessionTest, StopWithAnEmptyBatchSendsNoResume) {
    // With no more audio than the header, the empty batch left at the stop adds nothing: only
    // start, one resume and stop are sent.
    auto client = stoppedSession();
    auto session = service().sessions().at(0);
    ASSERT_EQ(session.commands.size(), 3u);
    EXPECT_EQ(session.commands[1].cmd, "resume");
    EXPECT_EQ(session.commands[2].cmd, "stop");
}

TEST_F(HttpZorvekSessionTest, RetryAnswerSendsTheSameFieldsAgain) {
    RecognitionService::Script script;
    // The script makes the service answer with retries, and the client must repeat the same resume
    // each time.
    script.retries = {{1, 2}};
    service().setScript(script);
    auto client = stoppedSession();
    ASSERT_TRUE(client->getResult());

    std::vector<standin::LoggedRequest> resumes;
    // Only resumes carry a "sample" part, so this keeps the resumes and drops start, stop and
    // long-polls.
    for (const auto& request : server->requestsTo(RecognitionService::kSearchPath))
        if (request.part("sample")) resumes.push_back(request);
    ASSERT_EQ(resumes.size(), 3u);
    for (const char* field : {"request_id", "call_id", "call_sig", "sid", "sample_bytes"}) {
        EXPECT_EQ(resumes[1].formValue(field), resumes[0].formValue(field)) << field;
        EXPECT_EQ(resumes[2].formValue(field), resumes[0].formValue(field)) << field;
    }
    // The retried request repeats the same audio bytes as well as the same fields.
    EXPECT_EQ(resumes[2].part("sample")->data, resumes[0].part("sample")->data);
    auto session = service().sessions().at(0);
    EXPECT_EQ(session.retriesAnswered, 2u);
    // Two retries were answered, yet the service counts them as one logical resume.
    EXPECT_EQ(session.resumes, 1u);
}

// How the answer reaches the client: at the stop, on a resume, or through the
// long-poll while audio is still being sent.
TEST_F(HttpZorvekSessionTest, AnswerArrivesByEveryRoute) {
    // at chooses where the service answers, resumeNumber chooses which resume (or long-poll)
    // carries the answer, and stopSent says whether the client should still send a stop.
    struct Case {
        RecognitionService::AnswerAt at;
        int resumeNumber;
        bool stopSent;
    };
    const Case cases[] = {
        {RecognitionService::AnswerAt::Stop, 0, true},
        {RecognitionService::AnswerAt::Resume, 2, false},
        {RecognitionService::AnswerAt::LongPoll, 1, false},
    };
    for (const auto& c : cases) {
        // A fresh server for each case resets the service's counters, such as arrivals("stop").
        server = std::make_unique<standin::StandinServer>();
        RecognitionService::Script script;
        script.songs = nlohmann::json::array({song("Found")});
        script.answerAt = c.at;
        script.resumeNumber = c.resumeNumber;
        service().setScript(script);

        auto client = makeClient();
        client->startRecognize(true);
        feed(*client, 16000, 16000);  // the header and one batch: two resumes
        if (!c.stopSent) {
            // Feeding no bytes with the last argument false lets the client poll until it reports
            // that the session has ended.
            ASSERT_TRUE(pumpUntil([&] { return client->doRecognize(nullptr, 0, false); }))
                << "the session ends without a stop, case " << int(c.at);
        }
        client->stopRecognize();
        EXPECT_EQ(parse(client->getResult()), script.songs) << int(c.at);
        // A stop reaches the service only when the answer was not already in hand.
        EXPECT_EQ(service().arrivals("stop") > 0, c.stopSent) << int(c.at);
    }
}

// The demo's service answers one song, then several, in turn.
TEST_F(HttpZorvekSessionTest, SessionsAnswerTheAlternateSongsInTurn) {
    RecognitionService::Script script;
    script.songs = nlohmann::json::array({song("One")});
    script.alternateSongs = nlohmann::json::array({song("First"), song("Second"), song("Third")});
    service().setScript(script);

    std::vector<nlohmann::json> answers;
    for (int i = 0; i < 3; ++i) {
        auto client = stoppedSession(16000, 16000);
        answers.push_back(parse(client->getResult()));
    }
    // The three sessions answer songs, then the alternates, then songs again.
    EXPECT_EQ(answers, (std::vector<nlohmann::json>{script.songs, *script.alternateSongs, script.songs}));
}

TEST_F(HttpZorvekSessionTest, FirstAnswerWinsOverALaterStopAnswer) {
    RecognitionService::Script script;
    script.songs = nlohmann::json::array({song("LongPoll")});
    script.stopSongs = nlohmann::json::array({song("Stop")});
    script.answerAt = RecognitionService::AnswerAt::LongPollAtStop;
    service().setScript(script);
    // Holding the stop lets the long-poll answer first; the later stop answer must not replace it.
    service().fault("stop", RecognitionService::Fault::Hold);

    auto client = stoppedSession();  // the long-poll answers while the stop is held
    service().releaseHeld();
    EXPECT_EQ(parse(client->getResult()), script.songs);
}

// Whichever road brings it (the long-poll, a command's answer, the client's own
// error), the first answer offered stays the session's answer.
TEST(SessionAnswerTest, TheFirstAnswerOfferedWins) {
    using Offers = std::vector<std::optional<std::string>>;
    // taken records, for each offer in turn, whether offer() accepted it.
    struct Case { Offers offers; std::optional<std::string> kept; std::vector<bool> taken; };
    const Case cases[] = {
        {{"long-poll", "stop"}, "long-poll", {true, false}},
        {{"stop", "long-poll"}, "stop", {true, false}},
        {{std::nullopt, "resume", "time out"}, "resume", {false, true, false}},
        {{std::nullopt, std::nullopt}, std::nullopt, {false, false}},
    };
    for (const auto& c : cases) {
        SessionAnswer answer;
        std::vector<bool> taken;
        // An empty offer is never taken and does not block a later real one; after the first real
        // offer, every later one is refused.
        for (const auto& offer : c.offers) taken.push_back(answer.offer(offer));
        EXPECT_EQ(answer.get(), c.kept);
        EXPECT_EQ(taken, c.taken);
    }
}

TEST_F(HttpZorvekSessionTest, ServiceErrorAnswersPassUnchanged) {
    RecognitionService::Script script;
    script.error = std::make_pair(1001, "no result");
    service().setScript(script);
    auto client = stoppedSession();
    // The service's error body is handed on byte for byte, not wrapped in anything.
    EXPECT_EQ(client->getResult(), RecognitionService::errorBody(1001, "no result"));
}

TEST_F(HttpZorvekSessionTest, ResultRequestSendsItsValuesPercentEncoded) {
    // The key holds &, =, space, + and /, all of which must be percent-encoded.
    const std::string appKey = "key&x=1 +/";
    service().setKeys({std::nullopt, std::nullopt, appKey, std::nullopt});
    RecognitionService::Script script;
    script.answerAt = RecognitionService::AnswerAt::LongPoll;
    service().setScript(script);
    auto client = makeClient(appKey);
    client->startRecognize(false);
    // The long-poll goes out once the start is answered; a stop before that
    // would end the run without one.
    ASSERT_TRUE(server->waitForRequests(RecognitionService::kResultPath, 1));
    client->stopRecognize();
    // The script gives no songs, so the answer is an empty array.
    EXPECT_EQ(parse(client->getResult()), nlohmann::json::array());
    auto polls = server->requestsTo(RecognitionService::kResultPath);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].queryValue("appkey"), appKey);
    // Only two query parameters arrive, so the & and = inside the key did not split it into more.
    EXPECT_EQ(polls[0].query.size(), 2u);
    EXPECT_TRUE(service().rejections().empty());
}

// What the service refuses, it answers as an error, and the client hands
// that answer on.
TEST_F(HttpZorvekSessionTest, ServiceRefusesRequestsWithWrongKeysOrSignatures) {
    using Keys = RecognitionService::Keys;
    struct Case {
        Keys keys;
        // code is the error the service must answer for that one wrong key.
        int code;
    };
    const Case cases[] = {
        {{std::string("QWERTYUI87654321"), {}, {}, {}}, RecognitionService::kErrorBadKey},
        {{{}, std::string("another-salt-of-thirty-one-char"), {}, {}}, RecognitionService::kErrorBadCallSig},
        {{{}, {}, std::string("someone-else"), {}}, RecognitionService::kErrorBadAppKey},
        {{{}, {}, {}, std::string("com.example.other")}, RecognitionService::kErrorBadBundle},
    };
    for (const auto& c : cases) {
        server = std::make_unique<standin::StandinServer>();
        service().setKeys(c.keys);
        auto client = makeClient();
        client->startRecognize(false);
        client->stopRecognize();
        auto answer = parse(client->getResult());
        ASSERT_TRUE(answer.is_array()) << c.code;
        // A missing errorcode reads as 0 and so fails the comparison.
        EXPECT_EQ(answer[0].value("errorcode", 0), c.code);
        ASSERT_EQ(service().rejections().size(), 1u);
        EXPECT_EQ(service().rejections()[0].first, c.code);
        // A rejected start opens no session.
        EXPECT_TRUE(service().sessions().empty());
    }
}

}  // namespace
