#pragma once

#include <optional>
#include <string>

// The automatic recogniser's listener (the engine).
class VLAutoRecognizerDelegate {
public:
    virtual ~VLAutoRecognizerDelegate() = default;
    // One session's answer, on the recogniser's queue.
    virtual void onAutoResult(const std::optional<std::string>& answer) = 0;
};
