#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

// A dark strip of the caller's buttons that grows leftwards out of a point
// (the left edge of a row's more button). The caller wires the buttons and
// puts a mask behind the menu to close it.
class VLFloatMenu : public platform::View {
public:
    static constexpr double kOpenSeconds = 0.2;

    // Use this, not make_shared: the menu adds the buttons after construction.
    static std::shared_ptr<VLFloatMenu> initWithButtons(std::vector<std::shared_ptr<platform::Button>> buttons);

    VLFloatMenu();

    // Adds the menu to view, in front, so that its right edge ends at the
    // point's x and it is centred on the point's y.
    void showMenu(const std::shared_ptr<platform::View>& view, platform::Point position);
    // Removes it at once.
    void hideMenu();

    const std::vector<std::shared_ptr<platform::Button>>& buttons() const { return buttons_; }
    void setButtons(std::vector<std::shared_ptr<platform::Button>> buttons);
    double totalWidth() const { return totalWidth_; }
    double totalHeight() const { return totalHeight_; }

private:
    double totalWidth_ = 0;
    double totalHeight_ = 0;
    std::vector<std::shared_ptr<platform::Button>> buttons_;
    std::vector<std::shared_ptr<platform::View>> separators_;
};
