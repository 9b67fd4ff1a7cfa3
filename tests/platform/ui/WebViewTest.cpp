#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WebPageFetch.h"
#include "platform/ui/Window.h"
#include "standin/StandinServer.h"
#include "standin/WebPageService.h"
#include "support/PlatformTest.h"
#include "support/snapshot/SnapshotMatcher.h"

using namespace platform;

namespace {

const std::filesystem::path kSnapshotDir = std::filesystem::path(__FILE__).parent_path() / "snapshots";

struct LoadRecorder : WebViewDelegate {
    std::vector<std::string> events;
    void didStartLoad(WebView&) override { events.push_back("start"); }
    void didFinishLoad(WebView& w) override { events.push_back("finish " + w.title()); }
    void didFailLoad(WebView&, const std::string& reason) override { events.push_back("fail " + reason); }
};

class WebViewTest : public testsupport::PlatformTest {
protected:
    standin::StandinServer server;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    TestDriver driver{window};
    std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect(0, 0, 320, 480));
    std::shared_ptr<LoadRecorder> recorder = std::make_shared<LoadRecorder>();

    void SetUp() override {
        PlatformTest::SetUp();
        window->makeKeyAndVisible();
        window->addSubview(web);
        web->setDelegate(recorder);
    }
    std::string page(const std::string& name) { return server.webPages().pageUrl(name); }
    // Until the load has ended and the page's pictures have arrived.
    bool settle() {
        bool done = pumpUntil([&] { return !web->isLoading() && web->pendingImageCount() == 0; });
        window->layoutTree();
        return done;
    }
    static std::string describe(const char* key) { return "fail " + WebPageFetch::describe(key); }
};

TEST_F(WebViewTest, LoadsAPageFromTheServiceAndDrawsItsText) {
    web->loadRequest(page("demo.html"));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"start"});
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish This week in Zorvek"}));
    EXPECT_NE(web->pageText().find("New songs from the demo catalogue"), std::string::npos) << web->pageText();
    EXPECT_NE(web->pageText().find("本周新歌推荐"), std::string::npos);
    EXPECT_EQ(server.requestCount("/pages/cover.png"), 1u);
    // The scroll view holds the whole document.
    EXPECT_GT(web->documentHeight(), 100);
    EXPECT_EQ(web->scrollView()->contentSize().height, web->documentHeight());
    EXPECT_TRUE(testsupport::matchesSnapshot(*web, kSnapshotDir, "web_demo_page", 1));
}

TEST_F(WebViewTest, EveryFailureEndsTheLoadWithADescription) {
    struct Case {
        const char* name;
        std::function<std::string()> address;
        const char* key;
    };
    int deadPort = 0;
    {
        standin::StandinServer gone;
        deadPort = gone.port();
    }
    const std::vector<Case> cases = {
        {"missing page", [&] { return page("no-such-page.html"); }, "web_error_status"},
        {"dead server", [&] { return "http://127.0.0.1:" + std::to_string(deadPort) + "/"; },
         "web_error_cannot_connect"},
        {"file address", [] { return std::string("file:///etc/passwd"); }, "web_error_unsupported_address"},
        {"script address", [] { return std::string("javascript:alert(1)"); }, "web_error_unsupported_address"},
        {"not an address", [] { return std::string("not an address"); }, "web_error_invalid_address"},
        {"empty address", [] { return std::string(); }, "web_error_invalid_address"},
        {"plain text", [&] { return page("plain.txt"); }, "web_error_not_html"},
        {"redirect to a file", [&] { return page("to-file"); }, "web_error_redirect"},
        {"oversized body", [&] { return page("big.html?kb=300"); }, "web_error_too_large"},
    };
    WebPageLimits limits;
    limits.maxBytes = 256 * 1024;
    web->setLimits(limits);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->events.clear();
        web->loadRequest(c.address());
        ASSERT_TRUE(settle());
        std::string expected = describe(c.key);
        if (std::string(c.key) == "web_error_status") expected.replace(expected.find("%d"), 2, "404");
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", expected}));
        EXPECT_FALSE(web->hasPage());
    }
}

TEST_F(WebViewTest, ALoadThatOutlivesItsTimeOutFailsOnTheRunLoopClock) {
    server.hold("/pages/demo.html");
    WebPageLimits limits;
    limits.timeout = seconds(20);
    web->setLimits(limits);
    web->loadRequest(page("demo.html"));
    ASSERT_TRUE(server.waitUntilHeld("/pages/demo.html"));
    advance(19);
    loop().runOnce();
    EXPECT_TRUE(web->isLoading());
    advance(2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", describe("web_error_timed_out")}));
    server.release("/pages/demo.html");
}

TEST_F(WebViewTest, ATappedWebLinkLoadsInTheSameViewAndOtherLinksAreRefused) {
    web->loadRequest(page("links.html"));
    ASSERT_TRUE(settle());
    // The links are 40-point blocks below the body's margin: web, script, file.
    for (double y : {8 + 40 + 20, 8 + 80 + 20}) {
        ASSERT_TRUE(driver.tapAt({60, y}));
        loop().runOnce();
        EXPECT_FALSE(web->isLoading());
    }
    EXPECT_EQ(web->loadLog().size(), 1u);
    ASSERT_TRUE(driver.tapAt({60, 8 + 20}));
    pumpUntil([&] { return web->loadLog().size() == 2; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(web->requestUrl(), page("more.html"));
    EXPECT_EQ(web->title(), "More songs");
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish Links", "start", "finish More songs"}));
}

TEST_F(WebViewTest, NothingIsFetchedForScriptElements) {
    web->loadRequest(page("script.html"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(web->pageText(), "Scripts stay asleep.");
    for (const char* path : {"/pages/script.js", "/pages/late.js", "/pages/written.png"})
        EXPECT_EQ(server.requestCount(path), 0u) << path;
    EXPECT_EQ(server.requestCount("/pages/script.html"), 1u);
}

TEST_F(WebViewTest, AnHtmlStringShowsAtTheTextSizeAsked) {
    web->loadHTMLString(standin::WebPageService::bigPage(2), "");
    ASSERT_TRUE(settle());
    const double full = web->documentHeight();
    web->setTextSizeFactor(0.8);
    window->layoutTree();
    EXPECT_LT(web->documentHeight(), full * 0.9);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish Long page"}));
}

TEST_F(WebViewTest, ANewerLoadMakesTheOlderOnesAnswerMoot) {
    server.hold("/pages/news.html");
    web->loadRequest(page("news.html"));
    ASSERT_TRUE(server.waitUntilHeld("/pages/news.html"));
    web->loadRequest(page("more.html"));
    ASSERT_TRUE(settle());
    server.release("/pages/news.html");
    loop().runOnce();
    EXPECT_EQ(web->title(), "More songs");
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "start", "finish More songs"}));
}

}  // namespace
