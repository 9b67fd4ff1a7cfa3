/*
 * Declares the message-box screen as a base view controller that is also its own table data source
 * and delegate, so the table's row count, cell, height and tap queries all come back to this
 * class. The stored items live in newses_, which numberOfRows reads directly. The select-all bar,
 * delete view, buttons and confirmation dialog are held as members and exposed read-only through
 * the accessors.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "kit/BaseViewController.h"
#include "storage/DBNewsItem.h"

// The message box: the stored service messages, newest first. Opening one
// marks it read and opens its page or the feedback reply; in edit mode
// chosen messages are deleted softly (kept in the table, never listed again).
class VLNewsViewController : public BaseViewController,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate {
public:
    static constexpr double kBarHeight = 50;
    static constexpr double kDeleteBarHeight = 44;
    static constexpr double kAnimationSeconds = 0.3;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void clickNewsDeleteButton();
    void clickNewsSelectAll();
    void clickNewsDeleteCancel();
    void clickNewsDeleteOK();
    void clickCellCheckButton(int row);

    // Returns a reference to the member list rather than a copy, so it reflects later changes and
    // stays valid only while the controller lives.
    const std::vector<std::shared_ptr<DBNewsItem>>& newses() const { return newses_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::View>& selectAllBar() const { return selectAllBar_; }
    const std::shared_ptr<platform::View>& selectAllLayer() const { return selectAllLayer_; }
    const std::shared_ptr<platform::View>& deleteView() const { return deleteView_; }
    const std::shared_ptr<platform::Button>& deleteButton() const { return deleteButton_; }
    bool isAllSelected() const { return isAllSelected_; }
    const std::shared_ptr<platform::AlertView>& confirmDialog() const { return dialog_; }

    // Ignores the section index and gives one row per stored item, with the size narrowed to int.
    int numberOfRows(platform::TableView&, int) override { return int(newses_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath path) override;
    // Every row is 60 high whatever its index path, so rows don't size themselves from content.
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 60.0; }
    void didSelectRow(platform::TableView&, platform::IndexPath path) override;

private:
    std::weak_ptr<VLNewsViewController> weakSelf();
    void addContentView();
    void addDeleteButton();
    void addSelectAllBar();
    void addDeleteView();
    void setEditMode(bool editing);
    void deleteChecked();

    std::shared_ptr<platform::TableView> tableView_;
    std::vector<std::shared_ptr<DBNewsItem>> newses_;
    std::shared_ptr<platform::View> selectAllBar_;
    std::shared_ptr<platform::Button> selectAllButton_;
    std::shared_ptr<platform::View> selectAllLayer_;
    // Starts false, so a fresh screen begins with nothing marked as all selected.
    bool isAllSelected_ = false;
    std::shared_ptr<platform::View> deleteView_;
    std::shared_ptr<platform::Button> deleteCancel_;
    std::shared_ptr<platform::Button> deleteOK_;
    std::shared_ptr<platform::Button> deleteButton_;
    std::shared_ptr<platform::AlertView> dialog_;
};
