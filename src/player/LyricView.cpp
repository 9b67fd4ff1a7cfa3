#include "player/LyricView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Animation.h"
#include "platform/ui/Painter.h"
#include "player/LyricCell.h"

using platform::Color;
using platform::IndexPath;
using platform::Rect;

namespace {

constexpr const char* kShimmerKey = "shimmer";

// The lyric's table tells its owner when a finger goes down and comes up.
class LyricTable : public platform::TableView {
public:
    using TableView::TableView;
    std::function<void(bool down)> onTouch;
    void touchesBegan(const platform::Touch& touch) override {
        if (onTouch) onTouch(true);
        TableView::touchesBegan(touch);
    }
    void touchesEnded(const platform::Touch& touch) override {
        if (onTouch) onTouch(false);
        TableView::touchesEnded(touch);
    }
    void touchesCancelled(const platform::Touch& touch) override {
        if (onTouch) onTouch(false);
        TableView::touchesCancelled(touch);
    }
};

const platform::Font& lyricFont() {
    static const platform::Font font = platform::Font::system(14);
    return font;
}

// The width a row's text is drawn within, and so measured within: a row
// measured wider than its text is drawn takes fewer lines than it shows,
// and its text runs over the rows below.
constexpr double kTextWidth = 280;
// Room above and below a row's text.
constexpr double kRowPadding = 8;

// A row's height, in whole points: the rows below a measured one start on
// the pixel grid as the first one does, and so does the lit row's middle,
// where the lyric scrolls it to.
double rowHeightFor(const std::string& text, double tallest) {
    const double measured = platform::measureText(text, lyricFont(), kTextWidth, 0, tallest).height;
    return std::ceil(measured + kRowPadding - 1e-6);
}

}  // namespace

void LyricView::didConstruct() {
    auto shared = std::static_pointer_cast<LyricView>(shared_from_this());
    addSubview(tipLabel_);
    addSubview(lrcTb_);
    lrcTb_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(shared));
    lrcTb_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(shared));
    std::weak_ptr<LyricView> weak = shared;
    static_cast<LyricTable&>(*lrcTb_).onTouch = [weak](bool down) {
        if (auto self = weak.lock()) self->setDragging(down);
    };
}

LyricView::LyricView(platform::ConstructionKey, Rect frame) : View(frame) {
    setBackgroundColor(Color::black());
    tipLabel_ = std::make_shared<platform::Label>(Rect(100, 5, 120, 20));
    tipLabel_->setBackgroundColor(Color::clear());
    tipLabel_->setTextColor({1, 0, 0, 1});
    tipLabel_->setFont(platform::Font::system(13));
    tipLabel_->setTextAlignment(platform::TextAlignment::Center);
    tipLabel_->setText(kTip);

    lrcTb_ = std::make_shared<LyricTable>(Rect(10, 30, frame.size.width - 20, frame.size.height - 40));
    lrcTb_->setBackgroundColor(Color::clear());
    lrcTb_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    lrcTb_->setShowsVerticalScrollIndicator(false);
    lrcTb_->setShowsHorizontalScrollIndicator(false);
}

void LyricView::setLrcArray(std::vector<LyricLine> lines) {
    setLines(std::make_shared<const std::vector<LyricLine>>(std::move(lines)));
}

void LyricView::setLines(std::shared_ptr<const std::vector<LyricLine>> lines) {
    lines_ = std::move(lines);
    if (this->lines().size() <= 4) {
        tipHidden_ = true;  // for good
        tipLabel_->setHidden(true);
    }
    lrcTb_->reloadData();
}

const std::vector<LyricLine>& LyricView::lines() const {
    static const std::vector<LyricLine> none;
    return lines_ ? *lines_ : none;
}

double LyricView::tallestRowText() const { return std::max(lrcTb_->bounds().height(), 20.0); }

void LyricView::updateLyricWithTime(long seconds) {
    const auto& lrcArr = lines();
    if (isDragging_ || lrcArr.size() < 2) return;
    const long t = seconds * 100;
    // The lines are in time order: the first starting at or after t.
    auto first = std::lower_bound(lrcArr.begin(), lrcArr.end(), t,
                                  [](const LyricLine& line, long time) { return line.startTime < time; });
    const long found = first == lrcArr.end() ? -1 : long(first - lrcArr.begin());
    if (found <= 0 || found == section_) return;
    const long previous = section_;
    section_ = found;
    // Only the rows on screen change colour; a row scrolled in later is
    // coloured as it is made. The line lit before goes dark wherever it is:
    // the position may jump (a live estimate handing over to the player),
    // not only step forward.
    if (previous >= 0) colourRow(*lrcTb_, {0, int(previous)}, false);
    if (found - 1 != previous) colourRow(*lrcTb_, {0, int(found - 1)}, false);
    lrcTb_->scrollToRow({0, int(found)}, platform::TableView::ScrollPosition::Middle, true);
    colourRow(*lrcTb_, {0, int(found)}, true);
}

void LyricView::touchesBegan(const platform::Touch&) { isDragging_ = true; }
void LyricView::touchesEnded(const platform::Touch&) { isDragging_ = false; }
void LyricView::touchesCancelled(const platform::Touch&) { isDragging_ = false; }

void LyricView::didMoveToSuperview() {
    if (!superview()) {
        shimmering_ = false;
        tipLabel_->removeAllAnimations();
        return;
    }
    // The tip's shimmer: its light sweeps in and out while the view is shown.
    auto shimmer = platform::Animation::keyframe("opacity");
    shimmer->values = {1.0, 0.4, 1.0};
    shimmer->keyTimes = {0, 0.5, 1};
    shimmer->duration = 2;
    shimmer->repeatCount = platform::Animation::kForever;
    tipLabel_->addAnimation(shimmer, kShimmerKey);
    shimmering_ = true;
}

int LyricView::numberOfRows(platform::TableView&, int) { return lines().empty() ? 1 : int(lines().size()); }

std::optional<double> LyricView::heightForRow(platform::TableView&, IndexPath path) {
    ++rowsMeasured_;
    const auto& lrcArr = lines();
    if (lrcArr.empty() || size_t(path.row) >= lrcArr.size() || lrcArr[size_t(path.row)].lrc().empty()) return 8.0;
    return rowHeightFor(lrcArr[size_t(path.row)].lrc(), tallestRowText());
}

// One line of text: most lyric lines are one, and the table measures a row
// only as it comes near the screen.
std::optional<double> LyricView::estimatedHeightForRow(platform::TableView&, IndexPath) {
    ++rowsEstimated_;
    static const double oneLine = rowHeightFor("A", 0);
    return oneLine;
}

std::shared_ptr<platform::TableViewCell> LyricView::cellForRow(platform::TableView& table, IndexPath path) {
    auto cell = std::dynamic_pointer_cast<LyricCell>(table.dequeueReusableCell(LyricCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<LyricCell>();
    auto& label = cell->lrcLabel();
    const auto& lrcArr = lines();
    if (!lrcArr.empty() && size_t(path.row) < lrcArr.size()) {
        const auto& line = lrcArr[size_t(path.row)];
        label->setFrame(Rect(0, 0, kTextWidth, rowHeightFor(line.lrc(), tallestRowText())));
        label->setText(line.lrc());
        label->setTextColor(path.row == section_ ? LyricCell::kHighlight : LyricCell::kNormal);
    } else {
        label->setText(kLoadingText);
        label->setTextColor(LyricCell::kNormal);
    }
    return cell;
}

void LyricView::colourRow(platform::TableView& table, IndexPath path, bool highlighted) {
    if (auto cell = std::dynamic_pointer_cast<LyricCell>(table.cellForRow(path)))
        cell->lrcLabel()->setTextColor(highlighted ? LyricCell::kHighlight : LyricCell::kNormal);
}

void LyricView::didSelectRow(platform::TableView& table, IndexPath path) { colourRow(table, path, true); }
void LyricView::didDeselectRow(platform::TableView& table, IndexPath path) { colourRow(table, path, false); }
