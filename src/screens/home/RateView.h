#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"

// One round badge of the candidates screen: the candidate's match rate in a
// white circle with a ring; the selected badge grows and turns blue.
class RateView : public platform::View {
public:
    static constexpr double kSize = 29;
    static constexpr double kSelectedScale = 1.4;
    static constexpr double kAnimationSeconds = 0.3;
    static constexpr platform::Color kSelectedFill{22 / 255.0, 165 / 255.0, 239 / 255.0, 1};
    static constexpr platform::Color kText{49 / 255.0, 55 / 255.0, 66 / 255.0, 1};

    RateView(platform::ConstructionKey, platform::Rect frame) : View(frame) {}

    void setRateText(const std::string& text) { rateLb_->setText(text); }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    const std::shared_ptr<platform::View>& borderView() const { return borderView_; }
    const std::shared_ptr<platform::Label>& rateLb() const { return rateLb_; }

private:
    void didConstruct() override;
    std::shared_ptr<platform::View> borderView_;
    std::shared_ptr<platform::Label> rateLb_;
    bool selected_ = false;
};
