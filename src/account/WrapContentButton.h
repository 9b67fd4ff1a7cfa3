#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// A button that keeps the right edge it was created with and widens to the
// left to fit its current title.
class WrapContentButton : public platform::Button {
public:
    WrapContentButton(platform::ConstructionKey, platform::Rect frame);

    void setButtonIcon(std::shared_ptr<platform::Image> image);
    void setButtonTitle(const std::string& title, std::shared_ptr<platform::Image> bgImage);

    platform::Rect originFrame() const { return originFrame_; }
    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& label() const { return label_; }
    std::string accessibilityText() const override { return label_ ? label_->text() : ""; }

private:
    void didConstruct() override;

    platform::Rect originFrame_;
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> label_;
};
