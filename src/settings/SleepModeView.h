#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

// What the sleep panel tells its owner.
class SleepViewDelegate {
public:
    virtual ~SleepViewDelegate() = default;
    // seconds 0: confirmed without a duration.
    virtual void doSleepWithStartTime(int seconds) = 0;
    virtual void cancelSleep() = 0;
};

// The sleep timer's choice panel: 10, 30, 60 or 90 minutes and a confirm button.
class SleepModeView : public platform::View {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 230;
    static constexpr int kConfirmTag = 4;

    SleepModeView(platform::ConstructionKey, platform::Rect frame);

    // Target of all five buttons, by tag.
    void clickButton(int tag);

    std::weak_ptr<SleepViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<SleepViewDelegate> d) { delegate_ = std::move(d); }
    int currentIndex() const { return currentIndex_; }
    // The four duration buttons, then the confirm button.
    const std::vector<std::shared_ptr<platform::Button>>& buttons() const { return buttons_; }

    // Seconds for a chosen index; 0 for none.
    static int secondsForIndex(int index);

    const platform::Color colorNormal;
    const platform::Color colorHighlighted;

private:
    void didConstruct() override;
    std::weak_ptr<SleepViewDelegate> delegate_;
    int currentIndex_ = -1;
    std::vector<std::shared_ptr<platform::Button>> buttons_;
};
