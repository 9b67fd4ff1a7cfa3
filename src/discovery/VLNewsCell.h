/*
 * Declares the message-row cell and its layout constants. Callers create one per missing reuse,
 * call configure for each row, and reach the subviews through the accessors. relayoutText is
 * public so width changes made from outside can redo the title and badge positions.
 */
#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// A forward declaration is enough because configure takes the item by reference.
struct DBNewsItem;

// One stored service message: icon, title with an "event" badge for system
// messages, time, one-line description, the unread dot, and in edit mode a
// check button at the right.
class VLNewsCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VLNewsCell";
    // The row height; the constructor uses it for the text bar and the check button.
    static constexpr double kHeight = 60;
    static constexpr double kTextWidth = 255;
    // The text width in edit mode, chosen so the bar ends where the check button starts.
    static constexpr double kEditingTextWidth = 220;

    VLNewsCell();

    // row selects whether the top line shows and becomes the check button's tag.
    void configure(const DBNewsItem& item, int row);
    void relayoutText();
    void setHighlighted(bool highlighted, bool animated = false) override;
    // The style argument is ignored: the base class is always told editing is off, and the cell
    // shows its own check button instead.
    void setEditing(bool editing, EditingStyle style, bool animated = false) override;

    const std::shared_ptr<platform::View>& textBar() const { return textBar_; }
    const std::shared_ptr<platform::Label>& events() const { return events_; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::Label>& time() const { return time_; }
    const std::shared_ptr<platform::Label>& content() const { return content_; }
    const std::shared_ptr<platform::View>& topLine() const { return topLine_; }
    const std::shared_ptr<platform::View>& indicator() const { return indicator_; }
    const std::shared_ptr<platform::Button>& checkButton() const { return checkButton_; }
    const std::shared_ptr<platform::View>& checkLayer() const { return checkLayer_; }

private:
    void applyEditing(bool editing);

    std::shared_ptr<platform::View> textBar_;
    std::shared_ptr<platform::Label> events_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> time_;
    std::shared_ptr<platform::Label> content_;
    std::shared_ptr<platform::View> topLine_;
    std::shared_ptr<platform::View> indicator_;
    std::shared_ptr<platform::Button> checkButton_;
    std::shared_ptr<platform::View> checkLayer_;
};
