#include "settings/FeedbackViewController.h"

#include "common/TextLimit.h"
#include "settings/EditLimit.h"
#include "standin/ShareFeedbackService.h"
#include "SettingsTestSupport.h"

using namespace settingstest;

namespace {

class FeedbackViewControllerTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Without this controller below, the form would be the root, and the thank-you test could
        // not see it leave the top of the stack.
        nav->pushViewController(std::make_shared<platform::ViewController>(), false);
        feedback = std::make_shared<FeedbackViewController>();
        push(feedback);
    }
    // An ASSERT in a void helper only returns from the helper; the calling test still goes on and
    // reports the failure.
    void submit() { ASSERT_TRUE(driver->tapTag(FeedbackViewController::kSubmitButtonTag)); }
    standin::LoggedRequest sent() {
        EXPECT_TRUE(server->waitForRequests(standin::ShareFeedbackService::kFeedbackPath));
        auto requests = server->requestsTo(standin::ShareFeedbackService::kFeedbackPath);
        // An empty LoggedRequest stands in when nothing arrived, so the caller's checks fail on
        // its empty fields instead of reading past an empty vector.
        return requests.empty() ? standin::LoggedRequest{} : requests.back();
    }

    std::shared_ptr<FeedbackViewController> feedback;
};

TEST_F(FeedbackViewControllerTest, TheFormIsLaidOutUnderItsTitle) {
    EXPECT_EQ(feedback->titleLabel()->text(), text("title_feedback"));
    EXPECT_EQ(feedback->feedbackContent()->frame(), platform::Rect(15, 78, 290, 100));
    EXPECT_EQ(feedback->feedbackContact()->frame(), platform::Rect(20, 192, 280, 38));
    EXPECT_EQ(feedback->submitButton()->frame(), platform::Rect(10, 243, 300, 42));
    EXPECT_EQ(feedback->feedbackContact()->placeholder(), text("label_contact_hint"));
    EXPECT_EQ(feedback->feedbackContact()->returnKeyType(), platform::ReturnKeyType::Done);
    EXPECT_FALSE(feedback->contentPlaceholder()->isHidden());
    ASSERT_TRUE(driver->typeText(feedback->feedbackContent(), "Hi"));
    EXPECT_TRUE(feedback->contentPlaceholder()->isHidden());
}

TEST_F(FeedbackViewControllerTest, ABlankSuggestionIsRefusedBeforeAnyRequest) {
    // Only spaces and newlines: once trimmed, nothing is left, so the form refuses it.
    ASSERT_TRUE(driver->typeText(feedback->feedbackContent(), "  \n\n "));
    submit();
    EXPECT_EQ(toasts(feedback->view()), std::vector<std::string>{text("label_feedback_invalid_content")});
    settle();
    EXPECT_EQ(server->requestCount(standin::ShareFeedbackService::kFeedbackPath), 0u);
    EXPECT_FALSE(feedback->isLoadingWindowShowing());
}

TEST_F(FeedbackViewControllerTest, WithoutUserOrContactTheQueryCarriesOnlyTheDevice) {
    ASSERT_TRUE(driver->typeText(feedback->feedbackContent(), "  The lyrics are late  \n"));
    // The answer waits until the loading window has been seen: the tap turns
    // the loop, and a quick answer would end the wait within it.
    server->hold(standin::ShareFeedbackService::kFeedbackPath);
    submit();
    EXPECT_TRUE(feedback->isLoadingWindowShowing());
    server->release(standin::ShareFeedbackService::kFeedbackPath);
    auto request = sent();
    EXPECT_EQ(request.method, "POST");
    // The leading and trailing spaces and the newline are trimmed before sending.
    EXPECT_EQ(request.formValue("contents"), "The lyrics are late");
    EXPECT_EQ(request.queryValue("uuid"), "device-uuid");
    EXPECT_EQ(request.queryValue("phonetype"), "iPhone 5s");
    EXPECT_EQ(request.queryValue("version"), "2.1.0");
    // Without a signed-in user and with an empty contact, the uid and connect parameters are left
    // out rather than sent empty.
    EXPECT_FALSE(request.queryValue("uid"));
    EXPECT_FALSE(request.queryValue("connect"));
}

TEST_F(FeedbackViewControllerTest, TheUserAndAContactWithSpecialCharactersArriveUnchanged) {
    user = SettingsUser{"u42", "Mia"};
    ASSERT_TRUE(driver->typeText(feedback->feedbackContent(), "More songs"));
    // The &, = and # would split or end a raw query; arriving as one trimmed value with no
    // separate x parameter shows the contact was encoded.
    ASSERT_TRUE(driver->typeText(feedback->feedbackContact(), " +86 10&x=1#y "));
    submit();
    auto request = sent();
    EXPECT_EQ(request.queryValue("uid"), "u42");
    EXPECT_EQ(request.queryValue("connect"), "+86 10&x=1#y");
    EXPECT_FALSE(request.queryValue("x"));
}

TEST_F(FeedbackViewControllerTest, AnAcceptedSuggestionThanksAndLeavesAfterTheToast) {
    ASSERT_TRUE(driver->typeText(feedback->feedbackContent(), "Thanks"));
    submit();
    // The toast comes after the service's answer is handled, so the test turns the loop until it
    // appears.
    ASSERT_TRUE(pumpUntil([&] { return !toasts(feedback->view()).empty(); }));
    EXPECT_EQ(toasts(feedback->view()), std::vector<std::string>{text("label_thank_feedback")});
    EXPECT_FALSE(feedback->isLoadingWindowShowing());
    EXPECT_EQ(nav->topViewController(), feedback);
    // Two seconds let the toast finish, after which the form has been popped.
    settle(2);
    EXPECT_NE(nav->topViewController(), feedback);
}

TEST_F(FeedbackViewControllerTest, ATransportFailureShowsItsDescriptionAndKeepsTheText) {
    // Drop makes the request fail at the transport, so the toast carries the failure's description
    // rather than the thanks.
    server->fail(standin::ShareFeedbackService::kFeedbackPath, standin::Failure::Drop);
    ASSERT_TRUE(driver->typeText(feedback->feedbackContent(), "Keep me"));
    submit();
    ASSERT_TRUE(pumpUntil([&] { return !toasts(feedback->view()).empty(); }));
    auto shown = toasts(feedback->view());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].empty());
    EXPECT_NE(shown[0], text("label_thank_feedback"));
    EXPECT_FALSE(feedback->isLoadingWindowShowing());
    settle(2);
    EXPECT_EQ(nav->topViewController(), feedback);
    EXPECT_EQ(feedback->feedbackContent()->text(), "Keep me");
}

TEST_F(FeedbackViewControllerTest, EditsAreLimitedBelowTheCountsInUtf16Units) {
    struct Case {
        size_t limit;
        size_t currentLength;
        size_t location;  // in characters of the ASCII text
        std::string replacement;
        bool accepted;
    };
    // The new length must stay below the limit: 298 + 1 = 299 is accepted, 299 + 1 = 300 is
    // refused. 100 + 200 = 300 is refused. The four-byte sequence counts as two UTF-16 units, so
    // 298 + 2 = 300 is refused.
    const Case cases[] = {
        {300, 298, 298, "a", true},    // reaches 299
        {300, 299, 299, "a", false},   // would reach 300
        {300, 100, 50, std::string(200, 'b'), false},  // paste over a selection: the range is not subtracted
        {300, 299, 10, "", true},      // deleting always passes
        {300, 298, 298, "\xF0\x9F\x8E\xB5", false},  // one emoji is two units
        {30, 28, 28, "1", true},
        {30, 29, 29, "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.currentLength);
        // The text is all ASCII, so characters and UTF-16 units agree; a zero-length range is an
        // insertion point with nothing selected.
        EXPECT_EQ(TextLimit::allowsInsertion(std::string(c.currentLength, 'a'), {c.location, 0}, c.replacement, c.limit),
                  c.accepted);
    }
}

TEST_F(FeedbackViewControllerTest, ARefusedEditShowsTheLimitToastAndKeepsTheText) {
    // setText bypasses the edit check, so the field can start at 29 units; typing one more is then
    // refused, as in the {30, 29} case.
    feedback->feedbackContact()->setText(std::string(29, '1'));
    ASSERT_TRUE(driver->typeText(feedback->feedbackContact(), "2"));
    EXPECT_EQ(feedback->feedbackContact()->text(), std::string(29, '1'));
    EXPECT_EQ(toasts(feedback->view()), std::vector<std::string>{text("label_content_out_of_limit")});
    // A deletion passes even at the limit and shortens the text by one.
    ASSERT_TRUE(driver->deleteBackward());
    EXPECT_EQ(feedback->feedbackContact()->text(), std::string(28, '1'));
}

TEST_F(FeedbackViewControllerTest, GetXcodeSumsTheUtf16Units) {
    // getXcode adds up the UTF-16 code units: empty gives 0 and "AB" gives 65 + 66. The three-byte
    // sequence is one unit, 0x4E2D, and the four-byte one is a surrogate pair, 0xD83C + 0xDFB5.
    EXPECT_EQ(FeedbackViewController::getXcode(""), 0);
    EXPECT_EQ(FeedbackViewController::getXcode("AB"), 65 + 66);
    EXPECT_EQ(FeedbackViewController::getXcode("\xE4\xB8\xAD"), 0x4E2D);
    EXPECT_EQ(FeedbackViewController::getXcode("\xF0\x9F\x8E\xB5"), 0xD83C + 0xDFB5);
}

}  // namespace
