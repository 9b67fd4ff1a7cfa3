#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// The general pasteboard. It always keeps the last text put on it; while a
// window is open the window host also hands the text to the desktop's
// clipboard, so it can be pasted into other programs. Thread-safe.
class Pasteboard {
public:
    using SystemWriter = std::function<void(const std::string& text)>;

    static Pasteboard& general();

    void setString(const std::string& text);
    std::optional<std::string> string() const;

    // Installed by the window host while it has a desktop clipboard; an empty
    // writer removes it.
    void setSystemWriter(SystemWriter writer);

    void reset();  // empty, no system writer

private:
    mutable std::mutex mutex_;
    std::optional<std::string> text_;
    SystemWriter systemWriter_;
};

}  // namespace platform
