#include "standin/HallService.h"

#include <openssl/evp.h>

#include "standin/AccountRegistry.h"
#include "standin/LibraryService.h"
#include "standin/ServiceClock.h"
#include "standin/SocialGraphService.h"
#include "standin/SongCatalogue.h"
#include "standin/StandinServer.h"
#include "standin/WebApiBasics.h"

namespace standin {

namespace {

// EVP_DecodeBlock counts the zero bytes that "=" padding stands for, so the trailing "=" signs are
// counted and cut off. For example, "QQ==" gives n 3 and pad 2, which leaves one byte. The buffer
// holds 3 bytes per 4 input characters plus one spare group. Undecodable input gives an empty
// string.
std::string decodeBase64(const std::string& text) {
    std::string out((text.size() / 4 + 1) * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) return {};
    std::size_t pad = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++pad;
    out.resize(std::size_t(n) - std::min<std::size_t>(pad, std::size_t(n)));
    return out;
}

// Turns an absent query or form value into an empty string, so later checks only need to test for
// emptiness.
std::string value(const std::optional<std::string>& v) { return v.value_or(""); }

// A feed with no fid yields "", and a non-string fid is compared in its JSON text form, so a
// numeric 5 matches the string "5".
std::string fidOf(const nlohmann::json& feed) {
    auto it = feed.find("fid");
    if (it == feed.end()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

// The collect and follow routes share one handler each, and a flag tells adding from removing.
// Each lambda captures this, so the service must stay alive as long as the server can dispatch to
// it.
HallService::HallService(StandinServer& server) : server_(server), registry_(server.accounts()) {
    server.route("GET", kCategoriesPath, [this](const LoggedRequest& r) { return categories(r); });
    server.route("POST", kSquarePath, [this](const LoggedRequest& r) { return square(r); });
    server.route("POST", kMyFeedsPath, [this](const LoggedRequest& r) { return userFeeds(r, true); });
    server.route("POST", kSomeoneFeedsPath, [this](const LoggedRequest& r) { return userFeeds(r, false); });
    server.route("GET", kOneFeedPath, [this](const LoggedRequest& r) { return oneFeed(r); });
    server.route("POST", kAddFeedPath, [this](const LoggedRequest& r) { return addFeedRoute(r); });
    server.route("POST", kCollectPath, [this](const LoggedRequest& r) { return collect(r, true); });
    server.route("POST", kUncollectPath, [this](const LoggedRequest& r) { return collect(r, false); });
    server.route("POST", kFollowPath, [this](const LoggedRequest& r) { return follow(r, true); });
    server.route("POST", kUnfollowPath, [this](const LoggedRequest& r) { return follow(r, false); });
    server.route("POST", kCommentListPath, [this](const LoggedRequest& r) { return commentList(r); });
    server.route("POST", kCommentAddPath, [this](const LoggedRequest& r) { return commentAdd(r); });
    server.route("POST", kCommentLovePath, [this](const LoggedRequest& r) { return commentLove(r); });
}

// The token goes to the shared account registry, which is where refuse checks it. Only the
// nickname is kept here, and it wins over the registry's own nickname in published feeds and
// comments.
void HallService::addUser(const std::string& uid, const std::string& token, const std::string& nickname) {
    registry_.admit(uid, token);
    std::lock_guard guard(mutex_);
    nicknames_[uid] = nickname;
}

// Replaces the whole list for that language and keeps the given order.
void HallService::setCategories(const std::string& lang, const std::vector<std::pair<int, std::string>>& list) {
    std::lock_guard guard(mutex_);
    auto array = nlohmann::json::array();
    for (const auto& [id, name] : list) array.push_back({{"agr_num", id}, {"agr_name", name}});
    categories_[lang] = array;
}

// Inserts at the front, so the most recently added feed is served first.
void HallService::addFeed(int category, const nlohmann::json& feed) {
    std::lock_guard guard(mutex_);
    auto& list = feeds_[category];
    list.insert(list.begin(), feed);
}

void HallService::addComment(const std::string& type, const std::string& objId, const nlohmann::json& comment) {
    std::lock_guard guard(mutex_);
    comments_[type + "/" + objId].push_back(comment);
}

void HallService::setPublishCategory(int category) {
    std::lock_guard guard(mutex_);
    publishCategory_ = category;
}

// Only the collected_ set is read here. Song likes live in the library instead.
bool HallService::isCollected(const std::string& uid, const std::string& fid) const {
    std::lock_guard guard(mutex_);
    return collected_.count({uid, fid}) > 0;
}

bool HallService::isFollowing(const std::string& uid, const std::string& objUid) const {
    std::lock_guard guard(mutex_);
    return server_.social().follows(uid, objUid);
}

std::vector<HallService::Published> HallService::published() const {
    std::lock_guard guard(mutex_);
    return published_;
}

// The key is built the same way commentAdd and commentList build it, so comments added through the
// API show up here.
std::vector<nlohmann::json> HallService::comments(const std::string& type, const std::string& objId) const {
    std::lock_guard guard(mutex_);
    auto found = comments_.find(type + "/" + objId);
    return found == comments_.end() ? std::vector<nlohmann::json>() : found->second;
}

// A fixed fixture with the counts 1 to 4, a music_id of "md5-" plus the fid, and poster and artist
// names built from the fid and the uid.
nlohmann::json HallService::makeFeed(const std::string& fid, const std::string& posterUid, const std::string& title) {
    return {{"fid", fid},
            {"post_time", "1700000000"},
            {"owner_comment", ""},
            {"total_listened", 1},
            {"total_collected", 2},
            {"total_comment", 3},
            {"total_repost", 4},
            {"time", "1700000000"},
            {"music", {{"music_id", "md5-" + fid}, {"title", title}, {"artist", "Artist " + fid}, {"cover_url", ""}}},
            {"user", {{"user_id", posterUid}, {"user_name", "Poster " + posterUid}, {"icon_url", ""}}}};
}

// Writes the form uid into the caller's variable even when it then refuses. An anonymous call is
// let through only when both uid and token are empty, and then uid stays "". Every other call
// needs a uid and token pair that the registry accepts.
std::optional<Answer> HallService::refuse(const LoggedRequest& request, std::string& uid, bool anonymousAllowed) const {
    uid = value(request.formValue("uid"));
    const std::string token = value(request.queryValue("token"));
    if (uid.empty() && token.empty() && anonymousAllowed) return std::nullopt;
    if (!registry_.accepts(uid, token)) return Answer::refusal("not login");
    return std::nullopt;
}

// Works on a copy, so the viewer's flags never reach the stored feed. An anonymous viewer (uid "")
// gets whatever the set and the social graph give for an empty uid. The isFollowed flag is added
// only when "user" is an object.
nlohmann::json HallService::feedEntry(const nlohmann::json& feed, const std::string& uid) const {
    auto data = feed;
    data["isCollected"] = collected_.count({uid, fidOf(feed)}) > 0;
    if (data.contains("user") && data["user"].is_object()) {
        std::string poster = data["user"].value("user_id", "");
        data["user"]["isFollowed"] = server_.social().follows(uid, poster);
    }
    return {{"type", 1}, {"data", data}};
}

std::vector<nlohmann::json> HallService::page(const std::vector<nlohmann::json>& feeds, const LoggedRequest& request,
                                              const std::string& uid) const {
    // A missing, zero or empty max_id starts at the newest feed. Otherwise the page starts just
    // after the feed with that fid. The loop does not stop early, so with duplicate fids the last
    // match wins. An unknown fid gives an empty page, because start stays at feeds.size().
    const std::string maxId = value(request.queryValue("max_id"));
    int count = 20;
    try {
        // A missing or non-numeric count keeps the default of 20. A zero or negative count gives
        // an empty page. For example, with fids [7, 6, 5], max_id=7 and count=1, the page is [6].
        count = std::stoi(value(request.queryValue("count")));
    } catch (...) {
    }
    std::size_t start = 0;
    if (!maxId.empty() && maxId != "0") {
        start = feeds.size();
        for (std::size_t i = 0; i < feeds.size(); ++i)
            if (fidOf(feeds[i]) == maxId) start = i + 1;
    }
    std::vector<nlohmann::json> out;
    for (std::size_t i = start; i < feeds.size() && int(out.size()) < count; ++i) out.push_back(feedEntry(feeds[i], uid));
    return out;
}

// An unknown or missing lang gives an empty array, not a refusal.
Answer HallService::categories(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    auto found = categories_.find(value(request.queryValue("lang")));
    return Answer::json(found == categories_.end() ? nlohmann::json::array() : found->second);
}

Answer HallService::square(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    std::string uid;
    // Anonymous callers are allowed here only. With no agr_num, stoi throws and the call is
    // refused. A category with no feeds gives status 1 with empty data.
    if (auto refusal = refuse(request, uid, true)) return *refusal;
    int category = 0;
    try {
        category = std::stoi(value(request.queryValue("agr_num")));
    } catch (...) {
        return Answer::refusal("bad category");
    }
    auto found = feeds_.find(category);
    auto entries = found == feeds_.end() ? std::vector<nlohmann::json>() : page(found->second, request, uid);
    return Answer::json({{"status", 1}, {"data", entries}});
}

Answer HallService::userFeeds(const LoggedRequest& request, bool mine) const {
    std::lock_guard guard(mutex_);
    std::string uid;
    if (auto refusal = refuse(request, uid, false)) return *refusal;
    // For "someone" feeds the owner comes from obj_uid in the query, while the caller's own uid
    // still decides isCollected and isFollowed.
    const std::string owner = mine ? uid : value(request.queryValue("obj_uid"));
    std::vector<nlohmann::json> all;
    // Categories are walked in ascending number, so the result is grouped by category, newest
    // first within each group, before paging.
    for (const auto& [category, feeds] : feeds_)
        for (const auto& feed : feeds)
            if (feed.contains("user") && feed["user"].value("user_id", "") == owner) all.push_back(feed);
    return Answer::json(page(all, request, uid));
}

Answer HallService::oneFeed(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    const std::string viewer = value(request.queryValue("obj_uid"));
    auto token = request.queryValue("token");
    // A token, when one is sent, must belong to obj_uid. Without a token, obj_uid must be an
    // account the registry currently holds a token for.
    const bool admitted = token ? registry_.accepts(viewer, *token) : !viewer.empty() && registry_.tokenOf(viewer).has_value();
    if (!admitted) return Answer::refusal("not login");
    const std::string fid = value(request.queryValue("fid"));
    // Returns the first feed with that fid, in ascending category order.
    for (const auto& [category, feeds] : feeds_)
        for (const auto& feed : feeds)
            if (fidOf(feed) == fid) return Answer::json(feedEntry(feed, viewer));
    return Answer::refusal("no such feed");
}

Answer HallService::addFeedRoute(const LoggedRequest& request) {
    std::lock_guard guard(mutex_);
    std::string uid;
    if (auto refusal = refuse(request, uid, false)) return *refusal;
    // Parsing with exceptions off turns malformed JSON into a discarded value, which the object
    // check refuses.
    auto feed = nlohmann::json::parse(value(request.formValue("feed")), nullptr, false);
    if (!feed.is_object()) return Answer::refusal("bad feed");
    const std::string ffid = value(request.formValue("ffid"));
    // The share is logged with its comment already Base64-decoded, before the feed is built, so a
    // share that yields a feed is always in published().
    published_.push_back({uid, feed.value("md5sum", ""), decodeBase64(feed.value("comment", "")), ffid,
                          value(request.formValue("pfid"))});
    // publishedFeed runs before this insert. The pointer it gets from findFeed into feeds_ is
    // therefore used before any vector here grows.
    auto& list = feeds_[publishCategory_];
    list.insert(list.begin(), publishedFeed(uid, feed, ffid));
    return Answer::json({{"status", 1}, {"msg", "success"}});
}

// Returns a pointer into a vector in feeds_. Any insert into that vector can invalidate it, so
// callers must use it before changing feeds_.
nlohmann::json* HallService::findFeed(const std::string& fid) {
    for (auto& [category, feeds] : feeds_)
        for (auto& feed : feeds)
            if (fidOf(feed) == fid) return &feed;
    return nullptr;
}

nlohmann::json HallService::publishedFeed(const std::string& uid, const nlohmann::json& share, const std::string& ffid) {
    std::string fid;
    // Skips numbers already taken as fids, so a seeded feed "70000" moves the first share to
    // "70001". The counter never goes back.
    do fid = std::to_string(nextFeed_++);
    while (findFeed(fid));
    const std::string md5sum = share.value("md5sum", "");
    const auto song = server_.catalogue().find(md5sum);
    const auto facts = registry_.facts(uid);
    const auto named = nicknames_.find(uid);
    // A non-empty nickname given to addUser comes first, then the registry's nickname, then "".
    // The commenter method uses the same order.
    const std::string nickname = named != nicknames_.end() && !named->second.empty() ? named->second
                                 : facts                                              ? facts->nickname
                                                                                      : "";
    const std::string now = std::to_string(serviceSecondsNow());
    nlohmann::json feed = makeFeed(fid, uid, song ? song->name : "");
    // Every placeholder that makeFeed puts in is overwritten: times become the service clock's
    // seconds, counters start at 0, and music and user come from the catalogue and the registry.
    feed["post_time"] = feed["time"] = now;
    feed["owner_comment"] = decodeBase64(share.value("comment", ""));
    feed["total_listened"] = feed["total_collected"] = feed["total_comment"] = feed["total_repost"] = 0;
    feed["music"] = {{"music_id", md5sum},
                     {"title", song ? song->name : ""},
                     {"artist", song ? song->artist : ""},
                     {"cover_url", server_.url(std::string(WebApiBasics::kAlbumImagePrefix) + md5sum + "_big.png")}};
    feed["user"] = {{"user_id", uid}, {"user_name", nickname}, {"icon_url", facts ? facts->iconUrl : ""}};
    // A repost is linked only when ffid is neither empty nor "0" and names a stored feed. That
    // feed's total_repost goes up by one. An unknown ffid leaves the share as a first-hand feed
    // with no "ffeed".
    if (nlohmann::json* original = ffid.empty() || ffid == "0" ? nullptr : findFeed(ffid)) {
        (*original)["total_repost"] = original->value("total_repost", 0) + 1;
        auto poster = original->find("user");
        const bool known = poster != original->end() && poster->is_object();
        const std::string from = known ? poster->value("user_id", "") : "";
        const auto fromFacts = registry_.facts(from);
        feed["ffeed"] = {{"status", 1},
                         {"fid", ffid},
                         {"uid", from},
                         {"icon_url", fromFacts ? fromFacts->iconUrl : ""},
                         {"user_info", {{"nickname", known ? poster->value("user_name", "") : ""}}}};
    }
    return feed;
}

// Feeds are not looked up, so any obj_id can be collected. Because collected_ is a set, a repeat
// collect or an uncollect of something not collected still answers success.
Answer HallService::collect(const LoggedRequest& request, bool on) {
    std::lock_guard guard(mutex_);
    std::string uid;
    if (auto refusal = refuse(request, uid, false)) return *refusal;
    const std::string fid = value(request.queryValue("obj_id"));
    if (value(request.queryValue("type")) == "song") {
        // A liked song is one of the user's favourites: the list and the
        // song screen's counts say so from now on.
        auto& library = server_.library();
        if (!on) {
            library.removeFavorite(uid, fid);
        } else {
            auto song = server_.catalogue().find(fid);
            // The favourite time comes from a counter, so each like gets a later, distinct time.
            // Later likes therefore sort after earlier ones in the favourites list.
            library.addFavorite(uid, fid, song ? song->name : "", song ? song->artist : "",
                                std::to_string(nextFavoriteTime_++));
        }
        return Answer::json({{"status", 1}, {"msg", "success"}});
    }
    if (on)
        collected_.insert({uid, fid});
    else
        collected_.erase({uid, fid});
    return Answer::json({{"status", 1}, {"msg", "success"}});
}

Answer HallService::follow(const LoggedRequest& request, bool on) {
    std::lock_guard guard(mutex_);
    std::string uid;
    if (auto refusal = refuse(request, uid, false)) return *refusal;
    const std::string other = value(request.formValue("obj_uid"));
    // Following yourself or an empty uid is refused before the social graph is touched.
    if (other.empty() || other == uid) return Answer::refusal("bad user");
    // One follow for every path: the user's page, the lists and the feeds.
    server_.social().follow(uid, other, on);
    return Answer::json({{"status", 1}, {"msg", "success"}});
}

Answer HallService::commentList(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    std::string uid;
    if (auto refusal = refuse(request, uid, false)) return *refusal;
    auto found = comments_.find(value(request.queryValue("type")) + "/" + value(request.queryValue("obj_id")));
    // Comments come in the order they were added, whether through addComment or through
    // commentAdd.
    auto list = found == comments_.end() ? nlohmann::json::array() : nlohmann::json(found->second);
    return Answer::json({{"status", 1}, {"ordinary_area", list}});
}

Answer HallService::commentAdd(const LoggedRequest& request) {
    std::lock_guard guard(mutex_);
    std::string uid;
    if (auto refusal = refuse(request, uid, false)) return *refusal;
    const std::string text = value(request.formValue("contents"));
    if (text.empty()) return Answer::refusal("empty");
    const std::string objId = value(request.queryValue("obj_id"));
    // Comment ids come from ++nextId_, so the first one is "9001". The time is a fixed number, not
    // the clock.
    comments_[value(request.queryValue("type")) + "/" + objId].push_back(
        {{"cid", std::to_string(++nextId_)},
         {"uid", uid},
         {"obj_id", objId},
         {"score", 0},
         {"time", 1700000000},
         {"contents", text},
         {"user", commenter(uid)}});
    return Answer::json({{"status", 1}, {"msg", "success"}});
}

nlohmann::json HallService::commenter(const std::string& uid) const {
    auto facts = registry_.facts(uid);
    auto named = nicknames_.find(uid);
    std::string nickname = named != nicknames_.end() && !named->second.empty() ? named->second
                           : facts                                              ? facts->nickname
                                                                                : "";
    return {{"icon_url", facts ? facts->iconUrl : ""}, {"private_info", {{"nickname", nickname}}}};
}

Answer HallService::commentLove(const LoggedRequest& request) {
    std::lock_guard guard(mutex_);
    std::string uid;
    if (auto refusal = refuse(request, uid, false)) return *refusal;
    // Raises the score of every comment with that cid, under any type/id key. A score that is not
    // a number counts as 0. An unknown cid still answers success.
    const std::string cid = value(request.queryValue("cid"));
    for (auto& [key, list] : comments_)
        for (auto& comment : list)
            if (comment.value("cid", "") == cid) {
                int score = comment["score"].is_number() ? comment["score"].get<int>() : 0;
                comment["score"] = score + 1;
            }
    return Answer::success();
}

}  // namespace standin
