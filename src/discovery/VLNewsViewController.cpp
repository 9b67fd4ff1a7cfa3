/*
 * Runs the stored-message screen. loadView builds the table, a delete button in the nav bar, a
 * select-all bar hidden under the nav bar, and a delete bar below the screen. viewDidLoad reads
 * all messages into newses_, which rows index directly. Tapping a row marks it read and may open a
 * web page or a feedback reply. The delete button toggles edit mode, which slides both bars into
 * view. Check state lives on the items. Confirming a delete removes checked items from the list at
 * once while a background transaction soft-deletes them, and the list is restored from the
 * database if that fails.
 */
#include "discovery/VLNewsViewController.h"

#include "common/NotKeptAlert.h"
#include "discovery/DiscoveryRequests.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/VLNewsCell.h"
#include "platform/foundation/Device.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"
#include "kit/VLController.h"
#include "storage/DBNewsItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/VelmoDatabase.h"

using platform::Rect;

namespace {

double screenHeight() { return platform::Device::screenHeight(); }

}  // namespace

// This relies on the controller already being held by a shared_ptr. The add methods called from
// loadView all use it.
std::weak_ptr<VLNewsViewController> VLNewsViewController::weakSelf() {
    return std::static_pointer_cast<VLNewsViewController>(shared_from_this());
}

void VLNewsViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(discovery::text("title_news"));
    addContentView();
    addDeleteButton();
    addSelectAllBar();
    addDeleteView();
    bringNavBarToFront();
}

void VLNewsViewController::addContentView() {
    tableView_ = std::make_shared<platform::TableView>(Rect(0, kNavBarHeight, 320, screenHeight() - kNavBarHeight));
    tableView_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    tableView_->setBackgroundColor(platform::Color::clear());
    // The table holds the controller only weakly as its data source and delegate, so it does not
    // keep its owner alive.
    auto self = weakSelf().lock();
    tableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    tableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    view()->addSubview(tableView_);
}

void VLNewsViewController::addDeleteButton() {
    deleteButton_ = platform::construct<platform::Button>(Rect(270, kNavBarContentTop, 50, 44));
    deleteButton_->setBackgroundColor(platform::Color::clear());
    deleteButton_->setImage(platform::Image::named("navigation_del1@2x", {50, 44}));
    deleteButton_->setImage(platform::Image::named("navigation_del2@2x", {50, 44}), platform::ControlState::Highlighted);
    deleteButton_->setAccessibilityLabel("delete");
    deleteButton_->addTarget(weakSelf().lock(), &VLNewsViewController::clickNewsDeleteButton,
                             platform::ControlEvent::TouchUpInside);
    addNavBarRightButton(deleteButton_);
}

void VLNewsViewController::addSelectAllBar() {
    // The bar's bottom edge starts at the nav bar's bottom, and bringNavBarToFront in loadView
    // keeps it covered. setEditMode slides it down.
    selectAllBar_ = std::make_shared<platform::View>(Rect(0, kNavBarHeight - kBarHeight, 320, kBarHeight));
    selectAllBar_->setBackgroundColor(platform::Color::white());
    auto label = std::make_shared<platform::Label>(Rect(0, 0, 270, kBarHeight), discovery::text("label_select_all"));
    label->setTextAlignment(platform::TextAlignment::Right);
    label->setFont(platform::Font::system(20));
    label->setTextColor(rgb(84, 84, 84));
    selectAllBar_->addSubview(label);
    selectAllButton_ = platform::construct<platform::Button>(Rect(270, 0, 50, 50));
    selectAllButton_->setBackgroundColor(platform::Color::clear());
    selectAllButton_->setAccessibilityLabel("select all");
    auto ring = std::make_shared<platform::View>(Rect(11, 13, 24, 24));
    ring->setBorderWidth(0.5);
    ring->setBorderColor(platform::Color::gray(0.6));
    ring->setCornerRadius(12);
    ring->setUserInteractionEnabled(false);
    selectAllButton_->addSubview(ring);
    selectAllLayer_ = std::make_shared<platform::View>(Rect(17, 19, 12, 12));
    selectAllLayer_->setBackgroundColor(rgb(57, 171, 101));
    selectAllLayer_->setUserInteractionEnabled(false);
    selectAllLayer_->setHidden(true);
    selectAllButton_->addSubview(selectAllLayer_);
    selectAllButton_->addTarget(weakSelf().lock(), &VLNewsViewController::clickNewsSelectAll,
                                platform::ControlEvent::TouchUpInside);
    selectAllBar_->addSubview(selectAllButton_);
    view()->addSubview(selectAllBar_);
}

void VLNewsViewController::addDeleteView() {
    // The bar sits at the screen height, just below the visible area, until edit mode raises it.
    deleteView_ = std::make_shared<platform::View>(Rect(0, screenHeight(), 320, kDeleteBarHeight));
    deleteView_->setBackgroundColor(rgb(245, 245, 245));
    deleteCancel_ = platform::construct<platform::Button>(Rect(12, 5, 148, 34), discovery::text("btn_cancel"));
    deleteCancel_->setBackgroundColor(platform::Color::white());
    deleteCancel_->setBorderWidth(0.5);
    deleteCancel_->setBorderColor(rgb(190, 190, 190));
    deleteCancel_->setTitleColor(platform::Color::black());
    deleteCancel_->addTarget(weakSelf().lock(), &VLNewsViewController::clickNewsDeleteCancel,
                             platform::ControlEvent::TouchUpInside);
    deleteView_->addSubview(deleteCancel_);
    deleteOK_ = platform::construct<platform::Button>(Rect(160, 5, 148, 34), discovery::text("btn_delete"));
    deleteOK_->setBackgroundColor(rgb(57, 171, 101));
    deleteOK_->addTarget(weakSelf().lock(), &VLNewsViewController::clickNewsDeleteOK,
                         platform::ControlEvent::TouchUpInside);
    deleteView_->addSubview(deleteOK_);
    view()->addSubview(deleteView_);
}

void VLNewsViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The list is read from storage once here; viewWillAppear only reloads the table from this
    // in-memory copy.
    newses_ = VelmoDatabase::getAllVLNews();
}

void VLNewsViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (tableView_) tableView_->reloadData();
}

std::shared_ptr<platform::TableViewCell> VLNewsViewController::cellForRow(platform::TableView& table,
                                                                         platform::IndexPath path) {
    // Only a new cell gets its check action. A reused cell keeps the action it already has and
    // reports the row from the tag that configure sets.
    auto cell = std::dynamic_pointer_cast<VLNewsCell>(table.dequeueReusableCell(VLNewsCell::kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<VLNewsCell>();
        auto weak = weakSelf();
        cell->checkButton()->addAction(platform::ControlEvent::TouchUpInside,
                                       [weak](const std::shared_ptr<platform::Control>& sender) {
                                           if (auto self = weak.lock()) self->clickCellCheckButton(sender->tag());
                                       });
    }
    if (path.row >= 0 && path.row < int(newses_.size())) cell->configure(*newses_[path.row], path.row);
    // Every cell, new or reused, is made to match the table's current mode without animation.
    cell->setEditing(table.isEditing(), platform::TableViewCell::EditingStyle::None, false);
    return cell;
}

void VLNewsViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    // While editing, row taps do nothing; check state changes only through the check buttons.
    table.deselectRow(path, false);
    if (table.isEditing() || path.row < 0 || path.row >= int(newses_.size())) return;
    auto& news = *newses_[path.row];
    // The read flag is set in memory and persisted only the first time, so already-read items skip
    // the write.
    if (!news.read) {
        news.read = true;
        VelmoDatabase::markNewsRead(news.sortkey);
    }
    auto& services = DiscoveryServices::shared();
    std::shared_ptr<platform::ViewController> screen;
    // Only system messages with sysType "1" open a web page, and only feedback replies open the
    // reply screen. Any other message is just marked read.
    if (news.type == DBNewsItem::kTypeSystemMessage && news.sysType == "1")
        screen = AppServices::shared().webPage(news.sysContent, news.title);
    else if (news.type == DBNewsItem::kTypeFeedbackReply)
        screen = services.makeFeedbackReply(news.fbAsk, news.fbAskTime, news.fbReply, news.fbReplyTime);
    if (screen) VLController::sharedInstance().pushViewController(screen);
}

void VLNewsViewController::setEditMode(bool editing) {
    const double h = screenHeight();
    // With screen height h in edit mode, the table's top is nav + bar and its height is h - nav -
    // bar - delete. The delete bar's y, top + height, is then h - delete, flush with the bottom.
    // Leaving edit mode moves it back to h.
    const double top = editing ? kNavBarHeight + kBarHeight : kNavBarHeight;
    const double height = editing ? h - kNavBarHeight - kBarHeight - kDeleteBarHeight : h - kNavBarHeight;
    auto table = tableView_;
    auto bar = selectAllBar_;
    auto del = deleteView_;
    platform::View::animate(kAnimationSeconds, [=] {
        table->setFrame(Rect(0, top, 320, height));
        bar->setFrame(Rect(0, top - kBarHeight, 320, kBarHeight));
        del->setFrame(Rect(0, editing ? top + height : h, 320, kDeleteBarHeight));
    });
    // The table's editing flag is the only record of edit mode; clickNewsDeleteButton reads it to
    // toggle.
    tableView_->setEditing(editing, true);
}

void VLNewsViewController::clickNewsDeleteButton() { setEditMode(!tableView_->isEditing()); }

void VLNewsViewController::clickNewsDeleteCancel() { setEditMode(false); }

void VLNewsViewController::clickCellCheckButton(int row) {
    if (row < 0 || row >= int(newses_.size())) return;
    auto& news = *newses_[row];
    // Unchecking any message clears select-all. Checking the last unchecked message does not set
    // it.
    news.checked = !news.checked;
    if (!news.checked) {
        isAllSelected_ = false;
        selectAllLayer_->setHidden(true);
    }
    // Only the tapped row is redrawn, which updates its check mark.
    tableView_->reloadRows({{0, row}}, false);
}

void VLNewsViewController::clickNewsSelectAll() {
    // Select-all flips its own flag and copies it to every item, so a second tap unchecks
    // everything.
    isAllSelected_ = !isAllSelected_;
    selectAllLayer_->setHidden(!isAllSelected_);
    for (auto& news : newses_) news->checked = isAllSelected_;
    tableView_->reloadData();
}

void VLNewsViewController::clickNewsDeleteOK() {
    bool any = false;
    for (const auto& news : newses_) any = any || news->checked;
    // With nothing checked, a toast appears and no dialog opens.
    if (!any) {
        discovery::toast(discovery::text("label_nothing_selected"), view());
        return;
    }
    // dialog_ keeps the alert alive while it is shown; the click handler drops it afterwards.
    dialog_ = std::make_shared<platform::AlertView>(discovery::text("label_confirm_delete"), "",
                                                    std::weak_ptr<platform::AlertViewDelegate>(),
                                                    discovery::text("btn_cancel"),
                                                    std::vector<std::string>{discovery::text("btn_ok")});
    auto weak = weakSelf();
    dialog_->onClick = [weak](platform::AlertView& alert, int index) {
        auto self = weak.lock();
        if (!self) return;
        // Any button other than cancel confirms the delete.
        if (index != alert.cancelButtonIndex()) self->deleteChecked();
        self->dialog_.reset();
    };
    dialog_->show();
}

void VLNewsViewController::deleteChecked() {
    // The messages go from the list at once; their soft deletes are one
    // transaction on the database's queue, all kept or none, which the main
    // thread does not wait for.
    std::vector<std::shared_ptr<DBNewsItem>> kept;
    std::vector<std::string> sortkeys;
    for (const auto& news : newses_) {
        if (news->checked)
            sortkeys.push_back(news->sortkey);
        else
            kept.push_back(news);
    }
    // The remaining items keep their order. The table reloads before edit mode is left, so the
    // rows shrink first.
    newses_ = std::move(kept);
    tableView_->reloadData();
    setEditMode(false);
    auto weak = weakSelf();
    DatabaseQueue::inTransactionAsync(
        VelmoDatabase::queue(),
        [sortkeys = std::move(sortkeys)](SQLite::Database& db, bool& rollback) {
            // If markNewsDelete reports failure, rollback is set and the whole batch is undone.
            if (!DBNewsItem::markNewsDelete(sortkeys, db)) rollback = true;
        },
        [weak](bool committed) {
            auto self = weak.lock();
            // A commit needs no further work because the list already lacks these items. A
            // destroyed screen is skipped.
            if (committed || !self) return;
            // Refused: every message stays; the list shows what is stored.
            NotKeptAlert::change(self->view());
            self->newses_ = VelmoDatabase::getAllVLNews();
            self->tableView_->reloadData();
        });
}
