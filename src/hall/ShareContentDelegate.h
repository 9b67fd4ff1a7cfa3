#pragma once

#include <optional>

#include "platform/ui/IndexPath.h"

// Told by the feed composer after a publish the service accepted, with the
// caller's own index path (none for a first-hand share).
class ShareContentDelegate {
public:
    virtual ~ShareContentDelegate() = default;
    virtual void shareCompleteWithIndexPath(std::optional<platform::IndexPath> indexpath) = 0;
};
