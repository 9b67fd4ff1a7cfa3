#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {

// A translucent panel over a view: either text only (the transient message
// the program shows for a second) or a spinner with text over a dimmed view.
// Showing and hiding fade over animationDuration on the run loop's clock.
class Overlay : public View {
public:
    enum class Mode { Text, Progress };
    static constexpr double kAnimationDuration = 0.2;

    // Sized to the view, added as its front-most subview, faded in.
    static std::shared_ptr<Overlay> showOn(const std::shared_ptr<View>& view, Mode mode, bool animated = true);

    Mode mode() const { return mode_; }
    Label& titleLabel() { return *title_; }
    Label& detailLabel() { return *detail_; }
    bool isShowing() const { return showing_; }
    bool isDimmingBackground() const { return mode_ == Mode::Progress; }

    // Fades out, removes itself from its view, then calls done.
    void hide(bool animated, std::function<void()> done = nullptr);

    struct Private {};
    Overlay(Private, Rect frame, Mode mode);

private:
    Mode mode_;
    bool showing_ = false;
    std::shared_ptr<Label> title_;
    std::shared_ptr<Label> detail_;
};

}  // namespace platform
