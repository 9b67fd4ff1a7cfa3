#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/TableViewCell.h"

// One row of the hall's category drop-down: the category's name as a button
// and a thin line above it (hidden on the first row).
class SortTableViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "SortTableViewCell";
    SortTableViewCell();

    std::shared_ptr<platform::Button> typeNameButton;
    std::shared_ptr<platform::View> topLine;
};
