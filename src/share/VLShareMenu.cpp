/*
 * Builds the share menu: a full-size view holding a transparent dismiss button and a white panel
 * that slides up from below, with a heading and a grid of share targets. Each target button calls
 * one handler. The network handlers go through startShare to a VLShareFlow start function, passing
 * this menu and the service; the in-app target goes to the delegate instead. showOver and
 * installInto find or create the menu on a host view, set its delegate and show it.
 */
#include "share/VLShareMenu.h"

#include "common/ShareUtils.h"
#include "common/SlidingPanel.h"
#include "kit/ShellColors.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Image.h"
#include "share/VLShareFlow.h"
#include "kit/ShellServices.h"
#include "kit/VLController.h"

using platform::Color;
using platform::ControlState;
using platform::Rect;

namespace {

std::string localized(const char* key) { return platform::Localization::shared().string(key); }
const Color kCaptionColor = rgb(134, 137, 137);

}  // namespace

// A null service falls back to the platform service, so tests can pass a fake and other callers
// can pass nothing.
VLShareMenu::VLShareMenu(platform::ConstructionKey, Rect frame, std::shared_ptr<SocialShareService> service)
    : View(frame), service_(service ? std::move(service) : SocialShareService::platformService()) {
    // The menu itself is the dimmed cover.
    setBackgroundColor(Color::gray(0, 0.5));
    setHidden(true);
}

void VLShareMenu::didConstruct() {
    std::weak_ptr<VLShareMenu> weak = std::static_pointer_cast<VLShareMenu>(shared_from_this());
    // Covers the whole menu and is added before the panel, so it lies under the panel in subview
    // order; a tap on it hides the menu.
    dismissButton_ = platform::construct<platform::Button>(bounds());
    dismissButton_->setBackgroundColor(Color::clear());
    dismissButton_->setTag(kDismissButtonTag);
    dismissButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto self = weak.lock()) self->onDismissButtonClicked();
    });

    // Its top sits at the menu's bottom edge, out of view, for slideUp to raise by kPanelHeight.
    popupView_ = std::make_shared<View>(Rect(0, frame().height(), 320, kPanelHeight));
    popupView_->setBackgroundColor(Color::white());

    auto heading = std::make_shared<View>(Rect(0, 0, 320, 32));
    heading->setBackgroundColor(rgb(230, 230, 230));
    hintLabel_ = std::make_shared<platform::Label>(Rect(16, 0, 288, 32), localized("label_share_too"));
    hintLabel_->setFont(platform::Font::system(16));
    hintLabel_->setTextColor(kCaptionColor);
    hintLabel_->setBackgroundColor(Color::clear());
    heading->addSubview(hintLabel_);

    auto divider = std::make_shared<View>(Rect(0, 32, 320, 0.5));
    divider->setBackgroundColor(rgb(211, 211, 211));

    targetView_ = std::make_shared<View>(Rect(0, 32, 320, 200));
    targetView_->setBackgroundColor(Color::clear());

    popupView_->addSubview(heading);
    popupView_->addSubview(targetView_);
    // Added after the target view, which also starts at y 32, so the half-point divider stays
    // above it.
    popupView_->addSubview(divider);
    addSubview(dismissButton_);
    addSubview(popupView_);

    // Cell 0 is always the in-app target, which goes to the delegate rather than to a network.
    addTarget(0, localized("label_vel_mora"), "share_zorvek", kZorvekButtonTag, &VLShareMenu::onZorvekButtonClicked);
    // Only an exact zh-Hans language gives the six Chinese targets in cells 0 to 5; any other
    // gives four in one row.
    chineseSet_ = ShareUtils::getCurrentLanguage() == "zh-Hans";
    if (chineseSet_) {
        addTarget(1, "微信", "share_wechat", kWechatButtonTag, &VLShareMenu::onWechatButtonClicked);
        addTarget(2, "朋友圈", "share_timeline", kWechatTimelineButtonTag,
                  &VLShareMenu::onWechatTimelineButtonClicked);
        addTarget(3, "QQ", "share_qq", kQQButtonTag, &VLShareMenu::onQQButtonClicked);
        addTarget(4, "QQ空间", "share_qqzone", kQQZoneButtonTag, &VLShareMenu::onQQZoneButtonClicked);
        addTarget(5, "微博", "share_weibo", kWeiboButtonTag, &VLShareMenu::onWeiboButtonClicked);
    } else {
        addTarget(1, "Facebook", "share_facebook", kFacebookButtonTag, &VLShareMenu::onFacebookButtonClicked);
        addTarget(2, "Twitter", "share_twitter", kTwitterButtonTag, &VLShareMenu::onTwitterButtonClicked);
        addTarget(3, "Instagram", "share_instagram", kInstagramButtonTag, &VLShareMenu::onInstagramButtonClicked);
    }
}

std::shared_ptr<platform::Button> VLShareMenu::addTarget(int cell, const std::string& caption,
                                                         const std::string& image, int tag,
                                                         void (VLShareMenu::*action)()) {
    // Four cells per row, so cell 5 is column 1, row 1: its button sits at (99, 120) and its
    // caption at (84, 166).
    int column = cell % 4;
    int row = cell / 4;
    auto button = platform::construct<platform::Button>(Rect(23 + 76 * column, 20 + 100 * row, 46, 46));
    // Image names add 1@2x for the normal image and 2@2x for the pressed one, so share_qq gives
    // share_qq1@2x.
    button->setImage(platform::Image::named(image + "1@2x", {46, 46}), ControlState::Normal);
    button->setImage(platform::Image::named(image + "2@2x", {46, 46}), ControlState::Highlighted);
    button->setTag(tag);
    button->setAccessibilityLabel(caption);
    std::weak_ptr<VLShareMenu> weak = std::static_pointer_cast<VLShareMenu>(shared_from_this());
    // Calls the handler through the member pointer on the locked menu; the weak capture stops the
    // button, which the menu owns, from keeping it alive.
    button->addAction(platform::ControlEvent::TouchUpInside, [weak, action](const auto&) {
        if (auto self = weak.lock()) ((*self).*action)();
    });
    targetView_->addSubview(button);

    // The 76-wide caption is centred under the button, at x 46 + 76 * column.
    auto label = std::make_shared<platform::Label>(Rect(8 + 76 * column, 66 + 100 * row, 76, 34), caption);
    label->setFont(platform::Font::system(14));
    label->setTextColor(kCaptionColor);
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    targetView_->addSubview(label);

    targetButtons_.push_back(button);
    return button;
}

void VLShareMenu::showWithMD5(const std::optional<std::string>& md5sum, const std::optional<std::string>& title,
                              const std::optional<std::string>& artist) {
    // A missing value keeps the previous song's field, so showing again with nullopt reuses it.
    if (md5sum) md5sum_ = *md5sum;
    if (title) title_ = *title;
    if (artist) artist_ = *artist;
    slidingpanel::slideUp(*this, *popupView_, kPanelHeight, kAnimationSeconds);
}

// The share flow's result callback also calls this when the service reports kBegan.
void VLShareMenu::hide() { slidingpanel::slideDown(*this, *popupView_, kAnimationSeconds); }

void VLShareMenu::onDismissButtonClicked() { hide(); }

void VLShareMenu::onZorvekButtonClicked() {
    if (auto d = delegate_.lock()) d->onShareToZorvek();
}

void VLShareMenu::onWechatButtonClicked() { startShare(Flow::MusicFirst, ShareType::kWeChatSession); }
void VLShareMenu::onWechatTimelineButtonClicked() { startShare(Flow::MusicFirst, ShareType::kWeChatTimeline); }
void VLShareMenu::onQQButtonClicked() { startShare(Flow::AlbumOnly, ShareType::kQQ); }
void VLShareMenu::onQQZoneButtonClicked() { startShare(Flow::MusicFirst, ShareType::kQZone); }
void VLShareMenu::onWeiboButtonClicked() { startShare(Flow::Weibo, ShareType::kSinaWeibo); }
void VLShareMenu::onFacebookButtonClicked() { startShare(Flow::AlbumOnly, ShareType::kFacebook); }
void VLShareMenu::onTwitterButtonClicked() { startShare(Flow::AlbumOnly, ShareType::kTwitter); }
void VLShareMenu::onInstagramButtonClicked() { startShare(Flow::AlbumOnly, ShareType::kInstagram); }

void VLShareMenu::startShare(Flow flow, int serviceType) {
    // The flow takes its own strong reference and reads the song from the menu now, at the tap.
    auto self = std::static_pointer_cast<VLShareMenu>(shared_from_this());
    switch (flow) {
        case Flow::MusicFirst: VLShareFlow::startMusicFirst(self, service_, serviceType); break;
        case Flow::AlbumOnly: VLShareFlow::startAlbumOnly(self, service_, serviceType); break;
        case Flow::Weibo: VLShareFlow::startWeibo(self, service_); break;
    }
}

std::shared_ptr<VLShareMenu> VLShareMenu::showOver(platform::ViewController& screen, const std::string& md5sum,
                                                   const std::string& title, const std::string& artist,
                                                   std::weak_ptr<VLShareMenuDelegate> delegate) {
    auto host = screen.view();
    std::shared_ptr<VLShareMenu> menu;
    // Reuses an existing menu on the host; if there are several, the last in subview order wins.
    for (const auto& sub : host->subviews())
        if (auto found = std::dynamic_pointer_cast<VLShareMenu>(sub)) menu = found;
    if (!menu) {
        // Created at the host's full bounds, so its cover spans the whole screen view.
        menu = platform::construct<VLShareMenu>(host->bounds());
        host->addSubview(menu);
    }
    menu->setDelegate(std::move(delegate));
    menu->showWithMD5(md5sum, title, artist);
    return menu;
}

void VLShareMenu::installInto(ShellServices& services) {
    // The one menu of the tab shell, kept by the seam itself.
    auto menu = std::make_shared<std::shared_ptr<VLShareMenu>>();
    services.showShareMenu = [menu](const std::string& md5sum, const std::string& title, const std::string& artist,
                                    std::weak_ptr<platform::Object> delegate) {
        auto root = VLController::sharedInstance().rootNavigationController();
        if (!root) return;
        auto host = root->view();
        // A new menu is built when none exists yet or when the root view is no longer the menu's
        // parent.
        if (!*menu || (*menu)->superview() != host) {
            *menu = platform::construct<VLShareMenu>(host->bounds());
            host->addSubview(*menu);
        }
        (*menu)->setDelegate(std::dynamic_pointer_cast<VLShareMenuDelegate>(delegate.lock()));
        (*menu)->showWithMD5(md5sum, title, artist);
    };
}
