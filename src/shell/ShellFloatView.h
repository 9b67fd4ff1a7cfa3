#pragma once

#include "platform/ui/View.h"

// The floating now-playing disc as the shell hosts it (the player's screens
// own its look; until they come it draws a plain record). The shell decides
// where it is, when it shows and what a drag or a tap does.
class ShellFloatView : public platform::View {
public:
    static constexpr double kWidth = 59;
    static constexpr double kHeight = 60;

    using View::View;
    void draw(platform::Painter& painter) const override;
};
