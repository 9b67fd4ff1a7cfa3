#include "config/VLConfig.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "standin/StandinServer.h"
#include "support/AppTest.h"

class VLConfigLoadTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        pointWebApiAt(server.baseUrl());
        VLConfig::resetForTesting();
    }
    // Returns once the fetch's answer has been handled, and whatever it
    // queued for the main loop has run.
    void waitForTheAnswer(const std::shared_ptr<platform::HttpRequest>& request) {
        ASSERT_TRUE(request);
        ASSERT_TRUE(pumpUntil([&] { return request->isFinished(); }));
        loop().runOnce();
    }
    standin::StandinServer server;
    const std::string path = "apptest/v2.php/conf/get";
};

TEST_F(VLConfigLoadTest, FetchedValuesApplyOnArrivalAndFromTheNextLaunch) {
    EXPECT_EQ(VLConfig::currentConfig(), nullptr);
    server.setJsonAnswer(path, {{"ios_record_conf", {{"record_time", 12}, {"speex_param_wifi", "9.8"}}}});
    platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({"zh-Hans"}));
    VLConfig::loadConfig();
    auto config = VLConfig::currentConfig();
    ASSERT_TRUE(config);
    EXPECT_FLOAT_EQ(config->recordTime(), 15);  // the stored value until the answer is in
    ASSERT_TRUE(pumpUntil([&] { return config->recordTime() == 12; }));
    EXPECT_EQ(config->speexParamWIFI(), 9);
    auto sent = server.requestsTo(path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].queryValue("type"), "ios");
    EXPECT_EQ(sent[0].queryValue("lang"), "zh");

    // Next launch, no network: the fetched value is in force from the start.
    platform::UserDefaults::standard().reload();
    pointWebApiAt("http://127.0.0.1:9/");
    VLConfig::loadConfig();
    EXPECT_FLOAT_EQ(VLConfig::currentConfig()->recordTime(), 12);
}

TEST_F(VLConfigLoadTest, FailedOrUnusableAnswersChangeNothing) {
    platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({"en"}));
    // A dropped connection may be retried by the HTTP client; the retry must
    // not find the stand-in's usable default configuration either.
    server.setAnswer(path, standin::Answer::text("not json"));
    for (auto failure : {standin::Failure::ServerError, standin::Failure::EmptyBody, standin::Failure::Drop}) {
        server.fail(path, failure, 1);
        const size_t before = server.requestCount(path);
        waitForTheAnswer(VLConfig::loadConfig());
        EXPECT_GT(server.requestCount(path), before);
        EXPECT_FLOAT_EQ(VLConfig::currentConfig()->recordTime(), 15);
    }
    for (const char* body : {"not json", "[1,2]", "42", R"({"ios_record_conf": 3})"}) {
        server.setAnswer(path, standin::Answer::text(body));
        waitForTheAnswer(VLConfig::loadConfig());
        EXPECT_FLOAT_EQ(VLConfig::currentConfig()->recordTime(), 15) << body;
    }
    // The same wait sees a usable answer applied, so it is long enough.
    server.setJsonAnswer(path, {{"ios_record_conf", {{"record_time", 12}}}});
    waitForTheAnswer(VLConfig::loadConfig());
    EXPECT_FLOAT_EQ(VLConfig::currentConfig()->recordTime(), 12);
    EXPECT_EQ(server.lastRequestTo(path).queryValue("lang"), "en");
}
