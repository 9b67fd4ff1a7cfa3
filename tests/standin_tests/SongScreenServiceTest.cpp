/*
 * Runs the song screen's endpoints against a catalogue of three songs: two by Lake Choir and one
 * by "June & Co", whose name contains an '&'. User 42 is registered with token "tok&en". The tests
 * cover text search, artist listings, per-song social counts for anonymous and signed-in callers,
 * and problem reports. A final test checks how SongCatalogue::fromJson keeps or skips entries.
 */
#include "standin/SongScreenService.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "standin/LibraryService.h"
#include "standin/SongCatalogue.h"
#include "standin/StandinServer.h"

using standin::CatalogueSong;
using standin::SongScreenService;
using standin::StandinServer;

namespace {

class SongScreenServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.catalogue().add({"m1", "Morning Tide", "Lake Choir", "Shores", 3, 12, 5, 0});
        server.catalogue().add({"m2", "Evening Lights", "Lake Choir", "Shores", 0, 0, 0, 0});
        server.catalogue().add({"m3", "Paper Kites", "June & Co", "Kites", 1, 1, 1, 0});
        server.songScreen().addUser("42", "tok&en");
    }
    httplib::Client client() {
        httplib::Client c("127.0.0.1", server.port());
        // The read timeout is 10 seconds.
        c.set_read_timeout(10, 0);
        return c;
    }
    nlohmann::json get(const std::string& target) {
        auto result = client().Get(target.c_str());
        EXPECT_TRUE(result) << target;
        return result ? nlohmann::json::parse(result->body, nullptr, false) : nlohmann::json();
    }
    nlohmann::json post(const std::string& target, const httplib::Params& form = {}) {
        auto result = client().Post(target.c_str(), form);
        EXPECT_TRUE(result) << target;
        return result ? nlohmann::json::parse(result->body, nullptr, false) : nlohmann::json();
    }
    // An entry without an md5sum yields "".
    static std::vector<std::string> md5sums(const nlohmann::json& songs) {
        std::vector<std::string> out;
        for (const auto& song : songs) out.push_back(song.value("md5sum", ""));
        return out;
    }

    StandinServer server;
};

// Search matches the artist or the title without regard to case. An empty word answers an empty
// array, and an absent word answers an object with status 0.
TEST_F(SongScreenServiceTest, TextSearchAnswersABareArrayOfMatchingSongs) {
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    } cases[] = {
        {"word=lake", {"m1", "m2"}},        // artist, any case
        {"word=Kites", {"m3"}},             // title
        {"word=June%20%26%20Co", {"m3"}},   // an encoded '&' stays in the word
        {"word=nothing", {}},
        {"word=", {}},
    };
    for (const auto& c : cases) {
        auto answer = get(std::string(SongScreenService::kQueryPath) + "?" + c.query);
        ASSERT_TRUE(answer.is_array()) << c.query;
        EXPECT_EQ(md5sums(answer), c.expected) << c.query;
    }
    auto first = get(std::string(SongScreenService::kQueryPath) + "?word=tide")[0];
    // A hit carries exactly these fields, and "image" holds the song's md5sum.
    EXPECT_EQ(first, nlohmann::json({{"name", "Morning Tide"}, {"artist_name", "Lake Choir"}, {"album", "Shores"},
                                     {"md5sum", "m1"}, {"image", "m1"}}));
    EXPECT_EQ(get(SongScreenService::kQueryPath)["status"], 0);
}

TEST_F(SongScreenServiceTest, ArtistMusicListsEveryOneOfTheArtistsSongs) {
    // Six songs by one artist must all come back, not a first page.
    for (int i = 0; i < 6; ++i) server.catalogue().add({"x" + std::to_string(i), "Song", "Many", "", 0, 0, 0, 0});
    EXPECT_EQ(md5sums(get(std::string(SongScreenService::kArtistMusicPath) + "?artist=lake%20choir")),
              (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(get(std::string(SongScreenService::kArtistMusicPath) + "?artist=Many").size(), 6u);
    // The artist must match the whole name, ignoring case; "Lake" alone finds nothing.
    EXPECT_TRUE(get(std::string(SongScreenService::kArtistMusicPath) + "?artist=Lake").empty());
}

TEST_F(SongScreenServiceTest, SocialCountsForAnonymousAndSignedInCallers) {
    // Only user 42's favourite makes isCollected true, and only for m1.
    server.library().addFavorite("42", "m1", "First", "Lake Choir", "1400000000");
    const std::string path = SongScreenService::kSongSnsPath;
    auto anonymous = post(path + "?md5sum=m1&token=", {{"uid", ""}});
    // The counts come from the catalogue entry m1 (3, 12, 5), and an anonymous caller always sees
    // isCollected false.
    EXPECT_EQ(anonymous, nlohmann::json({{"status", 1}, {"total_comment", 3}, {"total_collect", 12},
                                         {"total_share", 5}, {"isCollected", false}}));
    auto signedIn = post(path + "?md5sum=m1&token=tok%26en", {{"uid", "42"}});
    EXPECT_EQ(signedIn["isCollected"], true);
    EXPECT_EQ(post(path + "?md5sum=m2&token=tok%26en", {{"uid", "42"}})["isCollected"], false);
    // An unknown song answers zero counts rather than a refusal.
    EXPECT_EQ(post(path + "?md5sum=unknown&token=", {{"uid", ""}})["total_collect"], 0);

    struct Case {
        std::string query;
        std::optional<std::string> uid;
    } refused[] = {
        {"?md5sum=m1&token=wrong", std::string("42")},
        {"?md5sum=m1&token=", std::string("42")},
        {"?md5sum=m1&token=tok%26en", std::string("")},
        {"?md5sum=m1&token=tok%26en", std::nullopt},
        {"?token=", std::string("")},
    };
    // Refused cases are a wrong or empty token for uid 42, a token with an empty or absent uid,
    // and a missing md5sum.
    for (const auto& c : refused) {
        httplib::Params form;
        if (c.uid) form.emplace("uid", *c.uid);
        EXPECT_EQ(post(path + c.query, form)["status"], 0) << c.query;
    }
}

TEST_F(SongScreenServiceTest, ProblemReportsKeepTheirTypeSongAndDevice) {
    const std::string path = SongScreenService::kFeedbackPath;
    for (const std::string type : {"pic", "listen", "lyric"})
        EXPECT_EQ(post(path + "?type=" + type + "&md5sum=m1&uuid=dev1")["status"], 1) << type;
    // An unknown type, a missing md5sum or a missing uuid is refused.
    for (const std::string query : {"?type=other&md5sum=m1&uuid=dev1", "?type=pic&uuid=dev1", "?type=pic&md5sum=m1"})
        EXPECT_EQ(post(path + query)["status"], 0) << query;
    auto reports = server.songScreen().reports();
    // Only the three accepted reports are kept, in the order sent, so index 1 is "listen".
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1].type, "listen");
    EXPECT_EQ(reports[1].md5sum, "m1");
    EXPECT_EQ(reports[1].uuid, "dev1");
}

// An entry is kept only when it is an object with a non-empty string md5sum and a string name. The
// artist is read from "artist" or "artist_name", and store_id fills storeTrackId.
TEST(SongCatalogueTest, ReadsSongsFromJsonSkippingMalformedEntries) {
    auto songs = standin::SongCatalogue::fromJson(nlohmann::json::parse(R"([
        {"md5sum": "a", "name": "A", "artist": "X", "album": "Al", "collects": 4, "store_id": 77},
        {"md5sum": "b", "name": "B", "artist_name": "Y"},
        {"md5sum": "", "name": "no id"},
        {"name": "no md5sum"},
        "not an object",
        {"md5sum": "c", "name": 5}
    ])"));
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0].collects, 4);
    EXPECT_EQ(songs[0].storeTrackId, 77);
    EXPECT_EQ(songs[1].artist, "Y");
    // A JSON object rather than an array yields no songs.
    EXPECT_TRUE(standin::SongCatalogue::fromJson(nlohmann::json::object()).empty());
}

}  // namespace
