/*
 * Builds the recognition service's multipart bodies and request specs. Each text field becomes its
 * own part, enciphered except for the signing field. A bytes field becomes one file part. Both
 * POST and GET bound the size of the answer they accept.
 */
#include "recognition/HttpWrapper.h"

#include "recognition/HttpZorvekIceKey.h"

namespace {

constexpr const char* kCrLf = "\r\n";

void appendBoundary(std::string& body) {
    body += "--";
    body += HttpWrapper::kBoundary;
    body += kCrLf;
}

}  // namespace

std::string HttpWrapper::multipartBody(const HttpZorvekParams& fields) {
    // One cipher object, built with the configured key, enciphers every text field of the body.
    HttpZorvekIceKey cipher;
    std::string body;
    for (const auto& [name, value] : fields) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            appendBoundary(body);
            body += "Content-Disposition: form-data; name=\"" + name + "\"";
            body += kCrLf;
            body += kCrLf;
            body += name == kClearField ? *text : cipher.encryptString(*text);
            body += kCrLf;
        } else if (const auto* bytes = std::get_if<HttpZorvekBytes>(&value)) {
            appendBoundary(body);
            body += "Content-Disposition: form-data; name=\"" + std::string(kSamplePartName) + "\"; filename=\"" +
                    kSampleFileName + "\"";
            body += kCrLf;
            body += "Content-Type: application/octet-stream";
            body += kCrLf;
            body += kCrLf;
            // The audio bytes are appended as they are, without enciphering.
            body += bytes->data;
            body += kCrLf;
        }
        // Numbers are the worker's own notes and never leave the device.
    }
    // The closing delimiter is "--", the boundary, then "--". An empty field list yields only this
    // line.
    body += "--";
    body += kBoundary;
    body += "--";
    body += kCrLf;
    return body;
}

platform::HttpRequestSpec HttpWrapper::doPost(const HttpZorvekParams& fields, const std::string& url,
                                              int timeoutSeconds) {
    platform::HttpRequestSpec spec;
    spec.method = "POST";
    spec.url = url;
    spec.timeout = platform::seconds(timeoutSeconds);
    spec.rawBody = multipartBody(fields);
    spec.rawBodyContentType = std::string("multipart/form-data; boundary=") + kBoundary;
    spec.headers = {{"Accept-Charset", "utf-8"}, {"Connection", "keep-alive"}};
    // A longer answer is refused unread; the operation then reports the too-large status instead
    // of a transport failure.
    spec.maxBodyBytes = kMaxRecognitionAnswerBytes;
    return spec;
}

platform::HttpRequestSpec HttpWrapper::doGet(const std::string& url, int timeoutSeconds) {
    platform::HttpRequestSpec spec;
    spec.method = "GET";
    spec.url = url;
    spec.timeout = platform::seconds(timeoutSeconds);
    // The answer of a long-poll is never to come from a cache on the way.
    spec.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    spec.maxBodyBytes = kMaxRecognitionAnswerBytes;
    return spec;
}
