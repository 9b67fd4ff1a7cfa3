#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/VelmoPageControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

// The two-page header of the personal page and of another user's page:
// photo, nickname and the follower / following count box on the first page,
// the signature on the second, with a page control below.
class PersonalHeaderView : public platform::View, public platform::ScrollViewDelegate {
public:
    static constexpr double kHeight = 105;
    static constexpr double kBackgroundHeight = 149;

    // photoTappable: the own page opens the profile editor from the photo.
    PersonalHeaderView(platform::ConstructionKey, bool photoTappable);
    static constexpr int kTappablePhotoTag = 6126;

    std::function<void()> onPhotoTap;
    std::function<void()> onFollowers;
    std::function<void()> onFollowings;

    void setSignature(const std::string& text);

    const std::shared_ptr<platform::ScrollView>& pages() const { return pages_; }
    const std::shared_ptr<VelmoPageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<platform::ImageView>& photo() const { return photo_; }
    const std::shared_ptr<platform::Label>& nickName() const { return nickName_; }
    const std::shared_ptr<platform::Button>& followerButton() const { return followerButton_; }
    const std::shared_ptr<platform::Button>& followingButton() const { return followingButton_; }
    const std::shared_ptr<platform::Label>& followerCount() const { return followerCount_; }
    const std::shared_ptr<platform::Label>& followingCount() const { return followingCount_; }
    const std::shared_ptr<platform::View>& newFollowerDot() const { return newFollowerDot_; }
    const std::shared_ptr<platform::Label>& signature() const { return signature_; }

    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

    // The header background's frame for the table's vertical offset y while
    // it is pulled down or scrolled up; top is the background's resting y.
    static platform::Rect stretchedBackground(platform::Rect current, double y, double top);

private:
    void didConstruct() override;

    bool photoTappable_;
    std::shared_ptr<platform::ScrollView> pages_;
    std::shared_ptr<VelmoPageControl> pageControl_;
    std::shared_ptr<platform::ImageView> photo_;
    std::shared_ptr<platform::Label> nickName_;
    std::shared_ptr<platform::Button> followerButton_;
    std::shared_ptr<platform::Button> followingButton_;
    std::shared_ptr<platform::Label> followerCount_;
    std::shared_ptr<platform::Label> followingCount_;
    std::shared_ptr<platform::View> newFollowerDot_;
    std::shared_ptr<platform::Label> signature_;
};
