/*
 * Shows the download manager's finished and unfinished lists as two 320-wide pages side by side in
 * a paging scroll view that only the segmented control moves. Every read goes through listOf to
 * the manager's shared vectors, so table rows are indexes into them, and the checked marks live on
 * the manager's entries. Edit mode (editing_) locks the segmented control, shows the page's delete
 * menu and lets each row's check button toggle its mark. Two confirm alerts, for delete and
 * re-download, are told apart by tag. The screen listens to the manager only while it is visible.
 */
#include "library/DownloadViewController.h"

#include <algorithm>

#include "common/AlbumArtAddress.h"
#include "common/AnalyticsUtils.h"
#include "common/HttpUtils.h"
#include "common/PixwellImageViewLoader.h"
#include "common/TimeUtils.h"
#include "library/DownloadedCell.h"
#include "library/DownloadingCell.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "player/AudioAddress.h"
#include "player/Track.h"
#include "kit/VLController.h"

using platform::Rect;

namespace {

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

// Bar tint given as the 0-255 channels 37, 159, 244.
const platform::Color kBarBlue{37 / 255.0, 159 / 255.0, 244 / 255.0, 1};

}  // namespace

std::shared_ptr<DownloadViewController> DownloadViewController::goToDownloads() {
    // The screen is returned even when the singleton had no root and so pushed nothing.
    auto screen = std::make_shared<DownloadViewController>();
    VLController::sharedInstance().pushViewController(screen);
    return screen;
}

void DownloadViewController::loadView() {
    BaseViewController::loadView();
    auto self = std::static_pointer_cast<DownloadViewController>(shared_from_this());
    // Every control action captures this weak pointer, so the controls never keep the screen
    // alive.
    std::weak_ptr<DownloadViewController> weak = self;
    const double width = platform::Device::screenWidth();
    const double height = platform::Device::screenHeight();

    // Segment titles start empty; refreshTitles fills them with counts. The centre {160, 42} is
    // the middle of the 320-wide bar and of its 20-64 content band.
    segmentedControl_ = std::make_shared<platform::SegmentedControl>(std::vector<std::string>{"", ""},
                                                                     Rect(60, 28, 200, 28));
    segmentedControl_->setCenter({160, 42});
    segmentedControl_->setSelectedSegmentIndex(0);
    segmentedControl_->addAction(platform::ControlEvent::ValueChanged, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->segmentedAction();
    });
    navBar()->addSubview(segmentedControl_);
    refreshTitles();
    // x 270 plus 50 width ends at the bar's right edge, 320.
    editButton_ = platform::construct<platform::Button>(Rect(270, 20, 50, 44), localized("local_edit"));
    editButton_->setTitleColor(kBarBlue);
    editButton_->titleLabel()->setFont(platform::Font::boldSystem(14));
    editButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->onEditButtonClicked();
    });
    addNavBarRightButton(editButton_);

    // Two screens wide under the bar. User scrolling is off, so only segmentedAction changes the
    // page.
    scrollView_ = std::make_shared<platform::ScrollView>(Rect(0, kNavBarHeight, width, height - 64));
    scrollView_->setBackgroundColor(platform::Color::gray(237 / 255.0));
    scrollView_->setPagingEnabled(true);
    scrollView_->setScrollEnabled(false);
    scrollView_->setContentSize({width * 2, height - 64});
    scrollView_->setBounces(false);
    view()->addSubview(scrollView_);

    // Captures self and the scroll view by reference; it is used only inside loadView.
    auto makeTable = [&](Rect frame) {
        auto table = std::make_shared<platform::TableView>(frame);
        table->setEmptyText(localized("label_list_empty"));
        table->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
        table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
        table->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
        scrollView_->addSubview(table);
        return table;
    };
    auto makeMenu = [&](Rect frame) {
        auto menu = platform::construct<VLDeleteMenu>(frame);
        menu->setDelegate(std::weak_ptr<VLDeleteMenuDelegate>(self));
        scrollView_->addSubview(menu);
        return menu;
    };
    downloadedTableView_ = makeTable(Rect(0, 0, 320, height - 64));
    // Placed at y height - 64, just below the visible area, until showAbove brings it up.
    downloadedMenu_ = makeMenu(Rect(0, height - 64, 320, 45));

    // Starts below the 45-high start/pause bar, so its height is height - 64 - 45 = height - 109.
    downloadingTableView_ = makeTable(Rect(320, 45, 320, height - 109));
    auto bar = std::make_shared<platform::View>(Rect(320, 0, 320, 45));
    bar->setBackgroundColor(platform::Color::gray(245 / 255.0));
    // Two 127-wide buttons at x 24 and 169 leave 24 points on each side and an 18-point gap.
    downloadingStartAll_ = platform::construct<VLDeleteButton>(Rect(24, 6.5, 127, 32), 0);
    downloadingStartAll_->setTitle(localized("btn_start"));
    downloadingStartAll_->addAction(platform::ControlEvent::TouchUpInside,
                                    [weak](const std::shared_ptr<platform::Control>&) {
                                        if (auto screen = weak.lock()) screen->onDownloadingStartAllClicked();
                                    });
    bar->addSubview(downloadingStartAll_);
    downloadingPauseAll_ = platform::construct<VLDeleteButton>(Rect(169, 6.5, 127, 32), 0);
    downloadingPauseAll_->setTitle(localized("btn_pause"));
    downloadingPauseAll_->addAction(platform::ControlEvent::TouchUpInside,
                                    [weak](const std::shared_ptr<platform::Control>&) {
                                        if (auto screen = weak.lock()) screen->onDownloadingPauseAllClicked();
                                    });
    bar->addSubview(downloadingPauseAll_);
    scrollView_->addSubview(bar);
    downloadingMenu_ = makeMenu(Rect(320, height - 64, 320, 45));
    // The scroll view was added after the bar, so the bar is raised again.
    bringNavBarToFront();
}

void DownloadViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // The delegate is added here and removed on disappear; counts and tables are refreshed because
    // the manager may have changed while the screen was hidden.
    AnalyticsUtils::beginPage(kPageName);
    manager()->addDelegate(std::static_pointer_cast<DownloadViewController>(shared_from_this()));
    refreshTitles();
    reloadBoth();
}

void DownloadViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    manager()->removeDelegate(std::static_pointer_cast<DownloadViewController>(shared_from_this()));
}

// Reads as page 0 before the segmented control exists.
int DownloadViewController::page() const { return segmentedControl_ ? segmentedControl_->selectedSegmentIndex() : 0; }

const std::vector<VelmoDownloadManager::Entry>& DownloadViewController::listOf(bool downloadedPage) const {
    return downloadedPage ? manager()->downloadedEntrys() : manager()->downloadingEntrys();
}

void DownloadViewController::refreshTitles() {
    if (!segmentedControl_) return;
    segmentedControl_->setTitle(
        TimeUtils::formatCount(localized("title_downloaded"), (long long)manager()->downloadedEntrys().size()), 0);
    segmentedControl_->setTitle(
        TimeUtils::formatCount(localized("title_downloading"), (long long)manager()->downloadingEntrys().size()), 1);
}

void DownloadViewController::reloadDownloading() {
    if (downloadingTableView_) downloadingTableView_->reloadData();
}

void DownloadViewController::reloadBoth() {
    if (downloadedTableView_) downloadedTableView_->reloadData();
    reloadDownloading();
}

// The alert is shown only once a view exists to show it in.
void DownloadViewController::onChanged(const std::optional<platform::Error>& error) {
    refreshTitles();
    reloadBoth();
    if (error && isViewLoaded()) HttpUtils::ShowAlertWithText(error->localizedDescription, view());
}

// Progress changes only the unfinished page.
void DownloadViewController::onProgress(const std::shared_ptr<DBDownloadItem>&) { reloadDownloading(); }

void DownloadViewController::segmentedAction() {
    // Page 0 scrolls to x 0 and page 1 to x 320. Only the visible table keeps scrolls-to-top, so a
    // status-bar tap scrolls just that one.
    bool finished = page() == 0;
    downloadedTableView_->setScrollsToTop(finished);
    downloadingTableView_->setScrollsToTop(!finished);
    scrollView_->scrollRectToVisible(Rect(finished ? 0 : 320, 0, 320, scrollView_->frame().height()), true);
}

int DownloadViewController::numberOfRows(platform::TableView& table, int) {
    // The section is ignored; the row count is the size of the matching manager list.
    return static_cast<int>(listOf(isDownloadedTable(table)).size());
}

std::shared_ptr<platform::TableViewCell> DownloadViewController::cellForRow(platform::TableView& table,
                                                                            platform::IndexPath path) {
    std::weak_ptr<DownloadViewController> weak = std::static_pointer_cast<DownloadViewController>(shared_from_this());
    // Reads editing_ at call time, so reused cells follow the current mode; it returns false once
    // the screen is gone. It is set only when a cell is first created.
    auto flag = [weak] {
        auto screen = weak.lock();
        return screen && screen->editing_;
    };
    const int row = path.row;
    if (isDownloadedTable(table)) {
        auto cell = std::dynamic_pointer_cast<DownloadedCell>(table.dequeueReusableCell(DownloadedCell::kReuseIdentifier));
        // A null cast means nothing was reused or the reused cell had another type, so a fresh
        // cell is made.
        if (!cell) {
            cell = std::make_shared<DownloadedCell>();
            cell->setEditFlag(flag);
        }
        // at() throws std::out_of_range if the row is past the list.
        const auto& item = manager()->downloadedEntrys().at(size_t(row));
        cell->titleLabel()->setText(item->title.value_or(""));
        cell->artistLabel()->setText(item->artist.value_or(""));
        cell->setFileExists(item->isLocalFileExist());
        // Album art is looked up by md5sum at the small size, with a default image in the
        // meantime.
        PixwellImageViewLoader::setImageWithURL(cell->icon(),
                                                albumArtAddress(item->md5sum.value_or(""), "small"),
                                                platform::Image::named("music_album_default2.jpg", {36, 36}));
        cell->checkButton()->setTag(row);
        // Old actions are removed first, so a reused cell does not also fire for the row it showed
        // before. The row is captured by value.
        cell->checkButton()->removeAllActions();
        cell->checkButton()->addAction(platform::ControlEvent::TouchUpInside,
                                       [weak, row](const std::shared_ptr<platform::Control>&) {
                                           if (auto screen = weak.lock()) screen->onCheckButtonClicked(true, row);
                                       });
        cell->checked(item->checked);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<DownloadingCell>(table.dequeueReusableCell(DownloadingCell::kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<DownloadingCell>();
        cell->setEditFlag(flag);
    }
    const auto& item = manager()->downloadingEntrys().at(size_t(row));
    cell->titleLabel()->setText(item->title.value_or(""));
    cell->artistLabel()->setText(item->artist.value_or(""));
    cell->checkButton()->setTag(row);
    cell->checkButton()->removeAllActions();
    cell->checkButton()->addAction(platform::ControlEvent::TouchUpInside,
                                   [weak, row](const std::shared_ptr<platform::Control>&) {
                                       if (auto screen = weak.lock()) screen->onCheckButtonClicked(false, row);
                                   });
    cell->checked(item->checked);
    cell->showState(*item);
    return cell;
}

void DownloadViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, true);
    // In edit mode, taps are left to the check buttons.
    if (editing_) return;
    const auto& list = listOf(isDownloadedTable(table));
    if (path.row < 0 || size_t(path.row) >= list.size()) return;
    auto item = list[size_t(path.row)];
    // On the unfinished page a tap toggles: waiting or downloading pauses, stopped or paused
    // resumes, and any other state does nothing.
    if (!isDownloadedTable(table)) {
        if (item->state == DBDownloadItem::kStateWaiting || item->state == DBDownloadItem::kStateDownloading)
            manager()->pause(item);
        else if (item->state == DBDownloadItem::kStateStopped || item->state == DBDownloadItem::kStatePaused)
            manager()->resume(item);
        return;
    }
    // A finished entry with its file plays through a notification. One without its file is kept
    // and offered for re-download.
    if (item->isLocalFileExist()) {
        platform::NotificationCenter::defaultCenter().post("kNotificationShowMusicPlayer", buildTrackList(path.row));
        return;
    }
    reDownloadItem_ = item;
    showAlert("download_confirm_download", kReDownloadAlertTag);
}

// Only entries whose file exists become tracks, and the index counts only those. With [A missing,
// B, C] and row 2, the tracks are [B, C] and the index is 1. A row without a file leaves the index
// at 0.
std::shared_ptr<TrackList> DownloadViewController::buildTrackList(int row) const {
    auto list = std::make_shared<TrackList>();
    std::vector<std::shared_ptr<Track>> tracks;
    long index = 0;
    const auto& finished = manager()->downloadedEntrys();
    for (size_t i = 0; i < finished.size(); ++i) {
        const auto& item = finished[i];
        if (!item->isLocalFileExist()) continue;
        if (int(i) == row) index = long(tracks.size());
        tracks.push_back(Track::create(item->title, item->artist, item->md5sum,
                                       AudioAddress::fileURLWithPath(VelmoDownloadManager::pathForDownloadedFile(*item)),
                                       std::nullopt, 0, std::string("src_download"), std::string(), true));
        tracks.back()->setAlbum(item->album);
    }
    list->setTracks(std::move(tracks));
    list->setTrackIndex(index);
    return list;
}

void DownloadViewController::showAlert(const std::string& titleKey, int tag) {
    // alert_ keeps the alert alive while shown, and the delegate is held weakly.
    // clickedButtonAtIndex acts only on index 1, the OK button.
    alert_ = std::make_shared<platform::AlertView>(
        localized(titleKey.c_str()), "",
        std::weak_ptr<platform::AlertViewDelegate>(std::static_pointer_cast<DownloadViewController>(shared_from_this())),
        localized("btn_cancel"), std::vector<std::string>{localized("btn_ok")});
    alert_->setTag(tag);
    alert_->show();
}

void DownloadViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
    if (index != 1) return;
    if (alert.tag() == kReDownloadAlertTag) {
        // exchange clears the pending item, so a second confirmation does nothing.
        if (auto item = std::exchange(reDownloadItem_, nullptr)) manager()->reDownload(item);
        return;
    }
    if (alert.tag() == kDeleteAlertTag) {
        // Checked entries are gathered first, because removing them changes the list. The
        // following call then leaves edit mode.
        bool finished = page() == 0;
        std::vector<VelmoDownloadManager::Entry> marked;
        for (const auto& item : listOf(finished))
            if (item->checked) marked.push_back(item);
        if (finished)
            manager()->removeDownloaded(marked);
        else
            manager()->removeDownloading(marked);
        onEditButtonClicked();
    }
}

void DownloadViewController::commitEditingStyle(platform::TableView& table, platform::TableViewCell::EditingStyle style,
                                                platform::IndexPath path) {
    if (style != platform::TableViewCell::EditingStyle::Delete) return;
    // The page the segmented control shows decides the list.
    const auto& list = listOf(page() == 0);
    if (path.row < 0 || size_t(path.row) >= list.size()) return;
    manager()->remove(list[size_t(path.row)]);
    // Only the table the swipe happened in is reloaded.
    table.reloadData();
}

void DownloadViewController::refreshNavButtons() {
    editButton_->setTitle(localized(editing_ ? "btn_cancel" : "local_edit"));
}

void DownloadViewController::refreshDeleteCount() {
    bool finished = page() == 0;
    const auto& list = listOf(finished);
    // With 2 of 5 entries checked, the menu gets (2, 5).
    unsigned marked = unsigned(std::count_if(list.begin(), list.end(), [](const auto& item) { return item->checked; }));
    (finished ? downloadedMenu_ : downloadingMenu_)->setSelectCount(marked, unsigned(list.size()));
}

void DownloadViewController::onEditButtonClicked() {
    bool finished = page() == 0;
    auto table = finished ? downloadedTableView_ : downloadingTableView_;
    auto menu = finished ? downloadedMenu_ : downloadingMenu_;
    // Three cases, in order: leave edit mode, close an open swipe-delete confirmation, or enter
    // edit mode.
    if (editing_) {
        editing_ = false;
        segmentedControl_->setEnabled(true);
        refreshNavButtons();
        // Nothing ticked outlives the edit it was ticked in.
        for (const auto& item : listOf(finished)) item->checked = false;
        table->setEditing(false, true);
        table->reloadData();
        menu->hideBelow(table);
        return;
    }
    if (table->deleteConfirmationRow()) {
        table->hideDeleteConfirmation();
        table->setEditing(false, true);
        return;
    }
    // An empty page never enters edit mode.
    if (listOf(finished).empty()) return;
    editing_ = true;
    segmentedControl_->setEnabled(false);
    refreshDeleteCount();
    refreshNavButtons();
    table->setEditing(true, true);
    menu->showAbove(table);
}

void DownloadViewController::onCheckButtonClicked(bool downloadedPage, int row) {
    const auto& list = listOf(downloadedPage);
    if (row < 0 || size_t(row) >= list.size()) return;
    list[size_t(row)]->checked = !list[size_t(row)]->checked;
    (downloadedPage ? downloadedTableView_ : downloadingTableView_)->reloadRows({{0, row}}, false);
    refreshDeleteCount();
}

void DownloadViewController::onSelectAllButtonClicked(VLDeleteMenu&) {
    bool finished = page() == 0;
    // Marks every entry of the current page; the next handler clears them all instead.
    for (const auto& item : listOf(finished)) item->checked = true;
    refreshDeleteCount();
    (finished ? downloadedTableView_ : downloadingTableView_)->reloadData();
}

void DownloadViewController::onDeselectAllButtonClicked(VLDeleteMenu&) {
    bool finished = page() == 0;
    for (const auto& item : listOf(finished)) item->checked = false;
    refreshDeleteCount();
    (finished ? downloadedTableView_ : downloadingTableView_)->reloadData();
}

void DownloadViewController::onDeleteButtonClicked(VLDeleteMenu&) {
    const auto& list = listOf(page() == 0);
    // With nothing checked, a notice is shown instead of the confirm alert.
    bool any = std::any_of(list.begin(), list.end(), [](const auto& item) { return item->checked; });
    if (!any) {
        HttpUtils::ShowAlertWithText(localized("label_nothing_selected"), view());
        return;
    }
    showAlert("label_confirm_delete", kDeleteAlertTag);
}

// Start-all and pause-all apply to the manager's whole queue.
void DownloadViewController::onDownloadingStartAllClicked() { manager()->resumeAll(); }
void DownloadViewController::onDownloadingPauseAllClicked() { manager()->pauseAll(); }
