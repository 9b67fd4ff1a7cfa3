#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One music video of a song, as either video search answers it. A text that
// no answer field reached stays unset (distinct from an empty text).
struct YoutubeItem : platform::Object {
    std::optional<std::string> name;     // the video's title
    std::optional<std::string> artist;   // only the service's own search fills it
    std::optional<std::string> iconUrl;  // thumbnail address
    std::optional<std::string> link;     // address of the video's web page
};
