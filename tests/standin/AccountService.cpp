/*
 * Answers the account, notice and letter routes of the test server and keeps e-mail accounts,
 * social links, profiles, notices and letters behind its own mutex. The constructor binds one
 * handler per route; each handler reads form and query values from the logged request and returns
 * a JSON Answer. Tokens are not kept here but in the shared AccountRegistry. Logins reuse or issue
 * registry tokens, and guarded routes check the caller through refuseCaller. Handlers that make an
 * account release mutex_ before issuing its token and announcing it, since listeners reach every
 * service.
 */
#include "standin/AccountService.h"

#include <regex>

#include "standin/AccountRegistry.h"
#include "standin/StandinServer.h"

namespace standin {

namespace {

// Absent values read as empty, so the checks below treat a missing field and an empty one alike.
std::string valueOr(const std::optional<std::string>& value) { return value.value_or(""); }

bool isDecimalList(const std::string& text) {
    // One or more decimal numbers joined by single commas, e.g. 1,2,3; empty text, spaces and
    // stray commas fail, which lets splitIds assume this shape.
    static const std::regex pattern("[0-9]+(,[0-9]+)*");
    return std::regex_match(text, pattern);
}

std::vector<long long> splitIds(const std::string& text) {
    std::vector<long long> ids;
    std::size_t start = 0;
    // Uses <= so the last number, with no comma after it, is read: for 1,2 start goes 0, then 2,
    // then 4, which ends the loop after pushing 1 and 2.
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        ids.push_back(std::stoll(text.substr(start, comma - start)));
        start = comma + 1;
    }
    return ids;
}

// What other services show of a user, from the profile this service keeps.
void shareFacts(AccountRegistry& registry, const std::string& uid, const nlohmann::json& profile) {
    // Nothing is shared unless the profile has a string nickname; a missing or non-string photourl
    // becomes an empty icon.
    if (!profile.is_object() || !profile.contains("nickname") || !profile["nickname"].is_string()) return;
    auto photo = profile.find("photourl");
    registry.setFacts(uid, {profile["nickname"].get<std::string>(),
                            photo != profile.end() && photo->is_string() ? photo->get<std::string>() : ""});
}

}  // namespace

AccountService::AccountService(StandinServer& server) : registry_(server.accounts()) {
    server.route("POST", kRegisterPath, [this](const LoggedRequest& r) { return doRegister(r); });
    server.route("POST", kLocalLoginPath, [this](const LoggedRequest& r) { return localLogin(r); });
    server.route("POST", kExtraLoginPath, [this](const LoggedRequest& r) { return extraLogin(r); });
    server.route("GET", kDisplayInfoPath, [this](const LoggedRequest& r) { return displayInfo(r); });
    server.route("GET", kResetPath, [this](const LoggedRequest& r) { return reset(r); });
    server.route("POST", kNoticeIdsPath, [this](const LoggedRequest& r) { return noticeIds(r); });
    server.route("POST", kNoticeEntityPath, [this](const LoggedRequest& r) { return noticeEntities(r); });
    server.route("POST", kLetterListPath, [this](const LoggedRequest& r) { return letterList(r); });
}

// Seeds an e-mail account with a known token, replacing any earlier token for uid in the registry.
void AccountService::addUser(const std::string& email, const std::string& password, const std::string& uid,
                             const std::string& token, const nlohmann::json& profile) {
    std::lock_guard guard(mutex_);
    emails_[email] = {password, uid};
    registry_.admit(uid, token);
    profiles_[uid] = profile;
    shareFacts(registry_, uid, profile);
}

void AccountService::addSocialUser(const std::string& from, const std::string& ouid, const std::string& uid,
                                   const std::string& token, const nlohmann::json& profile) {
    std::lock_guard guard(mutex_);
    // Social accounts are keyed by the network name plus that network's user id.
    social_[{from, ouid}] = uid;
    registry_.admit(uid, token);
    profiles_[uid] = profile;
    shareFacts(registry_, uid, profile);
}

void AccountService::setProfile(const std::string& uid, const nlohmann::json& profile) {
    std::lock_guard guard(mutex_);
    profiles_[uid] = profile;
    shareFacts(registry_, uid, profile);
}

void AccountService::mergeProfile(const std::string& uid, const nlohmann::json& patch) {
    std::lock_guard guard(mutex_);
    auto& profile = profiles_[uid];
    // A missing or non-object profile starts as an empty object; patch keys then overwrite
    // matching keys and leave the rest.
    if (!profile.is_object()) profile = nlohmann::json::object();
    profile.update(patch);
    shareFacts(registry_, uid, profile);
}

nlohmann::json AccountService::profile(const std::string& uid) const {
    std::lock_guard guard(mutex_);
    auto found = profiles_.find(uid);
    // Unknown users and non-object profiles both read as an empty object.
    return found != profiles_.end() && found->second.is_object() ? found->second : nlohmann::json::object();
}

void AccountService::setToken(const std::string& uid, const std::string& token) { registry_.admit(uid, token); }

std::vector<std::string> AccountService::receivedUserInfos() const {
    std::lock_guard guard(mutex_);
    return userInfos_;
}

std::map<std::string, std::string> AccountService::registered() const {
    std::lock_guard guard(mutex_);
    return registered_;
}

void AccountService::setResetStatus(std::optional<int> status) {
    std::lock_guard guard(mutex_);
    resetStatus_ = status;
}

void AccountService::setNoticeIds(const std::string& uid, const nlohmann::json& ids) {
    std::lock_guard guard(mutex_);
    noticeIds_[uid] = ids;
}

void AccountService::setNoticeEntity(long long id, const nlohmann::json& entity) {
    std::lock_guard guard(mutex_);
    noticeEntities_[id] = entity;
}

void AccountService::setUserFacts(const std::string& uid, const std::string& nickname, const std::string& iconUrl) {
    std::lock_guard guard(mutex_);
    facts_[uid] = {nickname, iconUrl};
}

void AccountService::addLetter(Letter letter) {
    std::lock_guard guard(mutex_);
    letters_.push_back(std::move(letter));
}

std::vector<AccountService::Letter> AccountService::letters() const {
    std::lock_guard guard(mutex_);
    return letters_;
}

// Token comes from the query and uid from the form; both must be present and be the registry's
// current pair. On success the caller's uid is written out and nullopt returned.
std::optional<Answer> AccountService::refuseCaller(const LoggedRequest& request, std::string& uid) const {
    auto token = request.queryValue("token");
    auto formUid = request.formValue("uid");
    if (!token || !formUid || !registry_.accepts(*formUid, *token)) return Answer::refusal("not login");
    uid = *formUid;
    return std::nullopt;
}

Answer AccountService::doRegister(const LoggedRequest& request) {
    std::unique_lock guard(mutex_);
    auto email = valueOr(request.formValue("email"));
    auto password = valueOr(request.formValue("passwd"));
    // Only type=new with a non-empty email and password registers; anything else answers status 0,
    // and a taken address answers 2.
    if (request.queryValue("type") != "new" || email.empty() || password.empty())
        return Answer::json({{"status", 0}});
    if (emails_.count(email)) return Answer::json({{"status", 2}});
    // User ids count up from nextUid_, starting at 9000, shared with new social accounts.
    std::string uid = std::to_string(nextUid_++);
    emails_[email] = {password, uid};
    profiles_[uid] = nlohmann::json::object();
    registered_[email] = uid;
    // Released before the registry calls, since listeners told of the account reach every service,
    // this one included.
    guard.unlock();
    // The token is issued but not returned; the client logs in to get it.
    registry_.issueToken(uid);
    registry_.announceNewAccount(uid);
    return Answer::json({{"status", 1}});
}

Answer AccountService::localLogin(const LoggedRequest& request) {
    std::lock_guard guard(mutex_);
    auto email = valueOr(request.formValue("email"));
    // A login without a device uuid is refused before the account is even looked up.
    if (valueOr(request.formValue("uuid")).empty()) return Answer::refusal("missing device");
    auto found = emails_.find(email);
    if (found == emails_.end()) return Answer::refusal("there is no such user");
    if (found->second.password != valueOr(request.formValue("passwd"))) return Answer::refusal("wrong password");
    const auto& uid = found->second.uid;
    // A session the service ended is replaced by a new one.
    auto token = registry_.tokenOf(uid);
    // Only one branch of the conditional runs, so issueToken is called only when the registry
    // holds no token for uid.
    return Answer::json({{"status", 1}, {"uid", uid}, {"token", token ? *token : registry_.issueToken(uid)}});
}

Answer AccountService::extraLogin(const LoggedRequest& request) {
    std::unique_lock guard(mutex_);
    auto ouid = valueOr(request.formValue("ouid"));
    auto from = valueOr(request.formValue("from"));
    auto userInfo = valueOr(request.formValue("user_info"));
    // Parsing with exceptions off turns bad text into a discarded value, which is_object rejects.
    auto info = nlohmann::json::parse(userInfo, nullptr, false);
    if (ouid.empty() || from.empty() || valueOr(request.formValue("uuid")).empty() || !info.is_object())
        return Answer::refusal("bad request");
    // Each of the four keys must be a string; a refused request is not recorded in userInfos_.
    for (const char* key : {"photourl", "nickname", "idesc", "sex"})
        if (!info.contains(key) || !info[key].is_string()) return Answer::refusal("bad user_info");
    userInfos_.push_back(userInfo);
    auto found = social_.find({from, ouid});
    // Known network user: reuse its uid, and its token when one exists.
    if (found != social_.end()) {
        const std::string uid = found->second;
        guard.unlock();
        auto token = registry_.tokenOf(uid);
        return Answer::json({{"status", 1}, {"uid", uid}, {"token", token ? *token : registry_.issueToken(uid)}});
    }
    // New network user: the profile is built from the four user_info keys and shared as facts
    // before the lock is released.
    const std::string uid = std::to_string(nextUid_++);
    social_[{from, ouid}] = uid;
    profiles_[uid] = {{"nickname", info["nickname"]}, {"photourl", info["photourl"]}, {"idesc", info["idesc"]},
                      {"sex", info["sex"]}};
    shareFacts(registry_, uid, profiles_[uid]);
    guard.unlock();
    const std::string token = registry_.issueToken(uid);
    registry_.announceNewAccount(uid);
    return Answer::json({{"status", 1}, {"uid", uid}, {"token", token}});
}

Answer AccountService::displayInfo(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    // The profile is answered at the top level, with no status field.
    auto found = profiles_.find(valueOr(request.queryValue("obj_uid")));
    if (found == profiles_.end()) return Answer::refusal("no such user");
    return Answer::json(found->second);
}

Answer AccountService::reset(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    // A set status overrides everything; otherwise 1 for a known address and 3 for an unknown one.
    if (resetStatus_) return Answer::json({{"status", *resetStatus_}});
    return Answer::json({{"status", emails_.count(valueOr(request.queryValue("email"))) ? 1 : 3}});
}

Answer AccountService::noticeIds(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    std::string uid;
    if (auto refusal = refuseCaller(request, uid)) return *refusal;
    auto found = noticeIds_.find(uid);
    // A user with no ids set gets an empty array.
    return Answer::json({{"status", 1}, {"data", found == noticeIds_.end() ? nlohmann::json::array() : found->second}});
}

Answer AccountService::noticeEntities(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    std::string uid;
    if (auto refusal = refuseCaller(request, uid)) return *refusal;
    auto ids = valueOr(request.queryValue("ids"));
    if (!isDecimalList(ids)) return Answer::refusal("bad ids");
    nlohmann::json data = nlohmann::json::array();
    // Unknown ids are skipped, so data can be shorter than the list, and a repeated id is answered
    // each time.
    for (long long id : splitIds(ids)) {
        auto found = noticeEntities_.find(id);
        if (found != noticeEntities_.end()) data.push_back(found->second);
    }
    return Answer::json({{"status", 1}, {"data", data}});
}

Answer AccountService::letterList(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    std::string uid;
    if (auto refusal = refuseCaller(request, uid)) return *refusal;
    auto timelineText = valueOr(request.queryValue("timeline"));
    double timeline = 0;
    try {
        // stod reads a leading number and ignores the rest, so 12abc counts as 12; only text with
        // no leading number is refused.
        timeline = std::stod(timelineText);
    } catch (const std::exception&) {
        return Answer::refusal("bad timeline");
    }
    nlohmann::json conversations = nlohmann::json::object();
    // Only the caller's letters strictly newer than the timeline are kept: with timeline 100 a
    // letter at 100 is left out and one at 101 is kept.
    for (const auto& letter : letters_) {
        if (letter.fromUid != uid && letter.toUid != uid) continue;
        if (std::stod(letter.time) <= timeline) continue;
        const std::string other = letter.fromUid == uid ? letter.toUid : letter.fromUid;
        auto& conversation = conversations[other];
        // The first letter of a conversation builds its header from this service's own facts_,
        // filled by setUserFacts rather than the registry, with empty strings when none are set.
        if (conversation.is_null()) {
            auto facts = facts_.find(other);
            conversation = {{"icon_url", facts == facts_.end() ? "" : facts->second.second},
                            {"user_info", {{"nickname", facts == facts_.end() ? "" : facts->second.first}}},
                            {"message", {{"contents", nlohmann::json::array()}}}};
        }
        // status carries the letter's unread flag as a boolean.
        conversation["message"]["contents"].push_back({{"mid", letter.mid},
                                                       {"uid", letter.fromUid},
                                                       {"obj_uid", letter.toUid},
                                                       {"contents", letter.text},
                                                       {"time", letter.time},
                                                       {"status", letter.unread}});
    }
    // All conversations go into one object keyed by the other user's uid, wrapped in a one-element
    // array; with no letters the contents are [{}].
    return Answer::json({{"status", 1}, {"contents", nlohmann::json::array({conversations})}});
}

}  // namespace standin
