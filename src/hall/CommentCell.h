#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// One row of the song comment list: a round photo, the name, the time, the
// text and the support count (which reacts to no tap here).
class CommentCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "comment cell indentifier";
    CommentCell();

    std::shared_ptr<platform::ImageView> photo;
    std::shared_ptr<platform::Button> photoBtn;
    std::shared_ptr<platform::Label> userName;
    std::shared_ptr<platform::Label> content;
    std::shared_ptr<platform::Label> postTime;
    std::shared_ptr<platform::Button> supportBtn;
    std::shared_ptr<platform::Label> supportNum;
    std::shared_ptr<platform::View> seperator;
};
