#pragma once

#include <memory>
#include <optional>

#include "platform/ui/IndexPath.h"
#include "records/DBFeedItem.h"

// Told by the feed page each time it disappears, with its feed (possibly
// changed in place) and the opener's index path.
class FeedCommentDelegate {
public:
    virtual ~FeedCommentDelegate() = default;
    virtual void feedCommentComplete(const std::shared_ptr<DBFeedItem>& feed,
                                     std::optional<platform::IndexPath> indexpath) = 0;
};
