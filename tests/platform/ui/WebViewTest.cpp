#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "IdlePainter.h"
#include "platform/ui/Painter.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlDocumentContainer.h"
#include "platform/ui/HtmlPage.h"
#include "platform/ui/PageLayoutWorker.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/DecodeBudget.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/JpegScans.h"
#include "platform/ui/PictureHeader.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WebPageFetch.h"
#include "platform/ui/Window.h"
#include "standin/HostilePictures.h"
#include "standin/StandinServer.h"
#include "standin/WebPageService.h"
#include "support/HeapPeakSampler.h"
#include "support/LayoutThreadHold.h"
#include "support/OneColourPictures.h"
#include "support/PlatformTest.h"
#include "support/PngOfKind.h"
#include "support/RealTimeBound.h"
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
    // Until the load has ended, the page's pictures have arrived and the
    // page has been laid out with them.
    bool settle() {
        bool done = pumpUntil(
            [&] { return !web->isLoading() && web->pendingImageCount() == 0 && !web->isLayingOut(); });
        window->layoutTree();
        return done;
    }
    static std::string describe(const char* key) { return "fail " + WebPageFetch::describe(key); }
    // Waits for another thread without running the main loop's tasks.
    static bool waitOffTheLoop(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(10));
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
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
    ASSERT_TRUE(settle());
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

TEST_F(WebViewTest, AtMostFiveRedirectsAreFollowed) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"hop/5", "finish More songs"},
        {"hop/6", describe("web_error_redirect")},
    };
    for (const auto& [name, outcome] : cases) {
        SCOPED_TRACE(name);
        recorder->events.clear();
        web->loadRequest(page(name));
        ASSERT_TRUE(settle());
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", outcome}));
    }
    EXPECT_EQ(server.requestCount("/pages/hop/0"), 1u);
    EXPECT_EQ(server.requestCount("/pages/hop/1"), 2u);
}

TEST_F(WebViewTest, AnHtmlStringOverTheSizeLimitFailsLikeALargePage) {
    WebPageLimits limits;
    limits.maxBytes = 1024;
    web->setLimits(limits);
    web->loadHTMLString(standin::WebPageService::bigPage(2), "");
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", describe("web_error_too_large")}));
    EXPECT_FALSE(web->hasPage());
}

TEST_F(WebViewTest, AStaleImageAnswerOfThePreviousPageLeavesTheNewRequestPending) {
    const std::string picture = "<html><body><img src=\"cover.png\"></body></html>";
    const std::string base = page("index.html");
    server.hold("/pages/cover.png");
    web->loadHTMLString(picture, base);
    ASSERT_TRUE(pumpUntil([&] { return web->hasPage(); }));
    ASSERT_TRUE(server.waitUntilHeld("/pages/cover.png"));
    ASSERT_EQ(web->pendingImageCount(), 1u);
    // The same page again: its load is queued behind nothing yet run. The
    // first picture's answer then lands on the main queue after it.
    std::atomic<int> wakes{0};
    loop().setWakeHandler([&] { ++wakes; });
    web->loadHTMLString(picture, base);
    server.release("/pages/cover.png");
    const bool answered = waitOffTheLoop([&] { return wakes.load() > 0; });
    loop().setWakeHandler(nullptr);
    ASSERT_TRUE(answered);
    server.hold("/pages/cover.png");
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/pages/cover.png") == 2; }));
    ASSERT_TRUE(server.waitUntilHeld("/pages/cover.png"));
    loop().runOnce();
    EXPECT_EQ(web->pendingImageCount(), 1u);
    server.release("/pages/cover.png");
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.requestCount("/pages/cover.png"), 2u);
}

TEST_F(WebViewTest, APageShowsWhenItsLayoutArrivesAndTheMainThreadTurnsMeanwhile) {
    testsupport::LayoutThreadHold hold;
    web->loadHTMLString("<title>Later</title><p>laid out elsewhere</p>", "");
    bool timerFired = false;
    DispatchQueue::main()->after(seconds(1), [&] { timerFired = true; });
    advance(1);
    loop().runOnce();
    EXPECT_TRUE(timerFired);
    EXPECT_FALSE(web->hasPage());
    EXPECT_TRUE(web->isLoading());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"start"});
    hold.release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish Later"}));
    EXPECT_EQ(web->pageText(), "laid out elsewhere");
}

TEST_F(WebViewTest, OfTwoLoadsInFlightTheNewerWinsEvenWhenTheOlderHasArrived) {
    // The older page's layout is done and waits on the main queue when the
    // newer load starts.
    std::atomic<int> wakes{0};
    loop().setWakeHandler([&] { ++wakes; });
    {
        testsupport::LayoutThreadHold hold;
        web->loadHTMLString("<title>Older</title><p>older</p>", "");
    }
    const bool arrived = waitOffTheLoop([&] { return wakes.load() > 0; });
    loop().setWakeHandler(nullptr);
    ASSERT_TRUE(arrived);
    {
        testsupport::LayoutThreadHold hold;
        web->loadHTMLString("<title>Newer</title><p>newer</p>", "");
        loop().runOnce();
        EXPECT_FALSE(web->hasPage());
    }
    ASSERT_TRUE(settle());
    pumpUntil([] { return false; }, 0.05);
    EXPECT_EQ(web->title(), "Newer");
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "start", "finish Newer"}));
}

TEST_F(WebViewTest, AViewClosedWhileItsPageIsLaidOutIsLeftAlone) {
    {
        testsupport::LayoutThreadHold hold;
        web->loadHTMLString(standin::WebPageService::bigPage(2), "");
        web->removeFromSuperview();
        web.reset();
    }
    // Its page arrives for nobody; nothing is reported and nothing breaks.
    pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(recorder->events, std::vector<std::string>{"start"});
}

// The renderer cannot be stopped inside a layout: a page the user left
// while it is laid out (held here, as a hostile page's matching would hold
// it) keeps its thread until it ends, but the next page is laid out beside
// it and shows at once. The threads left behind are bounded: past them, a
// new page waits for one to end.
TEST_F(WebViewTest, APageTheUserLeftNeverKeepsTheNextPageWaiting) {
    const auto abandoned = [] { return PageLayoutWorker::shared().abandonedThreads(); };
    ASSERT_TRUE(waitOffTheLoop([&] { return abandoned() == 0; }));
    testsupport::LayoutJobHold hold;
    std::size_t held = 0;
    const auto leaveAPageWhileItIsLaidOut = [&] {
        auto left = std::make_shared<WebView>(Rect(0, 0, 320, 480));
        window->addSubview(left);
        left->loadHTMLString("<title>Left</title><p>the page the user left</p>", "");
        ASSERT_TRUE(hold.waitUntilHeld(++held));
        left->removeFromSuperview();
    };
    leaveAPageWhileItIsLaidOut();
    // Held too as it begins: it shows only because it did not wait.
    web->loadHTMLString("<title>Next</title><p>the next page</p>", "");
    ASSERT_TRUE(hold.waitUntilHeld(++held)) << "the next page waits behind the page the user left";
    web->stopLoading();
    EXPECT_EQ(abandoned(), 1u);

    // Two layouts left behind: the most kept. The next page waits for one.
    leaveAPageWhileItIsLaidOut();
    EXPECT_EQ(abandoned(), PageLayoutWorker::kMostAbandoned);
    web->loadHTMLString("<title>Last</title><p>the last page</p>", "");
    pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(hold.held(), held);
    EXPECT_FALSE(web->hasPage());
    EXPECT_EQ(abandoned(), PageLayoutWorker::kMostAbandoned);
    hold.release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(web->pageText(), "the last page");
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "start", "finish Last"}));
    // The threads left behind end with their jobs.
    EXPECT_TRUE(waitOffTheLoop([&] { return abandoned() == 0; }));
}

// The next page is laid out, shown and drawn while the page the user left
// is still being laid out.
TEST_F(WebViewTest, ThePageAfterOneTheUserLeftShowsWhileTheLeftOneIsStillLaidOut) {
    testsupport::LayoutJobHold hold(1);
    auto left = std::make_shared<WebView>(Rect(0, 0, 320, 480));
    left->loadHTMLString("<title>Left</title><p>left</p>", "");
    ASSERT_TRUE(hold.waitUntilHeld(1));
    left.reset();
    web->loadHTMLString("<title>Next</title><p>the next page</p>", "");
    ASSERT_TRUE(settle()) << "the next page waits behind the page the user left";
    EXPECT_EQ(web->pageText(), "the next page");
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish Next"}));
    EXPECT_EQ(hold.held(), 1u);
}

// A page in another charset, named in its answer's header, reads as it was
// written: its title and its text.
TEST_F(WebViewTest, APageInTheCharsetItsHeaderNamesReadsAsWritten) {
    struct Case {
        const char* path;
        const char* contentType;
        std::string body;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"/pages/gbk.html", "text/html; charset=GBK",
         "<title>\xd6\xd0\xce\xc4\xb1\xea\xcc\xe2</title><p>\xb1\xbe\xd6\xdc\xd0\xc2\xb8\xe8</p>", "中文标题", "本周新歌"},
        {"/pages/latin.html", "text/html; charset=ISO-8859-1",
         "<title>Caf\xe9</title><p>Caf\xe9 M\xfcller</p>", "Café", "Café Müller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        server.setAnswer(c.path, standin::Answer::text(c.body, c.contentType));
        recorder->events.clear();
        web->loadRequest(server.url(c.path));
        ASSERT_TRUE(settle());
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", std::string("finish ") + c.title}));
        EXPECT_EQ(web->pageText(), c.text);
    }
}

// A stop while the page is laid out on the layout thread: the page is not
// shown and no finish is reported, then or when the layout thread is done.
TEST_F(WebViewTest, AStopWhileThePageIsLaidOutShowsNothingAndReportsNoFinish) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"an HTML string", [&] { web->loadHTMLString("<title>Stopped</title><p>never shown</p>", ""); }},
        {"a fetched page", [&] { web->loadRequest(page("more.html")); }},
    };
    for (const auto& [name, load] : cases) {
        SCOPED_TRACE(name);
        recorder->events.clear();
        {
            testsupport::LayoutThreadHold hold;
            load();
            ASSERT_TRUE(pumpUntil([&] { return web->isLayingOut(); }));
            web->stopLoading();
            EXPECT_FALSE(web->isLoading());
        }
        // What the layout thread hands over is on the main queue once a
        // later work of that thread has run.
        auto drained = std::make_shared<std::atomic<bool>>(false);
        PageLayoutWorker::shared().async([drained] { *drained = true; });
        ASSERT_TRUE(waitOffTheLoop([&] { return drained->load(); }));
        while (loop().runOnce()) {
        }
        EXPECT_FALSE(web->hasPage());
        EXPECT_FALSE(web->isLoading());
        EXPECT_EQ(recorder->events, std::vector<std::string>{"start"});
    }
}

TEST_F(WebViewTest, ANewWidthLaysThePageOutAgainWhileTheOldLayoutStaysShown) {
    web->loadHTMLString(standin::WebPageService::bigPage(2), "");
    ASSERT_TRUE(settle());
    const auto shown = web->page();
    const double height = web->documentHeight();
    {
        testsupport::LayoutThreadHold hold;
        web->setFrame(Rect(0, 0, 160, 480));
        window->layoutTree();
        loop().runOnce();
        EXPECT_TRUE(web->isLayingOut());
        EXPECT_EQ(web->page(), shown);
        EXPECT_EQ(web->page()->width(), 320);
    }
    ASSERT_TRUE(settle());
    EXPECT_NE(web->page(), shown);
    EXPECT_EQ(web->page()->width(), 160);
    EXPECT_GT(web->documentHeight(), height);
    EXPECT_EQ(web->scrollView()->contentSize().height, web->documentHeight());
}

TEST_F(WebViewTest, APictureThatFailedIsNotAskedForAgainWhenThePageIsLaidOutAnew) {
    server.hold("/pages/cover.png");
    web->loadHTMLString("<html><body><img src=\"missing.png\"><img src=\"cover.png\"></body></html>",
                        page("index.html"));
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/pages/cover.png") == 1; }));
    ASSERT_TRUE(server.waitUntilHeld("/pages/cover.png"));
    ASSERT_TRUE(pumpUntil([&] { return web->pendingImageCount() == 1; }));
    // The arriving picture lays the page out again, which asks for both.
    server.release("/pages/cover.png");
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.requestCount("/pages/missing.png"), 1u);
    EXPECT_EQ(server.requestCount("/pages/cover.png"), 1u);
}

// A PNG of one colour.
std::string pngOf(int width, int height, Color colour) {
    auto channel = [](double v, int shift) { return guint32(std::lround(v * 255)) << shift; };
    return testsupport::pngOf(width, height,
                              channel(colour.red, 24) | channel(colour.green, 16) | channel(colour.blue, 8) |
                                  channel(colour.alpha, 0));
}

TEST_F(WebViewTest, APagesPicturesTogetherStayWithinItsPixelsAndBytes) {
    // Three pictures of 40 x 40 pixels, each of its own colour, side by side.
    const Color colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const char* names[] = {"red.png", "green.png", "blue.png"};
    std::size_t fewestBytes = SIZE_MAX, mostBytes = 0;
    for (int i = 0; i < 3; ++i) {
        auto png = pngOf(40, 40, colours[i]);
        fewestBytes = std::min(fewestBytes, png.size());
        mostBytes = std::max(mostBytes, png.size());
        server.route("GET", std::string("/pages/") + names[i],
                     [png](const auto&) { return standin::Answer::text(png, "image/png"); });
    }
    std::string html = "<html><body style=\"margin:0\">";
    for (const char* name : names) html += std::string("<img width=\"40\" height=\"40\" src=\"") + name + "\">";
    html += "</body></html>";
    struct Case {
        const char* name;
        std::uint64_t pixels;
        std::size_t bytes;
        int shown;
    } cases[] = {
        {"within both", 3 * 1600, 3 * mostBytes, 3},
        {"pixels for two", 2 * 1600 + 1599, 3 * mostBytes, 2},
        {"bytes for one", 3 * 1600, 2 * fewestBytes - 1, 1},
    };
    ASSERT_LT(mostBytes, 2 * fewestBytes);  // any one picture fits the last case's bytes
    ViewRenderer renderer({320, 480}, 1);
    for (const auto& c : cases) {
        auto view = std::make_shared<WebView>(Rect(0, 0, 320, 480));
        WebPageLimits limits;
        limits.maxPicturePixels = c.pixels;
        limits.maxPictureBytes = c.bytes;
        view->setLimits(limits);
        web = view;
        view->loadHTMLString(html, page("index.html"));
        ASSERT_TRUE(settle()) << c.name;
        view->layoutIfNeeded();
        renderer.render(*view);
        // The pictures arrive in any order; those past the limits are left out.
        int shown = 0;
        for (int i = 0; i < 3; ++i) {
            const Color at = renderer.pixel(40 * i + 20, 20);
            shown += std::fabs(at.red - colours[i].red) + std::fabs(at.green - colours[i].green) +
                         std::fabs(at.blue - colours[i].blue) <
                     0.05;
        }
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

// Decoding a large picture takes a good part of a second; the main thread,
// which draws, must find its pixels ready. The view is in no window, so
// nothing has drawn it when the picture arrives.
TEST_F(WebViewTest, APicturesPixelsAreDecodedBeforeItArrivesAtThePage) {
    const auto png = pngOf(40, 40, {1, 0, 0, 1});
    server.route("GET", "/pages/red.png", [png](const auto&) { return standin::Answer::text(png, "image/png"); });
    auto view = std::make_shared<WebView>(Rect(0, 0, 320, 480));
    web = view;
    view->loadHTMLString("<html><body><img src=\"red.png\"></body></html>", page("index.html"));
    ASSERT_TRUE(settle());
    auto image = view->arrivedImage(page("red.png"));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->decoded()) << "the pixels were left for the main thread to decode when it draws";
}

// A picture still being decoded when the user leaves the page is stopped
// between its scans rather than holding a core for nobody.
TEST_F(WebViewTest, LeavingThePageStopsTheDecodeOfItsPictures) {
    // Within the scan bound, and large enough to take a second (a pass of
    // some ten milliseconds for each of its scans).
    const auto jpeg = standin::hostilepictures::manyScans(2000, 2000, int(kMaxJpegScans));
    server.route("GET", "/pages/slow.jpg", [jpeg](const auto&) { return standin::Answer::text(jpeg, "image/jpeg"); });
    ASSERT_TRUE(pumpUntil([] { return pictureDecodeCounts().underWay == 0; }));  // none left by another test
    const long stoppedBefore = pictureDecodeCounts().stopped;
    web->loadHTMLString("<html><body><img src=\"slow.jpg\"></body></html>", page("index.html"));
    ASSERT_TRUE(pumpUntil([] { return pictureDecodeCounts().underWay > 0; }));

    web->removeFromSuperview();
    web.reset();
    ASSERT_TRUE(pumpUntil([] { return pictureDecodeCounts().underWay == 0; }));
    EXPECT_EQ(pictureDecodeCounts().stopped, stoppedBefore + 1);
}

// A page's pictures arrive together and decode side by side on the pool;
// their pixels together stay within the one budget every decode shares,
// so three pictures that each fit it never hold three times its memory at
// once, and all of them are shown in the end.
TEST_F(WebViewTest, APagesPicturesDecodedSideBySideShareOnePixelBudget) {
    // 9 M pixels each: one fits the budget, two side by side would not.
    const auto jpeg = standin::hostilepictures::manyScans(3000, 3000, 10);
    std::string html = "<html><body style=\"margin:0\">";
    constexpr int kPictures = 3;
    // Each arrival lays the page out again while the others still decode;
    // those are not fetched and decoded a second time.
    auto asked = std::make_shared<std::array<std::atomic<int>, kPictures>>();
    for (int i = 0; i < kPictures; ++i) {
        const std::string name = "large" + std::to_string(i) + ".jpg";
        server.route("GET", "/pages/" + name, [jpeg, asked, i](const auto&) {
            ++(*asked)[i];
            return standin::Answer::text(jpeg, "image/jpeg");
        });
        html += "<img width=\"40\" height=\"40\" src=\"" + name + "\">";
    }
    WebPageLimits limits;
    limits.maxPicturePixels = kPictures * 9'000'000ull;  // the page has room for all three
    web->setLimits(limits);
    ASSERT_TRUE(pumpUntil([] { return decodePixelCounts().held == 0; }));  // none left by another test
    resetDecodePixelPeak();
    auto& loop = RunLoop::main();
    loop.resetLongestStep();
    testsupport::HeapPeakSampler heap;
    web->loadHTMLString(html + "</body></html>", page("index.html"));
    const auto arrived = [&] {
        int count = 0;
        for (int i = 0; i < kPictures; ++i) count += web->arrivedImage(page("large" + std::to_string(i) + ".jpg")) != nullptr;
        return count;
    };
    EXPECT_TRUE(pumpUntil([&] { return arrived() == kPictures; },
                          testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)));
    heap.stop();
    EXPECT_EQ(arrived(), kPictures);
    for (int i = 0; i < kPictures; ++i) EXPECT_EQ((*asked)[i].load(), 1) << "picture " << i << " was fetched again";
    const auto counts = decodePixelCounts();
    EXPECT_GE(counts.peak, 9'000'000u);
    EXPECT_LE(counts.peak, kMaxPixelsDecodingAtOnce) << "pictures decoding side by side held more than the budget";
    std::printf("[ figures ] %d pictures of 3000 x 3000 (%zu bytes each) on a page: pixels decoding at once at most "
                "%llu, peak heap %zu bytes, longest main-thread step %.1f ms\n",
                kPictures, jpeg.size(), (unsigned long long)counts.peak, heap.bytes(),
                toSeconds(loop.longestStep()) * 1000);
}

// A page's PNG costs what its pixels cost, however many text chunks it
// carries: they are passed over unread, never inflated.
TEST_F(WebViewTest, APagesPngIsDecodedWithoutInflatingItsTextChunks) {
    constexpr int kChunks = 24;  // 190 MB once inflated, in 185 KB
    const std::string png = standin::hostilepictures::textChunkBomb(kChunks, 4, 4);
    server.route("GET", "/pages/text.png", [png](const auto&) { return standin::Answer::text(png, "image/png"); });
    auto& loop = RunLoop::main();
    loop.resetLongestStep();
    testsupport::HeapPeakSampler heap;
    web->loadHTMLString("<html><body style=\"margin:0\"><img width=\"40\" height=\"40\" src=\"text.png\"></body></html>",
                        page("index.html"));
    EXPECT_TRUE(pumpUntil([&] { return web->arrivedImage(page("text.png")) != nullptr; },
                          testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)));
    heap.stop();
    const auto image = web->arrivedImage(page("text.png"));
    ASSERT_TRUE(image);
    cairo_surface_t* pixels = decodedSurface(*image);
    ASSERT_TRUE(pixels) << "the picture is shown";
    EXPECT_EQ(cairo_image_surface_get_width(pixels), 4);
    EXPECT_LT(heap.bytes(), 24u << 20) << "the text chunks were inflated";
    std::printf("[ figures ] %zu-byte 4 x 4 PNG of %d text chunks of 7.9 MB inflated on a page: peak heap %zu bytes, "
                "longest main-thread step %.1f ms\n",
                png.size(), kChunks, heap.bytes(), toSeconds(loop.longestStep()) * 1000);
}

// A page's PNG whose zlib header names a smaller window than its data
// uses is drawn, as browsers draw it.
TEST_F(WebViewTest, APagesPngNamingASmallerWindowThanItsDataUsesIsDrawn) {
    const std::string png = testsupport::namingASmallerWindow(
        testsupport::pngOfKind(120, 90, PNG_COLOR_TYPE_RGB, 8, testsupport::repeatingRows));
    server.route("GET", "/pages/window.png", [png](const auto&) { return standin::Answer::text(png, "image/png"); });
    web->loadHTMLString("<html><body style=\"margin:0\"><img width=\"120\" height=\"90\" src=\"window.png\"></body></html>",
                        page("index.html"));
    ASSERT_TRUE(pumpUntil([&] { return web->arrivedImage(page("window.png")) != nullptr; },
                          testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)));
    ASSERT_TRUE(settle());
    ViewRenderer renderer({320, 480}, 1);
    web->layoutIfNeeded();
    renderer.render(*web);
    for (auto [x, y] : {std::pair{100, 88}, std::pair{7, 46}}) {
        const testsupport::Rgba want = testsupport::repeatingRows(x, y);
        EXPECT_NEAR(renderer.pixel(x, y).red * 255, want.red, 2) << x << "," << y;
        EXPECT_NEAR(renderer.pixel(x, y).blue * 255, want.blue, 2) << x << "," << y;
    }
}

TEST_F(WebViewTest, APagesPicturesAreFetchedNoMoreAtOnceThanTheirBytesHaveRoomFor) {
    // Room for one body at the most a picture may be, and a part of another.
    WebPageLimits limits;
    limits.maxPictureBytes = 3 * 1024 * 1024;
    web->setLimits(limits);
    const auto png = pngOf(40, 40, {1, 0, 0, 1});
    std::string html = "<html><body style=\"margin:0\">";
    for (int i = 0; i < 5; ++i) {
        const std::string path = "/pages/p" + std::to_string(i) + ".png";
        server.route("GET", path, [png](const auto&) { return standin::Answer::text(png, "image/png"); });
        server.hold(path);
        html += "<img width=\"40\" height=\"40\" src=\"p" + std::to_string(i) + ".png\">";
    }
    web->loadHTMLString(html + "</body></html>", page("index.html"));
    ASSERT_TRUE(pumpUntil([&] { return web->pendingImageCount() == 5; }));
    EXPECT_EQ(web->fetchingImageCount(), 2u);
    for (int i = 0; i < 5; ++i) server.release("/pages/p" + std::to_string(i) + ".png");
    // Small pictures leave room for the rest, which all arrive.
    ASSERT_TRUE(settle());
    ViewRenderer renderer({320, 480}, 1);
    web->layoutIfNeeded();
    renderer.render(*web);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(renderer.pixel(40 * i + 20, 20).red, 1, 0.05) << i;
}

// A body that has arrived still holds its bytes while its picture decodes.
// With room for two bodies, one picture held in its decode and the other
// fetch failing, one more fetch starts in its place, not two.
TEST_F(WebViewTest, PicturesStillDecodingCountAgainstThePagesRoomForFetches) {
    WebPageLimits limits;
    limits.maxPictureBytes = 3 * 1024 * 1024;  // one body at the most a picture may be, and part of another
    web->setLimits(limits);
    const auto png = pngOf(40, 40, {1, 0, 0, 1});
    std::string html = "<html><body style=\"margin:0\">";
    constexpr int kPictures = 5;
    const auto path = [](int i) { return "/pages/p" + std::to_string(i) + ".png"; };
    for (int i = 0; i < kPictures; ++i) {
        server.route("GET", path(i), [png, i](const auto&) {
            return i == 1 ? standin::Answer::text("gone", "text/plain", 404) : standin::Answer::text(png, "image/png");
        });
        html += "<img width=\"40\" height=\"40\" src=\"p" + std::to_string(i) + ".png\">";
    }
    const auto asked = [&] {
        int count = 0;
        for (int i = 0; i < kPictures; ++i) count += int(server.requestsTo(path(i)).size());
        return count;
    };
    ASSERT_TRUE(pumpUntil([] { return decodePixelCounts().held == 0; }));  // none left by another test
    {
        // Every pixel the decodes may hold: each picture that arrives waits in its decode.
        const auto held = leaseDecodePixels(kMaxPixelsDecodingAtOnce);
        ASSERT_TRUE(held);
        server.hold(path(1));
        web->loadHTMLString(html + "</body></html>", page("index.html"));
        // The first picture decodes; the second is still on its way.
        ASSERT_TRUE(pumpUntil([&] { return !web->isLoading() && web->fetchingImageCount() == 1 && asked() == 2; }));
        server.release(path(1));
        ASSERT_TRUE(pumpUntil([&] { return web->fetchingImageCount() == 0 && asked() >= 3; }));
        pumpUntil([] { return false; }, 0.2);
        EXPECT_EQ(asked(), 3) << "a fetch started beside two bodies under way, one of them decoding";
        EXPECT_EQ(web->fetchingImageCount(), 0u);
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(asked(), kPictures);
    for (int i = 0; i < kPictures; ++i)
        EXPECT_EQ(web->arrivedImage(page("p" + std::to_string(i) + ".png")) != nullptr, i != 1) << i;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Pages that crashed the parser or held the layout for seconds to minutes:
// each shows what came before the limit it reached, and the parsed tree
// stays within the limits.
TEST_F(WebViewTest, HostilePagesAreCutToTheLimitsAndShowWhatCameFirst) {
    std::string formatting;
    for (int i = 0; i < 200; ++i) formatting += "<b class=\"c" + std::to_string(i) + "\">";
    const std::string first = "<title>Hostile</title><p>Above the nesting</p>";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"nested divisions", first + repeated("<div>", 100000) + "Deep inside"},
        {"nested tables", first + repeated("<table><tr><td>", 20000)},
        {"misnested formatting", first + "<p>" + formatting + "</p>" + repeated("<p>x</p>", 50000)},
        {"unclosed formatting around blocks", first + "<p>" + formatting + repeated("<div>x</div>", 20000)},
        {"formatting across tables", first + repeated("<b><table></b></table>", 20000)},
        {"wide table", first + "<table>" + repeated("<tr><td>x</td><td>y</td></tr>", 60000) + "</table>"},
        {"long single row", first + "<table><tr>" + repeated("<td>x</td>", 200000) + "</tr></table>"},
        {"many images", first + repeated("<img src=\"cover.png\" width=\"1\" height=\"1\">", 60000)},
        {"one long word", first + repeated("a", 3900000)},
        {"one long word of two-byte letters", first + repeated("\xD0\xB6", 1950000)},
    };
    const HtmlLimits limits;
    for (const auto& [name, html] : cases) {
        SCOPED_TRACE(name);
        recorder->events.clear();
        web->loadHTMLString(html, "");
        ASSERT_TRUE(settle());
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish Hostile"}));
        ASSERT_TRUE(web->page());
        EXPECT_TRUE(web->page()->cut());
        EXPECT_EQ(web->pageText().rfind("Above the nesting", 0), 0u) << web->pageText().substr(0, 80);
        EXPECT_EQ(web->pageText().find("Deep inside"), std::string::npos);
        const HtmlPage::Shape shape = web->page()->shape();
        // The document and its body add two levels, a text node one more.
        EXPECT_LE(shape.depth, limits.maxDepth + 3);
        EXPECT_LE(shape.elements, limits.maxElements + 8);
        window->layoutTree();
        EXPECT_GT(web->documentHeight(), 0);
    }
}

// Pages within the element limit whose parsing alone took hundreds of
// milliseconds: every element's style is matched against every rule, deep
// elements and long style sheets cost more, and each level of tables
// multiplies the layout. Each is bounded before the parser sees it, and
// what came first still shows.
TEST(HtmlBoundsTest, ElementsCostTheirParsingAndLayoutAndLongStyleSheetsAreTrimmed) {
    auto count = [](const std::string& text, const std::string& piece) {
        std::size_t n = 0;
        for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    };
    const HtmlLimits limits;
    const std::string deepBlock = repeated("<div>", 250) + "x" + repeated("</div>", 250);
    struct Case {
        const char* name;
        std::string html;
        const char* tag;
        std::size_t maxTags;
    };
    const std::vector<Case> cases = {
        {"many images", repeated("<img src=\"a.png\">", 60000), "<img", std::size_t(limits.maxTagCost)},
        // Elements 250 levels down cost several times one at the top.
        {"deep blocks one after another", repeated(deepBlock, 100), "<div", std::size_t(limits.maxTagCost) / 3},
        // Inside ten levels of tables an element weighs 3^10 in layout, past the budget.
        {"tables in tables", repeated("<table><tr><td>x", 40), "<table", 10},
        // The renderer wraps elements the page's style makes tables in boxes of its own.
        {"tables by a style sheet", "<style>div { display: TABLE }</style>" + repeated("<div>x</div>", 5000), "<div",
         std::size_t(limits.maxTagCost) / 4 + 1},
        {"table cells by a style attribute", repeated("<div style=\"display: table-cell\">x</div>", 5000), "<div",
         std::size_t(limits.maxTagCost) / 4 + 1},
        {"tables by a rule on every element's ::after",
         "<style>div::after { content: \"\"; display: table }</style>" + repeated("<div>x</div>", 5000), "<div",
         std::size_t(limits.maxTagCost) / 4 + 1},
        // Every element uses every rule, which a tap matches again on the main thread.
        {"rules every element uses", "<style>" + repeated("*:hover { color: red }\n", 300) + "</style>" +
                                         repeated("<div>x</div>", 5000),
         "<div", std::size_t(limits.maxStyleMatches) / 301},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BoundedHtml bounded = boundHtml(c.html, limits);
        EXPECT_TRUE(bounded.cut);
        EXPECT_GT(count(bounded.html, c.tag), 0u);
        EXPECT_LE(count(bounded.html, c.tag), c.maxTags);
    }

    const std::string rule = "div p span { color: red }\n";
    const BoundedHtml styled =
        boundHtml("<style>" + repeated(rule, 20000) + "</style><p>After the style</p>", limits);
    EXPECT_TRUE(styled.cut);
    EXPECT_NE(styled.html.find("<p>After the style</p>"), std::string::npos);
    const std::size_t styleBytes = styled.html.find("</style>") - styled.html.find("<style>") - 7;
    EXPECT_GT(styleBytes, 0u);
    EXPECT_LE(styleBytes, 8u * 1024);
    EXPECT_EQ(styled.html[styled.html.find("</style>") - 1], '}');  // trimmed at a rule's end
}

// The largest page the bounds let through whole: an article of some
// fifteen hundred paragraphs, nearly the element bound in words and spaces, opening
// with a link whose address is as long as an attribute may be. It shows to
// its last word and the link leads to its whole address.
TEST(HtmlBoundsTest, ALongArticleWithinTheBoundsShowsWhole) {
    const HtmlLimits limits;
    const std::string address = "http://pages.test/" + std::string(8 * 1024 - 18, 'a');
    std::string html = "<p><a href=\"" + address + "\">link</a></p>";
    const std::string sentence = "the quick brown fox jumps over the lazy dog while the band plays one more song ";
    const std::size_t paragraphs = limits.maxElements / 40;
    for (std::size_t i = 0; i < paragraphs; ++i) html += "<p>" + std::to_string(i) + " " + sentence + "</p>\n";
    std::vector<std::string> activated;
    HtmlPage::Callbacks callbacks;
    callbacks.linkActivated = [&](const std::string& url) { activated.push_back(url); };
    HtmlPage page(html, "", 1, callbacks, limits);
    EXPECT_FALSE(page.cut());
    EXPECT_GT(page.shape().elements, limits.maxElements * 8 / 10);
    EXPECT_NE(page.text().find(std::to_string(paragraphs - 1) + " the quick"), std::string::npos);
    page.layout(320, {320, 480});
    page.tap({12, 16});
    EXPECT_EQ(activated, std::vector<std::string>{address});
}

// The common clearfix rule makes the ::after of the elements it names a
// table: only those cost what a table costs, and a list of 900 items on a
// page that has it shows whole, as a browser shows it.
TEST(HtmlBoundsTest, AClearfixPageShowsWhole) {
    std::string html = "<style>.clearfix::after { content: \"\"; display: table; clear: both }\n"
                       ".row { float: left }</style><div class=\"clearfix\"><ul>";
    for (int i = 0; i < 900; ++i) html += "<li>Item " + std::to_string(i) + "</li>";
    html += "</ul></div><div class=\"row clearfix\">end</div>";
    HtmlPage page(html, "", 1, {}, HtmlLimits{});
    EXPECT_FALSE(page.cut());
    page.layout(320, {320, 480});
    EXPECT_NE(page.text().find("Item 899 end"), std::string::npos);
}

// The renderer removes a style sheet's comments itself, and goes round for
// ever on one without an end near the sheet's start, or on one its own
// removal joins together. Sheets reach it without comments: each is a
// space, an unended one runs to the sheet's end, and the rules around stay.
TEST(HtmlBoundsTest, StyleSheetsReachTheRendererWithoutComments) {
    struct Case {
        const char* name;
        std::string sheet;
        const char* kept;
    };
    const Case cases[] = {
        {"unended at the second byte", "a/*", "a "},
        {"made by leaving out a NUL", std::string("a/\0*", 4), "a "},
        {"unended after a rule", "p{color:red} /* note", "p{color:red}  "},
        {"joined by the removal", "a//**/*b{color:red}", "a/ *b{color:red}"},
        {"ended", "p{color:red}/* x */b{color:blue}", "p{color:red} b{color:blue}"},
        {"an end without a start", "p{color:red}*/", "p{color:red}*/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BoundedHtml bounded = boundHtml("<style>" + c.sheet + "</style><p>x</p>", HtmlLimits{});
        const auto start = bounded.html.find("<style>") + 7;
        const std::string sheet = bounded.html.substr(start, bounded.html.find("</style>") - start);
        ASSERT_EQ(sheet, c.kept);  // otherwise the page below would never be made
        HtmlPage page("<style>" + c.sheet + "</style><p>x</p>", "http://pages.test/", 1, {});
        EXPECT_EQ(page.text(), "x");
    }
}

// Markup where the bounding reads text (a quoted value, a "<" that starts no
// tag, raw text) must reach the parser as text too: markup the parser found
// there was never counted, and could nest thousands of levels deep.
void expectWithinLimits(const HtmlPage& page, const HtmlLimits& limits) {
    const HtmlPage::Shape shape = page.shape();
    // The document and its body add two levels, a text node one more.
    EXPECT_LE(shape.depth, limits.maxDepth + 3);
    EXPECT_LE(shape.elements, limits.maxElements + 8);
}

// A word repeated, with single spaces between: the text of a page that holds
// it so many times.
std::string words(const std::string& word, std::size_t times) {
    std::string out = word;
    for (std::size_t i = 1; i < times; ++i) out += " " + word;
    return out;
}

// A single-quoted value may hold a double quote, which would end the value
// as the bounding writes it (in double quotes) were it not escaped there.
TEST(HtmlBoundsTest, ADoubleQuoteInASingleQuotedValueStaysInThatValue) {
    const HtmlLimits limits;
    const std::string value = "http://pages.test/song?q=x\"><div><div><div><div>";
    const std::string link = "<p><a href='" + value + "'>a</a></p>";
    std::vector<std::string> activated;
    HtmlPage::Callbacks callbacks;
    callbacks.linkActivated = [&](const std::string& url) { activated.push_back(url); };
    HtmlPage page(repeated(link, 500), "", 1, callbacks, limits);
    EXPECT_FALSE(page.cut());
    EXPECT_EQ(page.text(), words("a", 500));
    expectWithinLimits(page, limits);
    page.layout(320, {320, 480});
    page.tap({12, 16});
    EXPECT_EQ(activated, std::vector<std::string>{value});
}

// What the bounding leaves out (a comment, a script, a tag it drops, a NUL)
// may stand between a "<" that starts no tag and what follows it; written
// out, the two meet. The "<" stays text, and so does what follows it.
TEST(HtmlBoundsTest, ALessThanSignThatStartsNoTagStaysTextWhateverIsLeftOutAfterIt) {
    const HtmlLimits limits;
    const std::size_t times = 1000;
    struct Case {
        const char* name;
        std::string html;
        const char* shown;
    };
    const Case cases[] = {
        {"a comment", repeated("<<!---->div> ", times), "<div>"},
        {"a comment that ends at once", repeated("<<!-->div> ", times), "<div>"},
        {"a script", repeated("<<script>x</script>div> ", times), "<div>"},
        {"a processing instruction", repeated("<<?x>div> ", times), "<div>"},
        {"an end tag that ends nothing", repeated("<</x>div> ", times), "<div>"},
        {"a tag left out", repeated("<<html>div> ", times), "<div>"},
        {"a NUL", repeated(std::string("<\0div> ", 7), times), "<div>"},
        {"plain text after plaintext", "<plaintext>" + repeated("<div> ", times), "<div>"},
        {"a reference after plaintext", "<plaintext>" + repeated("&lt;div> ", times), "&lt;div>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlPage page(c.html, "", 1, {}, limits);
        EXPECT_FALSE(page.cut());
        EXPECT_EQ(page.text(), words(c.shown, times));
        expectWithinLimits(page, limits);
    }
}

// Raw text (style, title and textarea; scripts, which are left out) runs to
// its own end tag, written in any case, and no further: not to an end tag
// that leaving a NUL out of the text would make. Nesting past the limit
// follows each, to show where the parser went on reading markup.
TEST(HtmlBoundsTest, RawTextEndsAtItsOwnEndTagInAnyCaseAndNowhereElse) {
    const HtmlLimits limits;
    const std::string deep = repeated("<div>", 1000);
    struct Case {
        const char* name;
        std::string html;
        const char* text;
    };
    const Case cases[] = {
        {"script", "<SCRIPT>var a = '<p>';</SCRIPT><p>Text</p>", "Text"},
        {"style", "<STYLE>p { color: red }</STYLE><p>Text</p>", "Text"},
        {"title", "<TITLE>Title</TITLE><p>Text</p>", "Text"},
        {"textarea", "<TEXTAREA>Typed</TEXTAREA><p>Text</p>", "Typed Text"},
        {"mixed case", "<sCrIpT>x</ScRiPt ><p>Text</p>", "Text"},
        {"lower case start, upper case end", "<style>p{}</STYLE/><p>Text</p>", "Text"},
        {"title with a NUL in its end tag", std::string("<title></tit\0le><p>Text</p>", 27), ""},
        {"title with a NUL in its end tag and a slash after", std::string("<title></tit\0le/><p>Text</p>", 28), ""},
        {"style with a NUL in its end tag", std::string("<style>p{}</\0style><p>Text</p>", 30), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlPage page(c.html + deep, "", 1, {}, limits);
        EXPECT_EQ(page.text(), c.text);
        expectWithinLimits(page, limits);
    }
    // A text area's text is written as text: what follows a NUL-joined end
    // tag stays in the area as the characters it is, never markup.
    HtmlPage area(std::string("<textarea></textarea\0><p>Text</p>", 33) + deep, "", 1, {}, limits);
    EXPECT_EQ(area.text().rfind("</textarea><p>Text</p><div>", 0), 0u) << area.text().substr(0, 80);
    expectWithinLimits(area, limits);
}

// The nesting limit is exact: a page nested to it is kept whole, and one
// nested one level or far past it keeps exactly as many levels.
TEST(HtmlBoundsTest, APageNestedPastTheLimitKeepsExactlyTheLimitsLevels) {
    for (std::size_t maxDepth : {std::size_t(10), HtmlLimits{}.maxDepth}) {
        SCOPED_TRACE(maxDepth);
        HtmlLimits limits;
        limits.maxDepth = maxDepth;
        const HtmlPage atTheLimit(repeated("<div>", maxDepth), "", 1, {}, limits);
        EXPECT_FALSE(atTheLimit.cut());
        for (std::size_t levels : {maxDepth + 1, 100 * maxDepth}) {
            const HtmlPage past(repeated("<div>", levels), "", 1, {}, limits);
            EXPECT_TRUE(past.cut());
            EXPECT_EQ(past.shape().depth, atTheLimit.shape().depth) << levels << " levels";
        }
    }
}

// A table weighs on the layout of what is inside it; once closed, it no
// longer weighs on what follows.
TEST(HtmlBoundsTest, TablesOneAfterAnotherWeighNoMoreThanEachAlone) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"closed by their end tags", repeated("<table><tr><td>x</td></tr></table>", 20)},
        {"each ended by the next", repeated("<table><tr><td>x</td></tr>", 20) + "</table>"},
    };
    for (const auto& [name, tables] : cases) {
        SCOPED_TRACE(name);
        const HtmlPage page(tables + "<p>After the tables</p>", "", 1, {});
        EXPECT_FALSE(page.cut());
        EXPECT_EQ(page.text(), words("x", 20) + " After the tables");
    }
}

// A page's box at the far end of the int range (a huge CSS font size puts
// one there): its text is placed below it, not wrapped round to the top.
TEST(HtmlDocumentContainerTest, TextAtTheEndOfTheIntRangeIsPlacedWithoutOverflow) {
    struct Recorder : IdlePainter {
        std::vector<Point> origins;
        void drawTextRun(const std::string&, Point origin, const TextStyle&, Color) override {
            origins.push_back(origin);
        }
    };
    HtmlDocumentContainer container("");
    litehtml::font_metrics metrics{};
    const auto font = container.create_font("sans-serif", 16, 400, litehtml::fontStyleNormal, 0, &metrics);
    {
        Recorder painter;
        container.setPainter(&painter);
        const int height = metrics.height + 40;
        container.draw_text(0, "W", font, litehtml::web_color(0, 0, 0), litehtml::position(0, INT_MAX - 10, 50, height));
        container.setPainter(nullptr);
        ASSERT_EQ(painter.origins.size(), 1u);
        EXPECT_GT(painter.origins[0].y, double(INT_MAX) - 10);
    }
}

// The renderer measures and draws a word whole, however long: a 3.9 MB
// word held the main thread for seconds at every frame. Text costs its
// bytes (a box for each 32 a word has begun, whatever its letters), a
// character reference may be an ideograph (a box of its own), and a word
// past 2 KB reaches the renderer in pieces with a break opportunity between
// them, or, in a text area, where markup is text, cut there.
TEST(HtmlBoundsTest, TextCostsItsBytesAndALongWordReachesTheRendererInPieces) {
    const HtmlLimits limits;
    struct Case {
        const char* name;
        std::string html;
        bool cut;
        std::size_t maxTextBytes;  // all the text written
        std::size_t pieces;        // break opportunities written (0: any)
    };
    const std::size_t budgetBytes = limits.maxElements * kHtmlWordBytesPerBox;
    const std::vector<Case> cases = {
        {"a long word", "<p>" + repeated("a", 3900000), true, budgetBytes, 0},
        {"a long word of two-byte letters", "<p>" + repeated("\xD0\xB6", 1950000), true, budgetBytes, 0},
        {"a long word of four-byte letters", "<p>" + repeated("\xF0\x9F\x8E\xB5", 1000000), true, budgetBytes, 0},
        // Each becomes a replacement character of three bytes.
        {"a long word of bytes that are not UTF-8", "<p>" + repeated("\x80", 3900000), true, budgetBytes / 3, 0},
        {"words of two-byte letters cost as other words",
         "<p>" + repeated("\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE ", limits.maxElements * 7 / 12), true,
         limits.maxElements / 2 * 11, 0},
        {"references that may be ideographs", "<p>" + repeated("&#x4E00;", limits.maxElements * 5 / 3), true,
         limits.maxElements * 8, 0},
        {"a long word in a text area", "<textarea>" + repeated("a", 100000) + "</textarea>", true, kHtmlMaxWordBytes, 0},
        {"ordinary words", "<p>Ordinary words, and one of " + repeated("x", 1500) + " letters</p>", false, 2000, 0},
        {"a word just past the longest", "<p>" + repeated("y", 3000) + "</p>", false, 3000, 1},
        // An "&" may begin a character reference, which is not broken; a
        // word it begins is, once it is past the longest reference.
        {"a long word beginning with &", "<p>&" + repeated("y", 2999) + "</p>", false, 3000, 1},
        {"a long word beginning with &#", "<p>&#" + repeated("1", 2998) + "</p>", false, 3000, 1},
        // The parser joins the text around what is left out into one word.
        {"a word across comments and tags left out", "<p>" + repeated(repeated("w", 1000) + "<!-- c --><form>", 10),
         false, 10000, 4},
        {"ideographs", "<p>" + repeated("\xE4\xB8\x80", 3000) + "</p>", false, 9000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BoundedHtml bounded = boundHtml(c.html, limits);
        EXPECT_EQ(bounded.cut, c.cut);
        // The text between tags, and its longest word (ended by a space, an
        // ideograph or a tag).
        std::size_t textBytes = 0, longest = 0;
        for (std::size_t at = bounded.html.find('>'); at != std::string::npos;) {
            const std::size_t end = std::min(bounded.html.find('<', at + 1), bounded.html.size());
            textBytes += end - at - 1;
            std::size_t word = 0;
            for (std::size_t i = at + 1; i < end; ++i) {
                const auto c = static_cast<unsigned char>(bounded.html[i]);
                word = c == ' ' || c == 0xE4 ? 0 : word + 1;
                longest = std::max(longest, word);
            }
            at = end == bounded.html.size() ? std::string::npos : bounded.html.find('>', end);
        }
        EXPECT_GT(textBytes, 0u);
        EXPECT_LE(textBytes, c.maxTextBytes);
        EXPECT_LE(longest, kHtmlMaxWordBytes + 3);
        std::size_t breaks = 0;
        for (auto at = bounded.html.find("<wbr>"); at != std::string::npos; at = bounded.html.find("<wbr>", at + 1))
            ++breaks;
        if (c.pieces || !c.cut) {
            EXPECT_EQ(breaks, c.pieces);
        }
    }

    // The pieces of a long word are laid out on lines of their own.
    HtmlPage page("<p>" + repeated("a", 5 * kHtmlMaxWordBytes) + "</p>", "http://pages.test/", 1, {});
    const double height = page.layout(320, {320, 504});
    HtmlPage line("<p>a</p>", "http://pages.test/", 1, {});
    EXPECT_GT(height, line.layout(320, {320, 504}) + 3 * 16);
    EXPECT_EQ(page.text(), repeated("a", 5 * kHtmlMaxWordBytes));
}

// litehtml asks us to measure and draw texts it builds itself, which the
// page's bounds never saw: a list marker (a roman numeral of two thousand
// million is two million letters), a style's generated content, a word in
// capitals. Each costs what the page's longest word costs: only that much
// of it, cut at a character, is measured and drawn.
TEST(HtmlDocumentContainerTest, TextsTheRendererBuildsItselfCostWhatAPagesWordCosts) {
    struct Recorder : IdlePainter {
        std::vector<std::string> runs;
        void drawTextRun(const std::string& text, Point, const TextStyle&, Color) override { runs.push_back(text); }
    };
    HtmlDocumentContainer container("");
    litehtml::font_metrics metrics{};
    const auto font = container.create_font("sans-serif", 16, 400, litehtml::fontStyleNormal, 0, &metrics);
    // What a page's word costs, measured where no answer of the container
    // under test is remembered: it remembers a width by the text it measured.
    HtmlDocumentContainer reference("");
    const auto referenceFont = reference.create_font("sans-serif", 16, 400, litehtml::fontStyleNormal, 0, nullptr);
    const struct {
        const char* name;
        std::string built;
        std::string measured;  // what a page's word of its start would be
    } cases[] = {
        {"a roman numeral", repeated("M", 2'000'000) + ".", repeated("M", kHtmlMaxWordBytes)},
        {"two-byte letters cut between them", "a" + repeated("\xD0\xB6", kHtmlMaxWordBytes),
         "a" + repeated("\xD0\xB6", kHtmlMaxWordBytes / 2 - 1)},
        {"a word as long as a page's longest", repeated("W", kHtmlMaxWordBytes), repeated("W", kHtmlMaxWordBytes)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = container.text_width(c.built.c_str(), font);
        EXPECT_EQ(width, reference.text_width(c.measured.c_str(), referenceFont));
        Recorder painter;
        container.setPainter(&painter);
        // Far to the left, so that all of what is drawn would be needed to reach the screen.
        container.draw_text(0, c.built.c_str(), font, litehtml::web_color(0, 0, 0),
                            litehtml::position(-width + 10, 0, width, metrics.height));
        container.setPainter(nullptr);
        ASSERT_EQ(painter.runs.size(), 1u);
        EXPECT_EQ(painter.runs[0], c.measured);
    }
}

// A run of text is drawn as far as the visible area reaches and no further:
// drawing a word hundreds of screens wide at every frame shaped all of it.
// Short runs are drawn whole wherever they end.
TEST(HtmlDocumentContainerTest, ALongRunIsDrawnOnlyAsFarAsItShows) {
    struct Recorder : IdlePainter {
        std::vector<std::string> runs;
        void drawTextRun(const std::string& text, Point, const TextStyle&, Color) override { runs.push_back(text); }
    };
    HtmlDocumentContainer container("");
    litehtml::font_metrics metrics{};
    const auto font = container.create_font("sans-serif", 16, 400, litehtml::fontStyleNormal, 0, &metrics);
    const Rect visible(0, 1000, 320, 504);
    struct Case {
        const char* name;
        std::string text;
        int x;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"a long word from the left edge", repeated("a", 10000), 0, false},
        {"a long word from the middle", repeated("a", 10000), 200, false},
        {"a long word from far to the left", repeated("a", 10000), -5000, false},
        {"a long word of two-byte letters", repeated("\xD0\xB6", 5000), 0, false},
        {"a long word of mixed widths", repeated("iiiiiiiiiiWWWWWWWWWW", 500), 0, false},
        {"a short run past the edge", repeated("b", 200), 300, true},
        {"a long run ending within the area", repeated("i", 300), -1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = container.text_width(c.text.c_str(), font);
        Recorder painter;
        container.setPainter(&painter);
        container.setVisibleArea(visible);
        container.draw_text(0, c.text.c_str(), font, litehtml::web_color(0, 0, 0),
                            litehtml::position(c.x, 1100, width, metrics.height));
        container.setPainter(nullptr);
        ASSERT_EQ(painter.runs.size(), 1u);
        const std::string& drawn = painter.runs[0];
        if (c.whole) {
            EXPECT_EQ(drawn, c.text);
            continue;
        }
        EXPECT_EQ(c.text.rfind(drawn, 0), 0u);  // its start, in whole letters
        EXPECT_NE(static_cast<unsigned char>(c.text[drawn.size()]) & 0xC0, 0x80u);
        EXPECT_LE(drawn.size(), c.text.size() / 4);
        const double reach = visible.maxX() - c.x;
        EXPECT_GE(measureTextRun(drawn, TextStyle{}), reach);
    }
}

}  // namespace
