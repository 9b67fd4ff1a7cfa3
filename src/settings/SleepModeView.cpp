/*
 * Builds the sleep timer's choice panel: four duration rows stacked from the top, two hairlines,
 * then a confirm row. Each row is a button whose tag routes its tap to clickButton. A duration tap
 * highlights that row and records its index; the confirm tap turns the recorded index into seconds
 * for the delegate and then clears the choice.
 */
#include "settings/SleepModeView.h"

#include <cstdio>

#include "common/ImageUtils.h"
#include "kit/ShellColors.h"
#include "platform/foundation/Localization.h"

using platform::Color;
using platform::ControlState;
using platform::Rect;

namespace {

// A duration button's tag is its index into this table, so the order fixes each row's position and
// title.
const int kMinutes[] = {10, 30, 60, 90};

}  // namespace

SleepModeView::SleepModeView(platform::ConstructionKey, Rect frame)
    : View(frame), colorNormal(rgb(158, 158, 158)), colorHighlighted(rgb(6, 164, 255)) {
    setBackgroundColor(rgb(234, 234, 234));
}

// Converts minutes to seconds, so index 2 gives 60 * 60 = 3600, while -1 (nothing chosen) or 4
// gives 0.
int SleepModeView::secondsForIndex(int index) { return index >= 0 && index < 4 ? kMinutes[index] * 60 : 0; }

void SleepModeView::didConstruct() {
    // The button actions hold the view weakly, so buttons the view owns never keep it alive.
    std::weak_ptr<SleepModeView> weak = std::static_pointer_cast<SleepModeView>(shared_from_this());
    auto normal = ImageUtils::imageWithColor(Color::white(), Rect(0, 0, 320, 44));
    auto pressed = ImageUtils::imageWithColor(rgb(234, 234, 234), Rect(0, 0, 320, 44));
    auto makeButton = [&](Rect frame, const std::string& title, int tag) {
        auto button = platform::construct<platform::Button>(frame, title);
        button->titleLabel()->setFont(platform::Font::system(18));
        button->setTitleColor(colorNormal, ControlState::Normal);
        button->setBackgroundImage(normal, ControlState::Normal);
        button->setBackgroundImage(pressed, ControlState::Highlighted);
        button->setTag(tag);
        button->addAction(platform::ControlEvent::TouchUpInside, [weak, tag](const auto&) {
            if (auto self = weak.lock()) self->clickButton(tag);
        });
        addSubview(button);
        buttons_.push_back(button);
    };
    for (int i = 0; i < 4; ++i) {
        char title[16];
        std::snprintf(title, sizeof title, "%dmin", kMinutes[i]);
        // Rows are 44 tall from the top, so tag 3 sits at y 132 and ends at 176, just above the
        // first hairline.
        makeButton(Rect(0, 44.0 * i, 320, 44), title, i);
    }
    for (double y : {176.0, 185.0}) {
        auto line = std::make_shared<View>(Rect(0, y, 320, 1));
        line->setBackgroundColor(colorNormal);
        addSubview(line);
    }
    makeButton(Rect(0, 186, 320, 44), platform::Localization::shared().string("btn_ok"), kConfirmTag);
}

void SleepModeView::clickButton(int tag) {
    if (tag >= 0 && tag < 4) {
        for (int i = 0; i < 4; ++i)
            buttons_[i]->setTitleColor(i == tag ? colorHighlighted : colorNormal, ControlState::Normal);
        currentIndex_ = tag;
        return;
    }
    if (tag != kConfirmTag) return;
    auto d = delegate_.lock();
    if (!d) return;
    int seconds = secondsForIndex(currentIndex_);
    d->doSleepWithStartTime(seconds);
    // Cleared after confirming, so a second confirm with no new pick sends 0.
    currentIndex_ = -1;
}
