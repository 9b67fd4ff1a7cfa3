#include "platform/net/TransportErrors.h"

#include <cstdio>

#include "platform/foundation/Localization.h"

namespace platform {

namespace {

const char* textKey(long code) {
    switch (code) {
        case kURLErrorCancelled: return "url_error_cancelled";
        case kURLErrorTimedOut: return "url_error_timed_out";
        case kURLErrorNotConnectedToInternet: return "url_error_no_network";
        case kURLErrorBadServerResponse:
        case kURLErrorCannotDecodeContentData:
        case kURLErrorHTTPTooManyRedirects: return "url_error_bad_server_answer";
        case kURLErrorDataLengthExceedsMaximum: return "url_error_too_large";
        case kURLErrorBadURL:
        case kURLErrorUnsupportedURL: return "url_error_bad_address";
        case kURLErrorUnknown: return "url_error_failed";
        default: return "url_error_cannot_connect";
    }
}

}  // namespace

std::string localizedTransportDescription(long code) {
    return Localization::shared().string(textKey(code), kTransportErrorTable);
}

HttpError transportError(long code, const std::string& detail) {
    if (!detail.empty() && code != kURLErrorCancelled) {
        std::fprintf(stderr, "transfer failed (%ld): %s\n", code, detail.c_str());
    }
    HttpError error;
    error.code = code;
    error.description = localizedTransportDescription(code);
    return error;
}

}  // namespace platform
