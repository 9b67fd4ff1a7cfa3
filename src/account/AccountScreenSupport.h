#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Localization.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "kit/VLController.h"

// Small things the account screens share.
namespace accountscreens {

inline std::string localized(const char* key) { return platform::Localization::shared().string(key); }

inline std::shared_ptr<platform::ImageView> imageView(platform::Rect frame, std::shared_ptr<platform::Image> image) {
    auto view = std::make_shared<platform::ImageView>(frame);
    view->setImage(std::move(image));
    return view;
}

// Reads a relation code that may come as a number or as numeric text; any
// other value (a number outside int among them) is -1, which no rule acts on.
inline int relationCode(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= std::uint64_t(INT_MAX) ? static_cast<int>(number) : -1;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number >= INT_MIN && number <= INT_MAX ? static_cast<int>(number) : -1;
    }
    if (value.is_number()) {
        const double number = value.get<double>();
        return number > double(INT_MIN) - 1 && number < double(INT_MAX) + 1 ? static_cast<int>(number) : -1;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
        return std::stoi(text);
    }
    return -1;
}

}  // namespace accountscreens
