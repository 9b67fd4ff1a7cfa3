#pragma once

#include <optional>

#include "platform/ui/IndexPath.h"

// Told by the song comment list after a comment was added.
class CommentDelegate {
public:
    virtual ~CommentDelegate() = default;
    virtual void commentCompleteWithIndexPath(std::optional<platform::IndexPath> indexpath) = 0;
};
