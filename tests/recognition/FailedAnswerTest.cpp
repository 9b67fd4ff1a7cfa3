/*
 * Checks isFailedAnswer against a table of answer texts: a top-level error object, alone or inside
 * an array, counts as failed, and so does the engine's own single-quoted failure text. An error
 * word inside a title, an artist, a nested object or an id does not count, and neither does an
 * empty array, non-JSON or an empty string.
 */
#include <gtest/gtest.h>

#include "recognition/FailedAnswer.h"
#include "recognition/HttpZorvekWorker.h"

namespace {

TEST(FailedAnswerTest, AFailureIsAnErrorObjectNotAWordInATitle) {
    struct Case {
        std::string answer;
        bool failed;
    };
    const Case cases[] = {
        {R"([{"error":"Search time out","errorcode":30002}])", true},
        {R"({"error":"x","errorcode":20001})", true},
        {R"([{"name":"a"},{"error":"x"}])", true},
        {HttpZorvekWorker::getJsonString("connect server failed", 40001), true},
        {"[{'error':'json exception','errorcode':40003}]", true},  // no JSON, but the engine's failure text
        {R"([{"name":"Terror Harbour","artist_name":"Errors"}])", false},
        {R"([{"name":"a","tags":{"error":"nested, not a failure object"}}])", false},
        {R"([{"sid":"terror-1"}])", false},
        {"[]", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isFailedAnswer(c.answer), c.failed) << c.answer;
}

}  // namespace
