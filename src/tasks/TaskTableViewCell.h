#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"

class AQPlayerManager;
struct DBTaskItem;

// A small frame-by-frame animation of images on the run loop's clock.
class TaskPlayingImageView : public platform::ImageView {
public:
    TaskPlayingImageView(platform::Rect frame, std::vector<std::shared_ptr<platform::Image>> frames, double cycleSeconds);
    ~TaskPlayingImageView() override;
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }

private:
    std::vector<std::shared_ptr<platform::Image>> frames_;
    double cycleSeconds_;
    std::size_t frame_ = 0;
    std::shared_ptr<platform::Timer> timer_;
};

// One task as a white card: the asker, the time, the type, the text, the
// solved badge and a bar with the play pill, the answers button and, in the
// user's own list, a more button. The owning screen wires the buttons, tags
// them with the row and binds the task; the play pill only draws the state
// the owner derives from the clip player.
class TaskTableViewCell : public platform::TableViewCell {
public:
    static constexpr int kStylePlain = 0;   // the hall's task page
    static constexpr int kStyleDetail = 1;  // the first row of the task detail
    static constexpr int kStyleMore = 2;    // the user's own list: with the more button
    static constexpr double kCardX = 10;
    static constexpr double kCardWidth = 300;
    static constexpr double kBarHeight = 44;


    TaskTableViewCell(platform::ConstructionKey, int style, const std::string& reuseIdentifier);

    void setStateIdle();
    void setStateLoading();
    void setStatePlaying();
    bool hasLoadingIcon() const { return loadingIcon_ && loadingIcon_->superview(); }
    const std::shared_ptr<platform::ImageView>& idleIcon() const { return idleIcon_; }
    const std::shared_ptr<TaskPlayingImageView>& playingAnimation() const { return playingAnimation_; }
    const std::shared_ptr<platform::ImageView>& loadingIcon() const { return loadingIcon_; }

    // The binding every owner does after making or dequeuing the row: badge,
    // asker, time, type, card size, text, bar and play state (from the clip
    // player, which may be null), duration and answer count.
    void bindTask(const DBTaskItem& task, const AQPlayerManager* clipPlayer);

    const std::shared_ptr<platform::View>& borderView() const { return borderView_; }
    const std::shared_ptr<platform::View>& bgView() const { return bgView_; }
    const std::shared_ptr<platform::ImageView>& userPhoto() const { return userPhoto_; }
    const std::shared_ptr<platform::Button>& photoBtn() const { return photoBtn_; }
    const std::shared_ptr<platform::Label>& userName() const { return userName_; }
    const std::shared_ptr<platform::Label>& userTime() const { return userTime_; }
    const std::shared_ptr<platform::Label>& typeLabel() const { return typeLabel_; }
    const std::shared_ptr<platform::View>& animationView() const { return animationView_; }
    const std::shared_ptr<platform::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<platform::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<platform::Label>& commentScore() const { return commentScore_; }
    const std::shared_ptr<platform::Button>& commentButton() const { return commentButton_; }
    const std::shared_ptr<platform::TextView>& content() const { return content_; }
    const std::shared_ptr<platform::ImageView>& solvedIcon() const { return solvedIcon_; }
    const std::shared_ptr<platform::View>& buttonView() const { return buttonView_; }
    const std::shared_ptr<platform::Button>& moreButton() const { return moreButton_; }  // null unless style 2
    int taskStyle() const { return style_; }

private:
    void didConstruct() override;

    int style_;
    std::shared_ptr<platform::View> borderView_;
    std::shared_ptr<platform::View> bgView_;
    std::shared_ptr<platform::ImageView> userPhoto_;
    std::shared_ptr<platform::Button> photoBtn_;
    std::shared_ptr<platform::Label> userName_;
    std::shared_ptr<platform::Label> userTime_;
    std::shared_ptr<platform::Label> typeLabel_;
    std::shared_ptr<platform::View> animationView_;
    std::shared_ptr<platform::Button> playButton_;
    std::shared_ptr<platform::Label> durationLabel_;
    std::shared_ptr<platform::Label> commentScore_;
    std::shared_ptr<platform::Button> commentButton_;
    std::shared_ptr<platform::TextView> content_;
    std::shared_ptr<platform::ImageView> solvedIcon_;
    std::shared_ptr<platform::View> buttonView_;
    std::shared_ptr<platform::Button> moreButton_;
    std::shared_ptr<platform::ImageView> idleIcon_;
    std::shared_ptr<TaskPlayingImageView> playingAnimation_;
    std::shared_ptr<platform::ImageView> loadingIcon_;
};
