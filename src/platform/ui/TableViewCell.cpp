/*
 * Implements a table row as a view with an image, a main label and a detail label, placed inside a
 * content view according to the cell style. Around the content view it fits an optional editing
 * control on the left, a right-hand accessory and a delete button. Selection and highlight both go
 * through refreshHighlight, which lights the labels and shows a selected background: the custom
 * one if set, else a gray one made on first need. The content view and the plain background are
 * added to the cell only by attachParts, which layoutSubviews runs. draw paints the separator and
 * the drawn accessory glyphs; prepareForReuse clears selection, highlight and the delete button
 * before the cell is reused.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/ui/Painter.h"

namespace platform {

namespace {
// Shared spacing: the content's left and right margins, the gap after the image and the room kept
// beside an accessory view.
constexpr double kMargin = 15;
const Color kDeleteRed{1.0, 0.23, 0.19, 1};
const Color kInsertGreen{0.30, 0.85, 0.39, 1};
}  // namespace

// The cell starts 320 wide and kDefaultHeight tall, and its content view has the same size. The
// detail label is hidden only for Style::Default, and it is smaller only for Subtitle.
TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, kDefaultHeight)),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<View>(Rect(0, 0, 320, kDefaultHeight))),
      textLabel_(std::make_shared<Label>()),
      detailTextLabel_(std::make_shared<Label>()),
      imageView_(std::make_shared<ImageView>()) {
    setBackgroundColor(Color::white());
    textLabel_->setFont(Font::system(18));
    detailTextLabel_->setFont(style == Style::Subtitle ? Font::system(12) : Font::system(17));
    detailTextLabel_->setTextColor(style == Style::Value2 ? Color{0.0, 0.48, 1.0, 1} : Color::gray(0.56));
    // This overrides the gray chosen just above, so Subtitle detail text is black.
    if (style == Style::Subtitle) detailTextLabel_->setTextColor(Color::black());
    if (style == Style::Value1) detailTextLabel_->setTextAlignment(TextAlignment::Right);
    detailTextLabel_->setHidden(style == Style::Default);
    imageView_->setContentMode(ContentMode::Center);
    contentView_->addSubview(imageView_);
    contentView_->addSubview(textLabel_);
    contentView_->addSubview(detailTextLabel_);
}

// The early return lets every layout call this without adding the content view twice. The
// background goes at index 0 and the content view just above it.
void TableViewCell::attachParts() {
    if (contentView_->superview().get() == this) return;
    std::size_t index = 0;
    if (backgroundView_) insertSubview(backgroundView_, index++);
    insertSubview(contentView_, index);
}

void TableViewCell::setAccessoryType(AccessoryType t) {
    accessoryType_ = t;
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 keeps the background under the content view and any selected background.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    refreshHighlight();
}

// The animated flag is ignored; the look changes at once.
void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    refreshHighlight();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    refreshHighlight();
}

void TableViewCell::refreshHighlight() {
    // SelectionStyle::None suppresses both the selected and the highlighted look.
    bool lit = (selected_ || highlighted_) && selectionStyle_ != SelectionStyle::None;
    textLabel_->setHighlighted(lit);
    detailTextLabel_->setHighlighted(lit);
    imageView_->setHighlighted(lit);
    auto shown = selectedBackgroundView_;
    // The gray default is built once and then kept for later highlights.
    if (!shown && lit) {
        if (!defaultSelectedBackground_) defaultSelectedBackground_ = std::make_shared<View>();
        defaultSelectedBackground_->setBackgroundColor(Color::gray(0.85));
        shown = defaultSelectedBackground_;
    }
    // This removes every selected background except the one being shown, or all of them when
    // unlit. For example, a custom view that is lit leaves only the gray default removed.
    for (const auto& v : {selectedBackgroundView_, defaultSelectedBackground_})
        if (v && (v != shown || !lit)) v->removeFromSuperview();
    if (lit && shown && shown->superview().get() != this) {
        // Just under the content view, above the plain background.
        auto position = std::find(subviews().begin(), subviews().end(), contentView_);
        // Before the first layout the content view is not a subview yet, so the background is
        // simply appended.
        if (position == subviews().end()) addSubview(shown);
        else insertSubviewBelow(shown, contentView_);
        shown->setFrame(bounds());
    }
}

// Turning editing off forces EditingStyle::None, which drops the control and any delete button;
// otherwise the same button is restyled.
void TableViewCell::setEditing(bool editing, EditingStyle style, bool) {
    editing_ = editing;
    editingStyle_ = editing ? style : EditingStyle::None;
    if (!editing) hideDeleteConfirmation();
    if (editingStyle_ == EditingStyle::None) {
        if (editingControl_) editingControl_->removeFromSuperview();
        editingControl_.reset();
    } else {
        if (!editingControl_) editingControl_ = std::make_shared<Button>(Rect(0, 0, 22, 22));
        bool del = editingStyle_ == EditingStyle::Delete;
        editingControl_->setTitle(std::string(del ? "\u2212" : "+"));
        editingControl_->setBackgroundColor(del ? kDeleteRed : kInsertGreen);
        editingControl_->setCornerRadius(11);
        editingControl_->setAccessibilityLabel(del ? "Delete" : "Insert");
        // This keeps a reused control from being added a second time.
        if (editingControl_->superview().get() != this) addSubview(editingControl_);
    }
    setNeedsLayout();
}

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onDelete) {
    // At most one delete button exists; a new call replaces the old one.
    hideDeleteConfirmation();
    deleteButton_ = construct<Button>(Rect(0, 0, kDeleteButtonWidth, bounds().height()), title);
    deleteButton_->setBackgroundColor(kDeleteRed);
    deleteButton_->addAction(ControlEvent::TouchUpInside,
                             [onDelete = std::move(onDelete)](const std::shared_ptr<Control>&) {
                                 if (onDelete) onDelete();
                             });
    addSubview(deleteButton_);
    setNeedsLayout();
}

void TableViewCell::hideDeleteConfirmation() {
    if (!deleteButton_) return;
    deleteButton_->removeFromSuperview();
    deleteButton_.reset();
    setNeedsLayout();
}

// These values only take effect when draw reads them.
void TableViewCell::setSeparator(bool shown, Color color, double leftInset) {
    separatorShown_ = shown;
    separatorColor_ = color;
    separatorInset_ = leftInset;
}

void TableViewCell::prepareForReuse() {
    setSelected(false);
    setHighlighted(false);
    hideDeleteConfirmation();
}

void TableViewCell::layoutSubviews() {
    attachParts();
    Rect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(b);
    for (const auto& v : {selectedBackgroundView_, defaultSelectedBackground_})
        if (v) v->setFrame(b);

    // The left indent applies only while editing with a visible control.
    double left = editing_ && editingStyle_ != EditingStyle::None ? kEditingIndent : 0;
    double right = 0;
    // An accessory view takes precedence over accessoryType, and the type reserves width only
    // outside editing. For example, a 30-wide view in a 320-wide cell gives right = 45 and x =
    // 275.
    if (accessoryView_) {
        Rect a = accessoryView_->frame();
        right = a.width() + kMargin;
        accessoryView_->setFrame(Rect(b.maxX() - right, (b.height() - a.height()) / 2, a.width(), a.height()));
    } else if (accessoryType_ != AccessoryType::None && !editing_) {
        right = kAccessoryWidth;
    }
    contentView_->setFrame(Rect(b.minX() + left, b.minY(), b.width() - left - right, b.height()));
    if (editingControl_) editingControl_->setFrame(Rect(8, (b.height() - 22) / 2, 22, 22));
    if (deleteButton_) deleteButton_->setFrame(Rect(b.maxX() - kDeleteButtonWidth, 0, kDeleteButtonWidth, b.height()));

    Rect c = contentView_->bounds();
    double x = kMargin;
    if (auto image = imageView_->image()) {
        Size s = image->size();
        // Each dimension is capped at the content height separately, so an oversized image is
        // squeezed, not scaled evenly.
        double w = std::min(s.width, c.height()), h = std::min(s.height, c.height());
        imageView_->setFrame(Rect(x, (c.height() - h) / 2, w, h));
        x += w + kMargin;
    } else {
        imageView_->setFrame({});
    }
    // This is clamped so that a narrow content view never yields a negative label width.
    double width = std::max(0.0, c.width() - x - kMargin);
    Size text = textLabel_->sizeThatFits({width, 0});
    // Empty detail text counts as zero size, so Subtitle and Value1 leave no room for it.
    Size detail = detailTextLabel_->text().empty() ? Size{} : detailTextLabel_->sizeThatFits({width, 0});
    switch (style_) {
        case Style::Default: textLabel_->setFrame(Rect(x, 0, width, c.height())); break;
        case Style::Subtitle: {
            // The two labels are centred as one block. For example, text 22 and detail 15 in a
            // content height of 44 give y = 3.5.
            double total = text.height + detail.height;
            double y = (c.height() - total) / 2;
            textLabel_->setFrame(Rect(x, y, width, text.height));
            detailTextLabel_->setFrame(Rect(x, y + text.height, width, detail.height));
            break;
        }
        case Style::Value1: {
            // The detail is right-aligned at its natural width; the title gets what remains, minus
            // a 6-point gap.
            double dw = std::min(detail.width, width);
            detailTextLabel_->setFrame(Rect(c.width() - kMargin - dw, 0, dw, c.height()));
            textLabel_->setFrame(Rect(x, 0, std::max(0.0, width - dw - 6), c.height()));
            break;
        }
        case Style::Value2: {
            // Value2 uses a fixed title column of up to 91 points, then the detail after a 6-point
            // gap.
            double tw = std::min(91.0, width);
            textLabel_->setFrame(Rect(x, 0, tw, c.height()));
            detailTextLabel_->setFrame(Rect(x + tw + 6, 0, std::max(0.0, width - tw - 6), c.height()));
            break;
        }
    }
}

void TableViewCell::draw(Painter& painter) const {
    View::draw(painter);
    Rect b = bounds();
    if (separatorShown_)
        painter.drawLine({b.minX() + separatorInset_, b.maxY() - 0.25}, {b.maxX(), b.maxY() - 0.25}, separatorColor_, 0.5);
    // This matches layout: no glyph is drawn where an accessory view sits or while the cell is
    // editing.
    if (accessoryView_ || editing_) return;
    double cx = b.maxX() - kMargin - 4, cy = b.midY();
    Color grey = Color::gray(0.78);
    Color blue{0.0, 0.48, 1.0, 1};
    switch (accessoryType_) {
        case AccessoryType::DisclosureIndicator:
            painter.drawLine({cx - 4, cy - 7}, {cx + 3, cy}, grey, 2);
            painter.drawLine({cx + 3, cy}, {cx - 4, cy + 7}, grey, 2);
            break;
        case AccessoryType::Checkmark:
            painter.drawLine({cx - 8, cy}, {cx - 3, cy + 5}, blue, 2);
            painter.drawLine({cx - 3, cy + 5}, {cx + 5, cy - 6}, blue, 2);
            break;
        case AccessoryType::DetailDisclosureButton:
            painter.strokeEllipse(Rect(cx - 11, cy - 11, 22, 22), blue, 1);
            painter.drawText("i", Rect(cx - 11, cy - 9, 22, 18), Font::system(14), blue, TextAlignment::Center, 1);
            break;
        case AccessoryType::None: break;
    }
}

}  // namespace platform
