#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform {

// A button in a navigation bar: a title, an image or a custom view, and an
// action run when it is tapped.
class BarButtonItem : public Object {
public:
    using Action = std::function<void()>;
    BarButtonItem() = default;
    BarButtonItem(std::string title, Action action) : title(std::move(title)), action(std::move(action)) {}
    BarButtonItem(std::shared_ptr<Image> image, Action action) : image(std::move(image)), action(std::move(action)) {}
    explicit BarButtonItem(std::shared_ptr<View> customView) : customView(std::move(customView)) {}

    std::string title;
    std::shared_ptr<Image> image;
    std::shared_ptr<View> customView;  // shown as it is; it handles its own touches
    Action action;
    bool enabled = true;
    int tag = 0;
};

}  // namespace platform
