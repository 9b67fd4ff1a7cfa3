#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// One conversation of the message centre: the other user's photo and name,
// the newest letter, its time and an unread mark; in the centre's edit mode
// a check button covers the row instead of the time.
class MessageLetterCell : public platform::TableViewCell {
public:
    static constexpr const char* kIdentifier = "letters cell";
    static constexpr double kHeight = 90;

    MessageLetterCell(platform::ConstructionKey, std::function<bool()> screenEditMode);

    void checked(bool marked);
    void setEditing(bool editing, EditingStyle style, bool animated) override;

    const std::shared_ptr<platform::ImageView>& letterPhoto() const { return letterPhoto_; }
    const std::shared_ptr<platform::Label>& letterName() const { return letterName_; }
    const std::shared_ptr<platform::Label>& letterContent() const { return letterContent_; }
    const std::shared_ptr<platform::Label>& letterTime() const { return letterTime_; }
    const std::shared_ptr<platform::ImageView>& letterIcon() const { return letterIcon_; }
    const std::shared_ptr<platform::Button>& letterCheck() const { return letterCheck_; }

private:
    void didConstruct() override;

    std::function<bool()> screenEditMode_;
    std::shared_ptr<platform::ImageView> letterPhoto_;
    std::shared_ptr<platform::Label> letterName_;
    std::shared_ptr<platform::Label> letterContent_;
    std::shared_ptr<platform::Label> letterTime_;
    std::shared_ptr<platform::ImageView> letterIcon_;
    std::shared_ptr<platform::Button> letterCheck_;
};
