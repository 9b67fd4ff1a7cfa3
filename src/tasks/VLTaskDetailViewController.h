/*
 * Declares the detail screen as its own table data source and delegate, text field delegate and
 * clip player delegate, so one object answers table, typing and playback callbacks. Openers hand
 * in the task through setTask before pushing it. The public accessors expose the views, menu
 * buttons and waiting window for tests and openers. The member functions are defined across two
 * sources: one holds layout, table, menu and keyboard handling, and the other holds the network
 * requests.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/HttpUtils.h"
#include "common/QeRefreshFooterView.h"
#include "common/QeRefreshHeaderView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "recognition/AQPlayerManager.h"
#include "records/DBTaskCommentItem.h"
#include "records/DBTaskItem.h"
#include "kit/BaseViewController.h"
#include "tasks/TaskRowMenu.h"
#include "tasks/TaskWaitingWindow.h"

// A forward declaration is enough, because VLFloatMenu only appears in a returned shared_ptr
// reference.
class VLFloatMenu;

// One task with its answers: the task row on top, one row per answer below,
// pull-down refresh and pull-up paging; an edit bar that sends an answer or
// a reply to one answer; the asker adopts an answer through a row menu.
// The task object is the opener's own: what changes here (answer count,
// adopted answer, solved) shows in the opener's list at its next draw.
class VLTaskDetailViewController : public BaseViewController,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate,
                                   public platform::TextFieldDelegate,
                                   public AQPlayerDelegate {
public:
    // The page name given to AnalyticsUtils when the screen appears and disappears.
    static constexpr const char* kPageName = "TaskDetail";
    static constexpr const char* kTaskCellIdentifier = "task detail cell indentifier";
    // The tag handed to the pull-down refresh header.
    static constexpr const char* kRefreshTag = "taskdetail";
    static constexpr const char* kTempRecordTag = "temp";
    // A streamUrl ending in this name is played from the caches directory under kTempRecordTag
    // instead of being streamed.
    static constexpr const char* kTempRecordName = "temp.caf";
    // The edit bar is 42 points tall and the reply bar 22, and the keyboard moves use the same
    // heights.
    static constexpr double kEditBarHeight = 42;
    static constexpr double kReplyBarHeight = 22;

    VLTaskDetailViewController();
    ~VLTaskDetailViewController() override;

    // The task must be set before the table is asked for rows; without it the table shows nothing
    // and the load requests are skipped.
    void setTask(std::shared_ptr<DBTaskItem> task) { task_ = std::move(task); }
    const std::shared_ptr<DBTaskItem>& task() const { return task_; }
    // viewDidLoad clears comments_, so a list set before the view loads is not shown.
    void setComments(std::vector<std::shared_ptr<DBTaskCommentItem>> comments) { comments_ = std::move(comments); }
    const std::vector<std::shared_ptr<DBTaskCommentItem>>& comments() const { return comments_; }
    // Null means a send posts a top-level answer; otherwise it posts a reply to this answer.
    const std::shared_ptr<DBTaskCommentItem>& targetReplyItem() const { return targetReplyItem_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Loading answers.
    void loadNewComments();
    void loadNewTaskCommentData(QeRefreshBaseView& header);
    // The footer passes itself and the max id of the next page; the page's answers are appended.
    void loadMoreTaskCommentData(QeRefreshBaseView& footer, const std::string& maxId);
    // Actions.
    void sendButtonClicked();
    void keybodyFrameChanged(const platform::Notification& note);
    void onPlayClicked(const std::shared_ptr<platform::Control>& sender);
    void onPhotoClicked(const std::shared_ptr<platform::Control>& sender);
    void onCommentButtonClicked();
    void onMoreButtonClicked(const std::shared_ptr<platform::Control>& sender);
    void onMoreReplyClicked(const std::shared_ptr<platform::Control>& sender);
    void onMoreAcceptClicked(const std::shared_ptr<platform::Control>& sender);
    void onFloatMaskClicked();

    // Table.
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath path) override;
    // Text field.
    bool shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                const std::string& replacement) override;
    bool shouldReturn(platform::TextField& field) override;
    // Clip player.
    void onAQPlayerBuffering(const std::string& tag) override;
    void onAQPlayerBegin(const std::string& tag) override;
    void onAQPlayerEnd(const std::string& tag) override;

    // For tests and the openers.
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::View>& editView() const { return editView_; }
    const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
    const std::shared_ptr<platform::Button>& sendButton() const { return sendButton_; }
    const std::shared_ptr<platform::View>& replyView() const { return replyView_; }
    const std::shared_ptr<platform::Label>& replyLabel() const { return replyLabel_; }
    const std::shared_ptr<platform::Button>& floatMask() const { return rowMenu_.mask(); }
    const std::shared_ptr<VLFloatMenu>& floatMenu() const { return rowMenu_.menu(); }
    const std::shared_ptr<platform::Button>& replyMenuButton() const { return rowMenu_.first(); }
    const std::shared_ptr<platform::Button>& adoptMenuButton() const { return rowMenu_.second(); }
    const std::shared_ptr<QeRefreshHeaderView>& header() const { return header_; }
    const std::shared_ptr<QeRefreshFooterView>& footer() const { return footer_; }
    const TaskWaitingWindow& waitingWindow() const { return waiting_; }
    // Returns the last cell drawn for a row of section 0, or nullptr.
    std::shared_ptr<platform::TableViewCell> cachedCell(int row) const;

private:
    // shared_from_this needs the screen to be owned by a shared_ptr already, so it must be created
    // with make_shared or similar.
    std::shared_ptr<VLTaskDetailViewController> self() {
        return std::static_pointer_cast<VLTaskDetailViewController>(shared_from_this());
    }
    // Every asynchronous callback and cell action captures this weak pointer, so none of them
    // keeps the screen alive.
    std::weak_ptr<VLTaskDetailViewController> weakSelf() { return self(); }
    void buildEditBar(double tableBottom);
    void buildFloatMenu();
    void toast(const std::string& text);
    void toastKey(const char* key);
    void closeFloatMenu();
    std::shared_ptr<DBTaskCommentItem> commentForRow(int row) const;
    // The table, and the menu overlay, begin right under the nav bar.
    double tableTop() const { return kNavBarHeight; }
    void setTableBottom(double y);
    void reloadTaskRow();

    std::shared_ptr<DBTaskItem> task_;
    // The answers in display order: index i is drawn at table row i + 1.
    std::vector<std::shared_ptr<DBTaskCommentItem>> comments_;
    std::shared_ptr<DBTaskCommentItem> targetReplyItem_;
    // Keyed by (section, row); each cellForRow call overwrites the key it draws.
    std::map<std::pair<int, int>, std::shared_ptr<platform::TableViewCell>> cellCache_;
    // Covers the screen while an answer is sent or an adoption is made.
    TaskWaitingWindow waiting_;

    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<QeRefreshHeaderView> header_;
    std::shared_ptr<QeRefreshFooterView> footer_;
    std::shared_ptr<platform::View> editView_;
    std::shared_ptr<platform::TextField> textField_;
    std::shared_ptr<platform::Button> sendButton_;
    std::shared_ptr<platform::View> replyView_;
    std::shared_ptr<platform::Label> replyLabel_;
    TaskRowMenu rowMenu_;  // reply, adopt
    std::shared_ptr<DBTaskCommentItem> menuComment_;  // the answer the row menu was opened for
    // Holds the keyboard observer registration made in viewDidLoad.
    std::shared_ptr<platform::ObserverToken> keyboardObserver_;
};
