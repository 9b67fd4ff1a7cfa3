/*
 * Lets a signed-in user publish a song, named by its md5sum, with optional text, either as a
 * first-hand share or as a repost. loadView builds the text box with its placeholder, a card with
 * the song's art, title and artist, and a bar above the keyboard; the text view's delegate calls
 * keep the placeholder and the bar in step with editing. shareBtnClick posts the feed, and the
 * answer then closes the screen, sends the user to login or shows an alert. The request in flight
 * is kept in publishOp_ and cancelled when a new one starts or the screen is destroyed.
 */
#include "hall/ShareContentViewController.h"

#include <nlohmann/json.hpp>

#include "common/AlbumArtAddress.h"
#include "common/AnalyticsUtils.h"
#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/PixwellImageViewLoader.h"
#include "common/ScreenClosing.h"
#include "common/ShareUtils.h"
#include "common/TextLimit.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"

using platform::Rect;

namespace {

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

std::shared_ptr<platform::View> borderedBox(Rect frame) {
    auto box = std::make_shared<platform::View>(frame);
    box->setBackgroundColor(platform::Color::white());
    box->setBorderWidth(0.5);
    box->setBorderColor(rgb(210, 210, 210));
    return box;
}

}  // namespace

// Built with make_shared, because loadView and shareBtnClick call shared_from_this.
std::shared_ptr<ShareContentViewController> ShareContentViewController::initWithMD5(std::string md5sum,
                                                                                     std::string title,
                                                                                     std::string artist) {
    return std::make_shared<ShareContentViewController>(std::move(md5sum), std::move(title), std::move(artist));
}

ShareContentViewController::ShareContentViewController(std::string md5sum, std::string title, std::string artist)
    : md5sum_(std::move(md5sum)), title_(std::move(title)), artist_(std::move(artist)) {}

// Both answer handlers hold the screen weakly, and the error handler drops the cancel code, so a
// closed screen gets no alert.
ShareContentViewController::~ShareContentViewController() {
    if (publishOp_) publishOp_->cancel();
}

void ShareContentViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("title_edit_share"));
    // The buttons' closures capture only weak, so the views holding them don't keep the screen
    // alive. self serves only as the text view's delegate, and that reference is weak too.
    auto self = std::static_pointer_cast<ShareContentViewController>(shared_from_this());
    std::weak_ptr<ShareContentViewController> weak = self;

    auto send = std::make_shared<platform::Button>(Rect(266, kNavBarContentTop, 50, 44));
    send->setImage(platform::Image::named("share_send1@2x", {50, 44}));
    send->setImage(platform::Image::named("share_send2@2x", {50, 44}), platform::ControlState::Highlighted);
    send->setTag(kSendButtonTag);
    send->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->shareBtnClick();
    });
    addNavBarRightButton(send);

    auto textBox = borderedBox(Rect(10, kNavBarHeight + 10, 300, 120));
    textView_ = std::make_shared<platform::TextView>(Rect(5, 5, 290, 110));
    textView_->setFont(platform::Font::system(14));
    textView_->setTextColor(platform::Color::black());
    textView_->setReturnKeyType(platform::ReturnKeyType::Default);
    textView_->setDelegate(std::weak_ptr<platform::TextViewDelegate>(self));
    // Prefilled text is set before the placeholder's visibility is computed below, so a prefilled
    // box starts without the placeholder.
    if (shareStr_) textView_->setText(*shareStr_);
    textBox->addSubview(textView_);
    placeholder_ = std::make_shared<platform::Label>(Rect(10, 8, 280, 20), localized("label_say_something"));
    placeholder_->setFont(platform::Font::system(14));
    placeholder_->setTextColor(rgb(180, 180, 180));
    placeholder_->setHidden(!textView_->text().empty());
    textBox->addSubview(placeholder_);
    view()->addSubview(textBox);

    auto card = borderedBox(Rect(10, kNavBarHeight + 140, 300, 78));
    album_ = std::make_shared<platform::ImageView>(Rect(8, 8, 62, 62));
    // The art is addressed by the song's md5sum at the small size; the named image is the
    // placeholder.
    PixwellImageViewLoader::setImageWithURL(album_, albumArtAddress(md5sum_, "small"),
                                            platform::Image::named("history_noresult_default@2x.jpg", {62, 62}));
    card->addSubview(album_);
    auto title = std::make_shared<platform::Label>(Rect(80, 16, 210, 20), title_);
    title->setFont(platform::Font::system(15));
    title->setTextColor(platform::Color::black());
    card->addSubview(title);
    auto artist = std::make_shared<platform::Label>(Rect(80, 42, 210, 18), artist_);
    artist->setFont(platform::Font::system(13));
    artist->setTextColor(rgb(150, 150, 150));
    card->addSubview(artist);
    view()->addSubview(card);

    // The bar above the keyboard with its hide button, shown while typing
    // (at the screen's foot when the keyboard is a hardware one).
    keyboardBar_ = std::make_shared<platform::View>(Rect(0, platform::Keyboard::shownFrame().minY() - 36, 320, 36));
    keyboardBar_->setBackgroundColor(rgb(240, 240, 240));
    auto hide = std::make_shared<platform::Button>(Rect(274, 0, 46, 36));
    hide->setImage(platform::Image::named("keyboard_hide7@2x", {46, 36}));
    hide->setTag(kHideKeyboardTag);
    hide->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->resignKeyboard();
    });
    keyboardBar_->addSubview(hide);
    keyboardBar_->setHidden(true);
    view()->addSubview(keyboardBar_);
    // Raised after all the content views so none of them covers it.
    bringNavBarToFront();
}

void ShareContentViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    // beginPage here pairs with endPage on disappearing, under the same kPageName.
    AnalyticsUtils::beginPage(kPageName);
}

void ShareContentViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
}

bool ShareContentViewController::shouldChangeText(platform::TextView& view, platform::TextRange range,
                                                   const std::string& replacement) {
    // When TextLimit rejects an edit, the whole edit is refused: an alert explains and the text
    // stays as it was.
    if (TextLimit::allowsInsertion(view.text(), range, replacement)) return true;
    HttpUtils::ShowAlertWithText(localized("label_content_out_of_limit"), this->view());
    return false;
}

// Runs after every change, including pastes and deletions, so the placeholder shows only while the
// text is empty.
void ShareContentViewController::didChange(platform::TextView& view) { placeholder_->setHidden(!view.text().empty()); }

void ShareContentViewController::didBeginEditing(platform::TextView&) { keyboardBar_->setHidden(false); }

void ShareContentViewController::didEndEditing(platform::TextView&) { keyboardBar_->setHidden(true); }

void ShareContentViewController::resignKeyboard() {
    if (textView_) textView_->resignFirstResponder();
    if (keyboardBar_) keyboardBar_->setHidden(true);
}

void ShareContentViewController::returnBtnClick() { popOrDismiss(*this); }

void ShareContentViewController::shareBtnClick() {
    AnalyticsUtils::event("publish_feed");
    // When currentUser is unset or returns no user, the user is sent to login if that hook exists,
    // and nothing is published.
    auto user = AppServices::shared().currentUser ? AppServices::shared().currentUser() : std::nullopt;
    if (!user) {
        if (AppServices::shared().goToLogin) AppServices::shared().goToLogin(shared_from_this());
        return;
    }
    const std::string text = textView_ ? textView_->text() : std::string();
    // The text goes base64-encoded inside the JSON; an empty text still sends the comment field.
    nlohmann::json feed = {{"md5sum", md5sum_}, {"comment", ShareUtils::encodeBase64(text)}};
    // Compact output without ASCII escaping; invalid UTF-8 is replaced instead of throwing.
    const std::string feedText = feed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    showLoadingWindow();
    // With no ffid_, this is a first-hand share and both ids become "0". A set ffid_ with no pfid_
    // only gets pfid_ "0".
    if (!ffid_) {
        ffid_ = "0";
        pfid_ = "0";
    }
    if (!pfid_) pfid_ = "0";
    const std::string url = AppSettings::webApiUrl(kAddFeedPath) + "?" +
                            HttpUtils::queryString({{"token", user->token}, {"type", "0001"}});
    std::weak_ptr<ShareContentViewController> weak =
        std::static_pointer_cast<ShareContentViewController>(shared_from_this());
    // A second tap cancels the earlier request before starting a new one, so only one answer
    // reaches the screen.
    if (publishOp_) publishOp_->cancel();
    publishOp_ = HttpUtils::doPost(
        url, {{"feed", feedText}, {"ffid", *ffid_}, {"pfid", *pfid_}, {"uid", user->userID}},
        [weak](const std::string& bytes) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->hideLoadingWindow();
            auto answer = ApiAnswer::parse(bytes);
            if (answer.ok()) {
                // ffid_ "0" marks a first-hand share, which picks kFirstHandCode; any other ffid_
                // records kRepostCode.
                const bool firstHand = screen->ffid_ == std::optional<std::string>("0");
                if (AppServices::shared().addUserStatistic)
                    AppServices::shared().addUserStatistic(firstHand ? kFirstHandCode : kRepostCode, screen->md5sum_);
                // The user's feed listeners are told first, then the delegate with indexpath_, and
                // only then is the success alert shown; the screen closes from the alert's
                // callback.
                platform::NotificationCenter::defaultCenter().post(kUpdateMyFeedNotification);
                if (auto delegate = screen->delegate_.lock()) delegate->shareCompleteWithIndexPath(screen->indexpath_);
                HttpUtils::ShowAlertWithText(localized("label_publish_success"), screen->view(), [weak] {
                    if (auto s = weak.lock()) s->returnBtnClick();
                });
            } else if (answer.kind == ApiAnswer::Kind::NotLogin) {
                // A not-logged-in answer goes to login without an alert.
                if (AppServices::shared().goToLogin) AppServices::shared().goToLogin(screen);
            } else {
                HttpUtils::ShowAlertWithText(localized("label_publish_fail"), screen->view());
            }
        },
        [weak](const platform::Error& error) {
            auto screen = weak.lock();
            // A cancelled request is dropped silently, so replacing the request or destroying the
            // screen shows no error.
            if (!screen || error.code == platform::kURLErrorCancelled) return;
            screen->hideLoadingWindow();
            HttpUtils::ShowAlertWithText(error.localizedDescription, screen->view());
        });
}
