#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Image.h"

namespace platform {

// What a view controller shows in a tab bar: plain data the tab bar reads.
struct TabBarItem {
    std::string title;
    std::shared_ptr<Image> image;
    std::shared_ptr<Image> selectedImage;
    std::optional<std::string> badgeValue;  // unset: no badge
    int tag = 0;
};

}  // namespace platform
