/*
 * Exercises HttpClient against a local StandinServer. Each test routes, fails or holds paths on
 * the server, sends a request spec through HttpClient::shared(), and pumps the fixture's main loop
 * until the completion runs. It then checks both the HttpResult and what the server logged.
 * Outcome holds shared state that the completion writes, so start() returns before the exchange
 * ends and finish() waits for it; this lets the cancel and time-out tests act in between. The free
 * tests at the end check percent-encoding and header parsing with no transfer.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/net/ExchangeInFlight.h"
#include "platform/net/HttpClient.h"
#include "platform/net/TransportErrors.h"
#include "standin/StandinServer.h"
#include "support/PlatformTest.h"
#include "support/RealTimeBound.h"

using platform::HttpClient;
using platform::HttpRequestSpec;
using platform::HttpResult;
using standin::Answer;
using standin::Failure;
using standin::StandinServer;

namespace {

// A port that was free a moment ago and that nobody listens on now.
int unusedPort() {
    // Binding to port 0 lets the kernel pick a free loopback port, which getsockname reads back;
    // closing the socket leaves that port unbound, so a connect to it is refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

class HttpClientTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        server = std::make_unique<StandinServer>();
    }
    void TearDown() override {
        // The server goes before the base TearDown, the reverse of SetUp's order.
        server.reset();
        PlatformTest::TearDown();
    }

    // Sends and pumps the main loop until the completion has run; counts the
    // calls and notes whether they ran on the main thread.
    struct Outcome {
        std::shared_ptr<platform::HttpRequest> request;
        // Every field is a shared_ptr so the completion holds its own copies; the Outcome can be
        // returned by value while the completion still writes into the same objects.
        std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<HttpResult> result = std::make_shared<HttpResult>();
        std::shared_ptr<bool> onMainThread = std::make_shared<bool>(false);
    };

    Outcome start(HttpRequestSpec spec) {
        Outcome outcome;
        // The completion captures the shared pointers, not the Outcome, so it stays valid after
        // start returns.
        outcome.request = HttpClient::shared()->send(
            std::move(spec), [calls = outcome.calls, result = outcome.result, main = outcome.onMainThread](HttpResult r) {
                *main = platform::RunLoop::main().isMainThread();
                *result = std::move(r);
                // finish and the tests poll this count, so it is raised only after the result and
                // the thread flag are stored; a second delivery would show as 2.
                ++*calls;
            });
        return outcome;
    }

    HttpResult finish(const Outcome& outcome) {
        // If the wait gives up, the failure is recorded but the result is still returned,
        // default-constructed when no completion ran.
        EXPECT_TRUE(pumpUntil([&] { return *outcome.calls > 0; }));
        EXPECT_TRUE(*outcome.onMainThread);
        return *outcome.result;
    }

    // start and finish with nothing in between; tests that must act while the exchange is running
    // call them separately.
    HttpResult exchange(HttpRequestSpec spec) { return finish(start(std::move(spec))); }

    // Only the url is set, so the other fields keep their defaults; postSpec changes just the
    // method on top of this.
    HttpRequestSpec getSpec(const std::string& path) {
        HttpRequestSpec spec;
        spec.url = server->url(path);
        return spec;
    }

    HttpRequestSpec postSpec(const std::string& path) {
        HttpRequestSpec spec = getSpec(path);
        spec.method = "POST";
        return spec;
    }

    // Made afresh in SetUp for every test; its route handlers run on the server's own worker.
    std::unique_ptr<StandinServer> server;
};

// Holds the characters with meaning in a query or form body, including a literal %20, so a missing
// or doubled escape shows as a changed value.
const std::string kAwkward = "a&b=c#d+e f%20/?";
// Multi-byte UTF-8 with a space and a dash, so non-ASCII values must be encoded byte by byte and
// decoded back whole.
const std::string kChinese = "周杰伦 - 晴天";

TEST_F(HttpClientTest, GetDeliversStatusBodyAndLowerCaseHeadersOnTheMainThread) {
    server->route("GET", "echo", [](const standin::LoggedRequest&) {
        Answer answer = Answer::text("hello", "Text/Plain; Charset=\"UTF-8\"");
        answer.headers.push_back({"X-Custom-Thing", "42"});
        return answer;
    });
    HttpRequestSpec spec = getSpec("echo");
    // Each value is percent-encoded before joining, so the server must read back exactly kAwkward,
    // with %20 arriving as those three characters rather than a space.
    spec.url += "?q=" + HttpClient::percentEncode(kAwkward) + "&name=" + HttpClient::percentEncode(kChinese);
    spec.headers = {{"X-Client-Tag", "tag value"}};

    HttpResult result = exchange(spec);

    ASSERT_TRUE(result.response);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.response->status, 200);
    EXPECT_EQ(result.response->body, "hello");
    // The server sent X-Custom-Thing; header names come back lower-cased, so lookups use lower
    // case.
    EXPECT_EQ(result.response->headers.at("x-custom-thing"), "42");
    // The mixed-case type and the quoted, mixed-case charset parameter come back bare and
    // lower-cased.
    EXPECT_EQ(result.response->contentType(), "text/plain");
    EXPECT_EQ(result.response->charset(), "utf-8");
    auto logged = server->requestsTo("echo");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].queryValue("q"), kAwkward);
    EXPECT_EQ(logged[0].queryValue("name"), kChinese);
    EXPECT_EQ(logged[0].header("X-Client-Tag"), "tag value");
}

TEST_F(HttpClientTest, FormPostFieldsArriveIntact) {
    server->route("POST", "form", [](const standin::LoggedRequest&) { return Answer::success(); });
    // Includes an empty value and a key holding a space and '&', which survive only if names and
    // values are encoded separately.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"plain", "abc"}, {"awkward", kAwkward}, {"chinese", kChinese}, {"empty", ""}, {"key with space&", "v"}};
    HttpRequestSpec spec = postSpec("form");
    spec.formFields = fields;

    HttpResult result = exchange(spec);

    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->status, 200);
    auto logged = server->requestsTo("form");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].method, "POST");
    // rfind with position 0 is a prefix test, so a charset parameter after the type is allowed.
    EXPECT_EQ(logged[0].header("content-type").value_or("").rfind("application/x-www-form-urlencoded", 0), 0u);
    for (const auto& [name, value] : fields) EXPECT_EQ(logged[0].formValue(name), value) << name;
}

TEST_F(HttpClientTest, MultipartPostSendsFieldsThenOneFilePart) {
    server->route("POST", "upload", [](const standin::LoggedRequest&) { return Answer::success(); });
    // The explicit length keeps the embedded NUL and high bytes, where a C-string constructor
    // would stop at the first NUL; the CRLF and dashes look like multipart framing.
    const std::string fileBytes("\x00\x01\xff\xfe speex\r\n--not-a-boundary", 27);
    HttpRequestSpec spec = postSpec("upload");
    spec.formFields = {{"uid", "7"}, {"title", kChinese}, {"awkward", kAwkward}};
    spec.filePart = platform::FilePart{"file", "voice.spx", "audio/speex", fileBytes};

    HttpResult result = exchange(spec);

    ASSERT_TRUE(result.response);
    auto logged = server->requestsTo("upload");
    ASSERT_EQ(logged.size(), 1u);
    const auto& parts = logged[0].parts;
    // Three fields then the file: fields keep their given order and the file part comes last.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].name, "uid");
    EXPECT_EQ(parts[1].data, kChinese);
    EXPECT_EQ(parts[2].data, kAwkward);
    EXPECT_EQ(parts[3].name, "file");
    EXPECT_EQ(parts[3].fileName, "voice.spx");
    EXPECT_EQ(parts[3].contentType, "audio/speex");
    EXPECT_EQ(parts[3].data, fileBytes);
    EXPECT_EQ(logged[0].formValue("uid"), "7");
}

TEST_F(HttpClientTest, RawBodyGoesOutAsIsAndRawBytesComeBack) {
    // Bytes that are not valid UTF-8, so any text conversion on the way back would change them.
    const std::string notUtf8("\xff\xfe\x00\x80\xc3(abc", 9);
    server->route("POST", "raw", [&](const standin::LoggedRequest& request) {
        // The handler echoes the received body first, so the response proves that rawBody went out
        // byte for byte, NUL included.
        return Answer::text(request.body + notUtf8, "text/plain; charset=GBK");
    });
    HttpRequestSpec spec = postSpec("raw");
    spec.rawBody = std::string("\x01\x00\x02", 3);
    spec.rawBodyContentType = "application/x-custom";

    HttpResult result = exchange(spec);

    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->body, std::string("\x01\x00\x02", 3) + notUtf8);
    // The header's GBK comes back lower-cased; the body itself is not converted.
    EXPECT_EQ(result.response->charset(), "gbk");
    EXPECT_EQ(server->requestsTo("raw").at(0).header("content-type"), "application/x-custom");
}

TEST_F(HttpClientTest, AnyStatusIsAResponse) {
    // 'blank' is both routed and failed: the route answers 200 and EmptyBody leaves it without a
    // body, while 'missing' has no route and answers 404.
    server->fail("broken", Failure::ServerError);
    server->fail("blank", Failure::EmptyBody);
    server->route("GET", "blank", [](const standin::LoggedRequest&) { return Answer::success(); });
    struct Case {
        std::string path;
        long status;
        bool emptyBody;
    };
    for (const Case& c : {Case{"broken", 500, false}, Case{"missing", 404, false}, Case{"blank", 200, true}}) {
        HttpResult result = exchange(getSpec(c.path));
        ASSERT_TRUE(result.response) << c.path;
        // A 4xx or 5xx status is still a response, never an error.
        EXPECT_FALSE(result.error) << c.path;
        EXPECT_EQ(result.response->status, c.status) << c.path;
        EXPECT_EQ(result.response->body.empty(), c.emptyBody) << c.path;
    }
}

TEST_F(HttpClientTest, ABodyOverTheSizeLimitEndsTheExchange) {
    server->route("GET", "sized", [](const standin::LoggedRequest& r) {
        // The body is n bytes of 'x', with n read from the query and 0 when it is absent.
        return Answer::text(std::string(std::stoul(r.queryValue("n").value_or("0")), 'x'));
    });
    // At exactly the 1000-byte limit the body is kept; one byte over, or far over, ends with an
    // error and no response.
    for (auto [bytes, fits] : {std::pair{1000, true}, {1001, false}, {500000, false}}) {
        SCOPED_TRACE(bytes);
        HttpRequestSpec spec = getSpec("sized");
        spec.url += "?n=" + std::to_string(bytes);
        spec.maxBodyBytes = 1000;
        HttpResult result = exchange(spec);
        EXPECT_EQ(result.response.has_value(), fits);
        if (fits) { EXPECT_EQ(result.response->body.size(), std::size_t(bytes)); }
        if (!fits) { EXPECT_EQ(result.error->code, platform::kURLErrorDataLengthExceedsMaximum); }
    }
}

TEST_F(HttpClientTest, RangeAsksForPartOfTheBody) {
    server->route("GET", "song", [](const standin::LoggedRequest&) {
        return Answer::text("0123456789abcdefghij", "audio/mpeg");
    });
    struct Case {
        std::pair<long long, long long> range;
        std::string header;
        std::string body;
    };
    // A second value of -1 leaves the range open-ended; otherwise both ends are inclusive, so 2 to
    // 5 yields four bytes.
    for (const Case& c : {Case{{10, -1}, "bytes=10-", "abcdefghij"}, Case{{2, 5}, "bytes=2-5", "2345"}}) {
        HttpRequestSpec spec = getSpec("song");
        spec.range = c.range;
        HttpResult result = exchange(spec);
        ASSERT_TRUE(result.response);
        EXPECT_EQ(result.response->status, 206);
        EXPECT_EQ(result.response->body, c.body);
        EXPECT_EQ(server->lastRequestTo("song").header("range"), c.header);
    }
}

TEST_F(HttpClientTest, CancelFromAnotherThreadReportsCancelledOnce) {
    // hold keeps the server from answering, so the exchange is still in progress when it is
    // cancelled.
    server->hold("slow");
    Outcome outcome = start(getSpec("slow"));
    ASSERT_TRUE(server->waitUntilHeld("slow"));

    // Cancelled and joined on another thread; finish still requires the completion to run on the
    // main thread.
    std::thread([request = outcome.request] { request->cancel(); }).join();
    HttpResult result = finish(outcome);

    ASSERT_TRUE(result.error);
    EXPECT_FALSE(result.response);
    EXPECT_EQ(result.error->domain, platform::kURLErrorDomain);
    EXPECT_EQ(result.error->code, platform::kURLErrorCancelled);
    EXPECT_TRUE(outcome.request->isFinished());
    server->release("slow");
    // Pumping for 0.3 s after release gives the server's late answer the chance to cause a second
    // completion, which the count would show.
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(*outcome.calls, 1);
}

TEST_F(HttpClientTest, CancelBeforeTheTransferStartsReportsCancelledOnce) {
    Outcome outcome = start(getSpec("anything"));
    // Cancelled before the main loop is ever pumped; the completion must still run, exactly once,
    // with kURLErrorCancelled.
    outcome.request->cancel();
    HttpResult result = finish(outcome);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, platform::kURLErrorCancelled);
    pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(*outcome.calls, 1);
}

TEST_F(HttpClientTest, CancelAfterCompletionChangesNothing) {
    server->route("GET", "quick", [](const standin::LoggedRequest&) { return Answer::success(); });
    Outcome outcome = start(getSpec("quick"));
    HttpResult result = finish(outcome);
    // The completion has already run with a response, so this cancel must neither call it again
    // nor change the result.
    outcome.request->cancel();
    pumpUntil([] { return false; }, 0.2);
    EXPECT_TRUE(result.response);
    EXPECT_EQ(*outcome.calls, 1);
}

// The transfer has ended and its answer waits for the main loop when the
// caller cancels: the cancel wins, the answer is not handed over.
TEST_F(HttpClientTest, ACancelAfterTheTransferButBeforeDeliveryWins) {
    server->route("GET", "quick", [](const standin::LoggedRequest&) { return Answer::text("the answer"); });
    Outcome outcome = start(getSpec("quick"));
    // The main loop is not pumped: once the exchange has ended, its delivery waits there.
    std::atomic<bool> deliveryQueued{false};
    // The wake handler fires when something is posted to the unpumped main loop, here the finished
    // exchange's delivery; it is cleared before pumping so it cannot touch the local flag later.
    loop().setWakeHandler([&] { deliveryQueued = true; });
    const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(10));
    while (!deliveryQueued && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    loop().setWakeHandler(nullptr);
    ASSERT_TRUE(deliveryQueued);
    // Nothing has been delivered yet, because the loop has not been pumped.
    EXPECT_EQ(*outcome.calls, 0);
    outcome.request->cancel();
    HttpResult result = finish(outcome);
    EXPECT_FALSE(result.response);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, platform::kURLErrorCancelled);
    pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(*outcome.calls, 1);
}

TEST_F(HttpClientTest, TimeOutRunsOnTheRunLoopClock) {
    server->hold("slow");
    HttpRequestSpec spec = getSpec("slow");
    // Five seconds on the run loop's clock, which advance moves, not on wall time.
    spec.timeout = platform::seconds(5);
    Outcome outcome = start(spec);
    ASSERT_TRUE(server->waitUntilHeld("slow"));

    // At 4 of the 5 seconds the request must still be waiting, watched over 0.2 s of pumping.
    advance(4);
    pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(*outcome.calls, 0) << "still inside its time-out";

    // Two more makes 6 seconds, past the limit, so the time-out error is delivered while the
    // server still holds the request.
    advance(2);
    ASSERT_TRUE(pumpUntil([&] { return *outcome.calls > 0; }));
    ASSERT_TRUE(outcome.result->error);
    EXPECT_EQ(outcome.result->error->code, platform::kURLErrorTimedOut);
    server->release("slow");
}

// Whoever caused requests can wait until their answers were handled: an
// exchange counts, whatever its query, until its completion has run.
TEST_F(HttpClientTest, AnExchangeIsInFlightUntilItsCompletionHasRun) {
    using platform::ExchangeInFlight;
    server->hold("slow");
    // The request goes to slow?a=1 while url has no query, so the count must ignore the query.
    const std::string url = server->url("slow");
    std::size_t duringCompletion = 0;
    auto calls = std::make_shared<int>(0);
    auto request = HttpClient::shared()->send(getSpec("slow?a=1"), [&, calls](HttpResult) {
        duringCompletion = ExchangeInFlight::count(url);
        ++*calls;
    });
    // Counted as soon as send returns, before the server has seen the request.
    EXPECT_EQ(ExchangeInFlight::count(url), 1u);
    EXPECT_EQ(ExchangeInFlight::count(server->url("other")), 0u);
    ASSERT_TRUE(server->waitUntilHeld("slow"));
    EXPECT_EQ(ExchangeInFlight::count(url), 1u) << "while the answer is awaited";
    server->release("slow");
    ASSERT_TRUE(pumpUntil([&] { return *calls > 0; }));
    EXPECT_EQ(duringCompletion, 1u) << "while its completion runs";
    EXPECT_EQ(ExchangeInFlight::count(url), 0u) << "once it has run";
}

TEST_F(HttpClientTest, TransportFailuresAreErrors) {
    // Drop closes the connection without an answer; Truncate cuts off 'cut', whose body is long
    // enough to be cut mid-way.
    server->fail("dropped", Failure::Drop);
    server->fail("cut", Failure::Truncate);
    server->route("GET", "cut", [](const standin::LoggedRequest&) {
        return Answer::json({{"status", 1}, {"data", std::string(2000, 'x')}});
    });
    struct Case {
        std::string url;
        long code;
    };
    // The port was closed a moment ago, so the connect is refused.
    const std::string refused = "http://127.0.0.1:" + std::to_string(unusedPort()) + "/x";
    for (const Case& c : {Case{refused, platform::kURLErrorCannotConnectToHost},
                          Case{server->url("dropped"), platform::kURLErrorNetworkConnectionLost},
                          Case{server->url("cut"), platform::kURLErrorNetworkConnectionLost}}) {
        HttpRequestSpec spec;
        spec.url = c.url;
        HttpResult result = exchange(spec);
        ASSERT_TRUE(result.error) << c.url;
        EXPECT_FALSE(result.response) << c.url;
        EXPECT_EQ(result.error->code, c.code) << c.url << ": " << result.error->description;
        // The user reads the transport's own text in the interface's
        // language, never libcurl's words with hosts and ports.
        EXPECT_EQ(result.error->description, platform::localizedTransportDescription(c.code)) << c.url;
        // This literal is the Chinese text of kURLErrorCannotConnectToHost, which
        // kURLErrorNetworkConnectionLost shares; the check expects the fixture to run in Chinese.
        EXPECT_EQ(result.error->description, "无法连接服务器。") << c.url;
    }
}

TEST_F(HttpClientTest, RefusesOtherSchemesDirectlyAndThroughRedirects) {
    server->route("GET", "jump", [](const standin::LoggedRequest&) {
        Answer answer = Answer::text("moved", "text/plain", 302);
        // The 302 points at a file: URL, so the redirect must be refused just as a direct file:
        // request is.
        answer.headers.push_back({"Location", "file:///etc/passwd"});
        return answer;
    });
    for (const std::string& url : {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"), server->url("jump")}) {
        HttpRequestSpec spec;
        spec.url = url;
        HttpResult result = exchange(spec);
        ASSERT_TRUE(result.error) << url;
        EXPECT_FALSE(result.response) << url;
    }
}

TEST_F(HttpClientTest, FollowsHttpRedirects) {
    // The handler runs on the stand-in's worker: it keeps the address, not
    // the fixture, which the main thread resets at the end.
    server->route("GET", "old", [location = server->url("new")](const standin::LoggedRequest&) {
        Answer answer = Answer::text("moved", "text/plain", 302);
        answer.headers.push_back({"Location", location});
        return answer;
    });
    server->route("GET", "new", [](const standin::LoggedRequest&) { return Answer::text("here"); });
    HttpResult result = exchange(getSpec("old"));
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->status, 200);
    EXPECT_EQ(result.response->body, "here");
    EXPECT_EQ(result.response->contentType(), "text/plain");
}

TEST_F(HttpClientTest, HeaderInjectionIsRefused) {
    HttpRequestSpec spec = getSpec("anything");
    // The CR LF in the value would start a second header; the request must fail before reaching
    // the server, so the server logs no request.
    spec.headers = {{"X-Tag", "a\r\nX-Evil: 1"}};
    HttpResult result = exchange(spec);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(server->requestCount("anything"), 0u);
}

TEST_F(HttpClientTest, CompletionRunsOnTheGivenQueue) {
    server->route("GET", "quick", [](const standin::LoggedRequest&) { return Answer::success(); });
    auto queue = platform::DispatchQueue::serial("com.zorvek.test.http");
    std::atomic<bool> done{false};
    std::atomic<bool> onQueue{false};
    HttpRequestSpec spec = getSpec("quick");
    HttpClient::shared()->send(
        spec,
        [&](HttpResult result) {
            // Checked on the queue itself, since finish, which asserts the main thread, is not
            // used; pumpUntil still runs the main loop while waiting.
            onQueue = queue->isCurrent() && result.response.has_value();
            done = true;
        },
        queue);
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    EXPECT_TRUE(onQueue);
}

TEST(HttpClientEncoding, PercentEncodeKeepsOnlyUnreservedCharacters) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // Only letters, digits and -._~ pass through; every other byte, including each UTF-8 byte of a
    // non-ASCII character, becomes %XX in upper-case hex.
    for (const Case& c : {Case{"AZaz09-._~", "AZaz09-._~"}, Case{"a&b=c#d+e f", "a%26b%3Dc%23d%2Be%20f"},
                          Case{"中", "%E4%B8%AD"}, Case{"/?%", "%2F%3F%25"}, Case{"", ""}}) {
        EXPECT_EQ(HttpClient::percentEncode(c.text), c.encoded) << c.text;
    }
}

TEST(HttpClientEncoding, ContentTypeAndCharset) {
    struct Case {
        std::optional<std::string> header;
        std::string type;
        std::string charset;
    };
    // No header gives an empty type and charset; surrounding spaces, other parameters, upper case
    // and quotes around the charset are all removed.
    for (const Case& c : {Case{std::nullopt, "", ""}, Case{"application/json", "application/json", ""},
                          Case{"text/html; charset=GB2312", "text/html", "gb2312"},
                          Case{" Text/Plain ; format=flowed; CHARSET=\"utf-8\" ", "text/plain", "utf-8"}}) {
        platform::HttpResponse response;
        if (c.header) response.headers["content-type"] = *c.header;
        EXPECT_EQ(response.contentType(), c.type);
        EXPECT_EQ(response.charset(), c.charset);
    }
}

TEST(HttpClientEncoding, TheServersDateInEachFormHttpAllows) {
    struct Case {
        std::optional<std::string> header;
        std::optional<double> seconds;
    };
    // The same instant written in the three date forms HTTP allows must give the same seconds; an
    // empty header, a non-date and a 4096-character header give nullopt.
    for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{"Tue, 15 Dec 2026 18:00:00 GMT", 1797357600},
                          Case{"Tuesday, 15-Dec-26 18:00:00 GMT", 1797357600},
                          Case{"Tue Dec 15 18:00:00 2026", 1797357600}, Case{"", std::nullopt},
                          Case{"soon", std::nullopt}, Case{std::string(4096, '9'), std::nullopt}}) {
        platform::HttpResponse response;
        if (c.header) response.headers["date"] = *c.header;
        // The trace is cut to 40 characters so the 4096-character case stays readable.
        EXPECT_EQ(response.date(), c.seconds) << c.header.value_or("(none)").substr(0, 40);
    }
}

}  // namespace
