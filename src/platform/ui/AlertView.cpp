/*
 * Builds a modal alert: a dimmed full-window view with a centred box holding a title, a message
 * and either a pair or a column of buttons. The constructor makes the labels and buttons, but they
 * join the view tree only in show, which also adds the alert to the key window and fades it in. A
 * tap runs buttonTapped, which tells the delegate and onClick. dismissWithClickedButtonIndex then
 * removes the alert and reports didDismiss later. layoutSubviews and draw both use textHeight and
 * boxRect, so the separator lines and button frames line up.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/ui/DevicePixels.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
const Color kButtonBlue{0.0, 0.48, 1.0, 1};
constexpr double kPadding = 16;
}  // namespace

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)),
      message_(std::move(message)),
      delegate_(std::move(delegate)),
      titleLabel_(std::make_shared<Label>()),
      messageLabel_(std::make_shared<Label>()) {
    setBackgroundColor(Color::gray(0, 0.4));
    titleLabel_->setFont(Font::boldSystem(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    messageLabel_->setFont(Font::system(14));
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    // The cancel button is added first, so it gets index 0. cancelIndex_ is still -1 while it is
    // added, which gives it the bold font.
    if (cancelButtonTitle) cancelIndex_ = addButton(*cancelButtonTitle);
    for (const auto& t : otherButtonTitles) addButton(t);
}

int AlertView::addButton(const std::string& title) {
    int index = numberOfButtons();
    auto button = std::make_shared<Button>();
    button->setTitle(title);
    button->setTitleColor(kButtonBlue);
    button->setTitleColor(Color{0.0, 0.48, 1.0, 0.4}, ControlState::Highlighted);
    // The font is bold for the cancel index or while cancelIndex_ is negative. When an alert has
    // no cancel button, cancelIndex_ stays -1 and every button gets bold.
    button->titleLabel()->setFont(index == cancelIndex_ || cancelIndex_ < 0 ? Font::boldSystem(17) : Font::system(17));
    button->addAction(ControlEvent::TouchUpInside, [this, index](const std::shared_ptr<Control>&) {
        // The button lives in this alert's tree, so the alert is alive while it is tapped.
        buttonTapped(index);
    });
    buttons_.push_back(button);
    setNeedsLayout();
    return index;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    auto b = buttonAtIndex(index);
    // Empty when the index is out of range or the button has no title set for the normal state.
    return b ? b->title(ControlState::Normal).value_or("") : "";
}

std::shared_ptr<Button> AlertView::buttonAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[index] : nullptr;
}

bool AlertView::show() {
    auto window = Window::keyWindow();
    if (!window) return false;
    setFrame(window->bounds());
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // Children are attached only on the first show; on a later show the title label already has
    // this alert as its superview.
    if (titleLabel_->superview().get() != this) {
        addSubview(titleLabel_);
        addSubview(messageLabel_);
        for (auto& b : buttons_) addSubview(b);
    }
    window->addSubview(shared_from_this());
    visible_ = true;
    setAlpha(0);
    // Alpha starts at 0 and the block sets it to 1, so the alert fades in over 0.2 seconds.
    View::animate(0.2, [this] { setAlpha(1); });
    return true;
}

void AlertView::buttonTapped(int index) {
    // keep holds the alert alive through the callbacks, since the delegate or onClick may drop
    // other references before dismissal.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->clickedButtonAtIndex(*this, index);
    if (onClick) onClick(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
    // A second dismiss, or one before show, returns here, so willDismiss and didDismiss fire at
    // most once per showing.
    if (!visible_) return;
    auto keep = shared_from_this();
    visible_ = false;
    if (auto d = delegate()) d->willDismiss(*this, index);
    // Gone from the tree at once, so nothing taps it twice; the delegate
    // hears didDismiss when the fade would have ended.
    removeFromSuperview();
    // finish captures keep, so the alert outlives its removal from the window until didDismiss has
    // been sent.
    auto finish = [keep, index] {
        auto& self = static_cast<AlertView&>(*keep);
        if (auto d = self.delegate()) d->didDismiss(self, index);
    };
    // The empty animation only measures time: its completion handler calls finish after 0.2
    // seconds.
    if (animated) View::animate(0.2, [] {}, [finish](bool) { finish(); });
    else finish();
}

double AlertView::textHeight() const {
    double width = kWidth - 2 * kPadding;
    double h = kPadding;
    // A 4-point gap follows the title. Heights are rounded up to device pixels exactly as
    // layoutSubviews does, so both agree on the totals.
    if (!title_.empty()) h += ceilToDevicePixels(measureText(title_, titleLabel_->font(), width, 0).height) + 4;
    if (!message_.empty()) h += ceilToDevicePixels(measureText(message_, messageLabel_->font(), width, 0).height);
    return h + kPadding;
}

Rect AlertView::boxRect() const {
    // Exactly two buttons share one row of kButtonHeight; any other count stacks them, so three
    // buttons add 3 * 44 = 132.
    bool sideBySide = numberOfButtons() == 2;
    double buttons = sideBySide ? kButtonHeight : kButtonHeight * numberOfButtons();
    double h = textHeight() + buttons;
    Rect b = bounds();
    // Centred, on a whole device pixel: its buttons and their lines lie below it.
    return Rect(b.midX() - kWidth / 2, roundToDevicePixels(b.midY() - h / 2), kWidth, h);
}

void AlertView::layoutSubviews() {
    titleLabel_->setText(title_);
    messageLabel_->setText(message_);
    Rect box = boxRect();
    double width = kWidth - 2 * kPadding;
    double y = box.minY() + kPadding;
    double th = title_.empty() ? 0 : ceilToDevicePixels(measureText(title_, titleLabel_->font(), width, 0).height);
    titleLabel_->setFrame(Rect(box.minX() + kPadding, y, width, th));
    y += th + (title_.empty() ? 0 : 4);
    double mh = message_.empty() ? 0 : ceilToDevicePixels(measureText(message_, messageLabel_->font(), width, 0).height);
    messageLabel_->setFrame(Rect(box.minX() + kPadding, y, width, mh));
    // Restarting from textHeight puts the first button exactly on the line that draw places under
    // the text.
    y = box.minY() + textHeight();
    if (numberOfButtons() == 2) {
        // Side by side, the cancel button on the left.
        buttons_[0]->setFrame(Rect(box.minX(), y, kWidth / 2, kButtonHeight));
        buttons_[1]->setFrame(Rect(box.minX() + kWidth / 2, y, kWidth / 2, kButtonHeight));
        return;
    }
    // Stacked, the cancel button at the bottom.
    std::vector<int> order;
    // With the cancel button at 0 and three buttons, order becomes 1, 2, 0.
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) order.push_back(i);
    if (cancelIndex_ >= 0) order.push_back(cancelIndex_);
    for (int i : order) {
        buttons_[i]->setFrame(Rect(box.minX(), y, kWidth, kButtonHeight));
        y += kButtonHeight;
    }
}

void AlertView::draw(Painter& painter) const {
    View::draw(painter);
    Rect box = boxRect();
    painter.fillRect(box, Color::gray(0.97, 0.98), 7);
    Color line = Color::gray(0.8);
    double y = box.minY() + textHeight();
    painter.drawLine({box.minX(), y}, {box.maxX(), y}, line, 0.5);
    if (numberOfButtons() == 2) {
        painter.drawLine({box.midX(), y}, {box.midX(), box.maxY()}, line, 0.5);
        return;
    }
    // Stacked rows get one line between each pair, so n buttons draw n - 1 lines below the top
    // line.
    for (int i = 1; i < numberOfButtons(); ++i) {
        y += kButtonHeight;
        painter.drawLine({box.minX(), y}, {box.maxX(), y}, line, 0.5);
    }
}

}  // namespace platform
