// The task detail's requests: the answer list, sending an answer and adopting one.
#include <algorithm>

#include "common/ApiAnswer.h"
#include "common/UnreadableAnswer.h"
#include "platform/foundation/WhiteSpace.h"
#include "records/JsonUtils.h"
#include "services/AppServices.h"
#include "tasks/TaskRequests.h"
#include "tasks/TaskText.h"
#include "tasks/VLTaskDetailViewController.h"

namespace {

// True when TaskRequests::successAnswer finds a success verdict in the raw answer bytes. Sending
// and adopting use it because they need only that verdict and no data from the answer.
bool isSuccess(const std::string& bytes) { return TaskRequests::successAnswer(bytes).has_value(); }


}  // namespace

// Asks for the first page of answers (max id "0") and replaces comments_ only when at least one
// answer parses. It is called from viewDidLoad and again after a successful send. On success it
// also sets the task's commentScore to the number of answers received; for example, a page of 12
// answers makes commentScore 12.
void VLTaskDetailViewController::loadNewComments() {
    auto user = AppServices::shared().currentUser();
    // When signed out, the login screen opens and no request is sent.
    if (!user) {
        AppServices::shared().goToLogin(self());
        return;
    }
    if (!task_) return;
    // Each callback holds only a weak pointer, so a screen closed before the answer arrives is not
    // kept alive. Each callback returns at once when lock() fails.
    auto weak = weakSelf();
    HttpUtils::doPost(
        TaskRequests::getAnswer(user, task_->taskID.value_or(""), "0"), TaskRequests::form(user),
        [weak](const std::string& bytes) {
            auto screen = weak.lock();
            if (!screen) return;
            // An empty body counts as a load failure, and the rows already shown stay.
            if (bytes.empty()) {
                screen->toastKey("label_load_fail");
                return;
            }
            auto received = JsonUtils::parseTaskCommentArrayFromData(bytes);
            if (received.empty()) {
                // The answers shown so far stay.
                if (UnreadableAnswer::isUnreadable(bytes)) screen->toast(UnreadableAnswer::text());
                return;
            }
            // commentScore follows the length of this first page, not a total sent by the server.
            screen->task_->commentScore = int(received.size());
            screen->comments_ = std::move(received);
            screen->tableView_->reloadData();
            // After the rows are replaced, the table scrolls back to its top edge, where the task
            // row is.
            screen->tableView_->scrollRectToVisible(platform::Rect(0, 0, 1, 1), true);
        },
        [weak](const platform::Error& error) {
            // A transport failure shows the platform's own error text. The list is left untouched.
            if (auto screen = weak.lock()) screen->toast(error.localizedDescription);
        });
}

// Runs for the pull-down header. Early returns end the header that was passed in, and the
// callbacks end header_, which loadView wired to this block. Unlike loadNewComments, it checks the
// ApiAnswer envelope. An array that is valid but empty clears the list here, and commentScore is
// not touched.
void VLTaskDetailViewController::loadNewTaskCommentData(QeRefreshBaseView& header) {
    auto user = AppServices::shared().currentUser();
    if (!user) {
        header.endRefreshing();
        AppServices::shared().goToLogin(self());
        return;
    }
    if (!task_) {
        header.endRefreshing();
        return;
    }
    auto weak = weakSelf();
    HttpUtils::doPost(
        TaskRequests::getAnswer(user, task_->taskID.value_or(""), "0"), TaskRequests::form(user),
        [weak](const std::string& bytes) {
            auto screen = weak.lock();
            if (!screen) return;
            // The header stops refreshing before any outcome is handled, so it never stays
            // spinning after a failure.
            screen->header_->endRefreshing();
            // Only a readable list replaces the rows: a refusal ("not login")
            // or a broken answer keeps them and says the pull failed.
            auto answer = ApiAnswer::parse(bytes);
            if (bytes.empty() || !answer.ok() || !answer.data.is_array()) {
                if (UnreadableAnswer::isUnreadable(bytes))
                    screen->toast(UnreadableAnswer::text());
                else
                    screen->toastKey("label_load_fail");
                return;
            }
            // The rows come from parsing the whole body again rather than from answer.data. An
            // empty array leaves comments_ empty, so only the task row remains.
            screen->comments_ = JsonUtils::parseTaskCommentArrayFromData(bytes);
            screen->tableView_->reloadData();
        },
        [weak](const platform::Error& error) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->header_->endRefreshing();
            screen->toast(error.localizedDescription);
        });
}

// Runs for the pull-up footer, with maxId coming from the block built by taskNextPageBlock in
// loadView. A page that parses to nothing leaves the list as it is, so paging past the end only
// stops the footer.
void VLTaskDetailViewController::loadMoreTaskCommentData(QeRefreshBaseView&, const std::string& maxId) {
    auto user = AppServices::shared().currentUser();
    auto weak = weakSelf();
    HttpUtils::doPost(
        TaskRequests::getAnswer(user, task_ ? task_->taskID.value_or("") : "", maxId), TaskRequests::form(user),
        [weak](const std::string& bytes) {
            auto screen = weak.lock();
            if (!screen) return;
            // Both callbacks end footer_, so the footer stops whether the page arrives or fails.
            screen->footer_->endRefreshing();
            if (bytes.empty()) {
                screen->toastKey("label_load_fail");
                return;
            }
            auto received = JsonUtils::parseTaskCommentArrayFromData(bytes);
            if (received.empty()) {
                // The answers shown so far stay.
                if (UnreadableAnswer::isUnreadable(bytes)) screen->toast(UnreadableAnswer::text());
                return;
            }
            // The new page is appended after the existing rows in the order received. No check is
            // made against answers already shown.
            screen->comments_.insert(screen->comments_.end(), received.begin(), received.end());
            screen->tableView_->reloadData();
        },
        [weak](const platform::Error& error) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->footer_->endRefreshing();
            screen->toast(error.localizedDescription);
        });
}

// Posts the text field's text as an answer. When targetReplyItem_ is set, the answer is a reply to
// that answer. Blank text is refused before the login check. On success the field is emptied, the
// keyboard closes, and the first page is fetched again.
void VLTaskDetailViewController::sendButtonClicked() {
    const std::string text = textField_->text();
    if (platform::isBlank(text)) {
        toastKey("label_invalid_content");
        return;
    }
    // Only reachable signed out after the login screen was closed: nothing
    // can be sent for nobody, so the gate opens again.
    auto user = AppServices::shared().currentUser();
    if (!user) {
        AppServices::shared().goToLogin(self());
        return;
    }
    // The waiting window covers the screen until either callback hides it.
    waiting_.show(view(), tasktext::localized("task_sending"));
    // A pid and puid of "0" post an answer to the task itself. A reply instead carries the target
    // answer's commentID and the id of its author.
    std::string pid = "0", puid = "0";
    if (targetReplyItem_) {
        pid = targetReplyItem_->commentID.value_or("");
        puid = targetReplyItem_->userID.value_or("");
    }
    auto form = TaskRequests::form(user);
    // The answer text goes after the user's own form fields.
    form.emplace_back("text", text);
    auto weak = weakSelf();
    HttpUtils::doPost(
        TaskRequests::addAnswer(user, task_ ? task_->taskID.value_or("") : "", pid, puid), form,
        [weak](const std::string& bytes) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->waiting_.hide();
            // Any answer without a success verdict keeps the text in the field, so it can be sent
            // again.
            if (!isSuccess(bytes)) {
                screen->toastKey("task_send_fail");
                return;
            }
            screen->textField_->setText("");
            screen->textField_->resignFirstResponder();
            // The list is fetched again rather than edited locally, so the new answer shows up in
            // the server's order and the answer count is refreshed.
            screen->loadNewComments();
        },
        [weak](const platform::Error& error) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->waiting_.hide();
            screen->toast(error.localizedDescription);
        });
}

// Adopts the answer that the row menu was opened for (menuComment_). The menu closes first, so it
// also closes on every early return. Asking to adopt the answer that is already adopted (both ids
// present and equal) only shows a notice.
void VLTaskDetailViewController::onMoreAcceptClicked(const std::shared_ptr<platform::Control>& sender) {
    closeFloatMenu();
    if (!sender || !task_) return;
    auto comment = menuComment_;
    if (!comment) return;
    if (comment->commentID && task_->adoptID && *comment->commentID == *task_->adoptID) {
        toastKey("task_already_adopted");
        return;
    }
    auto user = AppServices::shared().currentUser();
    if (!user) {
        AppServices::shared().goToLogin(self());
        return;
    }
    waiting_.show(view(), tasktext::localized("task_processing"));
    auto weak = weakSelf();
    // The comment pointer is captured by the callback, so success records the answer that was
    // actually requested, even if the menu is opened again meanwhile.
    HttpUtils::doPost(
        TaskRequests::updateStatus(user, task_->taskID.value_or(""), comment->commentID.value_or("")),
        TaskRequests::form(user),
        [weak, comment](const std::string& bytes) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->waiting_.hide();
            if (!isSuccess(bytes)) {
                screen->toastKey("label_request_failed");
                return;
            }
            // On success, the adopted id and taskStatus 2 are written into the shared task object.
            // Reloading the table redraws every row to match.
            screen->task_->adoptID = comment->commentID;
            screen->task_->taskStatus = 2;
            screen->tableView_->reloadData();
        },
        [weak](const platform::Error& error) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->waiting_.hide();
            screen->toast(error.localizedDescription);
        });
}
