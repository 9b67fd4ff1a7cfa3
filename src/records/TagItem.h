#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// A music-style tag of the service.
struct TagItem : platform::Object {
    std::optional<std::string> tagID;
    std::optional<std::string> tagName;  // the name shown
};
