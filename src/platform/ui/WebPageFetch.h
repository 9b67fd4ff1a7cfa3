#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/ui/HtmlBounds.h"
#include "platform/ui/PictureHeader.h"

namespace platform {

class HttpRequest;

// What a page load may cost.
struct WebPageLimits {
    Duration timeout = seconds(30);       // the whole load, redirects included, on the run loop's clock
    std::size_t maxBytes = 4 * 1024 * 1024;  // of the page's body
    int maxRedirects = 5;
    HtmlLimits html;  // what the page may hold once parsed (for HTML strings too)
    // What the page's pictures may hold together, counted as they arrive:
    // the pixels of one picture at the budget (decoding costs four bytes a
    // pixel, and the ones shown stay decoded) and the bytes of a few large
    // pictures (each is kept until it is drawn). A picture past that leaves
    // its box empty, as a failed one does; a page of a few dozen photos fits.
    std::uint64_t maxPicturePixels = kMaxPicturePixels;
    std::size_t maxPictureBytes = 8 * 1024 * 1024;
};

// The result of a page load: the page's body as it came, in the charset the
// answer named ("" for none), with the address it came from, or a
// description of why there is none (localised, for people). The body is
// made UTF-8 (toUtf8) where the page is parsed, off the main thread.
struct WebPageResult {
    std::string html;
    std::string url;
    std::optional<std::string> error;
    std::string charset;
};

// Fetches one web page through the HTTP client: web addresses only, each
// redirect checked the same way, a time-out and a size limit, and a body
// that must be HTML. The completion runs once on the main queue, unless the
// fetch was cancelled first.
class WebPageFetch : public std::enable_shared_from_this<WebPageFetch> {
public:
    using Completion = std::function<void(WebPageResult)>;

    static std::shared_ptr<WebPageFetch> start(const std::string& url, WebPageLimits limits, Completion completion);
    void cancel();

    // The description of a failure, in the device's language.
    static std::string describe(const std::string& key);
    // A body as UTF-8: converted from charset, and any byte sequence that is
    // still not UTF-8 replaced, so the parser only ever sees valid text.
    static std::string toUtf8(std::string body, const std::string& charset);

    struct Private {};
    WebPageFetch(Private, WebPageLimits limits, Completion completion);

private:
    void request(const std::string& url, int redirectsLeft);
    void finish(WebPageResult result);

    WebPageLimits limits_;
    Completion completion_;
    TimePoint deadline_;
    std::shared_ptr<HttpRequest> current_;
    bool done_ = false;
};

}  // namespace platform
