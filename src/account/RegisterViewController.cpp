/*
 * Shows a registration form with three fields in one input box and a button. clickRegister checks,
 * in order, the e-mail format, that the password is acceptable and that the repeat matches; the
 * first check that fails shows its message and stops. After that a loading window covers the
 * screen while sign-up runs in the background. Only on success does the screen log in with the
 * same credentials and then push the profile editor, flagged as coming from registration. Every
 * callback holds only a weak pointer, so once the screen is gone the chain ends silently. The
 * analytics page opens on appearing and closes on disappearing.
 */
#include "account/RegisterViewController.h"

#include "account/AccountForm.h"
#include "account/AddUserMsgViewController.h"
#include "account/LoginViewController.h"
#include "services/UserManager.h"
#include "common/AnalyticsUtils.h"
#include "common/HttpUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationController.h"

namespace {

// A static cast with no check; it is only applied to this screen's own shared_from_this.
std::shared_ptr<RegisterViewController> asRegister(const std::shared_ptr<platform::ViewController>& vc) {
    return std::static_pointer_cast<RegisterViewController>(vc);
}

}  // namespace

void RegisterViewController::loadView() {
    BaseViewController::loadView();
    auto root = view();
    setTVTitle(AccountForm::localized("title_regiester"));
    auto self = asRegister(shared_from_this());
    std::weak_ptr<RegisterViewController> weak = self;
    // lowOffset moves the box and the button down by the same amount, which keeps the gap between
    // them.
    const double low = AccountForm::lowOffset();

    // The offsets 43 and 86 match the y of the password and repeat fields placed in the box below.
    auto box = AccountForm::makeInputBox(81 + low, 129, {43, 86});
    emailField_ = AccountForm::makeField(0, 15, "label_enter_email");
    emailField_->setKeyboardType(platform::KeyboardType::EmailAddress);
    passwordField_ = AccountForm::makeField(43, 14, "label_enter_password");
    passwordField_->setSecureTextEntry(true);
    repeatField_ = AccountForm::makeField(86, 14, "label_enter_password2");
    repeatField_->setSecureTextEntry(true);
    for (const auto& field : {emailField_, passwordField_, repeatField_}) {
        // The screen is the delegate of all three fields, so the return key on any of them goes to
        // shouldReturn.
        field->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self));
        box->addSubview(field);
    }
    root->addSubview(box);

    // The button at 231 starts 21 points below the box, which ends at 81 + 129 = 210.
    registerButton_ = AccountForm::makeActionButton(231 + low, "btn_enjoy_music");
    registerButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto screen = weak.lock()) screen->clickRegister();
    });
    root->addSubview(registerButton_);
    bringNavBarToFront();
}

void RegisterViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
}

void RegisterViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
}

// The return key only dismisses the keyboard; it never moves to the next field or submits the
// form.
bool RegisterViewController::shouldReturn(platform::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void RegisterViewController::showText(const std::string& text) { HttpUtils::ShowAlertWithText(text, view()); }

void RegisterViewController::clickRegister() {
    const std::string email = emailField_->text();
    const std::string password = passwordField_->text();
    if (!LoginViewController::isValidEmail(email)) {
        showText(AccountForm::localized("label_email_format"));
        return;
    }
    if (!AccountForm::isAcceptablePassword(password)) {
        showText(AccountForm::localized("label_password_tips"));
        return;
    }
    // The repeat must equal the password exactly. It is checked after the password rules, so this
    // message appears only for a password that is otherwise acceptable.
    if (repeatField_->text() != password) {
        showText(AccountForm::localized("label_password_notone"));
        return;
    }
    showLoadingWindow();
    std::weak_ptr<RegisterViewController> weak = asRegister(shared_from_this());
    // Turns an optional error into alert text and posts the alert to the main queue. With no
    // error, the alert gets an empty string.
    auto queueText = [weak](const std::optional<platform::Error>& error) {
        std::string text = error ? error->localizedDescription : std::string();
        platform::DispatchQueue::main()->async([weak, text] {
            if (auto screen = weak.lock()) screen->showText(text);
        });
    };
    UserManager::signUpWithEmailInBackground(
        email, password, [weak, email, password, queueText](bool ok, const std::optional<platform::Error>& error) {
            auto screen = weak.lock();
            if (!screen) return;
            if (!ok) {
                screen->hideLoadingWindow();
                queueText(error);
                return;
            }
            // Login runs only after a successful sign-up; a failed login leaves the new account in
            // place and shows the error.
            UserManager::logInWithEmailInBackground(
                email, password, [weak, queueText](bool loggedIn, const std::optional<platform::Error>& loginError) {
                    auto screen = weak.lock();
                    if (!screen) return;
                    screen->hideLoadingWindow();
                    if (!loggedIn) {
                        queueText(loginError);
                        return;
                    }
                    // The push is posted to the main queue because this callback may arrive on
                    // another thread.
                    platform::DispatchQueue::main()->async([weak] {
                        if (auto screen = weak.lock()) screen->openProfileEditor();
                    });
                });
        });
}

void RegisterViewController::openProfileEditor() {
    auto navigation = navigationController();
    // Without a navigation controller nothing is pushed; the loading window has already been
    // hidden by then.
    if (!navigation) return;
    auto editor = std::make_shared<AddUserMsgViewController>();
    editor->setFromRegister(true);
    navigation->pushViewController(editor, /*animated=*/true);
}
