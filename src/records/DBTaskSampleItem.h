#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One example text shown to users who write a text-only task.
struct DBTaskSampleItem : platform::Object {
    std::optional<std::string> sampleID;
    std::optional<std::string> content;  // an HTML fragment, already decoded
    std::optional<std::string> time;     // as the service sent it
};
