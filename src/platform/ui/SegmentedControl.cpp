/*
 * Keeps an ordered list of segments (a title or an image, plus an enabled flag) and one selected
 * index, which may be kNoSegment. Inserting and removing shift that index so it stays on the same
 * segment, or clears it when its segment goes. A tap ends in endTracking, which maps the point to
 * a segment through segmentAt. draw lays out the same equal-width segments as segmentRect, with
 * the selected one filled in the tint.
 */
#include "platform/ui/SegmentedControl.h"

#include <algorithm>

#include "platform/ui/Painter.h"

namespace platform {

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles, Rect frame) : Control(frame) {
    for (const auto& t : titles) segments_.push_back({t, nullptr, true});
}

void SegmentedControl::insert(Segment segment, int index) {
    // An out-of-range index is clamped, so it appends at the end or inserts at the front rather
    // than failing.
    index = std::clamp(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, std::move(segment));
    // A selection at or after the insertion point moves up one and keeps the same segment. With
    // nothing selected (-1), the selection stays as it is.
    if (selected_ >= index) ++selected_;
}

void SegmentedControl::insertSegment(const std::string& title, int index) { insert({title, nullptr, true}, index); }

void SegmentedControl::insertSegment(std::shared_ptr<Image> image, int index) {
    insert({"", std::move(image), true}, index);
}

void SegmentedControl::removeSegment(int index) {
    if (!valid(index)) return;
    segments_.erase(segments_.begin() + index);
    // Removing the selected segment clears the selection; removing one before it shifts the
    // selection down.
    if (selected_ == index) selected_ = kNoSegment;
    else if (selected_ > index) --selected_;
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
}

std::string SegmentedControl::titleForSegment(int index) const { return valid(index) ? segments_[index].title : ""; }

void SegmentedControl::setTitle(const std::string& title, int index) {
    if (valid(index)) segments_[index].title = title;
}

std::shared_ptr<Image> SegmentedControl::imageForSegment(int index) const {
    return valid(index) ? segments_[index].image : nullptr;
}

void SegmentedControl::setImage(std::shared_ptr<Image> image, int index) {
    if (valid(index)) segments_[index].image = std::move(image);
}

bool SegmentedControl::isEnabledForSegment(int index) const { return valid(index) && segments_[index].enabled; }

void SegmentedControl::setEnabled(bool enabled, int index) {
    if (valid(index)) segments_[index].enabled = enabled;
}

// An invalid index clears the selection instead of being stored.
void SegmentedControl::setSelectedSegmentIndex(int index) { selected_ = valid(index) ? index : kNoSegment; }

Rect SegmentedControl::segmentRect(int index) const {
    // Segments share the width equally. At 300 points with 3 segments, segment 1 is x 100, width
    // 100. With no segments the width is 0. The index is not checked.
    double w = numberOfSegments() ? bounds().width() / numberOfSegments() : 0;
    return Rect(index * w, 0, w, bounds().height());
}

int SegmentedControl::segmentAt(Point local) const {
    if (!bounds().contains(local) || segments_.empty()) return kNoSegment;
    // The x position is divided by the segment width: x 250 over 100-point segments gives 2. The
    // clamp keeps the result a valid index.
    int index = static_cast<int>(local.x / (bounds().width() / numberOfSegments()));
    return std::clamp(index, 0, numberOfSegments() - 1);
}

void SegmentedControl::endTracking(Point local) {
    // Whether the touch counts is read before the base class handles the end of tracking.
    bool inside = isTracking() && isTouchInside(local);
    Control::endTracking(local);
    int index = segmentAt(local);
    // A lift outside the control or on a disabled segment changes nothing and sends nothing.
    if (!inside || !isEnabledForSegment(index)) return;
    // A momentary control sends ValueChanged on every tap and never stores a selection.
    if (momentary_) {
        sendActions(ControlEvent::ValueChanged);
        return;
    }
    // Tapping the segment that is already selected sends nothing.
    if (index == selected_) return;
    selected_ = index;
    sendActions(ControlEvent::ValueChanged);
}

void SegmentedControl::draw(Painter& painter) const {
    View::draw(painter);
    Rect b = bounds();
    // A disabled control draws its whole tint at half alpha.
    double alpha = isEnabled() ? 1 : 0.5;
    Color tint{tint_.red, tint_.green, tint_.blue, tint_.alpha * alpha};
    for (int i = 0; i < numberOfSegments(); ++i) {
        Rect r = segmentRect(i);
        // A momentary control never draws a selected segment.
        bool on = i == selected_ && !momentary_;
        if (on) painter.fillRect(r, tint);
        // A divider is drawn at the left edge of every segment but the first.
        if (i > 0) painter.drawLine({r.minX(), 0}, {r.minX(), b.height()}, tint, 1);
        const auto& s = segments_[i];
        Color ink = on ? Color::white() : tint;
        // A disabled segment fades its ink, which only titles use; images are drawn without it.
        if (!s.enabled) ink.alpha *= 0.4;
        if (s.image) {
            Size is = s.image->size();
            painter.drawImage(*s.image, Rect(r.minX() + (r.width() - is.width) / 2,
                                             (r.height() - is.height) / 2, is.width, is.height));
        } else {
            // The title line is 1.2 times the font size, centred vertically, inset 4 points on
            // each side, and kept to one line.
            double lh = font_.size * 1.2;
            painter.drawText(s.title, Rect(r.minX() + 4, (r.height() - lh) / 2, r.width() - 8, lh), font_, ink,
                             TextAlignment::Center, 1);
        }
    }
    painter.strokeRect(b, tint, 1, 4);
}

}  // namespace platform
