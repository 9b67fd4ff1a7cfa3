/*
 * Checks that hasHttpScheme accepts only http and https in any letter case, and rejects other
 * schemes, a single slash, empty text and a bare scheme.
 */
#include <gtest/gtest.h>

#include "platform/net/HttpScheme.h"

TEST(HttpSchemeTest, OnlyHttpAndHttpsInAnyCase) {
    const struct {
        std::string url;
        bool http;
    } cases[] = {
        {"http://a.example/x", true}, {"https://a.example/x", true}, {"HTTPS://a.example/x", true},
        {"Http://a", true},           {"ftp://a.example/x", false}, {"file:///etc/passwd", false},
        {"http:/a", false},           {"", false},                  {"https:", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::hasHttpScheme(c.url), c.http) << c.url;
}
