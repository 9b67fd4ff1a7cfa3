/*
 * Declares a control of equal-width segments with one selection, stored as a vector of Segment
 * records and an index into it. The per-index accessors check the index through valid, so
 * out-of-range reads return empty values and out-of-range writes are ignored.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace platform {

class Painter;

// Equal-width segments, each a title or an image. A tap on an enabled
// segment selects it and sends ValueChanged when the selection changed (a
// momentary control selects nothing and sends on every tap).
class SegmentedControl : public Control {
public:
    // The selection value meaning no segment is selected.
    static constexpr int kNoSegment = -1;
    using Control::Control;
    explicit SegmentedControl(const std::vector<std::string>& titles, Rect frame = {});

    int numberOfSegments() const { return static_cast<int>(segments_.size()); }
    void insertSegment(const std::string& title, int index);
    void insertSegment(std::shared_ptr<Image> image, int index);
    void removeSegment(int index);
    void removeAllSegments();
    std::string titleForSegment(int index) const;
    void setTitle(const std::string& title, int index);
    std::shared_ptr<Image> imageForSegment(int index) const;
    void setImage(std::shared_ptr<Image> image, int index);
    bool isEnabledForSegment(int index) const;
    // Enables one segment; the using line below keeps the control-wide setEnabled visible, which
    // this overload would otherwise hide.
    void setEnabled(bool enabled, int index);
    using Control::setEnabled;

    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool m) { momentary_ = m; }
    Color tintColor() const { return tint_; }
    void setTintColor(Color c) { tint_ = c; }
    Font font() const { return font_; }
    void setFont(Font f) { font_ = f; }

    // Returns kNoSegment for a point outside the bounds or when there are no segments.
    int segmentAt(Point local) const;
    Rect segmentRect(int index) const;

    void endTracking(Point local) override;
    void draw(Painter& painter) const override;

private:
    // A segment with an image draws the image and not its title.
    struct Segment {
        std::string title;
        std::shared_ptr<Image> image;
        bool enabled = true;
    };
    bool valid(int index) const { return index >= 0 && index < numberOfSegments(); }
    void insert(Segment segment, int index);

    std::vector<Segment> segments_;
    // kNoSegment or an index into segments_, kept in range by insert and removeSegment.
    int selected_ = kNoSegment;
    bool momentary_ = false;
    Color tint_{0.0, 0.48, 1.0, 1};
    Font font_ = Font::system(13);
};

}  // namespace platform
