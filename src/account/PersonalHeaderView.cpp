/*
 * Builds a two-page header from a horizontally paging scroll view 640 points wide. The first
 * 320-point page holds the photo, the nickname and a box of follower and following count buttons.
 * The second page holds a signature title and a multi-line signature label. A page control sits
 * over the bottom edge. Taps reach the public onPhotoTap, onFollowers and onFollowings functions
 * through weak pointers, so a tap that lands after the header is gone does nothing. The subviews
 * are built in didConstruct rather than in the constructor because that code needs
 * shared_from_this. stretchedBackground is a separate static calculation for a background frame
 * placed behind the header.
 */
#include "account/PersonalHeaderView.h"

#include <algorithm>
#include <cmath>

#include "account/AccountScreenSupport.h"
#include "platform/ui/Font.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "kit/ShellColors.h"

using accountscreens::localized;
using platform::Rect;

// Only records the frame, 320 wide and kHeight (105) tall, and the photo flag; every subview is
// created later in didConstruct.
PersonalHeaderView::PersonalHeaderView(platform::ConstructionKey, bool photoTappable)
    : platform::View(Rect(0, 0, 320, kHeight)), photoTappable_(photoTappable) {}

void PersonalHeaderView::didConstruct() {
    setBackgroundColor(platform::Color::clear());
    // The scroll view matches the header, and its content is exactly two pages wide. Paging with
    // bounces off lets the offset settle only at 0 or 320, which scrollViewDidEndDecelerating
    // relies on.
    pages_ = std::make_shared<platform::ScrollView>(Rect(0, 0, 320, kHeight));
    pages_->setPagingEnabled(true);
    pages_->setBounces(false);
    pages_->setShowsHorizontalScrollIndicator(false);
    pages_->setContentSize({640, kHeight});
    // The header is handed over as a weak pointer, so the scroll view it owns does not keep it
    // alive.
    pages_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(
        std::static_pointer_cast<PersonalHeaderView>(shared_from_this())));
    addSubview(pages_);

    // Every tap handler below captures this weak pointer rather than the header itself, so
    // controls owned by the header do not keep it alive.
    std::weak_ptr<PersonalHeaderView> weak = std::static_pointer_cast<PersonalHeaderView>(shared_from_this());
    photo_ = accountscreens::imageView(Rect(16, 20, 54, 54), platform::Image::named("common_photo@2x.jpg", {54, 54}));
    photo_->setBorderWidth(1);
    photo_->setBorderColor(platform::Color::white());
    photo_->setClipsToBounds(true);
    // Without the flag the photo takes no touches and carries no tag, so onPhotoTap can never fire
    // on that header.
    if (photoTappable_) {
        photo_->setUserInteractionEnabled(true);
        photo_->setTag(kTappablePhotoTag);
        photo_->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
            // Both the header and the function are checked, so an unset onPhotoTap makes the tap a
            // no-op.
            if (auto header = weak.lock(); header && header->onPhotoTap) header->onPhotoTap();
        }));
    }
    pages_->addSubview(photo_);
    nickName_ = std::make_shared<platform::Label>(Rect(80, 36, 140, 22));
    nickName_->setFont(platform::Font::boldSystem(16));
    nickName_->setTextColor(platform::Color::white());
    nickName_->setBackgroundColor(platform::Color::clear());
    pages_->addSubview(nickName_);

    const auto small = platform::Font::system(12);
    // The count box is as wide as the wider of the two localized titles in the 12-point font, plus
    // 23. For example, widths of 40 and 52 give 75, so the box spans x 229 to 304 and ends 16
    // points from the page's right edge.
    const double boxWidth = std::max(platform::measureText(localized("label_follower"), small).width,
                                     platform::measureText(localized("label_following"), small).width) +
                            23;
    auto box = std::make_shared<platform::View>(Rect(304 - boxWidth, 0, boxWidth, kHeight));
    box->setBackgroundColor(platform::Color::clear());
    // Builds one 52-point-tall button with a centred title at y 8 and a count label at y 26 that
    // starts at "0". It stores the label through the reference parameter and binds the tap to the
    // given std::function member, so one lambda serves both callbacks.
    auto makeCountButton = [&](double y, const char* key, std::shared_ptr<platform::Label>& count,
                               std::function<void()> PersonalHeaderView::*action) {
        auto button = std::make_shared<platform::Button>(Rect(0, y, boxWidth, 52));
        button->setBackgroundColor(platform::Color::clear());
        auto title = std::make_shared<platform::Label>(Rect(0, 8, boxWidth, 16), localized(key));
        title->setFont(small);
        title->setTextColor(platform::Color::white());
        title->setTextAlignment(platform::TextAlignment::Center);
        // The title and count labels ignore touches, so a tap on the text still reaches the button
        // underneath.
        title->setUserInteractionEnabled(false);
        button->addSubview(title);
        count = std::make_shared<platform::Label>(Rect(0, 26, boxWidth, 18), "0");
        count->setFont(platform::Font::boldSystem(14));
        count->setTextColor(platform::Color::white());
        count->setTextAlignment(platform::TextAlignment::Center);
        count->setUserInteractionEnabled(false);
        button->addSubview(count);
        button->addAction(platform::ControlEvent::TouchUpInside, [weak, action](const std::shared_ptr<platform::Control>&) {
            auto header = weak.lock();
            // The member function is tested for emptiness before it is called, so an unset
            // onFollowers or onFollowings is skipped.
            if (header && (*header).*action) ((*header).*action)();
        });
        box->addSubview(button);
        return button;
    };
    // The follower button covers y 0 to 52, a 1-point white line sits at 52, and the following
    // button covers y 53 to 105, which fills kHeight exactly.
    followerButton_ = makeCountButton(0, "label_follower", followerCount_, &PersonalHeaderView::onFollowers);
    auto line = std::make_shared<platform::View>(Rect(0, 52, boxWidth, 1));
    line->setBackgroundColor(platform::Color::white());
    box->addSubview(line);
    followingButton_ = makeCountButton(53, "label_following", followingCount_, &PersonalHeaderView::onFollowings);
    // A 6-point red dot with a 3-point radius sits in the follower button's top right corner. It
    // starts hidden and is shown only through newFollowerDot().
    newFollowerDot_ = std::make_shared<platform::View>(Rect(boxWidth - 10, 6, 6, 6));
    newFollowerDot_->setBackgroundColor(rgb(255, 0, 0));
    newFollowerDot_->setCornerRadius(3);
    newFollowerDot_->setHidden(true);
    newFollowerDot_->setUserInteractionEnabled(false);
    followerButton_->addSubview(newFollowerDot_);
    pages_->addSubview(box);

    // The second page begins at x 320, so the labels at x 350 have a 30-point inset and a width of
    // 260.
    auto signatureTitle = std::make_shared<platform::Label>(Rect(350, 14, 260, 18), localized("label_signature"));
    signatureTitle->setFont(platform::Font::boldSystem(14));
    signatureTitle->setTextColor(platform::Color::white());
    pages_->addSubview(signatureTitle);
    signature_ = std::make_shared<platform::Label>(Rect(350, 36, 260, 20));
    signature_->setFont(platform::Font::system(14));
    signature_->setTextColor(platform::Color::white());
    // Any number of lines is allowed here; setSignature sets the height that fits the text.
    signature_->setNumberOfLines(0);
    pages_->addSubview(signature_);

    // The page control is added to the header rather than to the scroll view, so it stays at x 140
    // to 180, 12 points above the bottom edge, while the pages slide. It has two pages, and page 0
    // is current.
    pageControl_ = platform::construct<VelmoPageControl>(Rect(140, kHeight - 12, 40, 8), 2, 0);
    pageControl_->setHighlightColor(platform::Color::white());
    pageControl_->setNormalColor(platform::Color{0, 0, 0, 0.5});
    addSubview(pageControl_);
}

// Sets the text, then gives the label the height of that text measured in the same 14-point font
// at the label's 260-point width, plus 6. The label's origin and width are kept.
void PersonalHeaderView::setSignature(const std::string& text) {
    signature_->setText(text);
    const double height =
        platform::measureText(text, platform::Font::system(14), 260, 0, platform::kTallestMeasuredText).height + 6;
    Rect frame = signature_->frame();
    signature_->setFrame(Rect(frame.minX(), frame.minY(), frame.width(), height));
}

void PersonalHeaderView::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
    // Maps the horizontal offset to a page index as floor((x − 160) / 320) + 1. An offset of 0
    // gives floor(−0.5) + 1 = 0, and an offset of 320 gives floor(0.5) + 1 = 1.
    pageControl_->setCurPager(static_cast<int>(std::floor((scrollView.contentOffset().x - 160) / 320)) + 1);
}

// While y is between 0 and −122, the frame moves down by half the pull and grows by the same
// amount: y = −40 gives minY = top + 20 and height 169. At −122 or beyond, the height is fixed at
// 210 and the frame follows the pull one for one; both branches give top + 61 at y = −122. For y >
// 0 it moves up by y and keeps its height. At exactly 0 the current frame is returned as given.
Rect PersonalHeaderView::stretchedBackground(Rect current, double y, double top) {
    if (y < 0 && y > -122) return Rect(current.minX(), top - 0.5 * y, current.width(), kBackgroundHeight - 0.5 * y);
    if (y <= -122) return Rect(current.minX(), top - y - 61, current.width(), 210);
    if (y > 0) return Rect(current.minX(), top - y, current.width(), current.height());
    return current;
}
