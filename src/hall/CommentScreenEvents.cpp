/*
 * Reads the keyboard's new top edge from frameEnd[1] and the duration from a notification,
 * defaulting to 0.25 seconds.
 */
#include "hall/CommentScreenEvents.h"


std::optional<CommentScreenEvents::KeyboardMove> CommentScreenEvents::keyboardMove(const platform::Notification& note) {
    const auto& info = note.userInfo;
    if (!info.is_object() || !info.contains("frameEnd") || !info["frameEnd"].is_array() || info["frameEnd"].size() < 2)
        return std::nullopt;
    return KeyboardMove{info["frameEnd"][1].get<double>(), info.value("duration", 0.25)};
}
