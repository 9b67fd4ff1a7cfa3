#include "library/LibraryCheckCell.h"

#include "platform/ui/EdgeInsets.h"

LibraryCheckCell::LibraryCheckCell(const std::string& reuseIdentifier, double width, double height)
    : TableViewCell(Style::Default, reuseIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    checkButton_ = std::make_shared<platform::Button>(platform::Rect(0, 0, width, height));
    double inset = (height - 45) / 2;
    checkButton_->setImageEdgeInsets({inset, width - 47.5, inset, 2.5});
    checkButton_->setHidden(true);
    contentView()->addSubview(checkButton_);
    checked(false);
}

void LibraryCheckCell::checked(bool on) {
    checked_ = on;
    if (on) {
        checkButton_->setImage(platform::Image::named(kCheckSelected, {45, 45}));
        checkButton_->setImage(nullptr, platform::ControlState::Highlighted);
    } else {
        checkButton_->setImage(platform::Image::named(kCheckNormal, {45, 45}));
        checkButton_->setImage(platform::Image::named(kCheckSelected, {45, 45}), platform::ControlState::Highlighted);
    }
}

void LibraryCheckCell::setEditing(bool editing, EditingStyle, bool animated) {
    // The platform's editing look (delete control, indentation) is not used,
    // but the cell keeps whether it is editing: the table compares it with
    // its own mode to know which rows must leave editing.
    TableViewCell::setEditing(editing, EditingStyle::None, animated);
    bool multiSelect = editing && editFlag_ && editFlag_();
    checkButton_->setHidden(!multiSelect);
    if (multiSelect) contentView()->bringSubviewToFront(checkButton_);
    if (more_) more_->setHidden(multiSelect || !more_->isEnabled());
}
