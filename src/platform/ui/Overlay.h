#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

class ActivityIndicator;

// A translucent panel over a view: either text only (the transient message
// the program shows for a second) or a spinner with text over a dimmed view.
// The panel is a dark rounded box in the middle of the view that fits its
// texts (white, centred; the detail wraps onto as many lines as it needs).
// Showing and hiding fade over kAnimationDuration on the run loop's clock.
class Overlay : public View {
public:
    enum class Mode { Text, Progress };
    static constexpr double kAnimationDuration = 0.2;
    // Room between the panel and the view's edges, and around the panel's content.
    static constexpr double kMargin = 20;
    static constexpr double kPadding = 20;
    static constexpr double kCornerRadius = 10;

    // Sized to the view, added as its front-most subview, faded in.
    static std::shared_ptr<Overlay> showOn(const std::shared_ptr<View>& view, Mode mode, bool animated = true);

    Mode mode() const { return mode_; }
    // The texts go through these, so the panel grows or shrinks to fit them.
    void setTitleText(std::string text);
    void setDetailText(std::string text);
    // For the texts' look (font, lines); their frames are the overlay's.
    Label& titleLabel() { return *title_; }
    Label& detailLabel() { return *detail_; }
    const Label& titleLabel() const { return *title_; }
    const Label& detailLabel() const { return *detail_; }
    const View& panel() const { return *panel_; }
    bool isShowing() const { return showing_; }
    bool isDimmingBackground() const { return mode_ == Mode::Progress; }

    // Fades out, removes itself from its view, then calls done.
    void hide(bool animated, std::function<void()> done = nullptr);

    void layoutSubviews() override;

    Overlay(ConstructionKey, Rect frame, Mode mode);

private:
    void didConstruct() override;

    Mode mode_;
    bool showing_ = false;
    std::shared_ptr<View> panel_;
    std::shared_ptr<ActivityIndicator> spinner_;
    std::shared_ptr<Label> title_;
    std::shared_ptr<Label> detail_;
};

}  // namespace platform
