#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// A row of the settings list: a bold title inside a thin grey frame. The list
// shows the top line only on a section's first row, so each section reads as
// one framed box.
class MoreTableViewCell : public platform::TableViewCell {
public:
    explicit MoreTableViewCell(std::string reuseIdentifier);

    const std::shared_ptr<platform::Label>& contentText() const { return contentText_; }
    const std::shared_ptr<platform::View>& topIdicator() const { return topIdicator_; }

private:
    std::shared_ptr<platform::Label> contentText_;
    std::shared_ptr<platform::View> topIdicator_;
};
