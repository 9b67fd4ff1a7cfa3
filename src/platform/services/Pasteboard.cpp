/*
 * Keeps the last string set and passes it to the system writer, if there is one. The writer is
 * copied under the lock and called after it is released, so the writer may call back into the
 * pasteboard.
 */
#include "platform/services/Pasteboard.h"

namespace platform {

Pasteboard& Pasteboard::general() {
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::setString(const std::string& text) {
    SystemWriter writer;
    {
        std::lock_guard guard(mutex_);
        text_ = text;
        writer = systemWriter_;
    }
    if (writer) writer(text);
}

std::optional<std::string> Pasteboard::string() const {
    std::lock_guard guard(mutex_);
    return text_;
}

void Pasteboard::setSystemWriter(SystemWriter writer) {
    std::lock_guard guard(mutex_);
    systemWriter_ = std::move(writer);
}

void Pasteboard::reset() {
    std::lock_guard guard(mutex_);
    text_.reset();
    systemWriter_ = nullptr;
}

}  // namespace platform
