// The profile editor's music styles: the list of chosen tags with their
// remove buttons, and the panel that slides in to pick them from the
// service's list.
#include "account/AccountScreenSupport.h"
#include "account/AddUserMsgViewController.h"
#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "common/UnreadableAnswer.h"
#include "platform/ui/Font.h"
#include "records/JsonUtils.h"

using accountscreens::localized;
using platform::Rect;

namespace {

// One chosen tag: a remove button and the tag's name.
struct TagRowCell : platform::TableViewCell {
    // The identifier ties dequeued cells to this type, so cellForRow can cast them back and reach
    // remove and name.
    static constexpr const char* kIdentifier = "tag_cell";
    TagRowCell() : platform::TableViewCell(Style::Default, kIdentifier) {}
    std::shared_ptr<platform::Button> remove;
    std::shared_ptr<platform::Label> name;
};

}  // namespace

// row comes from the remove button's tag, set in cellForRow; a tag outside the list is ignored
// instead of erasing out of range.
void AddUserMsgViewController::tableDelBtnClick(int row) {
    if (row < 0 || row >= static_cast<int>(categoryArr_.size())) return;
    categoryArr_.erase(categoryArr_.begin() + row);
    table_->reloadData();
}

void AddUserMsgViewController::onCategoryPickCompleted(const std::vector<std::shared_ptr<TagItem>>& picks) {
    // The panel's picks replace the whole list rather than being merged, and then the panel slides
    // away.
    categoryArr_ = picks;
    table_->reloadData();
    coverViewTap();
}

void AddUserMsgViewController::addCategoryBtnClick() {
    // The flag blocks a second tap while the list request is running; both callbacks clear it
    // before doing anything else.
    if (addingCategary_) return;
    addingCategary_ = true;
    std::weak_ptr<AddUserMsgViewController> weak = self();
    HttpUtils::doPost(
        AppSettings::webApiUrl(kTagListPath), {},
        [weak](const std::string& bytes) {
            auto editor = weak.lock();
            if (!editor) return;
            editor->addingCategary_ = false;
            // An empty body counts as a failed fetch and opens no panel.
            if (bytes.empty()) {
                editor->showText(localized("label_failed_get_list"));
                return;
            }
            auto tags = JsonUtils::getTagArrayFromData(bytes);
            // A body that gives no tags but is not judged unreadable still opens the panel, with
            // an empty list.
            if (!tags && UnreadableAnswer::isUnreadable(bytes)) {
                // No panel of no styles: the user's styles stay as they are.
                editor->showText(UnreadableAnswer::text());
                return;
            }
            editor->showCategoryPanel(tags ? *tags : std::vector<std::shared_ptr<TagItem>>{});
        },
        [weak](const platform::Error& error) {
            auto editor = weak.lock();
            if (!editor) return;
            editor->addingCategary_ = false;
            editor->showText(error.localizedDescription);
        });
}

void AddUserMsgViewController::showCategoryPanel(std::vector<std::shared_ptr<TagItem>> all) {
    nickname_->resignFirstResponder();
    signature_->resignFirstResponder();
    auto holder = coverHolder();
    const Rect bounds = holder->bounds();
    std::weak_ptr<AddUserMsgViewController> weak = self();
    ensureCover();
    // The panel is built once and then reused; each opening hands it the current picks and the
    // fresh full list.
    if (!categoryView_) {
        categoryView_ = platform::construct<MusicCategoryView>(
            Rect(bounds.width(), 0, MusicCategoryView::kWidth, bounds.height()));
        categoryView_->setDelegate(std::weak_ptr<MusicCategoryDelegate>(self()));
    }
    categoryView_->set_categoryArr(categoryArr_);
    categoryView_->setTotalArr(std::move(all));
    coverView_->setAlpha(0);
    holder->addSubview(coverView_);
    // Removing and re-adding it puts the panel above the cover just added. It starts at the
    // holder's right edge; with a holder 320 wide it slides from x 320 to 320 - kWidth.
    categoryView_->removeFromSuperview();
    Rect panel = categoryView_->frame();
    categoryView_->setFrame(Rect(bounds.width(), panel.minY(), panel.width(), panel.height()));
    holder->addSubview(categoryView_);
    platform::View::animate(kSlideSeconds, [weak, bounds] {
        auto editor = weak.lock();
        if (!editor) return;
        editor->coverView_->setAlpha(0.3);
        Rect frame = editor->categoryView_->frame();
        editor->categoryView_->setFrame(
            Rect(bounds.width() - MusicCategoryView::kWidth, frame.minY(), frame.width(), frame.height()));
    });
}

void AddUserMsgViewController::coverViewTap() {
    // Nothing to close until the panel has been shown at least once.
    if (!categoryView_ || !coverView_) return;
    std::weak_ptr<AddUserMsgViewController> weak = self();
    platform::View::animate(
        kSlideSeconds,
        [weak] {
            auto editor = weak.lock();
            if (!editor) return;
            editor->coverView_->setAlpha(0);
            Rect frame = editor->categoryView_->frame();
            // The panel slides back to the right edge of its holder; with no superview it falls
            // back to x 320.
            const double right = editor->categoryView_->superview() ? editor->categoryView_->superview()->bounds().width() : 320;
            editor->categoryView_->setFrame(Rect(right, frame.minY(), frame.width(), frame.height()));
        },
        [weak](bool) {
            auto editor = weak.lock();
            if (!editor) return;
            editor->coverView_->removeFromSuperview();
            // The cover is removed only after the slide ends; the panel stays in the holder off
            // screen, and showCategoryPanel re-adds it.
            editor->categoryView_->clearLoaded();
        });
}

std::shared_ptr<platform::TableViewCell> AddUserMsgViewController::cellForRow(platform::TableView& table,
                                                                            platform::IndexPath path) {
    // A cell of another type, or no cell at all, casts to null and a new cell is built.
    auto cell = std::dynamic_pointer_cast<TagRowCell>(table.dequeueReusableCell(TagRowCell::kIdentifier));
    if (!cell) {
        cell = std::make_shared<TagRowCell>();
        cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
        cell->remove = std::make_shared<platform::Button>(Rect(0, 6, 35, 35));
        cell->remove->setImage(platform::Image::named("user_pick1@2x", {35, 35}));
        cell->remove->setImage(platform::Image::named("user_pick2@2x", {35, 35}), platform::ControlState::Highlighted);
        std::weak_ptr<AddUserMsgViewController> weak = self();
        cell->remove->addAction(platform::ControlEvent::TouchUpInside,
                                [weak](const std::shared_ptr<platform::Control>& sender) {
                                    if (auto editor = weak.lock()) editor->tableDelBtnClick(sender->tag());
                                });
        cell->contentView()->addSubview(cell->remove);
        cell->name = std::make_shared<platform::Label>(Rect(45, 0, 240, 47));
        cell->name->setFont(platform::Font::boldSystem(14));
        cell->name->setTextColor(platform::Color::black());
        cell->contentView()->addSubview(cell->name);
    }
    // The tag is reset on each reuse, so a recycled button removes the row it now shows.
    cell->remove->setTag(path.row);
    // at throws for a row past the list; a tag with no name shows empty text.
    cell->name->setText(categoryArr_.at(std::size_t(path.row))->tagName.value_or(""));
    return cell;
}
