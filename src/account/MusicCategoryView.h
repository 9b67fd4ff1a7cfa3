/*
 * Declares the tag picker view and the interface that receives its picks. The view serves as its
 * own table data source and delegate, with one row per tag of the total list.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "records/TagItem.h"

// Told when confirm is tapped, with the working picks, which may be empty.
class MusicCategoryDelegate {
public:
    virtual ~MusicCategoryDelegate() = default;
    virtual void onCategoryPickCompleted(const std::vector<std::shared_ptr<TagItem>>& picks) = 0;
};

// The style picker that slides in from the right: the whole tag list with
// the picks marked (at most six), their count, and a confirm button.
class MusicCategoryView : public platform::View,
                          public platform::TableViewDataSource,
                          public platform::TableViewDelegate {
public:
    // Width used for the bar, table, strip and every row inside the view.
    static constexpr double kWidth = 230;
    static constexpr std::size_t kMaxPicks = 6;

    MusicCategoryView(platform::ConstructionKey, platform::Rect frame);

    // Read only by loadData, so a new list shows at the next load.
    void set_categoryArr(std::vector<std::shared_ptr<TagItem>> tags) { categoryArr_ = std::move(tags); }
    void setTotalArr(std::vector<std::shared_ptr<TagItem>> tags) { totalArr_ = std::move(tags); }
    void setDelegate(std::weak_ptr<MusicCategoryDelegate> d) { delegate_ = std::move(d); }

    void loadData();
    void refreshNumberLabel();
    void commitCategoryPick();
    void tableDelBtnClick(int row);
    // Each display loads the picks once; leaving only forgets that.
    void didMoveToSuperview() override;
    // The next move into a superview reloads picks from categoryArr_, dropping edits that were
    // never confirmed.
    void clearLoaded() { loaded_ = false; }

    const std::vector<std::shared_ptr<TagItem>>& picks() const { return tempArr_; }
    const std::shared_ptr<platform::Label>& numberLabel() const { return number_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    const std::shared_ptr<platform::Button>& confirmButton() const { return confirm_; }

    int numberOfRows(platform::TableView&, int) override { return static_cast<int>(totalArr_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    void didSelectRow(platform::TableView&, platform::IndexPath) override;

private:
    void didConstruct() override;
    bool isPicked(const TagItem& tag) const;

    std::vector<std::shared_ptr<TagItem>> categoryArr_;
    // The table's rows, in order; row numbers index it directly.
    std::vector<std::shared_ptr<TagItem>> totalArr_;
    // Working picks; taps keep them at kMaxPicks, but loadData copies categoryArr_ whatever its
    // size.
    std::vector<std::shared_ptr<TagItem>> tempArr_;
    bool loaded_ = false;
    std::weak_ptr<MusicCategoryDelegate> delegate_;
    std::shared_ptr<platform::Label> number_;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<platform::Button> confirm_;
};
