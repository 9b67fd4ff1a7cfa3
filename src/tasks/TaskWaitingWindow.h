#pragma once

#include <memory>
#include <string>

#include "platform/ui/Overlay.h"

// The sending overlay of the task screens: a spinner with a detail text over
// the dimmed screen (tag 1000), in front of everything while it shows.
class TaskWaitingWindow {
public:
    static constexpr int kTag = 1000;

    void show(const std::shared_ptr<platform::View>& over, const std::string& detailText);
    void hide();
    bool isShowing() const { return overlay_ && overlay_->isShowing(); }
    const std::shared_ptr<platform::Overlay>& overlay() const { return overlay_; }

private:
    std::shared_ptr<platform::Overlay> overlay_;
};
