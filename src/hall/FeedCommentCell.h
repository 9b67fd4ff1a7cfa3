/*
 * Declares the comment row cell. The constructor builds every subview through addSubViews. The
 * public view fields are filled there and then set per row by the feed page's cellForRow.
 */
#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// One comment row of the feed page, with its support button.
class FeedCommentCell : public platform::TableViewCell {
public:
    // Dequeuing a reused cell must use this exact string, because the constructor registers the
    // cell under it.
    static constexpr const char* kReuseIdentifier = "feedcomment cell indentifier";
    FeedCommentCell();
    void addSubViews();

    std::shared_ptr<platform::View> bgView;
    std::shared_ptr<platform::ImageView> userPhoto;
    std::shared_ptr<platform::Button> photoBtn;
    std::shared_ptr<platform::Label> userName;
    std::shared_ptr<platform::Label> userComment;
    std::shared_ptr<platform::Label> userTime;
    std::shared_ptr<platform::Button> userSupport;
    // Shows the comment's score next to the userSupport button.
    std::shared_ptr<platform::Label> supportNum;
    std::shared_ptr<platform::View> seprator;
};
