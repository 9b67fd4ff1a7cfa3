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

TEST(JsonLimitsTest, ValuesAreBoundedByCommasAndBracketsOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t bound;
    } cases[] = {
        {"1", 1},
        {"[]", 2},
        {"[1, 2, 3]", 4},
        {R"({"a": {"b": [1, 2]}, "c": "x,[{"})", 6},
        {"[" + std::string(kMaxJsonValues + 10, ',') + "]", kMaxJsonValues + 1},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonValueBound(c.text), c.bound) << c.text.substr(0, 40);
}

TEST(JsonLimitsTest, UntrustedParseRefusesWholeAnAnswerOfTooManyValues) {
    // Tiny values cost the tree far more than their text: refused before
    // any of the tree is built, whatever their kind.
    auto list = [](const std::string& value, std::size_t count) {
        std::string text = "[" + value;
        for (std::size_t i = 1; i < count; ++i) text += "," + value;
        return text + "]";
    };
    for (const std::string& value : {"0", "[]", "{}", "\"\""}) {
        EXPECT_TRUE(parseUntrustedJson(list(value, kMaxJsonValues + 1)).is_discarded()) << value;
        EXPECT_TRUE(parseUntrustedJson(list(value, kMaxJsonValues / 2 - 1)).is_array()) << value;
    }
    std::string keys = "{";
    for (std::size_t i = 0; i <= kMaxJsonValues; ++i) keys += "\"" + std::to_string(i) + "\":0,";
    keys.back() = '}';
    EXPECT_TRUE(parseUntrustedJson(keys).is_discarded());
    // A string may hold any number of commas and brackets.
    EXPECT_TRUE(parseUntrustedJson("[\"" + std::string(kMaxJsonValues * 2, ',') + "\"]").is_array());
}
