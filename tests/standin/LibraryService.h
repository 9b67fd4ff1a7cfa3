#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

class AccountRegistry;
class StandinServer;

// The personal library's paths: the favourites list, the service's own
// music-video search, and a public video site's search feed. (Collecting and
// uncollecting are the hall service's paths, which keep a song's here; the
// song screen's counts read isCollected from here; songs and ranges are the
// music service's.)
//   POST v1 sns/user/get_collect_list?token&type=song&count&timeline   uid, obj_uid
//        {status 1, contents [{contents {title, artist, md5sum}, time}]}, newest first,
//        after `timeline` ("0" = first page); a uid without its token: "not login"
//   GET  zorvekData/getmv_yyt.php?artist&title     bare array [{title, artist, cover_src, url}]
//   GET  feeds/api/videos?vq&start-index&max-results&alt=json
//        {feed {entry [...]}}: entries start-index (1-based) .. + max-results - 1 of the query's list
class LibraryService {
public:
    static constexpr const char* kCollectListPath = "/apptest/v1.php/sns/user/get_collect_list";
    static constexpr const char* kOwnVideosPath = "/zorvekData/getmv_yyt.php";
    static constexpr const char* kVideoFeedPath = "/feeds/api/videos";

    explicit LibraryService(StandinServer& server);

    void addUser(const std::string& uid, const std::string& token);  // admitted to the account registry
    // A favourite of the user; the latest added is the newest. A song the
    // user has already is kept where it is.
    void addFavorite(const std::string& uid, const std::string& md5sum, const std::string& title,
                     const std::string& artist, const std::string& time);
    void removeFavorite(const std::string& uid, const std::string& md5sum);
    // What the song screen's counts say of the song (isCollected): the list's word.
    bool isFavorite(const std::string& uid, const std::string& md5sum) const;
    std::vector<std::string> favoriteSongs(const std::string& uid) const;  // md5sums, oldest first
    // What the own search answers for exactly this artist and title.
    void setOwnVideos(const std::string& artist, const std::string& title, nlohmann::json videos);
    // The feed's whole result list for exactly this search text (vq).
    void setFeedEntries(const std::string& query, nlohmann::json entries);
    // A feed entry in the site's shape.
    static nlohmann::json feedEntry(const std::string& title, const std::string& thumbnail, const std::string& link);

private:
    Answer collectList(const LoggedRequest& request) const;
    Answer ownVideos(const LoggedRequest& request) const;
    Answer videoFeed(const LoggedRequest& request) const;

    AccountRegistry& registry_;  // tokens, shared by every service
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<nlohmann::json>> favorites_;  // uid -> oldest first
    std::map<std::pair<std::string, std::string>, nlohmann::json> ownVideos_;
    std::map<std::string, nlohmann::json> feedEntries_;
};

}  // namespace standin
