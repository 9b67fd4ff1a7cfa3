/*
 * Sends web-API requests through the shared HTTP client and hands the results to typed callbacks.
 * Each do* method builds a request spec; send() adds the timeout and body cap and schedules the
 * completion on the main queue. The completion lambda separates a 2xx answer from everything else,
 * and errorFromResult turns the rest into an error; doGetString also decodes the body to UTF-8
 * with iconv. The remaining members are small helpers: timed text overlays, progress overlays,
 * counter pings, network type mapping and query-string building.
 */
#include "common/HttpUtils.h"

#include <iconv.h>

#include "common/AppSettings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/foundation/Utf8.h"
#include "platform/net/TransportErrors.h"

namespace {

using platform::HttpClient;
using platform::HttpRequestSpec;
using platform::HttpResult;

// A transport failure leaves response empty, and only statuses 200 to 299 count, so a 304 or 404
// takes the failure path.
bool isSuccess(const HttpResult& result) {
    return result.response && result.response->status >= 200 && result.response->status <= 299;
}

// Converts text from a named character set to UTF-8; nullopt when it cannot.
std::optional<std::string> toUtf8(const std::string& bytes, const std::string& charset) {
    // Only the comparison uses the lower-cased copy; iconv_open gets the name as declared, and an
    // empty charset is taken as UTF-8, so the bytes pass through unconverted.
    std::string name = charset;
    for (auto& c : name) c = char(std::tolower((unsigned char)c));
    if (name.empty() || name == "utf-8" || name == "utf8") return bytes;
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == (iconv_t)-1) return std::nullopt;
    // Allows four output bytes per input byte plus slack; if the buffer still runs out, iconv
    // returns -1 and the result is nullopt.
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    // One call converts the whole body, and invalid or incomplete input sequences also return -1,
    // so a partly converted body is never returned.
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == (size_t)-1) return std::nullopt;
    // out.size() - outLeft is the number of bytes written; the unused tail is dropped.
    out.resize(out.size() - outLeft);
    return out;
}


HttpUtils::Handle send(HttpRequestSpec spec, std::function<void(HttpResult)> completion) {
    // Overwrites whatever timeout the spec held, so every exchange gets the same limit.
    spec.timeout = platform::seconds(HttpUtils::kRequestTimeout);
    // Answers are read whole into memory and parsed; a service that sends
    // without end must not take the memory with it.
    spec.maxBodyBytes = platform::kMaxWebApiAnswerBytes;
    // Completion is delivered on the main queue whichever thread started the request.
    return HttpClient::shared()->send(std::move(spec), std::move(completion), platform::DispatchQueue::main());
}

// Shared by doPost and doPostDated; the parameters go out as form fields in their given order.
HttpRequestSpec formPost(const std::string& url, const HttpUtils::Params& param) {
    HttpRequestSpec spec;
    spec.method = "POST";
    spec.url = url;
    spec.formFields = param;
    return spec;
}

}  // namespace

// A transport error keeps its own domain, code and description; otherwise the request reached the
// server and failed the 2xx check, and its status (0 with no response at all) is reported as a bad
// server response, e.g. "the server answered with status 503".
platform::Error HttpUtils::errorFromResult(const HttpResult& result) {
    if (result.error) return {result.error->domain, result.error->code, result.error->description};
    long status = result.response ? result.response->status : 0;
    auto error = platform::transportError(platform::kURLErrorBadServerResponse,
                                          "the server answered with status " + std::to_string(status));
    return {error.domain, error.code, error.description};
}

HttpUtils::Handle HttpUtils::doGetString(const std::string& url, TextSuccess success, Failure fail) {
    HttpRequestSpec spec;
    spec.url = url;
    // success and fail are moved into the completion; either may be null, and that outcome is then
    // dropped.
    return send(std::move(spec), [success = std::move(success), fail = std::move(fail)](HttpResult result) {
        if (!isSuccess(result)) {
            if (fail) fail(errorFromResult(result));
            return;
        }
        // charset() is whatever the response declares; toUtf8 treats an empty one as UTF-8.
        auto text = toUtf8(result.response->body, result.response->charset());
        // A UTF-8 or undeclared body passes through toUtf8 unchanged, so this validity check is
        // what rejects malformed bytes there.
        if (!text || !platform::isValidUtf8(*text)) {
            // A body that is not text in its declared character set is a failed answer.
            auto error = platform::transportError(platform::kURLErrorCannotDecodeContentData,
                                                  "the answer could not be decoded as text");
            if (fail) fail({error.domain, error.code, error.description});
            return;
        }
        if (success) success(*text);
    });
}

HttpUtils::Handle HttpUtils::doGet(const std::string& url, BytesSuccess success, Failure fail) {
    HttpRequestSpec spec;
    spec.url = url;
    return send(std::move(spec), [success = std::move(success), fail = std::move(fail)](HttpResult result) {
        if (!isSuccess(result)) {
            if (fail) fail(errorFromResult(result));
            return;
        }
        // The body is moved out of the result because BytesSuccess takes it by value.
        if (success) success(std::move(result.response->body));
    });
}

HttpUtils::Handle HttpUtils::doPost(const std::string& url, const Params& param, BytesSuccess success, Failure fail) {
    return send(formPost(url, param), [success = std::move(success), fail = std::move(fail)](HttpResult result) {
        if (!isSuccess(result)) {
            if (fail) fail(errorFromResult(result));
            return;
        }
        if (success) success(std::move(result.response->body));
    });
}

HttpUtils::Handle HttpUtils::doPostDated(const std::string& url, const Params& param, DatedSuccess success,
                                         Failure fail) {
    return send(formPost(url, param), [success = std::move(success), fail = std::move(fail)](HttpResult result) {
        if (!isSuccess(result)) {
            if (fail) fail(errorFromResult(result));
            return;
        }
        // Per DatedSuccess, this is nullopt when the service gave no time of its own.
        const auto answeredAt = result.response->date();
        if (success) success(std::move(result.response->body), answeredAt);
    });
}

// Posts the form fields plus one file part with the given field name, file name and content type.
// Unlike the other requests, it reports through a single callback: the body on success, nullopt on
// any failure, and no error.
HttpUtils::Handle HttpUtils::doUpLoad(const std::string& url, const Params& param, const std::string& data,
                                      const std::string& type, const std::string& name, const std::string& fileName,
                                      UploadResponse response) {
    HttpRequestSpec spec;
    spec.method = "POST";
    spec.url = url;
    spec.formFields = param;
    spec.filePart = platform::FilePart{name, fileName, type, data};
    return send(std::move(spec), [response = std::move(response)](HttpResult result) {
        // Without a callback the result is ignored, though the request still runs.
        if (!response) return;
        if (isSuccess(result))
            response(result.response->body);
        else
            response(std::nullopt);
    });
}

// Same as the three-argument form, with no completion.
void HttpUtils::ShowAlertWithText(const std::string& text, const std::shared_ptr<platform::View>& dependView) {
    ShowAlertWithText(text, dependView, nullptr);
}

void HttpUtils::ShowAlertWithText(const std::string& text, const std::shared_ptr<platform::View>& dependView,
                                  std::function<void()> completeBlock) {
    // Unlimited lines, so a long message wraps instead of being cut.
    auto overlay = platform::Overlay::showOn(dependView, platform::Overlay::Mode::Text);
    overlay->detailLabel().setFont(platform::Font::system(15));
    overlay->detailLabel().setNumberOfLines(0);
    overlay->setDetailText(text);
    // The overlay keeps itself alive through this block until it is gone.
    platform::DispatchQueue::main()->afterSeconds(kAlertSeconds, [overlay, done = std::move(completeBlock)]() mutable {
        // Animated hide; done runs after it, if one was given.
        overlay->hide(true, std::move(done));
    });
}

std::shared_ptr<platform::Overlay> HttpUtils::showProgressDialog(const std::string& text,
                                                                 const std::shared_ptr<platform::View>& dependView) {
    auto overlay = platform::Overlay::showOn(dependView, platform::Overlay::Mode::Progress);
    overlay->setTitleText(text);
    return overlay;
}

// Hides without animation; a null dialog is ignored.
void HttpUtils::hideProgressDialog(const std::shared_ptr<platform::Overlay>& dialog) {
    if (dialog) dialog->hide(false);
}

void HttpUtils::doUpdateStatisticInfoWithType(const std::string& type, const std::string& action,
                                              const std::string& objId) {
    std::string idKey;
    // "feed" ids are sent as fid and "song" ids as md5sum; any other type sends nothing.
    if (type == "feed")
        idKey = "fid";
    else if (type == "song")
        idKey = "md5sum";
    else
        return;
    // Example: type "song", action "play", id "abc" gives the counter URL followed by
    // "?action=play&md5sum=abc".
    std::string url = AppSettings::webApiUrl("apptest/v1.php/counter/song_count_update") + "?" +
                      queryString({{"action", action}, {idKey, objId}});
    // Both callbacks are null, so the answer and any failure are dropped.
    doGet(url, nullptr, nullptr);
}

// Any positive raw value counts as connected, including values getNetworkType maps to 0, such as 4
// or anything above 5.
bool HttpUtils::isNetworkAvailable() { return platform::Device::rawNetworkType() > 0; }

int HttpUtils::getNetworkType() {
    int raw = platform::Device::rawNetworkType();
    // Raw 1 to 3 pass through and raw 5 becomes 4; 0, 4, negatives and anything above 5 give 0.
    if (raw >= 1 && raw <= 3) return raw;
    if (raw == 5) return 4;
    return 0;
}

// Pairs keep their order and duplicates are kept, so {{"a","1"},{"b","2"}} gives "a=1&b=2"; an
// empty list gives an empty string.
std::string HttpUtils::queryString(const Params& params) {
    std::string out;
    for (const auto& [key, value] : params) {
        if (!out.empty()) out += '&';
        out += HttpClient::percentEncode(key) + "=" + HttpClient::percentEncode(value);
    }
    return out;
}
