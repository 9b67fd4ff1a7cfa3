#pragma once

#include <optional>
#include <string>

// What the listening screen hears from automatic listening.
class AutoRecorderDelegate {
public:
    virtual ~AutoRecorderDelegate() = default;
    // One session's answer (JSON text) or nullopt; on the automatic
    // recogniser's queue, so view work must move to the main queue.
    virtual void onAutoRecorderResult(const std::optional<std::string>& answer) = 0;
};
