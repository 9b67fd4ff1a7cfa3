/*
 * Builds and drives the tag picker. Construction lays out a count bar on top, the tag table and a
 * confirm strip, and links the table and buttons back to the view only through weak pointers. The
 * first move into a superview after construction or clearLoaded copies the given categories into
 * the working picks. After that, a row tap adds a pick and a row's mark button removes it, and
 * each change reloads the table and rewrites the count. Confirm hands the working picks to the
 * delegate.
 */
#include "account/MusicCategoryView.h"

#include <algorithm>

#include "account/AccountScreenSupport.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Font.h"
#include "kit/ShellColors.h"

using platform::Rect;

namespace {

// Tags are the same when both id and name are there and equal.
bool sameTag(const TagItem& a, const TagItem& b) {
    // The address test lets a tag lacking an id or name still match itself, such as the very
    // object from totalArr_ that was pushed into the picks; two separate copies lacking either
    // never match.
    return &a == &b || (a.tagID && a.tagName && b.tagID && b.tagName && *a.tagID == *b.tagID && *a.tagName == *b.tagName);
}

// One reusable row: name shows the tag, and mark is the remove button, visible only on picked
// rows.
struct CategoryCell : platform::TableViewCell {
    static constexpr const char* kIdentifier = "category_cell";
    CategoryCell() : platform::TableViewCell(Style::Default, kIdentifier) {}
    std::shared_ptr<platform::Label> name;
    std::shared_ptr<platform::Button> mark;
};

}  // namespace

MusicCategoryView::MusicCategoryView(platform::ConstructionKey, Rect frame) : platform::View(frame) {}

void MusicCategoryView::didConstruct() {
    setBackgroundColor(platform::Color::white());
    auto bar = std::make_shared<platform::View>(Rect(0, 0, kWidth, 64));
    bar->setBackgroundColor(platform::Color::gray(0.93));
    number_ = std::make_shared<platform::Label>(Rect(0, 20, kWidth, 44), "0");
    number_->setFont(platform::Font::boldSystem(18));
    number_->setTextColor(platform::Color::black());
    number_->setTextAlignment(platform::TextAlignment::Center);
    bar->addSubview(number_);
    addSubview(bar);
    // The strip's place follows the screen: 514 on the taller screen, 426 otherwise.
    const double stripTop = platform::Device::screenHeight() >= 568 ? 514 : 426;
    // The table fills the gap between the bar and the strip: from 64 to 514 gives a height of 450
    // on the taller screen, or 362 otherwise.
    table_ = std::make_shared<platform::TableView>(Rect(0, 64, kWidth, stripTop - 64));
    table_->setRowHeight(44);
    table_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    // The table gets the view only as a weak data source and delegate.
    auto self = std::static_pointer_cast<MusicCategoryView>(shared_from_this());
    table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    addSubview(table_);
    auto strip = std::make_shared<platform::View>(Rect(0, stripTop, kWidth, 54));
    strip->setBackgroundColor(platform::Color::white());
    confirm_ = std::make_shared<platform::Button>(Rect(15, 9, 200, 36));
    confirm_->setTitle(accountscreens::localized("btn_complete"));
    confirm_->setTitleColor(platform::Color::white());
    confirm_->titleLabel()->setFont(platform::Font::boldSystem(15));
    confirm_->setBackgroundColor(rgb(230, 60, 60));
    confirm_->setBackgroundImage(platform::Image::named("login_login1@2x", {200, 36}));
    confirm_->setBackgroundImage(platform::Image::named("login_login2@2x", {200, 36}), platform::ControlState::Highlighted);
    confirm_->setCornerRadius(3);
    // The action holds the view weakly and does nothing once the view is gone.
    std::weak_ptr<MusicCategoryView> weak = self;
    confirm_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto view = weak.lock()) view->commitCategoryPick();
    });
    strip->addSubview(confirm_);
    addSubview(strip);
}

void MusicCategoryView::didMoveToSuperview() {
    // A removal, which leaves no superview, keeps the picks as they are; a move in reloads only
    // while loaded_ is unset.
    if (superview() && !loaded_) loadData();
}

void MusicCategoryView::loadData() {
    loaded_ = true;
    // Picks start as a copy of the list from set_categoryArr that shares its tag objects, so edits
    // to tempArr_ leave categoryArr_ unchanged.
    tempArr_ = categoryArr_;
    refreshNumberLabel();
    table_->reloadData();
}

void MusicCategoryView::refreshNumberLabel() { number_->setText(std::to_string(tempArr_.size())); }

void MusicCategoryView::commitCategoryPick() {
    // With the delegate gone nothing happens and the picks stay, so a later confirm sends them
    // again.
    if (auto delegate = delegate_.lock()) delegate->onCategoryPickCompleted(tempArr_);
}

bool MusicCategoryView::isPicked(const TagItem& tag) const {
    return std::any_of(tempArr_.begin(), tempArr_.end(), [&](const auto& pick) { return sameTag(*pick, tag); });
}

void MusicCategoryView::tableDelBtnClick(int row) {
    // The row comes from the button's tag, set in cellForRow; a row outside totalArr_ is ignored.
    if (row < 0 || row >= static_cast<int>(totalArr_.size())) return;
    const auto& tag = *totalArr_[std::size_t(row)];
    // Every pick equal to the row's tag is removed, so duplicates go together.
    tempArr_.erase(std::remove_if(tempArr_.begin(), tempArr_.end(), [&](const auto& pick) { return sameTag(*pick, tag); }),
                   tempArr_.end());
    table_->reloadData();
    refreshNumberLabel();
}

void MusicCategoryView::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, false);
    if (path.row < 0 || path.row >= static_cast<int>(totalArr_.size())) return;
    const auto& tag = totalArr_[std::size_t(path.row)];
    // A tap only adds: a picked row, or any row once six are picked, is left alone. With 6 picks,
    // for example, a seventh tap changes nothing.
    if (isPicked(*tag) || tempArr_.size() >= kMaxPicks) return;
    tempArr_.push_back(tag);
    table_->reloadData();
    refreshNumberLabel();
}

std::shared_ptr<platform::TableViewCell> MusicCategoryView::cellForRow(platform::TableView& table, platform::IndexPath path) {
    // Only a newly made cell gets its subviews and the mark's action, so the action reads its row
    // from the button's tag instead of capturing one.
    auto cell = std::dynamic_pointer_cast<CategoryCell>(table.dequeueReusableCell(CategoryCell::kIdentifier));
    if (!cell) {
        cell = std::make_shared<CategoryCell>();
        auto line = std::make_shared<platform::View>(Rect(0, 0, kWidth, 0.5));
        line->setBackgroundColor(platform::Color::gray(0.85));
        cell->contentView()->addSubview(line);
        cell->name = std::make_shared<platform::Label>(Rect(15, 0, 160, 44));
        cell->name->setFont(platform::Font::system(14));
        cell->name->setTextColor(platform::Color::black());
        cell->contentView()->addSubview(cell->name);
        cell->mark = std::make_shared<platform::Button>(Rect(185, 4, 36, 36));
        cell->mark->setImage(platform::Image::named("user_pick1@2x", {36, 36}));
        cell->mark->setImage(platform::Image::named("user_pick2@2x", {36, 36}), platform::ControlState::Highlighted);
        std::weak_ptr<MusicCategoryView> weak = std::static_pointer_cast<MusicCategoryView>(shared_from_this());
        cell->mark->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>& sender) {
            if (auto view = weak.lock()) view->tableDelBtnClick(sender->tag());
        });
        cell->contentView()->addSubview(cell->mark);
    }
    // at() throws for a row past totalArr_; numberOfRows keeps the table within it.
    const auto& tag = totalArr_.at(std::size_t(path.row));
    const bool picked = isPicked(*tag);
    cell->name->setText(tag->tagName.value_or(""));
    // Rewritten on each reuse, so the single action set at creation removes the row now shown.
    cell->mark->setTag(path.row);
    // Picked rows show the mark and no selection, since a tap on them changes nothing; unpicked
    // rows hide it and select in gray.
    cell->mark->setHidden(!picked);
    cell->setSelectionStyle(picked ? platform::TableViewCell::SelectionStyle::None
                                   : platform::TableViewCell::SelectionStyle::Gray);
    return cell;
}
