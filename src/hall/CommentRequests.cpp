/*
 * Builds the web-API addresses for listing, adding and supporting comments, and turns their answer
 * bodies into an Outcome. readList parses with a size bound and reports whether the tail was cut.
 * readAdd decides from status and msg. makeOwnComment builds the local record a screen appends
 * after an accepted add, and trimmed gives the text as it is sent and compared.
 */
#include "hall/CommentRequests.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/foundation/WhiteSpace.h"
#include "records/JsonUtils.h"

std::string CommentRequests::listUrl(const std::string& token, const std::string& type, const std::string& objId) {
    return AppSettings::webApiUrl(kListPath) + "?" +
           HttpUtils::queryString({{"token", token}, {"type", type}, {"obj_id", objId}});
}

std::string CommentRequests::addUrl(const std::string& objId, const std::string& type, const std::string& token) {
    return AppSettings::webApiUrl(kAddPath) + "?" +
           HttpUtils::queryString({{"obj_id", objId}, {"type", type}, {"token", token}});
}

std::string CommentRequests::supportUrl(const std::string& commentId, const std::string& token) {
    return AppSettings::webApiUrl(kSupportPath) + "?" +
           HttpUtils::queryString({{"cid", commentId}, {"token", token}, {"type", "feed"}});
}

CommentRequests::ListAnswer CommentRequests::readList(const std::string& bytes) {
    ListAnswer answer;
    // The list is not paged: tens of thousands of comments may come, more
    // than an answer may hold whole. Their first part is shown.
    auto read = platform::parseUntrustedJsonKeepingFirst(bytes);
    const auto& root = read.value;
    // A parse failure, not a refusal: the caller keeps its current list.
    if (root.is_discarded()) {
        answer.outcome = Outcome::Unreadable;
        return answer;
    }
    // Valid JSON that is not an object leaves the default Ignored.
    if (!root.is_object()) return answer;
    auto status = root.find("status");
    // Only a numeric 0 refuses; a missing status or a text status falls through to Accepted.
    if (status != root.end() && status->is_number() && status->get<double>() == 0) {
        answer.outcome = stringForKey(root, "msg") == kNotLogin ? Outcome::NotLogin : Outcome::Ignored;
        return answer;
    }
    answer.outcome = Outcome::Accepted;
    answer.comments = JsonUtils::parseCommentArrayFromObject(root);
    // cut means the parser stopped at its bound; the comments read before it are still returned.
    answer.leftOut = read.cut;
    return answer;
}

CommentRequests::Outcome CommentRequests::readAdd(const std::string& bytes) {
    auto root = ApiAnswer::decode(bytes);
    // Nothing readable: whether the comment was added is not known.
    if (root.is_discarded() || root.is_null()) return Outcome::Unreadable;
    if (!root.is_object()) return Outcome::Ignored;
    int status = integerForKey(root, "status");
    if (status == 1) return Outcome::Accepted;
    // A status 0 with any other message, and any status other than 0 and 1, is Ignored.
    if (status == 0 && stringForKey(root, "msg") == kNotLogin) return Outcome::NotLogin;
    return Outcome::Ignored;
}

std::shared_ptr<CommentItem> CommentRequests::makeOwnComment(const std::string& userID, const std::string& userName,
                                                             const std::string& text, double now) {
    auto item = std::make_shared<CommentItem>();
    item->commentUserID = userID;
    item->commentUserName = userName;
    char buffer[64];
    // "%f" prints six decimals, e.g. now = 12.5 gives "12.500000".
    std::snprintf(buffer, sizeof buffer, "%f", now);
    item->commentTime = std::string(buffer);
    item->commentScore = std::string("0");
    item->commentContent = text;
    return item;
}

std::string CommentRequests::trimmed(const std::string& text) {
    return platform::trimmedWhiteSpace(text, platform::WhiteSpaceSet::Spaces);
}
