/*
 * Maps a curl result code, plus the system error number behind a failed connect, to a URL-domain
 * code and builds the HttpError through transportError. Codes are grouped by kind: name lookup,
 * connect, time-out, a dropped connection, a bad reply, TLS failures and cancellation. Any code
 * not listed gives kURLErrorUnknown.
 */
#include "platform/net/CurlErrors.h"

#include <cerrno>

#include "platform/net/TransportErrors.h"

namespace platform {

namespace {
// URL-domain codes the header does not name because only this file makes them.
constexpr long kURLErrorSecureConnectionFailed = -1200;
constexpr long kURLErrorServerCertificateUntrusted = -1202;

bool isNetworkUnreachable(long osErrno) { return osErrno == ENETUNREACH || osErrno == ENETDOWN; }

long urlErrorCode(CURLcode code, long osErrno) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL: return kURLErrorUnsupportedURL;
        case CURLE_URL_MALFORMAT: return kURLErrorBadURL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return kURLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            // A machine with no route out is the phone's "not connected".
            return isNetworkUnreachable(osErrno) ? kURLErrorNotConnectedToInternet : kURLErrorCannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT: return kURLErrorTimedOut;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR: return kURLErrorNetworkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM: return kURLErrorBadServerResponse;
        case CURLE_TOO_MANY_REDIRECTS: return kURLErrorHTTPTooManyRedirects;
        case CURLE_BAD_CONTENT_ENCODING: return kURLErrorCannotDecodeContentData;
        // A failed verification keeps its own code, apart from the TLS setup failures below.
        case CURLE_PEER_FAILED_VERIFICATION: return kURLErrorServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CACERT_BADFILE: return kURLErrorSecureConnectionFailed;
        case CURLE_ABORTED_BY_CALLBACK: return kURLErrorCancelled;
        default: return kURLErrorUnknown;
    }
}
}  // namespace

HttpError httpErrorFromCurl(CURLcode code, const std::string& curlText, long osErrno) {
    // An empty error buffer means curl wrote no detail, so curl's generic text for the code is
    // used instead.
    return transportError(urlErrorCode(code, osErrno), curlText.empty() ? std::string(curl_easy_strerror(code)) : curlText);
}

}  // namespace platform
