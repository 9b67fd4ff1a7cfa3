#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "kit/BaseViewController.h"
#include "services/UserInfoNotification.h"

// The screen on which a user signs in, by e-mail and password or through one
// of three social networks chosen by the device language. Its class
// operation goToLogin() is the login gate: every action that needs an
// account and finds nobody signed in calls it, and so does every screen whose
// request is answered "not login".
class LoginViewController : public BaseViewController, public platform::TextFieldDelegate {
public:
    static constexpr const char* kPageName = "loginPage";
    static constexpr const char* kUploadFavoriteNotification = "upload_favorite";
    static constexpr const char* kUpdateUserInfoNotification = kNotificationUpdateUserInfo;
    // The whole-text pattern an e-mail address must match (login, register, reset).
    static constexpr const char* kEmailPattern = "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}";

    // Presents a new login screen, modally and animated, in its own
    // navigation (bar hidden) over the given controller. Returns at once;
    // callers learn of a login from "kNotificationUpdateUserInfo" or by
    // asking UserManager::currentUser() again when they reappear.
    static void goToLogin(const std::shared_ptr<platform::ViewController>& presenter);

    // Whether text is an e-mail address by kEmailPattern, as a whole.
    static bool isValidEmail(const std::string& text);

    // What runs after every successful login, in this order: rows recorded
    // while signed out get the user id, the manual and automatic history and
    // the download list are pulled (push registration checked before the
    // download list), "upload_favorite" and "kNotificationUpdateUserInfo" are
    // posted. The dismissal of the login navigation is the screen's own.
    static void runAfterLoginSteps();

    // One network button of the bottom row.
    struct Network {
        std::string label;
        std::string image;             // normal image; highlighted ends in "2@2x"
        std::string highlightedImage;
        int platformType = 0;          // the sharing service's number
        std::string key;               // sent as "from", becomes the login type
        std::string event;             // analytics event of the tap
    };
    // Column 0..2 for the current language ("zh-Hans" or any other).
    static Network networkForColumn(int column);

    LoginViewController() = default;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // The return key of either field only closes the keyboard.
    bool shouldReturn(platform::TextField& field) override;

    // --- actions (also reachable by tapping) ------------------------------------
    void clickLogin();
    void clickNetwork(int column);
    void clickRegister();
    void clickForgotPassword();

    const std::shared_ptr<platform::TextField>& emailField() const { return emailField_; }
    const std::shared_ptr<platform::TextField>& passwordField() const { return passwordField_; }
    const std::shared_ptr<platform::Button>& loginButton() const { return loginButton_; }
    const std::shared_ptr<platform::Button>& registerButton() const { return registerButton_; }
    const std::shared_ptr<platform::Button>& forgotButton() const { return forgotButton_; }
    std::shared_ptr<platform::Button> networkButton(int column) const;

private:
    void afterLogin(bool success, const std::optional<platform::Error>& error);
    void showText(const std::string& text);
    void buildNetworkRow(const std::shared_ptr<platform::View>& root);
    void closeKeyboard();

    std::shared_ptr<platform::TextField> emailField_;
    std::shared_ptr<platform::TextField> passwordField_;
    std::shared_ptr<platform::Button> loginButton_;
    std::shared_ptr<platform::Button> registerButton_;
    std::shared_ptr<platform::Button> forgotButton_;
    std::shared_ptr<platform::Button> networkButtons_[3];
    std::shared_ptr<platform::Label> networkLabels_[3];
};
