/*
 * Shows one web page below the navigation bar, with the controller as the web view's delegate.
 * loadView builds the web view sized to the rest of the screen, and viewDidLoad starts the single
 * load, so the web view must exist before that call. The delegate calls show the loading window
 * when a load starts and hide it when the load ends, whether it succeeds or fails.
 */
#include "settings/ActivityViewController.h"

#include "common/AnalyticsUtils.h"
#include "common/HttpUtils.h"
#include "kit/VLController.h"

void ActivityViewController::goToWebPage(const std::string& url, const std::string& title) {
    auto page = std::make_shared<ActivityViewController>();
    page->set_url(url);
    page->set_description(title);
    VLController::sharedInstance().pushViewController(page);
}

void ActivityViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(description_);
    auto bounds = view()->bounds();
    webView_ = std::make_shared<platform::WebView>(
        platform::Rect(0, kNavBarHeight, bounds.width(), bounds.height() - kNavBarHeight));
    webView_->setDelegate(std::static_pointer_cast<ActivityViewController>(shared_from_this()));
    view()->addSubview(webView_);
}

void ActivityViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The web view loads only web addresses; any other address fails the
    // load with a description, which the failure path shows.
    webView_->loadRequest(url_);
}

void ActivityViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
}

void ActivityViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
}

void ActivityViewController::didStartLoad(platform::WebView&) { showLoadingWindow(); }

void ActivityViewController::didFinishLoad(platform::WebView&) { hideLoadingWindow(); }

void ActivityViewController::didFailLoad(platform::WebView&, const std::string& reason) {
    hideLoadingWindow();
    // An empty failure reason hides the window without any alert.
    if (!reason.empty()) HttpUtils::ShowAlertWithText(reason, view());
}
