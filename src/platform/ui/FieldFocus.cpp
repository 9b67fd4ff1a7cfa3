#include "platform/ui/FieldFocus.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace platform {

namespace {

struct Field {
    std::shared_ptr<View> view;
    Point place;  // its top left corner in the window
};

// Fields whose tops lie this close count as one line, read left to right.
constexpr double kSameLine = 4;

void collect(Window& window, const std::shared_ptr<View>& view, std::vector<Field>& fields) {
    if (view->isHidden() || view->alpha() < 0.01) return;
    if (view->canBecomeFirstResponder() || view->isFirstResponder()) {
        Point centre = view->convertPointTo(view->bounds().center(), &window);
        if (window.bounds().contains(centre)) {
            auto hit = window.hitTest(centre);
            if (hit && (hit == view || hit->isDescendantOf(*view)))
                fields.push_back({view, view->convertPointTo(view->bounds().origin, &window)});
        }
    }
    for (const auto& child : view->subviews()) collect(window, child, fields);
}

}  // namespace

bool moveFocusToNextField(Window& window, bool backwards) {
    window.layoutTree();
    std::vector<Field> fields;
    for (const auto& child : window.subviews()) collect(window, child, fields);
    if (fields.empty()) return false;
    std::stable_sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) {
        if (std::abs(a.place.y - b.place.y) > kSameLine) return a.place.y < b.place.y;
        return a.place.x < b.place.x;
    });
    const auto current = window.firstResponder();
    const auto n = std::ptrdiff_t(fields.size());
    auto at = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.view == current; });
    // From no field (or one not in the order), Tab starts at the first and
    // Shift+Tab at the last.
    std::ptrdiff_t start = at == fields.end() ? (backwards ? n : -1) : at - fields.begin();
    for (std::ptrdiff_t step = 1; step <= n; ++step) {
        const std::ptrdiff_t i = ((start + (backwards ? -step : step)) % n + n) % n;
        if (fields[std::size_t(i)].view == current) return true;
        if (fields[std::size_t(i)].view->becomeFirstResponder()) return true;
    }
    return false;
}

}  // namespace platform
