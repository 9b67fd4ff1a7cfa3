#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class Painter;
class WebView;

// Told about loads; every operation is optional.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoad(WebView&, const std::string& /*url*/) { return true; }
    virtual void didStartLoad(WebView&) {}
    virtual void didFinishLoad(WebView&) {}
    virtual void didFailLoad(WebView&, const std::string& /*reason*/) {}
};

// Stands in for a web page: it runs no web engine, but keeps what it was asked
// to load (an address or an HTML string), reports it, keeps a back/forward
// history and finishes each load on the next turn of the main run loop. It
// draws a plain page with the address and the title as text.
class WebView : public View {
public:
    using View::View;

    struct Page {
        std::string url;   // the address asked for, or the base address of an HTML string
        std::string html;  // set for loadHTMLString
        bool isHtml = false;
    };

    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseUrl = "");
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const { return index_ > 0; }
    bool canGoForward() const { return index_ + 1 < static_cast<int>(history_.size()); }

    bool isLoading() const { return loading_; }
    // The page shown (or loading); empty before the first load.
    Page currentPage() const;
    std::string requestUrl() const { return currentPage().url; }
    std::string html() const { return currentPage().html; }
    // The page's <title> for HTML strings, else the address.
    std::string title() const;
    // What the test driver reads: the address and the title.
    std::string displayText() const;
    // Every address or HTML string asked for, in order (reloads included).
    const std::vector<Page>& loadLog() const { return log_; }

    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool s) { scalesPageToFit_ = s; }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }

    void draw(Painter& painter) const override;

    // Text of an HTML document without tags, scripts and styles, entities for
    // the five basic characters decoded; what the plain page shows.
    static std::string plainText(const std::string& html);

private:
    void start(Page page, bool addToHistory);

    std::vector<Page> history_;
    std::vector<Page> log_;
    int index_ = -1;
    bool loading_ = false;
    unsigned loadGeneration_ = 0;
    bool scalesPageToFit_ = false;
    std::weak_ptr<WebViewDelegate> delegate_;
};

}  // namespace platform
