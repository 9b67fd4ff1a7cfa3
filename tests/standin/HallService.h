#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

class AccountRegistry;
class StandinServer;

// The hall's paths of the web API: categories, the square's feed pages, one
// user's feeds, publishing, collecting and following, and comments. The
// signed-in caller's token comes in the query as "token" and the user id as
// form field "uid"; a uid without its token (in the server's account
// registry) is refused with "not login".
//   GET  v2 sns/square/get_agr?lang               bare array [{agr_num, agr_name}] of that language
//   POST v1 sns/square/getlist?token&count&max_id&agr_num   uid (may be empty: anonymous)
//        {status 1, data [{type 1, data feed}]}, newest first, paged after max_id
//   POST v1 sns/feed/get_feeds?token&max_id&count&type=myself        uid      bare array of the caller's feeds
//   POST v1 sns/feed/get_someone_feeds?obj_uid&token&max_id&count    uid, obj_uid   bare array
//   GET  v2 sns/feed/get_one_feed?fid&obj_uid    {type 1, data feed} seen by obj_uid; the client
//        sends no token, so obj_uid must be an account the registry holds now (and a token,
//        when one comes, must be obj_uid's); refusal for an unknown fid
//   POST v1 sns/feed/add_feed?token&type=0001    feed (JSON md5sum, base64 comment), ffid, pfid, uid
//        the share is listed at once, newest first: in the square's publishing category and
//        among the caller's own feeds (a repost names the feed it passes on)
//   POST v1 sns/user/collect|uncollect?token&type=feed&obj_id        uid
//        (type=song: obj_id is a song's md5sum, kept in the user's favourites list)
//   POST v1 sns/user/follow|unfollow?token       uid, obj_uid       {status 1, msg "success"}; kept by
//        the social graph (relations, follow lists), which a feed's isFollowed reads
//   POST v1 sns/comment/get?token&type&obj_id    uid    {status 1, ordinary_area [...]}
//   POST v1 sns/comment/add?obj_id&type&token    uid, contents      {status 1, msg "success"}
//   POST v1 sns/comment/love?cid&token&type=feed uid    {status 1}
class HallService {
public:
    static constexpr const char* kCategoriesPath = "/apptest/v2.php/sns/square/get_agr";
    static constexpr const char* kSquarePath = "/apptest/v1.php/sns/square/getlist";
    static constexpr const char* kMyFeedsPath = "/apptest/v1.php/sns/feed/get_feeds";
    static constexpr const char* kSomeoneFeedsPath = "/apptest/v1.php/sns/feed/get_someone_feeds";
    static constexpr const char* kOneFeedPath = "/apptest/v2.php/sns/feed/get_one_feed";
    static constexpr const char* kAddFeedPath = "/apptest/v1.php/sns/feed/add_feed";
    static constexpr const char* kCollectPath = "/apptest/v1.php/sns/user/collect";
    static constexpr const char* kUncollectPath = "/apptest/v1.php/sns/user/uncollect";
    static constexpr const char* kFollowPath = "/apptest/v1.php/sns/user/follow";
    static constexpr const char* kUnfollowPath = "/apptest/v1.php/sns/user/unfollow";
    static constexpr const char* kCommentListPath = "/apptest/v1.php/sns/comment/get";
    static constexpr const char* kCommentAddPath = "/apptest/v1.php/sns/comment/add";
    static constexpr const char* kCommentLovePath = "/apptest/v1.php/sns/comment/love";

    struct Published {
        std::string uid, md5sum, comment, ffid, pfid;  // comment decoded from Base64
    };

    explicit HallService(StandinServer& server);

    // An account (admitted to the registry) with the nickname its comments show.
    void addUser(const std::string& uid, const std::string& token, const std::string& nickname = "");
    // Categories of one language ("zh" or "en"), in the order the service sends them.
    void setCategories(const std::string& lang, const std::vector<std::pair<int, std::string>>& categories);
    // A feed in a category, newest last added first. `feed` is the inner "data"
    // object (fid, post_time, owner_comment, music{...}, user{...}, ...).
    void addFeed(int category, const nlohmann::json& feed);
    void addComment(const std::string& type, const std::string& objId, const nlohmann::json& comment);
    // The square's category that published shares join (1 unless set).
    void setPublishCategory(int category);

    bool isCollected(const std::string& uid, const std::string& fid) const;
    bool isFollowing(const std::string& uid, const std::string& objUid) const;
    std::vector<Published> published() const;
    std::vector<nlohmann::json> comments(const std::string& type, const std::string& objId) const;

    // A small first-hand feed for tests.
    static nlohmann::json makeFeed(const std::string& fid, const std::string& posterUid, const std::string& title);

private:
    std::optional<Answer> refuse(const LoggedRequest& request, std::string& uid, bool anonymousAllowed) const;
    nlohmann::json feedEntry(const nlohmann::json& feed, const std::string& uid) const;
    std::vector<nlohmann::json> page(const std::vector<nlohmann::json>& feeds, const LoggedRequest& request,
                                     const std::string& uid) const;
    Answer categories(const LoggedRequest& request) const;
    Answer square(const LoggedRequest& request) const;
    Answer userFeeds(const LoggedRequest& request, bool mine) const;
    Answer oneFeed(const LoggedRequest& request) const;
    Answer addFeedRoute(const LoggedRequest& request);
    // The feed a share becomes, as the lists serve it (mutex_ held).
    nlohmann::json publishedFeed(const std::string& uid, const nlohmann::json& share, const std::string& ffid);
    nlohmann::json* findFeed(const std::string& fid);  // mutex_ held
    Answer collect(const LoggedRequest& request, bool on);
    Answer follow(const LoggedRequest& request, bool on);
    Answer commentList(const LoggedRequest& request) const;
    Answer commentAdd(const LoggedRequest& request);
    Answer commentLove(const LoggedRequest& request);
    nlohmann::json commenter(const std::string& uid) const;  // mutex_ held

    StandinServer& server_;
    AccountRegistry& registry_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> nicknames_;  // uid -> nickname
    std::map<std::string, nlohmann::json> categories_;
    std::map<int, std::vector<nlohmann::json>> feeds_;  // category -> feeds, newest first
    std::set<std::pair<std::string, std::string>> collected_;  // uid, fid
    std::vector<Published> published_;
    std::map<std::string, std::vector<nlohmann::json>> comments_;  // "type/id" -> comments
    int nextId_ = 9000;
    int publishCategory_ = 1;
    long long nextFeed_ = 70000;
    long long nextFavoriteTime_ = 1700000000;  // a liked song's place in the favourites list
};

}  // namespace standin
