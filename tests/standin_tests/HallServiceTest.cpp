/*
 * Drives the hall service over loopback HTTP: shares are published with a Base64 comment and then
 * read back from the square and from the publisher's own feeds. The fixture registers Ann (7) and
 * Ben (8), adds the catalogue song md0, and seeds feed 101 as the oldest item. Helpers turn each
 * list answer into its inner feed objects and their fids. StandinAgreementTest builds on the same
 * fixture and checks that like, unlike, follow and unfollow show up alike in the library, the song
 * counts, the social graph and the square.
 */
#include "standin/HallService.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "standin/LibraryService.h"
#include "standin/SocialGraphService.h"
#include "standin/SongCatalogue.h"
#include "standin/SongScreenService.h"
#include "standin/StandinServer.h"

namespace {

using nlohmann::json;

// EVP_EncodeBlock writes padded standard Base64 and then a terminating NUL. The buffer therefore
// holds 4 * ceil(n / 3) + 1 bytes: "hello" (5 bytes) needs 8 + 1. The returned length, 8 here,
// excludes the NUL, and the resize drops it.
std::string base64(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    out.resize(std::size_t(n));
    return out;
}

// What a listener publishes is then listed where the service lists feeds:
// the square after a pull and the publisher's own feeds, newest first.
class HallServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hall is built on the already constructed server.
        hall = std::make_unique<standin::HallService>(server);
        hall->addUser("7", "tok7", "Ann");
        hall->addUser("8", "tok8", "Ben");
        server.catalogue().add({"md0", "Song Zero", "Band", "Album", 0, 0, 0, 0});
        // Feed 101 is in every square. The tests see it listed last, with an empty owner_comment.
        hall->addFeed(1, standin::HallService::makeFeed("101", "1", "Older"));
    }

    json post(const std::string& path, const std::string& query, httplib::Params form) {
        httplib::Client client("127.0.0.1", server.port());
        auto result = client.Post((path + "?" + query).c_str(), form);
        EXPECT_TRUE(result) << path;
        return result ? json::parse(result->body, nullptr, false) : json();
    }
    json publish(const std::string& uid, const std::string& token, const std::string& comment,
                 const std::string& ffid = "0") {
        // The comment is sent Base64-encoded, while the listings show it decoded (the first test
        // reads "hello").
        json share = {{"md5sum", "md0"}, {"comment", base64(comment)}};
        // Both ffid and pfid carry the feed being passed on; "0" means an original share.
        return post(standin::HallService::kAddFeedPath, "token=" + token + "&type=0001",
                    {{"feed", share.dump()}, {"ffid", ffid}, {"pfid", ffid}, {"uid", uid}});
    }
    // The square's feeds (the inner objects), as an anonymous pull sees them.
    std::vector<json> square(const std::string& maxId = "0", int count = 20) {
        // An empty uid and no token make this an anonymous pull.
        auto answer = post(standin::HallService::kSquarePath,
                           "count=" + std::to_string(count) + "&max_id=" + maxId + "&agr_num=1", {{"uid", ""}});
        std::vector<json> feeds;
        // Each square entry wraps its feed in a "data" field.
        for (const auto& entry : answer.value("data", json::array())) feeds.push_back(entry.value("data", json()));
        return feeds;
    }
    std::vector<json> ownFeeds(const std::string& uid, const std::string& token) {
        auto answer = post(standin::HallService::kMyFeedsPath, "token=" + token + "&max_id=0&count=20&type=myself",
                           {{"uid", uid}});
        std::vector<json> feeds;
        // An answer that is not an array counts as no feeds.
        if (answer.is_array())
            for (const auto& entry : answer) feeds.push_back(entry.value("data", json()));
        return feeds;
    }
    static std::vector<std::string> fids(const std::vector<json>& feeds) {
        std::vector<std::string> out;
        // "?" marks a feed that has no fid.
        for (const auto& feed : feeds) out.push_back(feed.value("fid", "?"));
        return out;
    }

    // Declared before the server, so the server stops first: its workers
    // may be answering through the hall until then.
    std::unique_ptr<standin::HallService> hall;
    standin::StandinServer server;
};

TEST_F(HallServiceTest, APublishedShareIsListedFirstInTheSquareAndAmongThePublishersOwnFeeds) {
    ASSERT_EQ(publish("7", "tok7", "hello").value("status", 0), 1);
    auto listed = square();
    // The list holds the seeded feed 101 plus the new share.
    ASSERT_EQ(listed.size(), 2u);
    const auto& share = listed.front();
    EXPECT_NE(share.value("fid", ""), "101");
    EXPECT_EQ(share.value("owner_comment", ""), "hello");
    EXPECT_EQ(share["music"].value("music_id", ""), "md0");
    EXPECT_EQ(share["music"].value("title", ""), "Song Zero");
    EXPECT_EQ(share["music"].value("artist", ""), "Band");
    EXPECT_EQ(share["user"].value("user_id", ""), "7");
    EXPECT_EQ(share["user"].value("user_name", ""), "Ann");
    // There is no "ffeed" because the share was published with ffid "0".
    EXPECT_FALSE(share.contains("ffeed"));
    EXPECT_EQ(fids(ownFeeds("7", "tok7")), std::vector<std::string>{share.value("fid", "")});
    EXPECT_TRUE(ownFeeds("8", "tok8").empty());
}

TEST_F(HallServiceTest, SharesAreNewestFirstPagedAndARepostNamesWhatItPassesOn) {
    publish("7", "tok7", "first");
    const std::string annFid = square().front().value("fid", "");
    // Ben reposts Ann's first share by passing its fid as ffid.
    publish("8", "tok8", "passed on", annFid);
    publish("7", "tok7", "second");
    auto listed = square();
    ASSERT_EQ(listed.size(), 4u);
    std::vector<std::string> comments;
    for (const auto& feed : listed) comments.push_back(feed.value("owner_comment", ""));
    // The seeded feed is last, and its owner_comment reads empty.
    EXPECT_EQ(comments, (std::vector<std::string>{"second", "passed on", "first", ""}));
    const auto& repost = listed[1];
    ASSERT_TRUE(repost.contains("ffeed"));
    EXPECT_EQ(repost["ffeed"].value("fid", ""), annFid);
    EXPECT_EQ(repost["ffeed"].value("uid", ""), "7");
    // Ann's first share counts the single repost of it.
    EXPECT_EQ(listed[2].value("total_repost", 0), 1);
    // Paged after an id, as the pull asks for more.
    EXPECT_EQ(fids(square(listed[0].value("fid", ""), 2)), (std::vector<std::string>{fids(listed)[1], annFid}));
    EXPECT_EQ(ownFeeds("7", "tok7").size(), 2u);
    EXPECT_EQ(fids(ownFeeds("7", "tok7")).front(), fids(listed).front());
}

TEST_F(HallServiceTest, ARefusedShareIsNotListed) {
    // The token does not match uid 7, so the share is refused with "not login" and nothing is
    // stored.
    EXPECT_EQ(publish("7", "wrong", "hello").value("msg", ""), "not login");
    EXPECT_EQ(fids(square()), std::vector<std::string>{"101"});
    EXPECT_TRUE(ownFeeds("7", "tok7").empty());
}

}  // namespace

namespace {

// What the service answers agrees with its own lists: a liked song is in
// the favourites list and its counts say isCollected, for that user only;
// a follow is in the relation, both users' lists and the feeds' isFollowed.
class StandinAgreementTest : public HallServiceTest {
protected:
    // Registers Ann with the library, song screen and social graph, and Ben only with the social
    // graph. A test that needs Ben elsewhere adds him itself.
    void SetUp() override {
        HallServiceTest::SetUp();
        server.library().addUser("7", "tok7");
        server.songScreen().addUser("7", "tok7");
        server.social().addAccount("7", "tok7");
        server.social().addAccount("8", "tok8");
    }
    std::vector<std::string> favourites(const std::string& uid, const std::string& token) {
        auto answer = post(standin::LibraryService::kCollectListPath, "token=" + token + "&type=song&count=20&timeline=0",
                           {{"uid", uid}, {"obj_uid", uid}});
        std::vector<std::string> songs;
        // Each favourites entry nests the song under contents.contents.md5sum.
        for (const auto& entry : answer.value("contents", json::array())) songs.push_back(entry["contents"]["md5sum"]);
        return songs;
    }
    bool countsSayCollected(const std::string& uid, const std::string& token) {
        return post(standin::SongScreenService::kSongSnsPath, "md5sum=md0&token=" + token, {{"uid", uid}})
            .value("isCollected", false);
    }
    // Returns the raw body, not JSON. In the follow test, "2" follows a one-way follow by the
    // caller, "1" a mutual follow, and "0" a follow only by the other user.
    std::string relation(const std::string& uid, const std::string& token, const std::string& other) {
        httplib::Client client("127.0.0.1", server.port());
        auto result = client.Post((std::string(standin::SocialGraphService::kRelationshipPath) + "?token=" + token).c_str(),
                                  httplib::Params{{"uid", uid}, {"obj_uid", other}});
        return result ? result->body : "";
    }
    // Collects the uid of each item in the list answer for owner's followers or following.
    std::vector<std::string> uids(const std::string& path, const std::string& uid, const std::string& token,
                                  const std::string& owner) {
        std::vector<std::string> found;
        for (const auto& item : post(path, "token=" + token, {{"uid", uid}, {"obj_uid", owner}}))
            found.push_back(item.value("uid", ""));
        return found;
    }
};

TEST_F(StandinAgreementTest, ALikedSongIsInTheFavouritesAndTheCountsUntilItIsUnliked) {
    const std::string like = "token=tok7&type=song&obj_id=md0";
    EXPECT_EQ(post(standin::HallService::kCollectPath, like, {{"uid", "7"}})["status"], 1);
    // A second like of the same song still answers status 1, yet the song appears only once in the
    // favourites.
    EXPECT_EQ(post(standin::HallService::kCollectPath, like, {{"uid", "7"}})["status"], 1) << "liked twice: once";
    EXPECT_EQ(favourites("7", "tok7"), std::vector<std::string>{"md0"});
    EXPECT_TRUE(countsSayCollected("7", "tok7"));
    // Ben is registered only now, after Ann's like, to show that his lists start empty.
    server.library().addUser("8", "tok8");
    server.songScreen().addUser("8", "tok8");
    EXPECT_TRUE(favourites("8", "tok8").empty()) << "another user's favourites are his own";
    EXPECT_FALSE(countsSayCollected("8", "tok8"));
    EXPECT_EQ(post(standin::HallService::kUncollectPath, like, {{"uid", "7"}})["status"], 1);
    EXPECT_TRUE(favourites("7", "tok7").empty());
    EXPECT_FALSE(countsSayCollected("7", "tok7"));
}

TEST_F(StandinAgreementTest, AFollowIsInTheRelationTheListsAndTheFeeds) {
    // Ben's feed 102 lets the square report whether Ann follows its author.
    hall->addFeed(1, standin::HallService::makeFeed("102", "8", "Ben's"));
    auto bensFeedFollowed = [&] {
        // The square is pulled as Ann with her token, so each feed's user carries isFollowed from
        // her side.
        auto answer = post(standin::HallService::kSquarePath, "token=tok7&count=20&max_id=0&agr_num=1", {{"uid", "7"}});
        for (const auto& entry : answer.value("data", json::array()))
            if (entry["data"].value("fid", "") == "102") return entry["data"]["user"].value("isFollowed", false);
        ADD_FAILURE() << "Ben's feed is not listed";
        return false;
    };
    EXPECT_EQ(post(standin::HallService::kFollowPath, "token=tok7", {{"uid", "7"}, {"obj_uid", "8"}})["status"], 1);
    EXPECT_EQ(relation("7", "tok7", "8"), "2");
    EXPECT_EQ(uids(standin::SocialGraphService::kFollowingPath, "7", "tok7", "7"), std::vector<std::string>{"8"});
    EXPECT_EQ(uids(standin::SocialGraphService::kFollowersPath, "7", "tok7", "8"), std::vector<std::string>{"7"});
    EXPECT_TRUE(bensFeedFollowed());
    EXPECT_EQ(post(standin::HallService::kFollowPath, "token=tok8", {{"uid", "8"}, {"obj_uid", "7"}})["status"], 1);
    EXPECT_EQ(relation("7", "tok7", "8"), "1") << "both ways";
    EXPECT_EQ(relation("8", "tok8", "7"), "1");
    EXPECT_EQ(post(standin::HallService::kUnfollowPath, "token=tok7", {{"uid", "7"}, {"obj_uid", "8"}})["status"], 1);
    EXPECT_EQ(relation("7", "tok7", "8"), "0");
    // After Ann unfollows, Ben still follows her, so his side reads "2" while hers reads "0".
    EXPECT_EQ(relation("8", "tok8", "7"), "2");
    EXPECT_TRUE(uids(standin::SocialGraphService::kFollowingPath, "7", "tok7", "7").empty());
    EXPECT_TRUE(uids(standin::SocialGraphService::kFollowersPath, "7", "tok7", "8").empty());
    EXPECT_FALSE(bensFeedFollowed());
}

}  // namespace
