#pragma once

#include <memory>
#include <string>

#include "platform/ui/WebView.h"
#include "kit/BaseViewController.h"

// One web page inside the application under the common bar: banners, the
// message box and the music-video list open it with an address and a title.
// The page loads once, when the view loads; only web addresses (http, https)
// are fetched, anything else fails with its description shown for a second.
class ActivityViewController : public BaseViewController, public platform::WebViewDelegate {
public:
    static constexpr const char* kPageName = "ActivityPage";

    // Pushes a new page for the address through the navigation singleton.
    static void goToWebPage(const std::string& url, const std::string& title);

    const std::string& _url() const { return url_; }
    const std::string& _description() const { return description_; }
    void set_url(std::string url) { url_ = std::move(url); }
    void set_description(std::string description) { description_ = std::move(description); }

    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // WebViewDelegate
    void didStartLoad(platform::WebView&) override;
    void didFinishLoad(platform::WebView&) override;
    void didFailLoad(platform::WebView&, const std::string& reason) override;

private:
    std::shared_ptr<platform::WebView> webView_;
    std::string url_;
    std::string description_;
};
