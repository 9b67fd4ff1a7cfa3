/*
 * Runs the feedback form: a multi-line text view for the message with its own placeholder label, a
 * one-line field for contact details, and a submit button. The controller is the delegate of both
 * inputs, and both refuse edits past their length limits with a toast. Submitting trims the
 * message and posts it to a feedback address built from device and user details. On any answer it
 * thanks the user, and the alert's closure pops the screen.
 */
#include "settings/FeedbackViewController.h"

#include "common/AnalyticsUtils.h"
#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "common/TextLimit.h"
#include "kit/ShellColors.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WhiteSpace.h"
#include "platform/ui/Image.h"
#include "settings/EditLimit.h"
#include "settings/SettingsServices.h"
#include "kit/VLController.h"

using platform::Color;
using platform::Rect;

namespace {

std::string localized(const std::string& key) { return platform::Localization::shared().string(key); }

std::string trimmed(const std::string& text) { return platform::trimmedWhiteSpace(text); }

// A white box with a thin border, drawn behind an input that has a clear background.
std::shared_ptr<platform::View> box(Rect frame) {
    auto v = std::make_shared<platform::View>(frame);
    v->setBackgroundColor(Color::white());
    v->setBorderWidth(0.5);
    v->setBorderColor(rgb(182, 191, 195));
    return v;
}

}  // namespace

void FeedbackViewController::goToFeedback() {
    VLController::sharedInstance().pushViewController(std::make_shared<FeedbackViewController>());
}

void FeedbackViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("title_feedback"));
    auto self = std::static_pointer_cast<FeedbackViewController>(shared_from_this());
    auto root = view();

    root->addSubview(box(Rect(10, 74, 300, 107)));
    feedbackContent_ = std::make_shared<platform::TextView>(Rect(15, 78, 290, 100));
    feedbackContent_->setBackgroundColor(Color::clear());
    feedbackContent_->setTextColor(Color::black());
    feedbackContent_->setFont(platform::Font::system(16));
    feedbackContent_->setTextAlignment(platform::TextAlignment::Left);
    feedbackContent_->setDelegate(std::weak_ptr<platform::TextViewDelegate>(self));
    double inset = platform::TextView::kTextInset;
    // The placeholder sits inside the text view at its text inset, so it lines up with where typed
    // text starts. didChange hides it once there is text.
    placeholder_ = std::make_shared<platform::Label>(Rect(inset, inset, 290 - 2 * inset, 20),
                                                     localized("label_feedback_hint"));
    placeholder_->setFont(platform::Font::system(16));
    placeholder_->setTextColor(Color::gray(0.7));
    placeholder_->setBackgroundColor(Color::clear());
    feedbackContent_->addSubview(placeholder_);
    root->addSubview(feedbackContent_);

    root->addSubview(box(Rect(10, 191, 300, 40)));
    feedbackContact_ = std::make_shared<platform::TextField>(Rect(20, 192, 280, 38));
    feedbackContact_->setBackgroundColor(Color::clear());
    feedbackContact_->setTextColor(Color::black());
    feedbackContact_->setFont(platform::Font::system(16));
    feedbackContact_->setPlaceholder(localized("label_contact_hint"));
    feedbackContact_->setReturnKeyType(platform::ReturnKeyType::Done);
    feedbackContact_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self));
    root->addSubview(feedbackContact_);

    submitButton_ = platform::construct<platform::Button>(Rect(10, 243, 300, 42), localized("btn_submit"));
    submitButton_->setTag(kSubmitButtonTag);
    submitButton_->setBackgroundImage(platform::Image::named("login_login1@2x", {300, 42}),
                                      platform::ControlState::Normal);
    submitButton_->setBackgroundImage(platform::Image::named("login_login2@2x", {300, 42}),
                                      platform::ControlState::Highlighted);
    submitButton_->setBorderWidth(1);
    submitButton_->setBorderColor(rgb(43, 141, 80));
    std::weak_ptr<FeedbackViewController> weak = self;
    submitButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto s = weak.lock()) s->commitSuggestMsg();
    });
    root->addSubview(submitButton_);
    bringNavBarToFront();
}

void FeedbackViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
}

void FeedbackViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
}

void FeedbackViewController::showToast(const std::string& key) { HttpUtils::ShowAlertWithText(localized(key), view()); }

// For example, "ab" gives 97 + 98 = 195.
long FeedbackViewController::getXcode(const std::string& text) { return EditLimit::utf16Sum(text); }

// Starts with uuid, then appends uid, phonetype, version and connect in that order, each only when
// its value is not empty. The contact goes under the key connect. With only a uuid and a version,
// the query has just those two.
std::string FeedbackViewController::feedbackAddress(const std::string& uuid, const std::string& uid,
                                                    const std::string& phoneType, const std::string& version,
                                                    const std::string& contact) {
    HttpUtils::Params query{{"uuid", uuid}};
    if (!uid.empty()) query.emplace_back("uid", uid);
    if (!phoneType.empty()) query.emplace_back("phonetype", phoneType);
    if (!version.empty()) query.emplace_back("version", version);
    if (!contact.empty()) query.emplace_back("connect", contact);
    return AppSettings::webApiUrl(kFeedbackPath) + "?" + HttpUtils::queryString(query);
}

void FeedbackViewController::commitSuggestMsg() {
    // Trimming first means a message of only white space counts as empty and is refused before any
    // request is sent.
    std::string content = trimmed(feedbackContent_->text());
    if (content.empty()) {
        showToast("label_feedback_invalid_content");
        return;
    }
    // The loading window shown here is hidden on both the success path and the failure path.
    showLoadingWindow();
    std::string contact = trimmed(feedbackContact_->text());
    auto& services = SettingsServices::shared();
    auto user = services.currentUser();
    // Without a signed-in user the uid is empty, so it is left out of the address.
    std::string address = feedbackAddress(services.deviceIdentifier(), user ? user->userID : "",
                                          services.phoneType(), services.appVersion(), contact);
    // Both callbacks hold the controller weakly, so they do nothing if the screen is gone by the
    // time the answer comes.
    std::weak_ptr<FeedbackViewController> weak = std::static_pointer_cast<FeedbackViewController>(shared_from_this());
    // Any answer the service gives counts as accepted; its body is not read.
    HttpUtils::doPost(
        address, {{"contents", content}},
        [weak](const std::string&) {
            auto self = weak.lock();
            if (!self) return;
            self->hideLoadingWindow();
            // The closure given to the alert pops the screen only if it is still alive and inside
            // a navigation controller.
            HttpUtils::ShowAlertWithText(localized("label_thank_feedback"), self->view(), [weak] {
                auto s = weak.lock();
                if (s && s->navigationController()) s->navigationController()->popViewController(true);
            });
        },
        [weak](const platform::Error& error) {
            auto self = weak.lock();
            if (!self) return;
            self->hideLoadingWindow();
            // The error's own description is shown, and the form keeps its text for another try.
            HttpUtils::ShowAlertWithText(error.localizedDescription, self->view());
        });
}

bool FeedbackViewController::shouldChangeText(platform::TextView& textView, platform::TextRange range,
                                              const std::string& replacement) {
    // Returning false makes the text view keep its old text, and the toast explains why.
    if (TextLimit::allowsInsertion(textView.text(), range, replacement, kContentLimit)) return true;
    showToast("label_content_out_of_limit");
    return false;
}

void FeedbackViewController::didChange(platform::TextView& textView) {
    // Runs after each change, so the placeholder shows again once the text is emptied.
    placeholder_->setHidden(!textView.text().empty());
}

bool FeedbackViewController::shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                                    const std::string& replacement) {
    if (TextLimit::allowsInsertion(field.text(), range, replacement, kContactLimit)) return true;
    showToast("label_content_out_of_limit");
    return false;
}

bool FeedbackViewController::shouldReturn(platform::TextField& field) {
    // The Done key only hides the keyboard; it does not submit the form.
    field.resignFirstResponder();
    return true;
}
