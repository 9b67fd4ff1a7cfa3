/*
 * Implements a button whose title, title colour, image and background image are kept in maps keyed
 * by ControlState bits. Reads for the current state fall back through lookup. Every setter and
 * every state change calls refresh, which copies the current values into the title label and image
 * view and marks layout needed. layoutSubviews then places the image and title side by side in the
 * content rectangle. attachParts puts the two child views at the back of the subviews, either from
 * didConstruct or on first layout.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/ui/Painter.h"

namespace platform {

namespace {
unsigned bits(ControlState s) { return static_cast<unsigned>(s); }
constexpr unsigned kHighlighted = static_cast<unsigned>(ControlState::Highlighted);
}  // namespace

Button::Button(Rect frame, const std::string& title)
    : Control(frame), titleLabel_(std::make_shared<Label>()), imageView_(std::make_shared<ImageView>()) {
    titleLabel_->setFont(Font::system(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setUserInteractionEnabled(false);
    imageView_->setUserInteractionEnabled(false);
    imageView_->setContentMode(ContentMode::Center);
    if (!title.empty()) titles_[bits(ControlState::Normal)] = title;
    refresh();
}

void Button::didConstruct() { attachParts(); }

template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& table, ControlState state) {
    unsigned s = bits(state);
    // The lookup tries the exact state, then the same state without highlighted, then key 0.
    // Highlighted plus selected with only a selected entry finds the selected one.
    for (unsigned candidate : {s, s & ~kHighlighted, 0u}) {
        auto it = table.find(candidate);
        if (it != table.end()) return it->second;
    }
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
    // A null value erases that state's entry, so reads for it fall back again.
    if (title) titles_[bits(state)] = std::move(*title);
    else titles_.erase(bits(state));
    refresh();
}

std::optional<std::string> Button::title(ControlState state) const {
    // Returns only the exact state's entry, with no fallback; currentTitle gives what is shown.
    auto it = titles_.find(bits(state));
    return it == titles_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void Button::setTitleColor(std::optional<Color> color, ControlState state) {
    if (color) titleColors_[bits(state)] = *color;
    else titleColors_.erase(bits(state));
    refresh();
}

std::optional<Color> Button::titleColor(ControlState state) const {
    auto it = titleColors_.find(bits(state));
    return it == titleColors_.end() ? std::nullopt : std::optional<Color>(it->second);
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
    if (image) images_[bits(state)] = std::move(image);
    else images_.erase(bits(state));
    refresh();
}

std::shared_ptr<Image> Button::image(ControlState state) const {
    auto it = images_.find(bits(state));
    return it == images_.end() ? nullptr : it->second;
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
    if (image) backgrounds_[bits(state)] = std::move(image);
    else backgrounds_.erase(bits(state));
    refresh();
}

std::shared_ptr<Image> Button::backgroundImage(ControlState state) const {
    auto it = backgrounds_.find(bits(state));
    return it == backgrounds_.end() ? nullptr : it->second;
}

std::string Button::currentTitle() const { return lookup(titles_, state()).value_or(""); }

Color Button::currentTitleColor() const {
    if (auto c = lookup(titleColors_, state())) return *c;
    // The platform's plain buttons have white titles unless told otherwise.
    return isEnabled() ? Color::white() : Color::gray(1, 0.5);
}

std::shared_ptr<Image> Button::currentImage() const { return lookup(images_, state()).value_or(nullptr); }

std::shared_ptr<Image> Button::currentBackgroundImage() const {
    return lookup(backgrounds_, state()).value_or(nullptr);
}

void Button::setContentEdgeInsets(EdgeInsets i) {
    contentInsets_ = i;
    setNeedsLayout();
}
void Button::setTitleEdgeInsets(EdgeInsets i) {
    titleInsets_ = i;
    setNeedsLayout();
}
void Button::setImageEdgeInsets(EdgeInsets i) {
    imageInsets_ = i;
    setNeedsLayout();
}
void Button::setContentHorizontalAlignment(HorizontalAlignment a) {
    hAlign_ = a;
    setNeedsLayout();
}
void Button::setAdjustsImageWhenHighlighted(bool a) {
    adjustsImage_ = a;
    refresh();
}

void Button::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    refresh();
}
void Button::setSelected(bool selected) {
    Control::setSelected(selected);
    refresh();
}
void Button::setHighlighted(bool highlighted) {
    Control::setHighlighted(highlighted);
    refresh();
}

void Button::refresh() {
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(currentTitleColor());
    auto image = currentImage();
    imageView_->setImage(image);
    // The image counts as the highlighted state's own only when its lookup finds a different
    // pointer from the normal lookup.
    bool ownHighlightImage = isHighlighted() && lookup(images_, state()) != lookup(images_, ControlState::Normal);
    // Dims to 0.6 only while highlighted, with adjusting on, when the shown image is the normal
    // one.
    imageView_->setAlpha(isHighlighted() && adjustsImage_ && !ownHighlightImage ? 0.6 : 1);
    imageView_->setHidden(!image);
    // An empty title hides the label, and titleSize then reports zero, so layout gives its width
    // to the image.
    titleLabel_->setHidden(titleLabel_->text().empty());
    setNeedsLayout();
}

Size Button::titleSize() const {
    if (titleLabel_->text().empty()) return {};
    return titleLabel_->sizeThatFits({0, 0});
}

Size Button::sizeThatFits(Size) const {
    Size t = titleSize();
    auto image = currentImage();
    Size i = image ? image->size() : Size{};
    // The given size is ignored. Width adds image, title and side insets; height is the taller
    // part plus the top and bottom insets.
    double w = t.width + i.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(t.height, i.height) + contentInsets_.top + contentInsets_.bottom;
    return {w, h};
}

void Button::attachParts() {
    // Kept at the back, so views a caller adds to the button draw over them.
    if (imageView_->superview().get() != this) insertSubview(imageView_, 0);
    // Index 1 puts the label just above the image view.
    if (titleLabel_->superview().get() != this) insertSubview(titleLabel_, 1);
}

void Button::layoutSubviews() {
    attachParts();
    Rect content = contentInsets_.inset(bounds());
    Size i = currentImage() ? currentImage()->size() : Size{};
    Size t = titleSize();
    // The title is cut to the room the image leaves, never below zero: 100 points of content with
    // a 30-point image leaves 70.
    t.width = std::min(t.width, std::max(0.0, content.width() - i.width));
    double total = i.width + t.width;
    double x = content.minX();
    // Centred example: content 100 wide and parts 60 wide move x in by 20.
    if (hAlign_ == HorizontalAlignment::Center) x += (content.width() - total) / 2;
    else if (hAlign_ == HorizontalAlignment::Right) x = content.maxX() - total;

    auto shifted = [this](Rect r, const EdgeInsets& in) {
        // Insets shift a part rather than shrink it. Centred, it moves by half of left minus
        // right; left-aligned, by left; right-aligned, by minus right. Vertically it always moves
        // by half of top minus bottom.
        double dx = hAlign_ == HorizontalAlignment::Center ? (in.left - in.right) / 2
                    : hAlign_ == HorizontalAlignment::Left ? in.left
                                                            : -in.right;
        return r.offsetBy(dx, (in.top - in.bottom) / 2);
    };
    double midY = content.midY();
    imageView_->setFrame(shifted(Rect(x, midY - i.height / 2, i.width, i.height), imageInsets_));
    titleLabel_->setFrame(shifted(Rect(x + i.width, midY - t.height / 2, t.width, t.height), titleInsets_));
}

std::string Button::accessibilityText() const {
    std::string t = currentTitle();
    // Falls back to Control's text when the current state shows no title.
    return t.empty() ? Control::accessibilityText() : t;
}

void Button::draw(Painter& painter) const {
    View::draw(painter);
    // The background image is stretched over the whole bounds.
    if (auto background = currentBackgroundImage()) painter.drawImage(*background, bounds());
}

}  // namespace platform
