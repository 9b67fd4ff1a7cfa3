#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {

class ViewRenderer;
class Window;

// The frame check: a window's picture, brought up to date frame by frame by
// repainting only what changed, is compared with a whole render of the same
// tree after each frame. Where the two differ, the partial repaint lost a
// region: the check says on which screen, at which frame and where. Off
// unless asked for (ZORVEK_FRAME_CHECK in the environment, or by a test):
// every frame then costs a whole render more. ZORVEK_FRAME_CHECK_PICTURES
// names a folder for both pictures of the first differing frames.
class FrameCheck {
public:
    // Whether the environment asks for the check: ZORVEK_FRAME_CHECK set to
    // anything but nothing or 0.
    static bool requested();

    struct Difference {
        std::string screen;  // the screen in front
        long frame = 0;
        Rect pixels;         // device pixels that differ, as one rectangle
        std::string describe() const;
    };

    // Compares picture (the window's frame just drawn) with a whole render
    // of window as it stands; notes and reports (on stderr) a difference.
    // Answers whether they agree.
    bool check(Window& window, const ViewRenderer& picture, long frame);

    long framesChecked() const { return checked_; }
    // The differences found, oldest first (the first kKept of them).
    const std::vector<Difference>& differences() const { return differences_; }
    long differenceCount() const { return found_; }
    static constexpr std::size_t kKept = 100;

private:
    std::unique_ptr<ViewRenderer> whole_;
    std::vector<Difference> differences_;
    long checked_ = 0;
    long found_ = 0;
};

// Names the screen in front of window: the class of the view controller a
// user sees (presented over the rest, the top of a navigation stack, the
// shown child of a container) and its title when it has one.
std::string frontScreenName(const Window& window);

// The rectangle holding every pixel in which two surfaces of the same size
// differ by more than tolerance in a channel; empty when none does.
Rect differingPixels(const ViewRenderer& a, const ViewRenderer& b, int tolerance = 2);
// Levels a channel may differ by before the check counts it: cairo blends
// the edges of translucent shapes a few levels apart when a clip cuts them
// (a partial frame's edge); a lost region differs by far more.
constexpr int kFrameCheckTolerance = 8;

}  // namespace platform
