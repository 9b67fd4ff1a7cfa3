/*
 * Builds the about screen in two blocks under the navigation bar: a logo block with the version
 * label and two follow buttons, and a contact block with three rows and a web-site button. Each
 * button holds only a weak pointer to the controller, so its action does nothing once the screen
 * is gone. The two follow buttons first store an account type, an account name and a filedType_
 * value in fields, then call followUs, which passes them to the sharing service and turns its
 * result into an alert on the main queue.
 */
#include "settings/AboutUsViewController.h"

#include "common/AnalyticsUtils.h"
#include "kit/ShellColors.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "settings/SettingsServices.h"
#include "share/ShareSettings.h"
#include "kit/VLController.h"

using platform::Color;
using platform::ControlState;
using platform::Rect;

namespace {

std::string localized(const std::string& key) { return platform::Localization::shared().string(key); }

}  // namespace

void AboutUsViewController::goToAboutUs() {
    VLController::sharedInstance().pushViewController(std::make_shared<AboutUsViewController>());
}

void AboutUsViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("title_aboutus"));
    // A service set through setShareService before the view loads is kept; the platform one is
    // used only when none was set.
    if (!service_) service_ = SocialShareService::platformService();
    addLogoView();
    addContactView();
    bringNavBarToFront();
}

void AboutUsViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
}

void AboutUsViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
}

void AboutUsViewController::addLogoView() {
    auto logoBlock = std::make_shared<platform::View>(Rect(0, kNavBarHeight, 320, 175));
    auto background = std::make_shared<platform::ImageView>(Rect(0, 0, 320, 175));
    background->setImage(platform::Image::named("more_aboutus_bg@2x", {320, 175}));
    logoBlock->addSubview(background);
    auto logo = std::make_shared<platform::ImageView>(Rect(121, 43, 78, 78));
    logo->setImage(platform::Image::named("more_aboutus_logo", {78, 78}));
    logoBlock->addSubview(logo);
    auto version = std::make_shared<platform::Label>(Rect(100, 128, 120, 20),
                                                     "v " + SettingsServices::shared().appVersion());
    version->setTag(kVersionLabelTag);
    version->setBackgroundColor(Color::clear());
    version->setTextColor(Color::white());
    version->setTextAlignment(platform::TextAlignment::Center);
    version->setFont(platform::Font::boldSystem(17));
    logoBlock->addSubview(version);

    // shared_from_this needs the controller to be owned by a shared_ptr already, as goToAboutUs
    // arranges. The weak pointer keeps the button actions from holding the controller alive.
    std::weak_ptr<AboutUsViewController> weak = std::static_pointer_cast<AboutUsViewController>(shared_from_this());
    auto tencent = platform::construct<platform::Button>(Rect(275, 98, 41, 41));
    tencent->setImage(platform::Image::named("more_aboutus_tencent@2x", {41, 41}));
    tencent->setTag(kTencentButtonTag);
    tencent->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto s = weak.lock()) s->tencentBtnClick();
    });
    logoBlock->addSubview(tencent);
    auto sina = platform::construct<platform::Button>(Rect(275, 132, 41, 41));
    sina->setImage(platform::Image::named("more_aboutus_sina@2x", {41, 41}));
    sina->setTag(kSinaButtonTag);
    sina->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto s = weak.lock()) s->sinaBtnClick();
    });
    logoBlock->addSubview(sina);
    view()->addSubview(logoBlock);
}

void AboutUsViewController::addContactView() {
    double top = kNavBarHeight + 175;
    contactBlock_ = std::make_shared<platform::View>(Rect(0, top, 320, view()->bounds().height() - 64 - 175));
    contactBlock_->setBackgroundColor(Color::clear());
    const std::pair<std::string, std::string> rows[] = {
        {"Email:", ShareSettings::supportEmail()},
        {localized("label_service") + "QQ:", ShareSettings::serviceQQ()},
        {localized("lable_qq") + ":", ShareSettings::qqGroup()},
    };
    // Row i starts at 15 + 36.5 * i, giving 15, 51.5 and 88. With a height of 37, each row
    // overlaps the next by 0.5 points, so their 0.5-point borders fall on one another. The count
    // of 3 matches the rows array above.
    for (int i = 0; i < 3; ++i) {
        auto row = platform::construct<ContactView>(Rect(15, 15 + 36.5 * i, 290, 37));
        // The value gets a leading space so it stands apart from the title's colon.
        row->setTitleStr(rows[i].first, " " + rows[i].second);
        contactBlock_->addSubview(row);
        contactRows_.push_back(row);
    }
    auto visit = platform::construct<platform::Button>(Rect(15, 153, 290, 44));
    visit->setTag(kVisitButtonTag);
    visit->setBackgroundColor(Color::white());
    visit->setBorderWidth(0.5);
    visit->setBorderColor(rgb(182, 191, 196));
    visit->setTitle(localized("btn_visit_web"), ControlState::Normal);
    visit->setTitle(localized("btn_visit_web"), ControlState::Highlighted);
    visit->setTitleColor(rgb(33, 163, 240), ControlState::Normal);
    visit->setTitleColor(rgb(0, 0, 255), ControlState::Highlighted);
    std::weak_ptr<AboutUsViewController> weak = std::static_pointer_cast<AboutUsViewController>(shared_from_this());
    visit->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto s = weak.lock()) s->visitUs();
    });
    contactBlock_->addSubview(visit);
    view()->addSubview(contactBlock_);
}

void AboutUsViewController::tencentBtnClick() {
    // followUs reads these three fields, so they must be set before it is called. This button
    // passes 1 as filedType_ and the other button passes 0.
    followType_ = ShareType::kTencentWeibo;
    weiboName_ = ShareSettings::tencentWeiboAccount();
    filedType_ = 1;
    followUs();
}

void AboutUsViewController::sinaBtnClick() {
    followType_ = ShareType::kSinaWeibo;
    weiboName_ = ShareSettings::sinaWeiboUserId();
    filedType_ = 0;
    followUs();
}

// Success gives the localized success text. Any state other than success or failure gives an empty
// string, which shows no alert. On failure, the two descriptions that mean an account is already
// followed map to one localized text. Any other description is shown as it stands, and it is empty
// when no error came with it.
std::string AboutUsViewController::followMessage(int state, const std::optional<platform::Error>& error) {
    if (state == ShareState::kSuccess) return localized("label_success_follow");
    if (state != ShareState::kFail) return "";
    std::string description = error ? error->localizedDescription : "";
    if (description == "user is in idollist" || description == "already followed")
        return localized("label_has_followed");
    return description;
}

void AboutUsViewController::followUs() {
    ShareAuthOptions options;
    options.autoAuth = true;
    options.allowCallback = true;
    options.viewStyle = 1;
    options.poweredByHidden = true;
    std::weak_ptr<AboutUsViewController> weak = std::static_pointer_cast<AboutUsViewController>(shared_from_this());
    service_->followUser(followType_, weiboName_, filedType_, options,
                         [weak](int state, const std::optional<platform::Error>& error) {
                             // followMessage is static and touches no controller state, so it can
                             // run on whatever thread the service reports on. Only showing the
                             // alert goes to the main queue.
                             std::string message = followMessage(state, error);
                             if (message.empty()) return;
                             // The service may report on its own thread.
                             platform::DispatchQueue::main()->async([weak, message] {
                                 if (auto self = weak.lock()) self->showMessage(message);
                             });
                         });
}

void AboutUsViewController::showMessage(const std::string& message) {
    // Holding the alert in lastAlert_ keeps it alive and readable after show. With no delegate,
    // nothing here hears about its button.
    lastAlert_ = std::make_shared<platform::AlertView>("", message, std::weak_ptr<platform::AlertViewDelegate>(),
                                                       localized("btn_ok"));
    lastAlert_->show();
}

// Hands the web-site address to the shared services to open, and the screen stays as it is.
void AboutUsViewController::visitUs() { SettingsServices::shared().openURL(ShareSettings::webSite()); }
