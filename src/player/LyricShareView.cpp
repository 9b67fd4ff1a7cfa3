/*
 * Builds the lyric picker: a top bar with back and share buttons over a table of lines, for which
 * the view is data source and delegate. Beside the shared lines it keeps selectionArr_, one 0 or 1
 * per line, which setLines and clearSelection rebuild to the lines' length. A tap flips a row's
 * entry, share joins the ticked lines for the delegate, and back sends it nullopt.
 */
#include "player/LyricShareView.h"

#include "platform/foundation/Device.h"
#include "platform/ui/Image.h"
#include "player/LyricShareViewCell.h"

using platform::Color;
using platform::ControlEvent;
using platform::ControlState;
using platform::IndexPath;
using platform::Rect;

// Wiring needs shared_from_this, which a constructor cannot use, so the table and buttons are
// attached here. The button actions hold the view weakly, so the view's own subviews never keep it
// alive.
void LyricShareView::didConstruct() {
    auto shared = std::static_pointer_cast<LyricShareView>(shared_from_this());
    addSubview(bar_);
    bar_->addSubview(backButton_);
    bar_->addSubview(shareButton_);
    addSubview(lyricTb_);
    lyricTb_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(shared));
    lyricTb_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(shared));
    std::weak_ptr<LyricShareView> weak = shared;
    backButton_->addAction(ControlEvent::TouchUpInside, [weak](auto&&...) {
        if (auto self = weak.lock()) self->onBack();
    });
    shareButton_->addAction(ControlEvent::TouchUpInside, [weak](auto&&...) {
        if (auto self = weak.lock()) self->onShare();
    });
}

LyricShareView::LyricShareView(platform::ConstructionKey, Rect frame) : View(frame) {
    setBackgroundColor(Color::black());
    // Only the system-7 layout is built: the status bar sits over the bar.
    bar_ = std::make_shared<View>(Rect(0, 0, 320, 64));
    bar_->setBackgroundColor(Color::black());

    backButton_ = std::make_shared<platform::Button>(Rect(0, 20, 50, 44));
    auto back = platform::Image::named("single_lyric_return@2x", {50, 44});
    backButton_->setImage(back, ControlState::Normal);
    backButton_->setImage(back, ControlState::Highlighted);

    shareButton_ = std::make_shared<platform::Button>(Rect(210, 30, 80, 24));
    shareButton_->setBackgroundColor(Color::black());
    shareButton_->setBorderColor(Color::white());
    shareButton_->setBorderWidth(1);
    shareButton_->setCornerRadius(2);
    shareButton_->setClipsToBounds(true);
    shareButton_->setTitle(kShareTitle, ControlState::Normal);
    shareButton_->setTitle(kShareTitle, ControlState::Highlighted);
    shareButton_->titleLabel()->setFont(platform::Font::boldSystem(14));
    shareButton_->setTitleColor(Color::white(), ControlState::Normal);
    shareButton_->setTitleColor(Color::gray(0.5), ControlState::Highlighted);

    // The table starts at y 70 and leaves 70 points below it: on a screen 568 tall it is 428 tall
    // and ends at 498.
    lyricTb_ = std::make_shared<platform::TableView>(Rect(0, 70, 320, platform::Device::screenHeight() - 140));
    lyricTb_->setBackgroundColor(Color::clear());
    lyricTb_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    lyricTb_->setShowsVerticalScrollIndicator(false);
    lyricTb_->setShowsHorizontalScrollIndicator(false);
}

void LyricShareView::setLyricArray(std::vector<LyricLine> lines) {
    setLines(std::make_shared<const std::vector<LyricLine>>(std::move(lines)));
}

// New lines drop all ticks: three lines give selectionArr_ {0, 0, 0}. This keeps it as long as the
// lines, which onShare and cellForRow index by.
void LyricShareView::setLines(std::shared_ptr<const std::vector<LyricLine>> lines) {
    lines_ = std::move(lines);
    selectionArr_.assign(this->lines().size(), 0);
    lyricTb_->reloadData();
}

const std::vector<LyricLine>& LyricShareView::lines() const {
    static const std::vector<LyricLine> none;
    return lines_ ? *lines_ : none;
}

void LyricShareView::clearSelection() {
    selectionArr_.assign(lines().size(), 0);
    lyricTb_->reloadData();
}

void LyricShareView::didMoveToSuperview() {
    // Taken away: the next opening starts with nothing chosen.
    if (!superview()) clearSelection();
}

int LyricShareView::numberOfRows(platform::TableView&, int) { return int(lines().size()); }

std::shared_ptr<platform::TableViewCell> LyricShareView::cellForRow(platform::TableView& table, IndexPath path) {
    auto cell = std::dynamic_pointer_cast<LyricShareViewCell>(table.dequeueReusableCell(LyricShareViewCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<LyricShareViewCell>();
    size_t row = size_t(path.row);
    // The tick is set from selectionArr_ on every call, so a reused cell never shows another row's
    // choice.
    if (row < lines().size()) {
        cell->setLyricText(lines()[row].lrc());
        cell->setFocus(selectionArr_[row] == 1);
    }
    return cell;
}

void LyricShareView::didSelectRow(platform::TableView& table, IndexPath path) {
    size_t row = size_t(path.row);
    if (row >= selectionArr_.size()) return;
    // Flips the entry between 0 and 1 and refocuses the visible cell rather than reloading the
    // table. The row is deselected at once, so only selectionArr_ records the choice.
    selectionArr_[row] = selectionArr_[row] ? 0 : 1;
    if (auto cell = std::dynamic_pointer_cast<LyricShareViewCell>(table.cellForRow(path)))
        cell->setFocus(selectionArr_[row] == 1);
    table.deselectRow(path, false);
}

void LyricShareView::onBack() {
    if (auto d = delegate()) d->shareLyricWithString(std::nullopt);
}

// Joins the ticked lines in list order, each followed by a comma: ticks on rows 0 and 2 of "a",
// "b", "c" give "a,c,". With nothing ticked, the delegate gets an empty string, unlike back, which
// sends nullopt.
void LyricShareView::onShare() {
    std::string text;
    const auto& lyricArr = lines();
    for (size_t i = 0; i < lyricArr.size(); ++i)
        if (selectionArr_[i]) text += lyricArr[i].lrc() + ",";
    if (auto d = delegate()) d->shareLyricWithString(text);
}
