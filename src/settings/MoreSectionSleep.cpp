// The settings screen's sleep timer: the choice panel over a dimmed cover and
// the switch and label that show the process's one countdown.
#include <cstdio>

#include "settings/MoreSectionViewController.h"
#include "settings/SleepCountdown.h"

using platform::Color;
using platform::Rect;

// Minutes and seconds, each at least two digits: 125 seconds gives 02:05, and 3600 gives 60:00.
std::string MoreSectionViewController::countdownText(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2d:%.2d", seconds / 60, seconds % 60);
    return text;
}

void MoreSectionViewController::sleepModeValueChanged(platform::Switch& sender) {
    if (sender.isOn()) {
        // The panel is made once and kept. It starts just below the view's bottom edge, so
        // showSleepView can slide it up.
        if (!sleepView_) {
            double h = view()->bounds().height();
            sleepView_ = platform::construct<SleepModeView>(Rect(0, h, SleepModeView::kWidth, SleepModeView::kHeight));
            sleepView_->setDelegate(std::weak_ptr<SleepViewDelegate>(self()));
        }
        showSleepView();
        return;
    }
    // Turning the switch off slides the panel down by its height, and cancels the countdown at
    // once without waiting for the animation.
    if (sleepView_) {
        auto panel = sleepView_;
        std::weak_ptr<MoreSectionViewController> weak = self();
        platform::View::animate(
            kSleepPanelSeconds,
            [&] {
                Rect r = panel->frame();
                panel->setFrame(Rect(r.minX(), r.minY() + SleepModeView::kHeight, r.width(), r.height()));
            },
            [weak, panel](bool) {
                panel->removeFromSuperview();
                // The member is cleared only if it still holds this panel, so a panel made after
                // the animation began is kept.
                if (auto s = weak.lock(); s && s->sleepView_ == panel) s->sleepView_.reset();
            });
    }
    cancelSleep();
}

void MoreSectionViewController::showSleepView() {
    // The cover is made fully transparent, and the animation below fades it to 0.4.
    if (!coverView_) {
        coverView_ = std::make_shared<platform::View>(view()->bounds());
        coverView_->setBackgroundColor(Color::black());
        coverView_->setAlpha(0);
    }
    if (!sleepGesture_) {
        sleepGesture_ = std::make_shared<platform::TapGestureRecognizer>();
        std::weak_ptr<MoreSectionViewController> weak = self();
        sleepGesture_->addAction([weak](platform::GestureRecognizer&) {
            if (auto s = weak.lock()) s->sleepCoverTapAction();
        });
    }
    // The cover and panel are added again on each show and raised to the front, the cover first so
    // the panel sits above it.
    coverView_->addGestureRecognizer(sleepGesture_);
    view()->addSubview(coverView_);
    view()->bringSubviewToFront(coverView_);
    view()->addSubview(sleepView_);
    view()->bringSubviewToFront(sleepView_);
    // Slides the panel up until its bottom meets the view's bottom edge.
    double y = view()->bounds().height() - SleepModeView::kHeight;
    auto cover = coverView_;
    auto panel = sleepView_;
    platform::View::animate(kSleepPanelSeconds, [&] {
        cover->setAlpha(0.4);
        Rect r = panel->frame();
        panel->setFrame(Rect(r.minX(), y, r.width(), r.height()));
    });
}

// Removes the recognizer and the cover and drops both, so the next showSleepView builds them
// again.
void MoreSectionViewController::tearDownCover() {
    if (coverView_) {
        if (sleepGesture_) coverView_->removeGestureRecognizer(sleepGesture_);
        coverView_->removeFromSuperview();
    }
    coverView_.reset();
    sleepGesture_.reset();
}

void MoreSectionViewController::removeSleepPanel() {
    if (sleepView_) sleepView_->removeFromSuperview();
    sleepView_.reset();
}

// Slides the panel out past the bottom edge and fades the cover; the countdown is left running.
void MoreSectionViewController::hideSleepView() {
    if (!sleepView_) return;
    auto panel = sleepView_;
    auto cover = coverView_;
    double y = view()->bounds().height();
    std::weak_ptr<MoreSectionViewController> weak = self();
    platform::View::animate(
        kSleepPanelSeconds,
        [&] {
            Rect r = panel->frame();
            panel->setFrame(Rect(r.minX(), y, r.width(), r.height()));
            if (cover) cover->setAlpha(0);
        },
        [weak, panel](bool) {
            auto s = weak.lock();
            // If the screen is gone or the panel was replaced meanwhile, only this panel is taken
            // off, and the current panel and cover stay.
            if (!s || s->sleepView_ != panel) {
                panel->removeFromSuperview();
                return;
            }
            s->removeSleepPanel();
            s->tearDownCover();
        });
}

// A tap on the dimmed cover dismisses the panel as if no time were chosen: after the slide, the
// panel's delegate cancels the sleep, which also turns the switch off.
void MoreSectionViewController::sleepCoverTapAction() {
    if (!sleepView_) return;
    auto panel = sleepView_;
    auto cover = coverView_;
    std::weak_ptr<MoreSectionViewController> weak = self();
    platform::View::animate(
        kSleepPanelSeconds,
        [&] {
            Rect r = panel->frame();
            panel->setFrame(Rect(r.minX(), r.minY() + SleepModeView::kHeight, r.width(), r.height()));
            if (cover) cover->setAlpha(0);
        },
        [weak, panel](bool) {
            if (auto d = panel->delegate().lock()) d->cancelSleep();
            panel->removeFromSuperview();
            auto s = weak.lock();
            if (!s || s->sleepView_ != panel) return;
            s->removeSleepPanel();
            s->tearDownCover();
        });
}

void MoreSectionViewController::doSleepWithStartTime(int seconds) {
    hideSleepView();
    // A choice of zero or less turns the switch back off and starts nothing; hideSleepView has
    // already run either way.
    if (seconds <= 0) {
        sleepSwh_->setOn(false);
        return;
    }
    // The countdown is the process's, not this screen's: it runs on after the
    // screen has left, and every settings screen shows the same one.
    SleepCountdown::shared().start(seconds);
}

void MoreSectionViewController::showSleepCountdown() {
    // Reads the shared countdown, so the switch and label match it on every call; 90 seconds left
    // shows 01:30 with the switch on.
    const int left = SleepCountdown::shared().remaining();
    if (sleepSwh_) sleepSwh_->setOn(left > 0);
    if (!sleepTimeLbl_) return;
    // The label is hidden when nothing is left, and its text is updated only while time remains.
    sleepTimeLbl_->setHidden(left < 1);
    if (left > 0) sleepTimeLbl_->setText(countdownText(left));
}

void MoreSectionViewController::cancelSleep() {
    // Cancels the countdown for the whole process, not only for this screen.
    SleepCountdown::shared().cancel();
    if (sleepSwh_) sleepSwh_->setOn(false);
    if (sleepTimeLbl_) sleepTimeLbl_->setHidden(true);
}
