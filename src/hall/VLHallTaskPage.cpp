// The hall's second page: the public task list, paged, with pull-down and
// pull-up. The task row of the task screens replaces the plain row here once
// that area has landed.
#include "hall/VLHallViewController.h"

#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/JsonUtils.h"
#include "hall/HallServices.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "tasks/DBTaskItem.h"
#include "tasks/DBTaskTable.h"

namespace {

constexpr const char* kTaskCellIdentifier = "task cell indentifier";
constexpr double kPlainTaskRowHeight = 60;

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

std::optional<HallUser> signedInUser() {
    return HallServices::shared().currentUser ? HallServices::shared().currentUser() : std::nullopt;
}

}  // namespace

void VLHallViewController::addTaskHeader() {
    std::weak_ptr<VLHallViewController> weak = self();
    taskHeader_ = QeRefreshHeaderView::header(std::string("halltask"));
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
    taskFooter_ = QeRefreshFooterView::footer();
    taskFooter_->setScrollView(taskTableView_);
    taskFooter_->setBeginRefreshingBlock([weak](QeRefreshBaseView& v) {
        auto screen = weak.lock();
        if (!screen) return;
        if (!signedInUser()) {
            v.endRefreshing();
            screen->goToLogin();
            return;
        }
        if (screen->tasks_.empty() || !screen->tasks_.back()->taskID) {
            v.endRefreshing();
            return;
        }
        screen->loadMoreTaskData(v, *screen->tasks_.back()->taskID);
    });
}

void VLHallViewController::loadNewTaskData() { requestTaskPage(nullptr, "0", false); }

void VLHallViewController::loadNewTaskData(QeRefreshBaseView& view) { requestTaskPage(&view, "0", false); }

void VLHallViewController::loadMoreTaskData(QeRefreshBaseView& view, const std::string& maxId) {
    requestTaskPage(&view, maxId, true);
}

void VLHallViewController::requestTaskPage(QeRefreshBaseView* view, const std::string& maxId, bool more) {
    auto user = signedInUser();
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
    if (view) weakView = std::static_pointer_cast<QeRefreshBaseView>(view->shared_from_this());
    auto queue = user ? user->socialQueue : nullptr;
    auto endRefreshing = [weakView] {
        platform::DispatchQueue::main()->async([weakView] {
            if (auto v = weakView.lock()) v->endRefreshing();
        });
    };
    taskOperation_ = HttpUtils::doPost(
        url, form,
        [weak, endRefreshing, queue, more](const std::string& bytes) {
            endRefreshing();
            auto answer = ApiAnswer::parse(bytes);
            if (!answer.ok()) {
                platform::DispatchQueue::main()->async([weak] {
                    if (auto screen = weak.lock()) screen->toast(localized("label_load_fail"));
                });
                return;
            }
            if (!answer.data.is_array()) return;
            auto page = JsonUtils::parseTaskArrayFromArray(answer.data);
            if (more) {
                if (page.empty()) return;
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

double VLHallViewController::taskRowHeight(platform::IndexPath) { return kPlainTaskRowHeight; }

std::shared_ptr<platform::TableViewCell> VLHallViewController::taskCell(platform::TableView& table,
                                                                        platform::IndexPath path) {
    auto cell = table.dequeueReusableCell(kTaskCellIdentifier);
    if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Subtitle, kTaskCellIdentifier);
    if (path.row >= 0 && std::size_t(path.row) < tasks_.size()) {
        const auto& task = tasks_[std::size_t(path.row)];
        cell->textLabel()->setText(task->content.value_or(""));
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText(task->userName.value_or(""));
    }
    cachedCells_[path] = cell;
    return cell;
}

void VLHallViewController::openTask(int row) {
    if (row < 0 || std::size_t(row) >= tasks_.size()) return;
    if (HallServices::shared().openTaskDetail) HallServices::shared().openTaskDetail(tasks_[std::size_t(row)]);
}

void VLHallViewController::createTask() {
    if (!signedInUser()) {
        goToLogin();
        return;
    }
    if (HallServices::shared().openTextTaskComposer) HallServices::shared().openTextTaskComposer();
}
