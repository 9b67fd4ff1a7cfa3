/*
 * Runs one HTTP GET or POST with libcurl and returns a response or an HttpError. performExchange
 * checks the scheme, method, headers and range before anything is sent. It then configures an easy
 * handle and drives it through a multi handle, asking the caller's StopCheck between rounds of at
 * most 20 ms. A Transfer on its stack is shared with three callbacks, which gather the body, keep
 * the last header block and ask the stop check. A stop error recorded by any of them is reported
 * in place of curl's own result.
 */
#include "platform/net/CurlExchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/net/CurlErrors.h"
#include "platform/net/HttpScheme.h"
#include "platform/net/TransportErrors.h"

namespace platform {

namespace {

// The only time limit given to curl; it bounds connection setup, and a transfer already running
// ends early only through the stop check.
constexpr long kConnectTimeoutSeconds = 15;
constexpr long kMaxRedirects = 10;
constexpr int kPollMilliseconds = 20;
// Set for the first URL and for redirects, so a redirect to any other scheme fails.
constexpr const char* kAllowedSchemes = "http,https";

// Lives on performExchange's stack; the callbacks get its address as their user pointer.
struct Transfer {
    const StopCheck* shouldStop = nullptr;
    std::optional<HttpError> stopError;
    std::size_t maxBodyBytes = 0;  // zero: no limit
    std::string body;
    std::map<std::string, std::string> headers;

    bool checkStop() {
        // Once a stop error exists the check is not asked again, so the first reason stays,
        // including the size error onBody sets.
        if (!stopError && *shouldStop) stopError = (*shouldStop)();
        return stopError.has_value();
    }
};

std::string lowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Trailing CR and LF go too, since curl hands over each header line with its line ending.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    // With a limit of 1000 and 900 bytes kept, a 200-byte chunk gives 1100 and ends the transfer,
    // while a chunk that reaches exactly 1000 is kept.
    if (transfer->maxBodyBytes && transfer->body.size() + size * count > transfer->maxBodyBytes) {
        // Returning short aborts the transfer; the stop error explains why.
        transfer->stopError = transportError(kURLErrorDataLengthExceedsMaximum, "the answer is larger than " +
                                                                                   std::to_string(transfer->maxBodyBytes) +
                                                                                   " bytes");
        return 0;
    }
    transfer->body.append(data, size * count);
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line = trim(std::string_view(data, size * count));
    // Each status line starts a new header block (redirects, 100 Continue);
    // only the last block describes the response we keep.
    if (line.rfind("HTTP/", 0) == 0) {
        transfer->headers.clear();
        return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return size * count;
    std::string name = lowerCase(trim(line.substr(0, colon)));
    std::string value(trim(line.substr(colon + 1)));
    auto [it, inserted] = transfer->headers.emplace(name, value);
    // A repeated header is joined: "Vary: a" then "Vary: b" give "a, b".
    if (!inserted) it->second += ", " + value;
    return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->checkStop() ? 1 : 0;
}

bool isHeaderToken(const std::string& name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        // The token characters of HTTP field names: "X-Id" passes, "X Id" does not.
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

bool isHeaderValue(const std::string& value) {
    // A CR or LF would end the header line early, and a NUL would cut the C string that curl
    // copies.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

HttpError requestError(long code, const std::string& detail) { return transportError(code, detail); }

// Fields are joined in their order: ("a","1") and ("b","2") give "a=1&b=2"; no fields give an
// empty body.
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += HttpClient::percentEncode(name) + '=' + HttpClient::percentEncode(value);
    }
    return body;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Adds one header line; curl copies the text.
bool appendHeader(std::unique_ptr<curl_slist, SlistDeleter>& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    (void)list.release();
    list.reset(grown);
    return true;
}

}  // namespace

HttpResult performExchange(const HttpRequestSpec& spec, const StopCheck& shouldStop) {
    static std::once_flag curlInit;
    // curl_global_init must run before any handle is made; call_once makes concurrent first
    // callers wait for the one initialization.
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    HttpResult result;
    Transfer transfer;
    transfer.shouldStop = &shouldStop;
    transfer.maxBodyBytes = spec.maxBodyBytes;
    // A stop requested before the call returns its error without creating any handle.
    if (transfer.checkStop()) {
        result.error = transfer.stopError;
        return result;
    }
    // Checked here for a clear message; the protocol options below also refuse other schemes
    // inside curl.
    if (!hasHttpScheme(spec.url)) {
        result.error = requestError(kURLErrorBadURL, "unsupported URL: only http and https are allowed");
        return result;
    }
    const bool isPost = spec.method == "POST";
    if (!isPost && spec.method != "GET") {
        result.error = requestError(kURLErrorBadURL, "unsupported method " + spec.method);
        return result;
    }

    // Declared so that they outlive the easy handle that points at them.
    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        result.error = requestError(kURLErrorUnknown, "could not create a transfer");
        return result;
    }
    CURL* handle = easy.get();
    char errorText[CURL_ERROR_SIZE] = {0};

    for (const auto& [name, value] : spec.headers) {
        // Checked before any option is set; one bad header fails the whole request.
        if (!isHeaderToken(name) || !isHeaderValue(value)) {
            result.error = requestError(kURLErrorBadURL, "invalid request header '" + name + "'");
            return result;
        }
        appendHeader(headerList, name + ": " + value);
    }

    curl_easy_setopt(handle, CURLOPT_URL, spec.url.c_str());
    // Keeps curl from using signals for its timeouts, which it cannot rely on when transfers run
    // on several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedSchemes);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedSchemes);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, spec.followRedirects ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    // Without this, curl never calls the transfer-info callback, and onProgress could not stop a
    // transfer.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

    if (spec.range) {
        auto [first, last] = *spec.range;
        // A negative last means open-ended: (100, -1) becomes "100-", (0, 499) becomes "0-499",
        // and (10, 5) is refused.
        if (first < 0 || (last >= 0 && last < first)) {
            result.error = requestError(kURLErrorBadURL, "invalid byte range");
            return result;
        }
        std::string range = std::to_string(first) + "-" + (last >= 0 ? std::to_string(last) : std::string());
        curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());  // curl copies the text
    } else {
        // Compressed answers arrive decoded, as the phone's loader gives them;
        // ranges stay plain so byte offsets mean what the caller asked.
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    }

    if (isPost) {
        // A 100-continue round trip only adds latency with the services we talk to.
        appendHeader(headerList, "Expect:");
        if (spec.rawBody) {
            const std::string& type =
                spec.rawBodyContentType.empty() ? std::string("application/octet-stream") : spec.rawBodyContentType;
            appendHeader(headerList, "Content-Type: " + type);
            // The size is set first, so COPYPOSTFIELDS copies that many bytes, zero bytes
            // included, instead of stopping at the first NUL.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.rawBody->size()));
            curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, spec.rawBody->data());
        } else if (spec.filePart) {
            mime.reset(curl_mime_init(handle));
            for (const auto& [name, value] : spec.formFields) {
                curl_mimepart* part = curl_mime_addpart(mime.get());
                curl_mime_name(part, name.c_str());
                curl_mime_data(part, value.data(), value.size());
            }
            const FilePart& file = *spec.filePart;
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, file.name.c_str());
            curl_mime_filename(part, file.fileName.c_str());
            curl_mime_type(part, file.mimeType.empty() ? "application/octet-stream" : file.mimeType.c_str());
            curl_mime_data(part, file.data.data(), file.data.size());
            curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
        } else {
            std::string body = formBody(spec.formFields);
            appendHeader(headerList, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            // COPYPOSTFIELDS copies the body, so the local string may end with this block.
            curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body.c_str());
        }
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    if (headerList) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());

    // The multi interface lets us look at the stop flags every few
    // milliseconds instead of once a second, so a cancel or a time-out on the
    // run loop's clock ends the transfer promptly.
    curl_multi_add_handle(multi.get(), handle);
    // Declared after both handles, so it is destroyed first. It takes the easy handle out of the
    // multi handle before either is cleaned up, on every return from here on.
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi.get(), handle};

    std::optional<CURLcode> outcome;
    while (true) {
        int running = 0;
        CURLMcode status = curl_multi_perform(multi.get(), &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) outcome = message->data.result;
        }
        // Leaves on completion, on a multi-handle error, or when nothing is left running; the last
        // two without an outcome are reported as a transfer that stopped without a result.
        if (outcome || status != CURLM_OK || running == 0) break;
        // Checked here as well as in onProgress, so a stop takes effect between rounds even when
        // curl calls nothing back.
        if (transfer.checkStop()) break;
        // Waits at most 20 ms for socket activity, which bounds how long a stop waits to be seen.
        curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
    }

    // Comes first because a size or stop abort also leaves curl a failure code, a write error or
    // an abort by callback, that would hide the real reason.
    if (transfer.stopError) {
        result.error = transfer.stopError;
    } else if (!outcome) {
        result.error = requestError(kURLErrorUnknown, "the transfer stopped without a result");
    } else if (*outcome != CURLE_OK) {
        long osErrno = 0;
        curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osErrno);
        result.error = httpErrorFromCurl(*outcome, errorText, osErrno);
    } else {
        HttpResponse response;
        // The status of the last response after any redirects; an HTTP error status still comes
        // back as a response, not an error.
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
        response.body = std::move(transfer.body);
        response.headers = std::move(transfer.headers);
        result.response = std::move(response);
    }
    return result;
}

}  // namespace platform
