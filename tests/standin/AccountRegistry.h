#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The accounts every service of one stand-in knows: a user registered or
// signed in through any path holds one token, and every path that needs an
// account (hall, feeds, comments, follows, letters, notices, tasks,
// favourites, history sync, profile, upload) accepts exactly that token for
// that user id. A newer token replaces the older, which then stops working
// everywhere; an expired account is refused everywhere.
class AccountRegistry {
public:
    struct Facts {
        std::string nickname;
        std::string iconUrl;
    };
    // Told of each account a login or registration made, after it is admitted.
    using NewAccountListener = std::function<void(const std::string& uid)>;

    // uid's token from now on.
    void admit(const std::string& uid, const std::string& token);
    // A fresh, unguessable token for uid, admitted at once.
    std::string issueToken(const std::string& uid);
    // uid's token stops working (a session the service ended).
    void expire(const std::string& uid);
    // Whether token is uid's current token; empty values never are.
    bool accepts(const std::string& uid, const std::string& token) const;
    std::optional<std::string> tokenOf(const std::string& uid) const;

    // What other users see of uid (nickname and photo), when known.
    void setFacts(const std::string& uid, Facts facts);
    std::optional<Facts> facts(const std::string& uid) const;

    void addNewAccountListener(NewAccountListener listener);
    // Tells the listeners; call with no service lock held, as they reach
    // every service.
    void announceNewAccount(const std::string& uid) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> tokens_;  // uid -> current token
    std::map<std::string, Facts> facts_;
    std::vector<NewAccountListener> listeners_;
};

}  // namespace standin
