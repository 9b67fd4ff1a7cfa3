#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/PageLayoutWorker.h"
#include "platform/ui/View.h"
#include "platform/ui/WebPageFetch.h"

namespace platform {

class HtmlPage;
class HttpRequest;
class Image;
class ScrollView;
class WebDocumentView;
class WebView;

// Told about loads; every operation is optional.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoad(WebView&, const std::string& /*url*/) { return true; }
    virtual void didStartLoad(WebView&) {}
    virtual void didFinishLoad(WebView&) {}
    // reason: what went wrong, in the device's language.
    virtual void didFailLoad(WebView&, const std::string& /*reason*/) {}
};

// A web page inside the program: fetches http and https addresses through
// the HTTP client (time-out on the run loop's clock, redirects to web
// addresses only, a size limit, HTML only), lays the page out with litehtml
// and draws it with our own Cairo/Pango painter inside a scroll view as tall
// as the document. Images at web addresses are fetched and drawn. It runs no
// scripts, loads no plug-ins, submits no forms and plays no video; a tapped
// link loads in the same view when it is a web address and is refused
// otherwise. Every load reports started, then finished or failed, each on
// the main thread; a newer load makes an older one's late answers moot.
//
// Pages are bounded, parsed and laid out on the page layout thread
// (PageLayoutWorker), never on the main thread: a load finishes when its
// laid-out page arrives, and a new width, text size or picture lays the page
// out again there while the page already laid out stays shown. The main
// thread only draws the page it was handed and passes taps to it.
class WebView : public View {
public:
    explicit WebView(Rect frame = {});
    ~WebView() override;

    struct Page {
        std::string url;                          // the address asked for, or the base address of an HTML string
        std::shared_ptr<const std::string> html;  // set for loadHTMLString
        bool isHtml = false;
    };

    void loadRequest(const std::string& url);
    // The text is taken over (pass a moved string to spare copying a large page).
    void loadHTMLString(std::string html, const std::string& baseUrl = "");
    // The text is shared, not copied: it must not change afterwards.
    void loadHTMLString(std::shared_ptr<const std::string> html, const std::string& baseUrl = "");
    // Ends the running load without a report; the page shown stays.
    void stopLoading();

    bool isLoading() const { return loading_; }
    // The address of the last load asked for ("" before any).
    std::string requestUrl() const { return requested_.url; }
    // Every address or HTML string asked for, in order.
    const std::vector<Page>& loadLog() const { return log_; }

    // The shown page's <title> ("" when none or nothing shown).
    std::string title() const;
    // The shown page's visible text, whitespace collapsed.
    std::string pageText() const { return pageText_; }
    bool hasPage() const { return page_ != nullptr; }
    // The page shown (nullptr before one shows).
    std::shared_ptr<const HtmlPage> page() const { return page_; }
    // Height of the laid-out document, in points (0 before a page shows).
    double documentHeight() const;
    const std::shared_ptr<ScrollView>& scrollView();
    // A page is being laid out again (new width, text size or picture).
    bool isLayingOut() const { return layout_.ticket != nullptr; }
    // Image fetches still running for the shown page.
    std::size_t pendingImageCount() const {
        return images_.pending.size() + images_.decoding.size() + images_.waiting.size();
    }
    // Of those, the fetches under way (the others wait for room).
    std::size_t fetchingImageCount() const { return images_.pending.size(); }
    // A picture of the shown page that has arrived, or nullptr.
    std::shared_ptr<const Image> arrivedImage(const std::string& absoluteUrl) const;

    // Scales every font of the page (0.8 shows text at 80 %).
    double textSizeFactor() const { return textSizeFactor_; }
    void setTextSizeFactor(double factor);

    WebPageLimits limits() const { return limits_; }
    void setLimits(WebPageLimits limits) { limits_ = limits; }

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }

    void layoutSubviews() override;
    std::string accessibilityText() const override { return pageText(); }

private:
    struct Images {
        std::map<std::string, std::shared_ptr<Image>> ready;
        std::map<std::string, std::shared_ptr<HttpRequest>> pending;
        // Fetched, being decoded off the main thread: not asked for again
        // by the layouts each arrival starts meanwhile.
        std::set<std::string> decoding;
        // Asked for, to be fetched once those under way leave room.
        std::deque<std::string> waiting;
        // Not asked for again when the page is laid out anew.
        std::set<std::string> failed;
        unsigned generation = 0;
        // Set when the page's pictures are no longer wanted (another page,
        // or the view gone): their decodes on workers stop between scans.
        std::shared_ptr<std::atomic<bool>> unwanted = std::make_shared<std::atomic<bool>>(false);
        std::size_t requested = 0;  // fetches started for the shown page
        // What the ready pictures hold: pixels by their headers, encoded bytes.
        std::uint64_t pixels = 0;
        std::size_t bytes = 0;
        // Counts a picture in when the page's pictures have room for it.
        bool admit(const Image& image, const WebPageLimits& limits);
    };

    // The layout running on the layout thread, if any.
    struct Layout {
        std::shared_ptr<PageLayoutWorker::Ticket> ticket;
        bool forLoad = false;  // a new page, not the shown one again
        bool again = false;    // something changed meanwhile: lay out once more when it arrives
        unsigned serial = 0;   // only the newest layout's result is taken
    };

    bool begin(Page page);
    void show(PageLayoutWorker::Job job);
    void fail(const std::string& reason);
    void startLayout(PageLayoutWorker::Job job, bool forLoad);
    void laidOut(PageLayoutWorker::Result result, bool forLoad);
    void cancelLayout();
    // Lays the shown page out again, now or once the running layout arrives.
    void relayout();
    void fetchImage(const std::string& url);
    void startWaitingImages();
    void startImageFetch(const std::string& url);
    void imageArrived(const std::string& url, std::shared_ptr<Image> image);
    void openLink(const std::string& url);
    void cancelImages();
    void ensureContent();

    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<WebDocumentView> documentView_;
    std::shared_ptr<HtmlPage> page_;
    std::string pageText_;
    Layout layout_;
    PageLayoutWorker::Html shownHtml_;
    std::string shownBaseUrl_;
    Page requested_;
    std::vector<Page> log_;
    std::shared_ptr<WebPageFetch> fetch_;
    Images images_;
    bool loading_ = false;
    unsigned generation_ = 0;
    double textSizeFactor_ = 1;
    double laidOutWidth_ = -1;
    WebPageLimits limits_;
    std::weak_ptr<WebViewDelegate> delegate_;
};

}  // namespace platform
