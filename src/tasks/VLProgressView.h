#pragma once

#include "platform/ui/View.h"

// The recorded composer's playback progress: a pie sector that grows
// clockwise from 12 o'clock as the recording plays.
class VLProgressView : public platform::View {
public:
    explicit VLProgressView(platform::Rect frame);

    float percent() const { return percent_; }
    // Stores only; the caller asks for the redraw.
    void setPercent(float percent) { percent_ = percent; }
    // The sweep drawn for the stored percent, in radians (0 .. 2π).
    double sweepAngle() const;

    void draw(platform::Painter& painter) const override;

private:
    float percent_ = 0;
};
