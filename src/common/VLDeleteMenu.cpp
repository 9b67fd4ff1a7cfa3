/*
 * Builds the edit-mode bottom bar, slides it between its hidden and shown frames, turns the
 * screen's selection counts into button titles, and passes taps to the delegate. didConstruct adds
 * a hairline and the two buttons, whose taps reach deleteTapped and selectTapped through weak
 * references. allSelected_ starts false and is set only by setSelectCount, so the toggle's meaning
 * depends on the counts the screen last sent. Show and hide share moveTo, which animates the frame
 * and hands the resulting frame to the caller's animation block.
 */
#include "common/VLDeleteMenu.h"

#include "platform/foundation/Localization.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr const char* kDeleteKey = "btn_delete";
constexpr const char* kSelectAllKey = "label_select_all";
constexpr const char* kDeselectAllKey = "label_deselect_all";

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

}  // namespace

VLDeleteMenu::VLDeleteMenu(platform::ConstructionKey, Rect frame)
    : View(frame), originFrame_(frame), targetFrame_(frame.offsetBy(0, -frame.height())) {
    setBackgroundColor(Color::white());
}

void VLDeleteMenu::didConstruct() {
    auto hairline = std::make_shared<View>(Rect(0, 0, 320, 0.5));
    hairline->setBackgroundColor({222 / 255.0, 222 / 255.0, 222 / 255.0, 1});
    addSubview(hairline);

    deleteButton_ = platform::construct<VLDeleteButton>(Rect(24, 6.5, 127, 32), VLDeleteButton::kTypeRed);
    selectButton_ = platform::construct<VLDeleteButton>(Rect(169, 6.5, 127, 32), VLDeleteButton::kTypePlain);
    // The buttons' actions capture the bar weakly because the bar owns the buttons; a tap after
    // the bar is gone does nothing.
    std::weak_ptr<VLDeleteMenu> weak = std::static_pointer_cast<VLDeleteMenu>(shared_from_this());
    deleteButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto self = weak.lock()) self->deleteTapped();
    });
    selectButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto self = weak.lock()) self->selectTapped();
    });
    addSubview(deleteButton_);
    addSubview(selectButton_);
}

void VLDeleteMenu::showWithAnimations(const std::function<void(Rect)>& animations,
                                      std::function<void(bool)> completion) {
    moveTo(targetFrame_, animations, std::move(completion));
}

void VLDeleteMenu::hideWithAnimations(const std::function<void(Rect)>& animations,
                                      std::function<void(bool)> completion) {
    moveTo(originFrame_, animations, std::move(completion));
}

namespace {

std::function<void(Rect)> listEndsAboveBar(const std::shared_ptr<platform::View>& list) {
    std::weak_ptr<platform::View> weak = list;
    return [weak](Rect bar) {
        auto list = weak.lock();
        if (!list) return;
        Rect frame = list->frame();
        // Keeps the list's origin and width and sets its height to the distance from its top to
        // the bar's top: a bar top at 519 with the list at y 64 gives a height of 455.
        list->setFrame(Rect(frame.minX(), frame.minY(), frame.width(), bar.minY() - frame.minY()));
    };
}

}  // namespace

void VLDeleteMenu::showAbove(const std::shared_ptr<platform::View>& list, std::function<void(bool)> completion) {
    showWithAnimations(listEndsAboveBar(list), std::move(completion));
}

void VLDeleteMenu::hideBelow(const std::shared_ptr<platform::View>& list, std::function<void(bool)> completion) {
    hideWithAnimations(listEndsAboveBar(list), std::move(completion));
}

void VLDeleteMenu::moveTo(Rect frame, const std::function<void(Rect)>& animations,
                          std::function<void(bool)> completion) {
    View::animate(
        kAnimationSeconds,
        [&] {
            setFrame(frame);
            // this->frame() reads back the frame just set, so the caller's block sees the bar's
            // destination inside the same animation.
            if (animations) animations(this->frame());
        },
        [completion = std::move(completion)](bool finished) {
            if (completion) completion(finished);
        });
}

void VLDeleteMenu::setSelectCount(unsigned selected, unsigned total) {
    // Equal counts mean all selected, including 0 of 0, so an empty list shows the deselect title
    // and a toggle tap sends deselect-all.
    allSelected_ = selected == total;
    selectButton_->setTitle(localized(allSelected_ ? kDeselectAllKey : kSelectAllKey));
    std::string word = localized(kDeleteKey);
    // Five picked rows give the delete word followed by "(5)"; zero shows the word alone.
    deleteButton_->setTitle(selected > 0 ? word + "(" + std::to_string(selected) + ")" : word);
}

void VLDeleteMenu::deleteTapped() {
    if (auto d = delegate_.lock()) d->onDeleteButtonClicked(*this);
}

void VLDeleteMenu::selectTapped() {
    auto d = delegate_.lock();
    if (!d) return;
    // The same button sends either call; which one depends only on the last counts given to
    // setSelectCount.
    if (allSelected_) d->onDeselectAllButtonClicked(*this);
    else d->onSelectAllButtonClicked(*this);
}
