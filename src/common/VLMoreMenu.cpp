/*
 * Runs the song screen's more menu: a hidden, dimmed cover holding a full-size transparent button
 * and a white panel parked just below the cover's bottom edge. setButtonTypes rebuilds the grid
 * buttons for the chosen types. show refreshes every button from the delegate's current state and
 * slides the panel up. A touch on the cover or a tap on any button slides it down, and a button
 * tap then reports its type to the delegate. Looks come from two tables, one fixed per type and
 * one per repeat mode, while the download button is chosen from the delegate's two download flags.
 */
#include "common/VLMoreMenu.h"

#include "common/SlidingPanel.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Image.h"

using platform::Color;
using platform::ControlState;
using platform::Image;
using platform::Rect;

namespace {

// The image area of a grid place (76 x 100 less the image insets).
const platform::Size kImageSize{46, 46};

std::shared_ptr<Image> image(const char* name) { return Image::named(name, kImageSize); }
std::string localized(const char* key) { return platform::Localization::shared().string(key); }

struct Look {
    const char* normal;
    const char* pressed;  // nullptr: none
    const char* captionKey;
};

// Types 2-5 always look the same.
const Look* fixedLook(unsigned type) {
    static const Look looks[] = {
        {"more_share1@2x", "more_share2@2x", "moremenu_share"},
        {"more_artist1@2x", "more_artist2@2x", "moremenu_artist"},
        {"more_similar1@2x", "more_similar2@2x", "moremenu_similar"},
        {"more_mv1@2x", "more_mv2@2x", "moremenu_mv"},
    };
    // Indexes by the offset from kShare: type 4 (similar) maps to looks[2]; types 0 and 1 and
    // anything above 5 get no fixed look.
    if (type < VLMoreMenu::kShare || type > VLMoreMenu::kMusicVideo) return nullptr;
    return &looks[type - VLMoreMenu::kShare];
}

const Look* repeatLook(int mode) {
    static const Look looks[] = {
        {"more_mode_repeat_single1@2x", "more_mode_repeat_single2@2x", "btn_repeat_one"},
        {"more_mode_repeat_all1@2x", "more_mode_repeat_all2@2x", "btn_repeat_all"},
        {"more_mode_random1@2x", "more_mode_random2@2x", "btn_repeat_random"},
    };
    // Modes outside 0-2 get no look, and the caller then leaves the button unchanged.
    if (mode < 0 || mode > 2) return nullptr;
    return &looks[mode];
}

// Always writes all three state images, the enabled flag and the caption together, even when an
// image is null.
void apply(VLMoreMenuButton& button, std::shared_ptr<Image> normal, std::shared_ptr<Image> pressed,
           std::shared_ptr<Image> disabled, bool enabled, std::string caption) {
    button.setImage(std::move(normal), ControlState::Normal);
    button.setImage(std::move(pressed), ControlState::Highlighted);
    button.setImage(std::move(disabled), ControlState::Disabled);
    button.setEnabled(enabled);
    button.textLabel()->setText(std::move(caption));
}

}  // namespace

VLMoreMenu::VLMoreMenu(platform::ConstructionKey, Rect frame) : View(frame) {
    setBackgroundColor(Color::gray(0, 0.5));
    setHidden(true);
}

void VLMoreMenu::didConstruct() {
    std::weak_ptr<VLMoreMenu> weak = std::static_pointer_cast<VLMoreMenu>(shared_from_this());
    // The mask covers the whole menu and follows its size; because the panel is added after it,
    // touches reach the mask only outside the panel, and TouchDown hides the menu before the
    // finger lifts.
    maskButton_ = platform::construct<platform::Button>(bounds());
    maskButton_->setBackgroundColor(Color::clear());
    maskButton_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
    maskButton_->addAction(platform::ControlEvent::TouchDown, [weak](const auto&) {
        if (auto self = weak.lock()) self->hide();
    });
    addSubview(maskButton_);

    // The panel starts at a y equal to the menu's height, just out of sight below it, for slideUp
    // to bring into view.
    popupView_ = std::make_shared<View>(Rect(0, frame().height(), kPanelWidth, kPanelHeight));
    popupView_->setBackgroundColor(Color::white());
    addSubview(popupView_);
}

void VLMoreMenu::setButtonTypes(std::vector<unsigned> types) {
    // Old buttons are detached before the list is replaced, so repeated calls do not stack grids.
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    buttonTypes_ = std::move(types);
    std::weak_ptr<VLMoreMenu> weak = std::static_pointer_cast<VLMoreMenu>(shared_from_this());
    for (std::size_t i = 0; i < buttonTypes_.size(); ++i) {
        // A button's grid place comes from its position in the list, not from its type.
        auto button = platform::construct<VLMoreMenuButton>(buttonTypes_[i], static_cast<unsigned>(i));
        unsigned type = buttonTypes_[i];
        // The type is copied into the closure, so a tap reports the type the button was built for.
        button->addAction(platform::ControlEvent::TouchUpInside, [weak, type](const auto&) {
            if (auto self = weak.lock()) self->clicked(type);
        });
        popupView_->addSubview(button);
        buttons_.push_back(button);
    }
    refreshUI();
}

void VLMoreMenu::show() {
    // Refreshing first makes the download and repeat looks match the delegate's state at the
    // moment of showing.
    refreshUI();
    slidingpanel::slideUp(*this, *popupView_, kPanelHeight, kAnimationSeconds);
}

void VLMoreMenu::hide() { slidingpanel::slideDown(*this, *popupView_, kAnimationSeconds); }

void VLMoreMenu::clicked(unsigned type) {
    // The menu starts sliding away before the delegate hears the type.
    hide();
    if (auto d = delegate_.lock()) d->onMenuButtonClicked(type);
}

void VLMoreMenu::refreshUI() {
    // Locked once per refresh, so every button is styled from the same delegate, or from none.
    auto delegate = delegate_.lock();
    for (auto& button : buttons_) refreshButton(*button, delegate);
}

void VLMoreMenu::refreshButton(VLMoreMenuButton& button, const std::shared_ptr<VLMoreMenuDelegate>& delegate) {
    switch (button.type()) {
        case kDownload:
            // Downloaded wins over download-enabled; with no delegate the button takes the
            // disabled look, which has only a disabled image and is not tappable.
            if (delegate && delegate->isDownloaded())
                apply(button, image("more_downloaded@2x"), nullptr, nullptr, true, kDownloadedText);
            else if (delegate && delegate->isDownloadEnable())
                apply(button, image("more_download1@2x"), image("more_download2@2x"), nullptr, true, kDownloadText);
            else
                apply(button, nullptr, nullptr, image("more_download_disable@2x"), false, kCannotDownloadText);
            return;
        case kRepeatMode: {
            // Without a delegate the mode reads as 0, the repeat-one look.
            const Look* look = repeatLook(delegate ? delegate->getRepeatMode() : 0);
            if (!look) return;  // an unknown mode leaves the button as it was
            apply(button, image(look->normal), image(look->pressed), nullptr, true, localized(look->captionKey));
            return;
        }
        default:
            if (const Look* look = fixedLook(button.type()))
                apply(button, image(look->normal), image(look->pressed), nullptr, true, localized(look->captionKey));
            return;  // any other type stays a blank button
    }
}
