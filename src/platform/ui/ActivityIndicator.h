#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform {

class Painter;
class Timer;

// A spinner of twelve spokes that steps on the run loop's clock while
// animating; hidden while stopped unless told otherwise.
class ActivityIndicator : public View {
public:
    enum class Style { WhiteLarge, White, Gray };
    static constexpr int kSpokes = 12;
    static constexpr double kStepSeconds = 1.0 / kSpokes;  // one turn a second

    explicit ActivityIndicator(Style style = Style::White);
    ~ActivityIndicator() override;

    Style style() const { return style_; }
    void setStyle(Style style);
    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }
    // Which spoke is brightest now; moves one step per kStepSeconds.
    int phase() const { return phase_; }

    static Size sizeForStyle(Style style);
    void draw(Painter& painter) const override;

private:
    Style style_;
    Color color_;
    bool hidesWhenStopped_ = true;
    int phase_ = 0;
    std::shared_ptr<Timer> timer_;
};

}  // namespace platform
