#include "settings/ActivityViewController.h"

#include <time.h>

#include "SettingsTestSupport.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/HtmlPage.h"
#include "platform/ui/IdlePainter.h"
#include "platform/ui/WebDocumentView.h"
#include "platform/ui/WebPageFetch.h"
#include "standin/WebPageService.h"

using namespace settingstest;

namespace {

class ActivityViewControllerTest : public ScreenTest {
protected:
    std::shared_ptr<ActivityViewController> open(const std::string& url, const std::string& title) {
        auto page = std::make_shared<ActivityViewController>();
        page->set_url(url);
        page->set_description(title);
        VLController::sharedInstance().pushViewController(page, false);
        return page;
    }
    bool loaded(const std::shared_ptr<ActivityViewController>& page,
                double wait = testsupport::realTimeBound(testsupport::kWaitSeconds)) {
        return pumpUntil([&] { return !page->webView()->isLoading() && !page->isLoadingWindowShowing(); }, wait);
    }
};

TEST_F(ActivityViewControllerTest, LoadsThePageOnceUnderItsTitleWithTheLoadingOverlay) {
    const std::string address = server->webPages().pageUrl("news.html");
    auto page = open(address, "News");
    EXPECT_EQ(page->titleLabel()->text(), "News");
    EXPECT_EQ(page->webView()->frame(), platform::Rect(0, 64, 320, 568 - 64));
    EXPECT_EQ(page->webView()->requestUrl(), address);
    EXPECT_TRUE(page->isLoadingWindowShowing());  // load started
    ASSERT_TRUE(loaded(page));                     // load finished: the overlay went
    EXPECT_NE(page->webView()->pageText().find("Welcome to Zorvek"), std::string::npos);
    EXPECT_TRUE(driver->findContainingText("This message came from the service"));
    EXPECT_TRUE(toasts(page->view()).empty());
    settle();
    EXPECT_EQ(page->webView()->loadLog().size(), 1u);
    EXPECT_EQ(server->requestCount("/pages/news.html"), 1u);
}

TEST_F(ActivityViewControllerTest, EveryFailedLoadHidesTheOverlayAndShowsTheReason) {
    int deadPort = 0;
    {
        standin::StandinServer gone;
        deadPort = gone.port();
    }
    std::string missing = platform::WebPageFetch::describe("web_error_status");
    missing.replace(missing.find("%d"), 2, "404");
    const double usual = testsupport::realTimeBound(testsupport::kWaitSeconds);
    // Megabytes served and read before the page is refused: a wait on large work.
    const double large = testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds);
    struct Case {
        std::string address, reason;
        double wait;
    };
    const std::vector<Case> cases = {
        {server->webPages().pageUrl("gone.html"), missing, usual},
        {"http://127.0.0.1:" + std::to_string(deadPort) + "/news",
         platform::WebPageFetch::describe("web_error_cannot_connect"), usual},
        {"file:///etc/passwd", platform::WebPageFetch::describe("web_error_unsupported_address"), usual},
        {"javascript:alert(1)", platform::WebPageFetch::describe("web_error_unsupported_address"), usual},
        {"not an address", platform::WebPageFetch::describe("web_error_invalid_address"), usual},
        {server->webPages().pageUrl("big.html?kb=4200"), platform::WebPageFetch::describe("web_error_too_large"),
         large},
    };
    for (const auto& [address, reason, wait] : cases) {
        SCOPED_TRACE(address);
        auto page = open(address, "");
        EXPECT_EQ(page->titleLabel()->text(), "");  // an empty title stays empty
        ASSERT_TRUE(loaded(page, wait));
        EXPECT_FALSE(page->webView()->hasPage());
        EXPECT_EQ(toasts(page->view()), std::vector<std::string>{reason});
        nav->popViewController(false);
        settle(1.5);
    }
}

TEST_F(ActivityViewControllerTest, ADeeplyNestedPageShowsWhatCameBeforeItsLimit) {
    // 100,000 nested elements once ran the parser out of stack.
    auto page = open(server->webPages().pageUrl("deep.html?levels=100000"), "Deep");
    ASSERT_TRUE(loaded(page));
    settle();
    EXPECT_TRUE(toasts(page->view()).empty());
    ASSERT_TRUE(page->webView()->hasPage());
    EXPECT_TRUE(page->webView()->page()->cut());
    EXPECT_TRUE(driver->findContainingText("Above the nesting"));
    EXPECT_EQ(page->webView()->pageText().find("Deep inside"), std::string::npos);
}

// A page of a few kilobytes whose one style rule would keep the renderer
// backtracking over its descendants or siblings for hours, or reading a
// long argument at every test: it shows without the rule, and the page
// opened after it, whether the user waited for it or went back at once,
// shows as soon as its own layout is done. A page of hundreds of small
// sheets shows whole, its count as quick as the renderer.
TEST_F(ActivityViewControllerTest, ABacktrackingStyleRuleNeverKeepsTheNextPageWaiting) {
    for (const std::string shape : {"descendants", "siblings", "arguments", "sheets"}) {
        SCOPED_TRACE(shape);
        const std::string address = server->webPages().pageUrl("selectors.html?shape=" + shape);
        auto hostile = open(address, "Selectors");
        ASSERT_TRUE(loaded(hostile));
        ASSERT_TRUE(hostile->webView()->hasPage());
        // Many small sheets cost the renderer little: the page is whole.
        EXPECT_EQ(hostile->webView()->page()->cut(), shape != "sheets");
        EXPECT_TRUE(driver->findContainingText("Selectors page"));
        nav->popViewController(false);
        settle(1.5);
        open(address, "Selectors");
        nav->popViewController(false);
        auto plain = open(server->webPages().pageUrl("news.html"), "News");
        ASSERT_TRUE(loaded(plain));
        EXPECT_TRUE(driver->findContainingText("This message came from the service"));
        nav->popViewController(false);
        settle(1.5);
    }
}

double mainThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::shared_ptr<platform::WebDocumentView> documentViewIn(const std::shared_ptr<platform::View>& view) {
    if (auto found = std::dynamic_pointer_cast<platform::WebDocumentView>(view)) return found;
    for (const auto& child : view->subviews())
        if (auto found = documentViewIn(child)) return found;
    return nullptr;
}

// A page of 1.6 KB numbers 300 items from 2147483000 in capital roman
// numerals: written as roman, each number is two million letters, and
// drawing the page held the main thread for minutes. A number past the
// style's range is written in decimal, as a browser writes it, and a frame
// of the page costs what its few short numbers cost.
TEST_F(ActivityViewControllerTest, ListNumbersPastTheirStylesRangeAreDrawnInDecimal) {
    struct RunRecorder : IdlePainter {
        std::vector<std::string> runs;
        void drawTextRun(const std::string& text, platform::Point, const platform::TextStyle&,
                         platform::Color) override {
            runs.push_back(text);
        }
    };
    const struct {
        const char* style;
        long long start;
        std::string firstMarker, secondMarker;
    } cases[] = {
        {"upper-roman", 2147483000, "2147483000.", "2147483001."},
        {"lower-roman", 4000, "4000.", "4001."},
        // The last number roman numerals write, and the first they cannot.
        {"upper-roman", 3999, "MMMCMXCIX.", "4000."},
        {"lower-roman", -5, "-5.", "-4."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.style) + " from " + std::to_string(c.start));
        auto page = open(server->webPages().pageUrl("numbered.html?start=" + std::to_string(c.start) +
                                                    "&items=300&style=" + c.style),
                         "List");
        ASSERT_TRUE(loaded(page));
        settle();
        ASSERT_TRUE(page->webView()->hasPage());

        // A frame of the window, drawn on the main thread as the screen draws it.
        window->layoutIfNeeded();
        platform::ViewRenderer frame(window->frame().size, 1);
        const double started = mainThreadCpuSeconds();
        frame.render(*window);
        const double frameSeconds = mainThreadCpuSeconds() - started;
        std::cout << c.style << " from " << c.start << ": a frame took " << frameSeconds << " s of the main thread"
                  << std::endl;
        EXPECT_LT(frameSeconds, testsupport::realTimeBound(0.5));

        auto document = documentViewIn(page->webView());
        ASSERT_TRUE(document);
        RunRecorder painter;
        document->draw(painter);
        // Each item's text is "x"; the rest are its marker.
        std::vector<std::string> markers;
        for (const auto& run : painter.runs)
            if (run != "x") markers.push_back(run);
        ASSERT_GE(markers.size(), 2u);
        EXPECT_EQ(markers[0], c.firstMarker);
        EXPECT_EQ(markers[1], c.secondMarker);
        for (const auto& run : painter.runs) EXPECT_LE(run.size(), 16u) << run.substr(0, 32);
        nav->popViewController(false);
        settle(1.5);
    }
}

// The decimal numbers hold after a tap: a tap puts the pointer over the
// page, litehtml applies the :hover and :active rules again with no new
// layout, and a rule that styles the items roman under the pointer brought
// back the numerals of two million letters, built at every frame (seconds of
// the main thread each). The numbers outside the roman range are written in
// decimal again whenever the styles were applied, the tap's included.
TEST_F(ActivityViewControllerTest, ListNumbersStayDecimalAfterATapAppliesHoverStyles) {
    const struct {
        const char* name;
        const char* rule;
    } cases[] = {
        {"the whole page hovered", "html:hover li {list-style-type: upper-roman}"},
        {"the list hovered", "ol:hover li {list-style-type: lower-roman}"},
        {"the item hovered or pressed", "li:hover, li:active {list-style-type: upper-roman}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string html = "<html><head><style>" + std::string(c.rule) +
                           "</style></head><body style=\"margin:0\"><ol start=\"2147483000\">";
        for (int i = 0; i < 300; ++i) html += "<li>item</li>";
        html += "</ol></body></html>";
        server->route("GET", "/pages/hovered.html",
                      [html](const standin::LoggedRequest&) { return standin::Answer::text(html, "text/html"); });
        auto page = open(server->url("pages/hovered.html"), "List");
        ASSERT_TRUE(loaded(page));
        settle();
        ASSERT_TRUE(page->webView()->hasPage());
        auto web = page->webView();
        // On the first item, where every rule above matches.
        const platform::Point onTheList = web->convertPointTo(platform::Point{60, 8}, nullptr);
        // The tap is handled as the window's events arrive, on the main thread.
        const double tapStarted = mainThreadCpuSeconds();
        ASSERT_TRUE(driver->tapAt(onTheList));
        const double tapSeconds = mainThreadCpuSeconds() - tapStarted;
        settle();

        window->layoutIfNeeded();
        platform::ViewRenderer frame(window->frame().size, 1);
        const double started = mainThreadCpuSeconds();
        frame.render(*window);
        const double frameSeconds = mainThreadCpuSeconds() - started;
        std::cout << c.name << ": the tap took " << tapSeconds * 1000 << " ms of the main thread, a frame after it "
                  << frameSeconds * 1000 << " ms" << std::endl;
        EXPECT_LT(tapSeconds, testsupport::realTimeBound(0.5));
        EXPECT_LT(frameSeconds, testsupport::realTimeBound(0.5));

        auto document = documentViewIn(web);
        ASSERT_TRUE(document);
        struct RunRecorder : IdlePainter {
            std::vector<std::string> runs;
            void drawTextRun(const std::string& text, platform::Point, const platform::TextStyle&,
                             platform::Color) override {
                runs.push_back(text);
            }
        } painter;
        document->draw(painter);
        ASSERT_FALSE(painter.runs.empty());
        EXPECT_EQ(painter.runs.front(), "2147483000.");
        for (const auto& run : painter.runs) EXPECT_LE(run.size(), 16u) << run.substr(0, 32);
        nav->popViewController(false);
        settle(1.5);
    }
}

TEST_F(ActivityViewControllerTest, ALoadThatTakesTooLongFailsOnTheClock) {
    server->hold("/pages/news.html");
    auto page = open(server->webPages().pageUrl("news.html"), "News");
    ASSERT_TRUE(server->waitUntilHeld("/pages/news.html"));
    advance(page->webView()->limits().timeout.count() / 1e9 + 1);
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(toasts(page->view()),
              std::vector<std::string>{platform::WebPageFetch::describe("web_error_timed_out")});
    server->release("/pages/news.html");
}

TEST_F(ActivityViewControllerTest, TheClassOpenerPushesANewPage) {
    const std::string address = server->webPages().pageUrl("demo.html");
    ActivityViewController::goToWebPage(address, "A");
    settle();
    auto page = std::dynamic_pointer_cast<ActivityViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->_url(), address);
    EXPECT_EQ(page->_description(), "A");
}

}  // namespace
