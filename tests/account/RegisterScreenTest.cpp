#include "account/AccountForm.h"
#include "account/AccountTestSupport.h"
#include "account/LoginViewController.h"
#include "account/RegisterViewController.h"
#include "common/VLError.h"
#include "account/VLFindPasswordViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Overlay.h"
#include "account/AddUserMsgViewController.h"
#include "support/app/ScreenHost.h"

using accounttest::AccountTest;

namespace {

// The login navigation presented over a plain screen, with one more screen
// pushed on top of the login screen.
class RegistrationScreenTest : public AccountTest, protected testsupport::ScreenHost {
protected:
    using AccountTest::server;

    void SetUp() override {
        AccountTest::SetUp();
        home = openWindowOnScreen(std::make_shared<platform::ViewController>());
        LoginViewController::goToLogin(home);
        // The presentation needs a second of simulated time before presentedViewController()
        // returns the login navigation.
        advance(1);
        navigation = std::dynamic_pointer_cast<platform::NavigationController>(home->presentedViewController());
        ASSERT_TRUE(navigation);
    }
    void TearDown() override {
        // The window is closed before the base teardown, so its screens go away before the account
        // state is reset.
        closeWindow();
        AccountTest::TearDown();
    }
    template <class T>
    std::shared_ptr<T> push() {
        auto screen = std::make_shared<T>();
        // Pushed without animation. The advance lets it lay out before tests read its fields.
        navigation->pushViewController(screen, false);
        advance(1);
        return screen;
    }
    std::shared_ptr<platform::ViewController> home;
    std::shared_ptr<platform::NavigationController> navigation;
};

}  // namespace

TEST(AccountPasswordRule, CountsUtf16UnitsBetweenSixAndSixteen) {
    struct Case {
        std::string password;
        bool ok;
    };
    // Length is counted in UTF-16 units, not bytes. Six Chinese characters are six units. Each
    // four-byte UTF-8 character becomes a surrogate pair, so two of them plus "ab" give 6 units
    // and pass, while one plus "ab" gives 4 and fails.
    const Case cases[] = {{"12345", false},
                          {"123456", true},
                          {std::string(16, 'x'), true},
                          {std::string(17, 'x'), false},
                          {"密码密码密码", true},                      // six units in BMP characters
                          {"\xF0\x9F\x8E\xB5" "\xF0\x9F\x8E\xB5" "ab", true},  // two surrogate pairs + 2 = 6 units
                          {"\xF0\x9F\x8E\xB5" "ab", false}};
    for (const auto& c : cases) EXPECT_EQ(AccountForm::isAcceptablePassword(c.password), c.ok) << c.password;
}

TEST_F(RegistrationScreenTest, RegistrationChecksItsFieldsBeforeAnyRequest) {
    auto screen = push<RegisterViewController>();
    struct Case {
        const char* email;
        const char* password;
        const char* repeat;
        const char* key;
    };
    // The bounds are 5 and 17 characters, one on each side of the rule. The last case differs only
    // in letter case, so the two passwords must match exactly.
    const Case cases[] = {{"bad", "secret1", "secret1", "label_email_format"},
                          {"new@example.com", "12345", "12345", "label_password_tips"},
                          {"new@example.com", "12345678901234567", "12345678901234567", "label_password_tips"},
                          {"new@example.com", "Secret1", "secret1", "label_password_notone"}};
    for (const auto& c : cases) {
        screen->emailField()->setText(c.email);
        screen->passwordField()->setText(c.password);
        screen->repeatField()->setText(c.repeat);
        ASSERT_TRUE(driver->tap(screen->registerButton()));
        // Exactly one overlay text is shown: the one named by the case's key.
        EXPECT_EQ(overlayTexts(screen->view()), std::vector<std::string>{text(c.key)}) << c.password;
        // Lets the overlay go before the next case, so its text is not read again.
        advance(1.5);
    }
    // Every case was refused on the screen, before any request was sent.
    EXPECT_EQ(server.requestCount(standin::AccountService::kRegisterPath), 0u);
}

TEST_F(RegistrationScreenTest, ATakenAddressShowsItsErrorAndStays) {
    server.account().addUser("ann@example.com", "secret1", "101", "tok");
    auto screen = push<RegisterViewController>();
    screen->emailField()->setText("ann@example.com");
    screen->passwordField()->setText("secret2");
    screen->repeatField()->setText("secret2");
    ASSERT_TRUE(driver->tap(screen->registerButton()));
    ASSERT_TRUE(pumpUntil([&] { return !overlayTexts(screen->view()).empty(); }));
    // The server's answer for a taken address maps to the EmailExists error's localised
    // description.
    EXPECT_EQ(overlayTexts(screen->view()), std::vector<std::string>{VLError::errorWithCode(VLError::EmailExists).localizedDescription});
    EXPECT_FALSE(screen->isLoadingWindowShowing());
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(UserManager::currentUser(), nullptr);
}

TEST_F(RegistrationScreenTest, RegistrationSignsInAndOpensTheProfileEditorWithoutTheAfterLoginSteps) {
    int updates = 0;
    // Counts the update-user-info notifications sent after login. Registration must not send one.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        LoginViewController::kUpdateUserInfoNotification, [&](const auto&) { ++updates; });
    auto screen = push<RegisterViewController>();
    screen->emailField()->setText("new@example.com");
    // Sixteen characters, the upper bound the rule accepts.
    screen->passwordField()->setText("secret16chars_ok");
    screen->repeatField()->setText("secret16chars_ok");
    ASSERT_TRUE(driver->tap(screen->registerButton()));
    ASSERT_TRUE(pumpUntil([&] { return navigation->topViewController() != screen; }));
    advance(1);
    auto editor = std::dynamic_pointer_cast<AddUserMsgViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->fromRegister());
    auto user = UserManager::currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userID(), server.account().registered().at("new@example.com"));
    EXPECT_EQ(updates, 0);
    EXPECT_NE(home->presentedViewController(), nullptr) << "the login navigation stays presented";
    // No history request means the after-login steps did not run.
    EXPECT_EQ(server.requestCount("/apptest/v2.php/sns/history/get"), 0u);
}

TEST_F(RegistrationScreenTest, PasswordResetAnswersChooseTheMessageAndWhetherToReturn) {
    struct Case {
        std::optional<int> status;
        const char* key;
        bool returns;
    };
    // Statuses 1, 4 and 5 all count as success and leave the screen. Status 3 and status 2 stay
    // with their own texts. An answer that is not valid JSON is treated like status 2.
    const Case cases[] = {{1, "label_request_success", true},  {4, "label_request_success", true},
                          {5, "label_request_success", true},  {3, "label_invalid_account", false},
                          {2, "label_request_failed", false},  {std::nullopt, "label_request_failed", false}};
    for (const auto& c : cases) {
        if (c.status)
            server.account().setResetStatus(*c.status);
        else
            server.setAnswer(VLFindPasswordViewController::kResetPath, standin::Answer::text("{broken"));
        auto screen = push<VLFindPasswordViewController>();
        // The + and % in the address must survive the query encoding unchanged.
        screen->emailField()->setText("a+b%c@example.com");
        ASSERT_TRUE(driver->tap(screen->sendButton()));
        ASSERT_TRUE(pumpUntil([&] { return !overlayTexts(screen->view()).empty(); }));
        EXPECT_EQ(overlayTexts(screen->view()), std::vector<std::string>{text(c.key)});
        advance(2);
        EXPECT_FALSE(screen->isLoadingWindowShowing());
        EXPECT_EQ(navigation->topViewController() != screen, c.returns) << c.key;
        // A screen that stayed open is popped by hand, so each case pushes a fresh one.
        if (navigation->topViewController() == screen) navigation->popViewController(false);
        advance(1);
    }
    // requestsTo needs a leading slash, while setAnswer and fail take kResetPath as it stands. The
    // first request is checked.
    auto request = server.requestsTo(std::string("/") + VLFindPasswordViewController::kResetPath).at(0);
    EXPECT_EQ(request.queryValue("email"), "a+b%c@example.com") << "the address arrives as typed";
}

TEST_F(RegistrationScreenTest, ResetRefusesABadAddressAndReportsTransportErrors) {
    auto screen = push<VLFindPasswordViewController>();
    screen->emailField()->setText("nope");
    ASSERT_TRUE(driver->tap(screen->sendButton()));
    // A malformed address is refused on the screen before any request.
    EXPECT_EQ(overlayTexts(screen->view()), std::vector<std::string>{text("label_email_format")});
    advance(2);
    server.fail(VLFindPasswordViewController::kResetPath, standin::Failure::Drop);
    screen->emailField()->setText("ann@example.com");
    ASSERT_TRUE(driver->tap(screen->sendButton()));
    ASSERT_TRUE(pumpUntil([&] { return !overlayTexts(screen->view()).empty(); }));
    // A dropped connection still shows some non-empty message, and the loading window is gone.
    EXPECT_FALSE(overlayTexts(screen->view()).at(0).empty());
    EXPECT_FALSE(screen->isLoadingWindowShowing());
    advance(2);
    EXPECT_EQ(navigation->topViewController(), screen);
}
