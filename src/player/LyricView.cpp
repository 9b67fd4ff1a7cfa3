#include "player/LyricView.h"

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

double textHeight(const std::string& text, double width) {
    return platform::measureText(text, platform::Font::system(14), width, 0, platform::kTallestMeasuredText).height;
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
    lrcArr_ = std::move(lines);
    if (lrcArr_.size() <= 4) {
        tipHidden_ = true;  // for good
        tipLabel_->setHidden(true);
    }
    lrcTb_->reloadData();
}

void LyricView::updateLyricWithTime(long seconds) {
    if (isDragging_ || lrcArr_.size() < 2) return;
    const long t = seconds * 100;
    long found = -1;
    for (size_t i = 0; i < lrcArr_.size(); ++i) {
        if (lrcArr_[i].startTime >= t) {
            found = long(i);
            break;
        }
    }
    if (found <= 0 || found == section_) return;
    lrcTb_->scrollToRow({0, int(found)}, platform::TableView::ScrollPosition::Middle, true);
    const long previous = section_;
    section_ = found;
    // The line lit before goes dark wherever it is: the position may jump
    // (a live estimate handing over to the player), not only step forward.
    std::vector<IndexPath> rows{{0, int(found)}, {0, int(found - 1)}};
    if (previous >= 0 && previous != found - 1) rows.push_back({0, int(previous)});
    lrcTb_->reloadRows(rows, false);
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

int LyricView::numberOfRows(platform::TableView&, int) { return lrcArr_.empty() ? 1 : int(lrcArr_.size()); }

std::optional<double> LyricView::heightForRow(platform::TableView&, IndexPath path) {
    if (lrcArr_.empty() || size_t(path.row) >= lrcArr_.size() || lrcArr_[size_t(path.row)].lrc.empty()) return 8.0;
    return textHeight(lrcArr_[size_t(path.row)].lrc, 290) + 8;
}

std::shared_ptr<platform::TableViewCell> LyricView::cellForRow(platform::TableView& table, IndexPath path) {
    auto cell = std::dynamic_pointer_cast<LyricCell>(table.dequeueReusableCell(LyricCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<LyricCell>();
    auto& label = cell->lrcLabel();
    if (!lrcArr_.empty() && size_t(path.row) < lrcArr_.size()) {
        const auto& line = lrcArr_[size_t(path.row)];
        label->setFrame(Rect(0, 0, 280, textHeight(line.lrc, 280) + 8));
        label->setText(line.lrc);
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
