#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "kit/BaseViewController.h"

// Creates an account with an e-mail address and a password, signs in with
// them and continues into the profile editor, on the login navigation.
// Registration runs none of the login screen's after-login steps.
class RegisterViewController : public BaseViewController, public platform::TextFieldDelegate {
public:
    static constexpr const char* kPageName = "registerPage";

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldReturn(platform::TextField& field) override;

    void clickRegister();

    const std::shared_ptr<platform::TextField>& emailField() const { return emailField_; }
    const std::shared_ptr<platform::TextField>& passwordField() const { return passwordField_; }
    const std::shared_ptr<platform::TextField>& repeatField() const { return repeatField_; }
    const std::shared_ptr<platform::Button>& registerButton() const { return registerButton_; }

private:
    void showText(const std::string& text);
    void openProfileEditor();

    std::shared_ptr<platform::TextField> emailField_;
    std::shared_ptr<platform::TextField> passwordField_;
    std::shared_ptr<platform::TextField> repeatField_;
    std::shared_ptr<platform::Button> registerButton_;
};
