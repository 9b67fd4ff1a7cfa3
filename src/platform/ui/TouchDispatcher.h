#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Touch.h"

namespace platform {

class GestureRecognizer;
class View;
class Window;

// One finger's journey through a window: hit testing at touch-down, the
// recognisers on the hit view and its ancestors, and the view's own touch
// handlers (cancelled once a recogniser that cancels touches takes over).
class TouchDispatcher {
public:
    explicit TouchDispatcher(Window& window) : window_(window) {}

    void down(Point p);
    void move(Point p);
    void up(Point p);
    void cancel();
    bool active() const { return active_; }

private:
    void feed(TouchPhase phase);
    void settle();  // lets the first recognised gesture win
    void finish();

    Window& window_;
    bool active_ = false;
    Touch touch_;
    std::shared_ptr<View> view_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::shared_ptr<GestureRecognizer> winner_;
    bool viewCancelled_ = false;
    double lastUpTime_ = -1e9;
    Point lastUpPoint_;
    int tapCount_ = 0;
};

}  // namespace platform
