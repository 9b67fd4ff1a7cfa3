#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

class AlertView;

// Told which button was tapped; every operation is optional.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int /*index*/) {}
    virtual void willDismiss(AlertView&, int /*index*/) {}
    virtual void didDismiss(AlertView&, int /*index*/) {}
};

// A centred box with a title, a message and buttons over a dimmed screen.
// Buttons are numbered in the order given, the cancel button first when
// there is one. A tapped button tells the delegate (held weakly) its index,
// then the alert goes away. While shown the window holds it.
class AlertView : public View {
public:
    static constexpr double kWidth = 270;
    static constexpr double kButtonHeight = 44;

    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate = {},
              std::optional<std::string> cancelButtonTitle = std::nullopt,
              std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    const std::string& message() const { return message_; }
    void setMessage(std::string m) { message_ = std::move(m); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
    // For callers that prefer a block to a delegate; runs after the delegate's click.
    std::function<void(AlertView&, int)> onClick;

    int addButton(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    // -1 when there is none.
    int firstOtherButtonIndex() const {
        int first = cancelIndex_ == 0 ? 1 : 0;
        return first < numberOfButtons() ? first : -1;
    }
    // The button view at index (for the driver and tests), nullptr when out of range.
    std::shared_ptr<Button> buttonAtIndex(int index) const;

    // Over the key window; false when there is none.
    bool show();
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(int index, bool animated);

    void layoutSubviews() override;
    std::string accessibilityText() const override { return title_; }
    void draw(Painter& painter) const override;

private:
    void buttonTapped(int index);
    Rect boxRect() const;
    double textHeight() const;

    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    int cancelIndex_ = -1;
    bool visible_ = false;
};

}  // namespace platform
