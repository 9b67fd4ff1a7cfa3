/*
 * Checks how the three discovery record types turn response bodies into lists of shared records,
 * with nlohmann::json used to build or spell out each body. Banners and chart tags are read from a
 * bare JSON array, and any other body gives an empty list. Chart entries are read from an object
 * envelope whose status, data.content_type and data.content must all be usable. Each test passes
 * one body to a parseList function, then checks the fields of the records it returns, including
 * which fields are left unset or empty.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "discovery/VLBanner.h"
#include "discovery/VLRank.h"
#include "discovery/VLRankTag.h"

using nlohmann::json;

TEST(ChartRecords, BannersComeFromABareArrayInOrder) {
    // Four entries cover four cases: an object content that fills song fields, a string content
    // kept as a link, a string content where an object was expected, and an entry with no type_id.
    auto banners = VLBanner::parseList(json::array({
        {{"type_id", 1}, {"description", "Hit"}, {"pic_url", "http://p/1.jpg"},
         {"content", {{"md5sum", "m1"}, {"title", "T"}, {"artist", 7}}}},
        {{"type_id", "2"}, {"description", "Page"}, {"pic_url", "http://p/2.jpg"}, {"content", "http://127.0.0.1:9/w/page"}},
        {{"type_id", 1}, {"description", "Broken"}, {"pic_url", "http://p/3.jpg"}, {"content", "not an object"}},
        {{"description", "No type"}, {"content", "x"}},
    }).dump());
    ASSERT_EQ(banners.size(), 4u);
    EXPECT_EQ(banners[0]->type, 1);
    EXPECT_EQ(banners[0]->md5sum, "m1");
    // The artist number 7 is read back as the text "7".
    EXPECT_EQ(banners[0]->artist, "7");
    // When content is an object, its parts go to md5sum, title and artist, and content itself
    // stays unset.
    EXPECT_FALSE(banners[0]->content);
    EXPECT_EQ(banners[1]->type, 2) << "a type given as text counts";
    EXPECT_EQ(banners[1]->content, "http://127.0.0.1:9/w/page");
    EXPECT_EQ(banners[1]->desc, "Page");
    EXPECT_FALSE(banners[1]->md5sum);
    EXPECT_FALSE(banners[2]->md5sum);
    EXPECT_FALSE(banners[2]->title);
    EXPECT_FALSE(banners[2]->artist);
    EXPECT_EQ(banners[2]->desc, "Broken");
    EXPECT_EQ(banners[2]->picUrl, "http://p/3.jpg");
    // With no type_id the type is zero, and even the string content "x" is left unset.
    EXPECT_EQ(banners[3]->type, 0);
    EXPECT_FALSE(banners[3]->content);
}

TEST(ChartRecords, AnythingButAnArrayGivesNoBannersOrCharts) {
    // Both list parsers reject each of these: an object envelope, an empty body, cut-off JSON, a
    // number and a string.
    for (const std::string body : {R"({"status":1,"data":[]})", "", "[1,2", "42", "\"text\""}) {
        EXPECT_TRUE(VLBanner::parseList(body).empty()) << body;
        EXPECT_TRUE(VLRankTag::parseList(body).empty()) << body;
    }
}

TEST(ChartRecords, ChartListSkipsNonObjectsAndEmptiesMissingTexts) {
    // The leading 3 is not an object and is dropped, so only two tags remain; the id "7", given as
    // text, still parses to 7.
    auto tags = VLRankTag::parseList(R"([3, {"id": "7", "desc1": "Top"},
        {"id": 8, "desc1": "A", "desc2": "B", "desc3": "C", "url": "http://x/8", "content_type": 2, "icon": "http://i"}])");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0]->tagID, 7);
    EXPECT_EQ(tags[0]->desc1, "Top");
    // Missing text keys become empty strings rather than unset values, and a missing content_type
    // gives tagType zero.
    EXPECT_EQ(tags[0]->desc2, "");
    EXPECT_EQ(tags[0]->desc3, "");
    EXPECT_EQ(tags[0]->tagUrl, "");
    EXPECT_EQ(tags[0]->iconUrl, "");
    EXPECT_EQ(tags[0]->tagType, 0);
    EXPECT_EQ(tags[1]->tagUrl, "http://x/8");
    EXPECT_EQ(tags[1]->tagType, 2);
    EXPECT_EQ(tags[1]->iconUrl, "http://i");
}

TEST(ChartRecords, SongEntriesReadTheirKeys) {
    // The status is given as the text "1" and is accepted; the string between the two objects is
    // skipped, so three items give two ranks.
    auto ranks = VLRank::parseList(R"({"status": "1", "data": {"content_type": 1, "content": [
        {"id": 5, "md5": "m", "title": "T", "artist": "A", "album": "Al", "tendency": -3, "count": "12",
         "extra": "e", "status": 2},
        "skip me",
        {"md5": "n", "title": "U"}]}})");
    ASSERT_EQ(ranks.size(), 2u);
    EXPECT_EQ(ranks[0]->rankType, 1);
    EXPECT_EQ(ranks[0]->rankID, 5);
    EXPECT_EQ(ranks[0]->md5sum, "m");
    EXPECT_EQ(ranks[0]->album, "Al");
    EXPECT_EQ(ranks[0]->tendency, -3);
    // The count arrives as the text "12" and lands in searchCount as a number.
    EXPECT_EQ(ranks[0]->searchCount, 12);
    EXPECT_EQ(ranks[0]->extra, "e");
    EXPECT_EQ(ranks[0]->status, 2);
    EXPECT_EQ(ranks[1]->tendency, 0) << "no tendency is steady";
}

TEST(ChartRecords, ArtistEntriesKeepThePhotoInAlbum) {
    auto ranks = VLRank::parseList(R"({"status": 1, "data": {"content_type": 2, "content": [
        {"id": 1, "artist": "Band", "image": "http://photo", "md5": "m", "title": "T", "album": "x"}]}})");
    ASSERT_EQ(ranks.size(), 1u);
    EXPECT_EQ(ranks[0]->rankType, 2);
    EXPECT_EQ(ranks[0]->artist, "Band");
    // For content_type 2 the image value is stored in album and replaces the album key, and the
    // song keys md5 and title are not read.
    EXPECT_EQ(ranks[0]->album, "http://photo");
    EXPECT_FALSE(ranks[0]->md5sum);
    EXPECT_FALSE(ranks[0]->title);
}

TEST(ChartRecords, OtherContentTypesGiveBareEntries) {
    auto ranks = VLRank::parseList(R"({"status": 1, "data": {"content_type": 9, "content": [{"id": 1, "artist": "A"}]}})");
    ASSERT_EQ(ranks.size(), 1u);
    EXPECT_EQ(ranks[0]->rankType, 9);
    // An unknown content_type keeps the entry and its rankType but reads no keys, so even the id
    // stays zero.
    EXPECT_EQ(ranks[0]->rankID, 0);
    EXPECT_FALSE(ranks[0]->artist);
}

TEST(ChartRecords, ABadEnvelopeGivesAnEmptyChart) {
    // Each body fails one check: status 0, no data, data given as an array, content given as an
    // object, a bare array, and text that is not JSON.
    for (const std::string body : {R"({"status": 0, "data": {"content_type": 1, "content": [{}]}})",
                                   R"({"status": 1})", R"({"status": 1, "data": [{}]})",
                                   R"({"status": 1, "data": {"content_type": 1, "content": {}}})", "[]", "oops"})
        EXPECT_TRUE(VLRank::parseList(body).empty()) << body;
}
