#pragma once

#include <memory>
#include <string>

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

// The base of most screens. The platform's navigation bar is hidden
// everywhere; each screen carries its own bar instead (back button, title,
// room for one right-hand button), a loading overlay that dims the content
// below the bar, and one back action that knows whether the screen was
// pushed or presented.
class BaseViewController : public platform::ViewController {
public:
    static constexpr int kLoadingWindowTag = 1000;
    // Bar height: the 20-point status bar plus 44.
    static constexpr double kNavBarHeight = 64;
    static constexpr double kNavBarContentTop = 20;
    static constexpr double kOverlayFadeSeconds = 0.2;

    // Builds the root view, the bar and the overlay; subclasses call it
    // first and add their views after.
    void loadView() override;

    void setTVTitle(const std::string& title);
    // A button the caller made and positioned, added to the bar.
    void addNavBarRightButton(const std::shared_ptr<platform::Button>& button);
    // Puts the bar above views added later.
    void bringNavBarToFront();
    // Title aligned to the left, starting right of the back button.
    void makeTitleRightOfBackButton();
    // The back button returns to the first screen of the stack.
    void makeReturnToRoot() { returnToRoot_ = true; }
    bool returnsToRoot() const { return returnToRoot_; }
    void hideBackButton();

    void showLoadingWindow();
    void hideLoadingWindow();
    bool isLoadingWindowShowing() const { return loadingShowing_; }

    // The back button's action; subclasses may override it and call it.
    virtual void clickBaseBackButton();

    const std::shared_ptr<platform::View>& navBar() const { return navBar_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return title_; }
    const std::shared_ptr<platform::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<platform::View>& loadingWindow() const { return loadingWindow_; }

private:
    std::shared_ptr<platform::View> navBar_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Button> backButton_;
    std::shared_ptr<platform::View> loadingWindow_;
    std::shared_ptr<platform::ActivityIndicator> spinner_;
    bool returnToRoot_ = false;
    bool loadingShowing_ = false;
};
