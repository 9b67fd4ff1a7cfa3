/*
 * Turns service answers into shared record objects. Each public entry point decodes the bytes (or
 * takes a value already decoded), checks the envelope's kind and status, then walks the elements
 * and skips any of the wrong kind. The small lookups (objectAt, arrayAt, firstObjectAt) return
 * nullptr instead of throwing, so a missing or wrongly typed level leaves the fields under it
 * unassigned. The per-record readers readFeed, readTask, readNoticeData and noticeIdOf each fill
 * one record and are shared by the list and single-item parsers. Each text field goes through
 * text, writing or name, chosen by what the field holds.
 */
#include "records/JsonUtils.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/DictionaryAccessors.h"
#include "common/NullReplacement.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/foundation/Utf8.h"

namespace {

using Json = nlohmann::json;

// Any JSON value is accepted at the top; bytes that are not JSON give a
// discarded value, which every caller's kind test then rejects. The bytes
// come straight from a service, past the gateway's JSON reading, so the same
// bounds hold here: a document nested past the limit is refused before a tree
// of it is built (building one costs the main thread a tenth of a second).
Json decode(const std::string& bytes) {
    return platform::parseUntrustedJson(bytes);
}

// The object under key, or nullptr when parent is not an object or the value
// is not one.
const Json* objectAt(const Json& parent, std::string_view key) {
    // Checking the kind first means callers may pass any value as parent, including the discarded
    // result of bytes that were not JSON.
    if (!parent.is_object()) {
        return nullptr;
    }
    auto it = parent.find(key);
    return it != parent.end() && it->is_object() ? &*it : nullptr;
}

// The array under key, or nullptr.
const Json* arrayAt(const Json& parent, std::string_view key) {
    if (!parent.is_object()) {
        return nullptr;
    }
    auto it = parent.find(key);
    return it != parent.end() && it->is_array() ? &*it : nullptr;
}

// The first element of the array under key when it is an object, else nullptr.
const Json* firstObjectAt(const Json& parent, std::string_view key) {
    const Json* array = arrayAt(parent, key);
    // Only the first element is looked at: an array whose first element is a number gives nullptr
    // even when an object follows it, and an empty array gives nullptr too.
    if (array == nullptr || array->empty() || !array->front().is_object()) {
        return nullptr;
    }
    return &array->front();
}

std::optional<std::string> text(const Json& dictionary, std::string_view key) {
    return stringForKey(dictionary, key);
}

// What people wrote (feed texts, comments, task texts and answers), cut at
// kLongestRecordText where it is read.
std::optional<std::string> writing(const Json& dictionary, std::string_view key) {
    return boundedStringForKey(dictionary, key);
}

// Names, titles and tags, cut at kLongestRecordName where they are read.
std::optional<std::string> name(const Json& dictionary, std::string_view key) {
    return nameForKey(dictionary, key);
}


// Fills one feed from its "data" object. Fields whose object is absent are never assigned, so a
// fresh DBFeedItem keeps them as constructed.
void readFeed(const Json& data, DBFeedItem& feed) {
    feed.feedID = text(data, "fid");
    feed.postTime = text(data, "post_time");
    feed.content = writing(data, "owner_comment");
    feed.totalListened = integerForKey(data, "total_listened");
    feed.totalCollected = integerForKey(data, "total_collected");
    feed.totalComments = integerForKey(data, "total_comment");
    feed.totalShared = integerForKey(data, "total_repost");
    feed.collected = boolForKey(data, "isCollected");
    feed.timeline = text(data, "time");

    // Only a live original makes this feed a repost.
    if (const Json* original = objectAt(data, "ffeed"); original && integerForKey(*original, "status") == 1) {
        feed.originalFeedID = text(*original, "fid");
        feed.originalIconUrl = text(*original, "icon_url");
        feed.originalUserID = text(*original, "uid");
        // The nickname sits one level deeper, under user_info. Without that object the repost
        // keeps its id, icon and user id but gets no name.
        if (const Json* info = objectAt(*original, "user_info")) {
            feed.originalUserName = name(*info, "nickname");
        }
    }
    if (const Json* music = objectAt(data, "music")) {
        feed.musicID = text(*music, "music_id");
        feed.musicTitle = name(*music, "title");
        feed.musicArtist = name(*music, "artist");
        feed.musicArtwork = text(*music, "cover_url");
    }
    if (const Json* user = objectAt(data, "user")) {
        feed.userID = text(*user, "user_id");
        feed.userName = name(*user, "user_name");
        feed.followed = boolForKey(*user, "isFollowed");
        feed.iconUrl = text(*user, "icon_url");
    }
    // The row previews only the first comment the service lists.
    const Json* comments = objectAt(data, "comment");
    // Both levels must hold: "comment" must be an object and its "ordinary_area" must start with
    // an object. Otherwise every comment* field is left unassigned.
    if (const Json* first = comments ? firstObjectAt(*comments, "ordinary_area") : nullptr) {
        feed.commentID = text(*first, "cid");
        feed.commentContent = writing(*first, "contents");
        feed.commentScore = name(*first, "score");
        feed.commentTime = text(*first, "time");
        feed.commentUserID = text(*first, "uid");
        // The author's id was read from the comment's own "uid". The icon and name come from
        // "user" and from "user"."private_info".
        if (const Json* user = objectAt(*first, "user")) {
            feed.commentIconUrl = text(*user, "icon_url");
            if (const Json* info = objectAt(*user, "private_info")) {
                feed.commentUserName = name(*info, "nickname");
            }
        }
    }
}

// Builds a task only when both halves exist: "ask" holds the task and "user" holds the asker.
// Otherwise it returns nullptr, which both callers treat as no task. A non-object element fails
// here as well, because objectAt checks its parent.
std::shared_ptr<DBTaskItem> readTask(const Json& element) {
    const Json* user = objectAt(element, "user");
    const Json* ask = objectAt(element, "ask");
    if (user == nullptr || ask == nullptr) {
        return nullptr;
    }
    auto task = std::make_shared<DBTaskItem>();
    task->taskID = text(*ask, "aid");
    task->taskType = integerForKey(*ask, "type");
    task->content = writing(*ask, "text");
    task->postTime = text(*ask, "time");
    task->streamID = text(*ask, "record_id");
    task->streamUrl = text(*ask, "play_url");
    task->streamDuration = integerForKey(*ask, "duration");
    task->commentScore = integerForKey(*ask, "comments_count");
    task->taskStatus = integerForKey(*ask, "status");
    task->adoptID = text(*ask, "adopt_id");
    task->userID = text(*user, "uid");
    task->userName = name(*user, "nickname");
    task->iconUrl = text(*user, "icon_url");
    return task;
}

// The type-dependent fields of a notice, read from its entity's data object.
void readNoticeData(const Json& data, DBNoticeItem& notice) {
    // The case is chosen by noticeType, so the caller must set it first. Each kind keeps its ids
    // in a different place. Type 5 nests aid and answer_id under "reply", while type 4 keeps the
    // same two keys directly in data.
    switch (notice.noticeType) {
    case 1:
        if (const Json* feed = objectAt(data, "feed")) {
            notice.dataID1 = text(*feed, "fid");
            notice.dataID2 = text(*feed, "type");
            if (const Json* content = objectAt(*feed, "content")) {
                notice.musicID = text(*content, "md5sum");
                notice.content1 = name(*content, "title");
            }
        }
        break;
    case 2:
        if (const Json* ask = objectAt(data, "ask")) {
            notice.dataID1 = text(*ask, "aid");
        }
        break;
    case 4:
        notice.dataID1 = text(data, "aid");
        notice.dataID2 = text(data, "answer_id");
        break;
    case 5:
        if (const Json* reply = objectAt(data, "reply")) {
            notice.dataID1 = text(*reply, "aid");
            notice.dataID2 = text(*reply, "answer_id");
        }
        break;
    case 6:
        if (const Json* repost = objectAt(data, "repost_feed")) {
            notice.dataID1 = text(*repost, "fid");
            notice.dataID2 = text(*repost, "ffid");
            notice.musicID = text(*repost, "md5sum");
        }
        break;
    case 7:
        if (const Json* feed = objectAt(data, "feed")) {
            notice.dataID1 = text(*feed, "fid");
        }
        break;
    default:
        // A follow (3) carries nothing more; unknown kinds are left alone.
        break;
    }
}

// A notice id: the service's ids go past 2^31, so this one is read whole
// (a number or a decimal text); anything else is 0.
std::int64_t noticeIdOf(const Json& element) {
    // Expects an object; the only caller passes elements that have already passed is_object.
    auto found = element.find("id");
    if (found == element.end()) return 0;
    // nlohmann stores parsed non-negative integers as unsigned, so this test refuses only values
    // above INT64_MAX. For example, 9223372036854775808 gives 0, while 42 is returned as 42.
    if (found->is_number_integer()) {
        if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return 0;
        return found->get<std::int64_t>();
    }
    if (found->is_number_float()) {
        // A float is truncated toward zero, so 12.9 gives 12. The ±9.2e18 bounds sit inside the
        // int64 range (about ±9.22e18), so the conversion cannot overflow. NaN fails both
        // comparisons and gives 0.
        double value = found->get<double>();
        return value >= -9.2e18 && value <= 9.2e18 ? std::int64_t(value) : 0;
    }
    if (found->is_string()) {
        const auto& text = found->get_ref<const std::string&>();
        std::int64_t id = 0;
        // from_chars accepts a leading minus but no plus sign or spaces, and the end check refuses
        // trailing characters. So "123" gives 123, while "123x", "+5", the empty text and numbers
        // too large for int64 all give 0.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
        return error == std::errc() && end == text.data() + text.size() ? id : 0;
    }
    return 0;
}

}  // namespace

// Two shapes are accepted: an object envelope, which must carry status 1 and a "data" array, or a
// bare array. Anything else, including bytes that do not decode, yields an empty vector.
std::vector<std::shared_ptr<DBFeedItem>> JsonUtils::parseFeedArrayFromDataV1(const std::string& bytes) {
    std::vector<std::shared_ptr<DBFeedItem>> feeds;
    Json top = decode(bytes);
    const Json* list = &top;
    if (top.is_object()) {
        if (integerForKey(top, "status") != 1) {
            return feeds;
        }
        list = arrayAt(top, "data");
    }
    // This test also catches a top-level value that is neither an object nor an array, such as a
    // bare string or number.
    if (list == nullptr || !list->is_array()) {
        return feeds;
    }
    for (const Json& element : *list) {
        const Json* data = objectAt(element, "data");
        // A non-object element already fails the data test, so short-circuiting means
        // integerForKey is only reached with objects. An object with data but another type is
        // skipped.
        if (data == nullptr || integerForKey(element, "type") != 1) {
            continue;
        }
        auto feed = std::make_shared<DBFeedItem>();
        readFeed(*data, *feed);
        feeds.push_back(std::move(feed));
    }
    return feeds;
}

// The single-feed answer has no status envelope. The type sits beside "data" at the top, unlike
// the list form.
std::shared_ptr<DBFeedItem> JsonUtils::parseSingleFeedFromDataV1(const std::string& bytes) {
    Json top = decode(bytes);
    const Json* data = objectAt(top, "data");
    if (data == nullptr || integerForKey(top, "type") != 1) {
        return nullptr;
    }
    auto feed = std::make_shared<DBFeedItem>();
    readFeed(*data, *feed);
    return feed;
}

// Decodes, then defers to parseCommentArrayFromObject, so both entry points follow one set of
// rules.
std::vector<std::shared_ptr<CommentItem>> JsonUtils::parseCommentArrayFromDataV1(const std::string& bytes) {
    return parseCommentArrayFromObject(decode(bytes));
}

std::vector<std::shared_ptr<CommentItem>> JsonUtils::parseCommentArrayFromObject(const Json& top) {
    std::vector<std::shared_ptr<CommentItem>> comments;
    // top may be any value. A non-object, or a missing or non-array "ordinary_area", gives no
    // comments.
    const Json* list = arrayAt(top, "ordinary_area");
    if (list == nullptr) {
        return comments;
    }
    for (const Json& element : *list) {
        // A comment is known by its id (a support names it); an element
        // without one is damage and would be a row of nothing.
        if (!element.is_object() || !hasIdentifierForKey(element, "cid")) {
            continue;
        }
        auto comment = std::make_shared<CommentItem>();
        comment->commentID = text(element, "cid");
        comment->commentUserID = text(element, "uid");
        comment->commentObjID = text(element, "obj_id");
        comment->commentScore = name(element, "score");
        comment->commentTime = text(element, "time");
        comment->commentContent = writing(element, "contents");
        if (const Json* user = objectAt(element, "user")) {
            comment->commentIconUrl = text(*user, "icon_url");
            if (const Json* info = objectAt(*user, "private_info")) {
                comment->commentUserName = name(*info, "nickname");
            }
        }
        comments.push_back(std::move(comment));
    }
    return comments;
}

std::vector<std::shared_ptr<YoutubeItem>> JsonUtils::getYoutubeArrayFromData(const std::string& bytes) {
    std::vector<std::shared_ptr<YoutubeItem>> videos;
    Json top = decode(bytes);
    const Json* feed = objectAt(top, "feed");
    // The entry list is found at feed.entry. Each object entry becomes a video even when none of
    // its fields are found, and those fields stay unset.
    const Json* entries = feed ? arrayAt(*feed, "entry") : nullptr;
    if (entries == nullptr) {
        return videos;
    }
    for (const Json& entry : *entries) {
        if (!entry.is_object()) {
            continue;
        }
        auto video = std::make_shared<YoutubeItem>();
        if (const Json* group = objectAt(entry, "media$group")) {
            if (const Json* title = objectAt(*group, "media$title")) {
                video->name = name(*title, "$t");
            }
            // Only the first thumbnail and the first link are used; later ones are ignored.
            if (const Json* thumbnail = firstObjectAt(*group, "media$thumbnail")) {
                video->iconUrl = text(*thumbnail, "url");
            }
        }
        if (const Json* link = firstObjectAt(entry, "link")) {
            video->link = text(*link, "href");
        }
        videos.push_back(std::move(video));
    }
    return videos;
}

std::vector<std::shared_ptr<YoutubeItem>> JsonUtils::getYinyuetaiArrayFromData(const std::string& bytes) {
    std::vector<std::shared_ptr<YoutubeItem>> videos;
    Json top = decode(bytes);
    // This answer carries no envelope or status, so anything but a top-level array gives no
    // videos.
    if (!top.is_array()) {
        return videos;
    }
    for (const Json& element : top) {
        if (!element.is_object()) {
            continue;
        }
        auto video = std::make_shared<YoutubeItem>();
        video->name = name(element, "title");
        video->artist = name(element, "artist");
        video->iconUrl = text(element, "cover_src");
        video->link = text(element, "url");
        videos.push_back(std::move(video));
    }
    return videos;
}

std::vector<std::shared_ptr<FavoriteItem>> JsonUtils::getFavoriteArrayFraomData(const std::string& bytes) {
    std::vector<std::shared_ptr<FavoriteItem>> favorites;
    Json top = decode(bytes);
    const Json* list = arrayAt(top, "contents");
    // The array is looked up before the status is checked; if either fails, the list is empty.
    if (list == nullptr || integerForKey(top, "status") != 1) {
        return favorites;
    }
    for (const Json& element : *list) {
        if (!element.is_object()) {
            continue;
        }
        // An element without its song still takes its place in the list.
        auto favorite = std::make_shared<FavoriteItem>();
        if (const Json* song = objectAt(element, "contents")) {
            favorite->name = name(*song, "title");
            favorite->artist = name(*song, "artist");
            favorite->md5sum = text(*song, "md5sum");
            // The paging time lives on the element, not on the song, yet it is read only when the
            // song object exists. Without a song, the favourite keeps status kStatusRemovalPending
            // and no fields are set.
            favorite->timeline = text(element, "time");
            favorite->status = FavoriteItem::kStatusInSync;
        }
        favorites.push_back(std::move(favorite));
    }
    return favorites;
}

// nullopt separates an answer that is not an array from a valid but empty tree, which gives an
// empty vector.
std::optional<std::vector<std::shared_ptr<TagItem>>> JsonUtils::getTagArrayFromData(const std::string& bytes) {
    Json top = decode(bytes);
    if (!top.is_array()) {
        return std::nullopt;
    }
    return parseChilds(top);
}

std::vector<std::shared_ptr<TagItem>> JsonUtils::parseChilds(const nlohmann::json& nodes) {
    std::vector<std::shared_ptr<TagItem>> tags;
    if (!nodes.is_array()) {
        return tags;
    }
    // The tree comes from outside, so its depth is walked with an explicit
    // stack of (group, next position) rather than by recursion.
    std::vector<std::pair<const Json*, std::size_t>> stack{{&nodes, 0}};
    while (!stack.empty()) {
        // The references into stack.back() are used only before emplace_back, which may
        // reallocate. The loop rebinds them on its next pass.
        auto& [group, position] = stack.back();
        if (position >= group->size()) {
            stack.pop_back();
            continue;
        }
        // Advancing position before any push makes the parent group resume after this node once
        // the child group is finished. For example, [{"child":[A,B]},C] yields A, B, C in that
        // order.
        const Json& node = (*group)[position++];
        if (!node.is_object()) {
            continue;
        }
        // A node is a leaf only when it has no "child" key at all. A "child" that is present but
        // not an array drops the node, which becomes neither leaf nor group.
        auto child = node.find("child");
        if (child == node.end()) {
            auto tag = std::make_shared<TagItem>();
            tag->tagID = text(node, "tag_id");
            tag->tagName = name(node, "tag_name");
            tags.push_back(std::move(tag));
        } else if (child->is_array()) {
            stack.emplace_back(&*child, 0);
        }
    }
    return tags;
}

std::vector<std::shared_ptr<DBTaskItem>> JsonUtils::parseTaskArrayFromArray(const nlohmann::json& array) {
    std::vector<std::shared_ptr<DBTaskItem>> tasks;
    if (!array.is_array()) {
        return tasks;
    }
    for (const Json& element : array) {
        // Elements that readTask rejects are dropped without affecting the rest of the list.
        if (auto task = readTask(element)) {
            tasks.push_back(std::move(task));
        }
    }
    return tasks;
}

std::shared_ptr<DBTaskItem> JsonUtils::parseSingleTaskFromData(const std::string& bytes) {
    Json top = decode(bytes);
    // Only the first element of "data" is read. A status other than 1 gives nullptr even when a
    // task is present.
    const Json* first = firstObjectAt(top, "data");
    if (first == nullptr || integerForKey(top, "status") != 1) {
        return nullptr;
    }
    return readTask(*first);
}

std::vector<std::shared_ptr<DBTaskCommentItem>> JsonUtils::parseTaskCommentArrayFromData(const std::string& bytes) {
    std::vector<std::shared_ptr<DBTaskCommentItem>> answers;
    Json decoded = decode(bytes);
    // The null replacement is only ever given an object. A top-level array, string or undecodable
    // answer returns empty before it.
    if (!decoded.is_object()) {
        return answers;
    }
    Json top = dictionaryByReplacingNullsWithBlanks(decoded);
    const Json* list = arrayAt(top, "data");
    if (list == nullptr || integerForKey(top, "status") != 1) {
        return answers;
    }
    for (const Json& element : *list) {
        // An answer is known by its id (paging and adopting name it); nulls
        // were made empty texts above, so a null id is no id either.
        if (!element.is_object() || !hasIdentifierForKey(element, "id")) {
            continue;
        }
        auto answer = std::make_shared<DBTaskCommentItem>();
        answer->commentID = text(element, "id");
        answer->userID = text(element, "uid");
        if (const Json* info = objectAt(element, "userinfo")) {
            answer->userName = name(*info, "nickname");
            answer->iconUrl = text(*info, "photourl");
        }
        answer->targetCommentID = text(element, "pid");
        answer->targetUserID = text(element, "puid");
        // isReply becomes true only when "puserinfo" is an object. Having pid and puid alone
        // leaves it false.
        if (const Json* target = objectAt(element, "puserinfo")) {
            answer->isReply = true;
            answer->targetUserName = name(*target, "nickname");
            answer->targetIconUrl = text(*target, "photourl");
        }
        answer->content = writing(element, "text");
        answer->postTime = text(element, "time");
        answers.push_back(std::move(answer));
    }
    return answers;
}

std::vector<std::shared_ptr<DBTaskSampleItem>> JsonUtils::parseTaskSampleArrayFromArray(const nlohmann::json& array) {
    std::vector<std::shared_ptr<DBTaskSampleItem>> samples;
    if (!array.is_array()) {
        return samples;
    }
    for (const Json& element : array) {
        if (!element.is_object()) {
            continue;
        }
        auto sample = std::make_shared<DBTaskSampleItem>();
        sample->sampleID = text(element, "id");
        sample->time = text(element, "time");
        // Content that is not Base64 of UTF-8 text stays unset rather than
        // showing mangled bytes.
        std::optional<std::string> decoded = platform::base64Decode(stringForKey(element, "content"));
        if (decoded && platform::isValidUtf8(*decoded)) {
            // The cut comes after validation, so it works on whole UTF-8 characters. A sample
            // whose content fails still appears, with its id and time but no content.
            sample->content = cutAtCharacter(std::move(*decoded), kLongestRecordText);
        }
        samples.push_back(std::move(sample));
    }
    return samples;
}

std::vector<std::shared_ptr<DBNoticeItem>> JsonUtils::parseNoticeArrayFromArray(const nlohmann::json& array) {
    std::vector<std::shared_ptr<DBNoticeItem>> notices;
    if (!array.is_array()) {
        return notices;
    }
    for (const Json& element : array) {
        if (!element.is_object()) {
            continue;
        }
        auto notice = std::make_shared<DBNoticeItem>();
        // The id and time are read before the entity checks. An element without an entity still
        // becomes a notice with type 0 and nothing else filled.
        notice->noticeID = noticeIdOf(element);
        notice->postTime = text(element, "time");
        if (const Json* entity = objectAt(element, "entity")) {
            if (const Json* master = objectAt(*entity, "master")) {
                notice->userID = text(*master, "uid");
                notice->userName = name(*master, "nickname");
                notice->iconUrl = text(*master, "photourl");
            }
            // The type must be set before readNoticeData, whose switch picks the fields by it.
            // With an entity but no data object, only the type and the master's fields are filled.
            notice->noticeType = integerForKey(*entity, "type");
            if (const Json* data = objectAt(*entity, "data")) {
                readNoticeData(*data, *notice);
            }
        }
        notices.push_back(std::move(notice));
    }
    return notices;
}
