#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The receiver of captured audio behind RecordSingleton: the engine that
// currently runs the microphone.
class SingletonDelegate {
public:
    virtual ~SingletonDelegate() = default;
    // One chunk, on the capture thread. The flag says recording was off when
    // the chunk was taken; no receiver relies on it.
    virtual void NotifyDataReceived(const std::uint8_t* bytes, std::size_t length, bool flag) = 0;
    // The capture failed (to start, or later).
    virtual void NotifyError(const std::string& message) = 0;
};
