/*
 * Loads one user's task list page by page from the service and shows it as task rows. In own mode
 * it also seeds the list from the local cache and keeps that cache in step with each page and each
 * deletion. Every page goes through requestPage, which tags the request with how it began
 * (automatic, header pull or footer pull). receivePage uses that tag to end the right refresh
 * control, to decide whether a failure is toasted, and to replace or append the list on the main
 * queue. Row buttons carry their row as tag, while the row menu and the delete confirmation
 * remember the task by id. firstPageArrived_ stops a late cache read from overwriting a newer
 * page.
 */
#include "tasks/VLMyTaskViewController.h"

#include "common/AnalyticsUtils.h"
#include "common/HttpUtils.h"
#include "common/UnreadableAnswer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/JsonLimits.h"
#include "records/JsonUtils.h"
#include "services/AppServices.h"
#include "kit/VLController.h"
#include "storage/SocialDatabase.h"
#include "tasks/DBTaskTable.h"
#include "tasks/TaskClipPlayback.h"
#include "tasks/TaskPaging.h"
#include "tasks/TaskRequests.h"
#include "tasks/TaskRowMetrics.h"
#include "tasks/TaskServices.h"
#include "tasks/TaskTableViewCell.h"
#include "tasks/TaskText.h"
#include "tasks/VLTaskDetailViewController.h"
#include "tasks/VLTaskEditTextViewController.h"
#include "tasks/VLTaskEditViewController.h"

using platform::Rect;
using Sender = std::shared_ptr<platform::Control>;

// Frees the refresh header and footer through their own free call and drops the notice observer
// token when the screen goes.
VLMyTaskViewController::~VLMyTaskViewController() {
    cachedCells_.clear();
    if (header_) header_->free();
    if (footer_) footer_->free();
    noticeObserver_.reset();
}

void VLMyTaskViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(isMyTask_ ? tasktext::localized("task_my_title") : objUserName_);
    const double width = platform::Device::screenWidth(), height = platform::Device::screenHeight();
    // Every block handed to the table, controls or menu captures this weak pointer, so views this
    // screen owns never keep the screen alive.
    auto weak = weakSelf();

    tableView_ = std::make_shared<platform::TableView>(Rect(0, kNavBarHeight, width, height - kNavBarHeight));
    tableView_->setEmptyText(tasktext::localized("label_list_empty"));
    // The cache is no word on the list: only the service's answer says it is empty.
    tableView_->setAwaitingContent(true);
    tableView_->setBackgroundColor(platform::Color::clear());
    tableView_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    tableView_->setAlwaysBounceVertical(true);
    tableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
    tableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
    view()->addSubview(tableView_);

    // Each listed user keeps his own last-update time.
    header_ = platform::construct<QeRefreshHeaderView>("task" + objUserID_);
    header_->setScrollView(tableView_);
    header_->setBeginRefreshingBlock([weak](QeRefreshBaseView& header) {
        auto screen = weak.lock();
        // A header pull requests the first page only when taskRefreshSignedIn allows it for this
        // header and screen; otherwise nothing is asked for.
        if (!screen || !taskRefreshSignedIn(header, screen)) return;
        screen->loadNewTaskData(header);
    });
    footer_ = platform::construct<QeRefreshFooterView>();
    footer_->setScrollView(tableView_);
    // The footer's block is built from the tasks list, the task id member and loadMoreTaskData,
    // which receives the id to page from as maxId.
    footer_->setBeginRefreshingBlock(taskNextPageBlock(weak, &VLMyTaskViewController::tasks_, &DBTaskItem::taskID,
                                                       &VLMyTaskViewController::loadMoreTaskData));

    // The row menu gets a mask over the table's frame whose tap closes it, plus an edit button and
    // a delete button, each routed to this screen.
    rowMenu_.build(
        tableView_->frame(),
        [weak] {
            if (auto screen = weak.lock()) screen->onFloatMaskClicked();
        },
        "task_button_edit",
        [weak](const Sender& sender) {
            if (auto screen = weak.lock()) screen->onEditButtonClicked(sender);
        },
        "task_button_delete",
        [weak](const Sender& sender) {
            if (auto screen = weak.lock()) screen->onDeleteButtonClicked(sender);
        });
    // The table was added after the base view was built, so the nav bar is brought back in front
    // of it.
    bringNavBarToFront();
}

void VLMyTaskViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto weak = weakSelf();
    if (isMyTask_) {
        auto user = AppServices::shared().currentUser();
        if (auto database = user ? user->socialDatabase : nullptr) {
            // The cache is read on a global queue, and the result is handed to the main queue, the
            // only place tasks_ is changed.
            platform::DispatchQueue::global()->async([weak, database] {
                auto cached = DBTaskTable::loadAllTasks(*database->queue(), kMineTable);
                platform::DispatchQueue::main()->async([weak, cached = std::move(cached)]() mutable {
                    auto screen = weak.lock();
                    // A first page that came back already is newer than the cache.
                    if (!screen || screen->firstPageArrived_) return;
                    screen->tasks_ = std::move(cached);
                    screen->tableView_->reloadData();
                });
            });
        }
    }
    // The first page is asked for at once and races the cache read; firstPageArrived_ decides
    // which one the list keeps.
    loadNewTaskData();
    if (isMyTask_) {
        // Resetting first leaves at most one notice observer, even if this runs again.
        noticeObserver_.reset();
        noticeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            kUpdateNoticeNotification, [weak](const platform::Notification&) {
                // Posted from any thread; the list changes only on the main queue.
                platform::DispatchQueue::main()->async([weak] {
                    if (auto screen = weak.lock()) screen->loadNewTaskData();
                });
            });
    }
}

void VLMyTaskViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    // Playback following is paired with the analytics page: it begins on appear and is left on
    // disappear.
    TaskClipPlayback::follow(std::weak_ptr<AQPlayerDelegate>(self()));
}

void VLMyTaskViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    TaskClipPlayback::leave();
}

// --- pages ---------------------------------------------------------------------------

void VLMyTaskViewController::loadNewTaskData() { requestPage("0", Load::Automatic); }

// "0" as maxId asks for the first page; this overload is the header pull.
void VLMyTaskViewController::loadNewTaskData(QeRefreshBaseView&) { requestPage("0", Load::Header); }

void VLMyTaskViewController::loadMoreTaskData(QeRefreshBaseView&, const std::string& maxId) {
    requestPage(maxId, Load::Footer);
}

// The success path hands the raw bytes to receivePage. The failure path ends the matching refresh
// control, marks a failed first page, and always toasts the error, even for an automatic load.
void VLMyTaskViewController::requestPage(const std::string& maxId, Load load) {
    auto user = AppServices::shared().currentUser();
    auto weak = weakSelf();
    HttpUtils::doPost(
        TaskRequests::askGet(user, maxId, "personal", objUserID_), TaskRequests::form(user),
        [weak, load](const std::string& bytes) {
            if (auto screen = weak.lock()) screen->receivePage(bytes, load);
        },
        [weak, load](const platform::Error& error) {
            auto screen = weak.lock();
            if (!screen) return;
            if (load == Load::Header) screen->header_->endRefreshing();
            if (load == Load::Footer) screen->footer_->endRefreshing();
            // Only a failed first page (automatic or header) changes the list's empty text; a
            // failed next page leaves the rows as they are.
            if (load != Load::Footer) screen->showFirstPageFailed();
            screen->toast(error.localizedDescription);
        });
}

// A first page that did not come is no news that the list is empty: the
// list says loading failed instead, until a page comes.
void VLMyTaskViewController::showFirstPageFailed() {
    // A list that already has rows keeps showing them; only an empty list switches to the
    // load-failed text.
    if (!tasks_.empty()) return;
    tableView_->setEmptyText(tasktext::localized("label_load_fail"));
    tableView_->setAwaitingContent(false);
}

// Restores the normal empty text after an earlier failure and stops waiting for content.
void VLMyTaskViewController::showFirstPageCame() {
    tableView_->setEmptyText(tasktext::localized("label_list_empty"));
    tableView_->setAwaitingContent(false);
}

void VLMyTaskViewController::receivePage(const std::string& bytes, Load load) {
    if (load == Load::Header) header_->endRefreshing();
    if (load == Load::Footer) footer_->endRefreshing();
    const bool quiet = load == Load::Automatic;
    // top is discarded when the bytes cannot be parsed at all, and is a non-object when they parse
    // to something other than an object. The two cases are toasted differently.
    nlohmann::json top = platform::parseUntrustedJson(bytes);
    const bool firstPage = load != Load::Footer;
    if (!top.is_object()) {
        if (firstPage) showFirstPageFailed();
        // An answer that cannot be read is said even on a load the user did
        // not ask for: the tasks shown are older than they look.
        if (top.is_discarded())
            toast(UnreadableAnswer::text());
        else if (!quiet)
            toast(tasktext::localized("label_load_fail"));
        return;
    }
    // The success flag is checked on the raw bytes by TaskRequests, separately from the parsed
    // object.
    if (!TaskRequests::successAnswer(bytes)) {
        if (firstPage) showFirstPageFailed();
        toast(tasktext::localized("label_load_fail"));
        return;
    }
    auto data = top.find("data");
    // A missing or non-array "data" marks a failed first page but raises no toast.
    if (data == top.end() || !data->is_array()) {
        if (firstPage) showFirstPageFailed();
        return;
    }
    auto page = JsonUtils::parseTaskArrayFromArray(*data);
    // An empty page changes no rows. On a first page it only shows the normal empty text, so the
    // rows already listed, such as cached ones, stay.
    if (page.empty()) {
        if (firstPage) showFirstPageCame();
        return;
    }
    if (isMyTask_) {
        auto user = AppServices::shared().currentUser();
        if (auto database = user ? user->socialDatabase : nullptr) {
            // In own mode a first page replaces the cached table's rows and a later page is added
            // after them, so the cache matches the list being built.
            if (firstPage) DBTaskTable::removeAll(*database->queue(), kMineTable);
            DBTaskTable::addTasks(page, *database->queue(), kMineTable);
        }
    }
    auto weak = weakSelf();
    // The list changes on the main queue. Setting firstPageArrived_ here makes a cache read that
    // finishes later drop its result.
    platform::DispatchQueue::main()->async([weak, page = std::move(page), firstPage]() mutable {
        auto screen = weak.lock();
        if (!screen) return;
        if (firstPage) {
            screen->showFirstPageCame();
            screen->firstPageArrived_ = true;
            screen->tasks_ = std::move(page);
        } else {
            // A later page is appended as it comes, with no check against ids already listed.
            screen->tasks_.insert(screen->tasks_.end(), page.begin(), page.end());
        }
        screen->tableView_->reloadData();
    });
}

// --- rows ----------------------------------------------------------------------------

int VLMyTaskViewController::numberOfRows(platform::TableView&, int) { return int(tasks_.size()); }

std::optional<double> VLMyTaskViewController::heightForRow(platform::TableView&, platform::IndexPath path) {
    auto task = taskAt(path.row);
    // A row outside the list gets height 0.
    return task ? TaskRowMetrics::taskRowHeight(*task) : 0.0;
}

std::shared_ptr<platform::TableViewCell> VLMyTaskViewController::cellForRow(platform::TableView& table,
                                                                            platform::IndexPath path) {
    const char* identifier = isMyTask_ ? kMyCellIdentifier : kOthersCellIdentifier;
    auto cell = std::dynamic_pointer_cast<TaskTableViewCell>(table.dequeueReusableCell(identifier));
    // Actions are added only when a cell is created, so a reused cell is never wired twice. The
    // handlers find their row through the button tag set below.
    if (!cell) {
        cell = platform::construct<TaskTableViewCell>(isMyTask_ ? TaskTableViewCell::kStyleMore : TaskTableViewCell::kStylePlain,
                                       identifier);
        auto weak = weakSelf();
        cell->photoBtn()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender& sender) {
            if (auto screen = weak.lock()) screen->onPhotoClicked(sender);
        });
        cell->playButton()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender& sender) {
            if (auto screen = weak.lock()) screen->onPlayClicked(sender);
        });
        if (cell->moreButton())
            cell->moreButton()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender& sender) {
                if (auto screen = weak.lock()) screen->onMoreButtonClicked(sender);
            });
        cell->commentButton()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender& sender) {
            if (auto screen = weak.lock()) screen->onCommentClicked(sender);
        });
    }
    // The map holds the last cell given out for each position, strongly, until the destructor. A
    // reused cell can therefore stay under several keys.
    cachedCells_[{path.section, path.row}] = cell;
    for (const auto& button : {cell->photoBtn(), cell->playButton(), cell->moreButton(), cell->commentButton()})
        if (button) button->setTag(path.row);
    if (auto task = taskAt(path.row)) {
        TaskRowMetrics::taskRowHeight(*task);
        cell->bindTask(*task, TaskServices::shared().clipPlayer().get());
    }
    return cell;
}

std::shared_ptr<DBTaskItem> VLMyTaskViewController::taskAt(int row) const {
    // Returns null for a negative row or one past the end; with 5 tasks, rows 0 to 4 resolve and
    // row 5 gives null.
    return row >= 0 && std::size_t(row) < tasks_.size() ? tasks_[std::size_t(row)] : nullptr;
}

std::shared_ptr<DBTaskItem> VLMyTaskViewController::taskWithID(const std::optional<std::string>& taskID) const {
    // Gives null for no id; otherwise returns the first task whose id matches, by a linear scan.
    if (!taskID) return nullptr;
    for (const auto& task : tasks_)
        if (task && task->taskID == taskID) return task;
    return nullptr;
}

void VLMyTaskViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    // The selection is cleared at once without animation, so the row does not stay highlighted
    // after the detail screen is pushed.
    table.deselectRow(path, false);
    openDetail(path.row);
}

void VLMyTaskViewController::openDetail(int row) {
    auto task = taskAt(row);
    if (!task) return;
    auto detail = std::make_shared<VLTaskDetailViewController>();
    detail->setTask(task);  // the row's own record: changes there show here
    VLController::sharedInstance().pushViewController(detail);
}

void VLMyTaskViewController::onCommentClicked(const Sender& sender) {
    // The comment button's tag is its row, so it opens the same detail as tapping the row.
    if (sender) openDetail(sender->tag());
}

void VLMyTaskViewController::onPhotoClicked(const Sender& sender) {
    auto task = sender ? taskAt(sender->tag()) : nullptr;
    if (!task) return;
    std::shared_ptr<platform::Image> photo;
    // The photo already in the cell cached for section 0 at this row, if any, is passed along with
    // the user's name and id; otherwise the photo stays null.
    auto found = cachedCells_.find({0, sender->tag()});
    if (found != cachedCells_.end())
        if (auto cell = std::dynamic_pointer_cast<TaskTableViewCell>(found->second)) photo = cell->userPhoto()->image();
    AppServices::shared().openUserZone(task->userName.value_or(""), task->userID.value_or(""), photo, std::nullopt);
}

void VLMyTaskViewController::onPlayClicked(const Sender& sender) {
    auto task = sender ? taskAt(sender->tag()) : nullptr;
    auto player = TaskServices::shared().clipPlayer();
    if (!task || !player) return;
    // toggle receives a block that starts this task's stream under its task id; a missing url or
    // id is passed as an empty string.
    TaskClipPlayback::toggle(*player, [&task](AQPlayerManager& clips) {
        clips.startUrl(task->streamUrl.value_or(""), task->taskID.value_or(""));
    });
}

void VLMyTaskViewController::reloadOnMain() {
    auto weak = weakSelf();
    // Player events redraw every row from the main queue, whatever thread they come on, so each
    // row's play state follows the player.
    platform::DispatchQueue::main()->async([weak] {
        if (auto screen = weak.lock()) screen->tableView_->reloadData();
    });
}

void VLMyTaskViewController::onAQPlayerBuffering(const std::string&) { reloadOnMain(); }
void VLMyTaskViewController::onAQPlayerBegin(const std::string&) { reloadOnMain(); }
void VLMyTaskViewController::onAQPlayerEnd(const std::string&) { reloadOnMain(); }

// --- the row menu --------------------------------------------------------------------

void VLMyTaskViewController::onMoreButtonClicked(const Sender& sender) {
    // Other users' lists have no row menu, so a tap there does nothing.
    if (!sender || !isMyTask_) return;
    // The menu acts on the task shown at the tap, named by its id: a reload
    // while the menu or its confirmation is open may move every row.
    auto task = taskAt(sender->tag());
    // A tag outside the list leaves no task id, and then edit and delete do nothing.
    menuTaskID_ = task ? task->taskID : std::nullopt;
    rowMenu_.show(view(), *sender);
}

void VLMyTaskViewController::closeMenu() { rowMenu_.close(); }

void VLMyTaskViewController::onFloatMaskClicked() { closeMenu(); }

void VLMyTaskViewController::onEditButtonClicked(const Sender& sender) {
    closeMenu();
    // The task is found again by the id saved when the menu opened, not by the button's row.
    auto task = sender ? taskWithID(menuTaskID_) : nullptr;
    if (!task) return;
    // Publishing from the composer makes a new task; this one stays open.
    if (task->taskType == 1)
        VLController::sharedInstance().pushViewController(VLTaskEditTextViewController::initWithTaskItem(task));
    else
        VLController::sharedInstance().pushViewController(VLTaskEditViewController::initWithTaskItem(task));
}

// The id is copied into deleteTaskID_, so reopening the menu before confirming does not change
// which task is deleted. The alert's row tag is not used to find it.
void VLMyTaskViewController::onDeleteButtonClicked(const Sender& sender) {
    closeMenu();
    if (!sender || !menuTaskID_) return;
    deleteTaskID_ = menuTaskID_;
    deleteAlert_ = std::make_shared<platform::AlertView>(
        tasktext::localized("label_confirm_delete"), "", std::weak_ptr<platform::AlertViewDelegate>(self()),
        tasktext::localized("btn_cancel"), std::vector<std::string>{tasktext::localized("btn_ok")});
    deleteAlert_->setTag(sender->tag());
    deleteAlert_->show();
}

void VLMyTaskViewController::clickedButtonAtIndex(platform::AlertView&, int index) {
    deleteAlert_.reset();
    // Index 1 is the first button after cancel, the "btn_ok" one; any other index only dismisses.
    if (index != 1) return;
    auto task = taskWithID(deleteTaskID_);
    // The task is looked up by id at confirm time; if a reload has removed it, nothing is sent.
    if (!task) return;
    const std::string taskID = task->taskID.value_or("");
    showLoadingWindow();
    auto weak = weakSelf();
    auto user = AppServices::shared().currentUser();
    // The close request starts from a global queue. Its callbacks copy user and taskID and reach
    // the screen only through the weak pointer.
    platform::DispatchQueue::global()->async([weak, user, taskID] {
        HttpUtils::doPost(
            TaskRequests::askClose(user, taskID), TaskRequests::form(user),
            [weak, user, taskID](const std::string& bytes) {
                auto screen = weak.lock();
                if (!screen) return;
                screen->hideLoadingWindow();
                // When the service refuses, the list and the cache both stay unchanged.
                if (!TaskRequests::successAnswer(bytes)) {
                    screen->toast(tasktext::localized("task_delete_fail"));
                    return;
                }
                // The cache row is removed before the list row, both by task id.
                if (user && user->socialDatabase)
                    DBTaskTable::removeTask(*user->socialDatabase->queue(), kMineTable, taskID);
                // The closed task's own row goes, wherever a reload has put it.
                std::erase_if(screen->tasks_, [&](const auto& t) { return t->taskID.value_or("") == taskID; });
                screen->tableView_->reloadData();
                screen->toast(tasktext::localized("task_deleted"));
            },
            [weak](const platform::Error& error) {
                auto screen = weak.lock();
                if (!screen) return;
                screen->hideLoadingWindow();
                screen->toast(error.localizedDescription);
            });
    });
}

// Every message of this screen is shown over its own view.
void VLMyTaskViewController::toast(const std::string& text) { HttpUtils::ShowAlertWithText(text, view()); }
