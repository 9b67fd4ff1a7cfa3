#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// A count button of the feed page's header: an icon with a number below it;
// a touch anywhere on it goes to the button.
class ActionButton : public platform::Button {
public:
    explicit ActionButton(platform::Rect frame);
    void setIcon(std::shared_ptr<platform::Image> icon) { icon_->setImage(std::move(icon)); }
    void setNumber(int number) { number_->setText(std::to_string(number)); }
    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& number() const { return number_; }

private:
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> number_;
};
