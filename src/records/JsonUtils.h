#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/CommentItem.h"
#include "records/DBFeedItem.h"
#include "records/DBNoticeItem.h"
#include "records/DBTaskCommentItem.h"
#include "records/DBTaskItem.h"
#include "records/DBTaskSampleItem.h"
#include "records/FavoriteItem.h"
#include "records/TagItem.h"
#include "records/YoutubeItem.h"

// Turns web-API answers into the records of the social and library features.
// Pure functions of their input, safe on any thread. Answers are untrusted:
// bytes that are not JSON, a status other than 1, a wrong kind at the top or
// wrongly typed elements give an empty result, never an error or a throw.
// Texts on a path through a missing object stay unset; a missing final key
// reads as the empty text. What people wrote is cut at kLongestRecordText and
// names, titles and tags at kLongestRecordName, at a character, where they
// are read.
class JsonUtils {
public:
    JsonUtils() = delete;

    // Hall feed lists: the {"status":1,"data":[...]} envelope or a bare array;
    // only elements of type 1 with a data object count.
    static std::vector<std::shared_ptr<DBFeedItem>> parseFeedArrayFromDataV1(const std::string& bytes);
    // One feed: an object of type 1 with a data object, else nullptr.
    static std::shared_ptr<DBFeedItem> parseSingleFeedFromDataV1(const std::string& bytes);
    // Comments under the answer's "ordinary_area"; elements without a "cid"
    // are no comments and are skipped, and a text is cut at kLongestRecordText.
    static std::vector<std::shared_ptr<CommentItem>> parseCommentArrayFromDataV1(const std::string& bytes);
    // The same from an answer already decoded.
    static std::vector<std::shared_ptr<CommentItem>> parseCommentArrayFromObject(const nlohmann::json& top);

    // The public video site's search feed.
    static std::vector<std::shared_ptr<YoutubeItem>> getYoutubeArrayFromData(const std::string& bytes);
    // The service's own music-video search: a bare array.
    static std::vector<std::shared_ptr<YoutubeItem>> getYinyuetaiArrayFromData(const std::string& bytes);

    // Favourites held by the service, each with status "in sync".
    static std::vector<std::shared_ptr<FavoriteItem>> getFavoriteArrayFraomData(const std::string& bytes);

    // The style-tag tree flattened to its leaves; nullopt when the answer is
    // not a JSON array.
    static std::optional<std::vector<std::shared_ptr<TagItem>>> getTagArrayFromData(const std::string& bytes);
    // Depth-first leaves of an array of tag nodes.
    static std::vector<std::shared_ptr<TagItem>> parseChilds(const nlohmann::json& nodes);

    // Tasks from an answer's "data" array.
    static std::vector<std::shared_ptr<DBTaskItem>> parseTaskArrayFromArray(const nlohmann::json& array);
    // The first task of a {"status":1,"data":[...]} answer, else nullptr.
    static std::shared_ptr<DBTaskItem> parseSingleTaskFromData(const std::string& bytes);
    // A task's answers, nulls read as empty texts; elements without an "id"
    // are no answers and are skipped, and a text is cut at kLongestRecordText.
    static std::vector<std::shared_ptr<DBTaskCommentItem>> parseTaskCommentArrayFromData(const std::string& bytes);
    // Example texts whose "content" travels as Base64 of UTF-8 text.
    static std::vector<std::shared_ptr<DBTaskSampleItem>> parseTaskSampleArrayFromArray(const nlohmann::json& array);

    // Notice contents from an answer's "data" array.
    static std::vector<std::shared_ptr<DBNoticeItem>> parseNoticeArrayFromArray(const nlohmann::json& array);
};
