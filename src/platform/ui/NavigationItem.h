#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"

namespace platform {

// What a view controller shows in the navigation bar while it is on top.
// The bar reads it when it lays out; setters ask the bar for a new layout.
class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); changed(); }
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view) { titleView_ = std::move(view); changed(); }

    std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { setLeftBarButtonItems(listOf(std::move(item))); }
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) { left_ = std::move(items); changed(); }

    std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) { setRightBarButtonItems(listOf(std::move(item))); }
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) { right_ = std::move(items); changed(); }

    // The back button shown when the next controller is pushed over this one
    // (its title; the action is always "pop").
    std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) { back_ = std::move(item); changed(); }
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides) { hidesBackButton_ = hides; changed(); }

    // Counts changes, so the bar knows when to rebuild its buttons.
    unsigned revision() const { return revision_; }
    // The bar that shows this item, told of changes.
    void setObserver(std::weak_ptr<View> bar) { observer_ = std::move(bar); }

private:
    static std::vector<std::shared_ptr<BarButtonItem>> listOf(std::shared_ptr<BarButtonItem> item) {
        std::vector<std::shared_ptr<BarButtonItem>> v;
        if (item) v.push_back(std::move(item));
        return v;
    }
    void changed() {
        ++revision_;
        if (auto bar = observer_.lock()) bar->setNeedsLayout();
    }

    std::string title_;
    std::shared_ptr<View> titleView_;
    std::vector<std::shared_ptr<BarButtonItem>> left_, right_;
    std::shared_ptr<BarButtonItem> back_;
    bool hidesBackButton_ = false;
    unsigned revision_ = 0;
    std::weak_ptr<View> observer_;
};

}  // namespace platform
