#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/TextField.h"
#include "recognition/AQPlayerManager.h"
#include "records/DBTaskItem.h"
#include "common/SendGuard.h"
#include "kit/BaseViewController.h"
#include "tasks/TaskWaitingWindow.h"

class VLProgressView;

// Asking other users to name a song from a recording: the last listening
// run's recording that found nothing (a new task), or the sample of one of
// the user's own tasks (an edit). The user plays it back, says whether it is
// humming or the song itself, writes a text and sends: a new recording is
// Speex-encoded and uploaded first, then the task is published. Publishing
// always makes a new task; an edited task stays as it was.
class VLTaskEditViewController : public BaseViewController,
                                 public platform::TextFieldDelegate,
                                 public AQPlayerDelegate {
public:
    static constexpr const char* kPageName = "TaskEdit";
    static constexpr const char* kUpdateNoticeNotification = "update_notice";
    static constexpr const char* kTempRecordName = "temp.caf";
    static constexpr const char* kTempRecordTag = "temp";
    static constexpr double kMinimumSeconds = 5.0;
    static constexpr double kProgressInterval = 0.3;
    static constexpr std::size_t kBlockBytes = 1024;

    static std::shared_ptr<VLTaskEditViewController> initWithTaskItem(std::shared_ptr<DBTaskItem> task);
    ~VLTaskEditViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void hummingButtonClicked() { chooseType(2); }
    void originalButtonClicked() { chooseType(3); }
    void chooseType(int type);
    void onPlayButtonClicked();
    void sendButtonClicked();
    void uploadRecordAndText(const std::string& text);
    void uploadTextSync(const std::string& text, long duration, int type, const std::string& recordID);
    void uploadTextAsync(const std::string& text, long duration, int type, const std::string& recordID);
    void updateProgress();
    void keybodyFrameChanged(const platform::Notification& note);
    void relayoutRecordView();

    bool shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                const std::string& replacement) override;
    void onAQPlayerBuffering(const std::string& tag) override;
    void onAQPlayerBegin(const std::string& tag) override;
    void onAQPlayerEnd(const std::string& tag) override;

    const std::shared_ptr<DBTaskItem>& task() const { return task_; }
    const std::filesystem::path& recordPath() const { return recordPath_; }
    double recordDuration() const { return recordDuration_; }
    const std::optional<std::string>& recordID() const { return recordID_; }
    int taskType() const { return taskType_; }
    const std::shared_ptr<platform::View>& recordView() const { return recordView_; }
    const std::shared_ptr<platform::View>& durationView() const { return durationView_; }
    const std::shared_ptr<VLProgressView>& progressView() const { return progressView_; }
    const std::shared_ptr<platform::Button>& recordButton() const { return recordButton_; }
    const std::shared_ptr<platform::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<platform::Button>& typeHummingButton() const { return typeHummingButton_; }
    const std::shared_ptr<platform::Button>& typeOriginalButton() const { return typeOriginalButton_; }
    const std::shared_ptr<platform::View>& editView() const { return editView_; }
    const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
    const std::shared_ptr<platform::Button>& sendButton() const { return sendButton_; }
    const TaskWaitingWindow& waitingWindow() const { return waiting_; }
    SendGuard::State sendState() const { return sendGuard_.state(); }
    bool hasProgressTimer() const { return progressTimer_ != nullptr; }

private:
    std::shared_ptr<VLTaskEditViewController> self() {
        return std::static_pointer_cast<VLTaskEditViewController>(shared_from_this());
    }
    std::string durationText(long seconds) const { return std::to_string(seconds) + "\""; }
    long initialSeconds() const;
    void toastKey(const char* key);
    void uploadFailed();
    void published(const std::string& taskID, const std::string& text);

    std::shared_ptr<DBTaskItem> task_;
    std::filesystem::path recordPath_;
    double recordDuration_ = 0;
    std::optional<std::string> recordID_;
    int taskType_ = 0;
    TaskWaitingWindow waiting_;
    // One task on its way at a time; after a lost answer the user's tasks
    // are read again before another goes.
    SendGuard sendGuard_;
    // When the last send began: a task with its text posted before is not it.
    platform::TimePoint sendStartedAt_{};
    void lookForSentTask(const std::string& text);
    std::shared_ptr<platform::Timer> progressTimer_;
    std::shared_ptr<platform::ObserverToken> keyboardObserver_;

    std::shared_ptr<platform::View> recordView_;
    std::shared_ptr<platform::View> durationView_;
    std::shared_ptr<VLProgressView> progressView_;
    std::shared_ptr<platform::Button> recordButton_;
    std::shared_ptr<platform::Label> durationLabel_;
    std::shared_ptr<platform::Button> typeHummingButton_;
    std::shared_ptr<platform::Button> typeOriginalButton_;
    std::shared_ptr<platform::View> editView_;
    std::shared_ptr<platform::TextField> textField_;
    std::shared_ptr<platform::Button> sendButton_;
};
