#include "platform/foundation/NotificationCenter.h"
#include "shell/ShellTestSupport.h"
#include "storage/SocialDatabase.h"

using shelltest::ShellTest;

namespace {
constexpr const char* kCollect = "/apptest/v1.php/sns/user/collect";
constexpr const char* kUncollect = "/apptest/v1.php/sns/user/uncollect";

// The name falls back to "Song ?" when there is no md5, so rows without a song id still get a
// name.
std::shared_ptr<FavoriteItem> favorite(std::optional<std::string> md5, std::uint32_t status) {
    auto item = std::make_shared<FavoriteItem>();
    item->name = "Song " + md5.value_or("?");
    item->artist = "Artist";
    item->md5sum = std::move(md5);
    item->status = status;
    return item;
}
}  // namespace

class FavoriteUploadQueueTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The queue is opened for uid "42", the same uid the routes below require in the form.
        database = std::make_shared<SocialDatabase>(SocialDatabase::openQueueForUser("42"), "42");
        services.currentUser = [this]() -> std::optional<ShellUser> {
            if (!signedIn) return std::nullopt;
            return ShellUser{"42", "tok en", database};
        };
        for (const char* path : {kCollect, kUncollect})
            server.route("POST", path, [this](const standin::LoggedRequest& r) {
                // Success needs the token, the uid and type "song" all to match. Any mismatch
                // answers "not login", so a wrong user shows up as a refusal in the log.
                return r.queryValue("token") == "tok en" && r.formValue("uid") == "42" && r.queryValue("type") == "song"
                           ? standin::Answer::success()
                           : standin::Answer::refusal("not login");
            });
    }

    // The song ids sent, "+" for a like and "-" for an unlike, in order.
    std::vector<std::string> sent() const {
        std::vector<std::string> ids;
        for (const auto& r : server.requests()) {
            // A request with no obj_id is still listed, as a bare "+" or "-".
            if (r.path == kCollect) ids.push_back("+" + r.queryValue("obj_id").value_or(""));
            if (r.path == kUncollect) ids.push_back("-" + r.queryValue("obj_id").value_or(""));
        }
        return ids;
    }

    void drain(std::size_t expectedRequests) {
        platform::NotificationCenter::defaultCenter().post("upload_favorite");
        // Waits until the queue is idle and at least the expected number of requests is logged, so
        // an idle state before the upload starts does not pass.
        ASSERT_TRUE(pumpUntil([&] { return !shell()->isUploadingFavorite() && sent().size() >= expectedRequests; }));
        // One more loop turn lets work queued by the last answer run before the test reads the
        // database.
        loop().runOnce();
    }

    std::shared_ptr<SocialDatabase> database;
    bool signedIn = true;
};

TEST_F(FavoriteUploadQueueTest, OneNotificationDrainsEveryPendingRowInOrder) {
    // With statuses 1, 0, 1 and 2, rows a, b and c are sent in order and d is skipped.
    ASSERT_TRUE(database->addFavorites({favorite("a", 1), favorite("b", 0), favorite("c", 1), favorite("d", 2)}));
    launch();
    drain(3);
    EXPECT_EQ(sent(), (std::vector<std::string>{"+a", "-b", "+c"}));
    EXPECT_EQ(database->getFavoriteStatus(std::string("a")), 2);
    // -1 means the row no longer exists.
    EXPECT_EQ(database->getFavoriteStatus(std::string("b")), -1) << "an unlike's row goes once the service took it";
    EXPECT_EQ(database->getFavoriteStatus(std::string("c")), 2);
    EXPECT_FALSE(database->getFirstPenddingFavorite());
}

TEST_F(FavoriteUploadQueueTest, AFailureEndsTheDrainAndTheNextNotificationGoesOn) {
    ASSERT_TRUE(database->addFavorites({favorite("a", 1), favorite("b", 0), favorite("c", 1)}));
    // Only the first uncollect fails. The drain stops at b, so c stays pending until the next
    // notification.
    server.fail(kUncollect, standin::Failure::ServerError, 1);
    launch();  // the start's own drain
    ASSERT_TRUE(pumpUntil([&] { return !shell()->isUploadingFavorite() && sent().size() >= 2; }));
    // Pumps for 0.2 s only to show that nothing more is sent.
    pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(sent(), (std::vector<std::string>{"+a", "-b"}));
    EXPECT_EQ(database->getFavoriteStatus(std::string("b")), 0);
    EXPECT_EQ(database->getFavoriteStatus(std::string("c")), 1);

    // The retry resends b and then sends c, making four requests in total.
    drain(4);
    EXPECT_EQ(sent(), (std::vector<std::string>{"+a", "-b", "-b", "+c"}));
    EXPECT_FALSE(database->getFirstPenddingFavorite());
}

// A change a failed upload left waiting (the network down when the user
// unliked) goes out at the next start of the program, with no change or
// sign-in of the user's to carry it.
TEST_F(FavoriteUploadQueueTest, ChangesLeftWaitingGoAtTheNextStart) {
    ASSERT_TRUE(database->addFavorites({favorite("a", 0), favorite("b", 1), favorite("c", 2)}));
    launch();
    ASSERT_TRUE(pumpUntil([&] { return !shell()->isUploadingFavorite() && sent().size() >= 2; }));
    EXPECT_EQ(sent(), (std::vector<std::string>{"-a", "+b"}));
    EXPECT_EQ(database->getFavoriteStatus(std::string("a")), -1);
    EXPECT_EQ(database->getFavoriteStatus(std::string("b")), 2);
}

TEST_F(FavoriteUploadQueueTest, ARefusedRowKeepsItsState) {
    ASSERT_TRUE(database->addFavorites({favorite("a", 1)}));
    // A JSON answer with status 0 counts as a refusal, not a success.
    server.setJsonAnswer(kCollect, {{"status", 0}, {"msg", "busy"}});
    launch();
    drain(1);
    EXPECT_EQ(database->getFavoriteStatus(std::string("a")), 1);
}

// A pending row without a song id can be neither sent nor addressed; it
// must not hold back the rows after it.
TEST_F(FavoriteUploadQueueTest, ARowWithoutSongIdDoesNotBlockTheRest) {
    // Both the missing id and the empty id are skipped, and the count of 3 shows they are kept,
    // not deleted.
    ASSERT_TRUE(database->addFavorites({favorite(std::nullopt, 1), favorite("", 0), favorite("c", 1)}));
    launch();
    drain(1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"+c"}));
    EXPECT_EQ(database->getFavoriteStatus(std::string("c")), 2);
    EXPECT_EQ(database->getAllFavoriteCount(), 3);
}

TEST_F(FavoriteUploadQueueTest, NobodySignedInSendsNothing) {
    ASSERT_TRUE(database->addFavorites({favorite("a", 1)}));
    signedIn = false;
    launch();
    platform::NotificationCenter::defaultCenter().post("upload_favorite");
    // With no user signed in, the post does not start an upload at all.
    EXPECT_FALSE(shell()->isUploadingFavorite());
    pumpUntil([] { return false; }, 0.2);
    EXPECT_TRUE(sent().empty());
}
