/*
 * Exercises the history sync service over HTTP, for user 42 whose token "tok&en" contains '&'. The
 * query must therefore encode it as tok%26en, and the server must decode it before comparing.
 * Pushes send Base64-encoded JSON entries, pulls page through one user's list of one type after
 * max_id, and deletes drop the caller's entries for the listed songs. The direct entries() and
 * addEntry() calls set up and check the stored lists without HTTP. The last tests check each
 * refused request and the decoder on its own.
 */
#include "standin/HistorySyncService.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "standin/StandinServer.h"

using standin::HistorySyncService;
using standin::StandinServer;

namespace {

// "[{"md5sum":"m1","timestamp":"1.5"}]" and "["m1"]", padded URL-safe Base64.
const std::string kPushOne = "W3sibWQ1c3VtIjoibTEiLCJ0aW1lc3RhbXAiOiIxLjUifV0=";
// At 8 characters, a multiple of 4, this string needs no '=' padding.
const std::string kDeleteOne = "WyJtMSJd";

class HistorySyncServiceTest : public ::testing::Test {
protected:
    void SetUp() override { history().addUser("42", "tok&en"); }
    HistorySyncService& history() { return server.historySync(); }

    nlohmann::json post(const std::string& path, const std::string& query, const httplib::Params& form) {
        httplib::Client client("127.0.0.1", server.port());
        auto result = client.Post((path + "?" + query).c_str(), form);
        EXPECT_TRUE(result);
        return result ? nlohmann::json::parse(result->body, nullptr, false) : nlohmann::json();
    }
    // The default query carries the encoded token and the active_search type, and the default uid
    // is 42.
    nlohmann::json push(const std::string& data, const std::string& query = "token=tok%26en&type=active_search",
                        const std::string& uid = "42") {
        return post(HistorySyncService::kUpdatePath, query, {{"uid", uid}, {"data", data}});
    }
    // The form uid is always 42, and obj_uid picks whose list is read.
    nlohmann::json pull(const std::string& maxId, const std::string& count = "100", const std::string& objUid = "42") {
        return post(HistorySyncService::kGetPath,
                    "token=tok%26en&type=active_search&max_id=" + maxId + "&count=" + count + "&obj_uid=" + objUid,
                    {{"uid", "42"}});
    }

    StandinServer server;
};

TEST_F(HistorySyncServiceTest, KeepsPushedEntriesAndHandsThemBack) {
    history().setSongInfo("m1", "Title", "Artist");
    EXPECT_EQ(push(kPushOne)["status"], 1);
    auto kept = history().entries("42", "active_search");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].md5sum, "m1");
    EXPECT_EQ(kept[0].timestamp, "1.5");
    // Each type keeps a list of its own.
    EXPECT_TRUE(history().entries("42", "auto_search").empty());

    auto answer = pull("0");
    ASSERT_EQ(answer["status"], 1);
    ASSERT_EQ(answer["data"].size(), 1u);
    // The pulled id is the one the service stored for the entry.
    EXPECT_EQ(answer["data"][0]["id"], kept[0].id);
    EXPECT_EQ(answer["data"][0]["songinfo"],
              nlohmann::json({{"md5sum", "m1"}, {"title", "Title"}, {"artist", "Artist"}, {"timestamp", "1.5"}}));
}

TEST_F(HistorySyncServiceTest, PullsEntriesAfterMaxIdUpToCount) {
    std::vector<long long> ids;
    // addEntry returns each new entry's id, and the paging test uses these ids as max_id values.
    for (int i = 0; i < 5; ++i) ids.push_back(history().addEntry("42", "active_search", "m" + std::to_string(i), "0"));
    // After ids[1] with count 2, the answer is ids[2] and ids[3] and stops before ids[4].
    auto answer = pull(std::to_string(ids[1]), "2");
    ASSERT_EQ(answer["data"].size(), 2u);
    EXPECT_EQ(answer["data"][0]["id"], ids[2]);
    EXPECT_EQ(answer["data"][1]["id"], ids[3]);
    EXPECT_EQ(pull(std::to_string(ids[4]))["data"].size(), 0u);
}

TEST_F(HistorySyncServiceTest, DeleteDropsTheCallersEntriesOfThoseSongs) {
    history().addEntry("42", "active_search", "m1", "1");
    history().addEntry("42", "active_search", "m2", "2");
    // User 7's entry for the same song must survive 42's delete.
    history().addEntry("7", "active_search", "m1", "3");
    auto answer = post(HistorySyncService::kDeletePath, "token=tok%26en&type=active_search",
                       {{"uid", "42"}, {"data", kDeleteOne}});
    EXPECT_EQ(answer["status"], 1);
    auto kept = history().entries("42", "active_search");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].md5sum, "m2");
    EXPECT_EQ(history().entries("7", "active_search").size(), 1u);
}

TEST_F(HistorySyncServiceTest, RefusesWhatTheServiceWouldRefuse) {
    struct Case {
        const char* what;
        std::string data, query, uid;
    };
    const std::string good = "token=tok%26en&type=active_search";
    // Every case must answer status 0, covering a wrong or absent query token, an unknown user or
    // type, bad Base64 and JSON of the wrong shape.
    for (const auto& c : std::vector<Case>{
             {"wrong token", kPushOne, "token=other&type=active_search", "42"},
             {"token in the form only", kPushOne, "type=active_search", "42"},
             {"unknown user", kPushOne, good, "43"},
             {"unknown type", kPushOne, "token=tok%26en&type=favorites", "42"},
             {"padding left off", kPushOne.substr(0, kPushOne.size() - 1), good, "42"},
             {"standard alphabet", "+/8=", good, "42"},
             {"not JSON", "bm9wZQ==", good, "42"},
             {"not an array", "eyJhIjoxfQ==", good, "42"},              // {"a":1}
             {"entry without timestamp", "W3sibWQ1c3VtIjoibTEifV0=", good, "42"},  // [{"md5sum":"m1"}]
         }) {
        auto answer = push(c.data, c.query, c.uid);
        EXPECT_EQ(answer["status"], 0) << c.what;
    }
    // None of the refused pushes left an entry behind.
    EXPECT_TRUE(history().entries("42", "active_search").empty());
    EXPECT_EQ(pull("0", "100", "7")["status"], 0);  // another user's list
    // A count of 0 and a max_id that is not a number are both refused.
    EXPECT_EQ(pull("0", "0")["status"], 0);
    EXPECT_EQ(pull("x")["status"], 0);
}

TEST_F(HistorySyncServiceTest, DecodesOnlyPaddedUrlSafeBase64) {
    // The URL-safe '-' and '_' decode to the bytes 0xfb 0xff.
    EXPECT_EQ(HistorySyncService::decodeUrlSafeBase64("-_8="), std::string("\xfb\xff"));
    EXPECT_EQ(HistorySyncService::decodeUrlSafeBase64("YQ=="), "a");
    // Unpadded input, the '+' and '/' alphabet, and empty input all give no value.
    EXPECT_FALSE(HistorySyncService::decodeUrlSafeBase64("YQ"));
    EXPECT_FALSE(HistorySyncService::decodeUrlSafeBase64("+/8="));
    EXPECT_FALSE(HistorySyncService::decodeUrlSafeBase64("YR=="));  // stray bits
    EXPECT_FALSE(HistorySyncService::decodeUrlSafeBase64(""));
}

}  // namespace
