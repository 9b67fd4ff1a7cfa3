#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

namespace platform {

// A node of the retained view tree. A view holds its subviews strongly and
// its superview weakly.
class View : public Object, public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    ~View() override = default;

    Rect frame() const { return frame_; }
    void setFrame(Rect frame) { frame_ = frame; }
    Rect bounds() const { return Rect(0, 0, frame_.width(), frame_.height()); }

    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color c) { backgroundColor_ = c; }

    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    bool isDescendantOf(const View& ancestor) const;
    std::shared_ptr<View> viewWithTag(int tag);

private:
    Rect frame_;
    bool hidden_ = false;
    double alpha_ = 1;
    int tag_ = 0;
    Color backgroundColor_ = Color::clear();
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
};

// A view that shows text.
class Label : public View {
public:
    using View::View;
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { fontSize_ = size; }
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines) { numberOfLines_ = lines; }

private:
    std::string text_;
    double fontSize_ = 17;
    int numberOfLines_ = 1;
};

}  // namespace platform
