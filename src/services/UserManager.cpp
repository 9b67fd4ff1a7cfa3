#include "services/UserManager.h"

#include <cstdio>
#include <mutex>

#include "services/UserLogin.h"
#include "services/UserTable.h"
#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabase.h"
#include "storage/UserTokenStore.h"
#include "storage/VLSyncUtils.h"
#include "storage/VelmoDatabase.h"

namespace {

// The one reference to the signed-in user. Readers on any thread take the
// pointer under `pointer`; the restore runs under `restore` only, so a
// reader inside a main-database block never waits for a restore that waits
// for that same database.
struct CurrentUserState {
    std::mutex restore;
    std::mutex pointer;
    bool restored = false;
    std::shared_ptr<UserManager> user;
    // Moves on at every sign-in and sign-out (never at a refresh's install),
    // so a refresh asked for under an earlier sign-in can tell that it no
    // longer applies.
    std::uint64_t generation = 0;
    // Refreshes in the order they were asked, and the latest one installed:
    // an older answer arriving after a newer one was installed is stale.
    std::uint64_t refreshesAsked = 0;
    std::uint64_t refreshInstalled = 0;
};

CurrentUserState& state() {
    static CurrentUserState instance;
    return instance;
}

std::shared_ptr<UserManager> peekCurrent() {
    std::lock_guard guard(state().pointer);
    return state().user;
}

// A sign-in or sign-out: every refresh asked before it is stale.
void installCurrent(std::shared_ptr<UserManager> user) {
    std::shared_ptr<UserManager> previous;
    {
        std::lock_guard guard(state().pointer);
        previous = std::move(state().user);
        state().user = std::move(user);
        ++state().generation;
        state().refreshInstalled = state().refreshesAsked;
    }
    // The previous object (and its database queue) goes outside the lock.
}

// Storage asks who is signed in through these; they never restore, since
// storage may ask from inside a block of the main database queue.
void installProviders() {
    VelmoDatabase::setCurrentUserIDProvider([]() -> std::optional<std::string> {
        auto user = peekCurrent();
        if (!user) return std::nullopt;
        return user->userID();
    });
    VLSyncUtils::setCurrentUserProvider([]() -> std::optional<VLSyncUser> {
        auto user = peekCurrent();
        if (!user) return std::nullopt;
        return VLSyncUser{user->userID(), user->token()};
    });
}

std::shared_ptr<UserManager> makeUser(const std::string& userID) {
    auto user = std::make_shared<UserManager>(UserManager::Private{}, userID);
    if (auto queue = SocialDatabase::openQueueForUser(userID); queue && queue->isOpen())
        user->attachSocialDatabase(std::make_shared<SocialDatabase>(queue, userID));
    return user;
}

void restore() {
    auto row = UserTable::latest();
    if (!row || row->uid.empty()) return;
    // Rows of earlier versions kept the token in the table; it moves into the
    // protected store at the next save.
    auto stored = UserTokenStore::token(row->uid);
    const std::string token = stored && !stored->empty() ? *stored : row->token;
    // Without a token every request of the account would be refused while the
    // screens show it signed in: nobody is, and the row stays for a repair.
    if (token.empty()) {
        std::fprintf(stderr, "signed-in user not restored: no sign-in token could be read for the saved account\n");
        return;
    }
    auto user = makeUser(row->uid);
    installCurrent(user);
    user->setUserID(row->uid);
    user->setToken(token);
    user->setProfile(row->profile);
}

void ensureRestored() {
    std::lock_guard guard(state().restore);
    if (state().restored) return;
    state().restored = true;
    installProviders();
    restore();
}

}  // namespace

UserManager::UserManager(Private, std::string userID) : userID_(std::move(userID)) {}

std::shared_ptr<UserManager> UserManager::currentUser() {
    ensureRestored();
    return peekCurrent();
}

std::shared_ptr<UserManager> UserManager::initWithUserID(const std::string& userID) {
    ensureRestored();
    return makeUser(userID);
}

std::uint64_t UserManager::signInGeneration() {
    std::lock_guard guard(state().pointer);
    return state().generation;
}

UserManager::RefreshTicket UserManager::beginRefresh() {
    std::lock_guard guard(state().pointer);
    return {state().generation, ++state().refreshesAsked};
}

bool UserManager::installRefreshed(const std::shared_ptr<UserManager>& user, RefreshTicket ticket) {
    ensureRestored();
    std::shared_ptr<UserManager> previous;
    {
        std::lock_guard guard(state().pointer);
        if (ticket.generation != state().generation || ticket.order <= state().refreshInstalled) return false;
        state().refreshInstalled = ticket.order;
        previous = std::move(state().user);
        state().user = user;
    }
    user->save();
    return true;
}

std::shared_ptr<DatabaseQueue> UserManager::socialDatabaseQueue() const {
    return socialDatabase_ ? socialDatabase_->queue() : nullptr;
}

void UserManager::signUpWithEmailInBackground(const std::string& email, const std::string& password,
                                              Completion block) {
    ensureRestored();
    UserLogin::signUp(email, password, std::move(block));
}

void UserManager::logInWithEmailInBackground(const std::string& email, const std::string& password,
                                             Completion block) {
    ensureRestored();
    UserLogin::logInWithEmail(email, password, std::move(block));
}

void UserManager::logInWithShareTypeInBackground(int platformType, const std::string& from, Completion block) {
    ensureRestored();
    UserLogin::logInWithShareType(platformType, from, std::move(block));
}

void UserManager::updateUserInfoInBackground(Completion block) {
    ensureRestored();
    UserLogin::fetchProfileAndInstall(userID_, token_, profile_.loginType, /*refresh=*/true, std::move(block));
}

bool UserManager::installAndSave(const std::shared_ptr<UserManager>& user) {
    ensureRestored();
    installCurrent(user);
    return user->save();
}

bool UserManager::save() {
    UserTable::Row row;
    row.uid = userID_;
    row.token = "";  // the token itself lives in the protected store
    row.time = UserTable::nowText();
    row.profile = profile_;
    const bool saved = UserTable::save(row);
    return (userID_.empty() || UserTokenStore::setToken(userID_, token_)) && saved;
}

void UserManager::logOut() {
    ensureRestored();
    installCurrent(nullptr);
    UserTable::removeAll();
    UserTokenStore::removeAll();
}

void UserManager::closeForRelaunch() {
    std::lock_guard guard(state().restore);
    installCurrent(nullptr);
    state().restored = false;
}
