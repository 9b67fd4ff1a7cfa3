#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TableViewCell.h"

// The row cell of the library lists with several-at-once deletion: in the
// screen's multi-select mode a check button covers the row (its box drawn
// at the right end) instead of the platform's editing controls; outside it
// the check button hides and an optional more button shows again.
class LibraryCheckCell : public platform::TableViewCell {
public:
    static constexpr const char* kCheckNormal = "checkbox_normal@2x";
    static constexpr const char* kCheckSelected = "checkbox_selected@2x";

    LibraryCheckCell(const std::string& reuseIdentifier, double width, double height);

    // YES: the ticked box; NO: the empty box, ticked while pressed.
    void checked(bool on);
    bool isChecked() const { return checked_; }
    // Whether the owning screen's multi-select mode is on.
    void setEditFlag(std::function<bool()> flag) { editFlag_ = std::move(flag); }
    // The button to show outside multi-select mode (when enabled), or none.
    void setMoreButton(std::shared_ptr<platform::Button> button) { more_ = std::move(button); }

    void setEditing(bool editing, EditingStyle style, bool animated = false) override;

    const std::shared_ptr<platform::Button>& checkButton() const { return checkButton_; }

private:
    std::shared_ptr<platform::Button> checkButton_;
    std::shared_ptr<platform::Button> more_;
    std::function<bool()> editFlag_;
    bool checked_ = false;
};
