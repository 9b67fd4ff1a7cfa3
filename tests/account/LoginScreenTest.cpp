#include <algorithm>

#include "account/AccountTestSupport.h"
#include "account/LoginViewController.h"
#include "account/RegisterViewController.h"
#include "common/NotKeptAlert.h"
#include "common/VLError.h"
#include "account/VLFindPasswordViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Overlay.h"
#include "standin/HistorySyncService.h"
#include "standin/PushRegistrationService.h"
#include "services/UserTable.h"
#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "support/RealTimeBound.h"
#include "support/RefusingStore.h"
#include "support/app/PlaceholderViewController.h"
#include "support/app/ScreenHost.h"
#include "support/window/WindowEvents.h"

using accounttest::AccountTest;

namespace {

class LoginScreenTest : public AccountTest, protected testsupport::ScreenHost {
protected:
    using AccountTest::server;

    void SetUp() override {
        AccountTest::SetUp();
        platform::AnalyticsService::shared().clear();
        home = openWindowOnScreen(std::make_shared<platform::ViewController>());
    }
    // Teardown runs in reverse of setup: the window closes before the account environment is torn
    // down.
    void TearDown() override {
        closeWindow();
        AccountTest::TearDown();
    }
    // Moves the test clock on by one second, so timed work the screen has scheduled after a tap or
    // presentation gets its turn.
    void settle() { advance(1.0); }

    // Presents the login over `home`, expects a navigation controller with its bar hidden, and
    // keeps it in `navigation` for tests that push or pop. It returns the top controller as a
    // login screen, or null when either cast fails.
    std::shared_ptr<LoginViewController> openLogin() {
        LoginViewController::goToLogin(home);
        settle();
        navigation = std::dynamic_pointer_cast<platform::NavigationController>(home->presentedViewController());
        EXPECT_TRUE(navigation);
        // Returning null lets the caller's ASSERT_TRUE stop the test instead of dereferencing a
        // missing controller.
        if (!navigation) return nullptr;
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        return std::dynamic_pointer_cast<LoginViewController>(navigation->topViewController());
    }
    // Sets the text directly, with no key events, so focus does not move. The Tab test uses real
    // window events instead.
    void typeInto(const std::shared_ptr<platform::TextField>& field, const std::string& value) {
        field->setText(value);
    }

    std::shared_ptr<platform::ViewController> home;
    std::shared_ptr<platform::NavigationController> navigation;
};

}  // namespace

// The whole string must match. A leading or trailing space fails, and so do an underscore in the
// domain and a digit in the last part. A last part of one or six letters is refused, while two and
// four pass. The local part may hold `.`, `_`, `%`, `+` and `-`.
TEST(LoginEmailPattern, AcceptsAndRefusesAddressesAsAWhole) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"ann@example.com", true},      {"a.b_c%d+e-f@mail.example.org", true}, {"x@y.io", true},
        {"x@y.info", true},             {"x@y.c", false},                        {"x@y.museum", false},
        {" ann@example.com", false},    {"ann@example.com ", false},              {"ann.example.com", false},
        {"", false},                    {"ann@exa_mple.com", false},              {"ann@example.c0m", false},
    };
    // The address is streamed into the failure message so a broken case names itself.
    for (const auto& c : cases) EXPECT_EQ(LoginViewController::isValidEmail(c.text), c.valid) << c.text;
}

// Only the first entry of AppleLanguages decides. Simplified Chinese gives one set (platform type
// 1 in column 0); traditional Chinese and English share the other (type 10). Column 2's key
// differs with them.
TEST_F(LoginScreenTest, NetworkButtonsFollowTheFirstPreferredLanguage) {
    struct Case {
        const char* language;
        const char* first;
        int firstPlatform;
        const char* third;
    };
    const Case cases[] = {{"zh-Hans", "新浪微博", 1, "renren"},
                          {"zh-Hant", "Facebook", 10, "instagram"},
                          {"en", "Facebook", 10, "instagram"}};
    for (const auto& c : cases) {
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({c.language}));
        EXPECT_EQ(LoginViewController::networkForColumn(0).label, c.first) << c.language;
        EXPECT_EQ(LoginViewController::networkForColumn(0).platformType, c.firstPlatform) << c.language;
        EXPECT_EQ(LoginViewController::networkForColumn(2).key, c.third) << c.language;
    }
    // Back in simplified Chinese, the labels are checked on the opened screen as well, not only
    // through the static lookup.
    platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({"zh-Hans"}));
    auto login = openLogin();
    ASSERT_TRUE(login);
    EXPECT_TRUE(driver->findByText("QQ"));
    EXPECT_TRUE(driver->findByText("人人"));
}

// Each case must raise exactly one overlay with the localized text of its key. An empty address is
// reported as a format error before the password is looked at, and only a valid address with an
// empty password reaches `label_not_empty`.
TEST_F(LoginScreenTest, BadInputIsRefusedWithoutARequest) {
    auto login = openLogin();
    ASSERT_TRUE(login);
    struct Case {
        const char* email;
        const char* password;
        const char* key;
    };
    const Case cases[] = {{"not-an-address", "secret1", "label_email_format"},
                          {"", "", "label_email_format"},
                          {"ann@example.com", "", "label_not_empty"}};
    for (const auto& c : cases) {
        typeInto(login->emailField(), c.email);
        typeInto(login->passwordField(), c.password);
        ASSERT_TRUE(driver->tap(login->loginButton()));
        EXPECT_EQ(overlayTexts(login->view()), std::vector<std::string>{text(c.key)}) << c.email;
        // After 1.5 s the message must be gone, so the next case starts with no overlay left over.
        advance(1.5);
        EXPECT_TRUE(overlayTexts(login->view()).empty());
    }
    // Zero requests to the login path proves every refusal happened before anything went out.
    EXPECT_EQ(server.requestCount(standin::AccountService::kLocalLoginPath), 0u);
    // The last case typed this address, so the fields still hold what the user entered after a
    // refusal.
    EXPECT_EQ(login->emailField()->text(), "ann@example.com") << "fields keep their contents";
}

// A desktop user signs in with the keyboard: Tab from the e-mail field puts
// the caret in the password field (so the password is typed there, hidden,
// not in clear text beside the address), Shift+Tab goes back.
TEST_F(LoginScreenTest, TabGoesFromTheEmailFieldToThePasswordFieldAndBack) {
    auto login = openLogin();
    ASSERT_TRUE(login);
    // Real SDL events go through the window, so focus changes come from the app's own key
    // handling. The stream must open, or SDL's error is reported.
    testsupport::WindowEvents events(window);
    ASSERT_TRUE(events.isOpen()) << SDL_GetError();
    const auto email = login->emailField();
    // Converting to null maps the field's centre into window coordinates, where the click is
    // delivered.
    const auto centre = email->convertPointTo(email->bounds().center(), nullptr);
    events.click(centre.x, centre.y);
    ASSERT_TRUE(email->isFirstResponder());
    events.text("ann@example.com");
    events.key(SDLK_TAB);
    ASSERT_TRUE(login->passwordField()->isFirstResponder()) << "the caret stayed in the e-mail field";
    events.text("secret1");
    EXPECT_EQ(email->text(), "ann@example.com");
    EXPECT_EQ(login->passwordField()->text(), "secret1");
    events.key(SDLK_TAB, KMOD_LSHIFT);
    EXPECT_TRUE(email->isFirstResponder());
    // Tab moves the caret forward to the password field again, and Return from there must resign
    // it without handing focus back to the e-mail field.
    events.key(SDLK_TAB);
    events.key(SDLK_RETURN);
    EXPECT_FALSE(login->passwordField()->isFirstResponder()) << "Return still closes the keyboard";
    EXPECT_FALSE(email->isFirstResponder());
}

TEST_F(LoginScreenTest, SuccessfulLoginRunsTheWholeSequenceThenCloses) {
    server.account().addUser("ann@example.com", "secret1", "101", "tok-101", profile("ann"));
    server.historySync().addUser("101", "tok-101");
    platform::UserDefaults::standard().setObject("pushToken", "push-token-1");
    platform::Settings::shared().set("service.push", server.baseUrl());
    // A recognition recorded while nobody was signed in.
    ASSERT_TRUE(VelmoDatabase::addToHistory(DBHistory2Item::kManualTable, "", std::nullopt));

    auto login = openLogin();
    ASSERT_TRUE(login);
    std::vector<std::string> posted;
    bool presentedAtPost = false;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto t1 = center.addObserver(LoginViewController::kUploadFavoriteNotification,
                                 [&](const auto&) { posted.push_back("upload_favorite"); });
    auto t2 = center.addObserver(LoginViewController::kUpdateUserInfoNotification, [&](const auto&) {
        posted.push_back("update_user_info");
        // Captured when the notification arrives, to prove both notifications come before the
        // login is dismissed.
        presentedAtPost = home->presentedViewController() != nullptr;
    });

    typeInto(login->emailField(), "ann@example.com");
    typeInto(login->passwordField(), "secret1");
    ASSERT_TRUE(driver->tap(login->loginButton()));
    // Checked straight after the tap, before any pumping, so the loading window is up while the
    // request is in flight.
    EXPECT_TRUE(login->isLoadingWindowShowing());
    // The posted list is compared whole, so the upload notification must come first and neither
    // may repeat.
    ASSERT_TRUE(pumpUntil([&] { return !posted.empty(); }));
    EXPECT_EQ(posted, (std::vector<std::string>{"upload_favorite", "update_user_info"}));
    EXPECT_TRUE(presentedAtPost) << "the notifications come while the login screen is still up";
    EXPECT_FALSE(login->isLoadingWindowShowing());

    // Waits for three pulls, one per history type, before reading their query values.
    ASSERT_TRUE(server.waitForRequests(standin::HistorySyncService::kGetPath, 3));
    std::vector<std::string> types;
    for (const auto& request : server.requestsTo(standin::HistorySyncService::kGetPath))
        types.push_back(request.queryValue("type").value_or(""));
    // The three pulls go out side by side; their arrival order is the network's.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"active_search", "auto_search", "download"}));
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys(DBHistory2Item::kManualTable).at(0)->userID, "101");
    // Polls because the push registration finishes after the notifications; it is done when it
    // records the new user's id.
    EXPECT_TRUE(pumpUntil([] { return platform::UserDefaults::standard().stringForKey("pushUserID") == "101"; }))
        << "the push registration is brought up to date";

    settle();
    // The wait's result is not asserted; the settle and the check after it decide whether the
    // login closed.
    pumpUntil([&] { return home->presentedViewController() == nullptr; }, testsupport::realTimeBound(1));
    settle();
    EXPECT_EQ(home->presentedViewController(), nullptr);
    // Only reports for the login page are counted, and each bool adds 0 or 1. One begin and one
    // end means the page was shown and closed exactly once.
    auto reports = platform::AnalyticsService::shared().reports();
    int begins = 0, ends = 0;
    for (const auto& r : reports) {
        if (r.name != LoginViewController::kPageName) continue;
        begins += r.kind == "beginPage";
        ends += r.kind == "endPage";
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
}

// The store refuses the sign-in record (a full disk, a read-only or locked
// file; here a trigger): the user is signed in for this run, the cause is
// logged, and the screen the login returns to says it was not kept.
TEST_F(LoginScreenTest, ASignInWhoseRecordIsRefusedHoldsForThisRunAndSaysSo) {
    server.account().addUser("ann@example.com", "secret1", "101", "tok-101", profile("ann"));
    // Installs a BEFORE INSERT trigger on the "user" table, so writing the sign-in record fails
    // while the server sign-in succeeds.
    ASSERT_TRUE(testsupport::refuseChanges(*VelmoDatabase::queue(), "BEFORE INSERT", "user"));
    auto login = openLogin();
    ASSERT_TRUE(login);
    typeInto(login->emailField(), "ann@example.com");
    typeInto(login->passwordField(), "secret1");
    // Capture starts before the tap, so everything the sign-in logs to stderr is collected until
    // GetCapturedStderr.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(driver->tap(login->loginButton()));
    // The message is looked for on `home`'s view, the screen the login returns to, not on the
    // login view.
    ASSERT_TRUE(pumpUntil([&] { return !overlayTexts(home->view()).empty(); }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("disk is full"), std::string::npos) << log;
    EXPECT_EQ(overlayTexts(home->view()), std::vector<std::string>{text(NotKeptAlert::kSignInKey)});
    ASSERT_TRUE(UserManager::currentUser());
    EXPECT_EQ(UserManager::currentUser()->userID(), "101");
    // No stored latest user means the sign-in lives only in memory for this run.
    EXPECT_FALSE(UserTable::latest()) << "the next launch starts signed out";
}

TEST_F(LoginScreenTest, AFailedLoginShowsTheErrorAndStaysOpen) {
    auto login = openLogin();
    ASSERT_TRUE(login);
    typeInto(login->emailField(), "nobody@example.com");
    typeInto(login->passwordField(), "secret1");
    ASSERT_TRUE(driver->tap(login->loginButton()));
    ASSERT_TRUE(pumpUntil([&] { return !overlayTexts(login->view()).empty(); }));
    // The overlay must show the localized text of the user-not-exists error code.
    EXPECT_EQ(overlayTexts(login->view()), std::vector<std::string>{VLError::errorWithCode(VLError::UserNotExists).localizedDescription});
    // Two seconds on, the login is still presented with no one signed in, and the typed address is
    // kept for a retry.
    advance(2);
    EXPECT_NE(home->presentedViewController(), nullptr);
    EXPECT_EQ(UserManager::currentUser(), nullptr);
    EXPECT_EQ(login->emailField()->text(), "nobody@example.com");
}

TEST_F(LoginScreenTest, TheBackButtonClosesWithoutSigningIn) {
    // A user is signed in first, so the check is that Back leaves that same user object current,
    // not merely some user.
    auto before = signIn("ann@example.com", "101", "tok-101");
    auto login = openLogin();
    ASSERT_TRUE(login);
    ASSERT_TRUE(driver->tap(login->backButton()));
    settle();
    EXPECT_EQ(home->presentedViewController(), nullptr);
    EXPECT_EQ(UserManager::currentUser(), before);
}

TEST_F(LoginScreenTest, ANetworkButtonSignsInThroughTheNetworkAndReportsItsEvent) {
    platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({"en"}));
    platform::Settings::shared().set("service.push", server.baseUrl());
    platform::SocialAuthService::Result answer;
    answer.success = true;
    answer.user.uid = "tw-1";
    answer.user.nickname = "Tess";
    platform::SocialAuthService::shared().setAnswer(11, answer);
    auto login = openLogin();
    ASSERT_TRUE(login);
    ASSERT_TRUE(driver->tap(login->networkButton(1)));
    ASSERT_TRUE(pumpUntil([] { return UserManager::currentUser() != nullptr; }));
    // The login type and the analytics event name both carry the network's key.
    EXPECT_EQ(UserManager::currentUser()->loginType(), "twitter");
    bool reported = false;
    for (const auto& r : platform::AnalyticsService::shared().reports())
        reported = reported || (r.kind == "event" && r.name == "logon_twitter");
    EXPECT_TRUE(reported);
}

TEST_F(LoginScreenTest, RegisterAndForgotLinksPushTheirScreens) {
    auto login = openLogin();
    ASSERT_TRUE(login);
    ASSERT_TRUE(driver->tap(login->registerButton()));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<RegisterViewController>(navigation->topViewController()));
    // Popping without animation puts the login back on top, so the forgot link can be tapped and
    // its screen checked as the new top.
    navigation->popViewController(false);
    ASSERT_TRUE(driver->tap(login->forgotButton()));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<VLFindPasswordViewController>(navigation->topViewController()));
}
