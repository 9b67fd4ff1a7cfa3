#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"

namespace platform {

// Error kinds, in the URL error domain the way the phone reports them.
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr long kURLErrorCancelled = -999;
inline constexpr long kURLErrorTimedOut = -1001;
inline constexpr long kURLErrorCannotConnectToHost = -1004;
inline constexpr long kURLErrorNetworkConnectionLost = -1005;
inline constexpr long kURLErrorBadServerResponse = -1011;
inline constexpr long kURLErrorBadURL = -1000;
inline constexpr long kURLErrorUnsupportedURL = -1002;
inline constexpr long kURLErrorDataLengthExceedsMaximum = -1103;
inline constexpr long kURLErrorCannotFindHost = -1003;
inline constexpr long kURLErrorHTTPTooManyRedirects = -1007;
inline constexpr long kURLErrorNotConnectedToInternet = -1009;
inline constexpr long kURLErrorCannotDecodeContentData = -1016;
inline constexpr long kURLErrorUnknown = -1;
// A download that could not be written where it goes.
inline constexpr long kURLErrorCannotWriteToFile = -3003;
// The file system's own domain, for a disk with no room left.
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr long kFileWriteOutOfSpaceError = 640;

// description is the text a user reads, in the interface's language; the
// transport's technical detail goes only to the log.
struct HttpError {
    std::string domain = kURLErrorDomain;
    long code = kURLErrorUnknown;
    std::string description;
};

struct HttpResponse {
    long status = 0;
    std::string body;                            // raw bytes as they arrived
    std::map<std::string, std::string> headers;  // names in lower case
    std::string contentType() const;             // "" when none
    std::string charset() const;                 // "" when the content type names none
    // When the server says it answered (its Date header), in seconds since
    // 1970; nullopt when it says nothing readable.
    std::optional<double> date() const;
};

struct FilePart {
    std::string name;
    std::string fileName;
    std::string mimeType;
    std::string data;
};

struct HttpRequestSpec {
    std::string method = "GET";  // GET or POST
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // POST bodies: form fields are sent form-encoded, or as multipart parts
    // when a file part is present; rawBody is sent as is when set.
    std::vector<std::pair<std::string, std::string>> formFields;
    std::optional<FilePart> filePart;
    std::optional<std::string> rawBody;
    std::string rawBodyContentType;
    // Measured on the run loop's clock; zero means no time-out of our own.
    Duration timeout = Duration::zero();
    std::optional<std::pair<long long, long long>> range;  // bytes first-last, last -1 = open
    // Off: a redirect answer is reported as it is, for callers that look at
    // each hop themselves.
    bool followRedirects = true;
    // The most body bytes accepted; a longer body ends the exchange with
    // kURLErrorDataLengthExceedsMaximum. Zero means no limit.
    std::size_t maxBodyBytes = 0;
};

// The transport's result: a response (any status) or an error, never both.
struct HttpResult {
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
};

// A running exchange. cancel() may be called from any thread; the completion
// then reports code -999 (unless it had already completed).
class HttpRequest : public Object {
public:
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isFinished() const { return finished_.load(); }

private:
    friend class HttpClient;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
};

// HTTP over libcurl: one easy handle per exchange, run off the caller's
// thread; the completion runs on the given queue (the main queue by default).
class HttpClient {
public:
    using Completion = std::function<void(HttpResult)>;

    static std::shared_ptr<HttpClient> shared();

    std::shared_ptr<HttpRequest> send(HttpRequestSpec spec, Completion completion,
                                      std::shared_ptr<DispatchQueue> completionQueue = DispatchQueue::main());

    // Convenience forms.
    std::shared_ptr<HttpRequest> get(const std::string& url, Completion completion);
    std::shared_ptr<HttpRequest> postForm(const std::string& url,
                                          std::vector<std::pair<std::string, std::string>> fields,
                                          Completion completion);

    // Percent-encodes a text for a URL query value or form field (RFC 3986
    // unreserved characters stay, everything else becomes %XX of its UTF-8 bytes).
    static std::string percentEncode(const std::string& text);
};

}  // namespace platform
