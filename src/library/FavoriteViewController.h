/*
 * Declares the favourites screen. It is the data source and delegate of its own table and the
 * delegate of its more, delete and share menus, so all of those call back into it. songs_ is the
 * shared state: cells, the more menu through curItem_, and both delete paths index into it.
 * editing_ switches the table between playing on tap and multi-select.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "common/HttpUtils.h"
#include "common/VLDeleteMenu.h"
#include "common/VLMoreMenu.h"
#include "library/PlacedSongs.h"
#include "library/SongMenuActions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "records/FavoriteItem.h"
#include "share/VLShareMenu.h"
#include "share/VLShareMenuDelegate.h"
#include "kit/BaseViewController.h"

class DownloadFailureNotice;
class SocialDatabase;

// The signed-in user's favourite songs from the per-user table, filled once
// from the service while the table is empty; plays, offers a more menu per
// row, and deletes by swipe or in a multi-select edit mode.
class FavoriteViewController : public BaseViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate,
                               public VLMoreMenuDelegate,
                               public VLDeleteMenuDelegate,
                               public VLShareMenuDelegate {
public:
    static constexpr const char* kPageName = "song_favorite";
    static constexpr const char* kCollectListPath = "apptest/v1.php/sns/user/get_collect_list";
    // Posting this makes the screen re-read its rows and reload the table.
    static constexpr const char* kUpdateFavoriteNotification = "update_favorite";
    // Posted after favourites are removed from the database.
    static constexpr const char* kUploadFavoriteNotification = "upload_favorite";

    static std::shared_ptr<FavoriteViewController> goToFavorites();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfRows(platform::TableView&, int) override { return static_cast<int>(songs_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    // A fixed height that matches FavoriteTableViewCell::kHeight.
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 72; }
    // Every row can be swiped to delete.
    bool canEditRow(platform::TableView&, platform::IndexPath) override { return true; }
    void commitEditingStyle(platform::TableView& table, platform::TableViewCell::EditingStyle style,
                            platform::IndexPath path) override;
    void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

    bool isDownloaded() override;
    bool isDownloadEnable() override { return true; }
    int getRepeatMode() override;
    void onMenuButtonClicked(unsigned type) override;

    void onDeleteButtonClicked(VLDeleteMenu& menu) override;
    void onSelectAllButtonClicked(VLDeleteMenu& menu) override;
    void onDeselectAllButtonClicked(VLDeleteMenu& menu) override;

    void onShareSuccess() override;
    void onShareError() override;
    void onShareCancel() override {}
    void onShareToZorvek() override;

    void onEditButtonClicked();
    void onMoreButtonClicked(int row);
    void onCheckButtonClicked(int row);

    bool isEditMode() const { return editing_; }
    const std::vector<std::shared_ptr<FavoriteItem>>& songs() const { return songs_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return allTableView_; }
    const std::shared_ptr<platform::Button>& editButton() const { return editButton_; }
    const std::shared_ptr<VLDeleteMenu>& deleteMenu() const { return deleteMenu_; }
    const std::shared_ptr<VLMoreMenu>& moreMenu() const { return moreMenu_; }
    const std::shared_ptr<VLShareMenu>& shareTargetView() const { return menuActions_.shareMenu(); }

private:
    std::shared_ptr<SocialDatabase> database() const;
    using Placed = PlacedSong<FavoriteItem>;
    void readRows();
    void putBack(const std::vector<Placed>& taken);
    void fetchFromService();
    void refreshDeleteCount();
    void leaveEditMode();
    void alert(const std::string& text);
    std::optional<MenuSong> currentSong() const;

    // Rows in display order. Row numbers from the table and from the button tags index straight
    // into this list.
    std::vector<std::shared_ptr<FavoriteItem>> songs_;
    std::shared_ptr<platform::TableView> allTableView_;
    std::shared_ptr<VLDeleteMenu> deleteMenu_;
    std::shared_ptr<platform::Button> editButton_;
    std::shared_ptr<VLMoreMenu> moreMenu_;
    // The song whose more button was last tapped. The menu's download, share and other actions all
    // act on it.
    std::shared_ptr<FavoriteItem> curItem_;
    // Passed to DownloadFailureNotice::ensure on each download request.
    std::shared_ptr<DownloadFailureNotice> downloadNotice_;
    SongMenuActions menuActions_;
    // Holds the update-notification observer; viewDidLoad resets it before adding a new one.
    std::shared_ptr<platform::ObserverToken> updateObserver_;
    // Keeps the fetch started by fetchFromService.
    HttpUtils::Handle fetchRequest_;
    // True from entering multi-select until leaveEditMode; while it is set, taps no longer play.
    bool editing_ = false;
};
