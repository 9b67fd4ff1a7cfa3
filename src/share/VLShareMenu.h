#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "share/SocialShareService.h"
#include "share/VLShareMenuDelegate.h"

struct ShellServices;

// The share pop-up for one song: a dimmed cover over its owner's whole view
// and a white panel of targets sliding up from the bottom. The first target
// is the application's own hall (handed to the delegate); the others share to
// outside networks through the social sharing service, the menu doing the
// address pre-fetches, building the content and reporting the outcome.
//
// Owners make one menu with their view's bounds, add it to their view, set
// themselves as delegate, keep it and call showWithMD5 for every share:
//     shareMenu_ = platform::construct<VLShareMenu>(view()->bounds());
//     view()->addSubview(shareMenu_);
//     shareMenu_->setDelegate(weakSelfAsDelegate);
//     shareMenu_->showWithMD5(md5sum, title, artist);
class VLShareMenu : public platform::View {
public:
    static constexpr double kPanelHeight = 232;
    static constexpr double kAnimationSeconds = 0.2;
    // Tags of the target buttons, so scripts and tests can find them.
    static constexpr int kZorvekButtonTag = 7801;
    static constexpr int kWechatButtonTag = 7802;
    static constexpr int kWechatTimelineButtonTag = 7803;
    static constexpr int kQQButtonTag = 7804;
    static constexpr int kQQZoneButtonTag = 7805;
    static constexpr int kWeiboButtonTag = 7806;
    static constexpr int kFacebookButtonTag = 7807;
    static constexpr int kTwitterButtonTag = 7808;
    static constexpr int kInstagramButtonTag = 7809;
    static constexpr int kDismissButtonTag = 7800;

    // Builds cover, panel and the targets of the current language (decided
    // here, once). The menu starts hidden with its panel below its bottom edge.
    // service: the sharing service to use; nullptr takes the platform one.
    VLShareMenu(platform::ConstructionKey, platform::Rect frame,
                std::shared_ptr<SocialShareService> service = nullptr);

    // Stores each argument that is present (an absent one keeps the stored
    // value), brings the menu to the front of its superview, shows it and
    // slides the panel up.
    void showWithMD5(const std::optional<std::string>& md5sum, const std::optional<std::string>& title,
                     const std::optional<std::string>& artist);
    // Slides the panel down and hides the menu when the slide ends.
    void hide();

    // The screen's own pop-up (made over its view on first use and kept
    // there) shows the song, its answers going to delegate.
    static std::shared_ptr<VLShareMenu> showOver(platform::ViewController& screen,
                                                 const std::string& md5sum, const std::string& title,
                                                 const std::string& artist, std::weak_ptr<VLShareMenuDelegate> delegate);

    std::weak_ptr<VLShareMenuDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<VLShareMenuDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::string& md5sum() const { return md5sum_; }
    const std::string& title() const { return title_; }
    const std::string& artist() const { return artist_; }
    void setMd5sum(std::string v) { md5sum_ = std::move(v); }
    void setTitle(std::string v) { title_ = std::move(v); }
    void setArtist(std::string v) { artist_ = std::move(v); }

    const std::shared_ptr<platform::Button>& dismissButton() const { return dismissButton_; }
    const std::shared_ptr<platform::View>& popupView() const { return popupView_; }
    const std::shared_ptr<platform::Label>& hintLabel() const { return hintLabel_; }
    const std::shared_ptr<platform::View>& targetView() const { return targetView_; }
    // The target buttons of the language set made at construction, in cell order.
    const std::vector<std::shared_ptr<platform::Button>>& targetButtons() const { return targetButtons_; }
    bool isChineseSet() const { return chineseSet_; }

    // Tap actions (touch up inside).
    void onDismissButtonClicked();
    void onZorvekButtonClicked();
    void onWechatButtonClicked();
    void onWechatTimelineButtonClicked();
    void onQQButtonClicked();
    void onQQZoneButtonClicked();
    void onWeiboButtonClicked();
    void onFacebookButtonClicked();
    void onTwitterButtonClicked();
    void onInstagramButtonClicked();

    // Fills ShellServices::showShareMenu: one menu, made on first use over the
    // root navigation controller's view (the view holding the tab shell),
    // whose delegate becomes the given object (when it implements
    // VLShareMenuDelegate) at every show.
    static void installInto(ShellServices& services);

private:
    enum class Flow { MusicFirst, AlbumOnly, Weibo };
    void didConstruct() override;
    std::shared_ptr<platform::Button> addTarget(int cell, const std::string& caption, const std::string& image,
                                                int tag, void (VLShareMenu::*action)());
    void startShare(Flow flow, int serviceType);

    std::weak_ptr<VLShareMenuDelegate> delegate_;
    std::shared_ptr<SocialShareService> service_;
    std::string md5sum_, title_, artist_;
    bool chineseSet_ = false;
    std::shared_ptr<platform::Button> dismissButton_;
    std::shared_ptr<platform::View> popupView_;
    std::shared_ptr<platform::Label> hintLabel_;
    std::shared_ptr<platform::View> targetView_;
    std::vector<std::shared_ptr<platform::Button>> targetButtons_;

    friend class VLShareFlow;
};
