#pragma once

#include <cstdint>

#include <memory>
#include <vector>

#include "common/VLDeleteMenu.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "records/DBMsgItem.h"
#include "records/DBNoticeItem.h"
#include "kit/BaseViewController.h"
#include "kit/TabShellDelegates.h"

// The messages tab: the fetched notices and the letter conversations on two
// pages switched in the bar. Taps open what a notice points to or the
// conversation; rows are deleted one by one by swipe or several at once in
// an edit mode during which the tab bar is hidden. Deleting is local only.
class VLMsgCenterViewController : public BaseViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public VLDeleteMenuDelegate {
public:
    static constexpr const char* kPageName = "messagePage";
    static constexpr const char* kOneTaskPath = "apptest/v2.php/sns/ask/get_one_ask";
    static constexpr const char* kOneFeedPath = "apptest/v2.php/sns/feed/get_one_feed";

    // The login gate shows once per run; tests start a fresh run.
    static void resetLoginOfferForTesting();

    void setDelegate(std::weak_ptr<MsgCenterViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<MsgCenterViewDelegate> delegate() const { return delegate_.lock(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void msgDeleteBtnClick();
    void segmentedAction();
    void onMsgUpdate();
    // The poller's first round for the user has ended: a notice page still
    // waiting for it shows what came.
    void onNoticesSettled();
    // Someone signed in (or his facts changed): the lists are read again.
    void onUserChanged();
    void notifyTableViewCheckBtnClick(int row);
    void letterTableViewCheckBtnClick(int row);
    // Opens what a notice is about: a person's page, or a task or feed
    // fetched from the service.
    void openNotice(const DBNoticeItem& notice);

    bool isEditMode() const { return editMode_; }
    int currentPage() const;
    const std::vector<std::shared_ptr<DBNoticeItem>>& notifyArr() const { return notifyArr_; }
    const std::vector<std::shared_ptr<DBMsgItem>>& letterArr() const { return letterArr_; }
    const std::shared_ptr<platform::TableView>& notifyTableView() const { return notifyTableView_; }
    const std::shared_ptr<platform::TableView>& letterTableView() const { return letterTableView_; }
    const std::shared_ptr<VLDeleteMenu>& notifyDeleteMenu() const { return notifyDeleteMenu_; }
    const std::shared_ptr<VLDeleteMenu>& letterDeleteMenu() const { return letterDeleteMenu_; }
    const std::shared_ptr<platform::ScrollView>& contentSv() const { return contentSv_; }
    const std::shared_ptr<platform::Button>& editButton() const { return editButton_; }
    const std::shared_ptr<platform::SegmentedControl>& segmentedControl() const { return segmentedControl_; }

    // --- tables -------------------------------------------------------------------
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override;
    void didSelectRow(platform::TableView&, platform::IndexPath) override;
    bool canEditRow(platform::TableView&, platform::IndexPath) override { return true; }
    void commitEditingStyle(platform::TableView&, platform::TableViewCell::EditingStyle, platform::IndexPath) override;

    // --- delete bar ---------------------------------------------------------------
    void onDeleteButtonClicked(VLDeleteMenu& menu) override;
    void onSelectAllButtonClicked(VLDeleteMenu& menu) override;
    void onDeselectAllButtonClicked(VLDeleteMenu& menu) override;

private:
    std::shared_ptr<VLMsgCenterViewController> self();
    void loadLists();
    void reloadCurrentList();
    void refreshDeleteCount();
    void refreshNavButtons();
    void leaveEditMode();
    void markAll(bool marked);
    void showText(const std::string& text);
    const std::shared_ptr<platform::TableView>& currentTable() const;
    const std::shared_ptr<VLDeleteMenu>& currentMenu() const;
    platform::Rect pageFrame(int page) const;

    std::vector<std::shared_ptr<DBNoticeItem>> notifyArr_;
    std::vector<std::shared_ptr<DBMsgItem>> letterArr_;
    std::shared_ptr<platform::TableView> notifyTableView_;
    std::shared_ptr<platform::TableView> letterTableView_;
    std::shared_ptr<VLDeleteMenu> notifyDeleteMenu_;
    std::shared_ptr<VLDeleteMenu> letterDeleteMenu_;
    std::shared_ptr<platform::ScrollView> contentSv_;
    std::shared_ptr<platform::Button> editButton_;
    std::shared_ptr<platform::SegmentedControl> segmentedControl_;
    std::weak_ptr<MsgCenterViewDelegate> delegate_;
    std::shared_ptr<platform::ObserverToken> msgObserver_;
    std::shared_ptr<platform::ObserverToken> noticesSettledObserver_;
    std::shared_ptr<platform::ObserverToken> userObserver_;
    bool editMode_ = false;
    // Count the reads of each list, so a read from the background that ends
    // after a newer one (a poll's letters, the notices the poller's round
    // settled) keeps what it read to itself.
    std::uint64_t lettersRead_ = 0;
    std::uint64_t noticesRead_ = 0;
};
