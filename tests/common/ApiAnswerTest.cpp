/*
 * Checks ApiAnswer::parse. Input nested deeper than it will read must give a Failure with null
 * root and data rather than a crash. For a readable answer, the status picks the kind: 1 is ok, 0
 * is NotLogin and 2 is Failure.
 */
#include <gtest/gtest.h>

#include "common/ApiAnswer.h"

TEST(ApiAnswerTest, DeeplyNestedAnswerIsAFailureNotACrash) {
    std::string deep(120000, '[');
    deep += std::string(120000, ']');
    // There are three deep inputs: bare brackets, the same brackets under data, and 60000 opening
    // braces closed only once.
    for (const std::string& bytes : {deep, R"({"status": 1, "data": )" + deep + "}",
                                     R"({"status": 1, "data": )" + std::string(60000, '{') + "}"}) {
        auto answer = ApiAnswer::parse(bytes);
        EXPECT_EQ(answer.kind, ApiAnswer::Kind::Failure);
        EXPECT_TRUE(answer.root.is_null());
        EXPECT_TRUE(answer.data.is_null());
    }
}

TEST(ApiAnswerTest, ReadsStatusMessageAndPayload) {
    auto ok = ApiAnswer::parse(R"({"status": 1, "msg": "", "data": {"id": 5}})");
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.data["id"], 5);
    EXPECT_EQ(ApiAnswer::parse(R"({"status": 0, "msg": "not login"})").kind, ApiAnswer::Kind::NotLogin);
    EXPECT_EQ(ApiAnswer::parse(R"({"status": 2})").kind, ApiAnswer::Kind::Failure);
}
