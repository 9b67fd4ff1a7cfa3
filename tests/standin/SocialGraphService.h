#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

class AccountRegistry;
class AccountService;
class StandinServer;

// Who follows whom and the sending of letters. Paths with a token take it
// in the query and the caller's id as form field "uid", and refuse with
// {"status":0,"msg":"not login"} unless both name one account of the
// server's account registry.
//   POST v1 sns/user/get_followed_by_list?token   uid, obj_uid   bare array of list items
//   POST v1 sns/user/get_following_list?token     uid, obj_uid   bare array of list items
//   POST v1 sns/user/get_relationship?token       uid, obj_uid   the relation code as bare text
//   POST v1 sns/message/send?token                uid, contents, obj_uid   {status 1}; the letter
//        joins both users' letter lists of the account service
//   POST v1 sns/user/check_nickname?token         uid, nickname  {status 1} free, {status 0} taken
//   POST v1 sns/user/update_private_info?token    uid, nickname, idesc, sex, tag   {status 1}; the
//        fields join the user's profile (tags named from the tag list)
//   POST v1 sns/user/get_taglist                  (nothing)      bare array of tag nodes (tag_id, tag_name, child)
//   POST v1 sns/user/update_icon?token            uid, file part "icon" (PNG bytes)   {status 1, photo_time};
//        the profile's photourl becomes the user's one photo address (the same at every upload)
//        and its photo_time the answer's
//   GET  sns_photos/<uid>.png                     the last photo uid uploaded
class SocialGraphService {
public:
    static constexpr const char* kFollowersPath = "/apptest/v1.php/sns/user/get_followed_by_list";
    static constexpr const char* kFollowingPath = "/apptest/v1.php/sns/user/get_following_list";
    static constexpr const char* kRelationshipPath = "/apptest/v1.php/sns/user/get_relationship";
    static constexpr const char* kSendLetterPath = "/apptest/v1.php/sns/message/send";
    static constexpr const char* kCheckNicknamePath = "/apptest/v1.php/sns/user/check_nickname";
    static constexpr const char* kUpdateProfilePath = "/apptest/v1.php/sns/user/update_private_info";
    static constexpr const char* kTagListPath = "/apptest/v1.php/sns/user/get_taglist";
    static constexpr const char* kUpdateIconPath = "/apptest/v1.php/sns/user/update_icon";
    static constexpr long long kFirstPhotoTime = 1500000000;  // the first upload's photo_time; each next one is later
    static constexpr const char* kPhotoPrefix = "/sns_photos/";

    SocialGraphService(StandinServer& server, AccountService& accounts);

    void addAccount(const std::string& uid, const std::string& token);
    // The list items the service answers for a user's followers / followings.
    void setFollowers(const std::string& objUid, const nlohmann::json& items);
    void setFollowing(const std::string& objUid, const nlohmann::json& items);
    // The relation code of uid towards objUid (0 when never set).
    void setRelationship(const std::string& uid, const std::string& objUid, int code);
    // uid follows (or stops following) objUid, as the hall's follow paths
    // ask: the relation codes of both and the two users' lists follow.
    void follow(const std::string& uid, const std::string& objUid, bool on);
    // Whether uid follows objUid (relation 1 or 2): what a feed's isFollowed says.
    bool follows(const std::string& uid, const std::string& objUid) const;
    // A nickname someone else already has.
    void takeNickname(const std::string& nickname);
    void setTagList(const nlohmann::json& nodes);
    // The last photo uid uploaded, as received.
    std::optional<std::string> icon(const std::string& uid) const;
    // Where the service shows uid's uploaded photo.
    std::string photoUrl(const std::string& uid) const;

    // A list item as the service writes it.
    static nlohmann::json item(const std::string& uid, const std::string& nickname, int relationship);

private:
    std::optional<Answer> refuse(const LoggedRequest& request) const;  // mutex_ held
    Answer list(const LoggedRequest& request, bool followers) const;
    Answer relationship(const LoggedRequest& request) const;
    Answer send(const LoggedRequest& request);
    Answer checkNickname(const LoggedRequest& request) const;
    Answer updateProfile(const LoggedRequest& request);
    Answer updateIcon(const LoggedRequest& request);
    Answer photo(const LoggedRequest& request) const;
    std::string tagName(const std::string& id) const;  // mutex_ held
    bool followsLocked(const std::string& uid, const std::string& objUid) const;  // mutex_ held
    // Puts uid's item in the list (replacing one there), or takes it out.
    void placeItem(nlohmann::json& list, const std::string& uid, std::optional<int> code);  // mutex_ held
    // The name a profile's own tags give the id ("" when none does).
    static std::string profileTagName(const nlohmann::json& profile, const std::string& id);

    StandinServer& server_;
    AccountService& accounts_;
    AccountRegistry& registry_;
    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json> followers_;
    std::map<std::string, nlohmann::json> following_;
    std::map<std::pair<std::string, std::string>, int> relations_;
    std::set<std::string> takenNicknames_;
    nlohmann::json tagList_ = nlohmann::json::array();
    long long nextLetter_ = 9000;
    std::map<std::string, std::string> icons_;
    long long nextPhotoTime_ = kFirstPhotoTime;
};

}  // namespace standin
