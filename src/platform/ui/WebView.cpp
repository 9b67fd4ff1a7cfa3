#include "platform/ui/WebView.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/HtmlPage.h"
#include "platform/ui/Image.h"
#include "platform/ui/PageLayoutWorker.h"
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
    cancelLayout();
    cancelImages();
    // The page's teardown is left to the layout thread; the document view
    // may outlive this view for a moment, so it lets go first.
    if (documentView_) documentView_->setPage(nullptr);
    PageLayoutWorker::shared().dispose(std::move(page_));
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
    if (!begin({url, nullptr, false})) return;
    std::weak_ptr<View> weak = weak_from_this();
    unsigned generation = generation_;
    fetch_ = WebPageFetch::start(url, limits_, [weak, generation](WebPageResult result) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->generation_ != generation) return;
        self->fetch_.reset();
        if (result.error) {
            self->fail(*result.error);
            return;
        }
        PageLayoutWorker::Job job;
        job.html = std::make_shared<const std::string>(std::move(result.html));
        job.fromFetch = true;
        job.charset = std::move(result.charset);
        job.baseUrl = std::move(result.url);
        self->show(std::move(job));
    });
}

void WebView::loadHTMLString(std::string html, const std::string& baseUrl) {
    loadHTMLString(std::make_shared<const std::string>(std::move(html)), baseUrl);
}

void WebView::loadHTMLString(std::shared_ptr<const std::string> html, const std::string& baseUrl) {
    if (!html) html = std::make_shared<const std::string>();
    // The same size limit as a fetched page; the log keeps only what is shown.
    const bool tooLarge = html->size() > limits_.maxBytes;
    auto shared = tooLarge ? std::make_shared<const std::string>() : std::move(html);
    if (!begin({baseUrl, shared, true})) return;
    if (tooLarge) {
        std::weak_ptr<View> weak = weak_from_this();
        unsigned generation = generation_;
        DispatchQueue::main()->async([weak, generation] {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (!self || self->generation_ != generation) return;
            self->fail(WebPageFetch::describe("web_error_too_large"));
        });
        return;
    }
    PageLayoutWorker::Job job;
    job.html = std::move(shared);
    // A base address that is not a web address resolves nothing.
    job.baseUrl = webaddress::isWeb(baseUrl) ? baseUrl : std::string();
    // The laid-out page arrives on a later turn of the main loop, after the
    // start has been reported.
    show(std::move(job));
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
    // A page still being laid out for the running load is not shown.
    if (layout_.forLoad) cancelLayout();
    loading_ = false;
}

void WebView::show(PageLayoutWorker::Job job) { startLayout(std::move(job), true); }

void WebView::fail(const std::string& reason) {
    loading_ = false;
    if (auto d = delegate()) d->didFailLoad(*this, reason);
}

void WebView::startLayout(PageLayoutWorker::Job job, bool forLoad) {
    ensureContent();
    cancelLayout();
    job.textSizeFactor = textSizeFactor_;
    job.limits = limits_.html;
    job.width = bounds().width();
    job.viewport = bounds().size;
    // A new page starts without the shown page's pictures.
    if (!forLoad) job.images = images_.ready;
    laidOutWidth_ = job.width;
    layout_.forLoad = forLoad;
    const unsigned serial = layout_.serial;
    std::weak_ptr<View> weak = weak_from_this();
    layout_.ticket = PageLayoutWorker::shared().start(
        std::move(job), [weak, serial, forLoad](PageLayoutWorker::Result result) {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (!self || self->layout_.serial != serial) {
                PageLayoutWorker::shared().dispose(std::move(result.page));
                return;
            }
            self->laidOut(std::move(result), forLoad);
        });
}

void WebView::cancelLayout() {
    if (layout_.ticket) layout_.ticket->cancel();
    layout_.ticket.reset();
    layout_.forLoad = false;
    layout_.again = false;
    ++layout_.serial;
}

void WebView::laidOut(PageLayoutWorker::Result result, bool forLoad) {
    const bool again = layout_.again;
    layout_.ticket.reset();
    layout_.forLoad = false;
    layout_.again = false;
    ++layout_.serial;
    if (forLoad) {
        cancelImages();
        images_.ready.clear();
        images_.failed.clear();
        images_.pixels = 0;
        images_.bytes = 0;
    }
    shownHtml_ = std::move(result.html);
    shownBaseUrl_ = std::move(result.baseUrl);
    pageText_ = std::move(result.text);
    std::weak_ptr<View> weak = weak_from_this();
    HtmlPage::Callbacks callbacks;
    callbacks.imageWanted = [weak](const std::string& url) {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->fetchImage(url);
    };
    callbacks.linkActivated = [weak](const std::string& url) {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->openLink(url);
    };
    result.page->setCallbacks(std::move(callbacks));
    // The page shown until now is let go of on the layout thread.
    std::shared_ptr<HtmlPage> previous = std::move(page_);
    page_ = std::move(result.page);
    documentView_->setPage(page_);
    PageLayoutWorker::shared().dispose(std::move(previous));
    const Rect b = bounds();
    const double height = page_->height();
    documentView_->setFrame(Rect(0, 0, b.width(), std::max(height, b.height())));
    scroll_->setContentSize({b.width(), height});
    if (forLoad) scroll_->setContentOffset({0, 0});
    for (const auto& url : result.wantedImages) fetchImage(url);
    // The width may have changed, or a picture arrived, while this layout ran.
    if (again || b.width() != result.width) relayout();
    if (forLoad) {
        loading_ = false;
        if (auto d = delegate()) d->didFinishLoad(*this);
    }
}

void WebView::relayout() {
    if (layout_.ticket) {
        layout_.again = true;
        return;
    }
    if (!page_) return;
    PageLayoutWorker::Job job;
    job.html = shownHtml_;
    job.baseUrl = shownBaseUrl_;
    startLayout(std::move(job), false);
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    ensureContent();
    scroll_->setFrame(Rect(0, 0, bounds().width(), bounds().height()));
    if ((page_ || layout_.ticket) && bounds().width() != laidOutWidth_) relayout();
}

void WebView::setTextSizeFactor(double factor) {
    if (factor <= 0 || factor == textSizeFactor_) return;
    textSizeFactor_ = factor;
    relayout();
}

void WebView::fetchImage(const std::string& url) {
    if (images_.ready.count(url) || images_.pending.count(url) || images_.decoding.count(url) ||
        images_.failed.count(url) ||
        std::find(images_.waiting.begin(), images_.waiting.end(), url) != images_.waiting.end())
        return;
    if (images_.requested >= kMaxImagesPerPage) return;
    ++images_.requested;
    images_.waiting.push_back(url);
    startWaitingImages();
}

void WebView::startWaitingImages() {
    // Every body may be as large as kMaxImageBytes, and all arrive at once
    // when fetched at once: the fetches under way bring no more than the
    // page's pictures have room left for.
    auto room = [&] {
        const std::size_t underWay = images_.pending.size() + images_.decoding.size();
        return images_.pixels < limits_.maxPicturePixels &&
               images_.bytes + underWay * kMaxImageBytes < limits_.maxPictureBytes;
    };
    while (!images_.waiting.empty() && room()) {
        const std::string url = std::move(images_.waiting.front());
        images_.waiting.pop_front();
        startImageFetch(url);
    }
    // With nothing under way and no room, what waits would never fit.
    if (images_.pending.empty() && images_.decoding.empty()) {
        for (auto& url : images_.waiting) images_.failed.insert(std::move(url));
        images_.waiting.clear();
    }
}

void WebView::startImageFetch(const std::string& url) {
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
        if (!result.response || result.response->status != 200) return self->imageArrived(url, nullptr);
        // Decoding a large picture takes a good part of a second: it is done
        // here, off the main thread, which then only draws the pixels.
        auto body = std::make_shared<std::string>(std::move(result.response->body));
        result = {};
        self->images_.decoding.insert(url);
        DispatchQueue::global()->async([weak, url, generation, body, unwanted = self->images_.unwanted]() mutable {
            if (*unwanted) return;
            // A missing or unreadable image leaves its box empty.
            auto image = Image::fromData(*body, 1);
            if (image && !decodedSurface(*image, [&unwanted] { return unwanted->load(); }) && *unwanted) return;
            body.reset();
            DispatchQueue::main()->async([weak, url, generation, image] {
                auto self = std::static_pointer_cast<WebView>(weak.lock());
                if (!self || self->images_.generation != generation) return;
                self->images_.decoding.erase(url);
                self->imageArrived(url, image);
            });
        });
    });
}

void WebView::imageArrived(const std::string& url, std::shared_ptr<Image> image) {
    if (!image || !images_.admit(*image, limits_)) {
        images_.failed.insert(url);
    } else {
        images_.ready[url] = std::move(image);
        relayout();
    }
    startWaitingImages();
}

std::shared_ptr<const Image> WebView::arrivedImage(const std::string& absoluteUrl) const {
    auto found = images_.ready.find(absoluteUrl);
    return found == images_.ready.end() ? nullptr : found->second;
}

bool WebView::Images::admit(const Image& image, const WebPageLimits& limits) {
    const auto pixels = std::uint64_t(std::llround(image.size().width * image.scale())) *
                        std::uint64_t(std::llround(image.size().height * image.scale()));
    const std::size_t size = image.encoded().size();
    if (this->pixels + pixels > limits.maxPicturePixels || bytes + size > limits.maxPictureBytes) return false;
    this->pixels += pixels;
    bytes += size;
    return true;
}

void WebView::cancelImages() {
    for (auto& [url, request] : images_.pending) request->cancel();
    images_.pending.clear();
    images_.decoding.clear();  // their results are dropped by the generation below
    images_.waiting.clear();
    images_.requested = 0;
    ++images_.generation;  // answers already on their way are dropped
    images_.unwanted->store(true);
    images_.unwanted = std::make_shared<std::atomic<bool>>(false);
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

double WebView::documentHeight() const { return page_ ? page_->height() : 0; }

}  // namespace platform
