#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "standin/StandinServer.h"
#include "standin/WebApiBasics.h"

using standin::Answer;
using standin::Failure;
using standin::StandinServer;
using standin::WebApiBasics;

namespace {

class StandinServerTest : public ::testing::Test {
protected:
    // A new client for each request; the 10-second read timeout keeps a held or stalled route from
    // hanging the test.
    httplib::Client client() {
        httplib::Client c("127.0.0.1", server.port());
        c.set_read_timeout(10, 0);
        return c;
    }
    // A failed request is reported with its target and yields a null json. A body that isn't JSON
    // parses to a discarded value, because exceptions are turned off, rather than throwing.
    nlohmann::json getJson(const std::string& target) {
        auto result = client().Get(target.c_str());
        EXPECT_TRUE(result) << target;
        if (!result) return {};
        return nlohmann::json::parse(result->body, nullptr, false);
    }

    // Clients can dial port() right after construction, so the server is already listening by
    // then.
    StandinServer server;
};

TEST_F(StandinServerTest, BaseUrlNamesTheLoopbackPort) {
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.baseUrl(), "http://127.0.0.1:" + std::to_string(server.port()) + "/");
    EXPECT_EQ(server.url("/a/b?c=1"), server.baseUrl() + "a/b?c=1");
}

TEST_F(StandinServerTest, ConfigurationAnswersPerLanguageAndRefusesOtherQueries) {
    for (const std::string lang : {"zh", "en"}) {
        auto answer = getJson("/apptest/v2.php/conf/get?type=ios&lang=" + lang);
        EXPECT_EQ(answer["ios_record_conf"]["lang"], lang);
        EXPECT_EQ(answer["ios_record_conf"]["record_time"], 12);
        EXPECT_TRUE(answer["ios_view_or_funciton_conf"].contains("is_download"));
    }
    // Only type=ios with lang zh or en gets the canned configuration; android, another language or
    // a missing lang each answer status 0.
    for (const std::string query : {"type=android&lang=zh", "type=ios&lang=fr", "type=ios"})
        EXPECT_EQ(getJson("/apptest/v2.php/conf/get?" + query)["status"], 0) << query;

    // setJsonAnswer overrides the canned configuration until clearAnswer brings back the default
    // with record_time 12.
    server.setJsonAnswer(WebApiBasics::kConfigPath, {{"ios_record_conf", {{"record_time", 20}}}});
    EXPECT_EQ(getJson("/apptest/v2.php/conf/get?type=ios&lang=zh")["ios_record_conf"]["record_time"], 20);
    server.clearAnswer(WebApiBasics::kConfigPath);
    EXPECT_EQ(getJson("/apptest/v2.php/conf/get?type=ios&lang=zh")["ios_record_conf"]["record_time"], 12);
}

TEST_F(StandinServerTest, StatisticsUploadKeepsWellFormedEvents) {
    nlohmann::json events = nlohmann::json::array(
        {{{"uuid", "u1"}, {"uid", "0"}, {"param", "abc"}, {"method", "5"}, {"use_time", "2014-01-01 10:00:00"}}});
    // The form field data carries a JSON array of events; the one well-formed event is stored and
    // the answer is status 1.
    auto posted = client().Post(WebApiBasics::kStatisticPath, httplib::Params{{"data", events.dump()}});
    ASSERT_TRUE(posted);
    EXPECT_EQ(nlohmann::json::parse(posted->body)["status"], 1);
    ASSERT_EQ(server.statisticEvents().size(), 1u);
    EXPECT_EQ(server.statisticEvents()[0]["param"], "abc");

    // These are, in turn, text that isn't JSON, an object instead of an array, an event missing
    // keys, and an event with a non-string uuid. Each is refused with status 0 and leaves the
    // stored events untouched, as the final count of 1 shows.
    for (const std::string bad : {"not json", "{}", R"([{"uuid":"u"}])", R"([{"uuid":1,"uid":"","param":"","method":"","use_time":""}])"}) {
        auto refused = client().Post(WebApiBasics::kStatisticPath, httplib::Params{{"data", bad}});
        ASSERT_TRUE(refused);
        EXPECT_EQ(nlohmann::json::parse(refused->body)["status"], 0) << bad;
    }
    EXPECT_EQ(server.statisticEvents().size(), 1u);
}

TEST_F(StandinServerTest, CounterUpdatesNeedAnActionAndAnObject) {
    // An update needs a known action (listen and collect pass, jump doesn't) and either fid or
    // md5sum. Only accepted updates are recorded, in arrival order.
    EXPECT_EQ(getJson("/apptest/v1.php/counter/song_count_update?action=listen&fid=42")["status"], 1);
    EXPECT_EQ(getJson("/apptest/v1.php/counter/song_count_update?action=collect&md5sum=abc")["status"], 1);
    EXPECT_EQ(getJson("/apptest/v1.php/counter/song_count_update?action=collect")["status"], 0);
    EXPECT_EQ(getJson("/apptest/v1.php/counter/song_count_update?action=jump&fid=1")["status"], 0);
    auto updates = server.counterUpdates();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].at("fid"), "42");
    EXPECT_EQ(updates[1].at("md5sum"), "abc");
}

TEST_F(StandinServerTest, AlbumAddressPointsAtAnImageItServes) {
    auto address = client().Get("/apptest/v1.php/image/get_album?md5=0123abcd&size=small");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->status, 200);
    // rfind(prefix, 0) == 0 is a starts-with test, so the body must be a full address on this same
    // server.
    ASSERT_EQ(address->body.rfind(server.baseUrl(), 0), 0u) << address->body;

    // Strips the base URL and restores the leading slash to fetch that path from the same server.
    auto image = client().Get(("/" + address->body.substr(server.baseUrl().size())).c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
    // Bytes 1 to 3 of a PNG signature read "PNG".
    EXPECT_EQ(image->body.substr(1, 3), "PNG");

    // A path-like md5, an unknown size or a missing md5 each get 404.
    for (const std::string query : {"md5=../x&size=small", "md5=abc&size=huge", "size=big"})
        EXPECT_EQ(client().Get(("/apptest/v1.php/image/get_album?" + query).c_str())->status, 404) << query;
}

TEST_F(StandinServerTest, LogRecordsQueryFormMultipartAndHeaders) {
    // route takes the path without its leading slash, while requestsTo takes it with one.
    server.route("POST", "things", [](const standin::LoggedRequest&) { return Answer::success(); });
    // The file part holds a NUL byte, so the check at the end shows part data is kept whole as raw
    // bytes.
    httplib::MultipartFormDataItems items = {{"uid", "7", "", ""}, {"file", std::string("\0\1", 2), "a.spx", "audio/speex"}};
    ASSERT_TRUE(client().Post("/things?token=t%26k", httplib::Headers{{"X-Tag", "v"}}, items));
    auto logged = server.requestsTo("/things");
    ASSERT_EQ(logged.size(), 1u);
    // %26 in the query comes back decoded as &, and the header lookup ignores case (X-Tag against
    // x-tag).
    EXPECT_EQ(logged[0].queryValue("token"), "t&k");
    EXPECT_EQ(logged[0].header("x-tag"), "v");
    EXPECT_EQ(logged[0].formValue("uid"), "7");
    ASSERT_NE(logged[0].part("file"), nullptr);
    EXPECT_EQ(logged[0].part("file")->data, std::string("\0\1", 2));
    EXPECT_EQ(logged[0].part("file")->fileName, "a.spx");
}

TEST_F(StandinServerTest, FailuresCanBeCountedAndCleared) {
    server.route("GET", "x", [](const standin::LoggedRequest&) { return Answer::success(); });
    // A count of 2 spoils exactly two requests; the third reaches the route and gets 200.
    server.fail("x", Failure::ServerError, 2);
    EXPECT_EQ(client().Get("/x")->status, 500);
    EXPECT_EQ(client().Get("/x")->status, 500);
    EXPECT_EQ(client().Get("/x")->status, 200);
    server.fail("x", Failure::Drop);
    // Drop ends the request without any HTTP answer, so the client result is empty.
    EXPECT_FALSE(client().Get("/x"));
    server.clearFailure("x");
    EXPECT_EQ(client().Get("/x")->status, 200);
}

// Each unreadable answer arrives whole (status 200, as long as it says) and
// keeps the real answer around its one flaw, which no JSON reader takes.
TEST_F(StandinServerTest, UnreadableAnswersArriveWholeAndKeepTheirFlawOnly) {
    // Twelve entries make the dump long enough that dropping its last 100 bytes still leaves a
    // body.
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 12; ++i)
        list.push_back({{"fid", std::to_string(i)}, {"owner_comment", "words"}, {"total_listened", i}});
    const nlohmann::json real = {{"status", 1}, {"data", list}};
    server.route("GET", "x", [real](const standin::LoggedRequest&) { return Answer::json(real); });
    const std::string whole = real.dump();
    struct Case {
        Failure failure;
        std::string expected;
    };
    // CutShort is checked against the exact truncated dump. The other two are checked only for
    // their flawed fragment appearing somewhere in the body.
    const Case cases[] = {
        {Failure::CutShort, whole.substr(0, whole.size() - 100)},
        {Failure::LoneSurrogate, R"({"data":[{"fid":"\ud8000",)"},
        {Failure::NumberPastDouble, R"("total_listened":1e400})"},
    };
    for (const auto& c : cases) {
        server.fail("x", c.failure, 1);
        auto result = client().Get("/x");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        if (c.failure == Failure::CutShort)
            EXPECT_EQ(result->body, c.expected);
        else
            EXPECT_NE(result->body.find(c.expected), std::string::npos) << result->body.substr(0, 80);
        EXPECT_TRUE(nlohmann::json::parse(result->body, nullptr, false).is_discarded()) << result->body.substr(0, 80);
        // The next request gets the whole real dump, so a count of 1 spoils exactly one answer.
        EXPECT_EQ(client().Get("/x")->body, whole) << "only one answer is spoiled";
    }
}

TEST_F(StandinServerTest, PrefixRoutesYieldToExactOnes) {
    // A trailing * makes a prefix route that matches deeper paths and sees the full request path.
    server.route("GET", "files/*", [](const standin::LoggedRequest& r) { return Answer::text("prefix " + r.path); });
    server.route("GET", "files/special", [](const standin::LoggedRequest&) { return Answer::text("exact"); });
    EXPECT_EQ(client().Get("/files/a/b")->body, "prefix /files/a/b");
    // The exact route wins for its own path even though the prefix route, registered first, also
    // matches it.
    EXPECT_EQ(client().Get("/files/special")->body, "exact");
}

TEST_F(StandinServerTest, HeldRequestsWaitForRelease) {
    server.route("GET", "slow", [](const standin::LoggedRequest&) { return Answer::text("done"); });
    server.hold("slow");
    std::string body;
    // The request runs on its own thread because it blocks until release.
    std::thread waiting([&] {
        if (auto result = client().Get("/slow")) body = result->body;
    });
    ASSERT_TRUE(server.waitUntilHeld("slow"));
    // requestCount already includes a request that is still being held.
    EXPECT_EQ(server.requestCount("slow"), 1u);
    server.release("slow");
    waiting.join();
    EXPECT_EQ(body, "done");
}

// No route is registered for slow, yet hold still catches the request. Destroying the server at
// the block's end ends the held request without an answer, so answered, which starts out true,
// turns false.
TEST(StandinServerLifetime, StoppingReleasesHeldRequests) {
    bool answered = true;
    std::thread waiting;
    {
        StandinServer server;
        server.hold("slow");
        // The port is captured by value; the server is gone by the time the thread may still be
        // running.
        waiting = std::thread([&, port = server.port()] {
            httplib::Client c("127.0.0.1", port);
            answered = static_cast<bool>(c.Get("/slow"));
        });
        EXPECT_TRUE(server.waitUntilHeld("slow"));
    }
    waiting.join();
    EXPECT_FALSE(answered);
}

}  // namespace
