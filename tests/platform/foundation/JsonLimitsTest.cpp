#include <gtest/gtest.h>

#include "platform/foundation/JsonLimits.h"

using namespace platform;

namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

}  // namespace

TEST(JsonLimitsTest, DepthIsCountedOutsideStringsOnly) {
    struct Case {
        std::string text;
        std::size_t depth;
    } cases[] = {
        {"1", 0},
        {"[]", 1},
        {R"({"a": [1, {"b": []}]})", 4},
        {R"(["[[[[", "\"[[["])", 1},
        {"]]]][", 1},
        {nested(64), 64},
        {nested(100000), kMaxJsonDepth + 1},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonNestingDepth(c.text), c.depth) << c.text.substr(0, 40);
}

TEST(JsonLimitsTest, UntrustedParseRefusesDeepNestingAndNumbersOutOfRange) {
    EXPECT_TRUE(parseUntrustedJson(nested(kMaxJsonDepth)).is_array());
    for (const std::string& bad : {nested(kMaxJsonDepth + 1), nested(120000, '{', '}'), std::string("{\"a\": 1e999}"),
                                   std::string("[1,"), std::string("\xff")})
        EXPECT_TRUE(parseUntrustedJson(bad).is_discarded()) << bad.substr(0, 40);
}

TEST(JsonLimitsTest, StoredFilesKeepWhatIsWithinTheDepth) {
    auto value = parseJsonWithinDepth(R"({"a": 1, "b": )" + nested(200000) + R"(, "c": [2]})");
    ASSERT_TRUE(value.is_object());
    EXPECT_EQ(value["a"], 1);
    EXPECT_EQ(value["c"], nlohmann::json::array({2}));
    auto copy = value;  // shallow enough to copy and write out
    EXPECT_FALSE(copy.dump().empty());
}
