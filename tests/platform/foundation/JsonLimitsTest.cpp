/*
 * Checks the guards used on JSON from outside the program. The counting functions scan the raw
 * text and ignore anything inside strings: one gives a nesting depth, the other a bound on how
 * many values the text can hold. The untrusted parse refuses text that is too deep, has too many
 * values, holds an out-of-range number, is malformed or contains comments. A separate
 * depth-limited parse for stored files keeps the parts that are within the limit. A fourth parse
 * keeps the first whole records of a list that runs past a value limit and reports the cut.
 */
#include <gtest/gtest.h>

#include "platform/foundation/JsonLimits.h"

using namespace platform;

namespace {

// nested(3) gives [[[]]], three levels deep.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

}  // namespace

TEST(JsonLimitsTest, DepthIsCountedOutsideStringsOnly) {
    // "]]]][" gives 1: closers with nothing open do not push the count below zero, and the last
    // opener counts. In the quoted case every bracket, including one after an escaped quote, is
    // inside a string, so only the outer array counts. 100000 levels report kMaxJsonDepth + 1, so
    // the count stops just past the limit.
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
    // Exactly kMaxJsonDepth levels parse, while one more is refused.
    EXPECT_TRUE(parseUntrustedJson(nested(kMaxJsonDepth)).is_array());
    // Deep objects, 1e999 (too large for a double), a truncated list and a stray high byte are
    // each refused as a discarded value.
    for (const std::string& bad : {nested(kMaxJsonDepth + 1), nested(120000, '{', '}'), std::string("{\"a\": 1e999}"),
                                   std::string("[1,"), std::string("\xff")})
        EXPECT_TRUE(parseUntrustedJson(bad).is_discarded()) << bad.substr(0, 40);
}

TEST(JsonLimitsTest, StoredFilesKeepWhatIsWithinTheDepth) {
    // a and c must still be read back even though b holds 200000 levels.
    auto value = parseJsonWithinDepth(R"({"a": 1, "b": )" + nested(200000) + R"(, "c": [2]})");
    ASSERT_TRUE(value.is_object());
    EXPECT_EQ(value["a"], 1);
    EXPECT_EQ(value["c"], nlohmann::json::array({2}));
    auto copy = value;  // shallow enough to copy and write out
    EXPECT_FALSE(copy.dump().empty());
}

TEST(JsonLimitsTest, ValuesAreBoundedByCommasAndBracketsOutsideStrings) {
    // The bound is one plus each comma and each opening bracket or brace outside strings. In the
    // object case three openers and two commas give 6, and the string's comma and brackets are not
    // counted. The last case stops at kMaxJsonValues + 1.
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
    // A list of n zeros bounds to n + 1, so kMaxJsonValues + 1 of them is over the limit. For []
    // or {} each element adds an opener and a comma, giving 2n + 1, so kMaxJsonValues / 2 − 1 of
    // them comes to kMaxJsonValues − 1 and still parses.
    for (const std::string& value : {"0", "[]", "{}", "\"\""}) {
        EXPECT_TRUE(parseUntrustedJson(list(value, kMaxJsonValues + 1)).is_discarded()) << value;
        EXPECT_TRUE(parseUntrustedJson(list(value, kMaxJsonValues / 2 - 1)).is_array()) << value;
    }
    std::string keys = "{";
    // kMaxJsonValues + 1 members, each followed by a comma until the last is replaced by the
    // brace, are refused like the long list.
    for (std::size_t i = 0; i <= kMaxJsonValues; ++i) keys += "\"" + std::to_string(i) + "\":0,";
    keys.back() = '}';
    EXPECT_TRUE(parseUntrustedJson(keys).is_discarded());
    // A string may hold any number of commas and brackets.
    EXPECT_TRUE(parseUntrustedJson("[\"" + std::string(kMaxJsonValues * 2, ',') + "\"]").is_array());
}

TEST(JsonLimitsTest, CommentsAreRefusedWhateverTheyHide) {
    // The count follows strings, not comments: a quote inside a comment
    // would hide from it everything up to the next quote.
    std::string zeros = "0";
    // zeros holds kMaxJsonValues + 2 values, which would be over the limit if the count saw them.
    for (std::size_t i = 0; i <= kMaxJsonValues; ++i) zeros += ",0";
    const std::string cases[] = {
        "[1] /* a note */",
        "// a note\n[1]",
        R"({"a": /* " */ 1})",
        "[0, /*\"*/ " + nested(100) + " /*\"*/ ]",
        "[0, /*\"*/ " + zeros + " /*\"*/ ]",
        "[0, //\"\n " + zeros + " //\"\n ]",
    };
    for (const auto& text : cases) EXPECT_TRUE(parseUntrustedJson(text).is_discarded()) << text.substr(0, 40);
}

TEST(JsonLimitsTest, AListPastTheValueLimitKeepsItsFirstWholeRecords) {
    auto records = [](std::size_t count, const nlohmann::json& record) {
        auto list = nlohmann::json::array();
        for (std::size_t i = 0; i < count; ++i) {
            auto one = record;
            // Each object copy gets its own id, so keeping the wrong records would not compare
            // equal.
            if (one.is_object()) one["id"] = i;
            list.push_back(one);
        }
        return list;
    };
    const nlohmann::json comment = {{"id", 0}, {"text", "a, [b] {c}"}, {"user", {{"name", "N"}, {"tags", {1, 2}}}}};
    const nlohmann::json person = {{"id", 0}, {"info", {{"nickname", "P"}}}};
    struct Case {
        std::string what;
        nlohmann::json answer;
        std::string listKey;  // empty: the answer is the list
        std::size_t kept;     // records left in the list
    };
    // A limit of 60 values: a comment is 8 values, a person 4, the list 1.
    const Case cases[] = {
        {"comments under the top object", {{"status", 1}, {"list", records(20, comment)}}, "list", (60 - 3) / 8},
        {"people as the whole answer", records(40, person), "", (60 - 1) / 4},
        {"scalars", records(100, 7), "", 59},
        {"records of one member", records(100, nlohmann::json::object()), "", (60 - 1) / 2},
        {"lists of lists", records(30, nlohmann::json::array({1, 2})), "", (60 - 1) / 3},
    };
    // Traced: (60 − 3) / 8 gives 7 comments, (60 − 1) / 4 gives 14 people, and (60 − 1) / 3 gives
    // 19 two-item lists.
    for (const auto& c : cases) {
        // Members before the list stay (the dump orders keys by name).
        const std::string text = c.listKey.empty()
                                     ? c.answer.dump()
                                     : R"({"status":1,")" + c.listKey + "\":" + c.answer[c.listKey].dump() + "}";
        // cut reports that records were dropped; the value keeps only whole records, never part of
        // one.
        const auto read = parseUntrustedJsonKeepingFirst(text, 60);
        ASSERT_FALSE(read.value.is_discarded()) << c.what;
        EXPECT_TRUE(read.cut) << c.what;
        auto expected = c.answer;
        auto& list = c.listKey.empty() ? expected : expected[c.listKey];
        // The expected answer is the original with its list truncated to kept, so anything outside
        // the list must come back unchanged.
        list.erase(list.begin() + std::ptrdiff_t(c.kept), list.end());
        EXPECT_EQ(read.value, expected) << c.what;
    }
    // Within the limit nothing is cut; what is refused whole stays refused.
    const auto whole = records(7, comment);
    // Seven comments (56 values plus 1 for the list) fit within 60, so nothing is cut.
    EXPECT_EQ(parseUntrustedJsonKeepingFirst(whole.dump(), 60).value, whole);
    EXPECT_FALSE(parseUntrustedJsonKeepingFirst(whole.dump(), 60).cut);
    std::string members = "{";
    for (int i = 0; i < 100; ++i) members += "\"" + std::to_string(i) + "\":0,";
    members.back() = '}';
    // 100 members of one object exceed 60 but are no list of records, so that whole answer is
    // refused, as are too-deep, truncated and commented text; cut stays false for all of them.
    for (const std::string& refused : {members, nested(kMaxJsonDepth + 1), "[" + records(40, person).dump() + ",",
                                       records(40, person).dump() + " /* a note */"}) {
        const auto read = parseUntrustedJsonKeepingFirst(refused, 60);
        EXPECT_TRUE(read.value.is_discarded()) << refused.substr(0, 40);
        EXPECT_FALSE(read.cut) << refused.substr(0, 40);
    }
}
