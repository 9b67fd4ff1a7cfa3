#pragma once

#include <memory>
#include <vector>

#include "platform/ui/EdgeInsets.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "shell/WexTabBarItem.h"

class WexTabBar;

// The tab shell hears about touches on the bar's items through this and
// decides what they do.
class WexTabBarDelegate {
public:
    virtual ~WexTabBarDelegate() = default;
    virtual bool shouldSelectItemAtIndex(WexTabBar& bar, long index) = 0;
    virtual void didSelectItemAtIndex(WexTabBar& bar, long index) = 0;
};

// The bar at the bottom of the tab shell: five items laid out for a
// 320-point-wide screen, the middle one (home, the listen button) raised
// above the others with a label under it. Items react to touch-down.
class WexTabBar : public platform::View {
public:
    static constexpr std::size_t kHomeIndex = 2;
    static constexpr double kDefaultItemWidth = 55;
    // The upper part of the bar is transparent: only the raised home item draws there.
    static constexpr double kRaisedTop = 18;
    static constexpr double kStripHeight = 48;

    explicit WexTabBar(platform::ConstructionKey, platform::Rect frame = {});

    // Held weakly: the shell owns the bar.
    void setDelegate(std::weak_ptr<WexTabBarDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::vector<std::shared_ptr<WexTabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<WexTabBarItem>> items);
    std::shared_ptr<WexTabBarItem> selectedItem() const { return selectedItem_.lock(); }
    void setSelectedItem(const std::shared_ptr<WexTabBarItem>& item);
    long indexOfItem(const std::shared_ptr<WexTabBarItem>& item) const;

    double itemWidth() const { return itemWidth_; }
    // Only positive widths are taken.
    void setItemWidth(double width);
    platform::EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(platform::EdgeInsets insets);

    // The bar's height, or the smallest non-zero item height when lower.
    double minimumContentHeight() const;

    const std::shared_ptr<platform::ImageView>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }
    const std::shared_ptr<platform::Label>& centerLabel() const { return centerLabel_; }

    // The touch handler of every item.
    void tabBarItemWasSelected(const std::shared_ptr<WexTabBarItem>& item);

    void layoutSubviews() override;

private:
    void didConstruct() override;

    std::weak_ptr<WexTabBarDelegate> delegate_;
    std::vector<std::shared_ptr<WexTabBarItem>> items_;
    std::weak_ptr<WexTabBarItem> selectedItem_;
    std::shared_ptr<platform::ImageView> backgroundView_;
    std::shared_ptr<platform::View> line_;
    std::shared_ptr<platform::Label> centerLabel_;
    double itemWidth_ = 0;
    platform::EdgeInsets contentEdgeInsets_;
};
