#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One comment on a feed or a song. Never stored; it lives in the list of the
// screen that shows it.
struct CommentItem : platform::Object {
    std::optional<std::string> commentObjID;   // id of the commented object
    std::optional<std::string> commentID;
    std::optional<std::string> commentTime;    // seconds since 1970, may carry a fraction
    std::optional<std::string> commentContent;
    std::optional<std::string> commentScore;   // support count as decimal text
    std::optional<std::string> commentUserID;
    std::optional<std::string> commentUserName;
    std::optional<std::string> commentIconUrl;
};
