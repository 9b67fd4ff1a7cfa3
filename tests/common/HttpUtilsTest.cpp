/*
 * Drives HttpUtils requests against a local StandinServer that can fail, hold or route each path
 * and logs what it received. Every bad answer must reach the failure callback once, on the main
 * thread. Cancel and timeout must report their codes, and form fields, uploads, tokens and counter
 * calls must arrive encoded. Callbacks record into an Outcome on the test's stack, and pumpUntil
 * runs the main loop until it is filled.
 */
#include <atomic>

#include "common/HttpUtils.h"
#include "common/TokenUrl.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/JsonLimits.h"
#include "standin/StandinServer.h"
#include "support/AppTest.h"

namespace {

// What one request ended in, seen from the main thread.
struct Outcome {
    // calls counts every delivery, so a second callback after the first is caught.
    bool done = false;
    std::optional<std::string> body;
    std::optional<platform::Error> error;
    bool onMainThread = false;
    int calls = 0;
};

}  // namespace

class HttpUtilsTest : public testsupport::AppTest {
protected:
    // Pointing the web API at the server makes AppSettings::webApiUrl build addresses that reach
    // it.
    void SetUp() override {
        AppTest::SetUp();
        pointWebApiAt(server.baseUrl());
    }
    // The callback holds o by reference, so o must outlive the request. It records whether it ran
    // on the main thread.
    HttpUtils::BytesSuccess succeed(Outcome& o) {
        return [&o](const std::string& bytes) {
            o.body = bytes;
            o.done = true;
            o.onMainThread = platform::RunLoop::main().isMainThread();
            ++o.calls;
        };
    }
    HttpUtils::Failure failWith(Outcome& o) {
        return [&o](const platform::Error& e) {
            o.error = e;
            o.done = true;
            o.onMainThread = platform::RunLoop::main().isMainThread();
            ++o.calls;
        };
    }
    standin::StandinServer server;
};

TEST_F(HttpUtilsTest, EveryKindOfBadAnswerReachesTheFailurePathOnTheMainThread) {
    const std::string path = "apptest/v2.php/conf/get";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool expectFailure;
        // Megabytes served and read before the failure: a wait on large work.
        double wait = testsupport::realTimeBound(testsupport::kWaitSeconds);
    };
    std::vector<Case> cases = {
        {"status 500 with JSON", [&] { server.fail(path, standin::Failure::ServerError); }, true},
        {"dropped connection", [&] { server.fail(path, standin::Failure::Drop); }, true},
        {"truncated body", [&] { server.fail(path, standin::Failure::Truncate); }, true},
        {"dead server", [&] { pointWebApiAt("http://127.0.0.1:9/"); }, true},
        {"body past the size limit",
         [&] { server.setAnswer(path, standin::Answer::text(std::string(platform::kMaxWebApiAnswerBytes + 1, ' '))); }, true,
         testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)},
        // An empty 200 body is handed over as it is; callers treat it as no answer.
        {"empty body", [&] { server.fail(path, standin::Failure::EmptyBody); }, false},
    };
    for (auto& c : cases) {
        // Server state and the API address carry over between iterations, and the dead-server case
        // moves the address to port 9, so each case starts from a clean server.
        server.clearFailure(path);
        server.clearAnswer(path);
        pointWebApiAt(server.baseUrl());
        c.arrange();
        Outcome o;
        // Started from a background thread, answered on the main one.
        platform::DispatchQueue::global()->async([&] {
            HttpUtils::doGet(AppSettings::webApiUrl(path) + "?type=ios", succeed(o), failWith(o));
        });
        // Pumping the main loop lets callbacks posted there run. The large-body case waits longer.
        ASSERT_TRUE(pumpUntil([&] { return o.done; }, c.wait)) << c.name;
        EXPECT_TRUE(o.onMainThread) << c.name;
        EXPECT_EQ(o.error.has_value(), c.expectFailure) << c.name;
        if (!c.expectFailure) {
            EXPECT_EQ(o.body, "") << c.name;
        }
        // A further 50 ms with no second delivery shows each request ends once.
        EXPECT_FALSE(pumpUntil([&] { return o.calls > 1; }, 0.05)) << c.name;
    }
}

// The held request stays open until cancel is called from another thread. It must fail once with
// code -999, and releasing the held answer afterwards must not reach success.
TEST_F(HttpUtilsTest, CancelReportsMinus999OnceAndNeverSuccess) {
    server.hold("apptest/v2.php/conf/get");
    Outcome o;
    auto handle = HttpUtils::doGet(server.url("apptest/v2.php/conf/get"), succeed(o), failWith(o));
    ASSERT_TRUE(server.waitUntilHeld("apptest/v2.php/conf/get"));
    // Joining ensures cancel has returned before the main loop is pumped.
    std::thread([handle] { handle->cancel(); }).join();
    ASSERT_TRUE(pumpUntil([&] { return o.done; }));
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->code, -999);
    server.release("apptest/v2.php/conf/get");
    EXPECT_FALSE(pumpUntil([&] { return o.calls > 1; }, 0.1));
}

TEST_F(HttpUtilsTest, AServerThatNeverAnswersTimesOutOnTheClock) {
    server.hold("apptest/v2.php/conf/get");
    Outcome o;
    HttpUtils::doGet(server.url("apptest/v2.php/conf/get"), succeed(o), failWith(o));
    ASSERT_TRUE(server.waitUntilHeld("apptest/v2.php/conf/get"));
    // The server still holds the request, so only moving the test clock past kRequestTimeout can
    // end it; the timeout therefore follows that clock.
    advance(HttpUtils::kRequestTimeout + 1);
    ASSERT_TRUE(pumpUntil([&] { return o.done; }));
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->code, platform::kURLErrorTimedOut);
    server.release("apptest/v2.php/conf/get");
}

// The text field holds &, =, #, +, a space and non-ASCII characters, which must all arrive intact.
// The reply holds a zero byte, so the body must be kept as bytes.
TEST_F(HttpUtilsTest, PostSendsFormFieldsIntactAndHandsBackRawBytes) {
    server.route("POST", "apptest/echo", [](const standin::LoggedRequest&) {
        return standin::Answer::text(std::string("\xff\x00\x01", 3), "application/octet-stream");
    });
    Outcome o;
    HttpUtils::doPost(server.url("apptest/echo"), {{"uid", "42"}, {"text", "a&b=c#d+e 中文"}}, succeed(o), failWith(o));
    ASSERT_TRUE(pumpUntil([&] { return o.done; }));
    EXPECT_EQ(o.body, std::string("\xff\x00\x01", 3));
    auto sent = server.requestsTo("apptest/echo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].formValue("text"), "a&b=c#d+e 中文");
    EXPECT_EQ(sent[0].formValue("uid"), "42");
}

// A named charset decides decoding, so byte 0xe9 under ISO-8859-1 becomes é; with no charset
// named, the text is read as UTF-8.
TEST_F(HttpUtilsTest, TextAnswersAreDecodedByTheirCharsetAndUtf8WhenNoneIsNamed) {
    server.route("GET", "t/plain", [](const standin::LoggedRequest&) {
        return standin::Answer::text("中文", "text/plain");
    });
    server.route("GET", "t/latin1", [](const standin::LoggedRequest&) {
        return standin::Answer::text("caf\xe9", "text/plain; charset=ISO-8859-1");
    });
    std::string plain, latin;
    bool a = false, b = false;
    // The comma operator stores the text and sets the flag in one statement.
    HttpUtils::doGetString(server.url("t/plain"), [&](const std::string& t) { plain = t, a = true; });
    HttpUtils::doGetString(server.url("t/latin1"), [&](const std::string& t) { latin = t, b = true; });
    ASSERT_TRUE(pumpUntil([&] { return a && b; }));
    EXPECT_EQ(plain, "中文");
    EXPECT_EQ(latin, "café");
}

TEST_F(HttpUtilsTest, UploadSendsOnePartAndReportsFailureWithNothingOnce) {
    server.route("POST", "ask_upload/upload", [](const standin::LoggedRequest&) { return standin::Answer::success(); });
    // The outer optional shows the callback ran; the inner one holds the bytes, or nothing on
    // failure.
    std::optional<std::optional<std::string>> ok;
    HttpUtils::doUpLoad(server.url("ask_upload/upload"), {{"uid", "7"}}, "RIFFdata", "audio/x-speex", "file", "t1.spx",
                        [&](const std::optional<std::string>& bytes) { ok = bytes; });
    ASSERT_TRUE(pumpUntil([&] { return ok.has_value(); }));
    ASSERT_TRUE(ok->has_value());
    auto sent = server.requestsTo("ask_upload/upload");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].part("file"));
    EXPECT_EQ(sent[0].part("file")->data, "RIFFdata");
    EXPECT_EQ(sent[0].part("file")->fileName, "t1.spx");
    EXPECT_EQ(sent[0].formValue("uid"), "7");

    server.fail("ask_upload/upload", standin::Failure::ServerError);
    int calls = 0;
    // Starting from a value shows the failure callback really replaced it with nothing.
    std::optional<std::string> failed = "unset";
    HttpUtils::doUpLoad(server.url("ask_upload/upload"), {}, "x", "audio/x-speex", "file", "t.spx",
                        [&](const std::optional<std::string>& bytes) { failed = bytes, ++calls; });
    ASSERT_TRUE(pumpUntil([&] { return calls > 0; }));
    EXPECT_FALSE(pumpUntil([&] { return calls > 1; }, 0.05));
    EXPECT_FALSE(failed.has_value());
}

// Expected encoding: & becomes %26, = becomes %3D and a space becomes %20.
TEST_F(HttpUtilsTest, TheTokenTravelsEncodedInTheQuery) {
    EXPECT_EQ(webApiUrlWithToken("apptest/v1.php/user/info", "a&b=c d"),
              AppSettings::webApiUrl("apptest/v1.php/user/info") + "?token=a%26b%3Dc%20d");
}

// Only lower-case feed and song are sent, so Feed, SONG, empty text, feeds and album produce
// nothing. Feed sends its value as fid and song sends it as md5sum, encoded so & and # survive.
TEST_F(HttpUtilsTest, CountersSendOnlyFeedAndSongWithEncodedValues) {
    for (auto type : {"Feed", "SONG", "", "feeds", "album"}) HttpUtils::doUpdateStatisticInfoWithType(type, "listen", "1");
    HttpUtils::doUpdateStatisticInfoWithType("feed", "listen", "12&x=1");
    HttpUtils::doUpdateStatisticInfoWithType("song", "collect", "abc#def");
    ASSERT_TRUE(server.waitForRequests("apptest/v1.php/counter/song_count_update", 2));
    // No third request may arrive within 100 ms.
    EXPECT_FALSE(server.waitForRequests("apptest/v1.php/counter/song_count_update", 3, std::chrono::milliseconds(100)));
    auto updates = server.counterUpdates();
    ASSERT_EQ(updates.size(), 2u);
    // The two requests can arrive in either order.
    std::sort(updates.begin(), updates.end());
    std::map<std::string, std::string> feed{{"action", "listen"}, {"fid", "12&x=1"}};
    std::map<std::string, std::string> song{{"action", "collect"}, {"md5sum", "abc#def"}};
    EXPECT_TRUE(updates[0] == feed || updates[1] == feed);
    EXPECT_TRUE(updates[0] == song || updates[1] == song);
}
