/*
 * Checks how Keyboard::frameChange reads a frame-change notification: the top is the second number
 * of the frameEnd array, and the duration falls back to Keyboard::kAnimationDuration when it is
 * missing or not a number. No info, or any fault in the end frame, gives no change at all.
 */
#include "platform/ui/Keyboard.h"

#include <gtest/gtest.h>

#include <optional>

namespace platform {
namespace {

// expected is empty for info that must be rejected.
struct FrameCase {
    const char* what;
    nlohmann::json info;
    std::optional<Keyboard::FrameChange> expected;
};

TEST(KeyboardFrameChangeTest, ReadsTheTopOfTheEndFrameAndTheDuration) {
    const std::vector<FrameCase> cases = {
        {"as posted", {{"frameEnd", {0, 264, 320, 216}}, {"duration", 0.3}}, Keyboard::FrameChange{264, 0.3}},
        {"no duration", {{"frameEnd", {0, 480, 320, 216}}}, Keyboard::FrameChange{480, Keyboard::kAnimationDuration}},
        {"duration not a number", {{"frameEnd", {0, 10, 320, 216}}, {"duration", "slow"}},
         Keyboard::FrameChange{10, Keyboard::kAnimationDuration}},
        {"no information", nullptr, std::nullopt},
        {"no end frame", {{"duration", 0.25}}, std::nullopt},
        {"end frame not an array", {{"frameEnd", {{"y", 264}}}}, std::nullopt},
        {"end frame too short", {{"frameEnd", {0, 264}}}, std::nullopt},
        {"end frame not numbers", {{"frameEnd", {0, "264", 320, 216}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        Notification note{Keyboard::kWillChangeFrameNotification, nullptr, c.info};
        auto change = Keyboard::frameChange(note);
        ASSERT_EQ(change.has_value(), c.expected.has_value()) << c.what;
        if (!change) continue;
        EXPECT_EQ(change->top, c.expected->top) << c.what;
        // Exact equality on the double: a given duration passes through unaltered, 0.3 in and 0.3
        // out.
        EXPECT_EQ(change->duration, c.expected->duration) << c.what;
    }
}

}  // namespace
}  // namespace platform
