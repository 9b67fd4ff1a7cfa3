#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/BannerPagerView.h"
#include "common/SendGuard.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"
#include "records/DBTaskItem.h"
#include "records/DBTaskSampleItem.h"
#include "kit/BaseViewController.h"
#include "tasks/TaskWaitingWindow.h"

// Asking other users to name a song by a text alone (task type 1), with
// example texts from the service (cached in "task_sample") turning in a
// banner below. Publishing always makes a new task; a task handed in only
// gives its text as the starting text.
class VLTaskEditTextViewController : public BaseViewController,
                                     public platform::TextViewDelegate,
                                     public platform::WebViewDelegate,
                                     public BannerPagerDataSource {
public:
    static constexpr const char* kPageName = "TaskEditText";
    static constexpr const char* kUpdateNoticeNotification = "update_notice";
    static constexpr double kBannerInterval = 10;
    static constexpr int kTextSizePercent = 80;

    static std::shared_ptr<VLTaskEditTextViewController> initWithTaskItem(std::shared_ptr<DBTaskItem> task);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    ~VLTaskEditTextViewController() override;

    void loadSamples();
    void onSendClicked();

    // Text view.
    bool shouldChangeText(platform::TextView& view, platform::TextRange range, const std::string& replacement) override;
    bool shouldBeginEditing(platform::TextView& view) override;
    void didEndEditing(platform::TextView& view) override;
    // Banner.
    int numberOfPages(BannerPagerView&) override { return int(samples_.size()); }
    std::shared_ptr<platform::View> pageAtIndex(BannerPagerView&, int index) override;
    void didClickPage(BannerPagerView&, int) override {}
    // Example pages.
    void didFinishLoad(platform::WebView& page) override;

    const std::shared_ptr<DBTaskItem>& task() const { return task_; }
    const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
    bool isTextViewEmpty() const { return isTextViewEmpty_; }
    const std::vector<std::shared_ptr<DBTaskSampleItem>>& samples() const { return samples_; }
    const std::shared_ptr<BannerPagerView>& bannerView() const { return bannerView_; }
    const std::shared_ptr<platform::Button>& sendButton() const { return sendButton_; }
    const TaskWaitingWindow& waitingWindow() const { return waiting_; }
    SendGuard::State sendState() const { return sendGuard_.state(); }
    std::size_t sampleViewCount() const { return sampleViews_.size(); }
    // The text size each example page is shown at, in percent (what the page's script would set).
    int textSizeOf(const platform::WebView& page) const;

private:
    std::shared_ptr<VLTaskEditTextViewController> self() {
        return std::static_pointer_cast<VLTaskEditTextViewController>(shared_from_this());
    }
    // Where fetched examples are read and stored, in the order they came.
    static const std::shared_ptr<platform::DispatchQueue>& samplesQueue();
    void showPlaceholder();
    void showSamples(std::vector<std::shared_ptr<DBTaskSampleItem>> samples);
    void published(const std::string& taskID, const std::string& text);

    std::shared_ptr<DBTaskItem> task_;
    std::shared_ptr<platform::TextView> textView_;
    bool isTextViewEmpty_ = true;
    bool fetchedSamplesShown_ = false;
    std::vector<std::shared_ptr<DBTaskSampleItem>> samples_;
    std::map<std::string, std::shared_ptr<platform::WebView>> sampleViews_;
    std::shared_ptr<BannerPagerView> bannerView_;
    std::shared_ptr<platform::View> divIcon_;
    std::shared_ptr<platform::Label> divLabel_;
    std::shared_ptr<platform::View> divLine_;
    std::shared_ptr<platform::Button> sendButton_;
    TaskWaitingWindow waiting_;
    // One task on its way at a time; after a lost answer the user's tasks
    // are read again before another goes.
    SendGuard sendGuard_;
    // When the last send began: a task with its text posted before is not it.
    platform::TimePoint sendStartedAt_{};
    void lookForSentTask(const std::string& text);
};
