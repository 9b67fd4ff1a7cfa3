#include "platform/ui/WebView.h"

#include <algorithm>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/HtmlPage.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebAddress.h"
#include "platform/ui/WebDocumentView.h"

namespace platform {

namespace {
constexpr std::size_t kMaxImageBytes = 2 * 1024 * 1024;
// Pictures fetched for one page; a page of thousands of pictures shows the first ones.
constexpr std::size_t kMaxImagesPerPage = 64;
}  // namespace

WebView::WebView(Rect frame) : View(frame) { setBackgroundColor(Color::white()); }

WebView::~WebView() {
    if (fetch_) fetch_->cancel();
    cancelImages();
}

void WebView::ensureContent() {
    if (scroll_) return;
    scroll_ = std::make_shared<ScrollView>(bounds());
    scroll_->setBackgroundColor(Color::white());
    documentView_ = construct<WebDocumentView>(Rect(0, 0, bounds().width(), bounds().height()));
    scroll_->addSubview(documentView_);
    addSubview(scroll_);
}

const std::shared_ptr<ScrollView>& WebView::scrollView() {
    ensureContent();
    return scroll_;
}

void WebView::loadRequest(const std::string& url) {
    if (!begin({url, "", false})) return;
    std::weak_ptr<View> weak = weak_from_this();
    unsigned generation = generation_;
    fetch_ = WebPageFetch::start(url, limits_, [weak, generation](WebPageResult result) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->generation_ != generation) return;
        self->fetch_.reset();
        if (result.error)
            self->fail(*result.error);
        else
            self->show(result.html, result.url);
    });
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
    // The same size limit as a fetched page; the log keeps only what is shown.
    const bool tooLarge = html.size() > limits_.maxBytes;
    if (!begin({baseUrl, tooLarge ? std::string() : html, true})) return;
    std::weak_ptr<View> weak = weak_from_this();
    unsigned generation = generation_;
    if (tooLarge) {
        DispatchQueue::main()->async([weak, generation] {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (!self || self->generation_ != generation) return;
            self->fail(WebPageFetch::describe("web_error_too_large"));
        });
        return;
    }
    // A base address that is not a web address resolves nothing.
    std::string base = webaddress::isWeb(baseUrl) ? baseUrl : std::string();
    DispatchQueue::main()->async([weak, generation, html, base] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->generation_ != generation) return;
        self->show(html, base);
    });
}

bool WebView::begin(Page page) {
    auto d = delegate();
    if (!page.isHtml && d && !d->shouldStartLoad(*this, page.url)) return false;
    stopLoading();
    requested_ = page;
    log_.push_back(std::move(page));
    loading_ = true;
    if (d) d->didStartLoad(*this);
    return true;
}

void WebView::stopLoading() {
    ++generation_;  // answers of the running load see a newer generation and do nothing
    if (fetch_) fetch_->cancel();
    fetch_.reset();
    loading_ = false;
}

void WebView::show(const std::string& html, const std::string& baseUrl) {
    cancelImages();
    images_.ready.clear();
    shownHtml_ = html;
    shownBaseUrl_ = baseUrl;
    buildPage();
    loading_ = false;
    if (auto d = delegate()) d->didFinishLoad(*this);
}

void WebView::fail(const std::string& reason) {
    loading_ = false;
    if (auto d = delegate()) d->didFailLoad(*this, reason);
}

void WebView::buildPage() {
    ensureContent();
    std::weak_ptr<View> weak = weak_from_this();
    HtmlPage::Callbacks callbacks;
    callbacks.imageWanted = [weak](const std::string& url) {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->fetchImage(url);
    };
    callbacks.linkActivated = [weak](const std::string& url) {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->openLink(url);
    };
    page_ = std::make_shared<HtmlPage>(shownHtml_, shownBaseUrl_, textSizeFactor_, std::move(callbacks), limits_.html);
    for (const auto& [url, image] : images_.ready) page_->setImage(url, image);
    documentView_->setPage(page_);
    scroll_->setContentOffset({0, 0});
    laidOutWidth_ = -1;
    relayout();
}

void WebView::relayout() {
    if (!page_ || !scroll_) return;
    const Rect b = bounds();
    const double height = page_->layout(b.width(), b.size);
    laidOutWidth_ = b.width();
    documentView_->setFrame(Rect(0, 0, b.width(), std::max(height, b.height())));
    scroll_->setContentSize({b.width(), height});
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    ensureContent();
    scroll_->setFrame(Rect(0, 0, bounds().width(), bounds().height()));
    if (page_ && bounds().width() != laidOutWidth_) relayout();
}

void WebView::setTextSizeFactor(double factor) {
    if (factor <= 0 || factor == textSizeFactor_) return;
    textSizeFactor_ = factor;
    if (page_) buildPage();
}

void WebView::fetchImage(const std::string& url) {
    if (images_.ready.count(url) || images_.pending.count(url)) return;
    if (images_.requested >= kMaxImagesPerPage) return;
    ++images_.requested;
    HttpRequestSpec spec;
    spec.url = url;
    spec.timeout = limits_.timeout;
    spec.maxBodyBytes = kMaxImageBytes;
    std::weak_ptr<View> weak = weak_from_this();
    unsigned generation = images_.generation;
    images_.pending[url] = HttpClient::shared()->send(std::move(spec), [weak, url, generation](HttpResult result) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->images_.generation != generation) return;
        self->images_.pending.erase(url);
        // A missing or unreadable image leaves its box empty.
        if (!result.response || result.response->status != 200) return;
        auto image = Image::fromData(result.response->body, 1);
        if (!image) return;
        self->images_.ready[url] = image;
        if (self->page_) {
            self->page_->setImage(url, image);
            self->relayout();
        }
    });
}

void WebView::cancelImages() {
    for (auto& [url, request] : images_.pending) request->cancel();
    images_.pending.clear();
    images_.requested = 0;
    ++images_.generation;  // answers already on their way are dropped
}

void WebView::openLink(const std::string& url) {
    // Only web addresses open; anything else (javascript:, file:, mailto:)
    // is refused. The load starts on the next turn, outside the page's own
    // tap handling, since it replaces the page.
    if (!webaddress::isWeb(url)) return;
    std::weak_ptr<View> weak = weak_from_this();
    DispatchQueue::main()->async([weak, url] {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->loadRequest(url);
    });
}

std::string WebView::title() const { return page_ ? page_->title() : std::string(); }

std::string WebView::pageText() const { return page_ ? page_->text() : std::string(); }

double WebView::documentHeight() const { return page_ ? page_->height() : 0; }

}  // namespace platform
