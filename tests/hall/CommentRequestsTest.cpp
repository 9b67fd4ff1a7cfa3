/*
 * Tests the helpers that build comment request addresses and read the service's answers. Each
 * address is checked whole, which pins both the order of its query parameters and their
 * percent-encoding. Answer bodies go through readList and readAdd, and each is sorted into one
 * Outcome. The list reader is also checked for how it turns numbers into text and copes with
 * missing user data. The last test covers a locally made comment and the trimming helper. No test
 * talks to a server; every case works on fixed strings.
 */
#include <gtest/gtest.h>

#include "common/AppSettings.h"
#include "hall/CommentRequests.h"
#include "support/AppTest.h"

namespace {

class CommentRequestsTest : public testsupport::AppTest {};

TEST_F(CommentRequestsTest, AddressesCarryTheirQueryInOrderAndEncoded) {
    pointWebApiAt("http://127.0.0.1:9/");
    // Each request keeps its own parameter order: list is token, type, obj_id; add is obj_id,
    // type, token; support is cid, token and a fixed type=feed. A space becomes %20 and an
    // ampersand becomes %26, so one value cannot split into two parameters.
    EXPECT_EQ(CommentRequests::listUrl("t k", "feed", "12"),
              "http://127.0.0.1:9/apptest/v1.php/sns/comment/get?token=t%20k&type=feed&obj_id=12");
    EXPECT_EQ(CommentRequests::addUrl("a&b", "song", "tok"),
              "http://127.0.0.1:9/apptest/v1.php/sns/comment/add?obj_id=a%26b&type=song&token=tok");
    EXPECT_EQ(CommentRequests::supportUrl("7", "tok"),
              "http://127.0.0.1:9/apptest/v1.php/sns/comment/love?cid=7&token=tok&type=feed");
}

TEST_F(CommentRequestsTest, ListAnswers) {
    using O = CommentRequests::Outcome;
    struct Case {
        const char* body;
        O outcome;
        std::size_t count;
    };
    // Elements of ordinary_area that are not objects are skipped, so the first case keeps 2 of 3.
    // A missing status or a missing list still counts as Accepted. A numeric 0 status is sorted by
    // its msg: "not login" gives NotLogin and anything else gives Ignored. A root that is not an
    // object is Ignored, while text that will not parse is Unreadable.
    const Case cases[] = {
        {R"({"status":1,"ordinary_area":[{"cid":"1"},{"cid":2},"x"]})", O::Accepted, 2},
        {R"({"ordinary_area":[]})", O::Accepted, 0},
        {R"({"status":1})", O::Accepted, 0},
        {R"({"status":"0","ordinary_area":[{"cid":"1"}]})", O::Accepted, 1},  // a text status is no refusal
        {R"({"status":0,"msg":"not login"})", O::NotLogin, 0},
        {R"({"status":0,"msg":"busy"})", O::Ignored, 0},
        {R"([1,2])", O::Ignored, 0},
        {"not json", O::Unreadable, 0},
        {"", O::Unreadable, 0},
        {R"({"status":1,"ordinary_area":[{"cid":"\ud800"}]})", O::Unreadable, 0},  // a lone surrogate
    };
    for (const auto& c : cases) {
        auto answer = CommentRequests::readList(c.body);
        EXPECT_EQ(answer.outcome, c.outcome) << c.body;
        EXPECT_EQ(answer.comments.size(), c.count) << c.body;
    }
}

TEST_F(CommentRequestsTest, ListElementsTakeNumbersAsTextAndMayLackTheUser) {
    // cid 5 and score 3 arrive as numbers and come back as the texts "5" and "3". The second
    // element has no user object, so its name and icon stay empty optionals instead of empty
    // strings.
    auto answer = CommentRequests::readList(
        R"({"ordinary_area":[{"cid":5,"uid":"u","obj_id":"f","score":3,"time":1700000000.5,"contents":"hi",
            "user":{"icon_url":"http://x/p.png","private_info":{"nickname":"Ann"}}},{"cid":"6","score":"9"}]})");
    ASSERT_EQ(answer.comments.size(), 2u);
    const auto& first = *answer.comments[0];
    EXPECT_EQ(first.commentID, "5");
    EXPECT_EQ(first.commentScore, "3");
    EXPECT_EQ(first.commentUserName, "Ann");
    EXPECT_EQ(first.commentIconUrl, "http://x/p.png");
    EXPECT_EQ(first.commentContent, "hi");
    EXPECT_EQ(answer.comments[1]->commentScore, "9");
    EXPECT_FALSE(answer.comments[1]->commentUserName.has_value());
    EXPECT_FALSE(answer.comments[1]->commentIconUrl.has_value());
}

TEST_F(CommentRequestsTest, AddAnswers) {
    using O = CommentRequests::Outcome;
    // Unlike the list case, the add reader takes a text "1" status as Accepted. A "not login" msg
    // gives NotLogin even when status is absent. Status 2 is Ignored, and a body cut off before
    // its closing brace is Unreadable.
    const std::pair<const char*, O> cases[] = {
        {R"({"status":1})", O::Accepted},      {R"({"status":"1"})", O::Accepted},
        {R"({"status":0,"msg":"not login"})", O::NotLogin}, {R"({"msg":"not login"})", O::NotLogin},
        {R"({"status":2})", O::Ignored},       {R"({"status":0,"msg":"no"})", O::Ignored},
        {"[1]", O::Ignored},                   {"", O::Unreadable},
        {R"({"status":1)", O::Unreadable},
    };
    for (const auto& [body, outcome] : cases) EXPECT_EQ(CommentRequests::readAdd(body), outcome) << body;
}

TEST_F(CommentRequestsTest, OwnCommentAndTrimming) {
    // The content is stored untrimmed, the time is printed with six decimals (.25 becomes
    // .250000), the score starts at "0" and commentID stays empty.
    auto item = CommentRequests::makeOwnComment("42", "Me", "  hi\t", 1700000000.25);
    EXPECT_EQ(item->commentUserID, "42");
    EXPECT_EQ(item->commentUserName, "Me");
    EXPECT_EQ(item->commentTime, "1700000000.250000");
    EXPECT_EQ(item->commentScore, "0");
    EXPECT_EQ(item->commentContent, "  hi\t");
    EXPECT_FALSE(item->commentID.has_value());
    // Only spaces and tabs are removed, from both ends; an all-blank input becomes empty, and
    // newlines stay.
    EXPECT_EQ(CommentRequests::trimmed(" \t a b \t"), "a b");
    EXPECT_EQ(CommentRequests::trimmed(" \t "), "");
    EXPECT_EQ(CommentRequests::trimmed("\nx\n"), "\nx\n");  // only spaces and tabs go
}

}  // namespace
