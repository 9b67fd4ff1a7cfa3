/*
 * Runs the favourites screen. Rows come from the signed-in user's social database into songs_, are
 * re-read whenever the update notification arrives, and are fetched from the service when the
 * stored count is zero. Cells, the more menu and the delete menu all act on songs_ by row index,
 * while curItem_ carries the song whose menu is open into the download and share actions.
 * Deletions leave the list first and are written afterwards, and a refused write puts the rows
 * back.
 */
#include "library/FavoriteViewController.h"

#include <algorithm>

#include "common/AlbumArtAddress.h"
#include "common/AnalyticsUtils.h"
#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/NotKeptAlert.h"
#include "common/PixwellImageViewLoader.h"
#include "common/ShareUtils.h"
#include "common/UnreadableAnswer.h"
#include "library/FavoriteTableViewCell.h"
#include "library/SongListEditing.h"
#include "services/FavoriteListPull.h"
#include "services/DownloadFailureNotice.h"
#include "services/VelmoDownloadManager.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "player/Track.h"
#include "player/VelmoPlayer.h"
#include "records/JsonUtils.h"
#include "services/AppServices.h"
#include "kit/VLController.h"
#include "storage/SocialDatabase.h"
#include "storage/VelmoDatabase.h"

using platform::Rect;

namespace {

// Looks a key up in the shared localization table.
std::string localized(const char* key) { return platform::Localization::shared().string(key); }

}  // namespace

// Creates a fresh screen on each call, pushes it on the shared controller and returns it.
std::shared_ptr<FavoriteViewController> FavoriteViewController::goToFavorites() {
    auto screen = std::make_shared<FavoriteViewController>();
    VLController::sharedInstance().pushViewController(screen);
    return screen;
}

// Returns null while nobody is signed in, and each caller checks for that before touching the
// database.
std::shared_ptr<SocialDatabase> FavoriteViewController::database() const {
    auto user = AppServices::shared().currentUser();
    return user ? user->socialDatabase : nullptr;
}

void FavoriteViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("title_favorite_song"));
    // shared_from_this needs the screen to be owned by a shared_ptr, as goToFavorites does. The
    // table and menus are given only weak pointers to it.
    auto self = std::static_pointer_cast<FavoriteViewController>(shared_from_this());
    std::weak_ptr<FavoriteViewController> weak = self;
    const double width = platform::Device::screenWidth();
    const double height = platform::Device::screenHeight();

    // The table starts below the navigation bar and is 64 points shorter than the screen, so its
    // bottom edge lies at kNavBarHeight + height - 64.
    allTableView_ = std::make_shared<platform::TableView>(Rect(0, kNavBarHeight, width, height - 64));
    allTableView_->setEmptyText(localized("label_list_empty"));
    allTableView_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    allTableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    allTableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    view()->addSubview(allTableView_);

    editButton_ = platform::construct<platform::Button>(Rect(270, 20, 50, 44), localized("local_edit"));
    editButton_->setTitleColor(platform::Color{37 / 255.0, 159 / 255.0, 244 / 255.0, 1});
    editButton_->titleLabel()->setFont(platform::Font::boldSystem(14));
    // The weak capture keeps the button from holding the screen alive.
    editButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->onEditButtonClicked();
    });
    addNavBarRightButton(editButton_);

    // The menu's top sits at the table's bottom edge, outside the table's area until showAbove
    // raises it in edit mode.
    deleteMenu_ = platform::construct<VLDeleteMenu>(Rect(0, kNavBarHeight + height - 64, 320, 45));
    deleteMenu_->setDelegate(std::weak_ptr<VLDeleteMenuDelegate>(self));
    view()->addSubview(deleteMenu_);

    // Spans from the screen's top down to the table's bottom.
    moreMenu_ = platform::construct<VLMoreMenu>(Rect(0, 0, width, kNavBarHeight + height - 64));
    moreMenu_->setDelegate(std::weak_ptr<VLMoreMenuDelegate>(self));
    // The download entry is offered only when the share helper reports Chinese and downloads are
    // enabled: five buttons then, four otherwise.
    if (ShareUtils::isChinese() && AppServices::shared().enableDownload())
        moreMenu_->setButtonTypes({VLMoreMenu::kDownload, VLMoreMenu::kShare, VLMoreMenu::kArtist,
                                   VLMoreMenu::kSimilar, VLMoreMenu::kMusicVideo});
    else
        moreMenu_->setButtonTypes({VLMoreMenu::kShare, VLMoreMenu::kArtist, VLMoreMenu::kSimilar,
                                   VLMoreMenu::kMusicVideo});
    view()->addSubview(moreMenu_);
    // This comes last so the navigation bar sits above the more menu, which starts at y 0.
    bringNavBarToFront();
}

void FavoriteViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    std::weak_ptr<FavoriteViewController> weak = std::static_pointer_cast<FavoriteViewController>(shared_from_this());
    // Dropping the old token first leaves a single observer even if viewDidLoad runs again.
    updateObserver_.reset();
    updateObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kUpdateFavoriteNotification, [weak](const platform::Notification&) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->readRows();
            screen->allTableView_->reloadData();
        });
    readRows();
    allTableView_->reloadData();
}

void FavoriteViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    auto db = database();
    // Only an empty stored list triggers the fetch. With no user there is no database and no
    // fetch.
    if (db && db->getAllFavoriteCount() == 0) fetchFromService();
    AnalyticsUtils::beginPage(kPageName);
}

void FavoriteViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
}

void FavoriteViewController::readRows() {
    auto db = database();
    // With no signed-in user the list is emptied outright.
    if (!db) {
        songs_.clear();
        return;
    }
    // A refused read leaves the list as it was: it says nothing of the rows.
    if (auto read = db->readFavorites()) songs_ = std::move(*read);
}

void FavoriteViewController::putBack(const std::vector<Placed>& taken) {
    putBackPlacedSongs(songs_, taken);
}

void FavoriteViewController::fetchFromService() {
    auto user = AppServices::shared().currentUser();
    // Returns before the loading window is shown, so no window goes up without a callback to hide
    // it.
    if (!user) return;
    showLoadingWindow();
    // The empty local list is being filled from the service: not empty news yet.
    allTableView_->setAwaitingContent(true);
    std::weak_ptr<FavoriteViewController> weak = std::static_pointer_cast<FavoriteViewController>(shared_from_this());
    // Kept songs reach the list through "update_favorite".
    fetchRequest_ = FavoriteListPull::pull(
        *user, [weak](FavoriteListPull::Outcome outcome, const std::optional<platform::Error>& error) {
            auto self = weak.lock();
            if (!self) return;
            self->hideLoadingWindow();
            // The local read stands when nothing came: the list kept here is empty.
            self->allTableView_->setAwaitingContent(false);
            // Not-signed-in goes to login, a failure with an error shows that error's text, and an
            // unreadable answer shows the fixed text. Any other outcome only hides the window.
            if (outcome == FavoriteListPull::Outcome::NotLogin) AppServices::shared().goToLogin(self);
            if (outcome == FavoriteListPull::Outcome::Failed && error) self->alert(error->localizedDescription);
            if (outcome == FavoriteListPull::Outcome::Unreadable) self->alert(UnreadableAnswer::text());
        });
}

void FavoriteViewController::alert(const std::string& text) {
    // Skipped while the view is not loaded, since the alert is attached to it.
    if (isViewLoaded()) HttpUtils::ShowAlertWithText(text, view());
}

std::shared_ptr<platform::TableViewCell> FavoriteViewController::cellForRow(platform::TableView& table,
                                                                            platform::IndexPath path) {
    std::weak_ptr<FavoriteViewController> weak = std::static_pointer_cast<FavoriteViewController>(shared_from_this());
    auto cell = std::dynamic_pointer_cast<FavoriteTableViewCell>(
        table.dequeueReusableCell(FavoriteTableViewCell::kReuseIdentifier));
    // A new cell is wired to this screen once; reused cells keep that wiring.
    if (!cell) {
        cell = std::make_shared<FavoriteTableViewCell>();
        // The row number travels in the buttons' tags, set each time the row shows.
        connectSongRow(*cell, cell->moreButton(), weak);
    }
    // at throws for a row outside songs_.
    const auto& item = songs_.at(size_t(path.row));
    // Tags are reset on every display because a reused cell may last have shown another row.
    cell->moreButton()->setTag(path.row);
    cell->checkButton()->setTag(path.row);
    cell->titleLabel()->setText(item->name.value_or(""));
    cell->artistLabel()->setText(item->artist.value_or(""));
    // The tick follows the item's own mark, so marks survive scrolling and reuse.
    cell->checked(item->deleteChecked);
    // The art address is built from the song's md5sum at the mid size, with a bundled 57-point
    // image as the placeholder.
    PixwellImageViewLoader::setImageWithURL(cell->artwork(),
                                            albumArtAddress(item->md5sum.value_or(""), "mid"),
                                            platform::Image::named("music_album_default2.jpg", {57, 57}));
    return cell;
}

void FavoriteViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, true);
    // Taps do nothing in edit mode or for a row outside the list.
    if (editing_ || path.row < 0 || size_t(path.row) >= songs_.size()) return;
    std::vector<std::shared_ptr<Track>> tracks;
    // The whole list becomes the play queue, starting at the tapped row. Tapping row 2 of five
    // starts at the third song.
    for (const auto& item : songs_)
        tracks.push_back(Track::create(item->name, item->artist, item->md5sum, std::nullopt, std::nullopt, 0,
                                       std::string("src_fav_music"), std::string(), true));
    auto list = std::make_shared<TrackList>();
    list->setTracks(std::move(tracks));
    list->setTrackIndex(path.row);
    platform::NotificationCenter::defaultCenter().post("kNotificationShowMusicPlayer", list);
}

void FavoriteViewController::onMoreButtonClicked(int row) {
    if (row < 0 || size_t(row) >= songs_.size()) return;
    // Kept for the menu's later callbacks, which receive no row.
    curItem_ = songs_[size_t(row)];
    moreMenu_->show();
}

bool FavoriteViewController::isDownloaded() {
    // True only when the download manager holds an entry for the current song and that entry is in
    // the downloaded state.
    auto held = curItem_ ? VelmoDownloadManager::sharedInstance()->entryFor(curItem_->md5sum) : nullptr;
    return held && held->state == DBDownloadItem::kStateDownloaded;
}

int FavoriteViewController::getRepeatMode() { return SongMenuActions::currentRepeatMode(); }

std::optional<MenuSong> FavoriteViewController::currentSong() const {
    if (!curItem_) return std::nullopt;
    return MenuSong{curItem_->md5sum, curItem_->name, curItem_->artist};
}

void FavoriteViewController::onMenuButtonClicked(unsigned type) {
    if (!curItem_) return;
    auto item = curItem_;
    auto self = std::static_pointer_cast<FavoriteViewController>(shared_from_this());
    auto& services = AppServices::shared();
    // Downloading needs a signed-in user; without one the screen goes to login.
    if (type == VLMoreMenu::kDownload) {
        if (!services.currentUser()) {
            services.goToLogin(self);
            return;
        }
        auto manager = VelmoDownloadManager::sharedInstance();
        DownloadFailureNotice::ensure(downloadNotice_, manager, view());
        const std::string added = item->artist.value_or("") + "-" + item->name.value_or("") + "\n" +
                                  localized("label_add_to_download");
        // An existing entry is never added twice. Downloaded, waiting and running entries only
        // raise an alert, and any other state is resumed.
        if (auto held = manager->entryFor(item->md5sum)) {
            if (held->state == DBDownloadItem::kStateDownloaded) {
                alert(localized("label_already_in_downloaded"));
            } else if (held->state == DBDownloadItem::kStateWaiting ||
                       held->state == DBDownloadItem::kStateDownloading) {
                alert(localized("label_already_in_downloading"));
            } else {
                manager->resume(held);
                alert(added);
            }
            return;
        }
        AnalyticsUtils::event("song_download");
        // The statistic and the analytics event are recorded only for a new entry, not for a
        // resume.
        VelmoDatabase::addUserStatistic("8", item->md5sum.value_or(""));
        auto record = std::make_shared<DBDownloadItem>();
        record->md5sum = item->md5sum;
        record->title = item->name;
        record->artist = item->artist;
        manager->start(record);
        alert(added);
        return;
    }
    // Every other menu type goes to the shared menu actions. currentSong has a value here because
    // curItem_ was checked above.
    menuActions_.perform(type, *currentSong(), *this, std::weak_ptr<VLShareMenuDelegate>(self));
}

// Both share results go through announceLater, which is given only a weak pointer to the screen.
void FavoriteViewController::onShareSuccess() { SongMenuActions::announceLater(weak_from_this(), "label_publish_success"); }

void FavoriteViewController::onShareError() { SongMenuActions::announceLater(weak_from_this(), "label_publish_fail"); }

void FavoriteViewController::onShareToZorvek() { SongMenuActions::shareToZorvek(*this, currentSong()); }

void FavoriteViewController::commitEditingStyle(platform::TableView& table, platform::TableViewCell::EditingStyle style,
                                                platform::IndexPath path) {
    // Handles a swipe delete for one row. Other editing styles and rows outside the list are
    // ignored.
    if (style != platform::TableViewCell::EditingStyle::Delete) return;
    if (path.row < 0 || size_t(path.row) >= songs_.size()) return;
    AnalyticsUtils::event("delete_favorite");
    auto item = songs_[size_t(path.row)];
    auto db = database();
    // A refused deletion keeps the row where it is: the list shows what is stored.
    if (db && !db->updateStatusByMD5sum(item->md5sum.value_or(""), item->status, 0)) {
        NotKeptAlert::change(view());
        return;
    }
    // Reached when the update succeeded, or when there is no database, in which case the row
    // leaves only this list.
    songs_.erase(songs_.begin() + path.row);
    table.reloadData();
    // The status update has already returned by this point, so the upload can be requested at
    // once.
    platform::NotificationCenter::defaultCenter().post(kUploadFavoriteNotification);
}

void FavoriteViewController::refreshDeleteCount() { showMarkCount(*deleteMenu_, songs_); }

void FavoriteViewController::onEditButtonClicked() {
    if (editing_) {
        leaveEditMode();
        return;
    }
    // A tap that closes an open swipe-delete confirmation does nothing else.
    if (closeDeleteConfirmation(*allTableView_)) return;
    // An empty list never enters edit mode.
    if (songs_.empty()) return;
    editing_ = true;
    refreshDeleteCount();
    editButton_->setTitle(localized("btn_cancel"));
    allTableView_->setEditing(true, true);
    deleteMenu_->showAbove(allTableView_);
}

void FavoriteViewController::leaveEditMode() {
    editing_ = false;
    // Nothing ticked outlives the edit it was ticked in.
    markAll(songs_, false);
    allTableView_->setEditing(false, true);
    allTableView_->reloadData();
    editButton_->setTitle(localized("local_edit"));
    deleteMenu_->hideBelow(allTableView_);
}

void FavoriteViewController::onCheckButtonClicked(int row) {
    // Nothing is reloaded when toggleMark returns false.
    if (!toggleMark(songs_, row)) return;
    // Only the tapped row in section 0 is redrawn, without animation.
    allTableView_->reloadRows({{0, row}}, false);
    refreshDeleteCount();
}

void FavoriteViewController::onSelectAllButtonClicked(VLDeleteMenu&) {
    markAll(songs_, true);
    refreshDeleteCount();
    allTableView_->reloadData();
}

void FavoriteViewController::onDeselectAllButtonClicked(VLDeleteMenu&) {
    markAll(songs_, false);
    refreshDeleteCount();
    allTableView_->reloadData();
}

void FavoriteViewController::onDeleteButtonClicked(VLDeleteMenu&) {
    std::vector<SocialDatabase::StatusChange> changes;
    for (const auto& item : songs_)
        if (item->deleteChecked) changes.push_back({item->md5sum.value_or(""), std::uint32_t(item->status)});
    if (changes.empty()) {
        alert(localized("label_nothing_selected"));
        return;
    }
    AnalyticsUtils::event("delete_favorite");
    // The rows go from the list at once; their changes are one transaction
    // on the database's queue, all kept or none, which the main thread does
    // not wait for.
    std::vector<Placed> taken;
    // Indices are taken before the erase, so they are positions in the list as it stood: ticked
    // rows 1 and 3 of five are recorded as 1 and 3.
    for (size_t i = 0; i < songs_.size(); ++i)
        if (songs_[i]->deleteChecked) taken.push_back({i, songs_[i]});
    songs_.erase(std::remove_if(songs_.begin(), songs_.end(), [](const auto& item) { return item->deleteChecked; }),
                 songs_.end());
    allTableView_->reloadData();
    // Clears the marks on the rows that remain and leaves edit mode.
    leaveEditMode();
    auto db = database();
    // With no database the rows leave only this list.
    if (!db) return;
    std::weak_ptr<FavoriteViewController> weak = std::static_pointer_cast<FavoriteViewController>(shared_from_this());
    db->updateStatusesByMD5sum(std::move(changes), 0, [weak, taken = std::move(taken)](bool kept) {
        // The upload reads the rows: it is asked for once they are kept.
        if (kept) {
            platform::NotificationCenter::defaultCenter().post(kUploadFavoriteNotification);
            return;
        }
        // Only the refused case needs the screen, so only that case takes the weak pointer.
        auto screen = weak.lock();
        if (!screen) return;
        // Said once for the lot. The rows go back where they were from
        // memory: a re-read now may be refused as well (a file another
        // program holds), and a refused read is no news that none is kept.
        NotKeptAlert::change(screen->view());
        screen->putBack(taken);
        screen->allTableView_->reloadData();
    });
}
