/*
 * Declares the task list screen, which is its table's data source and delegate, the delete alert's
 * delegate and the clip player's delegate. The screen is configured through its setters before it
 * loads. Its views and row menu are exposed through read-only accessors. All shared state lives in
 * the private fields: the task list, the cached cells, the ids the menu and confirmation act on,
 * and the notice observer. Methods reach the screen from callbacks only through weakSelf().
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/QeRefreshFooterView.h"
#include "common/QeRefreshHeaderView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "recognition/AQPlayerManager.h"
#include "records/DBTaskItem.h"
#include "kit/BaseViewController.h"
#include "tasks/TaskRowMenu.h"

class VLFloatMenu;

// One user's tasks as task rows. In the own mode (the signed-in user's
// tasks) the list is cached in "task_mine", each row has a more button with
// edit and delete, and it reloads on "update_notice"; another user's list
// has neither cache, menu nor observer. Rows open the task detail, play the
// task's recording in place and open the asker's page.
class VLMyTaskViewController : public BaseViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate,
                               public platform::AlertViewDelegate,
                               public AQPlayerDelegate {
public:
    static constexpr const char* kPageName = "MyTask";
    // The notification name that makes an own list reload its first page.
    static constexpr const char* kUpdateNoticeNotification = "update_notice";
    // The name of the local table that holds the own list between launches.
    static constexpr const char* kMineTable = "task_mine";
    static constexpr const char* kMyCellIdentifier = "mytaskcellid";
    // The two styles use separate identifiers, so a cell with a more button is never reused as a
    // plain one.
    static constexpr const char* kOthersCellIdentifier = "otherstaskcellid";

    VLMyTaskViewController() = default;
    ~VLMyTaskViewController() override;

    // Must be set before the view loads, because loadView and viewDidLoad read it to pick the
    // title, cache, observer and cell style.
    void setIsMyTask(bool mine) { isMyTask_ = mine; }
    bool isMyTask() const { return isMyTask_; }
    // Names the user whose tasks are requested, and keys the header's last-update time.
    void setObjUserID(std::string uid) { objUserID_ = std::move(uid); }
    const std::string& objUserID() const { return objUserID_; }
    void setObjUserName(std::string name) { objUserName_ = std::move(name); }
    const std::string& objUserName() const { return objUserName_; }
    // Replaces the list without reloading the table; a later cache read or first page replaces it
    // again.
    void setTasks(std::vector<std::shared_ptr<DBTaskItem>> tasks) { tasks_ = std::move(tasks); }
    const std::vector<std::shared_ptr<DBTaskItem>>& tasks() const { return tasks_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void loadNewTaskData();
    void loadNewTaskData(QeRefreshBaseView& header);
    void loadMoreTaskData(QeRefreshBaseView& footer, const std::string& maxId);

    void onPhotoClicked(const std::shared_ptr<platform::Control>& sender);
    void onCommentClicked(const std::shared_ptr<platform::Control>& sender);
    void onPlayClicked(const std::shared_ptr<platform::Control>& sender);
    void onMoreButtonClicked(const std::shared_ptr<platform::Control>& sender);
    void onEditButtonClicked(const std::shared_ptr<platform::Control>& sender);
    void onDeleteButtonClicked(const std::shared_ptr<platform::Control>& sender);
    void onFloatMaskClicked();
    void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

    // There is one section, so the section index is ignored.
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath path) override;
    void didSelectRow(platform::TableView&, platform::IndexPath path) override;

    void onAQPlayerBuffering(const std::string& tag) override;
    void onAQPlayerBegin(const std::string& tag) override;
    void onAQPlayerEnd(const std::string& tag) override;

    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<QeRefreshHeaderView>& header() const { return header_; }
    const std::shared_ptr<QeRefreshFooterView>& footer() const { return footer_; }
    // Through these four accessors, the parts of the row menu can be read from outside.
    const std::shared_ptr<platform::Button>& floatMask() const { return rowMenu_.mask(); }
    const std::shared_ptr<VLFloatMenu>& floatMenu() const { return rowMenu_.menu(); }
    const std::shared_ptr<platform::Button>& editButton() const { return rowMenu_.first(); }
    const std::shared_ptr<platform::Button>& deleteButton() const { return rowMenu_.second(); }
    const std::shared_ptr<platform::AlertView>& deleteAlert() const { return deleteAlert_; }

private:
    // Automatic covers the load at startup and on a notice. Header and Footer each end their own
    // refresh control, and only Footer is a next page.
    enum class Load { Automatic, Header, Footer };

    // shared_from_this needs the screen to be owned by a std::shared_ptr already; otherwise self()
    // and every method that uses weakSelf() fail.
    std::shared_ptr<VLMyTaskViewController> self() {
        return std::static_pointer_cast<VLMyTaskViewController>(shared_from_this());
    }
    std::weak_ptr<VLMyTaskViewController> weakSelf() { return self(); }
    void requestPage(const std::string& maxId, Load load);
    void receivePage(const std::string& bytes, Load load);
    void showFirstPageFailed();
    void showFirstPageCame();
    void openDetail(int row);
    void closeMenu();
    void reloadOnMain();
    void toast(const std::string& text);
    std::shared_ptr<DBTaskItem> taskAt(int row) const;
    std::shared_ptr<DBTaskItem> taskWithID(const std::optional<std::string>& taskID) const;

    bool isMyTask_ = false;
    std::string objUserID_;
    std::string objUserName_;
    std::vector<std::shared_ptr<DBTaskItem>> tasks_;
    // Once true it is never reset, so a cache read is ignored after any first page has arrived.
    bool firstPageArrived_ = false;
    // Keyed by (section, row). onPhotoClicked reads it to take the photo a row already shows.
    std::map<std::pair<int, int>, std::shared_ptr<platform::TableViewCell>> cachedCells_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<QeRefreshHeaderView> header_;
    std::shared_ptr<QeRefreshFooterView> footer_;
    TaskRowMenu rowMenu_;  // edit, delete
    std::shared_ptr<platform::AlertView> deleteAlert_;
    std::optional<std::string> menuTaskID_;    // the task the row menu was opened for
    std::optional<std::string> deleteTaskID_;  // the task the delete confirmation is for
    // Holding the token keeps the observer registered; resetting it stops the reloads.
    std::shared_ptr<platform::ObserverToken> noticeObserver_;
};
