/*
 * Shows the local table's songs and acts on them: a tap plays a playable song or offers to
 * download it again, a row's more button opens the song menu, the scan panel imports device songs,
 * and rows are deleted one by one or several at a time. songs_ is what every table method reads;
 * readSongs refills it from VelmoDatabase and its callers reload the table. The import runs on a
 * background queue, posts counts and its end to the main thread, and is cancelled through the
 * stop_source startImport replaces. A multi-row deletion removes rows from songs_ first and puts
 * them back only if the database refuses.
 */
#include "library/LocalListViewController.h"

#include <algorithm>
#include <cmath>

#include "services/UserManager.h"
#include "common/AnalyticsUtils.h"
#include "common/HttpUtils.h"
#include "common/NotKeptAlert.h"
#include "common/TimeUtils.h"
#include "library/LibraryServices.h"
#include "library/LocalTableViewCell.h"
#include "library/SongListEditing.h"
#include "services/DownloadFailureNotice.h"
#include "services/VelmoDownloadManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "player/AudioAddress.h"
#include "player/Track.h"
#include "player/VelmoPlayer.h"
#include "kit/VLController.h"
#include "storage/DatabaseQueue.h"
#include "storage/VelmoDatabase.h"

using platform::Rect;

namespace {

std::string localized(const char* key) { return platform::Localization::shared().string(key); }
// Opaque RGB 37, 159, 244 over 255, the title colour of the bar buttons and the panel button.
const platform::Color kBarBlue{37 / 255.0, 159 / 255.0, 244 / 255.0, 1};

}  // namespace

// A fresh screen each time, pushed on the shared controller and returned so the caller can keep
// it.
std::shared_ptr<LocalListViewController> LocalListViewController::goToLocalMusic() {
    auto screen = std::make_shared<LocalListViewController>();
    VLController::sharedInstance().pushViewController(screen);
    return screen;
}

void LocalListViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("title_local_music"));
    auto self = std::static_pointer_cast<LocalListViewController>(shared_from_this());
    // Controls and observers hold the screen weakly, so none of them keeps a closed screen alive.
    std::weak_ptr<LocalListViewController> weak = self;
    const double width = platform::Device::screenWidth();
    const double height = platform::Device::screenHeight();
    // Turns a member function into a control action that ignores the control and calls the method
    // only while the screen still exists.
    auto action = [weak](void (LocalListViewController::*method)()) {
        return [weak, method](const std::shared_ptr<platform::Control>&) {
            if (auto screen = weak.lock()) (screen.get()->*method)();
        };
    };

    scanButton_ = platform::construct<platform::Button>(Rect(220, 20, 50, 44), localized("local_scan"));
    scanButton_->setTitleColor(kBarBlue);
    scanButton_->titleLabel()->setFont(platform::Font::boldSystem(14));
    scanButton_->addAction(platform::ControlEvent::TouchUpInside, action(&LocalListViewController::onScanButtonClicked));
    addNavBarRightButton(scanButton_);
    editButton_ = platform::construct<platform::Button>(Rect(270, 20, 50, 44), localized("local_edit"));
    editButton_->setTitleColor(kBarBlue);
    editButton_->titleLabel()->setFont(platform::Font::boldSystem(14));
    editButton_->addAction(platform::ControlEvent::TouchUpInside, action(&LocalListViewController::onEditButtonClicked));
    addNavBarRightButton(editButton_);

    // Fills the screen below the bar.
    tableView_ = std::make_shared<platform::TableView>(Rect(0, kNavBarHeight, width, height - kNavBarHeight));
    tableView_->setEmptyText(localized("label_list_empty"));
    tableView_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    tableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    tableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    view()->addSubview(tableView_);

    // The scan panel over a dimming mask.
    mask_ = std::make_shared<platform::Button>(Rect(0, 0, width, height));
    mask_->setBackgroundColor(platform::Color{0, 0, 0, 0.5});
    mask_->setHidden(true);
    mask_->addAction(platform::ControlEvent::TouchUpInside, action(&LocalListViewController::onMaskTapped));
    view()->addSubview(mask_);
    // Centred: on a 320 by 568 screen the 282 by 210 panel sits at (19, 179).
    panel_ = std::make_shared<platform::View>(Rect((width - 282) / 2, (height - 210) / 2, 282, 210));
    panel_->setBackgroundColor(platform::Color::white());
    panel_->setCornerRadius(6);
    panel_->setHidden(true);
    // (282 - 80) / 2 = 101 centres the 80-point spinner across the panel.
    spinner_ = std::make_shared<platform::ImageView>(Rect(101, 20, 80, 80));
    spinner_->setImage(platform::Image::named("local_list_scan_progress@2x", {80, 80}));
    panel_->addSubview(spinner_);
    countLabel_ = std::make_shared<platform::Label>(Rect(0, 110, 282, 24));
    countLabel_->setTextAlignment(platform::TextAlignment::Center);
    panel_->addSubview(countLabel_);
    panelButton_ = platform::construct<platform::Button>(Rect(41, 150, 200, 40), localized("label_start_scan"));
    panelButton_->setTitleColor(kBarBlue);
    panelButton_->addAction(platform::ControlEvent::TouchUpInside, action(&LocalListViewController::onPanelButtonClicked));
    panel_->addSubview(panelButton_);
    view()->addSubview(panel_);

    // Starts at the bottom edge, below the visible area, until onEditButtonClicked calls
    // showAbove.
    deleteMenu_ = platform::construct<VLDeleteMenu>(Rect(0, height, 320, 45));
    deleteMenu_->setDelegate(std::weak_ptr<VLDeleteMenuDelegate>(self));
    view()->addSubview(deleteMenu_);
    // Covers the whole screen; onMoreButtonClicked shows it for curItem_.
    moreMenu_ = platform::construct<VLMoreMenu>(Rect(0, 0, width, height));
    moreMenu_->setDelegate(std::weak_ptr<VLMoreMenuDelegate>(self));
    moreMenu_->setButtonTypes({VLMoreMenu::kShare, VLMoreMenu::kArtist, VLMoreMenu::kSimilar, VLMoreMenu::kMusicVideo});
    view()->addSubview(moreMenu_);
    // Keeps the bar above the mask and menus added after it; onScanButtonClicked later brings mask
    // and panel above the bar.
    bringNavBarToFront();
}

void LocalListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    readSongs();
    tableView_->reloadData();
}

void LocalListViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    std::weak_ptr<LocalListViewController> weak = std::static_pointer_cast<LocalListViewController>(shared_from_this());
    // The token is replaced on each appearance and released in viewWillDisappear, so news of local
    // changes is heard only while the screen is shown.
    localObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kLocalChangedNotification, [weak](const platform::Notification&) {
            auto screen = weak.lock();
            // Skipped while editing, so the rows being ticked are not replaced under the user.
            if (!screen || screen->editing_) return;
            screen->readSongs();
            screen->tableView_->reloadData();
        });
    tableView_->reloadData();
}

void LocalListViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    localObserver_.reset();
}

// Replaces the whole list but redraws nothing; every caller reloads the table when the change must
// show.
void LocalListViewController::readSongs() { songs_ = VelmoDatabase::getAllLocal(); }

void LocalListViewController::alert(const std::string& text) {
    // Before the view exists the text is dropped.
    if (isViewLoaded()) HttpUtils::ShowAlertWithText(text, view());
}

std::shared_ptr<platform::TableViewCell> LocalListViewController::cellForRow(platform::TableView& table,
                                                                             platform::IndexPath path) {
    std::weak_ptr<LocalListViewController> weak = std::static_pointer_cast<LocalListViewController>(shared_from_this());
    // connectSongRow runs only for a new cell; a reused cell keeps the connections made when it
    // was created.
    auto cell = std::dynamic_pointer_cast<LocalTableViewCell>(table.dequeueReusableCell(LocalTableViewCell::kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<LocalTableViewCell>();
        connectSongRow(*cell, cell->moreButton(), weak);
    }
    const auto& item = songs_.at(size_t(path.row));
    cell->show(*item);
    if (editing_) cell->moreButton()->setHidden(true);
    // The tags carry the row each button now stands for, since a reused cell may have shown
    // another row before.
    cell->moreButton()->setTag(path.row);
    cell->checkButton()->setTag(path.row);
    cell->checked(item->deleteChecked);
    return cell;
}

// Builds the playlist from the playable items only, keeping the chosen item's place among them.
std::shared_ptr<TrackList> LocalListViewController::buildTrackList(const std::vector<std::shared_ptr<DBLocalItem>>& items,
                                                                   int index) const {
    std::vector<std::shared_ptr<Track>> tracks;
    long chosen = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        // An item marked isFromItunes stays even without a file; one that is not is skipped when
        // its file is gone.
        if (!item->isFromItunes && !item->isLocalFileExist()) continue;  // nothing to play
        std::optional<std::string> url;
        if (item->isFromItunes) {
            // An empty path leaves that track without a URL.
            if (!item->path.empty()) url = item->path;
        } else {
            url = AudioAddress::fileURLWithPath(item->path);
        }
        // Maps the list index into the filtered tracks: items 0 to 3 with item 1 skipped and index
        // 2 give chosen 1. An index whose item is skipped, or out of range, leaves the first track
        // chosen.
        if (int(i) == index) chosen = long(tracks.size());
        tracks.push_back(Track::create(item->title, item->artist, item->md5sum, url, std::nullopt, 0,
                                       std::string("src_local"), std::string(), !item->isFromItunes));
        tracks.back()->setAlbum(item->album);
    }
    auto list = std::make_shared<TrackList>();
    list->setTracks(std::move(tracks));
    list->setTrackIndex(chosen);
    return list;
}

void LocalListViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, true);
    // No playing or downloading from a tap while editing or for a row outside the list.
    if (editing_ || path.row < 0 || size_t(path.row) >= songs_.size()) return;
    auto item = songs_[size_t(path.row)];
    // Playable rows go straight to the player; others ask before downloading, and the answer
    // arrives in clickedButtonAtIndex for curItem_.
    if (item->isFromItunes || item->isLocalFileExist()) {
        platform::NotificationCenter::defaultCenter().post("kNotificationShowMusicPlayer",
                                                           buildTrackList(songs_, path.row));
        return;
    }
    curItem_ = item;
    alert_ = std::make_shared<platform::AlertView>(
        localized("download_confirm_download"), "",
        std::weak_ptr<platform::AlertViewDelegate>(std::static_pointer_cast<LocalListViewController>(shared_from_this())),
        localized("btn_cancel"), std::vector<std::string>{localized("btn_ok")});
    alert_->show();
}

void LocalListViewController::clickedButtonAtIndex(platform::AlertView&, int index) {
    // Index 1 is the OK button given after Cancel in didSelectRow; Cancel and a missing item do
    // nothing.
    if (index != 1 || !curItem_) return;
    auto manager = VelmoDownloadManager::sharedInstance();
    DownloadFailureNotice::ensure(downloadNotice_, manager, view());
    manager->reDownload(curItem_->md5sum, curItem_->title, curItem_->artist);
}

// The row comes from the button's tag; a row outside the list leaves curItem_ as it was and shows
// no menu.
void LocalListViewController::onMoreButtonClicked(int row) {
    if (row < 0 || size_t(row) >= songs_.size()) return;
    curItem_ = songs_[size_t(row)];
    moreMenu_->show();
}

bool LocalListViewController::isDownloaded() {
    // True only when the download manager holds an entry for curItem_ whose file exists; false
    // with no current song.
    auto held = curItem_ ? VelmoDownloadManager::sharedInstance()->entryFor(curItem_->md5sum) : nullptr;
    return held && held->isLocalFileExist();
}

int LocalListViewController::getRepeatMode() { return SongMenuActions::currentRepeatMode(); }

// Empty without curItem_, which onMenuButtonClicked checks before dereferencing it.
std::optional<MenuSong> LocalListViewController::currentSong() const {
    if (!curItem_) return std::nullopt;
    return MenuSong{curItem_->md5sum, curItem_->title, curItem_->artist};
}

void LocalListViewController::onMenuButtonClicked(unsigned type) {
    if (!curItem_) return;
    // The action acts on the song last set by onMoreButtonClicked.
    menuActions_.perform(type, *currentSong(), *this,
                         std::weak_ptr<VLShareMenuDelegate>(
                             std::static_pointer_cast<LocalListViewController>(shared_from_this())));
}

void LocalListViewController::onShareSuccess() { SongMenuActions::announceLater(weak_from_this(), "label_publish_success"); }

void LocalListViewController::onShareError() { SongMenuActions::announceLater(weak_from_this(), "label_publish_fail"); }

void LocalListViewController::onShareToZorvek() { SongMenuActions::shareToZorvek(*this, currentSong()); }

// --- import -------------------------------------------------------------------

void LocalListViewController::setCountLine(int count) {
    countLabel_->setText(TimeUtils::formatCount(localized("label_scanned"), count));
}

void LocalListViewController::setScanState(int state) {
    scanState_ = state;
    // Importing offers Cancel, Finished offers Complete, Ready and Stopped offer to start.
    const char* key = state == kScanImporting ? "btn_cancel" : state == kScanFinished ? "btn_complete" : "label_start_scan";
    panelButton_->setTitle(localized(key));
}

void LocalListViewController::onScanButtonClicked() {
    // Mask and panel come above everything, the bar included.
    mask_->setHidden(false);
    panel_->setHidden(false);
    view()->bringSubviewToFront(mask_);
    view()->bringSubviewToFront(panel_);
    // The Ready title is replaced at once by startImport, which is called next.
    setScanState(kScanReady);
    setCountLine(0);
    startImport();
}

void LocalListViewController::startImport() {
    // A fresh source per scan: a cancelled scan's token stays stopped while the new one runs with
    // its own.
    scanStop_ = std::stop_source();
    const std::stop_token stop = scanStop_.get_token();
    scanCount_ = 0;
    importing_ = true;
    setScanState(kScanImporting);
    // One full turn a second, repeated until the scan ends or is cancelled.
    auto spin = platform::Animation::basic("transform.rotation.z");
    spin->fromValue = 0.0;
    spin->toValue = 2 * M_PI;
    spin->duration = 1;
    spin->repeatCount = platform::Animation::kForever;
    spinner_->addAnimation(spin, "spin");
    std::weak_ptr<LocalListViewController> weak = std::static_pointer_cast<LocalListViewController>(shared_from_this());
    // Copied now, so a later change to the shared entry does not reach a scan already running.
    auto songsQuery = LibraryServices::shared().deviceSongs;
    auto queue = platform::DispatchQueue::serial("scan");
    queue->async([weak, songsQuery, stop] {
        // Called by both store steps; each call adds one to scanCount_, reset to 0 above, and
        // posts the new count to the main thread. Nothing is counted once the scan is cancelled or
        // the screen is gone.
        auto counted = [weak, stop] {
            auto screen = weak.lock();
            if (!screen || stop.stop_requested()) return;
            int count = ++screen->scanCount_;
            platform::DispatchQueue::main()->async([weak, count] {
                if (auto s = weak.lock()) s->setCountLine(count);
            });
        };
        // With no query set the list is empty and the store steps still run.
        auto collections = songsQuery ? songsQuery(stop) : std::vector<LocalMediaCollection>{};
        // A scan cancelled while its query ran stores nothing of it; one
        // cancelled after keeps what it stored.
        if (stop.stop_requested()) return;
        // counted is handed to both steps, so the shown count covers the items stored and the
        // downloaded items scanned.
        VelmoDatabase::addtoLocalWithItems(collections, counted);
        VelmoDatabase::scanDownloadedItemInLocal(counted);
        platform::DispatchQueue::main()->async([weak, stop] {
            auto screen = weak.lock();
            // A cancelled scan gave the screen back when it was cancelled.
            if (!screen || stop.stop_requested()) return;
            screen->importing_ = false;
            screen->spinner_->removeAnimation("spin");
            // The list is re-read here, but the table is reloaded only when the user taps Complete
            // or the mask.
            screen->readSongs();
            screen->setScanState(kScanFinished);
        });
    });
}

void LocalListViewController::onPanelButtonClicked() {
    // Each state gives the one button its own job, matching the title setScanState gave it.
    switch (scanState_) {
    case kScanImporting:
        // The scan ends at once, and the user has the screen back.
        scanStop_.request_stop();
        importing_ = false;
        spinner_->removeAnimation("spin");
        setScanState(kScanStopped);
        setCountLine(0);
        closePanel();
        break;
    case kScanReady:
    // A scan that was cancelled, or not yet begun, starts again with a new stop source.
    case kScanStopped:
        startImport();
        break;
    case kScanFinished:
        // Shows the songs read at the end of startImport.
        tableView_->reloadData();
        closePanel();
        break;
    }
}

void LocalListViewController::onMaskTapped() {
    // While importing, the mask does not close the panel; only the panel's Cancel ends the scan.
    if (scanState_ == kScanImporting) return;
    // A finished scan reloads the table as Complete does.
    if (scanState_ == kScanFinished) tableView_->reloadData();
    closePanel();
}

void LocalListViewController::closePanel() {
    // Hides only; scanState_ stays until onScanButtonClicked resets it on the next opening.
    mask_->setHidden(true);
    panel_->setHidden(true);
}

// --- deleting -------------------------------------------------------------------

void LocalListViewController::commitEditingStyle(platform::TableView& table, platform::TableViewCell::EditingStyle style,
                                                 platform::IndexPath path) {
    // Only the delete action is handled; other editing styles change nothing.
    if (style != platform::TableViewCell::EditingStyle::Delete) return;
    if (path.row < 0 || size_t(path.row) >= songs_.size()) return;
    // A refused removal keeps the row: the list shows what is stored.
    if (VelmoDatabase::removeSongFromLocal(songs_[size_t(path.row)]->md5sum))
        songs_.erase(songs_.begin() + path.row);
    else
        NotKeptAlert::change(view());
    // The swipe's confirmation and the table's editing end whether or not the row was removed.
    table.reloadData();
    table.hideDeleteConfirmation();
    table.setEditing(false, true);
}

// Recounted from the whole of songs_ after every change to the ticks.
void LocalListViewController::refreshDeleteCount() { showMarkCount(*deleteMenu_, songs_); }

void LocalListViewController::onEditButtonClicked() {
    if (editing_) {
        leaveEditMode();
        return;
    }
    // A first tap while a swipe's delete confirmation is open only closes it, when
    // closeDeleteConfirmation returns true.
    if (closeDeleteConfirmation(*tableView_)) return;
    // An empty list has nothing to tick, so edit mode is not entered.
    if (songs_.empty()) return;
    editing_ = true;
    refreshDeleteCount();
    scanButton_->setHidden(true);
    editButton_->setTitle(localized("btn_cancel"));
    tableView_->setEditing(true, true);
    deleteMenu_->showAbove(tableView_);
}

void LocalListViewController::leaveEditMode() {
    editing_ = false;
    // Nothing ticked outlives the edit it was ticked in.
    markAll(songs_, false);
    tableView_->setEditing(false, true);
    scanButton_->setHidden(false);
    editButton_->setTitle(localized("local_edit"));
    deleteMenu_->hideBelow(tableView_);
    // The reload redraws every cell without its tick and with its more button shown again.
    tableView_->reloadData();
}

void LocalListViewController::onCheckButtonClicked(int row) {
    // A row that toggleMark refuses changes nothing, so neither the row nor the count is redrawn.
    if (!toggleMark(songs_, row)) return;
    // Only the ticked row of section 0 is redrawn, unanimated.
    tableView_->reloadRows({{0, row}}, false);
    refreshDeleteCount();
}

void LocalListViewController::onSelectAllButtonClicked(VLDeleteMenu&) {
    markAll(songs_, true);
    refreshDeleteCount();
    tableView_->reloadData();
}

void LocalListViewController::onDeselectAllButtonClicked(VLDeleteMenu&) {
    markAll(songs_, false);
    refreshDeleteCount();
    tableView_->reloadData();
}

void LocalListViewController::putBack(const std::vector<Placed>& taken) {
    // Expects the places in the order taken, as onDeleteButtonClicked collects them.
    putBackPlacedSongs(songs_, taken);
}

void LocalListViewController::onDeleteButtonClicked(VLDeleteMenu&) {
    std::vector<Placed> taken;
    std::vector<std::optional<std::string>> md5sums;
    // Example: ticks on rows 1 and 3 of a, b, c, d, e give taken {1, b}, {3, d} and leave a, c, e;
    // putting b back at 1 and then d at 3 gives a, b, c, d, e again.
    for (size_t i = 0; i < songs_.size(); ++i)
        if (songs_[i]->deleteChecked) {
            // Each song's place in the whole list: put back in this order,
            // every song lands where it was.
            taken.push_back({i, songs_[i]});
            md5sums.push_back(songs_[i]->md5sum);
        }
    // With nothing ticked the user is told so and edit mode stays on.
    if (taken.empty()) {
        alert(localized("label_nothing_selected"));
        return;
    }
    // The songs go from the list at once; their rows are one transaction on
    // the database's queue, all removed or none, which the main thread does
    // not wait for.
    songs_.erase(std::remove_if(songs_.begin(), songs_.end(), [](const auto& song) { return song->deleteChecked; }),
                 songs_.end());
    tableView_->reloadData();
    leaveEditMode();
    std::weak_ptr<LocalListViewController> weak = std::static_pointer_cast<LocalListViewController>(shared_from_this());
    DatabaseQueue::inTransactionAsync(
        VelmoDatabase::queue(),
        [md5sums = std::move(md5sums)](SQLite::Database& db, bool& rollback) {
            // A refused removal rolls back every row of the batch.
            if (!DBLocalItem::removeSongsFromLocal(md5sums, db)) rollback = true;
        },
        [weak, taken = std::move(taken)](bool kept) {
            auto screen = weak.lock();
            // A kept transaction needs nothing more; neither does a screen that is gone or has no
            // view.
            if (kept || !screen || !screen->isViewLoaded()) return;
            // Said once for the lot. The songs go back where they were from
            // memory: a re-read now may be refused as well, and a refused
            // read is no news that none is stored.
            NotKeptAlert::change(screen->view());
            screen->putBack(taken);
            screen->tableView_->reloadData();
        });
}
