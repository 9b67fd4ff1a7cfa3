#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

// One grid place of the more menu: an image button with its own caption
// under the image. `type` names the action the menu reports; `index` is the
// place in the grid (four to a row).
class VLMoreMenuButton : public platform::Button {
public:
    static constexpr double kWidth = 76;
    static constexpr double kHeight = 100;
    static constexpr int kPerRow = 4;

    VLMoreMenuButton(platform::ConstructionKey, unsigned type, unsigned index);

    unsigned type() const { return type_; }
    unsigned index() const { return index_; }
    const std::shared_ptr<platform::Label>& textLabel() const { return textLabel_; }

    // The driver finds the button by its caption.
    std::string accessibilityText() const override { return textLabel_->text(); }

private:
    void didConstruct() override;

    unsigned type_;
    unsigned index_;
    std::shared_ptr<platform::Label> textLabel_;
};
