/*
 * Checks the user-facing text of transport error codes. Each kind in kKinds must read correctly in
 * Simplified Chinese and in English after Localization's language is switched. transportError must
 * show that text instead of the detail passed to it. Related codes must share their kind's text.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/Localization.h"
#include "platform/net/TransportErrors.h"
#include "support/PlatformTest.h"

namespace {

using TransportErrorsTest = testsupport::PlatformTest;

// One error code with the text it must show in each language.
struct Kind {
    long code;
    const char* zh;
    const char* en;
};

// One code per kind the transport reports, with the text each language shows.
const Kind kKinds[] = {
    {platform::kURLErrorCannotConnectToHost, "无法连接服务器。", "Could not connect to the server."},
    {platform::kURLErrorTimedOut, "请求超时。", "The request timed out."},
    {platform::kURLErrorNotConnectedToInternet, "网络无法连接。", "The network could not be reached."},
    {platform::kURLErrorCancelled, "请求已取消。", "The request was cancelled."},
    {platform::kURLErrorBadServerResponse, "服务器的回应无法读取。", "The server sent an answer that could not be read."},
    {platform::kURLErrorDataLengthExceedsMaximum, "服务器的回应太大。", "The server's answer was too large."},
};

TEST_F(TransportErrorsTest, EachKindHasItsTextInBothLanguages) {
    for (const char* language : {"zh-Hans", "en"}) {
        // The language is shared state, so each pass sets it before any lookup.
        platform::Localization::shared().setLanguage(language);
        for (const Kind& kind : kKinds) {
            const std::string expected = std::string(language) == "en" ? kind.en : kind.zh;
            EXPECT_EQ(platform::localizedTransportDescription(kind.code), expected) << language << " " << kind.code;
            // The second argument, which names a port, must not reach the description.
            EXPECT_EQ(platform::transportError(kind.code, "curl: port 59347").description, expected);
        }
    }
}

TEST_F(TransportErrorsTest, RelatedCodesShareTheirKindsText) {
    const std::pair<long, long> sameText[] = {
        {platform::kURLErrorCannotFindHost, platform::kURLErrorCannotConnectToHost},
        {platform::kURLErrorNetworkConnectionLost, platform::kURLErrorCannotConnectToHost},
        {platform::kURLErrorCannotDecodeContentData, platform::kURLErrorBadServerResponse},
        {platform::kURLErrorHTTPTooManyRedirects, platform::kURLErrorBadServerResponse},
    };
    for (const auto& [code, kind] : sameText) {
        EXPECT_EQ(platform::localizedTransportDescription(code), platform::localizedTransportDescription(kind)) << code;
    }
    // These codes have no expected text here; only a non-empty description is required.
    EXPECT_FALSE(platform::localizedTransportDescription(platform::kURLErrorUnknown).empty());
    EXPECT_FALSE(platform::localizedTransportDescription(platform::kURLErrorBadURL).empty());
}

}  // namespace
