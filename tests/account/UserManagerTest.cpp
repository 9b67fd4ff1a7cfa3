#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <SQLiteCpp/Statement.h>

#include "account/AccountTestSupport.h"
#include "account/DBNoticeTable.h"
#include "common/VLError.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Settings.h"
#include "platform/services/CredentialStore.h"
#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabase.h"
#include "storage/UserTokenStore.h"
#include "storage/VLSyncUtils.h"
#include "standin/HistorySyncService.h"
#include "support/RealTimeBound.h"

using accounttest::AccountTest;
using accounttest::Outcome;

namespace {

// A copy of four user-row columns kept as strings, so tests compare the stored text exactly,
// including an empty token column.
struct UserRowView {
    std::string uid, token, nickname, time;
};

// The lambda fills rows by reference, so the result depends on inDatabase running it before
// returning. Ordering by time puts the oldest save first.
std::vector<UserRowView> userRows() {
    std::vector<UserRowView> rows;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        // Save times have the fixed shape "yyyy-MM-dd HH:mm:ss.SSS", so sorting the text sorts by
        // time.
        SQLite::Statement stmt(db, "SELECT uid, token, nickname, time FROM user ORDER BY time");
        while (stmt.executeStep())
            rows.push_back({stmt.getColumn(0).getString(), stmt.getColumn(1).getString(),
                            stmt.getColumn(2).getString(), stmt.getColumn(3).getString()});
    });
    return rows;
}

// For uid "101" this gives documents/social101.db. An empty uid would give social.db, which the
// empty-uid test asserts is never created.
std::filesystem::path socialFile(const std::string& uid) {
    return platform::Directories::standard().documents() / ("social" + uid + ".db");
}

// Answers the n-th request of a route with the n-th answer, each only when the
// test lets it go, so answers reach the program in the order the test picks.
class GatedAnswers {
public:
    // Every slot starts closed, so no request is answered until the test opens its slot.
    explicit GatedAnswers(std::vector<nlohmann::json> answers)
        : answers_(std::move(answers)), open_(answers_.size(), false) {}
    // Opening every slot wakes any server thread still blocked in serve, so no request is left
    // waiting on a slot the test never opened.
    ~GatedAnswers() { openAll(); }

    standin::Answer serve() {
        std::unique_lock lock(mutex_);
        // The arrival index is taken under the lock: the n-th request to arrive, whatever thread
        // it runs on, gets answers_[n]. The notify wakes waitUntilArrived.
        const std::size_t n = arrived_++;
        changed_.notify_all();
        // A request beyond the list of answers (n >= size) passes at once and gets a refusal
        // instead of blocking.
        changed_.wait(lock, [&] { return n >= open_.size() || open_[n]; });
        return n < answers_.size() ? standin::Answer::json(answers_[n]) : standin::Answer::refusal("unexpected");
    }
    // Returns false if fewer than count requests arrive within the ten-second bound, so a caller's
    // ASSERT fails instead of hanging.
    bool waitUntilArrived(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, testsupport::realTimeBound(std::chrono::seconds(10)),
                                 [&] { return arrived_ >= count; });
    }
    // at() throws for an index without an answer, so opening a slot that does not exist fails
    // loudly.
    void open(std::size_t n) {
        std::lock_guard guard(mutex_);
        open_.at(n) = true;
        changed_.notify_all();
    }
    void openAll() {
        std::lock_guard guard(mutex_);
        open_.assign(open_.size(), true);
        changed_.notify_all();
    }

private:
    // Guards answers_, open_ and arrived_; changed_ is signalled on every arrival and every
    // opening.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<nlohmann::json> answers_;
    std::vector<bool> open_;
    // Counts serve calls; it is never reset, so each gate serves one sequence of requests.
    std::size_t arrived_ = 0;
};

}  // namespace

// With no user rows, nobody is restored, no file starting with "social" is created in documents,
// and storage has no user id. The error_code ends the loop, instead of throwing, if documents does
// not exist.
TEST_F(AccountTest, EmptyUserTableMeansNobodyAndOpensNoUserDatabase) {
    EXPECT_EQ(UserManager::currentUser(), nullptr);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(platform::Directories::standard().documents(), ec))
        EXPECT_EQ(entry.path().filename().string().rfind("social", 0), std::string::npos) << entry.path();
    EXPECT_EQ(VelmoDatabase::currentUserID(), std::nullopt);
}

TEST_F(AccountTest, EmailLoginInstallsTheProfileAndKeepsTheTokenOutOfTheDatabase) {
    auto user = signIn("ann@example.com", "101", "tok-secret-101");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userID(), "101");
    EXPECT_EQ(user->token(), "tok-secret-101");
    EXPECT_EQ(user->userName(), "ann");
    EXPECT_EQ(user->desc(), "signature of ann");
    EXPECT_EQ(user->sex(), "1");
    EXPECT_EQ(user->iconUrl(), "http://127.0.0.1:9/img/ann.jpg");
    EXPECT_EQ(user->phototime(), "1400000000");
    EXPECT_EQ(user->loginType(), "zorvek");
    EXPECT_EQ(user->followCount(), 3u);
    EXPECT_EQ(user->fanCount(), 7u);
    EXPECT_EQ(user->collectCount(), 11u);
    EXPECT_EQ(user->shareCount(), 5u);
    EXPECT_EQ(user->taskCount(), 2u);
    EXPECT_EQ(nlohmann::json::parse(user->tag()), nlohmann::json::parse(R"([{"tag_id":"4","tag_name":"rock"}])"));
    // The object's time is empty, while its row does carry a save time (checked below).
    EXPECT_EQ(user->time(), "");
    ASSERT_TRUE(user->socialDatabase());
    EXPECT_TRUE(std::filesystem::exists(socialFile("101")));

    // Exactly one login request and one profile request are made. The profile request carries
    // obj_uid but no token.
    auto login = server.requestsTo(standin::AccountService::kLocalLoginPath);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].formValue("uuid"), "device-uuid-1");
    auto profile = server.requestsTo(standin::AccountService::kDisplayInfoPath);
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(profile[0].queryValue("obj_uid"), "101");
    EXPECT_EQ(profile[0].queryValue("token"), std::nullopt) << "the profile fetch sends no token";

    auto rows = userRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].uid, "101");
    // The row's token column is empty; the token is read back from UserTokenStore instead.
    EXPECT_EQ(rows[0].token, "");
    EXPECT_EQ(rows[0].nickname, "ann");
    // Only the length of the time is checked: 23 characters, the length of the pattern.
    EXPECT_EQ(rows[0].time.size(), std::string("yyyy-MM-dd HH:mm:ss.SSS").size());
    EXPECT_EQ(UserTokenStore::token("101"), "tok-secret-101");

    // The token is in no file but the protected store.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dataRoot)) {
        if (!entry.is_regular_file() || entry.path() == platform::CredentialStore::filePath()) continue;
        auto bytes = platform::readFile(entry.path());
        // ASSERT stops the test if a file cannot be read, so an unreadable file cannot hide the
        // token.
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->find("tok-secret-101"), std::string::npos) << entry.path();
    }
    // Storage learns who is signed in through its seams.
    EXPECT_EQ(VelmoDatabase::currentUserID(), "101");
}

// advance(2) gives bob's row a later save time than ann's. After relaunch the latest row is
// restored, while ann's row stays in the table.
TEST_F(AccountTest, TheLatestSavedAccountIsRestoredAtTheNextLaunch) {
    signIn("ann@example.com", "101", "tok-101", "ann");
    advance(2);
    signIn("bob@example.com", "202", "tok-202", "bob");
    EXPECT_EQ(userRows().size(), 2u) << "the first account's row stays";

    relaunch();
    auto user = UserManager::currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userID(), "202");
    EXPECT_EQ(user->token(), "tok-202");
    EXPECT_EQ(user->userName(), "bob");
    EXPECT_EQ(user->loginType(), "zorvek");
    EXPECT_EQ(user->fanCount(), 7u);
    EXPECT_EQ(user->time(), "");
    EXPECT_TRUE(user->socialDatabase());
}

// Only UserManager is closed here, so the main database is not reopened and its scrub does not
// run. currentUser then falls back to the token in the row. save() moves that token into the store
// and blanks the column.
TEST_F(AccountTest, ARowsOwnTokenIsUsedWhenTheStoreHasNoneAndMovesThereAtTheNextSave) {
    // (Opening the main database scrubs such clear tokens; this row is
    // written after the open, as if the scrub had not run.)
    VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
        // Each counter gets a distinct value (fancnt 1 to sharecnt 5), so shareCount reading 5
        // shows it comes from sharecnt and not a neighbouring column.
        db.exec("INSERT INTO user (uid, token, nickname, time, logintype, fancnt, followcnt, collectcnt, taskcnt, "
                "sharecnt) VALUES ('77', 'old-token', 'olga', '2014-01-01 10:00:00.000', 'qq', 1, 2, 3, 4, 5)");
    });
    UserManager::closeForRelaunch();
    auto user = UserManager::currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->token(), "old-token");
    EXPECT_EQ(user->loginType(), "qq");
    EXPECT_EQ(user->shareCount(), 5u);
    EXPECT_EQ(UserTokenStore::token("77"), std::nullopt);
    user->save();
    EXPECT_EQ(UserTokenStore::token("77"), "old-token");
    EXPECT_EQ(userRows().at(0).token, "");
}

// Closing both managers and then calling queue() reopens the main database before any user is
// restored. The reopen moves 'kept-token' into the store and blanks the column, and currentUser
// then reads the token from the store.
TEST_F(AccountTest, AnUpgradedUserComesBackSignedInWithTheTokenMovedIntoTheStore) {
    // The row as an earlier version left it, with its token in the clear;
    // the next launch opens the main database (and migrates it) first.
    VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
        db.exec("INSERT INTO user (uid, token, nickname, time, logintype) "
                "VALUES ('88', 'kept-token', 'otto', '2014-01-01 10:00:00.000', 'zorvek')");
    });
    VelmoDatabase::closeForRelaunch();
    UserManager::closeForRelaunch();
    // Called only to reopen the main database, which runs its migration.
    VelmoDatabase::queue();
    EXPECT_EQ(userRows().at(0).token, "");
    EXPECT_EQ(UserTokenStore::token("88"), "kept-token");
    auto user = UserManager::currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userID(), "88");
    EXPECT_EQ(user->token(), "kept-token");
}

// There are four tag shapes: absent (null means the key is never set), status 0 with an empty
// list, status 1 with an object instead of a list, and a bare string. Each gives an empty tag. The
// profile has only a nickname, so every counter is missing and the counters sum to 0.
TEST_F(AccountTest, ATagOutsideTheExpectedShapeLeavesTagEmptyAndMissingCountersAreZero) {
    const nlohmann::json tags[] = {
        nullptr,
        {{"status", 0}, {"content", nlohmann::json::array()}},
        {{"status", 1}, {"content", {{"tag_id", "1"}}}},
        "rock",
    };
    int n = 0;
    for (const auto& tag : tags) {
        // Clears the current user so each round starts signed out. The uids 300 to 303 keep the
        // rounds apart.
        UserManager::closeForRelaunch();
        std::string uid = "30" + std::to_string(n++);
        nlohmann::json profile = {{"nickname", "t"}};
        if (!tag.is_null()) profile["tag"] = tag;
        server.account().addUser(uid + "@example.com", "secret1", uid, "tok", profile);
        Outcome outcome;
        UserManager::logInWithEmailInBackground(uid + "@example.com", "secret1", recorder(outcome));
        waitFor(outcome);
        auto user = UserManager::currentUser();
        ASSERT_TRUE(user) << tag.dump();
        EXPECT_EQ(user->tag(), "") << tag.dump();
        EXPECT_EQ(user->fanCount() + user->followCount() + user->collectCount() + user->taskCount() +
                      user->shareCount(),
                  0u);
    }
}

TEST_F(AccountTest, LoginFailuresReportTheirCodesAndChangeNothing) {
    auto before = signIn("ann@example.com", "101", "tok-101");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        long code;
    };
    const std::string loginPath = standin::AccountService::kLocalLoginPath;
    const std::string profilePath = standin::AccountService::kDisplayInfoPath;
    const Case cases[] = {
        {"unknown user", [] {}, VLError::UserNotExists},
        {"other refusal", [&] { server.setJsonAnswer(loginPath, {{"status", 0}, {"msg", "wrong password"}}); },
         VLError::LoginFailed},
        {"not json", [&] { server.setAnswer(loginPath, standin::Answer::text("<html>")); }, VLError::LoginFailed},
        {"bare value", [&] { server.setJsonAnswer(loginPath, 1); }, VLError::LoginFailed},
        {"empty body", [&] { server.fail(loginPath, standin::Failure::EmptyBody); }, VLError::LoginFailed},
        {"good login, profile not json",
         [&] {
             server.setJsonAnswer(loginPath, {{"status", 1}, {"uid", "999"}, {"token", "t"}});
             server.setAnswer(profilePath, standin::Answer::text("oops"));
         },
         VLError::LoginFailed},
        {"good login, profile refused for an unknown id",
         [&] { server.setJsonAnswer(loginPath, {{"status", 1}, {"uid", "999"}, {"token", "t"}}); },
         VLError::LoginFailed},
    };
    for (const auto& c : cases) {
        // Cleared before arrange() so one case's answers or failures cannot leak into the next.
        server.clearAnswer(loginPath);
        server.clearAnswer(profilePath);
        server.clearFailure(loginPath);
        c.arrange();
        Outcome outcome;
        UserManager::logInWithEmailInBackground("nobody@example.com", "secret1", recorder(outcome));
        waitFor(outcome);
        EXPECT_FALSE(outcome.success) << c.name;
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->code, c.code) << c.name;
        EXPECT_EQ(outcome.error->domain, VLError::kDomain) << c.name;
        EXPECT_EQ(outcome.calls, 1) << c.name;
        EXPECT_EQ(UserManager::currentUser(), before) << c.name;
        EXPECT_EQ(userRows().size(), 1u) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(socialFile("999"))) << "a failed profile fetch opens nothing";
}

// For each of the two paths, a dropped connection yields an error outside the VLError domain that
// keeps a non-empty description, and nobody is signed in.
TEST_F(AccountTest, TransportFailuresArePassedOnUnchanged) {
    for (const char* path : {standin::AccountService::kLocalLoginPath, standin::AccountService::kDisplayInfoPath}) {
        server.account().addUser("ann@example.com", "secret1", "101", "tok");
        server.fail(path, standin::Failure::Drop);
        Outcome outcome;
        UserManager::logInWithEmailInBackground("ann@example.com", "secret1", recorder(outcome));
        waitFor(outcome);
        EXPECT_FALSE(outcome.success) << path;
        ASSERT_TRUE(outcome.error) << path;
        EXPECT_NE(outcome.error->domain, VLError::kDomain) << path;
        EXPECT_FALSE(outcome.error->localizedDescription.empty()) << path;
        EXPECT_EQ(UserManager::currentUser(), nullptr) << path;
        server.clearFailure(path);
    }
}

// The refresh builds a new user object with the fetched profile and carries over its id, token and
// login type. A later refresh that gets an empty text answer reports UpdateUserInfoFailed and
// keeps the current object.
TEST_F(AccountTest, RefreshRebuildsTheUserWithTheSameIdTokenAndLoginType) {
    server.account().addSocialUser("qq", "q-1", "55", "tok-55", profile("quinn"));
    const Outcome login = logInThrough(6, "qq", "q-1");
    ASSERT_TRUE(login.success);
    auto before = UserManager::currentUser();

    server.account().setProfile("55", profile("quinn2"));
    Outcome refresh;
    before->updateUserInfoInBackground(recorder(refresh));
    waitFor(refresh);
    ASSERT_TRUE(refresh.success);
    auto after = UserManager::currentUser();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before) << "a fresh object replaces the old one";
    // Code still holding the old pointer keeps seeing the old values.
    EXPECT_EQ(before->userName(), "quinn") << "the object in hand is not edited";
    EXPECT_EQ(after->userName(), "quinn2");
    EXPECT_EQ(after->userID(), "55");
    EXPECT_EQ(after->token(), "tok-55");
    EXPECT_EQ(after->loginType(), "qq");

    server.setAnswer(standin::AccountService::kDisplayInfoPath, standin::Answer::text(""));
    Outcome failed;
    after->updateUserInfoInBackground(recorder(failed));
    waitFor(failed);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, VLError::UpdateUserInfoFailed);
    EXPECT_EQ(UserManager::currentUser(), after);
}

// Logout removes the user rows, the token and storage's user id, but leaves social101.db. Notice
// id 42, written before logout, is read back after signing in again.
TEST_F(AccountTest, LogoutClearsUserRowsAndTokensButKeepsTheUserDatabase) {
    auto user = signIn("ann@example.com", "101", "tok-101");
    ASSERT_TRUE(user->socialDatabase());
    DBNoticeTable::addNoticeID({42}, *user->socialDatabase()->queue());
    user->logOut();
    EXPECT_EQ(UserManager::currentUser(), nullptr);
    EXPECT_TRUE(userRows().empty());
    EXPECT_EQ(UserTokenStore::token("101"), std::nullopt);
    EXPECT_EQ(VelmoDatabase::currentUserID(), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(socialFile("101")));
    relaunch();
    EXPECT_EQ(UserManager::currentUser(), nullptr);

    auto again = signIn("ann@example.com", "101", "tok-101");
    ASSERT_TRUE(again && again->socialDatabase());
    // The pending IDs come back as text, so the single id reads as "42".
    EXPECT_EQ(DBNoticeTable::getTop10PenddingNoticeIDs(*again->socialDatabase()->queue()), "42");
}

// A successful sign-up signs nobody in and writes no row. The request carries type=new in the
// query and the password in the form.
TEST_F(AccountTest, SignUpAnswersMapToResultsAndSignNobodyIn) {
    Outcome made;
    UserManager::signUpWithEmailInBackground("new@example.com", "secret1", recorder(made));
    waitFor(made);
    EXPECT_TRUE(made.success);
    EXPECT_EQ(UserManager::currentUser(), nullptr);
    EXPECT_TRUE(userRows().empty());
    auto request = server.requestsTo(standin::AccountService::kRegisterPath).at(0);
    EXPECT_EQ(request.queryValue("type"), "new");
    EXPECT_EQ(request.formValue("passwd"), "secret1");

    struct Case {
        nlohmann::json answer;
        long code;
    };
    const Case cases[] = {{nullptr, VLError::EmailExists},  // the real answer: already registered
                          {{{"status", 0}}, VLError::SignupFailed},
                          {{{"status", 3}}, VLError::SignupFailed},
                          {"text", VLError::SignupFailed}};
    for (const auto& c : cases) {
        if (!c.answer.is_null())
            server.setJsonAnswer(standin::AccountService::kRegisterPath, c.answer);
        Outcome outcome;
        UserManager::signUpWithEmailInBackground("new@example.com", "secret1", recorder(outcome));
        waitFor(outcome);
        ASSERT_TRUE(outcome.error) << c.answer.dump();
        EXPECT_EQ(outcome.error->code, c.code) << c.answer.dump();
    }
}

// The network key passed to logInThrough becomes both the form's from field and the user's
// loginType. The fields of the network user go into user_info as JSON.
TEST_F(AccountTest, SocialLoginSendsTheNetworkUserAndUsesTheKeyAsLoginType) {
    const Outcome outcome =
        logInThrough(10, "facebook", {"fb-9", std::string("http://fb.example/p.jpg"), std::string("Fay"), std::nullopt, 2});
    ASSERT_TRUE(outcome.success);
    auto user = UserManager::currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->loginType(), "facebook");
    EXPECT_EQ(user->userName(), "Fay");

    auto request = server.requestsTo(standin::AccountService::kExtraLoginPath).at(0);
    EXPECT_EQ(request.formValue("ouid"), "fb-9");
    EXPECT_EQ(request.formValue("from"), "facebook");
    EXPECT_EQ(request.formValue("uuid"), "device-uuid-1");
    EXPECT_EQ(nlohmann::json::parse(*request.formValue("user_info")),
              nlohmann::json::parse(R"({"photourl":"http://fb.example/p.jpg","nickname":"Fay","idesc":"","sex":"2"})"));
    // Exactly one authorisation request is made, with the type and options checked below.
    auto requested = platform::SocialAuthService::shared().requests();
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].platformType, 10);
    EXPECT_EQ(requested[0].options.viewStyle, 1);
    EXPECT_TRUE(requested[0].options.autoAuth);
    EXPECT_TRUE(requested[0].options.hideBranding);
}

// With no authorisation arranged, the auth service's own code and text come back and no
// extra-login request is sent. Once authorisation goes through logInThrough, a status 0 answer
// maps to LoginFailed.
TEST_F(AccountTest, ARefusedAuthorisationCarriesTheServicesCodeAndText) {
    Outcome outcome;
    UserManager::logInWithShareTypeInBackground(1, "weibo", recorder(outcome));
    waitFor(outcome);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, platform::SocialAuthService::kNotAvailableCode);
    EXPECT_FALSE(outcome.error->localizedDescription.empty());
    EXPECT_EQ(server.requestCount(standin::AccountService::kExtraLoginPath), 0u);

    server.setJsonAnswer(standin::AccountService::kExtraLoginPath, {{"status", 0}, {"msg", "no"}});
    const Outcome refused = logInThrough(1, "weibo", "w-1");
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, VLError::LoginFailed);
    EXPECT_EQ(UserManager::currentUser(), nullptr);
}

// The history pull runs asynchronously, so the test waits for its request. clearLog drops the
// sign-in traffic so only the pull's requests are seen. The token travels in the query and the uid
// in the form.
TEST_F(AccountTest, SyncSeamHandsTheSignedInUserToStorage) {
    auto user = signIn("ann@example.com", "101", "tok-101");
    server.historySync().addUser("101", "tok-101");
    server.clearLog();
    VLSyncUtils::pullManualHistory();
    ASSERT_TRUE(server.waitForRequests("/apptest/v2.php/sns/history/get"));
    auto request = server.requestsTo("/apptest/v2.php/sns/history/get").at(0);
    EXPECT_EQ(request.queryValue("token"), "tok-101");
    EXPECT_EQ(request.formValue("uid"), "101");
}

// The empty-uid row has the latest time, so it is chosen over ann's older row and restores nobody,
// rather than falling back to ann.
TEST_F(AccountTest, ALatestRowWithAnEmptyUidRestoresNobody) {
    signIn("ann@example.com", "101", "tok-101");
    advance(2);
    VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
        db.exec("INSERT INTO user (uid, token, nickname, time, logintype) "
                "VALUES ('', 'tok-empty', 'nobody', '2999-01-01 00:00:00.000', 'zorvek')");
    });
    relaunch();
    EXPECT_EQ(UserManager::currentUser(), nullptr);
    EXPECT_EQ(VelmoDatabase::currentUserID(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(socialFile(""))) << "no database named by an empty id";
}

// A refresh asked for under one session answers after the session changed:
// the answer must not put the asking user back.
TEST_F(AccountTest, ARefreshAnsweredAfterTheSessionChangedInstallsNothing) {
    struct Case {
        const char* name;
        std::function<void()> moveOn;
        std::optional<std::string> expectedUid;
    };
    const Case cases[] = {
        {"signed out", [] { UserManager::currentUser()->logOut(); }, std::nullopt},
        {"another user signed in",
         [] {
             auto other = UserManager::initWithUserID("202");
             other->setToken("tok-202");
             other->setUserName("bob");
             UserManager::installAndSave(other);
         },
         "202"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto user = signIn("ann" + std::to_string(++round) + "@example.com", "101", "tok-101");
        ASSERT_TRUE(user);
        server.hold(standin::AccountService::kDisplayInfoPath);
        Outcome refresh;
        user->updateUserInfoInBackground(recorder(refresh));
        ASSERT_TRUE(server.waitUntilHeld(standin::AccountService::kDisplayInfoPath));
        advance(2);  // a later save time than the asking user's row
        c.moveOn();
        server.release(standin::AccountService::kDisplayInfoPath);
        waitFor(refresh);
        EXPECT_FALSE(refresh.success);
        ASSERT_TRUE(refresh.error);
        EXPECT_EQ(refresh.error->code, VLError::UpdateUserInfoFailed);

        auto now = UserManager::currentUser();
        // A null current user compares as nullopt, so both cases use one check.
        EXPECT_EQ(now ? std::optional(now->userID()) : std::nullopt, c.expectedUid);
        relaunch();
        now = UserManager::currentUser();
        EXPECT_EQ(now ? std::optional(now->userID()) : std::nullopt, c.expectedUid) << "at the next launch";
        if (now) now->logOut();
        server.clearLog();
    }
}

// The profile editor asks for a refresh after its update and again after the
// photo upload: the second answer carries the newer profile whichever of the
// two arrives first, and the first must neither refuse it nor undo it.
TEST_F(AccountTest, OfTwoRefreshesInFlightTheOneAskedLastWinsInEitherOrderOfAnswers) {
    signIn("ann@example.com", "101", "tok-101", "ann");
    for (bool olderAnswersFirst : {true, false}) {
        SCOPED_TRACE(olderAnswersFirst ? "older answer first" : "newer answer first");
        auto gate = std::make_shared<GatedAnswers>(std::vector<nlohmann::json>{profile("older"), profile("newer")});
        server.route("GET", standin::AccountService::kDisplayInfoPath,
                     [gate](const standin::LoggedRequest&) { return gate->serve(); });
        Outcome older, newer;
        UserManager::currentUser()->updateUserInfoInBackground(recorder(older));
        // Waiting for the first arrival before sending the second request makes sure the first
        // refresh takes slot 0.
        ASSERT_TRUE(gate->waitUntilArrived(1));
        UserManager::currentUser()->updateUserInfoInBackground(recorder(newer));
        ASSERT_TRUE(gate->waitUntilArrived(2));

        gate->open(olderAnswersFirst ? 0 : 1);
        // Waiting for the first callback before opening the second slot fixes the order in which
        // the answers are handled.
        waitFor(olderAnswersFirst ? older : newer);
        gate->open(olderAnswersFirst ? 1 : 0);
        waitFor(olderAnswersFirst ? newer : older);

        EXPECT_TRUE(newer.success) << "the refresh asked last is installed";
        if (!olderAnswersFirst) {
            EXPECT_FALSE(older.success) << "a stale answer changes nothing";
            ASSERT_TRUE(older.error);
            EXPECT_EQ(older.error->code, VLError::UpdateUserInfoFailed);
        }
        EXPECT_EQ(UserManager::currentUser()->userName(), "newer");
        EXPECT_EQ(UserManager::currentUser()->token(), "tok-101");
        relaunch();
        EXPECT_EQ(UserManager::currentUser()->userName(), "newer") << "and it is what was saved";
    }
}

// The service refuses the profile of an id it does not know; that is a failed
// refresh, not a profile whose every field is empty.
TEST_F(AccountTest, ARefusedProfileRefreshKeepsTheStoredProfile) {
    const nlohmann::json refusals[] = {
        {{"status", 0}, {"msg", "no such user"}},
        {{"status", "0"}, {"nickname", ""}},
        {{"status", 2}},
    };
    auto user = signIn("ann@example.com", "101", "tok-101", "ann");
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.dump());
        server.setJsonAnswer(standin::AccountService::kDisplayInfoPath, refusal);
        Outcome refresh;
        UserManager::currentUser()->updateUserInfoInBackground(recorder(refresh));
        waitFor(refresh);
        EXPECT_FALSE(refresh.success);
        ASSERT_TRUE(refresh.error);
        EXPECT_EQ(refresh.error->code, VLError::UpdateUserInfoFailed);
        EXPECT_EQ(UserManager::currentUser(), user) << "nothing is installed";
        relaunch();
        auto restored = UserManager::currentUser();
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->userName(), "ann");
        EXPECT_EQ(restored->desc(), "signature of ann");
        EXPECT_EQ(restored->sex(), "1");
        EXPECT_NE(restored->tag(), "");
        // relaunch replaced the object, so the next round compares against the restored one.
        user = restored;
    }
    server.setJsonAnswer(standin::AccountService::kDisplayInfoPath, {{"status", 1}, {"nickname", "ann2"}});
    Outcome accepted;
    user->updateUserInfoInBackground(recorder(accepted));
    waitFor(accepted);
    EXPECT_TRUE(accepted.success) << "a profile that says status 1 is a profile";
    EXPECT_EQ(UserManager::currentUser()->userName(), "ann2");
}

// The token moved out of the row into the credential file long ago; when that
// file is damaged no token can be read: nobody is signed in (rather than a user
// whose every request is refused), the file is kept for a repair, and the log
// says why.
TEST_F(AccountTest, ADamagedCredentialFileRestoresNobodyAndIsKeptAside) {
    platform::Settings::shared().set(platform::CredentialStore::kBackendSetting, "file");
    signIn("ann@example.com", "101", "tok-101");
    const auto path = platform::CredentialStore::filePath();
    const std::string damaged = R"({"com.zorvek.Zorvek.token":{"101":"tok-1)";
    ASSERT_TRUE(platform::writeFileAtomically(path, damaged));

    relaunch();
    // Stderr is captured only around currentUser, so the restore and its log line are expected on
    // that first call after relaunch.
    testing::internal::CaptureStderr();
    auto user = UserManager::currentUser();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(VelmoDatabase::currentUserID(), std::nullopt);
    EXPECT_NE(log.find("not restored"), std::string::npos) << log;
    EXPECT_EQ(platform::readFile(path), damaged) << "the damaged file is not written over";
    EXPECT_EQ(userRows().size(), 1u) << "the account's row stays";

    auto again = signIn("ann@example.com", "101", "tok-101");
    ASSERT_TRUE(again);
    // The new sign-in copies the damaged content to the .damaged path before writing the store
    // again, and the next launch restores with the new token.
    EXPECT_EQ(platform::readFile(path.string() + ".damaged"), damaged) << "a new sign-in keeps it aside";
    relaunch();
    ASSERT_TRUE(UserManager::currentUser());
    EXPECT_EQ(UserManager::currentUser()->token(), "tok-101");
}
