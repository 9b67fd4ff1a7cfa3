/*
 * Draws a navigation bar for a stack of NavigationItem pointers: the top item's title, its left
 * and right bar buttons, and a back button when an item lies below it. setItems stores the stack
 * and makes the bar each item's observer. layoutSubviews rebuilds the subviews only when the top
 * item, its revision or the stack depth differ from those recorded at the last rebuild, then
 * places them: back and left buttons from the left edge, right buttons from the right edge, and
 * the title centred in what room is left. BarButtonView serves as both the back button and the
 * ordinary bar buttons.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Label.h"
#include "platform/ui/Painter.h"

namespace platform {

namespace {

constexpr double kMargin = 8;
constexpr double kMinButtonWidth = 44;
const Font kButtonFont = Font::system(17);

// A bar button: its title (or image) in the tint colour; a tap inside runs
// the action. Dims while the finger is on it.
class BarButtonView : public View {
public:
    BarButtonView(std::string title, std::shared_ptr<Image> image, std::function<void()> action, bool back,
                  Color tint)
        : title_(std::move(title)), image_(std::move(image)), action_(std::move(action)), back_(back), tint_(tint) {
        // Width is the image's or the measured title's, plus 14 for a back chevron and 8 of
        // padding, never under 44: a 20-point title gives 44, a 50-point one 58.
        double w = image_ ? image_->size().width : std::ceil(measureText(title_, kButtonFont).width);
        if (back_) w += 14;
        setFrame(Rect(0, 0, std::max(kMinButtonWidth, w + 8), NavigationBar::kHeight));
    }
    std::string accessibilityText() const override { return title_; }
    bool handlesOwnTaps() const override { return true; }
    void touchesBegan(const Touch&) override { pressed_ = true; }
    // The dim follows the finger, so dragging out of the button undims it and lifting there runs
    // nothing.
    void touchesMoved(const Touch& t) override { pressed_ = bounds().contains(t.locationIn(this)); }
    void touchesCancelled(const Touch&) override { pressed_ = false; }
    void touchesEnded(const Touch& t) override {
        pressed_ = false;
        if (bounds().contains(t.locationIn(this)) && action_) {
            // The action may rebuild the bar and drop this view and its action_, so keep and the
            // local copy hold both for the call.
            auto keep = shared_from_this();
            auto action = action_;
            action();
        }
    }
    void draw(Painter& painter) const override {
        Rect b = bounds();
        Color ink = tint_;
        if (pressed_) ink.alpha *= 0.3;
        double x = b.minX() + 4;
        if (back_) {
            double cy = b.midY();
            // Two strokes make an 8-point chevron; the title then starts 14 points further right,
            // matching the width added in the constructor.
            painter.drawLine({x + 8, cy - 8}, {x, cy}, ink, 2.5);
            painter.drawLine({x, cy}, {x + 8, cy + 8}, ink, 2.5);
            x += 14;
        }
        if (image_) {
            Size s = image_->size();
            painter.drawImage(*image_, Rect(x, b.midY() - s.height / 2, s.width, s.height));
        } else {
            // A 22-point text box centred on the bar's height.
            painter.drawText(title_, Rect(x, b.midY() - 11, b.maxX() - x, 22), kButtonFont, ink);
        }
    }

private:
    std::string title_;
    std::shared_ptr<Image> image_;
    std::function<void()> action_;
    bool back_;
    Color tint_;
    bool pressed_ = false;
};

}  // namespace

NavigationBar::NavigationBar(Rect frame) : View(frame) {
    setBackgroundColor(barTint_);
    setAutoresizingMask(Autoresizing::FlexibleWidth);
}

void NavigationBar::setItems(std::vector<NavigationItem*> items) {
    items_ = std::move(items);
    // Items report their changes through this observer; setNeedsLayout lets the next layout
    // compare and rebuild.
    for (auto* item : items_) item->setObserver(weak_from_this());
    setNeedsLayout();
}

std::shared_ptr<View> NavigationBar::makeButton(const std::shared_ptr<BarButtonItem>& item) {
    // A custom view is used as it stands, without the tag or tint; a disabled item gets a button
    // with no action, so a tap only dims it.
    if (item->customView) return item->customView;
    auto action = item->enabled ? item->action : nullptr;
    auto button = std::make_shared<BarButtonView>(item->title, item->image, action, false, tint_);
    button->setTag(item->tag);
    return button;
}

void NavigationBar::rebuild() {
    // Every view added by the last rebuild is removed before building afresh from the top item.
    for (auto& v : leftViews_) v->removeFromSuperview();
    for (auto& v : rightViews_) v->removeFromSuperview();
    if (backView_) backView_->removeFromSuperview();
    if (titleShown_) titleShown_->removeFromSuperview();
    leftViews_.clear();
    rightViews_.clear();
    backView_.reset();
    titleShown_.reset();

    NavigationItem* item = topItem();
    shownItem_ = item;
    // These three values are what layoutSubviews compares to decide on a rebuild.
    shownRevision_ = item ? item->revision() : 0;
    shownDepth_ = items_.size();
    if (!item) return;

    if (item->titleView()) {
        titleShown_ = item->titleView();
    } else {
        auto label = std::make_shared<Label>(Rect(0, 0, 0, kHeight), item->title());
        label->setFont(Font::boldSystem(17));
        label->setTextColor(titleColor_);
        label->setTextAlignment(TextAlignment::Center);
        titleShown_ = label;
    }
    addSubview(titleShown_);

    for (auto& b : item->leftBarButtonItems()) leftViews_.push_back(makeButton(b));
    // A back button appears only when the top item has no left buttons, something lies below it
    // and it does not hide one.
    if (leftViews_.empty() && items_.size() > 1 && !item->hidesBackButton()) {
        NavigationItem* below = items_[items_.size() - 2];
        std::string title = below->backBarButtonItem() ? below->backBarButtonItem()->title : below->title();
        // An empty title, or one measuring over 100 points, becomes "Back".
        if (title.empty() || measureText(title, kButtonFont).width > 100) title = "Back";
        // The back action holds the bar weakly and reads onBack when tapped, so a handler set
        // later still runs.
        std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(shared_from_this());
        backView_ = std::make_shared<BarButtonView>(title, nullptr, [weak] {
            if (auto bar = weak.lock(); bar && bar->onBack) bar->onBack();
        }, true, tint_);
        addSubview(backView_);
    }
    for (auto& v : leftViews_) addSubview(v);
    for (auto& b : item->rightBarButtonItems()) rightViews_.push_back(makeButton(b));
    for (auto& v : rightViews_) addSubview(v);
}

void NavigationBar::layoutSubviews() {
    NavigationItem* item = topItem();
    // Any change to the top item, its revision or the depth rebuilds before anything is placed.
    if (item != shownItem_ || (item && item->revision() != shownRevision_) || items_.size() != shownDepth_) rebuild();
    double w = bounds().width(), h = kHeight;
    auto centreY = [h](View& v) {
        Rect f = v.frame();
        v.setFrame(Rect(f.minX(), (h - f.height()) / 2, f.width(), f.height()));
    };
    double left = kMargin;
    if (backView_) {
        // The back button sits flush at the left edge, so the first left button follows it with no
        // margin.
        backView_->setFrame(Rect(0, 0, backView_->frame().width(), h));
        left = backView_->frame().maxX();
    }
    for (auto& v : leftViews_) {
        v->setFrame(Rect(left, 0, v->frame().width(), v->frame().height()));
        centreY(*v);
        left = v->frame().maxX() + kMargin;
    }
    double right = w - kMargin;
    // Right buttons are placed from the right edge inward, the first item outermost.
    for (auto& v : rightViews_) {
        right -= v->frame().width();
        v->setFrame(Rect(right, 0, v->frame().width(), v->frame().height()));
        centreY(*v);
        right -= kMargin;
    }
    if (titleShown_) {
        // Centred on the bar, narrowed to stay clear of the buttons.
        double room = std::max(0.0, std::min(w / 2 - left, right - w / 2)) * 2;
        // The room is twice the smaller distance from the centre to either side's buttons: with w
        // 320, left 60 and right 250 it is min(100, 90) * 2 = 180, so a 200-point title gets 180.
        if (auto label = std::dynamic_pointer_cast<Label>(titleShown_)) {
            double want = std::ceil(measureText(label->text(), label->font()).width);
            double width = std::min(want, room);
            label->setFrame(Rect((w - width) / 2, 0, width, h));
        } else {
            // A custom title view keeps its own size, centred both ways and not narrowed.
            Size s = titleShown_->frame().size;
            titleShown_->setFrame(Rect((w - s.width) / 2, (h - s.height) / 2, s.width, s.height));
        }
    }
}

void NavigationBar::draw(Painter& painter) const {
    Rect b = bounds();
    // The bar's background also lies under the status bar above it.
    Rect under(b.minX(), b.minY() - 20, b.width(), b.height() + 20);
    if (backgroundImage_) painter.drawImage(*backgroundImage_, under);
    else painter.fillRect(under, presentation().backgroundColor);
    // Centred 0.25 above the bottom, the half-point hairline lies wholly inside the bounds.
    painter.drawLine({b.minX(), b.maxY() - 0.25}, {b.maxX(), b.maxY() - 0.25}, Color::gray(0.7), 0.5);
}

}  // namespace platform
