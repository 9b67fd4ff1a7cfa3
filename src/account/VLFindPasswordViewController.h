/*
 * Declares the password-reset screen. kResetPath is appended to the web API base by clickSend, and
 * request_ holds the GET that is in flight so that viewDidDisappear can cancel it.
 */
#pragma once

#include <memory>

#include "common/HttpUtils.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "kit/BaseViewController.h"

// Asks the service to send a password-reset link to an e-mail address.
class VLFindPasswordViewController : public BaseViewController, public platform::TextFieldDelegate {
public:
    static constexpr const char* kResetPath = "apptest/v1.php/sns/account/get_reset_pdlink";

    void loadView() override;
    void viewDidDisappear(bool animated) override;
    bool shouldReturn(platform::TextField& field) override;

    void clickSend();

    const std::shared_ptr<platform::TextField>& emailField() const { return emailField_; }
    const std::shared_ptr<platform::Button>& sendButton() const { return sendButton_; }

private:
    void handleAnswer(const std::string& bytes);

    std::shared_ptr<platform::TextField> emailField_;
    std::shared_ptr<platform::Button> sendButton_;
    // Replaced by each new send; only the latest request can be cancelled.
    HttpUtils::Handle request_;
};
