#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

// One count tile of the song screen's bar (comments, collects, shares): an
// icon over a number, with a button over the whole tile. The song screen
// sets the icon, the number, the button's tag and its action.
class ActivityView : public platform::View {
public:

    const std::shared_ptr<platform::Button>& bgBtn() const { return bgBtn_; }
    const std::shared_ptr<platform::ImageView>& iconIv() const { return iconIv_; }
    const std::shared_ptr<platform::Label>& numLb() const { return numLb_; }

    ActivityView(platform::ConstructionKey, platform::Rect frame) : View(frame) {}

private:
    void didConstruct() override;

    std::shared_ptr<platform::Button> bgBtn_;
    std::shared_ptr<platform::ImageView> iconIv_;
    std::shared_ptr<platform::Label> numLb_;
};
