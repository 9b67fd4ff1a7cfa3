/*
 * Checks how HomeAnswer reads a recognition answer text: its kind (empty, one song, many, error,
 * not an array, unreadable) and the analytics error event, the track built from the first record,
 * and a song's length from its duration. It also checks the screen's countdown text. Each check
 * feeds literal JSON text straight to the static functions and compares the result.
 */
#include <gtest/gtest.h>

#include "player/Track.h"
#include "screens/home/HomeAnswer.h"
#include "screens/home/VLMainViewController.h"

namespace {

using Kind = HomeAnswer::Kind;

// Builds a JSON array of count empty objects: 3 gives "[{},{},{}]" and 0 gives "[]". This raises
// the number of values while keeping the text short.
std::string emptyRecords(std::size_t count) {
    std::string text = "[";
    // Only the first element (i == 0) goes without a leading comma.
    for (std::size_t i = 0; i < count; ++i) text += i ? ",{}" : "{}";
    return text + "]";
}

TEST(HomeAnswerTest, ClassifiesAnswerTexts) {
    struct Case {
        const char* text;
        Kind kind;
        std::optional<std::string> errorEvent;
    };
    // The expectations show that an error record after a song still makes the whole answer an
    // Error, but with "error_other" rather than the event its code maps to when it stands first.
    const Case cases[] = {
        {R"([{"error":"x","errorcode":20001}])", Kind::Error, "error_net"},
        {R"([{"error":"x","errorcode":10004}])", Kind::Error, "error_net"},
        {R"([{"error":"x","errorcode":30002}])", Kind::Error, "error_timeout"},
        {R"([{"error":"x","errorcode":10002}])", Kind::Error, "error_noresult"},
        {R"([{"error":"x","errorcode":40001}])", Kind::Error, "error_other"},
        {R"([{"error":"x"}])", Kind::Error, "error_other"},            // an absent code counts as 0
        {R"({"error":"x","errorcode":20001})", Kind::Error, std::nullopt},  // not an array: no code read
        {R"([{"name":"Terror Harbour"}])", Kind::One, std::nullopt},  // a title is no failure
        {R"([{"name":"a"},{"error":"x","errorcode":10002}])", Kind::Error, "error_other"},
        {"[{'error':'json exception','errorcode':40003}]", Kind::Error, std::nullopt},  // the engine's last resort
        {"[]", Kind::Empty, std::nullopt},
        {R"([{"name":"a","md5sum":"m"}])", Kind::One, std::nullopt},
        {R"([{"name":"a"},{"name":"b"}])", Kind::Many, std::nullopt},
        {R"({"name":"a"})", Kind::NotAnArray, std::nullopt},
        {"not json", Kind::Unreadable, std::nullopt},
        // The engine's answer for one too long to read, and one past the
        // bound of values every answer is held to: not "nothing found".
        {R"([{"error":"Answer unreadable","errorcode":30004}])", Kind::Unreadable, "error_other"},
    };
    for (const auto& c : cases) {
        // One loop runs every case, so the trace names the input text of any failure.
        SCOPED_TRACE(c.text);
        auto answer = HomeAnswer::classify(c.text);
        EXPECT_EQ(answer.kind(), c.kind);
        EXPECT_EQ(answer.errorEvent(), c.errorEvent);
    }
    // 310,000 empty records are well under a megabyte of text but exceed the bound on values, so
    // the kind is Unreadable. 1,000 records stay within it and read as Many.
    EXPECT_EQ(HomeAnswer::classify(emptyRecords(310'000)).kind(), Kind::Unreadable) << "past the bound of values";
    EXPECT_EQ(HomeAnswer::classify(emptyRecords(1'000)).kind(), Kind::Many);
}

TEST(HomeAnswerTest, TheSongScreenTrackTakesItsIdFromTheImageValue) {
    // Only the first record becomes the track. The second is ignored, and the track's md5sum comes
    // from "image", not from "md5sum".
    auto track = HomeAnswer::firstTrack(
        R"([{"name":"T","artist_name":"A","album":"Small Hours","md5sum":"m","image":"img","play_offset":"1500.5"},)"
        R"({"name":"second"}])");
    ASSERT_TRUE(track);
    EXPECT_EQ(track->title(), "T");
    EXPECT_EQ(track->artist(), "A");
    EXPECT_EQ(track->md5sum(), "img");
    EXPECT_FLOAT_EQ(track->offset(), 1500.5f);
    EXPECT_EQ(track->source(), "src_history");
    EXPECT_EQ(track->fid(), "");
    EXPECT_TRUE(track->enableCollect());
    EXPECT_EQ(track->album(), "Small Hours");  // for the desktop's media controls

    // A null name gives an empty title, and an absent play_offset gives an offset of 0.
    auto nulls = HomeAnswer::firstTrack(R"([{"name":null,"artist_name":"A"}])");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->title(), "");
    EXPECT_FLOAT_EQ(nulls->offset(), 0);

    // An empty array, a first element that is no object, a non-array and non-JSON text all yield
    // no track.
    for (const char* text : {"[]", "[1]", "{}", "nonsense"}) EXPECT_FALSE(HomeAnswer::firstTrack(text)) << text;
}

// A song's length comes with the answer in milliseconds, as its offset does;
// anything no song could be long is no length at all.
TEST(HomeAnswerTest, TheSongsLengthIsTakenFromTheAnswerWhereItSaysOne) {
    struct Case {
        const char* song;
        double seconds;
    };
    // The duration is in milliseconds and may be a number or a numeric string: 200500 gives 200.5
    // s. The limit is inclusive at 86,400,000 ms.
    const Case cases[] = {
        {R"({"duration":200500})", 200.5},
        {R"({"duration":"61000"})", 61},
        {R"({"duration":86400000})", 86400},  // a day: the longest taken
        {R"({})", 0},
        {R"({"duration":null})", 0},
        {R"({"duration":0})", 0},
        {R"({"duration":-5000})", 0},
        {R"({"duration":90000000})", 0},  // 25 hours
        {R"({"duration":1e300})", 0},
        {R"({"duration":"nan"})", 0},
        {R"({"duration":"inf"})", 0},
        {R"({"duration":[1]})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song);
        EXPECT_NEAR(HomeAnswer::songLength(nlohmann::json::parse(c.song)), c.seconds, 0.01);
        // The same record is wrapped in an array, so the track's length must match songLength.
        auto track = HomeAnswer::firstTrack(std::string("[") + c.song + "]");
        ASSERT_TRUE(track);
        EXPECT_NEAR(track->length(), c.seconds, 0.01);
    }
    // Input that is not an object yields 0.
    EXPECT_EQ(HomeAnswer::songLength(nlohmann::json::array()), 0);
}

TEST(HomeAnswerTest, CountdownTexts) {
    // Seconds are shown as zero-padded mm:ss. For example, 1799 = 29*60 + 59 gives "29:59".
    EXPECT_EQ(VLMainViewController::secondToTimeFormatStr(1799), "29:59");
    EXPECT_EQ(VLMainViewController::secondToTimeFormatStr(61), "01:01");
    EXPECT_EQ(VLMainViewController::secondToTimeFormatStr(5), "00:05");
    EXPECT_EQ(VLMainViewController::secondToTimeFormatStr(600), "10:00");
}

}  // namespace
