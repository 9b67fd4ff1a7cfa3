#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace platform {

class ActionSheet;

// Told which button was tapped; every operation is optional.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, int /*index*/) {}
    virtual void willDismiss(ActionSheet&, int /*index*/) {}
    virtual void didDismiss(ActionSheet&, int /*index*/) {}
};

// A column of buttons that rises from the bottom of the screen over a
// dimmed background. Buttons are numbered destructive first, then the others
// in order, then cancel. A tapped button tells the delegate (held weakly)
// its index, then the sheet goes away; a tap on the dimmed part counts as
// the cancel button when there is one.
class ActionSheet : public View {
public:
    static constexpr double kButtonHeight = 44;
    static constexpr double kMargin = 8;

    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate = {},
                std::optional<std::string> cancelButtonTitle = std::nullopt,
                std::optional<std::string> destructiveButtonTitle = std::nullopt,
                std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
    std::function<void(ActionSheet&, int)> onClick;

    // Added after the ones given at creation (and before cancel in the column).
    int addButton(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    std::shared_ptr<Button> buttonAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    int firstOtherButtonIndex() const;

    // Shows over the window of view (or the key window); false when there is none.
    bool showInView(const std::shared_ptr<View>& view);
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(int index, bool animated);

    void layoutSubviews() override;
    void touchesEnded(const Touch& touch) override;
    void touchesBegan(const Touch&) override {}
    std::string accessibilityText() const override { return title_; }
    void draw(Painter& painter) const override;

private:
    std::shared_ptr<Button> makeButton(const std::string& title, int index);
    void buttonTapped(int index);
    Rect panelRect() const;
    double titleHeight() const;

    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::vector<std::shared_ptr<Button>> buttons_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    bool visible_ = false;
};

}  // namespace platform
