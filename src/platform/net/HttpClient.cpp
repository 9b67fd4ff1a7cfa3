#include "platform/net/HttpClient.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlExchange.h"
#include "platform/net/ExchangeInFlight.h"
#include "platform/net/TransportErrors.h"

namespace platform {

namespace {

HttpError cancelledError() { return transportError(kURLErrorCancelled, ""); }

HttpError timedOutError() { return transportError(kURLErrorTimedOut, ""); }

}  // namespace

void HttpRequest::cancel() { cancelled_.store(true); }

std::shared_ptr<HttpClient> HttpClient::shared() {
    static auto client = std::make_shared<HttpClient>();
    return client;
}

std::shared_ptr<HttpRequest> HttpClient::send(HttpRequestSpec spec, Completion completion,
                                              std::shared_ptr<DispatchQueue> completionQueue) {
    auto request = std::make_shared<HttpRequest>();
    if (!completionQueue) completionQueue = DispatchQueue::main();

    // The time-out runs on the run loop's clock, so a test that moves a manual
    // clock past it sees the request fail without waiting in real time.
    std::optional<TimePoint> deadline;
    if (spec.timeout > Duration::zero()) deadline = RunLoop::main().now() + spec.timeout;

    auto inFlight = std::make_shared<ExchangeInFlight>(spec.url);
    DispatchQueue::global()->async([request, spec = std::move(spec), completion = std::move(completion),
                                    completionQueue = std::move(completionQueue), deadline,
                                    inFlight = std::move(inFlight)]() mutable {
        StopCheck shouldStop = [&request, deadline]() -> std::optional<HttpError> {
            if (request->isCancelled()) return cancelledError();
            if (deadline && RunLoop::main().now() >= *deadline) return timedOutError();
            return std::nullopt;
        };
        HttpResult result = performExchange(spec, shouldStop);
        // The exchange stays in flight until the block that delivers its
        // result has run (or was dropped) and let go of it.
        completionQueue->async([request, completion = std::move(completion), result = std::move(result),
                                inFlight = std::move(inFlight)]() mutable {
            // A cancel that lands after the transfer but before delivery still
            // wins: whoever cancelled no longer expects the answer.
            if (request->isCancelled()) result = HttpResult{std::nullopt, cancelledError()};
            request->finished_.store(true);
            if (completion) completion(std::move(result));
        });
    });
    return request;
}

std::shared_ptr<HttpRequest> HttpClient::get(const std::string& url, Completion completion) {
    HttpRequestSpec spec;
    spec.method = "GET";
    spec.url = url;
    return send(std::move(spec), std::move(completion));
}

std::shared_ptr<HttpRequest> HttpClient::postForm(const std::string& url,
                                                  std::vector<std::pair<std::string, std::string>> fields,
                                                  Completion completion) {
    HttpRequestSpec spec;
    spec.method = "POST";
    spec.url = url;
    spec.formFields = std::move(fields);
    return send(std::move(spec), std::move(completion));
}

std::string HttpClient::percentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace platform
