/*
 * Checks that every account-bound service uses one account registry. A token from e-mail
 * registration, from a social login, or added through the task service opens each path in
 * accountPaths(). A wrong, missing, mismatched, expired or replaced token is refused at all of
 * them. The fixture runs a StandinServer with an extra HallService on it; refusingServices() asks
 * every path once and lists the services whose answer is the not-login refusal. Further tests
 * cover feeds opened from a notice without a token, how issued tokens behave, and the new-account
 * listener.
 */
#include "standin/AccountRegistry.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standin/AccountService.h"
#include "standin/HallService.h"
#include "standin/HistorySyncService.h"
#include "standin/LibraryService.h"
#include "standin/SocialGraphService.h"
#include "standin/SongScreenService.h"
#include "standin/StandinServer.h"
#include "standin/TaskService.h"

using standin::StandinServer;

namespace {

// One path of each service that needs an account, with the query and form
// values it needs besides the token and the user id.
struct AccountPath {
    // The label refusingServices() reports, so a failure names the service.
    const char* service;
    std::string path;
    std::string query;
    httplib::Params form;
};

std::vector<AccountPath> accountPaths() {
    using namespace standin;
    // Order matters: refusingServices() keeps it, and tests compare whole lists.
    return {
        {"notices", AccountService::kNoticeIdsPath, "", {}},
        {"letters", AccountService::kLetterListPath, "timeline=0", {}},
        {"feeds", HallService::kMyFeedsPath, "max_id=0&count=20&type=myself", {}},
        {"someone's feeds", HallService::kSomeoneFeedsPath, "obj_uid=1&max_id=0&count=20", {{"obj_uid", "1"}}},
        {"collect", HallService::kCollectPath, "type=feed&obj_id=101", {}},
        {"follow", HallService::kFollowPath, "", {{"obj_uid", "1"}}},
        {"comments", HallService::kCommentListPath, "type=feed&obj_id=101", {}},
        {"follow lists", SocialGraphService::kFollowersPath, "", {{"obj_uid", "1"}}},
        {"send letter", SocialGraphService::kSendLetterPath, "", {{"obj_uid", "1"}, {"contents", "hello"}}},
        {"profile", SocialGraphService::kCheckNicknamePath, "", {{"nickname", "someone"}}},
        {"tasks", TaskService::kGetPath, "max_id=0&type=all", {}},
        {"one task", TaskService::kGetOnePath, "aid=1", {}},
        {"upload", TaskService::kUploadPath, "", {}},
        {"favourites", LibraryService::kCollectListPath, "type=song&count=20&timeline=0", {{"obj_uid", "1"}}},
        {"history sync", HistorySyncService::kGetPath, "type=download&max_id=0&count=20", {}},
        {"song counts", SongScreenService::kSongSnsPath, "md5sum=m1", {}},
    };
}

class AccountRegistryTest : public ::testing::Test {
protected:
    // Created in SetUp, once the server member exists, so the HallService constructor gets a built
    // server.
    void SetUp() override { hall = std::make_unique<standin::HallService>(server); }

    // The answer's JSON, or null when it is not JSON.
    nlohmann::json post(const std::string& path, const std::string& query, httplib::Params form) {
        httplib::Client client("127.0.0.1", server.port());
        auto result = client.Post((path + (query.empty() ? "" : "?" + query)).c_str(), form);
        EXPECT_TRUE(result) << path;
        // A failed request or a non-JSON body yields a value that is not an object, which
        // refusedAsNotLogin() counts as no refusal.
        return result ? nlohmann::json::parse(result->body, nullptr, false) : nlohmann::json();
    }
    static bool refusedAsNotLogin(const nlohmann::json& answer) {
        // Only status 0 with msg "not login" counts; any other error does not put a service on the
        // refusing list.
        return answer.is_object() && answer.value("status", -1) == 0 && answer.value("msg", "") == "not login";
    }
    // Every account path asked as uid with token: which of them refused.
    std::vector<std::string> refusingServices(const std::string& uid, const std::string& token) {
        std::vector<std::string> refusing;
        for (const auto& path : accountPaths()) {
            auto form = path.form;
            // The uid goes in the form and the token in the query.
            form.emplace("uid", uid);
            // Percent-encoded so tokens with reserved characters arrive as issued.
            std::string query = "token=" + httplib::detail::encode_query_param(token);
            if (!path.query.empty()) query += "&" + path.query;
            if (refusedAsNotLogin(post(path.path, query, form))) refusing.push_back(path.service);
        }
        return refusing;
    }
    // Registers an e-mail account and signs in with it: the uid and token.
    std::pair<std::string, std::string> registerAndSignIn(int expectedStatus = 1) {
        // Status 1 means a new account; a second registration of the same address is expected to
        // answer 2.
        auto made = post(standin::AccountService::kRegisterPath, "type=new",
                         {{"email", "new@example.com"}, {"passwd", "secret1"}});
        EXPECT_EQ(made.value("status", 0), expectedStatus);
        auto login = post(standin::AccountService::kLocalLoginPath, "",
                          {{"email", "new@example.com"}, {"passwd", "secret1"}, {"uuid", "device-1"}});
        // Missing fields come back as empty strings, which callers either assert against or expect
        // to be refused.
        return {login.value("uid", ""), login.value("token", "")};
    }

    // The hall is served beside the server's own services; the server stops first.
    std::unique_ptr<standin::HallService> hall;
    StandinServer server;
};

TEST_F(AccountRegistryTest, ARegisteredAccountsTokenWorksAtEveryService) {
    auto [uid, token] = registerAndSignIn();
    ASSERT_FALSE(uid.empty());
    ASSERT_FALSE(token.empty());
    // An empty list: no path refused the token.
    EXPECT_EQ(refusingServices(uid, token), std::vector<std::string>{});
}

TEST_F(AccountRegistryTest, ASocialLoginsTokenWorksAtEveryService) {
    auto login = post(standin::AccountService::kExtraLoginPath, "",
                      {{"ouid", "q-1"}, {"from", "qq"}, {"uuid", "device-1"},
                       {"user_info", R"({"photourl":"","nickname":"Quinn","idesc":"","sex":"1"})"}});
    ASSERT_EQ(login.value("status", 0), 1);
    EXPECT_EQ(refusingServices(login.value("uid", ""), login.value("token", "")), std::vector<std::string>{});
}

TEST_F(AccountRegistryTest, ATokenAddedThroughOneServiceWorksAtEveryOther) {
    // User 77 is added through the task service only, so passing everywhere shows the services
    // share one registry.
    server.tasks().addUser({"77", "tok-77", "Seven", ""});
    EXPECT_EQ(refusingServices("77", "tok-77"), std::vector<std::string>{});
}

TEST_F(AccountRegistryTest, WrongOrExpiredTokensAreRefusedEverywhere) {
    auto [uid, token] = registerAndSignIn();
    const auto all = accountPaths();
    std::vector<std::string> everyService;
    // Listed in accountPaths() order, the order refusingServices() returns them in.
    for (const auto& path : all) everyService.push_back(path.service);

    struct Case {
        const char* what;
        std::string uid, token;
    };
    // Four mismatches: the token with one extra character, an empty token, the token under user
    // 1's id, and an empty user id.
    for (const Case& c : {Case{"another token", uid, token + "x"}, Case{"no token", uid, ""},
                          Case{"another user's id", "1", token}, Case{"no user id", "", token}})
        EXPECT_EQ(refusingServices(c.uid, c.token), everyService) << c.what;

    // After expire, the account's own token is refused everywhere too.
    server.accounts().expire(uid);
    EXPECT_EQ(refusingServices(uid, token), everyService) << "expired";

    // Signing in again hands out a new token, which works everywhere; the old one stays refused.
    auto again = post(standin::AccountService::kLocalLoginPath, "",
                      {{"email", "new@example.com"}, {"passwd", "secret1"}, {"uuid", "device-1"}});
    const std::string renewed = again.value("token", "");
    EXPECT_NE(renewed, token);
    EXPECT_EQ(refusingServices(uid, renewed), std::vector<std::string>{});
    EXPECT_EQ(refusingServices(uid, token), everyService) << "replaced";
}

// A feed a notice points to comes without a token (the client sends none):
// it is shown to an account the registry holds now, and a token that does
// come must be that account's.
TEST_F(AccountRegistryTest, AFeedOpenedFromANoticeIsShownOnlyToAnAccountTheRegistryHolds) {
    // Feed 101 exists; 102 does not.
    hall->addFeed(1, standin::HallService::makeFeed("101", "1", "Harbour"));
    auto [uid, token] = registerAndSignIn();
    auto get = [&](const std::string& query) {
        httplib::Client client("127.0.0.1", server.port());
        auto result = client.Get((std::string(standin::HallService::kOneFeedPath) + "?" + query).c_str());
        EXPECT_TRUE(result);
        return result ? nlohmann::json::parse(result->body, nullptr, false) : nlohmann::json();
    };
    // No token is sent: the uid belongs to a registered account, so the feed is shown.
    auto shown = get("fid=101&obj_uid=" + uid);
    EXPECT_EQ(shown.value("type", 0), 1);
    EXPECT_EQ(shown["data"].value("fid", ""), "101");
    // An unknown feed id gets "no such feed" rather than the login refusal.
    EXPECT_EQ(get("fid=102&obj_uid=" + uid).value("msg", ""), "no such feed");

    // Refused: the right account with a wrong token, an id the registry does not hold, and no id
    // at all.
    for (const std::string query : {"fid=101&obj_uid=" + uid + "&token=" + token + "x", std::string("fid=101&obj_uid=424242"),
                                    std::string("fid=101")})
        EXPECT_TRUE(refusedAsNotLogin(get(query))) << query;
    server.accounts().expire(uid);
    EXPECT_TRUE(refusedAsNotLogin(get("fid=101&obj_uid=" + uid))) << "expired";
}

TEST_F(AccountRegistryTest, IssuedTokensCannotBeGuessedFromTheUserId) {
    // Two tokens for the same id: the second replaces the first, and neither contains the id.
    auto first = server.accounts().issueToken("9000");
    auto second = server.accounts().issueToken("9000");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("9000"), std::string::npos);
    EXPECT_FALSE(server.accounts().accepts("9000", first));
    EXPECT_TRUE(server.accounts().accepts("9000", second));
}

TEST_F(AccountRegistryTest, NewAccountsAreAnnouncedOnceAfterTheyCanSignIn) {
    // The listener runs on the server's thread.
    std::mutex announcedMutex;
    std::vector<std::string> announced;
    // tokenOf already holding a token when the listener runs shows the announcement comes after
    // the account can sign in.
    server.accounts().addNewAccountListener([&](const std::string& uid) {
        EXPECT_TRUE(server.accounts().tokenOf(uid).has_value());
        // Locked because the listener runs on the server's thread while the test thread reads
        // announced below.
        std::lock_guard lock(announcedMutex);
        announced.push_back(uid);
    });
    auto [uid, token] = registerAndSignIn();
    registerAndSignIn(2);  // the address is taken now: nothing new
    std::lock_guard lock(announcedMutex);
    EXPECT_EQ(announced, std::vector<std::string>{uid});
}

}  // namespace
