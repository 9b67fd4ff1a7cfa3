#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/View.h"

// A row of round page dots under a pager: the current page's dot in one
// colour, the others in another (black and white unless set). The owner
// sends the current page when its pager comes to rest.
class VelmoPageControl : public platform::View {
public:
    VelmoPageControl(platform::ConstructionKey, platform::Rect frame, int pages, int index);

    void setItemWidth(double width);
    void setItemInterval(double interval);
    void setHighlightColor(platform::Color color);
    void setNormalColor(platform::Color color);
    void setCurPager(int page);

    int curPager() const { return curPager_; }
    double itemWidth() const { return itemWidth_; }
    double interval() const { return interval_; }
    const std::vector<std::shared_ptr<platform::View>>& items() const { return items_; }

    void layoutSubviews() override;

private:
    void didConstruct() override;
    void placeItems();
    void recolour();

    std::vector<std::shared_ptr<platform::View>> items_;
    double interval_ = 0;
    double itemWidth_ = 0;
    int curPager_ = 0;
    std::optional<platform::Color> highlightColor_;
    std::optional<platform::Color> normalColor_;
};
