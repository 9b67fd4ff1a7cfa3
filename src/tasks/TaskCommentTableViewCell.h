#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"

struct DBTaskCommentItem;
struct DBTaskItem;

// One answer on the task detail: the author, the time, the replied-to
// author, the text, the adopted badge, and at the bottom right either the
// reply button (every viewer but the asker) or the more button (the asker).
class TaskCommentTableViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "task comment cell indentifier";

    TaskCommentTableViewCell(platform::ConstructionKey, const std::string& reuseIdentifier = kReuseIdentifier);

    // Binds answer `comment` to detail row `row` (>= 1) of `task` for the
    // viewer with id `viewerID` (none when nobody is signed in).
    void bindComment(const DBTaskCommentItem& comment, int row, const DBTaskItem& task,
                     const std::optional<std::string>& viewerID);

    const std::shared_ptr<platform::View>& borderView() const { return borderView_; }
    const std::shared_ptr<platform::ImageView>& userPhoto() const { return userPhoto_; }
    const std::shared_ptr<platform::Button>& photoBtn() const { return photoBtn_; }
    const std::shared_ptr<platform::Label>& userName() const { return userName_; }
    const std::shared_ptr<platform::Label>& userTime() const { return userTime_; }
    const std::shared_ptr<platform::TextView>& content() const { return content_; }
    const std::shared_ptr<platform::View>& replyView() const { return replyView_; }
    const std::shared_ptr<platform::Label>& targetHint() const { return targetHint_; }
    const std::shared_ptr<platform::Label>& targetUserName() const { return targetUserName_; }
    const std::shared_ptr<platform::Button>& moreButton() const { return moreButton_; }
    const std::shared_ptr<platform::Button>& replyButton() const { return replyButton_; }
    const std::shared_ptr<platform::ImageView>& acceptedIcon() const { return acceptedIcon_; }
    const std::shared_ptr<platform::View>& topLine() const { return topLine_; }

private:
    void didConstruct() override;

    std::shared_ptr<platform::View> borderView_;
    std::shared_ptr<platform::ImageView> userPhoto_;
    std::shared_ptr<platform::Button> photoBtn_;
    std::shared_ptr<platform::Label> userName_;
    std::shared_ptr<platform::Label> userTime_;
    std::shared_ptr<platform::TextView> content_;
    std::shared_ptr<platform::View> replyView_;
    std::shared_ptr<platform::Label> targetHint_;
    std::shared_ptr<platform::Label> targetUserName_;
    std::shared_ptr<platform::Button> moreButton_;
    std::shared_ptr<platform::Button> replyButton_;
    std::shared_ptr<platform::ImageView> acceptedIcon_;
    std::shared_ptr<platform::View> topLine_;
};
