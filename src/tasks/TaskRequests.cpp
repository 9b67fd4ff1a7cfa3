/*
 * Builds the address of each task request from the web API base and a percent-encoded query, and
 * reads the shared success envelope of the answers. Every builder except askNews puts the user's
 * token first in its query. form supplies the uid body field, and successAnswer gates each answer
 * on status 1 before callers look at "data".
 */
#include "tasks/TaskRequests.h"

#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "services/AppServices.h"

namespace {

// When signed out the token is empty, so the query still carries a token key with no value.
std::string tokenOf(const std::optional<SignedInUser>& user) { return user ? user->token : std::string(); }

std::string address(const char* path, const HttpUtils::Params& query) {
    // The path comes from AppSettings::webApiUrl, then a single '?', then the pairs in the order
    // each builder lists them.
    return AppSettings::webApiUrl(path) + "?" + HttpUtils::queryString(query);
}

}  // namespace

std::string TaskRequests::askGet(const std::optional<SignedInUser>& user, const std::string& maxID,
                                 const std::string& type, const std::string& objUid) {
    return address(kAskGetPath, {{"token", tokenOf(user)}, {"max_id", maxID}, {"type", type}, {"obj_uid", objUid}});
}

std::string TaskRequests::askClose(const std::optional<SignedInUser>& user, const std::string& aid) {
    return address(kAskClosePath, {{"token", tokenOf(user)}, {"aid", aid}});
}

std::string TaskRequests::addAsk(const std::optional<SignedInUser>& user, long duration, int type,
                                 const std::string& recordID) {
    return address(kAddAskPath, {{"token", tokenOf(user)},
                                 {"duration", std::to_string(duration)},
                                 {"type", std::to_string(type)},
                                 {"recordid", recordID}});
}

std::string TaskRequests::updateStatus(const std::optional<SignedInUser>& user, const std::string& aid,
                                       const std::string& adoptID) {
    return address(kUpdateStatusPath, {{"token", tokenOf(user)}, {"aid", aid}, {"adopt_id", adoptID}});
}

// This is the only builder with no query, so it sends no token.
std::string TaskRequests::askNews() { return AppSettings::webApiUrl(kAskNewsPath); }

std::string TaskRequests::getAnswer(const std::optional<SignedInUser>& user, const std::string& aid,
                                    const std::string& maxID) {
    return address(kGetAnswerPath, {{"token", tokenOf(user)}, {"aid", aid}, {"max_id", maxID}});
}

std::string TaskRequests::addAnswer(const std::optional<SignedInUser>& user, const std::string& aid,
                                    const std::string& pid, const std::string& puid) {
    return address(kAddAnswerPath, {{"token", tokenOf(user)}, {"aid", aid}, {"pid", pid}, {"puid", puid}});
}

std::string TaskRequests::upload(const std::optional<SignedInUser>& user) {
    std::string base = AppSettings::value(kUploadServiceSetting);
    // Guarantees exactly one '/' before kUploadPath when the setting lacks one; an empty setting
    // becomes just "/".
    if (base.empty() || base.back() != '/') base += '/';
    return base + kUploadPath + "?" + HttpUtils::queryString({{"token", tokenOf(user)}});
}

HttpUtils::Params TaskRequests::form(const std::optional<SignedInUser>& user) {
    // When signed out the form is empty rather than holding an empty uid.
    if (!user) return {};
    return {{"uid", user->userID}};
}

std::optional<nlohmann::json> TaskRequests::successAnswer(const std::string& bytes) {
    nlohmann::json top = ApiAnswer::decode(bytes);
    // Any status other than 1, as integerForKey reads it, yields nullopt; TaskPublisher treats
    // that as a refusal or as a list that did not come.
    if (!top.is_object() || integerForKey(top, "status") != 1) return std::nullopt;
    return top;
}
