/*
 * Tests NewsManager's message and version checks against the local server. Two helpers build the
 * message kinds the server returns. check(force) calls checkNews and, only when a check actually
 * started, waits for the request and for the check to end. The fixture counts check_news and
 * check_app_version notifications. Tests cover stored rows, the query sent, the ten-minute wait
 * between unforced checks, failed and unreadable answers, and compareVersion's ordering.
 */
#include "discovery/DiscoveryTestSupport.h"

#include "platform/foundation/Device.h"
#include "recognition/ZorvekRecorderUtils.h"
#include "support/AnswersHandled.h"

using discoverytest::DiscoveryTest;
using nlohmann::json;

namespace {

// kind becomes data.type, which is stored as sysType; contents is the page address, stored as
// sysContent.
json systemMessage(const std::string& key, const std::string& title, const std::string& kind = "1") {
    return {{"type", "system_message"},
            {"sort_key", key},
            {"data",
             {{"type", kind}, {"title", title}, {"description", "d"}, {"contents", "http://page"}, {"time", "t"}}}};
}

// A reply carries the question and answer with their times; the answer is stored as fbReply.
json feedbackReply(const std::string& key) {
    return {{"type", "feedback_reply"},
            {"sort_key", key},
            {"data",
             {{"title", "Reply"}, {"description", "d"}, {"advice", "ask"}, {"asktime", "1"}, {"reply", "answer"},
              {"replytime", "2"}}}};
}

}  // namespace

class NewsManagerTest : public DiscoveryTest {
protected:
    NewsManager& news() { return NewsManager::sharedInstance(); }
    std::string path() const { return standin::DiscoveryService::kMessagePath; }

    // Checks and waits until the answer (or failure) has arrived.
    void check(bool force) {
        const auto before = server->requestCount(path());
        news().checkNews(force);
        if (!news().isCheckingNews()) return;
        // Counting from before keeps a request made earlier in the test from satisfying the wait.
        ASSERT_TRUE(server->waitForRequests(path(), before + 1));
        ASSERT_TRUE(pumpUntil([&] { return !news().isCheckingNews(); }));
    }

    int posts(const char* name) {
        return int(std::count(posted.begin(), posted.end(), std::string(name)));
    }

    void SetUp() override {
        DiscoveryTest::SetUp();
        auto& centre = platform::NotificationCenter::defaultCenter();
        // Both observers are kept in tokens so they stay registered for the whole test.
        for (const char* name : {NewsManager::kCheckNewsNotification, NewsManager::kCheckAppVersionNotification})
            tokens.push_back(centre.addObserver(name, [this](const platform::Notification& n) { posted.push_back(n.name); }));
    }

    std::vector<std::string> posted;
    std::vector<std::shared_ptr<platform::ObserverToken>> tokens;
};

TEST_F(NewsManagerTest, FetchStoresBothKindsAndPostsOnce) {
    setLanguage("en");
    platform::UserDefaults::standard().setObject("uuid_md5sum", "dev 1");
    server->discovery().addMessage(systemMessage("100", "Hello"));
    server->discovery().addMessage(feedbackReply("200"));
    // A message of an unknown type is dropped, so three messages sent give two rows.
    server->discovery().addMessage({{"type", "other"}, {"sort_key", "300"}, {"data", json::object()}});
    check(true);
    auto rows = VelmoDatabase::getAllVLNews();
    ASSERT_EQ(rows.size(), 2u);
    // Rows come back with the larger sort key first: 200 before 100.
    EXPECT_EQ(rows[0]->sortkey, "200");
    EXPECT_EQ(rows[0]->fbReply, "answer");
    EXPECT_EQ(rows[1]->sysContent, "http://page");
    EXPECT_EQ(rows[1]->sysType, "1");
    EXPECT_EQ(posts("check_news"), 1);
    EXPECT_TRUE(news().hasUnreadNews());

    auto sent = server->lastRequestTo(path());
    EXPECT_EQ(sent.queryValue("uuid"), "dev 1") << "values travel percent-encoded and arrive intact";
    EXPECT_FALSE(sent.queryValue("uid")) << "nobody is signed in";
    EXPECT_FALSE(sent.queryValue("timeline_notice"));
    EXPECT_FALSE(sent.queryValue("timeline_reply"));
    EXPECT_EQ(sent.queryValue("lang"), "en");
}

// The second fetch sends the largest stored key of each kind (100 for notices, 150 for replies)
// and the signed-in uid. The language is cut to its first part, so zh-Hans gives zh.
TEST_F(NewsManagerTest, LaterFetchSendsTheLatestKeysAndTheUser) {
    user = SignedInUser{"42", "tok", "", "", nullptr, nullptr};
    setLanguage("zh-Hans");
    server->discovery().addMessage(systemMessage("100", "A"));
    server->discovery().addMessage(feedbackReply("150"));
    check(true);
    ASSERT_TRUE(VelmoDatabase::markNewsRead("100"));
    check(true);
    auto sent = server->lastRequestTo(path());
    EXPECT_EQ(sent.queryValue("uid"), "42");
    EXPECT_EQ(sent.queryValue("timeline_notice"), "100");
    EXPECT_EQ(sent.queryValue("timeline_reply"), "150");
    EXPECT_EQ(sent.queryValue("lang"), "zh");
}

TEST_F(NewsManagerTest, AStoredKeyKeepsItsRowAndMarks) {
    server->discovery().addMessage(systemMessage("100", "First"));
    check(true);
    ASSERT_TRUE(VelmoDatabase::markNewsRead("100"));
    // The same key 100 with a new title: the stored row keeps its first title and its read mark.
    server->setJsonAnswer(path(), json::array({systemMessage("100", "Changed")}));
    check(true);
    auto rows = VelmoDatabase::getAllVLNews();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->title, "First");
    EXPECT_TRUE(rows[0]->read);
    EXPECT_EQ(posts("check_news"), 2) << "posted whenever the answer held a message";
}

TEST_F(NewsManagerTest, ASecondCallWhileOneIsUnderWayDoesNothing) {
    // hold keeps the first request open, so the later calls, forced or not, meet a check still
    // under way.
    server->hold(path());
    news().checkNews(true);
    ASSERT_TRUE(server->waitUntilHeld(path()));
    news().checkNews(true);
    news().checkNews(false);
    server->release(path());
    ASSERT_TRUE(pumpUntil([&] { return !news().isCheckingNews(); }));
    EXPECT_EQ(server->requestCount(path()), 1u);
}

TEST_F(NewsManagerTest, UnforcedChecksWaitTenMinutesAfterAnAnsweredFetch) {
    check(true);  // [] answers and writes the date
    EXPECT_EQ(posts("check_news"), 0) << "an empty answer posts nothing";
    struct Case { double after; bool force; bool fetches; };
    // 599 s after the answered fetch, an unforced check is skipped. A forced check right after
    // goes through and writes a new date, so the 600 s below counts from that date.
    for (auto c : {Case{599, false, false}, Case{0, true, true}}) {
        advance(c.after);
        const auto before = server->requestCount(path());
        check(c.force);
        EXPECT_EQ(server->requestCount(path()), before + (c.fetches ? 1 : 0)) << c.after << " " << c.force;
    }
    advance(600);
    const auto before = server->requestCount(path());
    check(false);
    EXPECT_EQ(server->requestCount(path()), before + 1) << "exactly 600 s lets it go";
}

TEST_F(NewsManagerTest, AFutureDateHoldsUnforcedChecksOnly) {
    // A stored date an hour ahead blocks unforced checks; a forced check ignores it.
    const double now = platform::RunLoop::main().clock()->secondsSince1970();
    platform::UserDefaults::standard().setObject(NewsManager::kLastDateKey, now + 3600);
    check(false);
    EXPECT_EQ(server->requestCount(path()), 0u);
    check(true);
    EXPECT_EQ(server->requestCount(path()), 1u);
}

TEST_F(NewsManagerTest, AFailedFetchWritesNoDateAndTheNextCallTriesAgain) {
    // Drop fails only the first request, and the failure writes no date, so the second unforced
    // call is not throttled.
    server->fail(path(), standin::Failure::Drop, 1);
    check(false);
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(NewsManager::kLastDateKey));
    check(false);
    EXPECT_EQ(server->requestCount(path()), 2u);
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey(NewsManager::kLastDateKey));
}

TEST_F(NewsManagerTest, UnreadableAnswersStoreNothingButCountAsAnswered) {
    // Not JSON, an object, and an array whose items are unusable. Only the third is a non-empty
    // array, which accounts for the one post counted below.
    for (const std::string body : {"not json", "{\"status\":1}", "[1, \"x\", {\"type\": \"system_message\"}]"}) {
        server->setAnswer(path(), standin::Answer::text(body));
        check(true);
    }
    EXPECT_TRUE(VelmoDatabase::getAllVLNews().empty());
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey(NewsManager::kLastDateKey));
    EXPECT_EQ(posts("check_news"), 1) << "only the non-empty array posts";
}

TEST(NewsManagerVersionRule, ComparesDigitRunsByValue) {
    struct Case { const char* a; const char* b; int expected; };
    // Digit runs compare by value, so 2.10 beats 2.9 and 1.02 equals 1.2. A longer version with
    // the same prefix is greater, b sorts after a, the empty string is less than 1, and 23-digit
    // runs too long for a 64-bit integer still compare.
    for (auto c : {Case{"2.10", "2.9", 1}, Case{"2.9", "2.9", 0}, Case{"2.9", "2.9.1", -1}, Case{"3", "2.99", 1},
                   Case{"1.0b", "1.0a", 1}, Case{"1.02", "1.2", 0}, Case{"", "1", -1},
                   Case{"10000000000000000000001", "10000000000000000000000", 1}})
        EXPECT_EQ(NewsManager::compareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST_F(NewsManagerTest, ANewerVersionIsRecordedAndAnnounced) {
    // The version is set through Settings and read back through ZorvekRecorderUtils to confirm the
    // check sees 2.9.
    platform::Settings::shared().set("app.version", "2.9");
    ASSERT_EQ(ZorvekRecorderUtils::GetAppVersion(), "2.9");
    server->discovery().setVersion("2.10", "http://get/app");
    news().checkVersion();
    ASSERT_TRUE(pumpUntil([&] { return posts("check_app_version") == 1; }));
    auto& defaults = platform::UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey(NewsManager::kNewVersionKey), "2.10");
    EXPECT_EQ(defaults.stringForKey(NewsManager::kNewVersionUrlKey), "http://get/app");
    EXPECT_TRUE(news().hasNewVersion());

    // Once this version is installed the badge goes at once.
    platform::Settings::shared().set("app.version", "2.10");
    EXPECT_FALSE(news().hasNewVersion());

    // A server version equal to the installed one removes both stored keys and posts no second
    // notification.
    server->discovery().setVersion("2.10", "http://get/app");
    news().checkVersion();
    ASSERT_TRUE(server->waitForRequests(standin::DiscoveryService::kVersionPath, 2));
    ASSERT_TRUE(pumpUntil([&] { return !defaults.objectForKey(NewsManager::kNewVersionKey); }));
    EXPECT_FALSE(defaults.objectForKey(NewsManager::kNewVersionUrlKey));
    EXPECT_EQ(posts("check_app_version"), 1);
}

TEST_F(NewsManagerTest, VersionAnswersOfAnotherFormChangeNothing) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(NewsManager::kNewVersionKey, "99");
    // Empty, a JSON array, and non-JSON text: none of them may overwrite the stored 99.
    for (const std::string body : {"", "[1]", "garbage"}) {
        server->setAnswer(standin::DiscoveryService::kVersionPath, standin::Answer::text(body));
        const auto before = server->requestCount(standin::DiscoveryService::kVersionPath);
        news().checkVersion();
        // Waits on the request count taken before each call, so each body is handled before the
        // next is set.
        ASSERT_TRUE(pumpUntil(
            [&] { return testsupport::answersHandled(*server, standin::DiscoveryService::kVersionPath, before + 1); }));
        settle(0.2);
    }
    EXPECT_EQ(defaults.stringForKey(NewsManager::kNewVersionKey), "99");
}
