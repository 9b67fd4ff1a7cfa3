/*
 * Checks that platform::detectLinks finds only http, https and bare www addresses, giving each
 * link's byte range and the address it opens. Each case compares the substrings those ranges cut
 * out, paired with their addresses, against the expected list, so a wrong range shows up as
 * plainly as a wrong address.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/LinkDetector.h"

namespace {

// Pairs the text a link covers with the address it opens; the defaulted == lets whole vectors be
// compared at once.
struct Found {
    std::string shown;
    std::string address;
    bool operator==(const Found&) const = default;
};

std::vector<Found> found(const std::string& text) {
    std::vector<Found> out;
    // Ranges are byte offsets into the UTF-8 text: in the https case, location 5 skips "hear " and
    // length 28 covers the address exactly.
    for (const auto& link : platform::detectLinks(text))
        out.push_back({text.substr(link.range.location, link.range.length), link.address});
    return out;
}

TEST(LinkDetectorTest, FindsWebAddressesAndNothingElse) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Found> links;
    };
    const Case cases[] = {
        {"plain text", "which song goes la la la", {}},
        {"https", "hear https://tunes.example/s?id=7 now",
         {{"https://tunes.example/s?id=7", "https://tunes.example/s?id=7"}}},
        {"http in capitals", "HTTP://Tunes.Example/A", {{"HTTP://Tunes.Example/A", "HTTP://Tunes.Example/A"}}},
        {"bare www opens as http", "www.tunes.example/la.", {{"www.tunes.example/la", "http://www.tunes.example/la"}}},
        {"trailing punctuation stays out", "(see http://a.example/x), ok?", {{"http://a.example/x", "http://a.example/x"}}},
        {"ends at chinese text", "\xE5\x90\xAC" "http://a.example/\xE6\xAD\x8C",
         {{"http://a.example/", "http://a.example/"}}},
        {"two links", "http://a.example and www.b.example",
         {{"http://a.example", "http://a.example"}, {"www.b.example", "http://www.b.example"}}},
        {"no host", "http:// and https://", {}},
        {"other schemes are not links", "javascript:alert(1) file:///etc/passwd mailto:a@b.example ftp://f.example", {}},
        {"inside a word", "xhttp://a.example notwww.b.example", {}},
        {"bare www without a name", "www. www", {}},
        {"malformed bytes end an address", "http://a.example/\x80zz", {{"http://a.example/", "http://a.example/"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(c.text), c.links);
    }
}

}  // namespace
