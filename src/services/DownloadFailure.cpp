/*
 * Turns a file-system or URL-loading error into one of the program's own error codes. codeFor
 * picks the code, and the two public functions wrap it with VLError::errorWithCode. An error
 * already in the VLError domain passes through both functions unchanged.
 */
#include "services/DownloadFailure.h"

#include "common/VLError.h"
#include "platform/net/HttpClient.h"

namespace {

long codeFor(const platform::Error& error) {
    if (error.domain == platform::kCocoaErrorDomain && error.code == platform::kFileWriteOutOfSpaceError)
        return VLError::DiskFull;
    // Any non-URL error other than running out of space counts as the file not being saved, e.g.
    // another file-system write error.
    if (error.domain != platform::kURLErrorDomain) return VLError::DownloadNotSaved;
    switch (error.code) {
        case platform::kURLErrorDataLengthExceedsMaximum: return VLError::DownloadTooLarge;
        case platform::kURLErrorCannotWriteToFile: return VLError::DownloadNotSaved;
        case platform::kURLErrorTimedOut:
        case platform::kURLErrorNetworkConnectionLost:
        case platform::kURLErrorNotConnectedToInternet:
        case platform::kURLErrorUnknown: return VLError::DownloadNetworkFailed;
        case platform::kURLErrorBadServerResponse:
        case platform::kURLErrorCannotDecodeContentData:
        case platform::kURLErrorHTTPTooManyRedirects:
        case platform::kURLErrorBadURL:
        case platform::kURLErrorUnsupportedURL: return VLError::DownloadBadAnswer;
        // Every other URL error, including a cancelled request, lands here.
        default: return VLError::ConnectFailed;  // cannot connect, no such host
    }
}

}  // namespace

platform::Error downloadFailureFor(const platform::Error& error) {
    if (error.domain == VLError::kDomain) return error;
    return VLError::errorWithCode(codeFor(error));
}

platform::Error addressFailureFor(const platform::Error& error) {
    if (error.domain == VLError::kDomain) return error;
    long code = codeFor(error);
    // Only the network-failed code survives; a too-large or bad-answer code, for example, becomes
    // ConnectFailed.
    return VLError::errorWithCode(code == VLError::DownloadNetworkFailed ? code : long(VLError::ConnectFailed));
}
