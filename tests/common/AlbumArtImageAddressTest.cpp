/*
 * Checks albumArtImageAddress against a table. An http or https address comes back with its
 * trailing blanks and line ends trimmed. Anything that starts otherwise gives no address,
 * including a leading blank, empty text, a file scheme, plain words or raw bytes.
 */
#include <gtest/gtest.h>

#include "common/AlbumArtAddress.h"

TEST(AlbumArtImageAddressTest, AWebAddressFollowedByALineEndIsTheAddress) {
    const struct {
        std::string answer;
        std::optional<std::string> expected;
    } cases[] = {
        {"http://img.example/a.jpg", "http://img.example/a.jpg"},
        {"https://img.example/a.jpg\r\n", "https://img.example/a.jpg"},
        {"http://img.example/a.jpg \t\n", "http://img.example/a.jpg"},
        {" http://img.example/a.jpg", std::nullopt},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"not an address", std::nullopt},
        {std::string("\xff\xd8\xff\xe0", 4), std::nullopt},
    };
    // Streaming the answer after a failed check names the row that broke.
    for (const auto& c : cases) EXPECT_EQ(albumArtImageAddress(c.answer), c.expected) << c.answer;
}
