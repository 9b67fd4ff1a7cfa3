/*
 * Checks the null replacers. Each returns a copy with every null, at any depth in objects and
 * arrays, turned into empty text, and leaves the input unchanged. A value of the wrong kind gives
 * an empty object or array of the kind asked for. Nesting of 200000 levels must not exhaust the
 * stack.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/NullReplacement.h"

namespace {

using Json = nlohmann::json;

TEST(NullReplacement, ReplacesNullsAtEveryDepthAndLeavesTheOriginal) {
    const Json original = Json::parse(R"({"a": null, "b": [null, {"c": null}], "d": 3})");
    const Json copy = dictionaryByReplacingNullsWithBlanks(original);

    EXPECT_EQ(copy, Json::parse(R"({"a": "", "b": ["", {"c": ""}], "d": 3})"));
    EXPECT_EQ(original, Json::parse(R"({"a": null, "b": [null, {"c": null}], "d": 3})"));
}

TEST(NullReplacement, ArrayKeepsLengthOrderAndOtherValues) {
    const Json copy = arrayByReplacingNullsWithBlanks(
        Json::parse(R"([1, null, "x", [null, [null]], {"k": [null, false]}, 2.5, true])"));
    EXPECT_EQ(copy, Json::parse(R"([1, "", "x", ["", [""]], {"k": ["", false]}, 2.5, true])"));
}

TEST(NullReplacement, EmptyGivesEmptyAndAWrongKindGivesAnEmptyValueOfTheAskedKind) {
    EXPECT_EQ(dictionaryByReplacingNullsWithBlanks(Json::object()), Json::object());
    EXPECT_EQ(arrayByReplacingNullsWithBlanks(Json::array()), Json::array());
    EXPECT_EQ(dictionaryByReplacingNullsWithBlanks(Json::parse("[null]")), Json::object());
    EXPECT_EQ(arrayByReplacingNullsWithBlanks(Json::parse(R"({"a": null})")), Json::array());
    EXPECT_EQ(arrayByReplacingNullsWithBlanks(Json()), Json::array());
}

TEST(NullReplacement, DeeplyNestedAnswerDoesNotExhaustTheStack) {
    constexpr int depth = 200000;
    // A single null sits under 200000 nested arrays inside the object's x key.
    const std::string text = "{\"x\":" + std::string(depth, '[') + "null" + std::string(depth, ']') + "}";
    const Json original = Json::parse(text);

    const Json copy = dictionaryByReplacingNullsWithBlanks(original);

    // The check walks down with a loop, so it does not recurse either, and every level must still
    // hold exactly one array.
    const Json* inner = &copy.at("x");
    for (int level = 0; level < depth; ++level) {
        ASSERT_TRUE(inner->is_array());
        ASSERT_EQ(inner->size(), 1u);
        inner = &inner->front();
    }
    EXPECT_EQ(*inner, "");
}

}  // namespace
