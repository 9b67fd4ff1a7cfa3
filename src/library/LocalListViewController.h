#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "common/VLDeleteMenu.h"
#include "common/VLMoreMenu.h"
#include "library/PlacedSongs.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "share/VLShareMenu.h"
#include "share/VLShareMenuDelegate.h"
#include "library/SongMenuActions.h"
#include "kit/BaseViewController.h"
#include "storage/DBLocalItem.h"

class DownloadFailureNotice;
class TrackList;

// The local-music list over table "local": songs of the device's music
// library and downloaded files. Imports both into the table, plays the list,
// offers a more menu for downloaded songs, downloads a missing file again,
// and removes songs from the list.
//
// A removal in flight: the songs chosen in edit mode (select all, delete)
// leave the list at once and are removed from table "local" in one
// transaction handed to the database's queue, which the main thread does
// not wait for (all of them or none); its end puts them back on a refusal.
// The removal does nothing to files: a downloaded song's file is the
// download list's. While it waits on the queue:
//   program's end   the end runs what the queues hold: the rows are removed.
//   kill -9         one transaction: all of the rows are removed or none, and
//                   a start shows what is stored.
//   store refusing  nothing is removed; the rows go back to their places,
//                   unmarked, and the user hears it once.
//   tap again       a second removal (or a swipe of one row) is a write
//                   handed over after the first: each all or none by itself.
//   a re-read       (a scan's end, a download's change) reads behind the
//                   removal on the serial queue: what it finds is what is
//                   stored; rows put back after it are not listed twice.
//   leaving         the removal goes on; its end finds no screen to tell.
//   sign-out,       the list is the device's, not an account's: nothing.
//   sign-in
//   busy machine    the main thread waits for nothing; the rows are gone
//                   from the list at the tap.
class LocalListViewController : public BaseViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate,
                                public platform::AlertViewDelegate,
                                public VLMoreMenuDelegate,
                                public VLShareMenuDelegate,
                                public VLDeleteMenuDelegate {
public:
    static constexpr const char* kPageName = "local_music";
    static constexpr const char* kLocalChangedNotification = "kLocalChangedNotify";
    enum ScanState { kScanReady = 0, kScanImporting = 1, kScanStopped = 2, kScanFinished = 3 };

    static std::shared_ptr<LocalListViewController> goToLocalMusic();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfRows(platform::TableView&, int) override { return static_cast<int>(songs_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 55; }
    bool canEditRow(platform::TableView&, platform::IndexPath) override { return true; }
    void commitEditingStyle(platform::TableView& table, platform::TableViewCell::EditingStyle style,
                            platform::IndexPath path) override;
    void didSelectRow(platform::TableView& table, platform::IndexPath path) override;
    void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

    bool isDownloaded() override;
    bool isDownloadEnable() override { return true; }
    int getRepeatMode() override;
    void onMenuButtonClicked(unsigned type) override;

    void onShareSuccess() override;
    void onShareError() override;
    void onShareCancel() override {}
    void onShareToZorvek() override;

    void onDeleteButtonClicked(VLDeleteMenu& menu) override;
    void onSelectAllButtonClicked(VLDeleteMenu& menu) override;
    void onDeselectAllButtonClicked(VLDeleteMenu& menu) override;

    void onScanButtonClicked();
    void onPanelButtonClicked();
    void onMaskTapped();
    void onEditButtonClicked();
    void onMoreButtonClicked(int row);
    void onCheckButtonClicked(int row);
    std::shared_ptr<TrackList> buildTrackList(const std::vector<std::shared_ptr<DBLocalItem>>& items, int index) const;

    bool isEditMode() const { return editing_; }
    int scanState() const { return scanState_; }
    bool isPanelShown() const { return mask_ && !mask_->isHidden(); }
    bool isImporting() const { return importing_; }
    int scanCount() const { return scanCount_.load(); }
    const std::vector<std::shared_ptr<DBLocalItem>>& songs() const { return songs_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::Button>& scanButton() const { return scanButton_; }
    const std::shared_ptr<platform::Button>& editButton() const { return editButton_; }
    const std::shared_ptr<platform::Button>& panelButton() const { return panelButton_; }
    const std::shared_ptr<platform::Label>& countLabel() const { return countLabel_; }
    const std::shared_ptr<platform::Button>& maskButton() const { return mask_; }
    const std::shared_ptr<VLDeleteMenu>& deleteMenu() const { return deleteMenu_; }
    const std::shared_ptr<VLMoreMenu>& moreMenu() const { return moreMenu_; }
    const std::shared_ptr<platform::AlertView>& shownAlert() const { return alert_; }

private:
    void readSongs();
    void startImport();
    void setScanState(int state);
    void setCountLine(int count);
    void closePanel();
    void refreshDeleteCount();
    void leaveEditMode();
    void alert(const std::string& text);
    std::optional<MenuSong> currentSong() const;
    using Placed = PlacedSong<DBLocalItem>;
    void putBack(const std::vector<Placed>& taken);

    std::vector<std::shared_ptr<DBLocalItem>> songs_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<VLDeleteMenu> deleteMenu_;
    std::shared_ptr<VLMoreMenu> moreMenu_;
    SongMenuActions menuActions_;
    std::shared_ptr<platform::Button> scanButton_;
    std::shared_ptr<platform::Button> editButton_;
    std::shared_ptr<platform::Button> mask_;
    std::shared_ptr<platform::View> panel_;
    std::shared_ptr<platform::ImageView> spinner_;
    std::shared_ptr<platform::Label> countLabel_;
    std::shared_ptr<platform::Button> panelButton_;
    std::shared_ptr<platform::AlertView> alert_;
    std::shared_ptr<DBLocalItem> curItem_;
    std::shared_ptr<DownloadFailureNotice> downloadNotice_;
    std::shared_ptr<platform::ObserverToken> localObserver_;
    int scanState_ = kScanReady;
    std::atomic<int> scanCount_{0};
    // The running scan's stop: a cancel ends the scan's query at once (the
    // tag reader's file included) and the screen is the user's again; what
    // the scan stored before it stays. Main thread only; the scan's worker
    // holds its token.
    std::stop_source scanStop_;
    bool importing_ = false;
    bool editing_ = false;
};
