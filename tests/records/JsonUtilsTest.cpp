/*
 * Tests JsonUtils, which turns service answers, given as JSON text or parsed nlohmann::json, into
 * record objects. The parsers accept numbers or strings for ids and counts and turn ids into text.
 * They skip elements of the wrong JSON type and leave a field unset when the object around it is
 * missing. Answers that fail to parse, nest too deep, or lack the status a parser needs give an
 * empty result. Texts are cut to kLongestRecordText or kLongestRecordName at a character boundary.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Crypto.h"
#include "common/DictionaryAccessors.h"
#include "records/JsonUtils.h"

namespace {

using Json = nlohmann::json;
using std::nullopt;
using std::optional;
using std::string;

// Feed elements shared by the list and single-feed tests: a repost with a
// three-comment preview, and a first-hand share whose original is not live
// and whose comment list is empty.
const char* const kRepost = R"({"type": 1, "data": {
    "fid": 11, "post_time": "1400000000", "owner_comment": "hear this", "time": "t11",
    "total_listened": "5", "total_collected": 6, "total_comment": 7, "total_repost": 8.9,
    "isCollected": "1",
    "ffeed": {"status": 1, "fid": "10", "icon_url": "http://i/o.png", "uid": 3,
              "user_info": {"nickname": "Orig"}},
    "music": {"music_id": "m5", "title": "Song", "artist": "Band", "cover_url": "http://c"},
    "user": {"user_id": 4, "user_name": "Poster", "isFollowed": true, "icon_url": "http://i/p"},
    "comment": {"ordinary_area": [
        {"cid": 91, "contents": "first", "score": 2, "time": "1400000100", "uid": "8",
         "user": {"icon_url": "http://i/c", "private_info": {"nickname": "Commenter"}}},
        {"cid": 92}, {"cid": 93}]}}})";
const char* const kFirstHand = R"({"type": 1, "data": {
    "fid": "12", "ffeed": {"status": 0, "fid": "10"}, "music": "not an object",
    "comment": {"ordinary_area": []}}})";

// Checks every field kRepost fills. Quoted and bare numbers both become counts, 8.9 is truncated
// to 8, "1" reads as collected, and numeric ids such as uid 3 become text. The comment fields come
// from the first element of ordinary_area only.
void expectRepost(const DBFeedItem& feed) {
    EXPECT_EQ(feed.feedID, "11");
    EXPECT_EQ(feed.postTime, "1400000000");
    EXPECT_EQ(feed.content, "hear this");
    EXPECT_EQ(feed.timeline, "t11");
    EXPECT_EQ(feed.totalListened, 5);
    EXPECT_EQ(feed.totalCollected, 6);
    EXPECT_EQ(feed.totalComments, 7);
    EXPECT_EQ(feed.totalShared, 8);
    EXPECT_TRUE(feed.collected);
    EXPECT_EQ(feed.originalFeedID, "10");
    EXPECT_EQ(feed.originalIconUrl, "http://i/o.png");
    EXPECT_EQ(feed.originalUserID, "3");
    EXPECT_EQ(feed.originalUserName, "Orig");
    EXPECT_EQ(feed.musicID, "m5");
    EXPECT_EQ(feed.musicTitle, "Song");
    EXPECT_EQ(feed.musicArtist, "Band");
    EXPECT_EQ(feed.musicArtwork, "http://c");
    EXPECT_EQ(feed.userID, "4");
    EXPECT_EQ(feed.userName, "Poster");
    EXPECT_TRUE(feed.followed);
    EXPECT_EQ(feed.iconUrl, "http://i/p");
    EXPECT_EQ(feed.commentID, "91");
    EXPECT_EQ(feed.commentContent, "first");
    EXPECT_EQ(feed.commentScore, "2");
    EXPECT_EQ(feed.commentTime, "1400000100");
    EXPECT_EQ(feed.commentUserID, "8");
    EXPECT_EQ(feed.commentIconUrl, "http://i/c");
    EXPECT_EQ(feed.commentUserName, "Commenter");
}

// Between the two valid feeds sit a type 2 element, a bare number, and a type 1 element whose data
// is not an object; all three are skipped.
TEST(JsonUtils, FeedListTakesTypeOneElementsFromEnvelopeOrBareArray) {
    const string list = string("[") + kRepost + R"(, {"type": 2, "data": {"fid": "x"}}, 5,
        {"type": 1, "data": "not an object"}, )" + kFirstHand + "]";

    // The same list is parsed bare and inside a status 1 envelope, and both must give the same two
    // feeds.
    for (const string& answer : {list, R"({"status": 1, "data": )" + list + "}"}) {
        auto feeds = JsonUtils::parseFeedArrayFromDataV1(answer);
        ASSERT_EQ(feeds.size(), 2u);
        expectRepost(*feeds[0]);

        const DBFeedItem& firstHand = *feeds[1];
        EXPECT_EQ(firstHand.feedID, "12");
        EXPECT_EQ(firstHand.content, "");  // absent final key: empty text
        EXPECT_EQ(firstHand.originalFeedID, nullopt);  // original not live
        EXPECT_EQ(firstHand.originalUserName, nullopt);
        EXPECT_EQ(firstHand.musicTitle, nullopt);  // no music object
        EXPECT_EQ(firstHand.userID, nullopt);
        EXPECT_EQ(firstHand.commentID, nullopt);  // empty comment list
        // A missing count reads as 0 and a missing isCollected as not collected.
        EXPECT_EQ(firstHand.totalListened, 0);
        EXPECT_FALSE(firstHand.collected);
    }
    // A status of 0 refuses the whole list, and a data object that is not an array yields nothing.
    EXPECT_TRUE(JsonUtils::parseFeedArrayFromDataV1(R"({"status": 0, "data": )" + list + "}").empty());
    EXPECT_TRUE(JsonUtils::parseFeedArrayFromDataV1(R"({"status": 1, "data": {}})").empty());
}

TEST(JsonUtils, SingleFeedNeedsTypeOneAndADataObject) {
    auto feed = JsonUtils::parseSingleFeedFromDataV1(kRepost);
    ASSERT_NE(feed, nullptr);
    expectRepost(*feed);

    // Refused: no "type": 1 at the top, a data array instead of an object, and a list of feeds,
    // since a single feed must be the top-level object.
    EXPECT_EQ(JsonUtils::parseSingleFeedFromDataV1(R"({"status": 1, "data": {"fid": "1"}})"), nullptr);
    EXPECT_EQ(JsonUtils::parseSingleFeedFromDataV1(R"({"type": 1, "data": []})"), nullptr);
    EXPECT_EQ(JsonUtils::parseSingleFeedFromDataV1(string("[") + kRepost + "]"), nullptr);
}

TEST(JsonUtils, CommentsComeFromOrdinaryAreaWithAuthorOnlyFromObjects) {
    auto comments = JsonUtils::parseCommentArrayFromDataV1(R"({"ordinary_area": [
        {"cid": 1, "uid": "2", "obj_id": "f9", "score": 0, "time": 1400000000.5, "contents": "nice",
         "user": {"icon_url": "http://i/u", "private_info": {"nickname": "Ann"}}},
        "skipped",
        {"cid": "3", "user": {"icon_url": "http://i/v", "private_info": null}},
        {"cid": "4"}]})");
    // Of the four elements only the string is skipped; the other three are kept even when they
    // hold little more than a cid.
    ASSERT_EQ(comments.size(), 3u);
    EXPECT_EQ(comments[0]->commentID, "1");
    EXPECT_EQ(comments[0]->commentUserID, "2");
    EXPECT_EQ(comments[0]->commentObjID, "f9");
    EXPECT_EQ(comments[0]->commentScore, "0");
    // A numeric time is written back as text with its fraction, 1400000000.5.
    EXPECT_EQ(comments[0]->commentTime, "1400000000.5");
    EXPECT_EQ(comments[0]->commentContent, "nice");
    EXPECT_EQ(comments[0]->commentIconUrl, "http://i/u");
    EXPECT_EQ(comments[0]->commentUserName, "Ann");

    EXPECT_EQ(comments[1]->commentIconUrl, "http://i/v");
    // A null private_info drops the name but keeps the icon read from the same user object. With
    // no user at all, as in the third element, both are unset, while a missing contents becomes
    // empty text.
    EXPECT_EQ(comments[1]->commentUserName, nullopt);
    EXPECT_EQ(comments[2]->commentContent, "");
    EXPECT_EQ(comments[2]->commentIconUrl, nullopt);
    EXPECT_EQ(comments[2]->commentUserName, nullopt);

    // A bare array is not read: comments must sit under ordinary_area.
    EXPECT_TRUE(JsonUtils::parseCommentArrayFromDataV1(R"([{"cid": "1"}])").empty());
}

TEST(JsonUtils, PublicVideoFeedReadsNestedPathsAndKeepsEntriesMissingThem) {
    // Entries follow feed.entry[].media$group. The name is media$title.$t, the icon is the first
    // thumbnail's url, and the link is the first link element's href.
    auto videos = JsonUtils::getYoutubeArrayFromData(R"({"feed": {"entry": [
        {"media$group": {"media$title": {"$t": "Live"},
                         "media$thumbnail": [{"url": "http://t/1"}, {"url": "http://t/2"}]},
         "link": [{"href": "http://v/1"}]},
        7,
        {"media$group": {"media$title": {"$t": "Bare"}, "media$thumbnail": []}, "link": ["x"]}]}})");
    // The number 7 is skipped. The second entry is kept although its thumbnail list is empty and
    // its first link is a string.
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0]->name, "Live");
    EXPECT_EQ(videos[0]->iconUrl, "http://t/1");
    EXPECT_EQ(videos[0]->link, "http://v/1");
    // Entries from this source get no artist.
    EXPECT_EQ(videos[0]->artist, nullopt);
    EXPECT_EQ(videos[1]->name, "Bare");
    EXPECT_EQ(videos[1]->iconUrl, nullopt);
    EXPECT_EQ(videos[1]->link, nullopt);

    // entry must be an array; an object there gives nothing.
    EXPECT_TRUE(JsonUtils::getYoutubeArrayFromData(R"({"feed": {"entry": {}}})").empty());
}

TEST(JsonUtils, ServiceVideoListIsABareArrayOfObjects) {
    auto videos = JsonUtils::getYinyuetaiArrayFromData(
        R"([{"title": "T", "artist": "A", "cover_src": "http://c", "url": "http://u"}, null, {}])");
    // null is skipped while {} is kept with an empty name, so only non-objects are dropped.
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0]->name, "T");
    EXPECT_EQ(videos[0]->artist, "A");
    EXPECT_EQ(videos[0]->iconUrl, "http://c");
    EXPECT_EQ(videos[0]->link, "http://u");
    EXPECT_EQ(videos[1]->name, "");

    // An object wrapping the list is refused; only a bare array is read.
    EXPECT_TRUE(JsonUtils::getYinyuetaiArrayFromData(R"({"data": [{"title": "T"}]})").empty());
}

TEST(JsonUtils, FavouritesAreInSyncUnlessTheirSongIsMissing) {
    auto favorites = JsonUtils::getFavoriteArrayFraomData(R"({"status": 1, "contents": [
        {"contents": {"title": "T", "artist": "A", "md5sum": "abc"}, "time": 1400000000},
        {"contents": "gone", "time": "1"},
        false]})");
    // The answer needs status 1, and of its three elements false is skipped.
    ASSERT_EQ(favorites.size(), 2u);
    EXPECT_EQ(favorites[0]->name, "T");
    EXPECT_EQ(favorites[0]->artist, "A");
    EXPECT_EQ(favorites[0]->md5sum, "abc");
    EXPECT_EQ(favorites[0]->timeline, "1400000000");
    // A favourite whose contents is an object is marked kStatusInSync and has its time as text.
    EXPECT_EQ(favorites[0]->status, FavoriteItem::kStatusInSync);

    // When contents is not an object, neither the song fields nor the time are read, even though a
    // time is present, and status stays 0.
    EXPECT_EQ(favorites[1]->name, nullopt);
    EXPECT_EQ(favorites[1]->timeline, nullopt);
    EXPECT_EQ(favorites[1]->status, 0u);

    EXPECT_TRUE(JsonUtils::getFavoriteArrayFraomData(
        R"({"status": 0, "contents": [{"contents": {"title": "T"}}]})").empty());
}

TEST(JsonUtils, TagTreeFlattensToLeavesDepthFirst) {
    // Only leaves are returned, in depth-first order. Rock and Metal have children and are
    // dropped, leaving Punk, Doom, Bop and 32. The top-level node whose child is null adds
    // nothing.
    auto tags = JsonUtils::getTagArrayFromData(R"([
        {"tag_id": 1, "tag_name": "Rock", "child": [
            {"tag_id": 11, "tag_name": "Punk"},
            {"tag_id": 12, "tag_name": "Metal", "child": [{"tag_id": 121, "tag_name": "Doom"}]}]},
        "skipped",
        {"tag_id": 2, "tag_name": "Nothing", "child": null},
        {"tag_id": 3, "tag_name": "Jazz", "child": [{"tag_id": "31", "tag_name": "Bop"}, {"tag_id": 32}]}])");
    ASSERT_TRUE(tags.has_value());
    ASSERT_EQ(tags->size(), 4u);
    EXPECT_EQ((*tags)[0]->tagID, "11");
    EXPECT_EQ((*tags)[0]->tagName, "Punk");
    EXPECT_EQ((*tags)[1]->tagID, "121");
    EXPECT_EQ((*tags)[2]->tagName, "Bop");
    EXPECT_EQ((*tags)[3]->tagID, "32");
    // A leaf without tag_name gets empty text, and a numeric tag_id becomes text.
    EXPECT_EQ((*tags)[3]->tagName, "");

    // A top-level object is refused with no value, while an empty array gives an empty list.
    // parseChilds on an object rather than an array gives nothing.
    EXPECT_EQ(JsonUtils::getTagArrayFromData(R"({"child": []})"), nullopt);
    EXPECT_EQ(JsonUtils::getTagArrayFromData("[]")->size(), 0u);
    EXPECT_TRUE(JsonUtils::parseChilds(Json::parse(R"({"tag_id": 1})")).empty());
}

// Answers read from bytes get the bounds of every other answer: a tree of
// ordinary depth is flattened, one nested past the limit is refused whole
// (no stack exhausted, no tree built), whatever list it carries.
TEST(JsonUtils, AnswersNestedPastTheLimitAreRefusedWhole) {
    // Wraps one leaf in depth levels of [{"child": ...}]; depth 20 gives 21 nested arrays with the
    // single leaf "deep" at the bottom.
    auto nestedTags = [](int depth) {
        string answer;
        for (int level = 0; level < depth; ++level) answer += R"([{"child":)";
        answer += R"([{"tag_id": "deep"}])";
        for (int level = 0; level < depth; ++level) answer += "}]";
        return answer;
    };
    auto tags = JsonUtils::getTagArrayFromData(nestedTags(20));
    ASSERT_TRUE(tags.has_value());
    ASSERT_EQ(tags->size(), 1u);
    EXPECT_EQ((*tags)[0]->tagID, "deep");
    // 100000 levels pass the nesting limit, so the answer is refused with no value.
    EXPECT_EQ(JsonUtils::getTagArrayFromData(nestedTags(100000)), nullopt);

    const string deep = string(100000, '[') + string(100000, ']');
    // A deeply nested "extra" field beside good data refuses the whole answer, while the same
    // answer without it gives one task answer.
    const string answers = R"({"status": 1, "data": [{"id": "7", "uid": "9"}], "extra": )" + deep + "}";
    EXPECT_TRUE(JsonUtils::parseTaskCommentArrayFromData(answers).empty());
    EXPECT_EQ(JsonUtils::parseTaskCommentArrayFromData(R"({"status": 1, "data": [{"id": "7", "uid": "9"}]})").size(),
              1u);
}

// One task element, with type as text, a fractional duration, and ids given as numbers.
const char* const kTaskElement = R"({
    "ask": {"aid": 70, "type": "2", "text": "what is this", "time": "1400000000.000000",
            "record_id": "r1", "play_url": "http://p/r1", "duration": 12.7, "comments_count": 3,
            "status": 2, "adopt_id": 55},
    "user": {"uid": 9, "nickname": "Asker", "icon_url": "http://i/a"}})";

// The duration 12.7 is truncated to 12, comments_count lands in commentScore, and the numeric aid,
// adopt_id and uid become text.
void expectTask(const DBTaskItem& task) {
    EXPECT_EQ(task.taskID, "70");
    EXPECT_EQ(task.taskType, 2);
    EXPECT_EQ(task.content, "what is this");
    EXPECT_EQ(task.postTime, "1400000000.000000");
    EXPECT_EQ(task.streamID, "r1");
    EXPECT_EQ(task.streamUrl, "http://p/r1");
    EXPECT_EQ(task.streamDuration, 12);
    EXPECT_EQ(task.commentScore, 3);
    EXPECT_EQ(task.taskStatus, 2);
    EXPECT_EQ(task.adoptID, "55");
    EXPECT_EQ(task.userID, "9");
    EXPECT_EQ(task.userName, "Asker");
    EXPECT_EQ(task.iconUrl, "http://i/a");
}

TEST(JsonUtils, TasksNeedBothAskAndUserObjects) {
    // Of the five elements, only kTaskElement and the one with two empty objects have both ask and
    // user as objects. A user of [] or a missing ask drops the element.
    auto tasks = JsonUtils::parseTaskArrayFromArray(Json::parse(string("[") + kTaskElement + R"(,
        {"user": {"uid": 1}}, {"ask": {"aid": 2}, "user": []}, [], {"ask": {}, "user": {}}])"));
    ASSERT_EQ(tasks.size(), 2u);
    expectTask(*tasks[0]);
    // An empty ask gives an empty task id and type 0.
    EXPECT_EQ(tasks[1]->taskID, "");
    EXPECT_EQ(tasks[1]->taskType, 0);

    // A single object rather than an array yields nothing.
    EXPECT_TRUE(JsonUtils::parseTaskArrayFromArray(Json::parse(kTaskElement)).empty());
}

TEST(JsonUtils, SingleTaskIsTheFirstElementOfAStatusOneAnswer) {
    // Only the first element of data is used; the empty second element is ignored.
    auto task = JsonUtils::parseSingleTaskFromData(
        string(R"({"status": 1, "data": [)") + kTaskElement + R"(, {"ask": {}, "user": {}}]})");
    ASSERT_NE(task, nullptr);
    expectTask(*task);

    EXPECT_EQ(JsonUtils::parseSingleTaskFromData(string(R"({"status": 0, "data": [)") + kTaskElement + "]}"),
              nullptr);
    EXPECT_EQ(JsonUtils::parseSingleTaskFromData(R"({"status": 1, "data": []})"), nullptr);
    // When the first element lacks user, the answer is refused even though a good task follows.
    EXPECT_EQ(JsonUtils::parseSingleTaskFromData(
                  string(R"({"status": 1, "data": [{"ask": {}}, )") + kTaskElement + "]}"),
              nullptr);
}

TEST(JsonUtils, TaskAnswersReadNullsAsEmptyTextsAndReplyOnlyWithATargetObject) {
    auto answers = JsonUtils::parseTaskCommentArrayFromData(R"({"status": 1, "data": [
        {"id": 5, "uid": "u1", "userinfo": {"nickname": "Ann", "photourl": "http://i/a"},
         "pid": 4, "puid": "u2", "puserinfo": {"nickname": "Bob", "photourl": null},
         "text": "that is it", "time": "1400000000"},
        {"id": "6", "uid": null, "userinfo": null, "pid": null, "puserinfo": null, "text": "guess"},
        "skipped"]})");
    ASSERT_EQ(answers.size(), 2u);
    // An element is a reply when puserinfo is an object. Its target name comes from there, and a
    // null photourl reads as empty text.
    const DBTaskCommentItem& reply = *answers[0];
    EXPECT_EQ(reply.commentID, "5");
    EXPECT_EQ(reply.userID, "u1");
    EXPECT_EQ(reply.userName, "Ann");
    EXPECT_EQ(reply.iconUrl, "http://i/a");
    EXPECT_EQ(reply.targetCommentID, "4");
    EXPECT_EQ(reply.targetUserID, "u2");
    EXPECT_TRUE(reply.isReply);
    EXPECT_EQ(reply.targetUserName, "Bob");
    EXPECT_EQ(reply.targetIconUrl, "");
    EXPECT_EQ(reply.content, "that is it");
    EXPECT_EQ(reply.postTime, "1400000000");
    // The task id is not taken from the task answer itself.
    EXPECT_EQ(reply.taskID, nullopt);

    const DBTaskCommentItem& plain = *answers[1];
    // A null uid or pid reads as empty text, but a null userinfo leaves the name unset and a null
    // puserinfo means no reply.
    EXPECT_EQ(plain.userID, "");
    EXPECT_EQ(plain.userName, nullopt);
    EXPECT_EQ(plain.targetCommentID, "");
    EXPECT_FALSE(plain.isReply);
    EXPECT_EQ(plain.targetUserName, nullopt);

    // status must be the number 1: the text "0" is refused, and so is a null data.
    EXPECT_TRUE(JsonUtils::parseTaskCommentArrayFromData(R"({"status": "0", "data": [{"id": 1}]})").empty());
    EXPECT_TRUE(JsonUtils::parseTaskCommentArrayFromData(R"({"status": 1, "data": null})").empty());
}

TEST(JsonUtils, TaskSamplesDecodeBase64OfUtf8ElseLeaveContentUnset) {
    const string html = "<b>\xE6\xAD\x8C</b> la la";
    // The content fields are built with base64Encode. The first holds UTF-8 HTML that must come
    // back byte for byte.
    const Json samples = Json::array({
        {{"id", 1}, {"content", platform::base64Encode(html)}, {"time", "1400000000"}},
        {{"id", "2"}, {"content", "***not base64***"}},
        {{"id", "3"}, {"content", platform::base64Encode("\xC3\x28")}},
        {{"id", "4"}, {"content", platform::base64Encode("\xED\xA0\x80")}},
        "skipped",
        {{"id", "5"}},
    });
    auto items = JsonUtils::parseTaskSampleArrayFromArray(samples);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0]->sampleID, "1");
    EXPECT_EQ(items[0]->content, html);
    EXPECT_EQ(items[0]->time, "1400000000");
    // Text that is not base64 leaves content unset while the sample itself is kept.
    EXPECT_EQ(items[1]->content, nullopt);
    EXPECT_EQ(items[2]->content, nullopt);  // broken sequence
    EXPECT_EQ(items[3]->content, nullopt);  // encoded surrogate
    // With no content and no time, both read as empty text.
    EXPECT_EQ(items[4]->content, "");
    EXPECT_EQ(items[4]->time, "");

    // An object instead of an array gives nothing.
    EXPECT_TRUE(JsonUtils::parseTaskSampleArrayFromArray(Json::parse(R"({"id": 1})")).empty());
}

TEST(JsonUtils, NoticesReadTheFieldsTheirTypeNames) {
    // The entity type picks where the data ids are read; master supplies the user, and time
    // supplies the post time.
    auto notices = JsonUtils::parseNoticeArrayFromArray(Json::parse(R"([
        {"id": 1, "time": 1400000001, "entity": {"type": 1,
            "master": {"uid": "u", "nickname": "Ann", "photourl": "http://i/a"},
            "data": {"feed": {"fid": "f1", "type": 1, "content": {"md5sum": "m1", "title": "Song"}}}}},
        {"id": 2, "entity": {"type": 2, "data": {"ask": {"aid": "a2"}}}},
        {"id": 3, "entity": {"type": 3, "master": {"uid": "v"}, "data": {"aid": "x"}}},
        {"id": 4, "entity": {"type": 4, "data": {"aid": "a4", "answer_id": 40}}},
        {"id": 5, "entity": {"type": 5, "data": {"reply": {"aid": "a5", "answer_id": "50"}}}},
        {"id": 6, "entity": {"type": 6, "data": {"repost_feed": {"fid": "f6", "ffid": "f0", "md5sum": "m6"}}}},
        {"id": 7, "entity": {"type": "7", "data": {"feed": {"fid": "f7"}}}},
        {"id": 8, "time": "t8", "entity": {"type": 8, "master": {"uid": "w"}, "data": {"aid": "x", "fid": "y"}}},
        {"id": 9},
        "skipped",
        {"id": 10, "entity": {"type": 1, "data": {"feed": {"fid": "f10", "content": "text"}}}}])"));
    // Eleven elements, one of them a skipped string, leave ten notices.
    ASSERT_EQ(notices.size(), 10u);

    const DBNoticeItem& share = *notices[0];
    EXPECT_EQ(share.noticeID, 1);
    EXPECT_EQ(share.postTime, "1400000001");
    EXPECT_EQ(share.noticeType, 1);
    EXPECT_EQ(share.userID, "u");
    EXPECT_EQ(share.userName, "Ann");
    EXPECT_EQ(share.iconUrl, "http://i/a");
    EXPECT_EQ(share.dataID1, "f1");
    // For type 1, dataID1 and dataID2 are the feed's fid and type, musicID is its content md5sum,
    // and content1 is its title.
    EXPECT_EQ(share.dataID2, "1");
    EXPECT_EQ(share.musicID, "m1");
    EXPECT_EQ(share.content1, "Song");
    EXPECT_EQ(share.dataID3, nullopt);
    EXPECT_EQ(share.content2, nullopt);

    struct Expected {
        optional<string> dataID1, dataID2, musicID;
    };
    // Expected ids for types 2 to 8. Type 2 reads ask.aid, 4 reads aid and answer_id, and 5 reads
    // the same under reply. Type 6 reads repost_feed's fid, ffid and md5sum, and 7 (given as text)
    // reads feed.fid. Types 3 and 8 read none.
    const Expected byType[] = {
        {"a2", nullopt, nullopt}, {nullopt, nullopt, nullopt}, {"a4", "40", nullopt},
        {"a5", "50", nullopt}, {"f6", "f0", "m6"}, {"f7", nullopt, nullopt}, {nullopt, nullopt, nullopt}};
    for (int i = 0; i < 7; ++i) {
        const DBNoticeItem& notice = *notices[i + 1];
        SCOPED_TRACE(notice.noticeID);
        EXPECT_EQ(notice.noticeType, i + 2);
        EXPECT_EQ(notice.dataID1, byType[i].dataID1);
        EXPECT_EQ(notice.dataID2, byType[i].dataID2);
        EXPECT_EQ(notice.musicID, byType[i].musicID);
        EXPECT_EQ(notice.content1, nullopt);
    }
    // Types 3 and 8 still read the master uid, and a non-numeric time is kept as text.
    EXPECT_EQ(notices[2]->userID, "v");
    EXPECT_EQ(notices[7]->userID, "w");
    EXPECT_EQ(notices[7]->postTime, "t8");

    // An element without entity is kept, with type 0, an empty post time and no user.
    const DBNoticeItem& bare = *notices[8];
    EXPECT_EQ(bare.noticeID, 9);
    EXPECT_EQ(bare.postTime, "");
    EXPECT_EQ(bare.noticeType, 0);
    EXPECT_EQ(bare.userID, nullopt);

    EXPECT_EQ(notices[9]->dataID1, "f10");
    EXPECT_EQ(notices[9]->musicID, nullopt);  // content not an object

    // A null document yields no notices.
    EXPECT_TRUE(JsonUtils::parseNoticeArrayFromArray(Json()).empty());
}

// Damaged elements of a comment list or a task's answer list: none is a
// record (each would be a row of nothing), and the good one among them keeps
// its place.
TEST(JsonUtils, CommentsAndTaskAnswersKeepOnlyElementsWithAnId) {
    // Each damaged element lacks a usable id. It is not an object, has keys in the wrong case, or
    // has an id that is null, empty text, an object, an array, a boolean, a fractional number, or
    // 65 characters long.
    const char* const damaged[] = {
        "1", "\"x\"", "null", "[]", "{}",
        R"({"ID": "7", "TEXT": "t", "CONTENTS": "c"})",
        R"({"cid": null, "id": null, "text": "t", "contents": "c"})",
        R"({"cid": "", "id": "", "text": "t", "contents": "c"})",
        R"({"cid": {"v": 1}, "id": [7], "text": "t", "contents": "c"})",
        R"({"cid": true, "id": false, "text": "t", "contents": "c"})",
        R"({"cid": 1.5, "id": 2.5, "text": "t", "contents": "c"})",
        R"({"cid": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef+",
            "id": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef+", "text": "t", "contents": "c"})",
    };
    const string good = R"({"cid": "c1", "id": 41, "text": "the answer", "contents": "the comment"})";
    for (const char* element : damaged) {
        SCOPED_TRACE(element);
        // The damaged element sits on both sides of the good one. The same list is read as
        // comments (cid, contents) and as task answers (id, text).
        const string list = string("[") + element + ", " + good + ", " + element + "]";
        auto comments = JsonUtils::parseCommentArrayFromDataV1(R"({"ordinary_area": )" + list + "}");
        ASSERT_EQ(comments.size(), 1u);
        EXPECT_EQ(comments[0]->commentID, "c1");
        EXPECT_EQ(comments[0]->commentContent, "the comment");
        auto answers = JsonUtils::parseTaskCommentArrayFromData(R"({"status": 1, "data": )" + list + "}");
        ASSERT_EQ(answers.size(), 1u);
        // The numeric id 41 is accepted and written as text, unlike the fractional ids among the
        // damaged elements.
        EXPECT_EQ(answers[0]->commentID, "41");
        EXPECT_EQ(answers[0]->content, "the answer");
    }

    // A text no person could have typed is cut before a row lays it out.
    const string huge(300 * 1024, 'w');
    // Both text fields hold 300 KiB. Each result is cut to exactly kLongestRecordText, since every
    // character is one byte.
    const nlohmann::json long_ = {{"cid", "c2"}, {"id", "42"}, {"text", huge}, {"contents", huge}};
    auto comments = JsonUtils::parseCommentArrayFromDataV1(Json{{"ordinary_area", Json::array({long_})}}.dump());
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0]->commentContent->size(), kLongestRecordText);
    auto answers = JsonUtils::parseTaskCommentArrayFromData(Json{{"status", 1}, {"data", Json::array({long_})}}.dump());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->content->size(), kLongestRecordText);
}

// Whatever the bytes, the operations that take an answer give an empty
// result and never throw.
class JsonUtilsUnusableAnswer : public ::testing::TestWithParam<string> {};

// Parsers that return a list give an empty one, and those returning a pointer or optional give
// none.
TEST_P(JsonUtilsUnusableAnswer, GivesAnEmptyResult) {
    const string& bytes = GetParam();
    EXPECT_TRUE(JsonUtils::parseFeedArrayFromDataV1(bytes).empty());
    EXPECT_EQ(JsonUtils::parseSingleFeedFromDataV1(bytes), nullptr);
    EXPECT_TRUE(JsonUtils::parseCommentArrayFromDataV1(bytes).empty());
    EXPECT_TRUE(JsonUtils::getYoutubeArrayFromData(bytes).empty());
    EXPECT_TRUE(JsonUtils::getYinyuetaiArrayFromData(bytes).empty());
    EXPECT_TRUE(JsonUtils::getFavoriteArrayFraomData(bytes).empty());
    EXPECT_EQ(JsonUtils::getTagArrayFromData(bytes), nullopt);
    EXPECT_EQ(JsonUtils::parseSingleTaskFromData(bytes), nullptr);
    EXPECT_TRUE(JsonUtils::parseTaskCommentArrayFromData(bytes).empty());
}

// The cases include an unclosed array, invalid bytes, JSON scalars, an empty object with no status
// or data, and an object followed by extra text.
INSTANTIATE_TEST_SUITE_P(Garbage, JsonUtilsUnusableAnswer, ::testing::Values(
    string(), string("not json"), string("{\"status\": 1, \"data\": ["), string("\xFF\xFE\x00\x01", 4),
    string("\"text\""), string("42"), string("null"), string("{}"), string("{} trailing")));

}  // namespace

// Notice ids are 64-bit. Values past 32 bits are read whole, a digits-only string is read as a
// number, and a string with trailing junk gives 0. 9007199254740993 survives exactly, which a
// double could not hold, and 7.0 reads as 7.
TEST(JsonUtilsNoticeIds, IdsAreReadWholePast32Bits) {
    auto notices = JsonUtils::parseNoticeArrayFromArray(Json::parse(
        R"([{"id": 3000000000}, {"id": "4000000001"}, {"id": "12abc"}, {"id": 9007199254740993}, {"id": 7.0}])"));
    ASSERT_EQ(notices.size(), 5u);
    EXPECT_EQ(notices[0]->noticeID, 3000000000LL);
    EXPECT_EQ(notices[1]->noticeID, 4000000001LL);
    EXPECT_EQ(notices[2]->noticeID, 0) << "a text with junk names no notice";
    EXPECT_EQ(notices[3]->noticeID, 9007199254740993LL);
    EXPECT_EQ(notices[4]->noticeID, 7);
}

namespace {

// A text of n characters of `character`.
string repeated(const string& character, std::size_t n) {
    // n copies of a character given as its UTF-8 bytes, so n counts characters, not bytes.
    string text;
    text.reserve(character.size() * n);
    for (std::size_t i = 0; i < n; ++i) text += character;
    return text;
}

}  // namespace

// Every text a service sends reaches a record cut to its kind's length, at a
// character: two bytes past the bound, a three-byte character is left out
// whole. A text as long as the bound allows is kept whole, in any script.
TEST(JsonUtilsTest, TextsAreCutToTheirKindsLengthAtACharacter) {
    // 3 bytes a character, so neither bound falls between two characters.
    const string longChinese = repeated("书", kLongestRecordText / 3 + 100);
    const string longName = repeated("书", kLongestRecordName / 3 + 100);
    const string fullEmoji = repeated("😀", kLongestRecordText / 4);  // 4096 characters, exactly the bound
    auto feedWith = [](const string& text, const string& name) {
        return Json{{"type", 1},
                    {"data",
                     {{"fid", 1},
                      {"owner_comment", text},
                      {"music", {{"title", name}, {"artist", name}}},
                      {"user", {{"user_id", 4}, {"user_name", name}}},
                      {"comment",
                       {{"ordinary_area",
                         Json::array({{{"cid", 9},
                                       {"contents", text},
                                       {"user", {{"private_info", {{"nickname", name}}}}}}})}}}}}};
    };
    auto feeds = JsonUtils::parseFeedArrayFromDataV1(Json::array({feedWith(longChinese, longName)}).dump());
    ASSERT_EQ(feeds.size(), 1u);
    const auto& feed = *feeds[0];
    // Each cut is the largest multiple of 3 not above its bound. With the 16384-byte text bound
    // implied by fullEmoji, textCut is 5461 × 3 = 16383, since the next character would end at
    // 16386.
    const std::size_t textCut = kLongestRecordText / 3 * 3, nameCut = kLongestRecordName / 3 * 3;
    // value refers into feed, which outlives the loop below.
    struct Field {
        const char* name;
        const optional<string>& value;
        std::size_t cut;
    };
    // The owner comment and comment contents take the text bound. The music title and artist, the
    // user name and the commenter's name take the name bound.
    for (const Field& field : {Field{"content", feed.content, textCut}, Field{"commentContent", feed.commentContent, textCut},
                               Field{"musicTitle", feed.musicTitle, nameCut}, Field{"musicArtist", feed.musicArtist, nameCut},
                               Field{"userName", feed.userName, nameCut},
                               Field{"commentUserName", feed.commentUserName, nameCut}}) {
        SCOPED_TRACE(field.name);
        ASSERT_TRUE(field.value);
        EXPECT_EQ(field.value->size(), field.cut) << "whole characters up to the bound";
        EXPECT_EQ(*field.value, longChinese.substr(0, field.cut));
    }

    // Both fields here fit their bounds, so nothing is cut.
    auto whole = JsonUtils::parseFeedArrayFromDataV1(Json::array({feedWith(fullEmoji, "名字")}).dump());
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0]->content, fullEmoji) << "4096 four-byte characters are kept whole";
    EXPECT_EQ(whole[0]->musicTitle, "名字");

    // The task text and the asker's nickname are cut by the same two bounds.
    auto tasks = JsonUtils::parseTaskArrayFromArray(
        Json::array({{{"ask", {{"aid", 1}, {"text", longChinese}}}, {"user", {{"uid", 2}, {"nickname", longName}}}}}));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->content->size(), textCut);
    EXPECT_EQ(tasks[0]->userName->size(), nameCut);
    // parseChilds cuts tag names to the name bound as well.
    auto tags = JsonUtils::parseChilds(Json::array({{{"tag_id", 1}, {"tag_name", longName}}}));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0]->tagName->size(), nameCut);
}
