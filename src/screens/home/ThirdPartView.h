#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

// One link row of the song screen (music videos, similar songs, artist):
// icon, text, an arrow and a hairline, with a button over the whole row.
class ThirdPartView : public platform::View {
public:

    const std::shared_ptr<platform::Button>& bgBtn() const { return bgBtn_; }
    const std::shared_ptr<platform::ImageView>& iconIv() const { return iconIv_; }
    const std::shared_ptr<platform::Label>& detailLb() const { return detailLb_; }
    const std::shared_ptr<platform::ImageView>& arrowIv() const { return arrowIv_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }

    ThirdPartView(platform::ConstructionKey, platform::Rect frame) : View(frame) {}

private:
    void didConstruct() override;

    std::shared_ptr<platform::Button> bgBtn_;
    std::shared_ptr<platform::ImageView> iconIv_, arrowIv_;
    std::shared_ptr<platform::Label> detailLb_;
    std::shared_ptr<platform::View> line_;
};
