/*
 * Declares the sort chooser; its two buttons exist only once addSubViews has run, and the selector
 * setters need them.
 */
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

// A two-button sort chooser (by time, by popularity).
class SortView : public platform::View {
public:
    explicit SortView(platform::Rect frame);
    void addSubViews();
    void setSortByTimeSelector(std::function<void()> action);
    void setSortByHotSelector(std::function<void()> action);

    std::shared_ptr<platform::Button> timeButton;
    std::shared_ptr<platform::Button> hotButton;
};
