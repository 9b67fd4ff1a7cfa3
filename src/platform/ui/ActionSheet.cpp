/*
 * Builds a full-host dimmed view holding one button per title, numbered destructive, others,
 * cancel, each wired to buttonTapped with its index. A tap informs the delegate and onClick, then
 * dismisses; dismissal removes the sheet at once and tells the delegate didDismiss after an
 * optional animation. panelRect sizes the bottom panel from the title and button count, and both
 * layout and drawing place everything from it, with cancel set apart by a margin.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/Painter.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
const Color kButtonBlue{0.0, 0.48, 1.0, 1};
const Color kDestructiveRed{1.0, 0.23, 0.19, 1};
}  // namespace

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(std::move(delegate)) {
    setBackgroundColor(Color::gray(0, 0.4));
    if (destructiveButtonTitle) {
        // The destructive button, when given, is always index 0.
        destructiveIndex_ = 0;
        buttons_.push_back(makeButton(*destructiveButtonTitle, 0));
        buttons_.back()->setTitleColor(kDestructiveRed);
    }
    // Each index is the count before it is added, so indices match positions in buttons_.
    for (const auto& t : otherButtonTitles) buttons_.push_back(makeButton(t, numberOfButtons()));
    if (cancelButtonTitle) {
        cancelIndex_ = numberOfButtons();
        buttons_.push_back(makeButton(*cancelButtonTitle, cancelIndex_));
        buttons_.back()->titleLabel()->setFont(Font::boldSystem(20));
    }
}

std::shared_ptr<Button> ActionSheet::makeButton(const std::string& title, int index) {
    auto button = std::make_shared<Button>();
    button->setTitle(title);
    button->setTitleColor(kButtonBlue);
    button->setBackgroundColor(Color::gray(0.97));
    button->titleLabel()->setFont(Font::system(20));
    // The button lives in this sheet's tree, so the sheet is alive while it is tapped.
    button->addAction(ControlEvent::TouchUpInside, [this, index](const std::shared_ptr<Control>&) { buttonTapped(index); });
    return button;
}

int ActionSheet::addButton(const std::string& title) {
    // A button added after cancel gets a higher index, yet layoutSubviews still places cancel at
    // the bottom.
    int index = numberOfButtons();
    buttons_.push_back(makeButton(title, index));
    setNeedsLayout();
    return index;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    auto b = buttonAtIndex(index);
    // Out of range or untitled gives an empty string.
    return b ? b->title(ControlState::Normal).value_or("") : "";
}

std::shared_ptr<Button> ActionSheet::buttonAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[index] : nullptr;
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    // -1 when every button is cancel or destructive.
    return -1;
}

bool ActionSheet::showInView(const std::shared_ptr<View>& view) {
    // Host order: the view's window, then the key window, then the view itself.
    std::shared_ptr<View> host = view ? std::static_pointer_cast<View>(view->window()) : nullptr;
    if (!host) host = Window::keyWindow();
    if (!host) host = view;
    if (!host) return false;
    setFrame(host->bounds());
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    for (auto& b : buttons_)
        if (b->superview().get() != this) addSubview(b);
    host->addSubview(shared_from_this());
    visible_ = true;
    setAlpha(0);
    View::animate(0.25, [this] { setAlpha(1); });
    return true;
}

void ActionSheet::buttonTapped(int index) {
    // Keeps the sheet alive through the callbacks and the dismissal, which removes it from its
    // superview.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->clickedButtonAtIndex(*this, index);
    if (onClick) onClick(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
    // A second dismissal does nothing and tells the delegate nothing.
    if (!visible_) return;
    auto keep = shared_from_this();
    visible_ = false;
    if (auto d = delegate()) d->willDismiss(*this, index);
    removeFromSuperview();
    // finish holds keep, so the sheet lives until didDismiss has been sent.
    auto finish = [keep, index] {
        auto& self = static_cast<ActionSheet&>(*keep);
        if (auto d = self.delegate()) d->didDismiss(self, index);
    };
    // The animation has no changes; it only delays didDismiss.
    if (animated) View::animate(0.25, [] {}, [finish](bool) { finish(); });
    else finish();
}

void ActionSheet::touchesEnded(const Touch& touch) {
    // A tap on the dimmed part outside the panel is the cancel button.
    if (!visible_ || panelRect().contains(touch.locationIn(this))) return;
    // Without a cancel button, taps outside the panel are ignored.
    if (cancelIndex_ >= 0) buttonTapped(cancelIndex_);
}

double ActionSheet::titleHeight() const {
    if (title_.empty()) return 0;
    // Title text is measured at the width less four margins, then two margins and 8 points are
    // added.
    return measureText(title_, Font::system(13), bounds().width() - 4 * kMargin, 0).height + 2 * kMargin + 8;
}

Rect ActionSheet::panelRect() const {
    Rect b = bounds();
    // Example: no title, three buttons with cancel, h = 132 + 16 = 148; the panel starts 148 above
    // the bottom and is 140 high, leaving a margin below.
    double h = titleHeight() + kButtonHeight * numberOfButtons() + kMargin * (cancelIndex_ >= 0 ? 2 : 1);
    return Rect(b.minX() + kMargin, b.maxY() - h, b.width() - 2 * kMargin, h - kMargin);
}

void ActionSheet::layoutSubviews() {
    Rect panel = panelRect();
    double y = panel.minY() + titleHeight();
    for (int i = 0; i < numberOfButtons(); ++i) {
        // Cancel is skipped here and placed after the group.
        if (i == cancelIndex_) continue;
        buttons_[i]->setFrame(Rect(panel.minX(), y, panel.width(), kButtonHeight));
        y += kButtonHeight;
    }
    if (cancelIndex_ >= 0) {
        // With the example above: two buttons fill 88, and cancel starts a margin lower, ending at
        // the panel's 140.
        buttons_[cancelIndex_]->setFrame(Rect(panel.minX(), y + kMargin, panel.width(), kButtonHeight));
        buttons_[cancelIndex_]->setCornerRadius(4);
    }
}

void ActionSheet::draw(Painter& painter) const {
    View::draw(painter);
    Rect panel = panelRect();
    // The light background covers the title and every button except cancel.
    double groupHeight = titleHeight() + kButtonHeight * (numberOfButtons() - (cancelIndex_ >= 0 ? 1 : 0));
    painter.fillRect(Rect(panel.minX(), panel.minY(), panel.width(), groupHeight), Color::gray(0.97), 4);
    if (!title_.empty())
        painter.drawText(title_, Rect(panel.minX() + kMargin, panel.minY() + kMargin, panel.width() - 2 * kMargin,
                                      titleHeight() - 2 * kMargin),
                         Font::system(13), Color::gray(0.56), TextAlignment::Center, 0);
}

}  // namespace platform
