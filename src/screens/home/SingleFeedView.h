#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Button;
}

// The song screen's problem-report panel: three rows (picture, playback,
// lyric) whose buttons carry the tags 0, 1 and 2. The texts are the same in
// every language.
class SingleFeedView : public platform::View {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 137;


    const std::shared_ptr<platform::Button>& firBtn() const { return firBtn_; }
    const std::shared_ptr<platform::Button>& senBtn() const { return senBtn_; }
    const std::shared_ptr<platform::Button>& thirBtn() const { return thirBtn_; }

    SingleFeedView(platform::ConstructionKey, platform::Rect frame);

private:
    void didConstruct() override;
    std::shared_ptr<platform::Button> makeRow(double y, int tag, const char* icon, const char* text);
    void addLine(double y);

    std::shared_ptr<platform::Button> firBtn_, senBtn_, thirBtn_;
};
