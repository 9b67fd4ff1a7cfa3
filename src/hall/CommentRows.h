#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "records/CommentItem.h"

// What the rows of both comment lists share: the photo button that opens the
// commenter's page, the name / support count / time / photo they show, and
// the commenter's page itself.
class CommentRows {
public:
    // A reused row of kind Cell, or a new one whose photo button hands the
    // row number kept in its tag to screen's userPhotoBtnClick; setUp wires
    // the rest of a new row.
    template <class Cell, class Screen>
    static std::shared_ptr<Cell> dequeue(platform::TableView& table, std::weak_ptr<Screen> screen,
                                         const std::function<void(Cell&)>& setUp = nullptr) {
        auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(Cell::kReuseIdentifier));
        if (cell) return cell;
        cell = std::make_shared<Cell>();
        cell->photoBtn->addAction(platform::ControlEvent::TouchUpInside,
                                  [screen](const std::shared_ptr<platform::Control>& c) {
                                      if (auto shown = screen.lock()) shown->userPhotoBtnClick(c->tag());
                                  });
        if (setUp) setUp(*cell);
        return cell;
    }

    // Name, support count and time as text; the photo from the comment, or
    // the signed-in user's current one on the user's own comments.
    static void show(const CommentItem& comment, platform::Label& userName, platform::Label& supportNum,
                     platform::Label& time, const std::shared_ptr<platform::ImageView>& photo,
                     std::shared_ptr<platform::Image> placeholder);

    // The commenter's page, with the photo the row shows (if any).
    static void openCommenter(const CommentItem& comment, std::shared_ptr<platform::Image> photo);

    // How many comments of `list` are userID's saying `text` as it is sent
    // (trimmed): the screen's own rows keep what was typed, the service's
    // what it got.
    static std::size_t ownSaying(const std::vector<std::shared_ptr<CommentItem>>& list, const std::string& userID,
                                 const std::string& text);
};
