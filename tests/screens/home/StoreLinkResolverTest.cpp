#include <gtest/gtest.h>

#include "common/HttpUtils.h"
#include "services/StoreLinkResolver.h"
#include "standin/StandinServer.h"
#include "standin/SongCatalogue.h"
#include "standin/StoreService.h"
#include "support/AppTest.h"
#include "support/RealTimeBound.h"

namespace {

TEST(StoreLinkResolverHosts, OnlyTheStoresExactHostCounts) {
    struct Case {
        const char* url;
        bool store;
    };
    // Case, port and user info do not matter, but the false cases hide the store name in a longer
    // host, a path, a query, the user part or a non-web scheme, so matching has to use the parsed
    // host and not a search of the text.
    for (auto c : {Case{"https://itunes.example/song/1", true}, Case{"http://ITUNES.example:8080/x", true},
                   Case{"https://user@itunes.example/x", true}, Case{"https://fakeitunes.example/x", false},
                   Case{"https://itunes.example.evil.test/x", false}, Case{"https://evil.test/itunes.example", false},
                   Case{"https://evil.test/?h=itunes.example", false}, Case{"ftp://itunes.example/x", false},
                   Case{"itms://itunes.example/x", false}, Case{"https://itunes.example@evil.test/x", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(StoreLinkResolver::isStoreAddress(c.url, "itunes.example"), c.store);
    }
    // When no store host is given, no URL counts as a store address.
    EXPECT_FALSE(StoreLinkResolver::isStoreAddress("https://itunes.example/x", ""));
}

TEST(StoreLinkResolverHosts, LocationsAreMadeAbsoluteOnlyForWebAddresses) {
    // A Location starting with one slash keeps the base's scheme, host and port but drops its path
    // and query.
    EXPECT_EQ(StoreLinkResolver::resolveLocation("http://a.test:81/x?y", "/b?c"), "http://a.test:81/b?c");
    // A scheme-relative Location takes its host from itself and its scheme from the base.
    EXPECT_EQ(StoreLinkResolver::resolveLocation("https://a.test/x", "//b.test/y"), "https://b.test/y");
    EXPECT_EQ(StoreLinkResolver::resolveLocation("https://a.test/x", "http://c.test/"), "http://c.test/");
    // Non-web schemes, an empty Location and a bare relative path all give no value.
    EXPECT_FALSE(StoreLinkResolver::resolveLocation("https://a.test/x", "javascript://alert(1)"));
    EXPECT_FALSE(StoreLinkResolver::resolveLocation("https://a.test/x", ""));
    EXPECT_FALSE(StoreLinkResolver::resolveLocation("https://a.test/x", "relative/path"));
}

class StoreLinkResolverTest : public testsupport::AppTest {
protected:
    std::string affiliateLink() {
        return server.store().affiliateAddress() + "Search.ashx?" +
               HttpUtils::queryString({{"tsid", "10l000"}, {"vendor", "iTunes"}, {"type", "Music"},
                                       {"ArtistName", "The Band"}, {"TrackName", "Song"}});
    }
    standin::StandinServer server;
};

TEST_F(StoreLinkResolverTest, FollowsTheClickHopAndOpensTheStoresPage) {
    // The last field, 77, is the number the store page's path must carry, as checked below.
    server.catalogue().add({"m1", "Song", "The Band", "A", 0, 0, 0, 77});
    std::vector<std::string> opened;
    auto resolver = StoreLinkResolver::start(affiliateLink(), server.store().storeHost(),
                                             [&](const std::string& url) { opened.push_back(url); });
    ASSERT_TRUE(pumpUntil([&] { return resolver->isFinished(); }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(StoreLinkResolver::hostOf(opened[0]), server.store().storeHost());
    EXPECT_NE(opened[0].find("/store/song/77"), std::string::npos);
    // Two hops are expected, so the resolver must follow the counter's redirect and not stop at
    // it.
    EXPECT_EQ(resolver->hops(), 2);  // the click counter, then the store
    EXPECT_EQ(resolver->lastRedirect(), opened[0]);
}

TEST_F(StoreLinkResolverTest, ALookAlikeHostIsFollowedButNeverOpened) {
    server.catalogue().add({"m1", "Song", "The Band", "A", 0, 0, 0, 77});
    // Numeric hosts, so following the look-alike asks no name service: it
    // starts like the store's address and is another (loopback) machine,
    // neither of them the stand-in's own 127.0.0.1.
    server.store().setStoreHost("127.0.0.2");
    server.store().setFinalRedirectHost("127.0.0.20");
    std::vector<std::string> opened;
    auto resolver = StoreLinkResolver::start(affiliateLink(), server.store().storeHost(),
                                             [&](const std::string& url) { opened.push_back(url); });
    ASSERT_TRUE(pumpUntil([&] { return resolver->isFinished(); }, testsupport::realTimeBound(20)));
    EXPECT_TRUE(opened.empty());
    // lastRedirect still records where the chain ended, even when nothing was opened.
    EXPECT_EQ(StoreLinkResolver::hostOf(resolver->lastRedirect()), "127.0.0.20");
}

TEST_F(StoreLinkResolverTest, ACancelledResolverReportsNothing) {
    server.catalogue().add({"m1", "Song", "The Band", "A", 0, 0, 0, 77});
    std::vector<std::string> opened;
    auto resolver = StoreLinkResolver::start(affiliateLink(), server.store().storeHost(),
                                             [&](const std::string& url) { opened.push_back(url); });
    // Cancelling before the loop ever runs, then pumping 0.3 s with a condition that never holds,
    // gives any late answer time to arrive and still reach no callback.
    resolver->cancel();
    pumpUntil([] { return false; }, 0.3);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
