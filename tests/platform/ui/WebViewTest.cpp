#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include "support/PlatformTest.h"

using namespace platform;

namespace {

struct LoadRecorder : WebViewDelegate {
    std::vector<std::string> events;
    std::string refuse;
    bool shouldStartLoad(WebView&, const std::string& url) override {
        events.push_back("should " + url);
        return url != refuse;
    }
    void didStartLoad(WebView&) override { events.push_back("start"); }
    void didFinishLoad(WebView& w) override { events.push_back("finish " + w.title()); }
};

class WebViewTest : public testsupport::PlatformTest {};

TEST_F(WebViewTest, KeepsAndReportsWhatItWasAskedToLoad) {
    auto web = std::make_shared<WebView>(Rect(0, 0, 320, 480));
    auto delegate = std::make_shared<LoadRecorder>();
    web->setDelegate(delegate);
    web->loadRequest("http://example.test/help");
    EXPECT_TRUE(web->isLoading());
    EXPECT_EQ(web->requestUrl(), "http://example.test/help");
    pumpUntil([&] { return !web->isLoading(); });
    web->loadHTMLString("<html><head><title>About &amp; more</title></head><body><p>Hi</p><script>x()</script></body></html>",
                        "http://example.test/");
    pumpUntil([&] { return !web->isLoading(); });
    EXPECT_EQ(web->title(), "About & more");
    EXPECT_EQ(WebView::plainText(web->html()), "Hi");
    EXPECT_EQ(web->displayText(), "http://example.test/\nAbout & more");
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"should http://example.test/help", "start",
                                                          "finish http://example.test/help", "start",
                                                          "finish About & more"}));
    ASSERT_TRUE(web->canGoBack());
    web->goBack();
    EXPECT_EQ(web->requestUrl(), "http://example.test/help");
    EXPECT_TRUE(web->canGoForward());
    EXPECT_EQ(web->loadLog().size(), 3u);

    delegate->refuse = "http://example.test/no";
    web->loadRequest("http://example.test/no");
    EXPECT_EQ(web->requestUrl(), "http://example.test/help");
}

TEST_F(WebViewTest, StoppedLoadNeverFinishes) {
    auto web = std::make_shared<WebView>();
    auto delegate = std::make_shared<LoadRecorder>();
    web->setDelegate(delegate);
    web->loadRequest("http://example.test/");
    web->stopLoading();
    loop().runOnce();
    EXPECT_EQ(delegate->events.back(), "start");
}

}  // namespace
