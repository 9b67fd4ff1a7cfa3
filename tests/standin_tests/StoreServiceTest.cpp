/*
 * Tests the store service hosted on StandinServer. SetUp fills the catalogue with two songs by one
 * artist and m3, whose last field is 0 and which search treats as not on sale. SetUp also sets the
 * affiliate id. The tests then check the search answer, the two-step affiliate redirect ending at
 * a song page, the hosts used along the way, and the refusals. affiliateLink defaults its tsid to
 * that same affiliate id, so links built with any other tsid are refused.
 */
#include "standin/StoreService.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "standin/SongCatalogue.h"
#include "standin/StandinServer.h"

using standin::StandinServer;
using standin::StoreService;

namespace {

class StoreServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.catalogue().add({"m1", "Morning Tide", "Lake Choir", "Shores", 0, 0, 0, 1001});
        server.catalogue().add({"m2", "Evening Tide", "Lake Choir", "Shores", 0, 0, 0, 1002});
        server.catalogue().add({"m3", "Morning Tide", "Unsold", "", 0, 0, 0, 0});
        server.store().setAffiliateId("10l000");
    }
    httplib::Result get(const std::string& target) {
        httplib::Client c("127.0.0.1", server.port());
        c.set_read_timeout(10, 0);
        return c.Get(target.c_str());
    }
    nlohmann::json search(const std::string& query) {
        auto result = get(std::string(StoreService::kSearchPath) + "?" + query);
        EXPECT_TRUE(result) << query;
        return result ? nlohmann::json::parse(result->body, nullptr, false) : nlohmann::json();
    }
    // A song page is addressed by host name and the server's port with ?uo=4 appended. The host
    // differs between cases because of setStoreHost and setFinalRedirectHost.
    std::string storePage(const std::string& host, const std::string& id) {
        return "http://" + host + ":" + std::to_string(server.port()) + "/store/song/" + id + "?uo=4";
    }
    // The artist and title must arrive already percent-encoded; they are pasted into the query
    // unchanged.
    std::string affiliateLink(const std::string& artist, const std::string& title, const std::string& tsid = "10l000") {
        return "/affiliate/Search.ashx?tsid=" + tsid + "&vendor=iTunes&type=Music&ArtistName=" + artist +
               "&TrackName=" + title;
    }

    StandinServer server;
};

TEST_F(StoreServiceTest, SearchFindsSongsOnSaleMatchingEveryWord) {
    // The term is split into words, and a song matches only if every word appears in its artist or
    // title, regardless of case. Here Lake, Choir, Morning and Tide leave only m1, since m3 isn't
    // on sale.
    auto answer = search("term=Lake%20Choir+Morning%20Tide&entity=song&limit=5");
    ASSERT_EQ(answer["resultCount"], 1);
    const auto& first = answer["results"][0];
    EXPECT_EQ(first["trackId"], 1001);
    EXPECT_EQ(first["trackName"], "Morning Tide");
    EXPECT_EQ(first["artistName"], "Lake Choir");
    // By default the song page names localhost rather than 127.0.0.1.
    EXPECT_EQ(first["trackViewUrl"], storePage("localhost", "1001"));

    struct Case {
        std::string query;
        int count;
    } cases[] = {
        {"term=lake+tide&entity=song", 2},
        {"term=lake+tide&entity=song&limit=1", 1},
        {"term=unsold&entity=song", 0},  // not on sale
        {"term=nobody&entity=song", 0},
        {"term=lake&entity=album", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(search(c.query)["resultCount"], c.count) << c.query;

    // A missing term, a term that is only a space, or a non-numeric limit each get 400.
    for (const std::string query : {"entity=song", "term=+&entity=song", "term=lake&limit=x"}) {
        auto refused = get(std::string(StoreService::kSearchPath) + "?" + query);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << query;
    }
}

TEST_F(StoreServiceTest, AffiliateLinkRedirectsThroughAHopToTheStoresHost) {
    auto first = get(affiliateLink("Lake%20Choir", "Morning%20Tide"));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 302);
    std::string hop = first->get_header_value("Location");
    EXPECT_EQ(hop.rfind(server.baseUrl(), 0), 0u) << hop;  // 127.0.0.1, not the store's host

    // size() - 1 keeps the base URL's trailing slash, so the hop is requested as an absolute path.
    auto second = get(hop.substr(server.baseUrl().size() - 1));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->status, 302);
    EXPECT_EQ(second->get_header_value("Location"), storePage("localhost", "1001"));

    // The song page named by the last redirect is served by this same server.
    auto page = get("/store/song/1001?uo=4");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

TEST_F(StoreServiceTest, LookAlikeHostAndUnknownSongs) {
    // setFinalRedirectHost changes only the host in the last Location; std::nullopt goes back to
    // the store host.
    server.store().setFinalRedirectHost("fakelocalhost");
    auto hop = get(affiliateLink("Lake%20Choir", "Evening%20Tide"))->get_header_value("Location");
    auto last = get(hop.substr(server.baseUrl().size() - 1));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->get_header_value("Location"), storePage("fakelocalhost", "1002"));

    server.store().setFinalRedirectHost(std::nullopt);
    server.store().setStoreHost("store.test");
    // An artist and title with no match redirect to the store's root on the store host instead of
    // a song page.
    hop = get(affiliateLink("Nobody", "Nothing"))->get_header_value("Location");
    EXPECT_EQ(get(hop.substr(server.baseUrl().size() - 1))->get_header_value("Location"),
              "http://store.test:" + std::to_string(server.port()) + "/store/");
}

TEST_F(StoreServiceTest, AffiliateLinkRefusesWrongIdsAndMissingKeys) {
    // A wrong tsid, missing artist and title, or a vendor other than iTunes each get 400; another
    // path under /affiliate/ gets 404.
    for (const std::string& target :
         {affiliateLink("A", "B", "other"), std::string("/affiliate/Search.ashx?tsid=10l000&vendor=iTunes&type=Music"),
          std::string("/affiliate/Search.ashx?tsid=10l000&vendor=x&type=Music&ArtistName=A&TrackName=B")}) {
        auto result = get(target);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << target;
    }
    auto other = get("/affiliate/elsewhere");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    // Both addresses handed to the client are on this server.
    EXPECT_EQ(server.store().searchAddress(), server.url("store/search"));
    EXPECT_EQ(server.store().affiliateAddress(), server.url("affiliate/"));
}

}  // namespace
