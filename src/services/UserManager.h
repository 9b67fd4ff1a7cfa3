#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "services/UserProfile.h"

class DatabaseQueue;
class SocialDatabase;

// The account of the person using the application. At most one user is
// signed in; currentUser() gives that user or nullptr. The signed-in user
// survives restarts as a row of the main database's table "user" (its token
// lives in the protected credential store, never in that row), read back the
// first time anything uses the class. Logins and profile refreshes build a
// fresh object and install it whole; the object in hand is never replaced
// in place. Each object opens and owns the user's own database
// social<uid>.db.
//
// Everything that installs or clears the current user runs on the main
// thread; other threads may call currentUser() and use the object they got.
class UserManager : public platform::Object, public std::enable_shared_from_this<UserManager> {
public:
    // (success, error): (true, nullopt) or (false, the error); a sign-in that
    // holds for this run but whose record the store refused gives (true, the
    // not-kept error) so the screen can say so. Called exactly once, on the
    // main thread.
    using Completion = std::function<void(bool success, const std::optional<platform::Error>& error)>;

    static constexpr const char* kLoginTypeEmail = "zorvek";
    static constexpr const char* kRegisterPath = "apptest/v1.php/sns/register/do_register";
    static constexpr const char* kLocalLoginPath = "apptest/v1.php/sns/login/local_login";
    static constexpr const char* kExtraLoginPath = "apptest/v1.php/sns/login/extra_login";
    static constexpr const char* kDisplayInfoPath = "apptest/v1.php/sns/user/get_display_info";

    // The signed-in user or nullptr. The first use of the class restores the
    // user saved by an earlier run.
    static std::shared_ptr<UserManager> currentUser();

    // Creates an account; signs nobody in.
    static void signUpWithEmailInBackground(const std::string& email, const std::string& password,
                                            Completion block);
    static void logInWithEmailInBackground(const std::string& email, const std::string& password, Completion block);
    // platformType: the sharing service's number of the network (1 weibo,
    // 6 qq, 7 renren, 10 facebook, 11 twitter, 15 instagram); from: the
    // network key, which becomes the login type.
    static void logInWithShareTypeInBackground(int platformType, const std::string& from, Completion block);

    // A user with only userID set whose own database is open. Each call opens
    // its own queue on the file, also for the same id.
    static std::shared_ptr<UserManager> initWithUserID(const std::string& userID);

    // Re-fetches this user's profile; on success the rebuilt object (same id,
    // token and login type) becomes the current user. Of overlapping
    // refreshes the one asked last wins: an answer that comes after a
    // sign-out, a sign-in or the install of a later-asked refresh changes
    // nothing and fails with -993.
    void updateUserInfoInBackground(Completion block);
    // Writes this object's row into table "user" and its token into the
    // protected store; synchronous. false when either was refused (logged
    // where it failed).
    bool save();
    // Signs out whoever is signed in (whatever object receives it): clears the
    // current user, every row of "user" and the stored tokens. The user's own
    // database file stays.
    void logOut();

    // --- properties -------------------------------------------------------------
    const std::string& userID() const { return userID_; }
    void setUserID(std::string v) { userID_ = std::move(v); }
    const std::string& token() const { return token_; }
    void setToken(std::string v) { token_ = std::move(v); }
    const std::string& userName() const { return profile_.userName; }
    void setUserName(std::string v) { profile_.userName = std::move(v); }
    const std::string& desc() const { return profile_.desc; }
    void setDesc(std::string v) { profile_.desc = std::move(v); }
    const std::string& sex() const { return profile_.sex; }
    void setSex(std::string v) { profile_.sex = std::move(v); }
    // JSON text of an array of {tag_id, tag_name}; empty when none.
    const std::string& tag() const { return profile_.tag; }
    void setTag(std::string v) { profile_.tag = std::move(v); }
    const std::string& iconUrl() const { return profile_.iconUrl; }
    void setIconUrl(std::string v) { profile_.iconUrl = std::move(v); }
    const std::string& time() const { return time_; }
    void setTime(std::string v) { time_ = std::move(v); }
    const std::string& phototime() const { return profile_.phototime; }
    void setPhototime(std::string v) { profile_.phototime = std::move(v); }
    // "zorvek" for an e-mail account, else the network key.
    const std::string& loginType() const { return profile_.loginType; }
    void setLoginType(std::string v) { profile_.loginType = std::move(v); }
    std::uint32_t fanCount() const { return profile_.fanCount; }
    void setFanCount(std::uint32_t v) { profile_.fanCount = v; }
    std::uint32_t followCount() const { return profile_.followCount; }
    void setFollowCount(std::uint32_t v) { profile_.followCount = v; }
    std::uint32_t collectCount() const { return profile_.collectCount; }
    void setCollectCount(std::uint32_t v) { profile_.collectCount = v; }
    std::uint32_t taskCount() const { return profile_.taskCount; }
    void setTaskCount(std::uint32_t v) { profile_.taskCount = v; }
    std::uint32_t shareCount() const { return profile_.shareCount; }
    void setShareCount(std::uint32_t v) { profile_.shareCount = v; }
    // Every field above but the id, the token and the time, at once.
    void setProfile(UserProfile v) { profile_ = std::move(v); }

    // The user's own database and its serialised queue; nullptr when the file
    // could not be opened (an id that cannot name a file).
    const std::shared_ptr<SocialDatabase>& socialDatabase() const { return socialDatabase_; }
    std::shared_ptr<DatabaseQueue> socialDatabaseQueue() const;

    // Installs the user as the current one (releasing the previous) and saves
    // it: the end of every sign-in. false when the record was not kept.
    static bool installAndSave(const std::shared_ptr<UserManager>& user);

    // A number that changes at every sign-in and sign-out, and only then: a
    // refresh installing the same user's newer profile leaves it alone.
    static std::uint64_t signInGeneration();
    // Where a profile refresh starts: the sign-in it belongs to and its place
    // in the order refreshes were asked in.
    struct RefreshTicket {
        std::uint64_t generation = 0;
        std::uint64_t order = 0;
    };
    static RefreshTicket beginRefresh();
    // Installs and saves a refreshed user, unless the sign-in has changed
    // since the ticket was taken or a later-asked refresh was installed
    // already; false then, and nothing changed.
    static bool installRefreshed(const std::shared_ptr<UserManager>& user, RefreshTicket ticket);

    // Forgets the current user and the restore, so the next use restores from
    // the table again, as a new launch would (tests and relaunch in place).
    static void closeForRelaunch();

    struct Private {};
    UserManager(Private, std::string userID);
    // Set once, while the object is being built.
    void attachSocialDatabase(std::shared_ptr<SocialDatabase> database) { socialDatabase_ = std::move(database); }

private:
    std::string userID_;
    std::string token_;
    std::string time_;
    UserProfile profile_;
    std::shared_ptr<SocialDatabase> socialDatabase_;
};
