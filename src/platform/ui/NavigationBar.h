#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace platform {

// The bar across the top of a navigation controller: the top item's title
// (or title view) in the middle, its left items (or a back button titled
// after the item below) on the left, its right items on the right. Bar
// buttons are plain views found by the driver by their titles.
class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;

    explicit NavigationBar(Rect frame = {});

    // The items, bottom to top; the bar shows the last.
    void setItems(std::vector<NavigationItem*> items);
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back(); }
    // Runs when the back button is tapped.
    std::function<void()> onBack;

    Color barTintColor() const { return barTint_; }
    void setBarTintColor(Color c) { barTint_ = c; setBackgroundColor(c); }
    Color tintColor() const { return tint_; }
    void setTintColor(Color c) { tint_ = c; setNeedsLayout(); }
    Color titleColor() const { return titleColor_; }
    void setTitleColor(Color c) { titleColor_ = c; setNeedsLayout(); }
    std::shared_ptr<Image> backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<Image> image) { backgroundImage_ = std::move(image); }

    // The views now standing for the items (for tests and the driver).
    std::shared_ptr<View> backButtonView() const { return backView_; }
    std::shared_ptr<View> titleViewShown() const { return titleShown_; }
    const std::vector<std::shared_ptr<View>>& leftViews() const { return leftViews_; }
    const std::vector<std::shared_ptr<View>>& rightViews() const { return rightViews_; }

    void layoutSubviews() override;
    void draw(Painter& painter) const override;

private:
    void rebuild();
    std::shared_ptr<View> makeButton(const std::shared_ptr<BarButtonItem>& item);

    std::vector<NavigationItem*> items_;
    NavigationItem* shownItem_ = nullptr;
    unsigned shownRevision_ = ~0u;
    std::size_t shownDepth_ = 0;
    Color barTint_{0.97, 0.97, 0.97, 1};
    Color tint_{0.0, 0.48, 1.0, 1};
    Color titleColor_ = Color::black();
    std::shared_ptr<Image> backgroundImage_;
    std::shared_ptr<View> backView_;
    std::shared_ptr<View> titleShown_;
    std::vector<std::shared_ptr<View>> leftViews_, rightViews_;
};

}  // namespace platform
