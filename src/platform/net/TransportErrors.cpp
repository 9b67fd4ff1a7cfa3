/*
 * Turns transport failure codes into HttpError values whose description is a localised text from
 * the URLError table, while the technical detail goes to stderr only. textKey maps each URL-domain
 * code onto one of a few text keys. fileWriteError chooses between a disk-full error in the file
 * domain and the URL domain's cannot-write error.
 */
#include "platform/net/TransportErrors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
        case kURLErrorCannotWriteToFile: return "url_error_cannot_write";
        // Any code not listed, such as kURLErrorCannotFindHost or kURLErrorNetworkConnectionLost,
        // shows the cannot-connect text.
        default: return "url_error_cannot_connect";
    }
}

}  // namespace

std::string localizedTransportDescription(long code) {
    return Localization::shared().string(textKey(code), kTransportErrorTable);
}

HttpError transportError(long code, const std::string& detail) {
    // A cancellation is never logged, and neither is an empty detail.
    if (!detail.empty() && code != kURLErrorCancelled) {
        std::fprintf(stderr, "transfer failed (%ld): %s\n", code, detail.c_str());
    }
    HttpError error;
    error.code = code;
    error.description = localizedTransportDescription(code);
    return error;
}

HttpError fileWriteError(int osErrno, const std::string& detail) {
    std::fprintf(stderr, "download not stored: %s: %s\n", detail.c_str(), std::strerror(osErrno));
    HttpError error;
    // An exhausted disk quota counts as a full disk too.
    if (osErrno == ENOSPC || osErrno == EDQUOT) {
        error.domain = kCocoaErrorDomain;
        error.code = kFileWriteOutOfSpaceError;
        error.description = Localization::shared().string("url_error_disk_full", kTransportErrorTable);
    } else {
        error.code = kURLErrorCannotWriteToFile;
        error.description = localizedTransportDescription(kURLErrorCannotWriteToFile);
    }
    return error;
}

}  // namespace platform
