#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/render/LoopFrameCheck.h"

namespace testsupport {

// With ZORVEK_FRAME_CHECK in the environment, a screen test's key window has
// its frames drawn as the run loop turns and each checked against a whole
// render; every difference fails the test when the check ends (at report()
// or at the latest when this goes). Nothing at all without the variable.
class FrameCheckOnRequest {
public:
    void start() {
        if (platform::FrameCheck::requested() && !check_) check_ = std::make_unique<platform::LoopFrameCheck>();
    }
    void report() {
        if (!check_) return;
        for (const auto& difference : check_->check().differences()) ADD_FAILURE() << "frame check: " << difference.describe();
        check_.reset();
    }
    ~FrameCheckOnRequest() { report(); }

private:
    std::unique_ptr<platform::LoopFrameCheck> check_;
};

}  // namespace testsupport
