/*
 * Checks that classify sorts address strings into web, invalid or other-scheme kinds, and that
 * isWeb agrees with classify for each one. The cases cover an uppercase scheme, ports, an empty
 * host, user info, a space, a control byte, a scheme without slashes, a bare path, empty input and
 * non-HTTP schemes.
 */
#include <gtest/gtest.h>

#include "platform/ui/WebAddress.h"

namespace {

using platform::webaddress::Kind;

TEST(WebAddressTest, ClassifiesAddresses) {
    struct Case {
        const char* address;
        Kind kind;
    };
    const Case cases[] = {
        {"http://127.0.0.1/a.mp3", Kind::Web},
        {"HTTPS://tunes.example/a?b#c", Kind::Web},
        {"https://tunes.example:8080", Kind::Web},
        {"http://", Kind::Invalid},
        {"https://:80/x", Kind::Invalid},
        {"http://user@tunes.example/x", Kind::Invalid},
        {"http://tunes.example@evil.example/x", Kind::Invalid},
        {"http://tunes.example/a b", Kind::Invalid},
        {"http://tunes.example/\x7F", Kind::Invalid},
        {"http:tunes.example", Kind::Invalid},
        {"/tmp/a.mp3", Kind::Invalid},
        {"", Kind::Invalid},
        {"ftp://tunes.example/a", Kind::OtherScheme},
        {"javascript:alert(1)", Kind::OtherScheme},
        {"file:///etc/passwd", Kind::OtherScheme},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(platform::webaddress::classify(c.address), c.kind);
        EXPECT_EQ(platform::webaddress::isWeb(c.address), c.kind == Kind::Web);
    }
}

}  // namespace
