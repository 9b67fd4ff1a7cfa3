/*
 * Declares the downloads screen as the single data source and delegate of both its tables, the
 * delegate of its alerts and delete menus, and a listener of the download manager. Callbacks tell
 * the two tables apart by address and the two alerts by tag. Each list comes from
 * VelmoDownloadManager::sharedInstance() at the moment of the call, so row indexes are positions
 * in the manager's current vectors.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "common/VLDeleteButton.h"
#include "common/VLDeleteMenu.h"
#include "services/VelmoDownloadDelegate.h"
#include "services/VelmoDownloadManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "kit/BaseViewController.h"

class TrackList;

// The downloads screen: the manager's finished downloads on page 0 and its
// unfinished ones on page 1 (with start-all and pause-all), switched by a
// segmented control in the bar. It keeps no list of its own.
class DownloadViewController : public BaseViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate,
                               public platform::AlertViewDelegate,
                               public VLDeleteMenuDelegate,
                               public VelmoDownloadDelegate {
public:
    // Page name passed to the analytics begin and end calls as the screen appears and disappears.
    static constexpr const char* kPageName = "downloadPage";
    // These tags let clickedButtonAtIndex tell which confirmation was answered.
    static constexpr int kDeleteAlertTag = 1;
    static constexpr int kReDownloadAlertTag = 2;

    // Makes the screen and pushes it through the navigation singleton.
    static std::shared_ptr<DownloadViewController> goToDownloads();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // VelmoDownloadDelegate: the manager sends onChanged and onProgress.
    void onChanged(const std::optional<platform::Error>& error) override;
    void onProgress(const std::shared_ptr<DBDownloadItem>& item) override;
    // Start, resume, pause, waiting and error change only the unfinished page's rows.
    void onStart(const std::shared_ptr<DBDownloadItem>&) override { reloadDownloading(); }
    void onResume(const std::shared_ptr<DBDownloadItem>&) override { reloadDownloading(); }
    void onPause(const std::shared_ptr<DBDownloadItem>&) override { reloadDownloading(); }
    void onWaiting(const std::shared_ptr<DBDownloadItem>&) override { reloadDownloading(); }
    void onError(const std::shared_ptr<DBDownloadItem>&, const platform::Error&) override { reloadDownloading(); }
    // Removal and completion can change both lists, so both tables reload.
    void onRemove(const std::shared_ptr<DBDownloadItem>&) override { reloadBoth(); }
    void onEnd(const std::shared_ptr<DBDownloadItem>&) override { reloadBoth(); }

    // Delete-menu callbacks act on whichever page the segmented control shows.
    void onDeleteButtonClicked(VLDeleteMenu& menu) override;
    void onSelectAllButtonClicked(VLDeleteMenu& menu) override;
    void onDeselectAllButtonClicked(VLDeleteMenu& menu) override;
    void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

    // Both tables share these callbacks and route by isDownloadedTable.
    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    // Every row is 52 high.
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 52; }
    // Every row allows swipe-to-delete.
    bool canEditRow(platform::TableView&, platform::IndexPath) override { return true; }
    void commitEditingStyle(platform::TableView& table, platform::TableViewCell::EditingStyle style,
                            platform::IndexPath path) override;
    void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

    // Control actions, reached through the weak captures set in loadView and cellForRow.
    void segmentedAction();
    void onEditButtonClicked();
    void onDownloadingStartAllClicked();
    void onDownloadingPauseAllClicked();
    void onCheckButtonClicked(bool downloadedPage, int row);
    // The finished entries with files, as a track list starting at the given row.
    std::shared_ptr<TrackList> buildTrackList(int row) const;

    bool isEditMode() const { return editing_; }
    int page() const;
    const std::shared_ptr<platform::SegmentedControl>& segmentedControl() const { return segmentedControl_; }
    const std::shared_ptr<platform::Button>& editButton() const { return editButton_; }
    const std::shared_ptr<platform::TableView>& downloadedTableView() const { return downloadedTableView_; }
    const std::shared_ptr<platform::TableView>& downloadingTableView() const { return downloadingTableView_; }
    const std::shared_ptr<VLDeleteMenu>& downloadedMenu() const { return downloadedMenu_; }
    const std::shared_ptr<VLDeleteMenu>& downloadingMenu() const { return downloadingMenu_; }
    const std::shared_ptr<VLDeleteButton>& startAllButton() const { return downloadingStartAll_; }
    const std::shared_ptr<VLDeleteButton>& pauseAllButton() const { return downloadingPauseAll_; }
    const std::shared_ptr<platform::AlertView>& shownAlert() const { return alert_; }

private:
    // The shared manager is fetched on each use, not stored.
    std::shared_ptr<VelmoDownloadManager> manager() const { return VelmoDownloadManager::sharedInstance(); }
    const std::vector<VelmoDownloadManager::Entry>& listOf(bool downloadedPage) const;
    // Compares addresses; any table other than the finished one counts as the unfinished one.
    bool isDownloadedTable(const platform::TableView& table) const { return &table == downloadedTableView_.get(); }
    void refreshTitles();
    void refreshNavButtons();
    void refreshDeleteCount();
    void reloadDownloading();
    void reloadBoth();
    void showAlert(const std::string& titleKey, int tag);

    std::shared_ptr<platform::SegmentedControl> segmentedControl_;
    std::shared_ptr<platform::Button> editButton_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::TableView> downloadedTableView_;
    std::shared_ptr<platform::TableView> downloadingTableView_;
    std::shared_ptr<VLDeleteButton> downloadingStartAll_;
    std::shared_ptr<VLDeleteButton> downloadingPauseAll_;
    std::shared_ptr<VLDeleteMenu> downloadedMenu_;
    std::shared_ptr<VLDeleteMenu> downloadingMenu_;
    // Held from the tap until the alert is answered. OK clears it, and Cancel leaves it until the
    // next tap replaces it.
    std::shared_ptr<DBDownloadItem> reDownloadItem_;
    // The most recently shown alert; the next one replaces it.
    std::shared_ptr<platform::AlertView> alert_;
    // True between entering and leaving edit mode; the cells' edit flag reads it.
    bool editing_ = false;
};
