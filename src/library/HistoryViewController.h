#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/VLDeleteMenu.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "recognition/RecorderDelegate.h"
#include "services/HistoryViewDelegate.h"
#include "storage/DBHistory2Item.h"
#include "storage/HistoryListRead.h"

// The recognition history: manual recognitions and automatic ones side by
// side under a two-segment control. Opens a stored answer through its
// delegate, recognises a stored recording again, and deletes entries (the
// deletions reach the service through the history synchronisation).
//
// Each list is read in steps (HistoryListRead, whose header holds the
// read's table against every operation): the screen shows it once the last
// step is read and sorted (one list's read at a time, the second begun when
// the first ends), and a list whose read is on its way is not
// shown as empty. Leaving the screen stops both reads; a re-read replaces
// the one on its way; a removal made meanwhile is left out of what the read
// brings (and taken back when the store refused it); news of an automatic
// result while that list is read waits for the read, then fetches the rows
// past the highest id listed; rows ticked in edit mode meanwhile keep their
// ticks on the rows the read brings; a recording recognised again whose row
// changed leaves the shown list at once, until the read shows it again.
class HistoryViewController : public platform::ViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate,
                              public platform::AlertViewDelegate,
                              public RecorderDelegate,
                              public VLDeleteMenuDelegate {
public:
    static constexpr const char* kPageName = "historyPage";
    static constexpr const char* kAutoNewResultNotification = "kAutoRecorderNewResult";
    static constexpr const char* kUnrecognizedNewResultNotification = "kUnrecognizedRecorderNewResult";
    static constexpr double kTransitionSeconds = 0.4;

    // The home screen's opener: an unanimated push under a move-in-from-
    // the-bottom transition.
    static std::shared_ptr<HistoryViewController> goToHistory(bool showAutoFirst,
                                                              std::weak_ptr<HistoryViewDelegate> delegate);

    void setShowAutoFirst(bool show) { showAutoFirst_ = show; }
    bool showAutoFirst() const { return showAutoFirst_; }
    void setHistoryViewDelegate(std::weak_ptr<HistoryViewDelegate> d) { delegate_ = std::move(d); }

    ~HistoryViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfRows(platform::TableView& table, int) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 70; }
    bool canEditRow(platform::TableView&, platform::IndexPath) override { return true; }
    void commitEditingStyle(platform::TableView& table, platform::TableViewCell::EditingStyle style,
                            platform::IndexPath path) override;
    void didSelectRow(platform::TableView& table, platform::IndexPath path) override;
    void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

    void onError(const std::string&) override {}
    void onResult(const std::optional<std::string>& answer) override;
    void onSaveFile(const std::string&, bool) override {}

    void onDeleteButtonClicked(VLDeleteMenu& menu) override;
    void onSelectAllButtonClicked(VLDeleteMenu& menu) override;
    void onDeselectAllButtonClicked(VLDeleteMenu& menu) override;

    void onEditButtonClicked();
    void onSegmentChanged();
    void onCheckButtonClicked(bool automatic, int row);
    void clickBackButton();

    bool isEditMode() const { return editing_; }
    bool isLoading() const { return loading_; }
    // The read of a list on its way, or null (main thread).
    std::shared_ptr<HistoryListRead> readOf(bool automatic) const { return automatic ? autoRead_ : normalRead_; }
    bool isRecognizing() const { return recognizing_; }
    // True from a removal until its rows are marked in the background and
    // handed to the history synchronisation (whose requests may still run).
    bool isRemoving() const { return removalsUnderway_ > 0; }
    int shownList() const { return segmentedControl_ ? segmentedControl_->selectedSegmentIndex() : 0; }
    const std::vector<std::shared_ptr<DBHistory2Item>>& normalHistorys() const { return normalHistorys_; }
    const std::vector<std::shared_ptr<DBHistory2Item>>& autoHistorys() const { return autoHistorys_; }
    const std::shared_ptr<platform::SegmentedControl>& segmentedControl() const { return segmentedControl_; }
    const std::shared_ptr<platform::Button>& editButton() const { return editButton_; }
    std::shared_ptr<platform::TableView> table(bool automatic) const { return automatic ? autoTable_ : normalTable_; }
    std::shared_ptr<platform::View> emptyView(bool automatic) const { return automatic ? autoEmpty_ : normalEmpty_; }
    std::shared_ptr<VLDeleteMenu> deleteMenu(bool automatic) const { return automatic ? autoMenu_ : normalMenu_; }
    const std::shared_ptr<platform::ScrollView>& contentView() const { return content_; }
    const std::shared_ptr<platform::AlertView>& shownAlert() const { return alert_; }

private:
    using Rows = std::vector<std::shared_ptr<DBHistory2Item>>;
    Rows& rowsOf(bool automatic) { return automatic ? autoHistorys_ : normalHistorys_; }
    bool isAutoTable(const platform::TableView& table) const { return &table == autoTable_.get(); }
    void showRead(bool automatic, std::optional<Rows> read);
    static void letGoOnAWorker(Rows first, Rows second);
    void setEmptyViews();
    void refreshDeleteCount();
    void leaveEditMode();
    void readManualList();
    void startRead(bool automatic);
    bool isReading(bool automatic) const;
    void onNewAutoResults();
    void recognizeAgain(int row);
    void dropShownRow(const std::shared_ptr<DBHistory2Item>& item);
    // A row taken from a list and the place it had there.
    struct Placed {
        std::size_t index;
        std::shared_ptr<DBHistory2Item> item;
    };
    void removeInBackground(bool automatic, Rows removed, std::vector<Placed> taken);
    void putBack(bool automatic, const std::vector<Placed>& taken);
    std::optional<double> lastRunStart() const;

    bool showAutoFirst_ = false;
    std::weak_ptr<HistoryViewDelegate> delegate_;
    Rows normalHistorys_;
    Rows autoHistorys_;
    std::shared_ptr<platform::SegmentedControl> segmentedControl_;
    std::shared_ptr<platform::Button> editButton_;
    std::shared_ptr<platform::Button> backButton_;
    std::shared_ptr<platform::ScrollView> content_;
    std::shared_ptr<platform::TableView> normalTable_, autoTable_;
    std::shared_ptr<platform::View> normalEmpty_, autoEmpty_;
    std::shared_ptr<VLDeleteMenu> normalMenu_, autoMenu_;
    std::shared_ptr<platform::ActivityIndicator> indicator_;
    std::shared_ptr<platform::AlertView> alert_;
    std::shared_ptr<platform::Overlay> progress_;
    std::vector<std::shared_ptr<platform::ObserverToken>> observers_;
    std::shared_ptr<HistoryListRead> normalRead_, autoRead_;
    int curIndex_ = -1;
    // A list whose read was refused and that holds no row: not shown as empty.
    bool normalUnread_ = false, autoUnread_ = false;
    // News of automatic results came while that list's read was on its way.
    bool autoNewsWhileReading_ = false;
    bool editing_ = false;
    bool loading_ = false;
    bool recognizing_ = false;
    int removalsUnderway_ = 0;  // main thread only; the worker's end is posted back
};
