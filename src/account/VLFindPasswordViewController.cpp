/*
 * Shows one e-mail field and a send button. clickSend checks the address format, dismisses the
 * keyboard, shows a loading window and issues a GET to kResetPath, passing the address as a query
 * parameter. The request handle is kept in request_. handleAnswer decodes the reply and picks an
 * alert by its status; the success alert pops the screen when it is dismissed. viewDidDisappear
 * cancels the request only once the screen has left its navigation.
 */
#include "account/VLFindPasswordViewController.h"

#include "account/AccountForm.h"
#include "account/LoginViewController.h"
#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationController.h"

namespace {

// A static cast with no check; it is only applied to this screen's own shared_from_this.
std::shared_ptr<VLFindPasswordViewController> asFind(const std::shared_ptr<platform::ViewController>& vc) {
    return std::static_pointer_cast<VLFindPasswordViewController>(vc);
}

}  // namespace

void VLFindPasswordViewController::loadView() {
    BaseViewController::loadView();
    auto root = view();
    root->setBackgroundColor(AccountForm::background());
    setTVTitle(AccountForm::localized("title_forgot_password"));
    auto self = asFind(shared_from_this());
    std::weak_ptr<VLFindPasswordViewController> weak = self;
    const double low = AccountForm::lowOffset();

    // The box is one field tall, and its list of dividers is empty.
    auto box = AccountForm::makeInputBox(81 + low, 43, {});
    emailField_ = AccountForm::makeField(0, 15, "label_enter_email");
    emailField_->setBackgroundColor(platform::Color::clear());
    emailField_->setKeyboardType(platform::KeyboardType::EmailAddress);
    emailField_->setAutocapitalizationType(platform::AutocapitalizationType::None);
    emailField_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self));
    box->addSubview(emailField_);
    root->addSubview(box);

    sendButton_ = AccountForm::makeActionButton(164 + low, "btn_send");
    sendButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto screen = weak.lock()) screen->clickSend();
    });
    root->addSubview(sendButton_);
    bringNavBarToFront();
}

// Cancels only when the screen is neither visible nor inside a navigation controller, that is,
// when it has been removed. Merely being covered by a pushed screen keeps the request running.
void VLFindPasswordViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    // The answer belongs to this screen only.
    if (request_ && !isVisible() && !navigationController()) request_->cancel();
}

bool VLFindPasswordViewController::shouldReturn(platform::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void VLFindPasswordViewController::clickSend() {
    const std::string email = emailField_->text();
    // An invalid address gets an alert and sends nothing, so request_ is left as it was.
    if (!LoginViewController::isValidEmail(email)) {
        HttpUtils::ShowAlertWithText(AccountForm::localized("label_email_format"), view());
        return;
    }
    emailField_->resignFirstResponder();
    showLoadingWindow();
    std::weak_ptr<VLFindPasswordViewController> weak = asFind(shared_from_this());
    // The address goes percent-encoded, so "+" and "%" reach the service as typed.
    request_ = HttpUtils::doGet(
        AppSettings::webApiUrl(kResetPath) + "?" + HttpUtils::queryString({{"email", email}}),
        [weak](const std::string& bytes) {
            // The raw reply goes to handleAnswer, which both hides the loading window and chooses
            // the alert.
            if (auto screen = weak.lock()) screen->handleAnswer(bytes);
        },
        [weak](const platform::Error& error) {
            // On a transport error the loading window is hidden at once and the error's own
            // description is shown.
            auto screen = weak.lock();
            if (!screen) return;
            screen->hideLoadingWindow();
            HttpUtils::ShowAlertWithText(error.localizedDescription, screen->view());
        });
}

// Hiding the loading window is posted to the main queue, while the alert below is raised straight
// away. A reply that does not decode to an object counts as status −1 and gets the failure text.
// Statuses 1, 4 and 5 share the success path, 3 has its own message, and every other value gets
// the failure text; for example, {"status":4} leads to the success alert.
void VLFindPasswordViewController::handleAnswer(const std::string& bytes) {
    std::weak_ptr<VLFindPasswordViewController> weak = asFind(shared_from_this());
    platform::DispatchQueue::main()->async([weak] {
        if (auto screen = weak.lock()) screen->hideLoadingWindow();
    });
    auto answer = ApiAnswer::decode(bytes);
    long status = answer.is_object() ? integerForKey(answer, "status") : -1;
    if (status == 1 || status == 4 || status == 5) {
        // The pop happens in the alert's completion handler, through a weak pointer, so a screen
        // already gone is left alone.
        HttpUtils::ShowAlertWithText(AccountForm::localized("label_request_success"), view(), [weak] {
            auto screen = weak.lock();
            if (!screen) return;
            if (auto navigation = screen->navigationController()) navigation->popViewController(/*animated=*/true);
        });
    } else if (status == 3) {
        HttpUtils::ShowAlertWithText(AccountForm::localized("label_invalid_account"), view());
    } else {
        HttpUtils::ShowAlertWithText(AccountForm::localized("label_request_failed"), view());
    }
}
