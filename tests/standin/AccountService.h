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

// Accounts, notices and letters of the web API. Paths that need an account
// take the token in the query and the user id as form field "uid", and
// refuse with {"status":0,"msg":"not login"} unless both name one account,
// as the real service does. Tokens live in the server's account registry, so
// an account made here is known to every other service.
//
//   POST register/do_register?type=new   email, passwd          1 made, 2 e-mail taken, 0 refused
//   POST login/local_login               email, passwd, uuid    1 + uid + token; 0 "there is no such user"
//   POST login/extra_login               ouid, from, uuid, user_info (JSON object text)   1 + uid + token
//   GET  user/get_display_info?obj_uid   profile object at the top level
//   GET  account/get_reset_pdlink?email  {"status": n} (1 known address, 3 unknown, or as set)
//   POST notice/getid_class_1?token      uid                    {"status":1,"data":[ids]}
//   POST notice/get_notice_entity?token&ids=1,2,3   uid         {"status":1,"data":[entities of known ids]}
//   POST message/getlist?token&timeline  uid                    {"status":1,"contents":[{conversations}]}
class AccountService {
public:
    static constexpr const char* kRegisterPath = "/apptest/v1.php/sns/register/do_register";
    static constexpr const char* kLocalLoginPath = "/apptest/v1.php/sns/login/local_login";
    static constexpr const char* kExtraLoginPath = "/apptest/v1.php/sns/login/extra_login";
    static constexpr const char* kDisplayInfoPath = "/apptest/v1.php/sns/user/get_display_info";
    static constexpr const char* kResetPath = "/apptest/v1.php/sns/account/get_reset_pdlink";
    static constexpr const char* kNoticeIdsPath = "/apptest/v2.php/sns/notice/getid_class_1";
    static constexpr const char* kNoticeEntityPath = "/apptest/v2.php/sns/notice/get_notice_entity";
    static constexpr const char* kLetterListPath = "/apptest/v1.php/sns/message/getlist";

    struct Letter {
        std::string mid;
        std::string fromUid;
        std::string toUid;
        std::string text;
        std::string time;  // Unix seconds as text
        bool unread = true;
    };

    explicit AccountService(StandinServer& server);

    // An e-mail account; profile is what get_display_info answers for uid.
    void addUser(const std::string& email, const std::string& password, const std::string& uid,
                 const std::string& token, const nlohmann::json& profile = nlohmann::json::object());
    // An account reached through a network user (from, ouid).
    void addSocialUser(const std::string& from, const std::string& ouid, const std::string& uid,
                       const std::string& token, const nlohmann::json& profile = nlohmann::json::object());
    void setProfile(const std::string& uid, const nlohmann::json& profile);
    // Adds the patch's keys to uid's profile, keeping the others.
    void mergeProfile(const std::string& uid, const nlohmann::json& patch);
    // uid's profile as get_display_info answers it (an empty object for none).
    nlohmann::json profile(const std::string& uid) const;
    // The token a login hands out from now on for uid (the earlier one stops working).
    void setToken(const std::string& uid, const std::string& token);
    // The user_info texts that extra_login received, in order.
    std::vector<std::string> receivedUserInfos() const;
    // The accounts made by register (e-mail -> uid).
    std::map<std::string, std::string> registered() const;
    void setResetStatus(std::optional<int> status);

    // Notices: the ids the service lists for uid, and the entity of an id.
    void setNoticeIds(const std::string& uid, const nlohmann::json& ids);
    void setNoticeEntity(long long id, const nlohmann::json& entity);
    // Letters, with the other users' facts the list carries.
    void setUserFacts(const std::string& uid, const std::string& nickname, const std::string& iconUrl);
    void addLetter(Letter letter);
    // Every letter kept, in the order it came.
    std::vector<Letter> letters() const;

private:
    std::optional<Answer> refuseCaller(const LoggedRequest& request, std::string& uid) const;  // mutex_ held
    Answer doRegister(const LoggedRequest& request);
    Answer localLogin(const LoggedRequest& request);
    Answer extraLogin(const LoggedRequest& request);
    Answer displayInfo(const LoggedRequest& request) const;
    Answer reset(const LoggedRequest& request) const;
    Answer noticeIds(const LoggedRequest& request) const;
    Answer noticeEntities(const LoggedRequest& request) const;
    Answer letterList(const LoggedRequest& request) const;

    struct Account {
        std::string password;
        std::string uid;
    };
    AccountRegistry& registry_;  // tokens, shared by every service
    mutable std::mutex mutex_;
    std::map<std::string, Account> emails_;                           // e-mail -> account
    std::map<std::pair<std::string, std::string>, std::string> social_;  // (from, ouid) -> uid
    std::map<std::string, nlohmann::json> profiles_;                  // uid -> profile
    std::map<std::string, std::string> registered_;
    std::vector<std::string> userInfos_;
    std::optional<int> resetStatus_;
    std::map<std::string, nlohmann::json> noticeIds_;
    std::map<long long, nlohmann::json> noticeEntities_;
    std::map<std::string, std::pair<std::string, std::string>> facts_;  // uid -> nickname, icon
    std::vector<Letter> letters_;
    int nextUid_ = 9000;
};

}  // namespace standin
