/*
 * Serves favourites, artist videos and a video search feed from in-memory tables that tests fill
 * through the add and set methods. The constructor routes three paths to collectList, ownVideos
 * and videoFeed. Every handler and setter takes the one mutex, so tests may fill the tables while
 * the server answers. Only collectList checks the caller against the shared account registry; the
 * other two answer any request.
 */
#include "standin/LibraryService.h"

#include "standin/AccountRegistry.h"
#include "standin/StandinServer.h"

namespace standin {

namespace {

// An absent field reads as empty text.
std::string value(const std::optional<std::string>& text) { return text.value_or(""); }

// Any failure of std::stoi, such as text with no leading digits or a value out of int range, gives
// the fallback; text like "12abc" still reads as 12.
int number(const std::optional<std::string>& text, int fallback) {
    try {
        return text ? std::stoi(*text) : fallback;
    } catch (...) {
        return fallback;
    }
}

}  // namespace

LibraryService::LibraryService(StandinServer& server) : registry_(server.accounts()) {
    server.route("POST", kCollectListPath, [this](const LoggedRequest& r) { return collectList(r); });
    server.route("GET", kOwnVideosPath, [this](const LoggedRequest& r) { return ownVideos(r); });
    server.route("GET", kVideoFeedPath, [this](const LoggedRequest& r) { return videoFeed(r); });
}

void LibraryService::addUser(const std::string& uid, const std::string& token) { registry_.admit(uid, token); }

void LibraryService::addFavorite(const std::string& uid, const std::string& md5sum, const std::string& title,
                                 const std::string& artist, const std::string& time) {
    std::lock_guard guard(mutex_);
    // Favourites are kept oldest first per uid; a second add of the same md5sum is ignored, so the
    // first title and time are kept.
    auto& list = favorites_[uid];
    for (const auto& entry : list)
        if (entry["contents"]["md5sum"] == md5sum) return;
    list.push_back({{"contents", {{"title", title}, {"artist", artist}, {"md5sum", md5sum}}}, {"time", time}});
}

void LibraryService::removeFavorite(const std::string& uid, const std::string& md5sum) {
    std::lock_guard guard(mutex_);
    auto& list = favorites_[uid];
    // Indexing creates an empty list for an unknown uid; removing a song that is not there changes
    // nothing.
    std::erase_if(list, [&](const nlohmann::json& entry) { return entry["contents"]["md5sum"] == md5sum; });
}

bool LibraryService::isFavorite(const std::string& uid, const std::string& md5sum) const {
    std::lock_guard guard(mutex_);
    auto list = favorites_.find(uid);
    if (list == favorites_.end()) return false;
    for (const auto& entry : list->second)
        if (entry["contents"]["md5sum"] == md5sum) return true;
    return false;
}

std::vector<std::string> LibraryService::favoriteSongs(const std::string& uid) const {
    std::lock_guard guard(mutex_);
    std::vector<std::string> songs;
    auto list = favorites_.find(uid);
    if (list != favorites_.end())
        for (const auto& entry : list->second) songs.push_back(entry["contents"]["md5sum"].get<std::string>());
    return songs;
}

void LibraryService::setOwnVideos(const std::string& artist, const std::string& title, nlohmann::json videos) {
    std::lock_guard guard(mutex_);
    ownVideos_[{artist, title}] = std::move(videos);
}

void LibraryService::setFeedEntries(const std::string& query, nlohmann::json entries) {
    std::lock_guard guard(mutex_);
    feedEntries_[query] = std::move(entries);
}

nlohmann::json LibraryService::feedEntry(const std::string& title, const std::string& thumbnail,
                                         const std::string& link) {
    // One entry in the shape videoFeed answers with: the title under media$group and the link
    // marked alternate; the thumbnail key is left out when thumbnail is empty.
    nlohmann::json entry = {{"media$group", {{"media$title", {{"$t", title}}}}},
                            {"link", nlohmann::json::array({{{"href", link}, {"rel", "alternate"}}})}};
    if (!thumbnail.empty())
        entry["media$group"]["media$thumbnail"] = nlohmann::json::array({{{"url", thumbnail}}});
    return entry;
}

Answer LibraryService::collectList(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    const std::string uid = value(request.formValue("uid"));
    if (!registry_.accepts(uid, value(request.queryValue("token")))) return Answer::refusal("not login");
    if (value(request.queryValue("type")) != "song") return Answer::refusal("bad type");
    // The caller must be signed in, but the list read is obj_uid's, which need not be the caller's
    // own.
    const std::string owner = value(request.formValue("obj_uid"));
    int count = number(request.queryValue("count"), 20);
    const std::string timeline = value(request.queryValue("timeline"));
    nlohmann::json contents = nlohmann::json::array();
    auto list = favorites_.find(owner);
    if (list != favorites_.end()) {
        // A timeline of "0" or empty starts at the newest favourite; otherwise entries are skipped
        // up to and including the one whose time equals timeline. With times t1, t2, t3 and
        // timeline t3, the answer is t2 then t1; an unknown timeline gives an empty list.
        bool started = timeline == "0" || timeline.empty();
        // Walked backwards so the newest come first, stopping at count; a count of 0 or less gives
        // no entries.
        for (auto it = list->second.rbegin(); it != list->second.rend() && int(contents.size()) < count; ++it) {
            if (started) contents.push_back(*it);
            else if ((*it)["time"] == timeline) started = true;
        }
    }
    return Answer::json({{"status", 1}, {"contents", contents}});
}

Answer LibraryService::ownVideos(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    auto found = ownVideos_.find({value(request.queryValue("artist")), value(request.queryValue("title"))});
    // An unknown artist and title pair answers an empty array rather than a refusal.
    return Answer::json(found == ownVideos_.end() ? nlohmann::json::array() : found->second);
}

Answer LibraryService::videoFeed(const LoggedRequest& request) const {
    std::lock_guard guard(mutex_);
    // Only alt=json gets entries; any other alt value gets an empty Atom feed.
    if (value(request.queryValue("alt")) != "json") return Answer::text("<feed/>", "application/atom+xml");
    // start-index counts from 1: a start of 3 with max-results of 2 yields the stored entries at
    // indexes 2 and 3. A start of 0 or less, or one past the end, yields none.
    int start = number(request.queryValue("start-index"), 1);
    int max = number(request.queryValue("max-results"), 25);
    nlohmann::json entries = nlohmann::json::array();
    auto found = feedEntries_.find(value(request.queryValue("vq")));
    if (found != feedEntries_.end())
        for (int i = start - 1; i >= 0 && i < int(found->second.size()) && int(entries.size()) < max; ++i)
            entries.push_back(found->second[size_t(i)]);
    return Answer::json({{"feed", {{"entry", entries}}}});
}

}  // namespace standin
