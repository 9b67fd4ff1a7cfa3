/*
 * Stands in for the social paths of the web API: follower and following lists, relationship codes,
 * letters, nickname checks, profile and icon updates, photos and the tag list. Tests fill the
 * lists and codes directly, or call follow() to change both users' sides at once. Each request
 * handler first checks the uid and token against the account registry, then answers from this
 * state under mutex_. Profile edits, icons and letters are passed on to the AccountService, which
 * holds profiles and letters.
 */
#include "standin/SocialGraphService.h"

#include <vector>

#include "standin/AccountRegistry.h"
#include "standin/AccountService.h"
#include "standin/ServiceClock.h"
#include "standin/StandinServer.h"

namespace standin {

SocialGraphService::SocialGraphService(StandinServer& server, AccountService& accounts)
    : server_(server), accounts_(accounts), registry_(server.accounts()) {
    server.route("POST", kFollowersPath, [this](const LoggedRequest& r) { return list(r, true); });
    server.route("POST", kFollowingPath, [this](const LoggedRequest& r) { return list(r, false); });
    server.route("POST", kRelationshipPath, [this](const LoggedRequest& r) { return relationship(r); });
    server.route("POST", kSendLetterPath, [this](const LoggedRequest& r) { return send(r); });
    server.route("POST", kCheckNicknamePath, [this](const LoggedRequest& r) { return checkNickname(r); });
    server.route("POST", kUpdateProfilePath, [this](const LoggedRequest& r) { return updateProfile(r); });
    server.route("POST", kUpdateIconPath, [this](const LoggedRequest& r) { return updateIcon(r); });
    // Any GET under the photo prefix goes to photo(), which serves icons uploaded through
    // updateIcon.
    server.route("GET", std::string(kPhotoPrefix) + "*", [this](const LoggedRequest& r) { return photo(r); });
    // Answers whatever setTagList last stored, read under the lock.
    server.route("POST", kTagListPath, [this](const LoggedRequest&) {
        std::lock_guard guard(mutex_);
        return Answer::json(tagList_);
    });
}

void SocialGraphService::addAccount(const std::string& uid, const std::string& token) { registry_.admit(uid, token); }

void SocialGraphService::setFollowers(const std::string& objUid, const nlohmann::json& items) {
    std::lock_guard guard(mutex_);
    followers_[objUid] = items;
}

void SocialGraphService::setFollowing(const std::string& objUid, const nlohmann::json& items) {
    std::lock_guard guard(mutex_);
    following_[objUid] = items;
}

void SocialGraphService::setRelationship(const std::string& uid, const std::string& objUid, int code) {
    std::lock_guard guard(mutex_);
    relations_[{uid, objUid}] = code;
}

// Codes 1 and 2 both mean uid follows objUid; 0 or a missing entry means it does not. The caller
// holds mutex_.
bool SocialGraphService::followsLocked(const std::string& uid, const std::string& objUid) const {
    auto found = relations_.find({uid, objUid});
    return found != relations_.end() && (found->second == 1 || found->second == 2);
}

bool SocialGraphService::follows(const std::string& uid, const std::string& objUid) const {
    std::lock_guard guard(mutex_);
    return followsLocked(uid, objUid);
}

// Finds uid's item in list. Given a code, it sets that item's relationship or appends a new item,
// using the registry's nickname or an empty one when the uid is unknown. Given no code, it removes
// the item. A list that is not an array starts over as an empty one.
void SocialGraphService::placeItem(nlohmann::json& list, const std::string& uid, std::optional<int> code) {
    if (!list.is_array()) list = nlohmann::json::array();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->is_object() && it->value("uid", "") == uid) {
            if (!code) {
                list.erase(it);
                return;
            }
            (*it)["relationship"] = *code;
            return;
        }
    if (!code) return;
    auto facts = registry_.facts(uid);
    list.push_back(item(uid, facts ? facts->nickname : "", *code));
}

// Worked case: B already follows A, and A now follows B. Both codes become 1; A's following gains
// B with 1, B's followers gain A with 1, and B's item of A and A's item of B both become 1.
// Unfollowing then sets A→B to 0 and B→A back to 2. It removes the two new items, sets B's
// following item of A to 2, and sets A's follower item of B to 0.
void SocialGraphService::follow(const std::string& uid, const std::string& objUid, bool on) {
    std::lock_guard guard(mutex_);
    const bool back = followsLocked(objUid, uid);
    // 1 both ways, 2 only this way, 0 not this way.
    relations_[{uid, objUid}] = on ? (back ? 1 : 2) : 0;
    if (back) relations_[{objUid, uid}] = on ? 1 : 2;
    // uid's followings and objUid's followers gain or lose each other; where
    // objUid follows uid, his items of uid say whether it is both ways now.
    // A list item's code is the list owner's relation towards the item's user.
    placeItem(following_[uid], objUid, on ? std::optional<int>(relations_[{uid, objUid}]) : std::nullopt);
    placeItem(followers_[objUid], uid, on ? std::optional<int>(back ? 1 : 0) : std::nullopt);
    if (back) {
        placeItem(following_[objUid], uid, on ? 1 : 2);
        placeItem(followers_[uid], objUid, on ? 1 : 0);
    }
}

void SocialGraphService::takeNickname(const std::string& nickname) {
    std::lock_guard guard(mutex_);
    takenNicknames_.insert(nickname);
}

void SocialGraphService::setTagList(const nlohmann::json& nodes) {
    std::lock_guard guard(mutex_);
    tagList_ = nodes;
}

Answer SocialGraphService::checkNickname(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    if (auto refusal = refuse(request)) return *refusal;
    // The nickname comes from the form; a missing one is checked as the empty name.
    if (takenNicknames_.count(request.formValue("nickname").value_or(""))) return Answer::refusal("nickname exists");
    return Answer::success();
}

Answer SocialGraphService::updateProfile(const LoggedRequest& request) {
    std::lock_guard guard(mutex_);
    if (auto refusal = refuse(request)) return *refusal;
    auto sex = request.formValue("sex").value_or("");
    if (sex != "0" && sex != "1") return Answer::refusal("invalid sex");
    // Parsed without exceptions, so text that is not JSON, and JSON that is not an array, are both
    // refused.
    auto tag = nlohmann::json::parse(request.formValue("tag").value_or(""), nullptr, false);
    if (!tag.is_array()) return Answer::refusal("invalid tag");
    // The service knows every tag it has attached to a profile, listed now
    // or not: a tag the user keeps keeps its name.
    const auto before = accounts_.profile(*request.formValue("uid"));
    nlohmann::json content = nlohmann::json::array();
    for (const auto& id : tag) {
        // Ids may be strings or other JSON values; 7 and "7" both become "7".
        const std::string text = id.is_string() ? id.get<std::string>() : id.dump();
        std::string name = tagName(text);
        // An id missing from the current tag list keeps the name the profile already gave it;
        // failing that, its name is empty.
        if (name.empty()) name = profileTagName(before, text);
        content.push_back({{"tag_id", text}, {"tag_name", name}});
    }
    accounts_.mergeProfile(*request.formValue("uid"), {{"nickname", request.formValue("nickname").value_or("")},
                                                       {"idesc", request.formValue("idesc").value_or("")},
                                                       {"sex", sex},
                                                       {"tag", {{"status", 1}, {"content", content}}}});
    return Answer::success();
}

// Looks for id among the items of profile["tag"]["content"], comparing ids the same way
// updateProfile does; any other shape gives an empty name.
std::string SocialGraphService::profileTagName(const nlohmann::json& profile, const std::string& id) {
    const auto tag = profile.find("tag");
    if (tag == profile.end() || !tag->is_object()) return "";
    const auto content = tag->find("content");
    if (content == tag->end() || !content->is_array()) return "";
    for (const auto& each : *content) {
        if (!each.is_object()) continue;
        auto nodeId = each.find("tag_id");
        auto name = each.find("tag_name");
        if (nodeId == each.end() || name == each.end() || !name->is_string()) continue;
        if ((nodeId->is_string() ? nodeId->get<std::string>() : nodeId->dump()) == id) return name->get<std::string>();
    }
    return "";
}

// Depth-first walk with an explicit stack. A node with a child array is only searched through and
// never matched itself; leaves match on tag_id, and an empty string means not found.
std::string SocialGraphService::tagName(const std::string& id) const {
    std::vector<const nlohmann::json*> nodes;
    for (const auto& node : tagList_) nodes.push_back(&node);
    while (!nodes.empty()) {
        const nlohmann::json& node = *nodes.back();
        nodes.pop_back();
        if (!node.is_object()) continue;
        if (auto child = node.find("child"); child != node.end() && child->is_array()) {
            for (const auto& each : *child) nodes.push_back(&each);
            continue;
        }
        auto nodeId = node.find("tag_id");
        auto name = node.find("tag_name");
        if (nodeId == node.end() || name == node.end() || !name->is_string()) continue;
        if ((nodeId->is_string() ? nodeId->get<std::string>() : nodeId->dump()) == id) return name->get<std::string>();
    }
    return "";
}

Answer SocialGraphService::updateIcon(const LoggedRequest& request) {
    // These are the eight bytes every PNG file starts with. Data shorter than that also fails the
    // compare.
    static const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);
    std::lock_guard guard(mutex_);
    if (auto refusal = refuse(request)) return *refusal;
    const LoggedPart* part = request.part("icon");
    if (!part || part->fileName.empty()) return Answer::refusal("no icon");
    if (part->data.compare(0, kPngSignature.size(), kPngSignature) != 0) return Answer::refusal("not a png");
    const std::string uid = *request.formValue("uid");
    icons_[uid] = part->data;
    // Each upload takes the next photo_time, and the profile and the answer both carry that same
    // value.
    const long long photoTime = nextPhotoTime_++;
    accounts_.mergeProfile(uid, {{"photourl", photoUrl(uid)}, {"photo_time", photoTime}});
    return Answer::json({{"status", 1}, {"photo_time", photoTime}});
}

std::string SocialGraphService::photoUrl(const std::string& uid) const { return server_.url(kPhotoPrefix + uid + ".png"); }

Answer SocialGraphService::photo(const LoggedRequest& request) const {
    // Strips the prefix and the last extension, so the prefix followed by "u7.png" looks up "u7".
    // A name without a dot is used whole.
    std::string name = request.path.substr(std::string(kPhotoPrefix).size());
    name = name.substr(0, name.rfind('.'));
    std::lock_guard guard(mutex_);
    auto found = icons_.find(name);
    return found != icons_.end() ? Answer::text(found->second, "image/png") : Answer::text("no such photo", "text/plain", 404);
}

std::optional<std::string> SocialGraphService::icon(const std::string& uid) const {
    std::lock_guard guard(mutex_);
    auto found = icons_.find(uid);
    if (found == icons_.end()) return std::nullopt;
    return found->second;
}

nlohmann::json SocialGraphService::item(const std::string& uid, const std::string& nickname, int relationship) {
    return {{"uid", uid},
            {"icon_url", "http://127.0.0.1:9/img/" + uid + ".jpg"},  // loopback: no name lookup, refused at once
            {"relationship", relationship},
            {"user_info", {{"nickname", nickname}}}};
}

// Returns nullopt when the request is accepted: the uid from the form and the token from the query
// must both be present and accepted by the registry.
std::optional<Answer> SocialGraphService::refuse(const LoggedRequest& request) const {
    auto uid = request.formValue("uid");
    auto token = request.queryValue("token");
    if (!uid || !token || !registry_.accepts(*uid, *token)) return Answer::refusal("not login");
    return std::nullopt;
}

Answer SocialGraphService::list(const LoggedRequest& request, bool followers) const {
    std::lock_guard guard(mutex_);
    if (auto refusal = refuse(request)) return *refusal;
    const auto& lists = followers ? followers_ : following_;
    // An obj_uid with no list set is answered with an empty array.
    auto found = lists.find(request.formValue("obj_uid").value_or(""));
    return Answer::json(found == lists.end() ? nlohmann::json::array() : found->second);
}

Answer SocialGraphService::relationship(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    if (auto refusal = refuse(request)) return *refusal;
    auto found = relations_.find({request.formValue("uid").value_or(""), request.formValue("obj_uid").value_or("")});
    // Answers the code as plain text, or 0 for a pair never set.
    return Answer::text(std::to_string(found == relations_.end() ? 0 : found->second));
}

Answer SocialGraphService::send(const LoggedRequest& request) {
    // The letter is built under this service's lock and added to the account service after the
    // lock is released. Its mid counts up per letter, and its time is the service clock's seconds
    // as text.
    AccountService::Letter letter;
    {
        std::lock_guard guard(mutex_);
        if (auto refusal = refuse(request)) return *refusal;
        auto contents = request.formValue("contents");
        auto to = request.formValue("obj_uid");
        if (!contents || contents->empty() || !to || to->empty()) return Answer::refusal("invalid");
        letter.mid = std::to_string(nextLetter_++);
        letter.fromUid = request.formValue("uid").value_or("");
        letter.toUid = *to;
        letter.text = *contents;
        letter.time = std::to_string(serviceSecondsNow());
    }
    accounts_.addLetter(letter);
    return Answer::success();
}

}  // namespace standin
