/*
 * Fetches one page over HTTP. start builds the shared object and calls request. request checks the
 * address and gives the exchange whatever time is left of a deadline fixed at construction. The
 * client's redirect following is off, so a redirect answer calls request again with one hop fewer.
 * Every outcome ends in finish, which shares done_ with cancel so that the completion runs at most
 * once and never after cancel. toUtf8 stands apart, for whoever parses the body.
 */
#include "platform/ui/WebPageFetch.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/WebAddress.h"

namespace platform {

namespace {

constexpr const char* kTable = "WebView";

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// 300, 304 and 305 are not followed; they fall to the 2xx check and fail with the status text.
bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "Text/HTML; charset=utf-8" becomes "text/html": lowercased, parameters cut at ';', spaces
// removed.
bool isHtml(const HttpResponse& response) {
    std::string type = lower(response.contentType());
    type = type.substr(0, type.find(';'));
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    if (!type.empty()) return type == "text/html" || type == "application/xhtml+xml";
    // No type given: a body that opens with markup is taken for a page.
    auto first = std::find_if(response.body.begin(), response.body.end(),
                              [](unsigned char c) { return !std::isspace(c); });
    // An empty or all-whitespace body with no type is not a page.
    return first != response.body.end() && *first == '<';
}

// Codes with no case here all give the generic failure text.
std::string errorKey(const HttpError& error) {
    switch (error.code) {
        case kURLErrorTimedOut: return "web_error_timed_out";
        case kURLErrorDataLengthExceedsMaximum: return "web_error_too_large";
        case kURLErrorCannotConnectToHost:
        case kURLErrorNetworkConnectionLost:
        case -1003:  // the host cannot be found
            return "web_error_cannot_connect";
        case kURLErrorUnsupportedURL: return "web_error_unsupported_address";
        case kURLErrorBadURL: return "web_error_invalid_address";
        default: return "web_error_failed";
    }
}

}  // namespace

std::string WebPageFetch::describe(const std::string& key) { return Localization::shared().string(key, kTable); }

WebPageFetch::WebPageFetch(Private, WebPageLimits limits, Completion completion)
    : limits_(limits), completion_(std::move(completion)), deadline_(RunLoop::main().now() + limits.timeout) {}

std::shared_ptr<WebPageFetch> WebPageFetch::start(const std::string& url, WebPageLimits limits,
                                                  Completion completion) {
    auto fetch = std::make_shared<WebPageFetch>(Private{}, limits, std::move(completion));
    // The full allowance marks the first address; request compares against it to tell a redirect
    // target from the first address.
    fetch->request(url, limits.maxRedirects);
    return fetch;
}

// After this, finish and any answer still arriving do nothing.
void WebPageFetch::cancel() {
    done_ = true;
    completion_ = nullptr;
    if (current_) current_->cancel();
}

// done_ stops a second result. The completion is moved out before it runs, so it stays cleared
// even if it calls back into this fetch.
void WebPageFetch::finish(WebPageResult result) {
    if (done_) return;
    done_ = true;
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(std::move(result));
}

void WebPageFetch::request(const std::string& url, int redirectsLeft) {
    // Checks that fail before any exchange still report on a later turn of
    // the run loop, so a load always starts before it ends.
    auto failLater = [self = shared_from_this()](const std::string& key) {
        // The strong capture keeps the fetch alive until the failure is delivered, even if the
        // caller has dropped it; a cancel in between still suppresses it through done_.
        DispatchQueue::main()->async([self, key] { self->finish({"", "", describe(key), ""}); });
    };
    switch (webaddress::classify(url)) {
        case webaddress::Kind::Web: break;
        case webaddress::Kind::OtherScheme:
            // With maxRedirects 5, a first address of another scheme is unsupported. After one
            // redirect, redirectsLeft is 4, so a redirect to such an address is reported as a
            // redirect failure.
            failLater(redirectsLeft < limits_.maxRedirects ? "web_error_redirect" : "web_error_unsupported_address");
            return;
        case webaddress::Kind::Invalid: failLater("web_error_invalid_address"); return;
    }
    // With a 30 s limit and 12 s spent on two hops, the third exchange gets 18 s.
    Duration left = deadline_ - RunLoop::main().now();
    if (left <= Duration::zero()) {
        failLater("web_error_timed_out");
        return;
    }
    HttpRequestSpec spec;
    spec.url = url;
    spec.timeout = left;
    spec.maxBodyBytes = limits_.maxBytes;
    spec.followRedirects = false;  // each hop is checked here
    spec.headers = {{"Accept", "text/html,application/xhtml+xml;q=0.9,*/*;q=0.1"}};
    std::weak_ptr<WebPageFetch> weak = weak_from_this();
    // Only a weak pointer is held, so a dropped fetch ignores its answer.
    current_ = HttpClient::shared()->send(std::move(spec), [weak, url, redirectsLeft](HttpResult result) {
        auto self = weak.lock();
        if (!self || self->done_) return;
        if (result.error) {
            self->finish({"", "", describe(errorKey(*result.error)), ""});
            return;
        }
        const HttpResponse& response = *result.response;
        if (isRedirect(response.status)) {
            auto location = response.headers.find("location");
            // Starting from 5, five redirects are followed; a sixth arrives with 0 left and fails.
            if (location == response.headers.end() || redirectsLeft <= 0) {
                self->finish({"", "", describe("web_error_redirect"), ""});
                return;
            }
            // A relative Location resolves against the address that answered, and the result is
            // classified again.
            self->request(webaddress::resolve(url, location->second), redirectsLeft - 1);
            return;
        }
        if (response.status < 200 || response.status >= 300) {
            std::string text = describe("web_error_status");
            auto mark = text.find("%d");
            // Only the first "%d" is replaced, e.g. with 404.
            if (mark != std::string::npos) text.replace(mark, 2, std::to_string(response.status));
            self->finish({"", "", text, ""});
            return;
        }
        if (!isHtml(response)) {
            self->finish({"", "", describe("web_error_not_html"), ""});
            return;
        }
        std::string charset = response.charset();
        // The address passed on is the one after all redirects, used later as the page's base.
        self->finish({std::move(result.response->body), url, std::nullopt, std::move(charset)});
    });
}

std::string WebPageFetch::toUtf8(std::string body, const std::string& charset) {
    std::string name = lower(charset);
    // The original charset name goes to g_convert; if conversion fails, the raw body is kept and
    // only made valid.
    if (!name.empty() && name != "utf-8" && name != "utf8") {
        gsize written = 0;
        gchar* converted = g_convert(body.data(), gssize(body.size()), "UTF-8", charset.c_str(), nullptr, &written,
                                     nullptr);
        if (converted) {
            body.assign(converted, written);
            g_free(converted);
        }
    }
    gchar* valid = g_utf8_make_valid(body.data(), gssize(body.size()));
    // A null result from glib gives an empty string.
    std::string out = valid ? valid : "";
    g_free(valid);
    return out;
}

}  // namespace platform
