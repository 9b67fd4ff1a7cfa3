/*
 * Drives the personal page against the account, library and social servers supplied by the
 * account-screen fixture. It checks the header, the table rows and what each row or button opens,
 * both signed out and signed in. Each test gets a fresh page from SetUp, pushes it onto the
 * fixture's navigation and advances the run loop with settle or pumpUntil before asserting. The
 * once-per-run login offer is reset for every test. The last test goes through the modal profile
 * editor and the image picker to check that a newly saved photo replaces older ones on screen.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "AccountScreenTestSupport.h"
#include "account/AddUserMsgViewController.h"
#include "account/FansListViewController.h"
#include "account/FocusViewController.h"
#include "account/LoginViewController.h"
#include "account/VLPersonalCell.h"
#include "account/VLPersonalViewController.h"
#include "common/TimeUtils.h"
#include "config/VLConfig.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImagePickerController.h"
#include "standin/AccountService.h"
#include "standin/LibraryService.h"
#include "support/OneColourPictures.h"
#include "support/RealTimeBound.h"

namespace {

using standin::AccountService;

class PersonalPageTest : public accounttest::AccountScreenTest {
protected:
    // The login offer and the config are reset before the page is built, and the config again in
    // TearDown, so one test's shown offer or loaded settings do not carry into the next.
    void SetUp() override {
        AccountScreenTest::SetUp();
        VLPersonalViewController::resetLoginOfferForTesting();
        VLConfig::resetForTesting();
        page = std::make_shared<VLPersonalViewController>();
    }
    void TearDown() override {
        // The page is released before the base teardown runs.
        page.reset();
        VLConfig::resetForTesting();
        AccountScreenTest::TearDown();
    }
    // Takes section first, but the fixture helper wants row before section, so the arguments are
    // swapped here.
    std::shared_ptr<VLPersonalCell> cell(int section, int row) {
        return visibleCell<VLPersonalCell>(page->tableView(), row, section);
    }
    // Takes the page out of view and back in, so logic that runs on appearing, such as the login
    // offer, runs again.
    void reshow() {
        page->viewWillDisappear(false);
        page->viewDidDisappear(false);
        page->viewWillAppear(false);
        page->viewDidAppear(false);
        settle();
    }

    std::shared_ptr<VLPersonalViewController> page;
};

TEST_F(PersonalPageTest, SignedOutShowsTheEmptyHeaderAndOffersLoginOncePerRun) {
    push(page);
    EXPECT_EQ(page->header()->nickName()->text(), text("label_not_login"));
    EXPECT_EQ(page->header()->followerCount()->text(), "0");
    EXPECT_EQ(page->header()->followingCount()->text(), "0");
    ASSERT_TRUE(page->header()->photo()->image());
    EXPECT_EQ(page->header()->photo()->image()->name(), "common_photo@2x.jpg");
    EXPECT_TRUE(loginPresentedOver(page));
    // The login may hang from the page or from the outer navigation, so both are asked to dismiss.
    page->dismissViewController(false);
    nav->dismissViewController(false);
    settle();
    reshow();
    EXPECT_FALSE(loginPresentedOver(page)) << "only the first clean-up of a run offers it";
}

TEST_F(PersonalPageTest, SignedOutRowsAndButtons) {
    push(page);
    page->dismissViewController(false);
    nav->dismissViewController(false);
    settle();
    // Section 1 row 0 is the favourites row, which shows a count even when signed out.
    auto favourites = cell(1, 0);
    ASSERT_TRUE(favourites);
    EXPECT_FALSE(favourites->number()->isHidden());
    page->didSelectRow(*page->tableView(), {1, 0});
    EXPECT_EQ(opened, std::vector<std::string>{"favourites"});
    // Section 0 row 0 is the task row; while signed out, selecting it presents the login instead
    // of opening anything.
    page->didSelectRow(*page->tableView(), {0, 0});
    settle();
    EXPECT_TRUE(loginPresentedOver(page)) << "the task row needs an account";
    page->dismissViewController(false);
    nav->dismissViewController(false);
    settle();
    page->goToMyFollowersViewController();
    settle();
    EXPECT_EQ(topScreen(), page) << "the follower button does nothing";
    page->goToMyFollowedsViewController();
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<FocusViewController>(topScreen()));
}

TEST_F(PersonalPageTest, MoreFollowersLightTheDotUntilTheListIsOpened) {
    auto me = signInAsMe();
    push(page);
    // Waits until the display-info path has been requested at least twice before reading the
    // header.
    ASSERT_TRUE(pumpUntil([&] { return server.requestsTo(AccountService::kDisplayInfoPath).size() >= 2; },
                          testsupport::realTimeBound(10)));
    settle();
    EXPECT_EQ(page->header()->nickName()->text(), "Me");
    EXPECT_EQ(page->header()->followerCount()->text(), "7");
    EXPECT_TRUE(page->header()->newFollowerDot()->isHidden()) << "the same count as before";

    auto changed = profile("Me");
    // Raising the follower count from 7 to 9 on the server and posting the update notice makes the
    // page refetch. The larger count lights the dot and sets a per-user flag under
    // notifyFanKey("100").
    changed["followed_by_cnt"] = 9;
    server.account().setProfile("100", changed);
    platform::NotificationCenter::defaultCenter().post(VLPersonalViewController::kUpdateUserInfo);
    ASSERT_TRUE(
        pumpUntil([&] { return page->header()->followerCount()->text() == "9"; }, testsupport::realTimeBound(10)));
    EXPECT_FALSE(page->header()->newFollowerDot()->isHidden());
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(VLPersonalViewController::notifyFanKey("100")));

    // Opening the follower list clears both the dot and the stored flag.
    page->goToMyFollowersViewController();
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<FansListViewController>(topScreen()));
    EXPECT_TRUE(page->header()->newFollowerDot()->isHidden());
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(VLPersonalViewController::notifyFanKey("100")));
}

TEST_F(PersonalPageTest, LibraryRowsFollowLanguageAndDownloadSetting) {
    struct Case {
        const char* language;
        bool downloads;
        int rows;
    };
    // Section 0 keeps two rows in every case. Section 1 has one row for English, two for zh-Hans
    // without downloads, and three for zh-Hans with them.
    for (const auto& c : {Case{"en", true, 1}, Case{"zh-Hans", false, 2}, Case{"zh-Hans", true, 3}}) {
        SCOPED_TRACE(c.language);
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({c.language}));
        VLConfig::parseJsonIntoUserDefaults({{"ios_view_or_funciton_conf", {{"is_download", c.downloads ? 1 : 0}}}});
        // The config is reset and reloaded after the defaults are written, so the new language and
        // download flag are read in.
        VLConfig::resetForTesting();
        VLConfig::loadConfig();
        auto screen = std::make_shared<VLPersonalViewController>();
        // Calling view() loads the screen so its table exists without the screen being pushed.
        screen->view();
        EXPECT_EQ(screen->numberOfRows(*screen->tableView(), 0), 2);
        EXPECT_EQ(screen->numberOfRows(*screen->tableView(), 1), c.rows);
    }
}

TEST_F(PersonalPageTest, SignedInRowsOpenTheOwnTasksSharesAndLibrary) {
    signInAsMe();
    push(page);
    page->didSelectRow(*page->tableView(), {0, 0});
    page->didSelectRow(*page->tableView(), {0, 1});
    page->didSelectRow(*page->tableView(), {1, 0});
    page->goToSettingsViewController();
    // The own-content rows are reported with the user's id and name, here 100/Me.
    EXPECT_EQ(opened, (std::vector<std::string>{"my tasks 100/Me", "shares 100/Me", "favourites", "settings"}));
}

// Signed in through the login the page offers: the favourites row counts
// the songs the service keeps for the user at once, before their list is
// ever opened.
TEST_F(PersonalPageTest, AfterSignInTheFavouritesRowCountsTheServicesSongsAtOnce) {
    server.account().addUser("ann@example.com", "secret1", "101", "tok-101", profile("ann"));
    server.library().addUser("101", "tok-101");
    server.library().addFavorite("101", "f1", "First", "Band", "1400000001");
    server.library().addFavorite("101", "f2", "Second", "Band", "1400000002");
    push(page);
    ASSERT_TRUE(loginPresentedOver(page));
    auto presented = std::dynamic_pointer_cast<platform::NavigationController>(page->presentedViewController());
    // The login navigation may hang from the page or from the outer navigation.
    if (!presented) presented = std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(presented);
    auto login = std::dynamic_pointer_cast<LoginViewController>(presented->viewControllers().front());
    ASSERT_TRUE(login);
    login->emailField()->setText("ann@example.com");
    login->passwordField()->setText("secret1");
    ASSERT_TRUE(driver->tap(login->loginButton()));
    // Waits for the answer to the library's collect-list request that the sign-in sets off, then
    // lets the page update.
    waitForAnswers(standin::LibraryService::kCollectListPath);
    settle();
    ASSERT_FALSE(loginPresentedOver(page)) << "the login closed";
    ASSERT_TRUE(UserManager::currentUser());
    // The expected row text is the localized count format applied to 2, the number of favourites
    // added above.
    const std::string two = TimeUtils::formatCount(text("personal_music_number"), 2);
    // The list's answer reaches the page as soon as it is kept.
    EXPECT_TRUE(pumpUntil([&] {
        auto favourites = cell(1, 0);
        return favourites && favourites->number()->text() == two;
    }, testsupport::realTimeBound(2))) << (cell(1, 0) ? cell(1, 0)->number()->text() : "no row");
    EXPECT_TRUE(opened.empty()) << "without opening the list";
}

TEST_F(PersonalPageTest, NewsNoticesShowAndHideTheSettingsDot) {
    push(page);
    EXPECT_TRUE(page->newsDot()->isHidden());
    // The fixture's news flag is flipped before each notice. The dot follows the flag as it stands
    // when the notice is posted, whether that is the check-news notice or the check-app-version
    // one.
    news = true;
    platform::NotificationCenter::defaultCenter().post(VLPersonalViewController::kCheckNews);
    EXPECT_FALSE(page->newsDot()->isHidden());
    news = false;
    platform::NotificationCenter::defaultCenter().post(VLPersonalViewController::kCheckAppVersion);
    EXPECT_TRUE(page->newsDot()->isHidden());
}

}  // namespace

namespace {

// ASSERT_TRUE here only ends this helper on failure; the calling test keeps running.
void writePicture(const std::filesystem::path& file, guint32 rgba) {
    ASSERT_TRUE(platform::writeFileAtomically(file, testsupport::pngOf(40, 40, rgba)));
}

// Compares the encoded bytes, not just whether an image is present, so an older photo cached for
// the same address does not match.
bool shows(const std::shared_ptr<platform::ImageView>& view, const std::string& png) {
    return view->image() && view->image()->encoded() == png;
}

}  // namespace

// The service keeps one address for a user's photo and moves only its time
// on, and the editor asks for two refreshes in one commit: after each new
// photo the page and the reopened editor show that photo, not the one the
// image cache kept for the address nor the one an older refresh answered.
TEST_F(PersonalPageTest, ASavedProfilePhotoIsShownOnThePageAndInTheReopenedEditor) {
    // The picker's folder setting points at a fresh Pictures directory under the test's data root,
    // so the pictures written below are the ones it offers.
    const auto pictures = dataRoot / "Pictures";
    std::filesystem::create_directories(pictures);
    platform::Settings::shared().set(platform::ImagePickerController::kFolderSetting, pictures.string());
    signInAsMe();
    push(page);
    ASSERT_TRUE(pumpUntil([&] { return server.requestsTo(AccountService::kDisplayInfoPath).size() >= 2; },
                          testsupport::realTimeBound(10)));
    settle();
    // The modal editor is presented by the page's navigation.
    auto presented = [&] {
        return page->presentedViewController() ? page->presentedViewController() : nav->presentedViewController();
    };
    // Taps the photo and returns the editor at the front of the presented navigation, or null when
    // nothing suitable was presented.
    auto openEditor = [&]() -> std::shared_ptr<AddUserMsgViewController> {
        page->photoImageViewClick();
        settle();
        auto holder = std::dynamic_pointer_cast<platform::NavigationController>(presented());
        if (!holder || holder->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<AddUserMsgViewController>(holder->viewControllers().front());
    };
    // Counts icon uploads seen so far, so each pass waits for exactly one more.
    std::size_t uploads = 0;
    // Red and then blue gives two different photos saved one after the other, so the second save
    // has to replace the first on screen.
    for (auto [name, rgba] : {std::pair{"red.png", 0xdd0000ffu}, std::pair{"blue.png", 0x0000ddffu}}) {
        SCOPED_TRACE(name);
        writePicture(pictures / name, rgba);
        auto editor = openEditor();
        ASSERT_TRUE(editor);
        editor->cameraBtnClick(AddUserMsgViewController::kGalleryButtonTag);
        settle();
        auto picker = std::dynamic_pointer_cast<platform::ImagePickerController>(
            editor->navigationController()->presentedViewController());
        ASSERT_TRUE(picker);
        // Hands the picked file straight to the editor, then waits until the editor holds it as a
        // new photo before committing.
        editor->imagePickerDidPick(*picker, pictures / name);
        ASSERT_TRUE(pumpUntil([&] { return editor->hasNewPhoto(); }));
        settle();
        editor->clickAddUserMsgCommitButton();
        ASSERT_TRUE(pumpUntil([&] { return server.requestsTo(standin::SocialGraphService::kUpdateIconPath).size() > uploads; }));
        ++uploads;
        settle(2);
        // Under load the answers may still be on their way back: wait for
        // them in real time, moving the clock (for the editor's closing) far
        // slower than that, so no request on its way is timed out by it.
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration<double>(testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds));
        // Each pass pumps for up to 0.1 s and moves the clock by 0.02. The loop ends once the
        // editor is gone or the real-time bound has passed.
        while (presented() && std::chrono::steady_clock::now() < until) {
            pumpUntil([&] { return !presented(); }, 0.1);
            settle(0.02);
        }
        ASSERT_TRUE(server.social().icon("100"));
        // The icon bytes the server stored for user 100 are what both the page and the reopened
        // editor must show.
        const std::string sent = *server.social().icon("100");
        ASSERT_EQ(presented(), nullptr) << "the editor closed";
        EXPECT_TRUE(pumpUntil([&] { return shows(page->header()->photo(), sent); }, testsupport::realTimeBound(testsupport::kWaitSeconds)))
            << "the page shows the new photo";

        auto reopened = openEditor();
        ASSERT_TRUE(reopened);
        EXPECT_TRUE(pumpUntil([&] { return shows(reopened->photo(), sent); }, testsupport::realTimeBound(testsupport::kWaitSeconds)))
            << "so does the reopened editor";
        // Closes the reopened editor without saving, so the next pass opens a fresh one.
        nav->dismissViewController(false);
        settle();
    }
}
