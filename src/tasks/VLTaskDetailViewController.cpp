/*
 * Builds and drives the task detail screen. Row 0 of a single-section table shows the task, and
 * rows 1 to n show comments_. The screen also has a pull-down header and pull-up footer, an edit
 * bar with a reply bar stacked behind it, and a floating row menu for reply and adopt. loadView
 * lays these out, and viewDidLoad registers for keyboard frame changes and starts the first load,
 * whose answer refills comments_ and reloads the table. Button handlers read a row from the
 * sender's tag and map it back through commentForRow. targetReplyItem_ decides whether a send is a
 * reply, and menuComment_ fixes the answer the menu acts on.
 */
#include "tasks/VLTaskDetailViewController.h"

#include "common/AnalyticsUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/ui/Keyboard.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"
#include "tasks/TaskClipPlayback.h"
#include "tasks/TaskCommentTableViewCell.h"
#include "tasks/TaskEditBar.h"
#include "tasks/TaskPaging.h"
#include "tasks/TaskRowMetrics.h"
#include "tasks/TaskServices.h"
#include "tasks/TaskTableViewCell.h"
#include "tasks/TaskText.h"

using platform::Rect;

namespace {

using Sender = std::shared_ptr<platform::Control>;

// Returns a plain view filled with one colour. Placed 0.5 points tall, it serves as the hairline
// separators of both bars.
std::shared_ptr<platform::View> line(Rect frame, platform::Color color) {
    auto v = std::make_shared<platform::View>(frame);
    v->setBackgroundColor(color);
    return v;
}

// Compares the last tail.size() characters of text with tail. For example, "x/temp.caf" ends with
// "temp.caf". A tail longer than the text gives false, and an empty tail gives true.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

VLTaskDetailViewController::VLTaskDetailViewController() = default;

// Cached cells are released, and free() is called on both refresh views, which hold blocks bound
// to this screen.
VLTaskDetailViewController::~VLTaskDetailViewController() {
    cellCache_.clear();
    if (header_) header_->free();
    if (footer_) footer_->free();
}

void VLTaskDetailViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(tasktext::localized("task_detail_title"));
    const double height = platform::Device::screenHeight();
    auto weak = weakSelf();

    // The table runs from tableTop() and is 320 wide and height - 106 tall; on a 568-point screen
    // that is 462 points. Its bottom edge then places both bars.
    tableView_ = std::make_shared<platform::TableView>(Rect(0, tableTop(), 320, height - 106));
    tableView_->setBackgroundColor(rgb(245, 246, 248));
    tableView_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    tableView_->setAlwaysBounceVertical(true);
    tableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
    tableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
    view()->addSubview(tableView_);

    // The header is tagged kRefreshTag, and its block hands the header itself to
    // loadNewTaskCommentData.
    header_ = platform::construct<QeRefreshHeaderView>(std::string(kRefreshTag));
    header_->setScrollView(tableView_);
    header_->setBeginRefreshingBlock([weak](QeRefreshBaseView& header) {
        if (auto screen = weak.lock()) screen->loadNewTaskCommentData(header);
    });
    footer_ = platform::construct<QeRefreshFooterView>();
    footer_->setScrollView(tableView_);
    // The footer's block is built by taskNextPageBlock from comments_ and each answer's commentID.
    // It ends in loadMoreTaskCommentData.
    footer_->setBeginRefreshingBlock(taskNextPageBlock(weak, &VLTaskDetailViewController::comments_,
                                                       &DBTaskCommentItem::commentID,
                                                       &VLTaskDetailViewController::loadMoreTaskCommentData));

    // The bars are built after the table, because they start at its bottom edge. The nav bar is
    // raised last so that it lies over everything added before it.
    buildEditBar(tableView_->frame().maxY());
    buildFloatMenu();
    bringNavBarToFront();
}

void VLTaskDetailViewController::buildEditBar(double tableBottom) {
    auto weak = weakSelf();
    // The reply bar lies behind the edit bar until a reply starts.
    replyView_ = std::make_shared<platform::View>(Rect(0, tableBottom, 320, kReplyBarHeight));
    replyView_->setBackgroundColor(rgb(239, 243, 245));
    replyView_->addSubview(line(Rect(0, 0, 320, 0.5), rgb(226, 229, 230)));
    replyLabel_ = std::make_shared<platform::Label>(Rect(20, 0, 280, kReplyBarHeight));
    replyLabel_->setBackgroundColor(platform::Color::clear());
    replyLabel_->setFont(platform::Font::system(12));
    replyLabel_->setTextColor(rgb(0, 172, 244));
    replyView_->addSubview(replyLabel_);
    // The reply bar starts hidden; onMoreReplyClicked shows it above the edit bar.
    replyView_->setHidden(true);
    view()->addSubview(replyView_);

    // The edit bar starts at the same y as the reply bar and is added after it, so it covers the
    // reply bar until the bars are moved apart.
    editView_ = std::make_shared<platform::View>(Rect(0, tableBottom, 320, kEditBarHeight));
    editView_->setBackgroundColor(platform::Color::white());
    editView_->addSubview(line(Rect(0, 0, 320, 0.5), rgb(226, 229, 230)));
    textField_ = std::make_shared<platform::TextField>(Rect(10, 10, 240, 22));
    textField_->setFont(platform::Font::system(14));
    textField_->setTextColor(platform::Color::black());
    textField_->setReturnKeyType(platform::ReturnKeyType::Done);
    textField_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self()));
    editView_->addSubview(textField_);
    // A blue underline sits below the text field at y 35, inside the 42-point bar.
    editView_->addSubview(line(Rect(10, 35, 240, 0.5), rgb(0, 172, 244)));
    sendButton_ = TaskEditBar::sendButton(Rect(260, 0, 50, kEditBarHeight), [weak] {
        if (auto screen = weak.lock()) screen->sendButtonClicked();
    });
    editView_->addSubview(sendButton_);
    view()->addSubview(editView_);
}

void VLTaskDetailViewController::buildFloatMenu() {
    auto weak = weakSelf();
    const double height = platform::Device::screenHeight();
    // The menu and its mask cover the full width from tableTop() down to height - 64. A tap on the
    // mask closes the menu. Reply is given first and adopt second, which matches rowMenu_.first()
    // and second() as used by onMoreReplyClicked and the public accessors.
    rowMenu_.build(
        Rect(0, tableTop(), platform::Device::screenWidth(), height - 64),
        [weak] {
            if (auto screen = weak.lock()) screen->onFloatMaskClicked();
        },
        "task_button_reply",
        [weak](const Sender& sender) {
            if (auto screen = weak.lock()) screen->onMoreReplyClicked(sender);
        },
        "task_button_adopt",
        [weak](const Sender& sender) {
            if (auto screen = weak.lock()) screen->onMoreAcceptClicked(sender);
        });
}

void VLTaskDetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto weak = weakSelf();
    // The registration token is kept in keyboardObserver_. The block holds the screen weakly.
    keyboardObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Keyboard::kWillChangeFrameNotification, [weak](const platform::Notification& note) {
            if (auto screen = weak.lock()) screen->keybodyFrameChanged(note);
        });
    // Any list passed in earlier through setComments is dropped here, so the table shows only the
    // task row until the first page arrives.
    comments_.clear();
    loadNewComments();
}

void VLTaskDetailViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    TaskClipPlayback::follow(std::weak_ptr<AQPlayerDelegate>(self()));
}

void VLTaskDetailViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    TaskClipPlayback::leave();
}

// --- table ---------------------------------------------------------------------------

int VLTaskDetailViewController::numberOfRows(platform::TableView&, int) {
    // Without a task, the table has no rows. Otherwise it has one task row plus one row per
    // answer; for example, 3 answers give 4 rows.
    return task_ ? int(comments_.size()) + 1 : 0;
}

std::optional<double> VLTaskDetailViewController::heightForRow(platform::TableView&, platform::IndexPath path) {
    // Row 0 is sized from the task. Any other row is sized from its answer, and a row with no
    // matching answer gets height 0.
    if (path.row == 0) return TaskRowMetrics::taskRowHeight(*task_);
    auto comment = commentForRow(path.row);
    return comment ? TaskRowMetrics::commentRowHeight(*comment) : 0.0;
}

std::shared_ptr<platform::TableViewCell> VLTaskDetailViewController::cellForRow(platform::TableView& table,
                                                                                platform::IndexPath path) {
    auto weak = weakSelf();
    if (path.row == 0) {
        // Actions are attached only when a cell is created, so a dequeued cell never collects a
        // second copy of each action.
        auto cell = std::dynamic_pointer_cast<TaskTableViewCell>(table.dequeueReusableCell(kTaskCellIdentifier));
        if (!cell) {
            cell = platform::construct<TaskTableViewCell>(TaskTableViewCell::kStyleDetail, kTaskCellIdentifier);
            cell->photoBtn()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender& sender) {
                if (auto screen = weak.lock()) screen->onPhotoClicked(sender);
            });
            cell->playButton()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender& sender) {
                if (auto screen = weak.lock()) screen->onPlayClicked(sender);
            });
            cell->commentButton()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender&) {
                if (auto screen = weak.lock()) screen->onCommentButtonClicked();
            });
        }
        TaskRowMetrics::taskRowHeight(*task_);
        // Cells are cached under (section, row) so that onPhotoClicked can read the avatar image
        // of a row that was drawn.
        cellCache_[{path.section, 0}] = cell;
        // Tag 0 marks the task row's buttons, and onPhotoClicked reads that tag as row 0.
        cell->playButton()->setTag(0);
        cell->photoBtn()->setTag(0);
        // The cell is bound with the shared clip player, so its play button can reflect the
        // playback state.
        cell->bindTask(*task_, TaskServices::shared().clipPlayer().get());
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<TaskCommentTableViewCell>(
        table.dequeueReusableCell(TaskCommentTableViewCell::kReuseIdentifier));
    if (!cell) {
        cell = platform::construct<TaskCommentTableViewCell>();
        // Answer cells reuse one identifier and wire their more, reply and photo buttons only when
        // first created.
        cell->moreButton()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender& sender) {
            if (auto screen = weak.lock()) screen->onMoreButtonClicked(sender);
        });
        cell->replyButton()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender& sender) {
            if (auto screen = weak.lock()) screen->onMoreReplyClicked(sender);
        });
        cell->photoBtn()->addAction(platform::ControlEvent::TouchUpInside, [weak](const Sender& sender) {
            if (auto screen = weak.lock()) screen->onPhotoClicked(sender);
        });
    }
    if (auto comment = commentForRow(path.row)) {
        TaskRowMetrics::commentRowHeight(*comment);
        auto user = AppServices::shared().currentUser();
        // The current user's id is passed, or nullopt when signed out, together with the row
        // number and the task.
        cell->bindComment(*comment, path.row, *task_, user ? std::optional<std::string>(user->userID) : std::nullopt);
    }
    cellCache_[{path.section, path.row}] = cell;
    return cell;
}

// Looks only in section 0. It returns nullptr for a row that has not been drawn.
std::shared_ptr<platform::TableViewCell> VLTaskDetailViewController::cachedCell(int row) const {
    auto found = cellCache_.find({0, row});
    return found == cellCache_.end() ? nullptr : found->second;
}

// Row 1 maps to comments_[0]. Row 0, negative rows and rows past the end give nullptr. For
// example, with 3 answers, row 3 gives comments_[2] and row 4 gives nullptr.
std::shared_ptr<DBTaskCommentItem> VLTaskDetailViewController::commentForRow(int row) const {
    if (row < 1 || std::size_t(row) > comments_.size()) return nullptr;
    return comments_[std::size_t(row - 1)];
}

// --- sample and user pages -----------------------------------------------------------

void VLTaskDetailViewController::onPlayClicked(const Sender&) {
    auto player = TaskServices::shared().clipPlayer();
    if (!player || !task_) return;
    // toggle is given the start step as a closure. The closure chooses the source from the task's
    // streamUrl at the moment it runs.
    TaskClipPlayback::toggle(*player, [this](AQPlayerManager& clips) {
        const std::string url = task_->streamUrl.value_or("");
        // For example, a streamUrl ending in "temp.caf" plays caches/temp.caf under
        // kTempRecordTag. Any other URL is streamed under the task's id.
        if (endsWith(url, kTempRecordName)) {
            // A task just published from this device plays its own last
            // recording; only that one file is ever played from the disk.
            clips.startPath(platform::Directories::standard().caches() / kTempRecordName, kTempRecordTag);
        } else {
            clips.startUrl(url, task_->taskID.value_or(""));
        }
    });
}

void VLTaskDetailViewController::reloadTaskRow() {
    // Only the task row is redrawn, without animation, and nothing happens before both the table
    // and the task exist.
    if (tableView_ && task_) tableView_->reloadRows({platform::IndexPath{0, 0}}, false);
}

// The redraw is posted to the main queue, so the table is touched there whichever thread reports
// the player event.
void VLTaskDetailViewController::onAQPlayerBuffering(const std::string&) {
    auto weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        if (auto screen = weak.lock()) screen->reloadTaskRow();
    });
}

// Start and end are handled like buffering: the task row is redrawn so its play control shows the
// new state.
void VLTaskDetailViewController::onAQPlayerBegin(const std::string& tag) { onAQPlayerBuffering(tag); }

void VLTaskDetailViewController::onAQPlayerEnd(const std::string& tag) { onAQPlayerBuffering(tag); }

void VLTaskDetailViewController::onPhotoClicked(const Sender& sender) {
    if (!sender || !task_) return;
    // Tag 0 opens the task author's page, a valid answer row opens that answer's author, and any
    // other row does nothing. The photo is taken from the cached cell only when it has the
    // expected type; otherwise the page opens without a photo.
    const int row = sender->tag();
    std::string name, uid;
    std::shared_ptr<platform::Image> photo;
    if (row == 0) {
        name = task_->userName.value_or("");
        uid = task_->userID.value_or("");
        if (auto cell = std::dynamic_pointer_cast<TaskTableViewCell>(cachedCell(0))) photo = cell->userPhoto()->image();
    } else if (auto comment = commentForRow(row)) {
        name = comment->userName.value_or("");
        uid = comment->userID.value_or("");
        if (auto cell = std::dynamic_pointer_cast<TaskCommentTableViewCell>(cachedCell(row)))
            photo = cell->userPhoto()->image();
    } else {
        return;
    }
    AppServices::shared().openUserZone(name, uid, photo, std::nullopt);
}

// --- menu, reply mode, keyboard ------------------------------------------------------

void VLTaskDetailViewController::onMoreButtonClicked(const Sender& sender) {
    if (!sender) return;
    // The menu acts on the answer shown at the tap: a reload while the menu
    // is open may move every row.
    menuComment_ = commentForRow(sender->tag());
    // The menu is shown anchored at the tapped button.
    rowMenu_.show(view(), *sender);
}

void VLTaskDetailViewController::closeFloatMenu() { rowMenu_.close(); }

void VLTaskDetailViewController::onFloatMaskClicked() { closeFloatMenu(); }

// Keeps the table's top and sets its height to y - tableTop(). For example, with y 400 and a top
// of 64, the height becomes 336.
void VLTaskDetailViewController::setTableBottom(double y) {
    Rect f = tableView_->frame();
    tableView_->setFrame(Rect(f.minX(), f.minY(), f.width(), y - tableTop()));
}

void VLTaskDetailViewController::onMoreReplyClicked(const Sender& sender) {
    closeFloatMenu();
    if (!sender) return;
    // From the row menu: the answer it was opened for; from a row's own reply
    // button: that row, tapped just now.
    auto comment = sender == rowMenu_.first() ? menuComment_ : commentForRow(sender->tag());
    if (!comment) return;
    // isMoreVisable is cleared on the answer being replied to.
    comment->isMoreVisable = false;
    targetReplyItem_ = comment;
    // Only the first reply moves the reply bar, without animation, to just above the edit bar, and
    // shortens the table to the reply bar's top. Later replies only change the label.
    if (replyView_->isHidden()) {
        const double y = editView_->frame().minY() - kReplyBarHeight;
        platform::View::performWithoutAnimation([&] {
            Rect f = replyView_->frame();
            replyView_->setFrame(Rect(f.minX(), y, f.width(), f.height()));
            replyView_->setHidden(false);
            setTableBottom(y);
        });
    }
    // The first "%@" in the localized format is replaced by the author's name. When the format has
    // no "%@", the name is appended instead.
    std::string format = tasktext::localized("task_reply_to");
    const std::string name = comment->userName.value_or("");
    auto at = format.find("%@");
    replyLabel_->setText(at == std::string::npos ? format + name : format.replace(at, 2, name));
    // Focusing the field raises the keyboard, and keybodyFrameChanged then lifts both bars.
    textField_->becomeFirstResponder();
}

// Leaves reply mode: the target is cleared, and over 0.2 seconds the reply bar slides back behind
// the edit bar while the table grows to the edit bar's top. The bar is hidden only if no new reply
// was started while it moved.
void VLTaskDetailViewController::onCommentButtonClicked() {
    if (targetReplyItem_) targetReplyItem_->isMoreVisable = false;
    targetReplyItem_.reset();
    if (replyView_->isHidden()) return;
    auto weak = weakSelf();
    const double y = editView_->frame().minY();
    platform::View::animate(
        0.2,
        [&] {
            Rect f = replyView_->frame();
            replyView_->setFrame(Rect(f.minX(), y, f.width(), f.height()));
            setTableBottom(y);
        },
        [weak](bool) {
            if (auto screen = weak.lock())
                if (!screen->targetReplyItem_) screen->replyView_->setHidden(true);
        });
}

// The edit bar's bottom is set on the keyboard's top edge, and the reply bar sits on top of the
// edit bar when visible or behind it when hidden. The table ends where the reply bar starts. For
// example, with the keyboard top at 352, the edit bar goes to 310, a visible reply bar to 288, and
// the table bottom to 288.
void VLTaskDetailViewController::keybodyFrameChanged(const platform::Notification& note) {
    auto move = platform::Keyboard::frameChange(note);
    if (!move) return;
    const double keyboardY = move->top;
    platform::View::animate(move->duration, [&] {
        Rect edit = editView_->frame();
        editView_->setFrame(Rect(edit.minX(), keyboardY - edit.height(), edit.width(), edit.height()));
        Rect reply = replyView_->frame();
        const double replyY = replyView_->isHidden() ? editView_->frame().minY()
                                                     : editView_->frame().minY() - kReplyBarHeight;
        replyView_->setFrame(Rect(reply.minX(), replyY, reply.width(), reply.height()));
        setTableBottom(replyY);
    });
}

bool VLTaskDetailViewController::shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                                        const std::string& replacement) {
    // TaskEditBar::allowsChange decides the limit. A refused change shows the out-of-limit notice
    // and leaves the text as it was.
    if (TaskEditBar::allowsChange(field, *textField_, range, replacement)) return true;
    toastKey("label_content_out_of_limit");
    return false;
}

// Return only closes the keyboard and returns false; it never sends.
bool VLTaskDetailViewController::shouldReturn(platform::TextField& field) {
    field.resignFirstResponder();
    return false;
}

// Every notice goes through HttpUtils' alert on this view. toastKey localizes the key first.
void VLTaskDetailViewController::toast(const std::string& text) { HttpUtils::ShowAlertWithText(text, view()); }

void VLTaskDetailViewController::toastKey(const char* key) { toast(tasktext::localized(key)); }
