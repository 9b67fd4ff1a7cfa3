#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// One letter of a conversation as a chat bubble: type 0 for the other
// user's letters (photo on the left, white bubble), type 1 for the signed-in
// user's (photo on the right, blue bubble, white text).
class MessageCell : public platform::TableViewCell {
public:
    static constexpr const char* kOtherIdentifier = "message cell indentifier1";
    static constexpr const char* kOwnIdentifier = "message cell indentifier2";

    MessageCell(platform::ConstructionKey, const std::string& reuseIdentifier, int type);

    int type() const { return type_; }
    const std::shared_ptr<platform::ImageView>& photo() const { return photo_; }
    const std::shared_ptr<platform::View>& messageBox() const { return messageBox_; }
    const std::shared_ptr<platform::Label>& message() const { return message_; }
    const std::shared_ptr<platform::Label>& time() const { return time_; }
    const std::shared_ptr<platform::Button>& photoBtn() const { return photoBtn_; }

private:
    void didConstruct() override;

    int type_;
    std::shared_ptr<platform::ImageView> photo_;
    std::shared_ptr<platform::View> messageBox_;
    std::shared_ptr<platform::Label> message_;
    std::shared_ptr<platform::Label> time_;
    std::shared_ptr<platform::Button> photoBtn_;
};
