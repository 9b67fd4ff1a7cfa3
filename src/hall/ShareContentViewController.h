/*
 * Declares the feed composer, built by initWithMD5 or the constructor from a song's md5sum, title
 * and artist. The caller sets ffid, pfid, indexpath and shareStr through their setters before the
 * screen loads. The controller is its own text view's delegate, so every edit passes
 * shouldChangeText before it lands and didChange after it, while the begin and end editing
 * callbacks follow focus. The outcome goes back through the weakly held ShareContentDelegate, and
 * the pending publish request is kept in publishOp_.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/HttpUtils.h"
#include "hall/ShareContentDelegate.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "kit/BaseViewController.h"

// The feed composer: publishes one song into the hall with an optional text
// of at most 139 characters, first-hand or as a repost of a feed.
class ShareContentViewController : public BaseViewController, public platform::TextViewDelegate {
public:
    static constexpr const char* kPageName = "sharePage";
    static constexpr const char* kAddFeedPath = "apptest/v1.php/sns/feed/add_feed";
    static constexpr const char* kUpdateMyFeedNotification = "update_my_feed";
    // The two codes that tell a first-hand post from a repost of a feed.
    static constexpr const char* kFirstHandCode = "11";
    static constexpr const char* kRepostCode = "12";
    // Control tags that tell the send button and the keyboard-hiding control apart.
    static constexpr int kSendButtonTag = 7401;
    static constexpr int kHideKeyboardTag = 7402;

    static std::shared_ptr<ShareContentViewController> initWithMD5(std::string md5sum, std::string title,
                                                                   std::string artist);
    ShareContentViewController(std::string md5sum, std::string title, std::string artist);
    ~ShareContentViewController() override;

    const std::optional<std::string>& ffid() const { return ffid_; }
    void setFfid(std::optional<std::string> v) { ffid_ = std::move(v); }
    const std::optional<std::string>& pfid() const { return pfid_; }
    void setPfid(std::optional<std::string> v) { pfid_ = std::move(v); }
    const std::optional<platform::IndexPath>& indexpath() const { return indexpath_; }
    void setIndexpath(std::optional<platform::IndexPath> v) { indexpath_ = v; }
    const std::optional<std::string>& shareStr() const { return shareStr_; }
    void setShareStr(std::optional<std::string> v) { shareStr_ = std::move(v); }
    // Held weakly, so the composer never keeps its caller alive; a caller gone by then cannot be
    // reached.
    void setDelegate(std::weak_ptr<ShareContentDelegate> d) { delegate_ = std::move(d); }

    const std::string& md5sum() const { return md5sum_; }
    const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
    const std::shared_ptr<platform::Label>& placeholderLabel() const { return placeholder_; }
    const std::shared_ptr<platform::ImageView>& albumView() const { return album_; }

    void shareBtnClick();
    void resignKeyboard();
    void returnBtnClick();

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    bool shouldChangeText(platform::TextView& view, platform::TextRange range, const std::string& replacement) override;
    void didChange(platform::TextView& view) override;
    void didBeginEditing(platform::TextView& view) override;
    void didEndEditing(platform::TextView& view) override;

private:
    std::string md5sum_, title_, artist_;
    std::optional<std::string> ffid_, pfid_, shareStr_;
    std::optional<platform::IndexPath> indexpath_;
    std::weak_ptr<ShareContentDelegate> delegate_;
    std::shared_ptr<platform::TextView> textView_;
    std::shared_ptr<platform::Label> placeholder_;
    std::shared_ptr<platform::View> keyboardBar_;
    std::shared_ptr<platform::ImageView> album_;
    // Handle of the publish request in flight, owned by the screen.
    HttpUtils::Handle publishOp_;
};
