/*
 * Builds the screen chrome that each BaseViewController carries: a full-screen root view, a
 * hand-drawn bar (back button, title, room for a right-hand button) and a dimming overlay with a
 * spinner below the bar. loadView lays all of it out once. The other setters call view() first so
 * that layout exists before they touch it. The overlay fades in and out by alpha, and
 * loadingShowing_ records the intended state so a hide and a later show can overlap safely. The
 * back action clears the overlay and then leaves the screen.
 */
#include "kit/BaseViewController.h"

#include "common/ScreenClosing.h"
#include "platform/foundation/Device.h"
#include "platform/ui/NavigationController.h"
#include "kit/ShellColors.h"

using platform::Rect;

void BaseViewController::loadView() {
    // Sized from the device screen, not from a parent; the autoresizing masks then follow later
    // size changes.
    double width = platform::Device::screenWidth();
    double height = platform::Device::screenHeight();
    auto root = std::make_shared<platform::View>(Rect(0, 0, width, height));
    root->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
    root->setBackgroundColor(rgb(237, 237, 237));
    // The screens draw their own bar, so they reach the top of the screen.
    setEdgesForExtendedLayout(platform::RectEdge::All);

    navBar_ = std::make_shared<platform::View>(Rect(0, 0, width, kNavBarHeight));
    navBar_->setBackgroundColor(platform::Color::white());
    navBar_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth);
    // A half-point line on the bar's bottom edge: y = 64 - 0.5 = 63.5.
    auto hairline = std::make_shared<platform::View>(Rect(0, kNavBarHeight - 0.5, 320, 0.5));
    hairline->setBackgroundColor(rgb(200, 200, 200));
    navBar_->addSubview(hairline);

    // Bar content sits below the 20-point status strip, so it spans y 20 to 64.
    backButton_ = std::make_shared<platform::Button>(Rect(0, kNavBarContentTop, 50, 44));
    backButton_->setBackgroundColor(platform::Color::clear());
    backButton_->setImage(platform::Image::named("single_cn_back1", {50, 44}), platform::ControlState::Normal);
    backButton_->setImage(platform::Image::named("single_cn_back2", {50, 44}), platform::ControlState::Highlighted);
    backButton_->setAccessibilityLabel("back");
    navBar_->addSubview(backButton_);

    // Starts at x 50, just right of the 50-wide back button.
    title_ = std::make_shared<platform::Label>(Rect(50, kNavBarContentTop, 220, 44));
    title_->setBackgroundColor(platform::Color::clear());
    title_->setTextAlignment(platform::TextAlignment::Center);
    title_->setFont(platform::Font::boldSystem(16));
    title_->setTextColor(platform::Color::black());
    navBar_->addSubview(title_);
    root->addSubview(navBar_);

    // The loading overlay only dims: it takes no touches, so the screen under
    // it stays usable while a request runs.
    loadingWindow_ = std::make_shared<platform::View>(Rect(0, kNavBarHeight, width, height - 64));
    loadingWindow_->setTag(kLoadingWindowTag);
    loadingWindow_->setBackgroundColor(platform::Color{0, 0, 0, 0.35});
    loadingWindow_->setUserInteractionEnabled(false);
    loadingWindow_->setHidden(true);
    spinner_ = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicator::Style::WhiteLarge);
    auto spinnerSize = platform::ActivityIndicator::sizeForStyle(platform::ActivityIndicator::Style::WhiteLarge);
    // Centred in the overlay, which is height - 64 tall: with a 568-point screen and a 40-point
    // indicator, y = (504 - 40) / 2 = 232.
    spinner_->setFrame(Rect((width - spinnerSize.width) / 2, (height - 64 - spinnerSize.height) / 2,
                            spinnerSize.width, spinnerSize.height));
    loadingWindow_->addSubview(spinner_);
    root->addSubview(loadingWindow_);

    setView(root);
    // The control keeps the screen weakly: a screen that has gone is not called back.
    auto self = std::static_pointer_cast<BaseViewController>(shared_from_this());
    // The target is attached after setView; self is cast so the member pointer applies.
    backButton_->addTarget(self, &BaseViewController::clickBaseBackButton, platform::ControlEvent::TouchUpInside);
}

void BaseViewController::setTVTitle(const std::string& title) {
    // Called only for its side effect of making sure the view, and with it title_, has been built.
    view();
    title_->setText(title);
}

void BaseViewController::addNavBarRightButton(const std::shared_ptr<platform::Button>& button) {
    view();
    // A null button is ignored.
    if (button) navBar_->addSubview(button);
}

void BaseViewController::bringNavBarToFront() {
    view()->bringSubviewToFront(navBar_);
}

void BaseViewController::makeTitleRightOfBackButton() {
    view();
    title_->setTextAlignment(platform::TextAlignment::Left);
}

void BaseViewController::hideBackButton() {
    view();
    backButton_->setHidden(true);
}

// The overlay is raised first and the bar after it, so the bar stays on top. loadingShowing_ is
// set before the fade so a hide during the fade sees it.
void BaseViewController::showLoadingWindow() {
    auto root = view();
    root->bringSubviewToFront(loadingWindow_);
    root->bringSubviewToFront(navBar_);
    loadingShowing_ = true;
    loadingWindow_->setHidden(false);
    spinner_->startAnimating();
    loadingWindow_->setAlpha(0);
    platform::View::animate(kOverlayFadeSeconds, [this] { loadingWindow_->setAlpha(1); });
}

void BaseViewController::hideLoadingWindow() {
    // Nothing to do if the overlay was never built or is already hiding. Clearing the flag at once
    // keeps repeated hides from starting more fades.
    if (!loadingWindow_ || !loadingShowing_) return;
    loadingShowing_ = false;
    // Weak captures let the completion do nothing once the overlay or spinner has been released.
    std::weak_ptr<platform::View> overlay = loadingWindow_;
    std::weak_ptr<platform::ActivityIndicator> spinner = spinner_;
    platform::View::animate(
        kOverlayFadeSeconds, [this] { loadingWindow_->setAlpha(0); },
        [overlay, spinner](bool finished) {
            // A show asked for during the fade wins: it set alpha back to 1.
            auto view = overlay.lock();
            // The overlay is hidden and the spinner stopped only after a completed fade that left
            // alpha at 0.
            if (!finished || !view || view->alpha() > 0) return;
            view->setHidden(true);
            if (auto s = spinner.lock()) s->stopAnimating();
        });
}

void BaseViewController::clickBaseBackButton() {
    // The overlay is cleared before the screen goes away.
    if (loadingShowing_) hideLoadingWindow();
    auto nav = navigationController();
    // returnToRoot_ counts only inside a navigation controller; otherwise popOrDismiss handles the
    // exit.
    if (returnToRoot_ && nav)
        nav->popToRootViewController(true);
    else
        popOrDismiss(*this);
}
