// The settings screen's sleep timer: the choice panel over a dimmed cover and
// the one-second countdown that stops the player at zero.
#include <cstdio>

#include "player/VelmoPlayer.h"
#include "settings/MoreSectionViewController.h"
#include "settings/SettingsServices.h"

using platform::Color;
using platform::Rect;

std::string MoreSectionViewController::countdownText(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2d:%.2d", seconds / 60, seconds % 60);
    return text;
}

void MoreSectionViewController::sleepModeValueChanged(platform::Switch& sender) {
    if (sender.isOn()) {
        if (!sleepView_) {
            double h = view()->bounds().height();
            sleepView_ = SleepModeView::make(Rect(0, h, SleepModeView::kWidth, SleepModeView::kHeight));
            sleepView_->setDelegate(std::weak_ptr<SleepViewDelegate>(self()));
        }
        showSleepView();
        return;
    }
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
                if (auto s = weak.lock(); s && s->sleepView_ == panel) s->sleepView_.reset();
            });
    }
    cancelSleep();
}

void MoreSectionViewController::showSleepView() {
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
    coverView_->addGestureRecognizer(sleepGesture_);
    view()->addSubview(coverView_);
    view()->bringSubviewToFront(coverView_);
    view()->addSubview(sleepView_);
    view()->bringSubviewToFront(sleepView_);
    double y = view()->bounds().height() - SleepModeView::kHeight;
    auto cover = coverView_;
    auto panel = sleepView_;
    platform::View::animate(kSleepPanelSeconds, [&] {
        cover->setAlpha(0.4);
        Rect r = panel->frame();
        panel->setFrame(Rect(r.minX(), y, r.width(), r.height()));
    });
}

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
            if (!s || s->sleepView_ != panel) {
                panel->removeFromSuperview();
                return;
            }
            s->removeSleepPanel();
            s->tearDownCover();
        });
}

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
    if (seconds <= 0) {
        sleepSwh_->setOn(false);
        return;
    }
    sleepSwh_->setOn(true);
    sleepTime_ = seconds;
    sleepTimeLbl_->setText(countdownText(seconds));
    sleepTimeLbl_->setHidden(false);
    if (countDownTimer_) countDownTimer_->invalidate();
    // The timer holds the screen, so the countdown runs on after the screen
    // has left; invalidating the timer lets the screen go.
    auto me = self();
    countDownTimer_ = platform::Timer::scheduled(1.0, true, [me](const std::shared_ptr<platform::Timer>&) { me->fireCountDown(); });
}

void MoreSectionViewController::fireCountDown() {
    if (sleepTime_ <= 0) return;
    --sleepTime_;
    if (sleepTime_ == 0) {
        sleepSwh_->setOn(false);
        cancelSleep();
        stopPlay();
        return;
    }
    sleepTimeLbl_->setText(countdownText(sleepTime_));
}

void MoreSectionViewController::cancelSleep() {
    if (sleepSwh_) sleepSwh_->setOn(false);
    sleepTime_ = 0;
    if (sleepTimeLbl_) sleepTimeLbl_->setHidden(true);
    if (countDownTimer_) countDownTimer_->invalidate();
    countDownTimer_.reset();
}

void MoreSectionViewController::stopPlay() {
    if (auto player = SettingsServices::shared().player()) player->stop();
}
