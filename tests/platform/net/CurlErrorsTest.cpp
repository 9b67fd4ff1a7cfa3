#include "platform/net/CurlErrors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/net/TransportErrors.h"
#include "support/PlatformTest.h"

namespace {

using namespace platform;
using CurlErrorsTest = testsupport::PlatformTest;

// URL-domain codes that only a failed secure connection makes.
constexpr long kSecureConnectionFailed = -1200;
constexpr long kServerCertificateUntrusted = -1202;

// Each way a transfer fails, with the system's error number behind it where
// one decides: the code a caller sees, shown with its kind's text and never
// with the transfer's own words (which name hosts and ports).
TEST_F(CurlErrorsTest, EachFailedTransferHasTheCodeOfItsKind) {
    struct Case {
        CURLcode result;
        long osErrno;
        long code;
    };
    const Case cases[] = {
        // A machine with no route out is not connected; a host that will not
        // answer cannot be connected to.
        {CURLE_COULDNT_CONNECT, ENETUNREACH, kURLErrorNotConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ENETDOWN, kURLErrorNotConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, kURLErrorCannotConnectToHost},
        {CURLE_COULDNT_CONNECT, EHOSTUNREACH, kURLErrorCannotConnectToHost},
        {CURLE_COULDNT_CONNECT, ETIMEDOUT, kURLErrorCannotConnectToHost},
        {CURLE_COULDNT_CONNECT, 0, kURLErrorCannotConnectToHost},
        // The number decides only for a failed connect.
        {CURLE_OPERATION_TIMEDOUT, ENETUNREACH, kURLErrorTimedOut},
        {CURLE_RECV_ERROR, ENETDOWN, kURLErrorNetworkConnectionLost},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, kURLErrorUnsupportedURL},
        {CURLE_URL_MALFORMAT, 0, kURLErrorBadURL},
        {CURLE_COULDNT_RESOLVE_HOST, 0, kURLErrorCannotFindHost},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, kURLErrorCannotFindHost},
        {CURLE_OPERATION_TIMEDOUT, 0, kURLErrorTimedOut},
        {CURLE_GOT_NOTHING, 0, kURLErrorNetworkConnectionLost},
        {CURLE_PARTIAL_FILE, 0, kURLErrorNetworkConnectionLost},
        {CURLE_RECV_ERROR, 0, kURLErrorNetworkConnectionLost},
        {CURLE_SEND_ERROR, 0, kURLErrorNetworkConnectionLost},
        {CURLE_WEIRD_SERVER_REPLY, 0, kURLErrorBadServerResponse},
        {CURLE_HTTP2, 0, kURLErrorBadServerResponse},
        {CURLE_HTTP2_STREAM, 0, kURLErrorBadServerResponse},
        {CURLE_TOO_MANY_REDIRECTS, 0, kURLErrorHTTPTooManyRedirects},
        {CURLE_BAD_CONTENT_ENCODING, 0, kURLErrorCannotDecodeContentData},
        {CURLE_PEER_FAILED_VERIFICATION, 0, kServerCertificateUntrusted},
        {CURLE_SSL_CONNECT_ERROR, 0, kSecureConnectionFailed},
        {CURLE_SSL_CERTPROBLEM, 0, kSecureConnectionFailed},
        {CURLE_SSL_CIPHER, 0, kSecureConnectionFailed},
        {CURLE_SSL_ENGINE_NOTFOUND, 0, kSecureConnectionFailed},
        {CURLE_SSL_ENGINE_SETFAILED, 0, kSecureConnectionFailed},
        {CURLE_SSL_CACERT_BADFILE, 0, kSecureConnectionFailed},
        {CURLE_ABORTED_BY_CALLBACK, 0, kURLErrorCancelled},
        {CURLE_FAILED_INIT, 0, kURLErrorUnknown},
        {CURLE_READ_ERROR, 0, kURLErrorUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(curl_easy_strerror(c.result)) + ", errno " + std::to_string(c.osErrno));
        const HttpError error = httpErrorFromCurl(c.result, "Failed to connect to 127.0.0.1 port 59347", c.osErrno);
        EXPECT_EQ(error.domain, kURLErrorDomain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.description, localizedTransportDescription(c.code));
    }
}

}  // namespace
