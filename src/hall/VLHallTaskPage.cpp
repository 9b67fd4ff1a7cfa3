// The hall's second page: the public task list, paged, with pull-down and
// pull-up, in the task screens' rows, whose samples play through the one
// clip player.
#include "hall/VLHallViewController.h"

#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/UnreadableAnswer.h"
#include "hall/FeedActions.h"
#include "hall/HallServices.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "player/VelmoPlayer.h"
#include "records/DBTaskItem.h"
#include "records/JsonUtils.h"
#include "services/AppServices.h"
#include "tasks/DBTaskTable.h"
#include "tasks/TaskClipPlayback.h"
#include "tasks/TaskRowMetrics.h"
#include "tasks/TaskServices.h"
#include "tasks/TaskTableViewCell.h"

namespace {

// One string serves both for dequeuing and for building cells, so the two must match.
constexpr const char* kTaskCellIdentifier = "task cell indentifier";

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

std::optional<SignedInUser> signedInUser() { return FeedActions::signedInUser(); }

// The task screens' one clip player, which the hall shares.
std::shared_ptr<AQPlayerManager> clipPlayer() { return TaskServices::shared().clipPlayer(); }

}  // namespace

// A pull-down with a signed-in user loads the first page. Without one it ends the spinner and
// opens login. The screen is held weakly so the header does not keep it alive.
void VLHallViewController::addTaskHeader() {
    std::weak_ptr<VLHallViewController> weak = self();
    taskHeader_ = platform::construct<QeRefreshHeaderView>(std::string("halltask"));
    taskHeader_->setScrollView(taskTableView_);
    taskHeader_->setBeginRefreshingBlock([weak](QeRefreshBaseView& v) {
        auto screen = weak.lock();
        if (!screen) return;
        if (signedInUser()) {
            screen->loadNewTaskData(v);
        } else {
            v.endRefreshing();
            screen->goToLogin();
        }
    });
}

void VLHallViewController::addTaskFooter() {
    std::weak_ptr<VLHallViewController> weak = self();
    taskFooter_ = platform::construct<QeRefreshFooterView>();
    taskFooter_->setScrollView(taskTableView_);
    taskFooter_->setBeginRefreshingBlock([weak](QeRefreshBaseView& v) {
        auto screen = weak.lock();
        if (!screen) return;
        if (!signedInUser()) {
            v.endRefreshing();
            screen->goToLogin();
            return;
        }
        // Paging uses the last task's id as max_id; with an empty list or no id, the spinner just
        // stops and no request is sent.
        if (screen->tasks_.empty() || !screen->tasks_.back()->taskID) {
            v.endRefreshing();
            return;
        }
        screen->loadMoreTaskData(v, *screen->tasks_.back()->taskID);
    });
}

// The first page is requested with max_id "0" and no spinner to end.
void VLHallViewController::loadNewTaskData() { requestTaskPage(nullptr, "0", false); }

void VLHallViewController::loadNewTaskData(QeRefreshBaseView& view) { requestTaskPage(&view, "0", false); }

void VLHallViewController::reloadTaskPageForNewUser() {
    auto user = signedInUser();
    // Compares the user recorded at the last first-page request, or "" when signed out, with the
    // current one. For example, "" against a newly signed-in user's id triggers a reload, and the
    // same id does not.
    if (taskPageUser_ == (user ? user->userID : std::string())) return;
    loadNewTaskData();
}

void VLHallViewController::loadMoreTaskData(QeRefreshBaseView& view, const std::string& maxId) {
    requestTaskPage(&view, maxId, true);
}

void VLHallViewController::requestTaskPage(QeRefreshBaseView* view, const std::string& maxId, bool more) {
    auto user = signedInUser();
    // Only first-page requests record whose list is shown; paging keeps the record.
    if (!more) taskPageUser_ = user ? user->userID : std::string();
    const std::string url = AppSettings::webApiUrl(kTaskListPath) + "?" +
                            HttpUtils::queryString({{"token", user ? user->token : std::string()},
                                                    {"max_id", maxId},
                                                    {"type", "all"},
                                                    {"obj_uid", "0"}});
    // Without a signed-in user the request carries no "uid" field.
    HttpUtils::Params form;
    if (user) form.push_back({"uid", user->userID});
    std::weak_ptr<VLHallViewController> weak = self();
    std::weak_ptr<QeRefreshBaseView> weakView;
    // The spinner's view is held weakly through shared_from_this, so it must be owned by a shared
    // pointer, and the request does not keep it alive.
    if (view) weakView = std::static_pointer_cast<QeRefreshBaseView>(view->shared_from_this());
    // With no user there is no queue, and the page is shown but never cached.
    auto queue = user ? user->socialQueue : nullptr;
    // Ends the spinner on the main queue, so either callback may call it from any thread.
    auto endRefreshing = [weakView] {
        platform::DispatchQueue::main()->async([weakView] {
            if (auto v = weakView.lock()) v->endRefreshing();
        });
    };
    // Kept in taskOperation_; each new request replaces the handle of the last one.
    taskOperation_ = HttpUtils::doPost(
        url, form,
        [weak, endRefreshing, queue, more](const std::string& bytes) {
            // The spinner stops on every answer, failed ones too.
            endRefreshing();
            auto answer = ApiAnswer::parse(bytes);
            if (!answer.ok()) {
                // The shown text comes from UnreadableAnswer, with the localized load-failure
                // label as its fallback.
                platform::DispatchQueue::main()->async([weak, said = UnreadableAnswer::textFor(bytes, localized("label_load_fail"))] {
                    if (auto screen = weak.lock()) screen->toast(said);
                });
                return;
            }
            // Data that is not an array leaves the list unchanged.
            if (!answer.data.is_array()) return;
            auto page = JsonUtils::parseTaskArrayFromArray(answer.data);
            if (more) {
                // An empty next page changes nothing, so the list keeps its end.
                if (page.empty()) return;
                // A next page is cached here, off the main queue; a first page is cached on the
                // main queue, after the old hall rows are removed.
                if (queue) DBTaskTable::addTasks(page, *queue, DBTaskTable::kHall);
            }
            platform::DispatchQueue::main()->async([weak, page, queue, more] {
                auto screen = weak.lock();
                if (!screen) return;
                if (more) {
                    screen->tasks_.insert(screen->tasks_.end(), page.begin(), page.end());
                } else {
                    screen->tasks_ = page;
                    if (queue) {
                        // Cleared before adding, so the cache holds only the new first page.
                        DBTaskTable::removeAll(*queue, DBTaskTable::kHall);
                        DBTaskTable::addTasks(page, *queue, DBTaskTable::kHall);
                    }
                }
                screen->taskTableView_->reloadData();
            });
        },
        [weak, endRefreshing](const platform::Error& error) {
            endRefreshing();
            platform::DispatchQueue::main()->async([weak, error] {
                if (auto screen = weak.lock()) screen->toast(error.localizedDescription);
            });
        });
}

// A row outside the list has height 0.
double VLHallViewController::taskRowHeight(platform::IndexPath path) {
    if (path.row < 0 || std::size_t(path.row) >= tasks_.size()) return 0;
    return TaskRowMetrics::taskRowHeight(*tasks_[std::size_t(path.row)]);
}

std::shared_ptr<platform::TableViewCell> VLHallViewController::taskCell(platform::TableView& table,
                                                                        platform::IndexPath path) {
    // Actions are attached only when a cell is built, and they read the row from the sender's tag,
    // which is set again on every use.
    auto cell = std::dynamic_pointer_cast<TaskTableViewCell>(table.dequeueReusableCell(kTaskCellIdentifier));
    if (!cell) {
        cell = platform::construct<TaskTableViewCell>(TaskTableViewCell::kStylePlain, kTaskCellIdentifier);
        std::weak_ptr<VLHallViewController> weak = self();
        using Sender = std::shared_ptr<platform::Control>;
        cell->playButton()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender& sender) {
            if (auto screen = weak.lock(); screen && sender) screen->onTaskPlayClicked(sender->tag());
        });
        cell->photoBtn()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender& sender) {
            if (auto screen = weak.lock(); screen && sender) screen->onTaskPhotoClicked(sender->tag());
        });
        cell->commentButton()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender& sender) {
            if (auto screen = weak.lock(); screen && sender) screen->onTaskCommentClicked(sender->tag());
        });
    }
    // Kept per path so a photo tap can reuse the image the row has loaded.
    cachedCells_[path] = cell;
    for (const auto& button : {cell->playButton(), cell->photoBtn(), cell->commentButton()}) button->setTag(path.row);
    if (path.row >= 0 && std::size_t(path.row) < tasks_.size()) {
        auto& task = *tasks_[std::size_t(path.row)];
        TaskRowMetrics::taskRowHeight(task);
        auto player = clipPlayer();
        // The cell gets the shared clip player, which is null when none is installed, so it can
        // show the clip's state.
        cell->bindTask(task, player.get());
    }
    return cell;
}

void VLHallViewController::onTaskPlayClicked(int row) {
    auto player = clipPlayer();
    // Nothing happens without a clip player or for a row outside the list.
    if (!player || row < 0 || std::size_t(row) >= tasks_.size()) return;
    auto task = tasks_[std::size_t(row)];
    // toggle decides whether to start; a start plays the task's stream, keyed by its task id.
    TaskClipPlayback::toggle(*player, [task](AQPlayerManager& clips) {
        clips.startUrl(task->streamUrl.value_or(""), task->taskID.value_or(""));
    });
}

void VLHallViewController::onTaskCommentClicked(int row) { openTask(row); }

void VLHallViewController::onTaskPhotoClicked(int row) {
    // Requires the user-zone provider.
    if (row < 0 || std::size_t(row) >= tasks_.size() || !AppServices::shared().openUserZone) return;
    const auto& task = *tasks_[std::size_t(row)];
    std::shared_ptr<platform::Image> photo;
    // The photo comes from the cell remembered for the row; without one, the page opens with no
    // photo.
    auto cached = cachedCells_.find(platform::IndexPath{0, row});
    if (cached != cachedCells_.end())
        if (auto cell = std::dynamic_pointer_cast<TaskTableViewCell>(cached->second)) photo = cell->userPhoto()->image();
    AppServices::shared().openUserZone(task.userName.value_or(""), task.userID.value_or(""), photo, std::nullopt);
}

// The clip player reports from wherever it runs; the rows redraw on the main queue.
void VLHallViewController::onAQPlayerBuffering(const std::string&) { reloadTaskTableOnMain(); }
void VLHallViewController::onAQPlayerBegin(const std::string&) { reloadTaskTableOnMain(); }
void VLHallViewController::onAQPlayerEnd(const std::string&) { reloadTaskTableOnMain(); }

void VLHallViewController::reloadTaskTableOnMain() {
    std::weak_ptr<VLHallViewController> weak = self();
    // Held weakly, so events that arrive after the screen is gone do nothing.
    platform::DispatchQueue::main()->async([weak] {
        if (auto screen = weak.lock(); screen && screen->taskTableView_) screen->taskTableView_->reloadData();
    });
}

void VLHallViewController::openTask(int row) {
    if (row < 0 || std::size_t(row) >= tasks_.size()) return;
    // Opens only when a task-detail provider is installed.
    if (AppServices::shared().openTaskDetail) AppServices::shared().openTaskDetail(tasks_[std::size_t(row)]);
}

void VLHallViewController::createTask() {
    if (!signedInUser()) {
        goToLogin();
        return;
    }
    // Signing in comes first, and the composer opens only when its provider is installed.
    if (HallServices::shared().openTextTaskComposer) HallServices::shared().openTextTaskComposer();
}
