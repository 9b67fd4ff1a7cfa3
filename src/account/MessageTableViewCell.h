#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// One notice of the message centre: who caused it, what kind, when; in the
// centre's edit mode a check button covers the row instead of the time.
class MessageTableViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kIdentifier = "notify cell indentifier";
    static constexpr double kHeight = 64;

    MessageTableViewCell(platform::ConstructionKey, std::function<bool()> screenEditMode);

    void checked(bool marked);
    void setEditing(bool editing, EditingStyle style, bool animated) override;
    // "label_feed_source" filled with text, the text in its own colour.
    void setAttributedText(const std::string& text);

    const std::shared_ptr<platform::ImageView>& msgImage() const { return msgImage_; }
    const std::shared_ptr<platform::Label>& msgContent() const { return msgContent_; }
    const std::shared_ptr<platform::Label>& msgType() const { return msgType_; }
    const std::shared_ptr<platform::Label>& msgTime() const { return msgTime_; }
    const std::shared_ptr<platform::Button>& msgCheck() const { return msgCheck_; }

private:
    void didConstruct() override;

    std::function<bool()> screenEditMode_;
    std::shared_ptr<platform::ImageView> msgImage_;
    std::shared_ptr<platform::Label> msgContent_;
    std::shared_ptr<platform::Label> msgType_;
    std::shared_ptr<platform::Label> msgTime_;
    std::shared_ptr<platform::Button> msgCheck_;
};
