/*
 * Checks the typed readers of one key of a JSON object. integerForKey, stringForKey, boolForKey
 * and floatForKey each read texts, numbers and booleans by their own rules, and otherwise give
 * zero, empty or false. Their long forms take a default for unreadable values. The has-checks
 * decide whether a record's id and seconds are usable, and boundedStringForKey cuts text by bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "common/DictionaryAccessors.h"

namespace {

using Json = nlohmann::json;

// Each case reads key "v" of a one-field object given as JSON text; "absent"
// cases read a key the object does not have.
template <typename T>
struct Case {
    const char* valueJson;  // nullptr: the key is absent
    T expected;
};

// gtest calls this to print a failing parameter, so the row shows as its JSON text or as absent.
template <typename T>
void PrintTo(const Case<T>& c, std::ostream* os) {
    *os << (c.valueJson ? c.valueJson : "(absent)");
}

// The extra other key keeps every dictionary a non-empty object, so a missing v is the only
// difference in the absent case; Json::parse throws on bad text, so every row must hold valid
// JSON.
Json dictionaryOf(const char* valueJson) {
    Json dictionary = Json::object();
    dictionary["other"] = 1;
    if (valueJson != nullptr) {
        dictionary["v"] = Json::parse(valueJson);
    }
    return dictionary;
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

class IntegerForKey : public ::testing::TestWithParam<Case<std::int32_t>> {};

// A text is read from its start: blanks are skipped, then one optional sign, then digits up to the
// first non-digit, so '- 5' gives 0. Numbers are cut toward zero, booleans give 1 or 0, and null,
// arrays, objects or absence give 0.
TEST_P(IntegerForKey, ConvertsTextsAndNumbersElseZero) {
    EXPECT_EQ(integerForKey(dictionaryOf(GetParam().valueJson), "v"), GetParam().expected);
}

// Worked rows: ' 12abc' skips the blank, reads 12 and stops at a; the number 5000000000 and the
// text of twenty nines both pass kMax and clamp to it; -3.9 cuts to -3, not -4.
INSTANTIATE_TEST_SUITE_P(Table, IntegerForKey, ::testing::Values(
    Case<std::int32_t>{R"(" 12abc")", 12},
    Case<std::int32_t>{R"("abc")", 0},
    Case<std::int32_t>{R"("")", 0},
    Case<std::int32_t>{R"("\t\n -42")", -42},
    Case<std::int32_t>{R"("+7")", 7},
    Case<std::int32_t>{R"("- 5")", 0},
    Case<std::int32_t>{R"("2147483647")", kMax},
    Case<std::int32_t>{R"("-2147483648")", kMin},
    Case<std::int32_t>{R"("99999999999999999999")", kMax},
    Case<std::int32_t>{R"("-99999999999")", kMin},
    Case<std::int32_t>{"3.9", 3},
    Case<std::int32_t>{"-3.9", -3},
    Case<std::int32_t>{"1e12", kMax},
    Case<std::int32_t>{"5000000000", kMax},
    Case<std::int32_t>{"-5000000000", kMin},
    Case<std::int32_t>{"18446744073709551615", kMax},
    Case<std::int32_t>{"true", 1},
    Case<std::int32_t>{"false", 0},
    Case<std::int32_t>{nullptr, 0},
    Case<std::int32_t>{"null", 0},
    Case<std::int32_t>{"[1]", 0},
    Case<std::int32_t>{R"({"a":1})", 0}));

class StringForKey : public ::testing::TestWithParam<Case<const char*>> {};

// Numbers are written in their shortest form, so 3.0 gives 3 while 0.1 stays 0.1. Booleans give 1
// or 0, texts keep their blanks, and null or any array or object gives empty.
TEST_P(StringForKey, ConvertsTextsAndNumbersElseEmpty) {
    EXPECT_EQ(stringForKey(dictionaryOf(GetParam().valueJson), "v"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StringForKey, ::testing::Values(
    Case<const char*>{nullptr, ""},
    Case<const char*>{"null", ""},
    Case<const char*>{"[null]", ""},
    Case<const char*>{"{}", ""},
    Case<const char*>{"42", "42"},
    Case<const char*>{R"("42")", "42"},
    Case<const char*>{R"(" x ")", " x "},
    Case<const char*>{"-7", "-7"},
    Case<const char*>{"18446744073709551615", "18446744073709551615"},
    Case<const char*>{"1.5", "1.5"},
    Case<const char*>{"0.1", "0.1"},
    Case<const char*>{"3.0", "3"},
    Case<const char*>{"true", "1"},
    Case<const char*>{"false", "0"}));

class BoolForKey : public ::testing::TestWithParam<Case<bool>> {};

// A text is true when, after blanks, an optional sign and any leading zeros, the next character is
// Y, t or a digit from 1 to 9. So '  -0009' reaches 9 and is true, while '0.5' stops at the point
// and is false. A number is true when it is nonzero.
TEST_P(BoolForKey, ReadsTruthOfTextsAndNumbersElseNo) {
    EXPECT_EQ(boolForKey(dictionaryOf(GetParam().valueJson), "v"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, BoolForKey, ::testing::Values(
    Case<bool>{R"("Yes")", true},
    Case<bool>{R"("true")", true},
    Case<bool>{R"("1")", true},
    Case<bool>{R"("007")", true},
    Case<bool>{R"("  -0009")", true},
    Case<bool>{R"("+t")", true},
    Case<bool>{R"("no")", false},
    Case<bool>{R"("0")", false},
    Case<bool>{R"("00")", false},
    Case<bool>{R"("0.5")", false},
    Case<bool>{R"("")", false},
    Case<bool>{nullptr, false},
    Case<bool>{"null", false},
    Case<bool>{"[1]", false},
    Case<bool>{"0", false},
    Case<bool>{"2", true},
    Case<bool>{"0.5", true},
    Case<bool>{"0.0", false},
    Case<bool>{"true", true},
    Case<bool>{"false", false}));

class FloatForKey : public ::testing::TestWithParam<Case<float>> {};

// A text yields its longest decimal prefix, taking an exponent only if digits follow the e, so
// '1e' reads 1 and '.e1' reads 0. Out-of-range values give infinity of their sign and tiny ones
// give 0. JSON numbers are narrowed to float, so 1e300 is infinity.
TEST_P(FloatForKey, ReadsLongestDecimalPrefixOrNumberElseZero) {
    EXPECT_EQ(floatForKey(dictionaryOf(GetParam().valueJson), "v"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FloatForKey, ::testing::Values(
    Case<float>{R"("2.5e1")", 25.0f},
    Case<float>{R"("  -1.5xyz")", -1.5f},
    Case<float>{R"("+.5")", 0.5f},
    Case<float>{R"("5.")", 5.0f},
    Case<float>{R"("1e")", 1.0f},
    Case<float>{R"("2E-1x")", 0.2f},
    Case<float>{R"(".e1")", 0.0f},
    Case<float>{R"("abc")", 0.0f},
    Case<float>{R"("1e50")", std::numeric_limits<float>::infinity()},
    Case<float>{R"("-1e999")", -std::numeric_limits<float>::infinity()},
    Case<float>{R"("1e-999")", 0.0f},
    Case<float>{"0.1", 0.1f},
    Case<float>{"7", 7.0f},
    Case<float>{"1e300", std::numeric_limits<float>::infinity()},
    Case<float>{"true", 1.0f},
    Case<float>{nullptr, 0.0f},
    Case<float>{"null", 0.0f},
    Case<float>{"{}", 0.0f}));

// The default replaces only unreadable values, here null, an empty array or a missing key. A
// readable zero, such as text 0 or number 0, yields its own reading and never the default.
TEST(DictionaryAccessors, LongFormsGiveTheirDefaultOnlyWhenTheValueIsUnreadable) {
    const Json answer = Json::parse(R"({"n": null, "a": [], "t": "0", "x": 0})");
    EXPECT_EQ(integerForKey(answer, "n", 9), 9);
    EXPECT_EQ(stringForKey(answer, "a", "d"), "d");
    EXPECT_EQ(boolForKey(answer, "missing", true), true);
    EXPECT_EQ(floatForKey(answer, "n", 2.5f), 2.5f);

    EXPECT_EQ(integerForKey(answer, "t", 9), 0);
    EXPECT_EQ(stringForKey(answer, "x", "d"), "0");
    EXPECT_EQ(boolForKey(answer, "t", true), false);
    EXPECT_EQ(floatForKey(answer, "x", 2.5f), 0.0f);
}

// Any top-level value that is not an object gives the default, and so does a discarded value.
TEST(DictionaryAccessors, AnythingButAnObjectGivesTheDefault) {
    for (const char* notObject : {"[1, 2]", "\"v\"", "5", "null"}) {
        SCOPED_TRACE(notObject);
        const Json value = Json::parse(notObject);
        EXPECT_EQ(integerForKey(value, "v", 9), 9);
        EXPECT_EQ(stringForKey(value, "v"), "");
        EXPECT_EQ(boolForKey(value, "v", true), true);
        EXPECT_EQ(floatForKey(value, "v", 2.5f), 2.5f);
    }
    EXPECT_EQ(stringForKey(Json(Json::value_t::discarded), "v"), "");
}

// What a record must carry before a list keeps it: an id, and a time in seconds.
TEST(DictionaryAccessors, IdentifiersAndSecondsAreReadStrictly) {
    struct Row {
        const char* valueJson;  // nullptr: the key is absent
        bool identifier;
        bool seconds;
    };
    // An identifier is any non-empty text of at most 64 bytes, or an integer number, so text 12abc
    // passes while 1400000000.5, 1e30 and true fail. Seconds must read wholly as a non-negative
    // decimal with digits on both sides of any point, so 1., .5, 12abc, -5 and a 21-digit text
    // fail.
    const Row rows[] = {
        {R"("42")", true, true},         {"42", true, true},
        {R"("1400000000.25")", true, true}, {"1400000000.5", false, true},
        {R"("a1b2")", true, false},      {R"("")", false, false},
        {nullptr, false, false},         {"null", false, false},
        {"true", false, false},          {"[1]", false, false},
        {R"({"id":1})", false, false},   {"-5", true, false},
        {"1e30", false, false},          {R"("12abc")", true, false},
        {R"("1.")", true, false},        {R"(".5")", true, false},
        {R"("123456789012345678901")", true, false},
        {R"("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")", true, false},
        {R"("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0")", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.valueJson ? row.valueJson : "(absent)");
        const Json dictionary = dictionaryOf(row.valueJson);
        EXPECT_EQ(hasIdentifierForKey(dictionary, "v"), row.identifier);
        EXPECT_EQ(hasSecondsForKey(dictionary, "v"), row.seconds);
    }
    // Both checks need the container itself to be an object.
    EXPECT_FALSE(hasIdentifierForKey(Json::array({1}), "v"));
    EXPECT_FALSE(hasSecondsForKey(Json("1400000000"), "v"));
}

// The limit counts bytes, and the cut backs up to the start of a character: a limit of 5 over
// two-byte characters keeps 4 bytes, and a limit of 1 keeps none. Numbers become text before the
// cut, and without a limit kLongestRecordText applies.
TEST(DictionaryAccessors, BoundedTextsAreCutBetweenCharacters) {
    std::string accents;
    for (int i = 0; i < 5; ++i) accents += "\xC3\xA9";  // five two-byte characters
    const Json dictionary = {{"t", accents}, {"n", 12345}, {"a", Json::array()}};
    EXPECT_EQ(boundedStringForKey(dictionary, "t", 10), accents);
    EXPECT_EQ(boundedStringForKey(dictionary, "t", 5), accents.substr(0, 4)) << "never half a character";
    EXPECT_EQ(boundedStringForKey(dictionary, "t", 1), "");
    EXPECT_EQ(boundedStringForKey(dictionary, "n", 3), "123");
    EXPECT_EQ(boundedStringForKey(dictionary, "a", 3), "");
    EXPECT_EQ(boundedStringForKey({{"t", std::string(kLongestRecordText + 9, 'x')}}, "t").size(), kLongestRecordText);
}

}  // namespace
