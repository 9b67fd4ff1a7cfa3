/*
 * Tests the More screen: its four sections of rows, the banner band above them fed by the banner
 * service, and the stored automatic-listening switch. It also covers the cache, version-check and
 * logout dialogs, and which screen, notification or external address each row or banner opens.
 * open() pushes a plain controller and then the screen, so that closing the screen can be seen at
 * the top of the stack. The fixture's opened, cacheClears, logOuts, newVersion and user record or
 * set what the screen does outside itself.
 */
#include "settings/MoreSectionViewController.h"

#include <filesystem>

#include "common/NotKeptAlert.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/NotificationCenter.h"
#include "player/Track.h"
#include "settings/AboutUsViewController.h"
#include "settings/ActivityViewController.h"
#include "settings/FeedbackViewController.h"
#include "settings/HelperViewController.h"
#include "SettingsTestSupport.h"
#include "support/AnswersHandled.h"

using namespace settingstest;

namespace {

// The path the screen requests its banners from; answers are set per test with setJsonAnswer.
const char* kBannerPath = "apptest/v1.php/banner/get";
// The path of the version check that checkVersion requests.
const char* kVersionPath = "zorvekData/iphone/getVersion.php";

class MoreSectionViewControllerTest : public ScreenTest {
protected:
    void open() {
        nav->pushViewController(std::make_shared<platform::ViewController>(), false);
        more = std::make_shared<MoreSectionViewController>();
        push(more);
        settle();
    }
    void tapRow(int section, int row) {
        auto table = more->moreTbv();
        // The row is scrolled to the middle first, so that the table has a cell for it to tap.
        table->scrollToRow({section, row}, platform::TableView::ScrollPosition::Middle, false);
        settle(0.1);
        auto cell = table->cellForRow({section, row});
        ASSERT_TRUE(cell) << section << "." << row;
        ASSERT_TRUE(driver->tap(cell)) << section << "." << row;
        settle(0.1);
    }
    std::shared_ptr<platform::Switch> autoSearchSwitch() {
        // The switch is found by its tag anywhere the driver searches, and is cast without a
        // check, so callers test it for null first.
        return std::static_pointer_cast<platform::Switch>(driver->findByTag(MoreSectionViewController::kAutoSearchSwitchTag));
    }
    void tapAlertButton(int index) {
        ASSERT_TRUE(more->lastAlert());
        // In these tests button 0 cancels and button 1 confirms.
        ASSERT_TRUE(driver->tap(more->lastAlert()->buttonAtIndex(index)));
        settle(0.1);
    }

    std::shared_ptr<MoreSectionViewController> more;
};

TEST_F(MoreSectionViewControllerTest, FourSectionsOfRowsUnderTheBannerBand) {
    // An empty array gives no banner pages, so only the rows and the empty band are checked.
    server->setJsonAnswer(kBannerPath, nlohmann::json::array());
    open();
    EXPECT_EQ(more->titleLabel()->text(), text("title_more"));
    const std::vector<std::vector<std::string>> keys = {
        {"title_auto_search", "title_sleep_mode"},
        {"title_help", "title_clear_cache"},
        {"title_support_me", "title_check_version", "title_feedback", "title_aboutus"},
        {"title_exit_login"},
    };
    ASSERT_EQ(more->titleArr().size(), keys.size());
    for (size_t s = 0; s < keys.size(); ++s)
        for (size_t r = 0; r < keys[s].size(); ++r) EXPECT_EQ(more->titleArr()[s][r], text(keys[s][r]));
    // The list fills the screen below the 64-point bar, inset 5 points on each side; the banner
    // band sits at y 64 over it.
    EXPECT_EQ(more->moreTbv()->frame(), platform::Rect(5, 0, 310, 568 - 64));
    EXPECT_EQ(more->topView()->frame(), platform::Rect(0, 64, 320, 75));
    // The screen's one request may still be on its way on a busy machine.
    ASSERT_TRUE(server->waitForRequests(kBannerPath));
    auto request = server->requestsTo(kBannerPath);
    ASSERT_EQ(request.size(), 1u);
    // The banner request names its location as 2 and its platform as ios.
    EXPECT_EQ(request[0].queryValue("location"), "2");
    EXPECT_EQ(request[0].queryValue("type"), "ios");
}

TEST_F(MoreSectionViewControllerTest, TheBannerRequestNamesTheLanguage) {
    // Simplified Chinese is sent as zh, while English and Traditional Chinese keep their own
    // codes.
    const std::pair<const char*, const char*> cases[] = {{"zh-Hans", "zh"}, {"en", "en"}, {"zh-Hant", "zh-Hant"}};
    for (const auto& [language, lang] : cases) {
        setLanguage(language);
        // The log is cleared for each language, so index 0 is this screen's request.
        server->clearLog();
        auto screen = std::make_shared<MoreSectionViewController>();
        push(screen);
        ASSERT_TRUE(server->waitForRequests(kBannerPath));
        EXPECT_EQ(server->requestsTo(kBannerPath)[0].queryValue("lang"), lang);
    }
}

TEST_F(MoreSectionViewControllerTest, WithoutAStoredValueAutomaticListeningIsWiFiOnly) {
    open();
    // Opening with no stored value writes "on" and shows the switch on.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("WiFi_auto_search"), "on");
    ASSERT_TRUE(autoSearchSwitch());
    EXPECT_TRUE(autoSearchSwitch()->isOn());
    ASSERT_TRUE(driver->tap(autoSearchSwitch()));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("WiFi_auto_search"), "off");
    // Switching off stores "off" and shows the hint for mobile data; switching on shows the Wi-Fi
    // hint.
    EXPECT_EQ(toasts(more->view()), std::vector<std::string>{text("label_auto_search_3G")});
    // Two seconds let the first toast go, so the next check sees only the new one.
    settle(2);
    ASSERT_TRUE(driver->tap(autoSearchSwitch()));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("WiFi_auto_search"), "on");
    EXPECT_EQ(toasts(more->view()), std::vector<std::string>{text("label_auto_search_wifi")});
}

TEST_F(MoreSectionViewControllerTest, AStoredOffKeepsTheSwitchOff) {
    platform::UserDefaults::standard().setObject("WiFi_auto_search", "off");
    open();
    EXPECT_FALSE(autoSearchSwitch()->isOn());
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("WiFi_auto_search"), "off");
}

// The preferences cannot be written (here their folder is a file): the
// switch's change is in force for this run, logged, and said instead of its hint.
TEST_F(MoreSectionViewControllerTest, ASettingThePreferencesRefuseIsSaidInsteadOfItsHint) {
    open();
    auto& defaults = platform::UserDefaults::standard();
    // The preferences file's folder is replaced by a plain file of the same name, so writing the
    // preferences fails.
    const auto folder = defaults.filePath().parent_path();
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(platform::writeFileAtomically(folder, "not a folder"));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(driver->tap(autoSearchSwitch()));
    const std::string log = testing::internal::GetCapturedStderr();
    // The failure is logged to stderr with the system's "Not a directory" text.
    EXPECT_NE(log.find("Not a directory"), std::string::npos) << log;
    EXPECT_EQ(toasts(more->view()), std::vector<std::string>{text(NotKeptAlert::kChangeKey)});
    // The new value still holds in memory and is marked as not yet saved.
    EXPECT_EQ(defaults.stringForKey("WiFi_auto_search"), "off");
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    // The file standing in the folder's place is removed after the test.
    std::filesystem::remove(folder);
}

TEST_F(MoreSectionViewControllerTest, BannerPagesAndDotsFollowTheAnswer) {
    struct Case {
        nlohmann::json answer;
        size_t pages;
        bool dots;
    };
    // The default picture address already carries a query, id=1.
    auto banner = [](int type, const std::string& picture = "http://127.0.0.1:9/pics/b.jpg?id=1") {
        return nlohmann::json{{"type_id", type}, {"description", "d"}, {"content", "http://x.example/"},
                              {"pic_url", picture}};
    };
    // An object instead of an array gives no pages, like an empty array. Dots appear only with two
    // pages or more.
    const Case cases[] = {
        {nlohmann::json::array(), 0, false},
        {nlohmann::json{{"status", 1}}, 0, false},
        {nlohmann::json::array({banner(1)}), 1, false},
        {nlohmann::json::array({banner(1), banner(2), banner(4)}), 3, true},
        {nlohmann::json::array({banner(1, "http://127.0.0.1:9/pics/c.jpg"), banner(2)}), 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        server->setJsonAnswer(kBannerPath, c.answer);
        auto screen = std::make_shared<MoreSectionViewController>();
        push(screen);
        // The test waits until the screen has handled the banner answer, not only until the
        // request has arrived.
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(*server, kBannerPath); }));
        settle();
        EXPECT_EQ(screen->topViewArr().size(), c.pages);
        EXPECT_EQ(screen->bannerPc() != nullptr, c.dots);
        // Each page is one 320-point screen wide, so three pages make a content width of 960.
        EXPECT_EQ(screen->bannerSv()->contentSize().width, 320.0 * c.pages);
        if (c.pages) {
            // The marker joins the address's own query, or starts one.
            std::string picture = c.answer[0]["pic_url"];
            // With id=1 already there, the marker is joined with &; c.jpg has no query, so it gets
            // ?pic_type=ios.
            EXPECT_EQ(screen->topViewArr()[0]->picUrl,
                      picture + (picture.find('?') == std::string::npos ? "?" : "&") + "pic_type=ios");
        }
        if (c.dots) {
            // The dots lie inside the banner band, over the pictures.
            auto dots = screen->bannerPc()->frame();
            EXPECT_GE(dots.minY(), 0);
            // The dots lie between the band's top and kBannerHeight, and share a parent with the
            // scroll view.
            EXPECT_LE(dots.maxY(), MoreSectionViewController::kBannerHeight);
            EXPECT_EQ(screen->bannerPc()->superview(), screen->bannerSv()->superview());
        }
        server->clearLog();
    }
}

TEST_F(MoreSectionViewControllerTest, ATappedBannerOpensWhatItsTypeSays) {
    // Type 1 with an object content posts a track, type 2 pushes a web page and type 4 with https
    // opens it outside the app. Type 3, type 4 with another scheme and type 1 with a string
    // content do nothing.
    nlohmann::json banners = nlohmann::json::array({
        {{"type_id", 1}, {"description", "song"}, {"content", {{"title", "T"}, {"artist", "A"}, {"md5sum", "m1"}}},
         {"pic_url", "http://127.0.0.1:9/p/1"}},
        {{"type_id", 2}, {"description", "Event"}, {"content", "https://127.0.0.1:9/event"}, {"pic_url", nullptr}},
        {{"type_id", 3}, {"description", "x"}, {"content", "https://127.0.0.1:9/3"}, {"pic_url", ""}},
        {{"type_id", 4}, {"description", "x"}, {"content", "https://127.0.0.1:9/outside"}, {"pic_url", ""}},
        {{"type_id", 4}, {"description", "x"}, {"content", "weird://nothing"}, {"pic_url", ""}},
        {{"type_id", 1}, {"description", "x"}, {"content", "not an object"}, {"pic_url", ""}},
    });
    server->setJsonAnswer(kBannerPath, banners);
    std::vector<std::shared_ptr<platform::Object>> shown;
    // Every object posted under kNotificationShowMusicPlayer is collected, to count the tracks
    // that banners send to the player.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "kNotificationShowMusicPlayer", [&](const platform::Notification& n) { shown.push_back(n.object); });
    open();
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(*server, kBannerPath); }));
    settle();
    ASSERT_EQ(more->topViewArr().size(), 6u);
    auto tapPage = [&](int page) {
        // The page is chosen by setting the offset to 320 points per page, then the tap handler is
        // called directly.
        more->bannerSv()->setContentOffset({320.0 * page, 0}, false);
        settle(0.1);
        more->topCellTapGesture();
        settle();
    };
    tapPage(0);
    ASSERT_EQ(shown.size(), 1u);
    auto track = std::dynamic_pointer_cast<Track>(shown[0]);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->title(), "T");
    EXPECT_EQ(track->md5sum(), "m1");
    // The track is marked with the More banner as its source.
    EXPECT_EQ(track->source(), "src_more_banner");
    tapPage(1);
    auto web = std::dynamic_pointer_cast<ActivityViewController>(nav->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->_url(), "https://127.0.0.1:9/event");
    EXPECT_EQ(web->_description(), "Event");
    nav->popViewController(false);
    settle();
    tapPage(2);
    tapPage(4);
    tapPage(5);
    EXPECT_EQ(nav->topViewController(), more);
    EXPECT_EQ(shown.size(), 1u);
    // Pages 2, 4 and 5 neither push, post nor open anything.
    EXPECT_TRUE(opened.empty());
    tapPage(3);
    // Only the type 4 https banner reaches the fixture's list of addresses opened outside the app.
    EXPECT_EQ(opened, std::vector<std::string>{"https://127.0.0.1:9/outside"});
}

TEST_F(MoreSectionViewControllerTest, TheBannerBandTravelsWithTheList) {
    open();
    // The band follows the list: an offset of 40 lifts it to 24, and an offset of -30 lowers it to
    // 94.
    more->moreTbv()->setContentOffset({0, 40}, false);
    EXPECT_EQ(more->topView()->frame().minY(), 64 - 40);
    more->moreTbv()->setContentOffset({0, -30}, false);
    EXPECT_EQ(more->topView()->frame().minY(), 64 + 30);
}

TEST_F(MoreSectionViewControllerTest, RowsOpenHelpFeedbackAboutAndTheStore) {
    open();
    // Row 1.0 opens help, 2.2 feedback and 2.3 about; each is popped before the next tap.
    tapRow(1, 0);
    EXPECT_TRUE(std::dynamic_pointer_cast<HelperViewController>(nav->topViewController()));
    nav->popViewController(false);
    settle();
    tapRow(2, 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<FeedbackViewController>(nav->topViewController()));
    nav->popViewController(false);
    settle();
    tapRow(2, 3);
    EXPECT_TRUE(std::dynamic_pointer_cast<AboutUsViewController>(nav->topViewController()));
    nav->popViewController(false);
    settle();
    tapRow(2, 0);
    EXPECT_EQ(opened, std::vector<std::string>{MoreSectionViewController::reviewPageAddress()});
    // Row 2.0 opens the review page address, which starts with the itms-apps scheme.
    EXPECT_EQ(opened[0].rfind("itms-apps://", 0), 0u);
}

TEST_F(MoreSectionViewControllerTest, ClearingTheCacheAsksFirst) {
    open();
    tapRow(1, 1);
    ASSERT_TRUE(more->lastAlert());
    EXPECT_EQ(more->lastAlert()->title(), text("label_confim_clear"));
    tapAlertButton(0);
    // Cancelling clears nothing.
    EXPECT_EQ(cacheClears, 0);
    tapRow(1, 1);
    tapAlertButton(1);
    EXPECT_EQ(toasts(more->view()), std::vector<std::string>{text("label_had_clear")});
    settle();
    // Confirming shows the toast at once, and the count is 1 once the loop has turned.
    EXPECT_EQ(cacheClears, 1);
}

TEST_F(MoreSectionViewControllerTest, ARecordedNewVersionShowsTheUpdateDialogWithoutARequest) {
    // With a newer version already recorded, the dot shows and the version row opens the dialog
    // without asking the service.
    newVersion = true;
    open();
    EXPECT_FALSE(more->versionNotifySpot()->isHidden());
    tapRow(2, 1);
    EXPECT_EQ(server->requestCount(kVersionPath), 0u);
    ASSERT_TRUE(more->lastAlert());
    EXPECT_EQ(more->lastAlert()->message(), text("label_new_version"));
    tapAlertButton(1);
    // Button 1 opens the product page.
    EXPECT_EQ(opened, std::vector<std::string>{MoreSectionViewController::productPageAddress()});
}

TEST_F(MoreSectionViewControllerTest, TheVersionAnswerChoosesTheDialog) {
    struct Case {
        nlohmann::json answer;
        std::string message;  // empty: no dialog
    };
    // A versionName of 2.10 gives the new-version dialog; 2.1.0 and 2.0.9 give the latest-version
    // dialog; an array answer gives no dialog.
    const Case cases[] = {
        {{{"versionName", "2.10"}, {"url", "u"}}, text("label_new_version")},
        {{{"versionName", "2.1.0"}}, text("label_lastest_version")},
        {{{"versionName", "2.0.9"}}, text("label_lastest_version")},
        {nlohmann::json::array(), ""},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        server->setJsonAnswer(kVersionPath, c.answer);
        server->clearLog();
        // The alert from before the check is kept, so a new dialog shows as a different alert.
        auto before = more->lastAlert();
        more->checkVersion();
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(*server, kVersionPath); }));
        settle();
        if (c.message.empty()) {
            EXPECT_EQ(more->lastAlert(), before);
        } else {
            ASSERT_NE(more->lastAlert(), before);
            EXPECT_EQ(more->lastAlert()->message(), c.message);
            // Closing each dialog keeps it from staying over the next case.
            more->lastAlert()->dismissWithClickedButtonIndex(0, false);
        }
    }
}

TEST_F(MoreSectionViewControllerTest, AFailedVersionCheckShowsTheError) {
    // A dropped connection shows a non-empty error toast and no dialog.
    server->fail(kVersionPath, standin::Failure::Drop);
    open();
    more->checkVersion();
    ASSERT_TRUE(pumpUntil([&] { return !toasts(more->view()).empty(); }));
    EXPECT_FALSE(toasts(more->view())[0].empty());
    EXPECT_FALSE(more->lastAlert());
}

TEST_F(MoreSectionViewControllerTest, TheVersionDotSitsAfterTheTitleAndShowsOnTheNotification) {
    open();
    EXPECT_TRUE(more->versionNotifySpot()->isHidden());
    auto cell = more->moreTbv()->cellForRow({2, 1});
    ASSERT_TRUE(cell);
    // The dot lives in row 2.1's content view, after the title rather than at its left edge.
    EXPECT_EQ(more->versionNotifySpot()->superview(), cell->contentView());
    EXPECT_GT(more->versionNotifySpot()->frame().minX(), 20);
    // Posting check_app_version shows the dot while the screen is open.
    platform::NotificationCenter::defaultCenter().post("check_app_version");
    EXPECT_FALSE(more->versionNotifySpot()->isHidden());
}

TEST_F(MoreSectionViewControllerTest, LoggingOutWithoutAUserSaysSo) {
    open();
    ASSERT_TRUE(driver->tapTag(MoreSectionViewController::kLogoutButtonTag));
    // Without a user, logging out only says so and opens no dialog.
    EXPECT_EQ(toasts(more->view()), std::vector<std::string>{text("label_not_login")});
    EXPECT_FALSE(more->lastAlert());
}

TEST_F(MoreSectionViewControllerTest, LoggingOutSignsOutAndClosesTheScreenAfterTheToast) {
    user = SettingsUser{"u1", "Mia"};
    open();
    // The logout row is scrolled into view before its button is tapped by tag.
    more->moreTbv()->scrollToRow({3, 0}, platform::TableView::ScrollPosition::Bottom, false);
    settle(0.1);
    ASSERT_TRUE(driver->tapTag(MoreSectionViewController::kLogoutButtonTag));
    ASSERT_TRUE(more->lastAlert());
    EXPECT_EQ(more->lastAlert()->title(), text("label_confim_logout"));
    // Cancelling the confirmation leaves the user signed in.
    tapAlertButton(0);
    EXPECT_EQ(logOuts, 0);
    ASSERT_TRUE(driver->tapTag(MoreSectionViewController::kLogoutButtonTag));
    tapAlertButton(1);
    EXPECT_EQ(logOuts, 1);
    // Confirming signs out once and clears the fixture's user; the screen stays until its toast
    // ends, then is closed.
    EXPECT_FALSE(user);
    EXPECT_EQ(toasts(more->view()), std::vector<std::string>{text("label_exit_login")});
    EXPECT_EQ(nav->topViewController(), more);
    settle(2);
    EXPECT_NE(nav->topViewController(), more);
}

}  // namespace
