#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

class AccountRegistry;
class StandinServer;
class SongCatalogue;

// The web-API paths of the song screens, answered from the song catalogue.
//
//   GET  apptest/v2.php/music/query?word            bare JSON array of song objects whose title or artist
//                                                     holds the word ([] when none; refusal without word)
//   GET  apptest/v1.php/music/artist_music?artist   bare JSON array of the artist's songs (all of them,
//                                                     the client shows at most five)
//   POST apptest/v1.php/sns/onesong/get_song_sns_info?md5sum&token   form uid
//        {status 1, total_comment, total_collect, total_share, isCollected}; uid and token both empty is
//        an anonymous caller (isCollected false); a uid needs its token (else status 0 "not login")
//   POST apptest/v1.php/feedback/onesong?type&md5sum&uuid   type pic|listen|lyric -> {status 1}, kept
class SongScreenService {
public:
    static constexpr const char* kQueryPath = "/apptest/v2.php/music/query";
    static constexpr const char* kArtistMusicPath = "/apptest/v1.php/music/artist_music";
    static constexpr const char* kSongSnsPath = "/apptest/v1.php/sns/onesong/get_song_sns_info";
    static constexpr const char* kFeedbackPath = "/apptest/v1.php/feedback/onesong";

    struct Report {
        std::string type;
        std::string md5sum;
        std::string uuid;
    };

    SongScreenService(StandinServer& server, SongCatalogue& catalogue);

    void addUser(const std::string& uid, const std::string& token);  // admitted to the account registry
    std::vector<Report> reports() const;

private:
    Answer query(const LoggedRequest& request) const;
    Answer artistMusic(const LoggedRequest& request) const;
    Answer songSns(const LoggedRequest& request) const;
    Answer feedback(const LoggedRequest& request);

    SongCatalogue& catalogue_;
    AccountRegistry& registry_;  // tokens, shared by every service
    StandinServer& server_;      // whose favourites list says isCollected
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

}  // namespace standin
