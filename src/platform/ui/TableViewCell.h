#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

// One row of a table. Its content view holds the image, the text label and
// the detail label (laid out by style) and whatever the owner adds; the
// accessory sits at the right. The table sets selection, highlighting,
// editing and the delete confirmation; cells are reused by identifier.
class TableViewCell : public View {
public:
    enum class Style { Default, Value1, Value2, Subtitle };
    enum class AccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
    enum class SelectionStyle { None, Blue, Gray, Default };
    enum class EditingStyle { None, Delete, Insert };
    static constexpr double kDefaultHeight = 44;
    static constexpr double kAccessoryWidth = 33;
    static constexpr double kEditingIndent = 38;
    static constexpr double kDeleteButtonWidth = 82;

    explicit TableViewCell(Style style = Style::Default, std::string reuseIdentifier = "");

    Style style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    // Styles without a detail text still give one; it stays hidden.
    const std::shared_ptr<Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    AccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(AccessoryType t);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);
    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle s) { selectionStyle_ = s; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    bool isEditing() const { return editing_; }
    // The table's editing mode; style says which control the row shows.
    virtual void setEditing(bool editing, EditingStyle style, bool animated = false);
    EditingStyle editingStyle() const { return editingStyle_; }
    // The red button of swipe-to-delete or of a tapped minus sign; its
    // action is the table's.
    void showDeleteConfirmation(const std::string& title, std::function<void()> onDelete);
    void hideDeleteConfirmation();
    bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
    const std::shared_ptr<Button>& deleteConfirmationButton() const { return deleteButton_; }
    // The minus (or plus) sign shown while editing; the table sets its action.
    const std::shared_ptr<Button>& editingControl() const { return editingControl_; }

    // The separator the table asks for: drawn along the bottom edge from left inset.
    void setSeparator(bool shown, Color color, double leftInset);

    // Called before the table hands the cell out again from dequeueReusableCell.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void draw(Painter& painter) const override;

private:
    void attachParts();
    void refreshHighlight();

    Style style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    AccessoryType accessoryType_ = AccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> defaultSelectedBackground_;
    std::shared_ptr<Button> deleteButton_;
    std::shared_ptr<Button> editingControl_;
    SelectionStyle selectionStyle_ = SelectionStyle::Default;
    EditingStyle editingStyle_ = EditingStyle::None;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool separatorShown_ = false;
    Color separatorColor_ = Color::gray(0.78);
    double separatorInset_ = 15;
};

}  // namespace platform
