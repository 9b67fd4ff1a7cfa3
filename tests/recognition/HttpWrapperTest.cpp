/*
 * Tests how HttpWrapper builds requests. multipartBody turns an ordered list of fields into form
 * parts, and doPost and doGet wrap a URL, a timeout in seconds and fixed headers into a request
 * value. Each test checks the fields of that request value.
 */
#include <gtest/gtest.h>

#include "recognition/HttpWrapper.h"
#include "recognition/HttpZorvekIceKey.h"
#include "support/AppTest.h"

namespace {

class HttpWrapperTest : public testsupport::AppTest {};

const std::string kCrLf = "\r\n";

// Expected bytes of one text part: the boundary line, the disposition header, a blank line, the
// value and a CRLF. Callers pass the value already enciphered wherever the encoder enciphers it.
std::string textPart(const std::string& name, const std::string& value) {
    return "--Zo_Velma_Ru_Kevar_Qi" + kCrLf + "Content-Disposition: form-data; name=\"" + name + "\"" + kCrLf + kCrLf +
           value + kCrLf;
}

TEST_F(HttpWrapperTest, BodiesPartByPart) {
    HttpZorvekIceKey cipher;
    // Every body ends with this closing line, even when no field produced a part, as the numbers
    // case shows.
    const std::string closing = "--Zo_Velma_Ru_Kevar_Qi--" + kCrLf;
    const std::string audio("\x01\x00\x00\x00\xff", 5);
    const std::string audioPart = "--Zo_Velma_Ru_Kevar_Qi" + kCrLf +
                                  "Content-Disposition: form-data; name=\"sample\"; filename=\"sample.ef\"" + kCrLf +
                                  "Content-Type: application/octet-stream" + kCrLf + kCrLf + audio + kCrLf;
    struct Case {
        const char* what;
        HttpZorvekParams fields;
        std::string body;
    };
    // Each case pins one rule. Text values are enciphered with HttpZorvekIceKey. Byte values
    // become a part named sample with filename sample.ef, whatever the field's key. Integer fields
    // add no part. call_sig goes out unenciphered, and fields keep the order they were given in.
    const Case cases[] = {
        {"one text field", {{"cmd", std::string("stop")}}, textPart("cmd", cipher.encryptString("stop")) + closing},
        {"bytes under any name", {{"audio", HttpZorvekBytes{audio}}}, audioPart + closing},
        {"numbers stay home", {{"isHeader", 1LL}}, closing},
        {"call_sig in the clear, order kept",
         {{"call_sig", std::string("ABC")}, {"cmd", std::string("resume")}},
         textPart("call_sig", "ABC") + textPart("cmd", cipher.encryptString("resume")) + closing},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpWrapper::multipartBody(c.fields), c.body) << c.what;
}

TEST_F(HttpWrapperTest, PostAndGetRequests) {
    auto post = HttpWrapper::doPost({{"cmd", std::string("start")}}, "http://127.0.0.1:9/dsearch", 3);
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.url, "http://127.0.0.1:9/dsearch");
    EXPECT_EQ(post.timeout, platform::seconds(3));
    EXPECT_EQ(post.rawBodyContentType, "multipart/form-data; boundary=Zo_Velma_Ru_Kevar_Qi");
    // The POST body must equal what multipartBody gives for the same fields, so the two paths
    // cannot produce different bodies.
    EXPECT_EQ(post.rawBody, HttpWrapper::multipartBody({{"cmd", std::string("start")}}));
    using Header = std::pair<std::string, std::string>;
    EXPECT_NE(std::find(post.headers.begin(), post.headers.end(), Header("Accept-Charset", "utf-8")), post.headers.end());
    EXPECT_NE(std::find(post.headers.begin(), post.headers.end(), Header("Connection", "keep-alive")), post.headers.end());

    auto get = HttpWrapper::doGet("http://127.0.0.1:9/get_result?sid=1", 12);
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.timeout, platform::seconds(12));
    EXPECT_NE(std::find(get.headers.begin(), get.headers.end(), Header("Cache-Control", "no-cache")), get.headers.end());
}

}  // namespace
