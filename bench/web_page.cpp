// The in-app web page, headless, against the stand-in on loopback: the
// clock starts when the page is asked for (loadRequest) and stops when its
// first frame has been drawn (fetched, parsed, laid out by litehtml and
// drawn with Cairo/Pango at the screen's scale into a 320 x 504 view).
// Pictures on the page are fetched after that frame: the text shows first.
//
// BM_LoadToFirstFrame/0: the demo banner page (target under 100 ms).
// BM_LoadToFirstFrame/1: a 200 KB page of paragraphs (target under 500 ms).
//
// BM_HostilePage/N: the main thread's work for one hostile page within the
// size limit (bounding, parsing, layout at the screen's width, the first
// frame's drawing), for the kinds of page that crashed or froze the program
// before pages were bounded: 0 nested divisions (100,000 levels), 1 nested
// divisions (3,000 levels), 2 a wide table just under 4 MB, 3 one long table
// row of 3 MB, 4 many images (4 MB of img elements), 5 4 MB of plain words,
// 6 blocks of 250 nested divisions one after another, 7 tables nested 20
// deep one after another, 8 a 200 KB style sheet over many elements, 9 and
// 10 divisions made tables by the page's style, nested 30 deep and side by
// side, 11 thousands of words each in a font of its own, 12 one cell
// spanning a million columns, 13 two hundred rows each with a cell spanning
// 100,000 columns, 14 one unbroken word of 3.9 MB, 15 the same in Cyrillic
// (two bytes a letter), 16 thousands of words each naming font families of
// its own that no machine has, 17 a style whose ::after repeats an
// attribute's value (1,500 divisions titled with 900 words, each title
// generated four times after its division), 18 five hundred selectors
// sharing one generated content of 3,900 letters over 600 paragraphs (each
// paragraph's count reads the content once, not once a selector), 19 a
// style sheet of 8 KB of "*:hover" rules over divisions (every element
// uses every rule, which the renderer's press would match again on the
// main thread; a tap now only finds its link),
// 20 a list of 60 000 numbered items (the renderer asks for every item's
// number at every frame), 21 divisions each with a note on :hover nested
// as deep as the limit allows (the chain a press would restyle). Target: under 50 ms each (and for each step on its
// own too). peak_mb is how far the process's resident memory rose while one
// page was made, laid out, drawn and tapped (in a child process of its own);
// tap_ms is the main thread's tap on the page's first element (the link
// under it looked for in the laid-out tree; no style applied again).
//
// BM_HostileWebView/N: the same pages shown by a web view, as the web page
// screen and the text composer's example pages show them: loadHTMLString,
// the run loop pumped until the page has loaded, then its first frame drawn.
// main_longest_ms is the main thread's longest single step (CPU time) on the
// way, call_ms the loadHTMLString call itself, pump_ms all the main thread
// did until the page had loaded, frame_ms the first frame's drawing,
// close_ms what closing the view costs the main thread (all CPU time of the
// main thread): how long the screen stood still at worst. Page 8 is over the
// size limit and is refused whole, so it is left out. Target: under 50 ms
// each.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <time.h>
#include <unistd.h>

#include "ChildPeak.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/CairoPainter.h"
#include "platform/ui/HtmlPage.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/WebView.h"
#include "standin/StandinServer.h"
#include "standin/WebPageService.h"

namespace {

std::filesystem::path freshRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

void BM_LoadToFirstFrame(benchmark::State& state) {
    standin::StandinServer server;
    const auto root = freshRoot();
    auto& loop = platform::RunLoop::main();
    loop.adoptCurrentThread();
    platform::Directories::standard().setRoot(root);
    const std::string url = server.webPages().pageUrl(state.range(0) == 0 ? "demo.html" : "big.html?kb=200");
    const platform::Size size{320, 504};
    platform::ViewRenderer renderer(size, 2);
    double documentHeight = 0;
    for (auto _ : state) {
        auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, size.width, size.height));
        web->loadRequest(url);
        if (!loop.runUntil([&] { return !web->isLoading(); }, platform::seconds(10)) || !web->hasPage()) {
            state.SkipWithError("the page did not load");
            break;
        }
        web->layoutIfNeeded();
        renderer.render(*web);
        benchmark::DoNotOptimize(renderer.pixel(10, 10));
        state.PauseTiming();
        documentHeight = web->documentHeight();
        web.reset();
        loop.runUntil([] { return false; }, platform::seconds(0.001));
        state.ResumeTiming();
    }
    state.counters["document_height"] = documentHeight;
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_LoadToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() + piece.size() <= bytes) out += piece;
    return out;
}

std::string hostilePage(int kind) {
    constexpr std::size_t kLimit = 4 * 1024 * 1024 - 64;
    switch (kind) {
        case 0: return repeated("<div>", 100000 * 5);
        case 1: return repeated("<div>", 3000 * 5);
        case 2: return "<table>" + repeated("<tr><td>cell</td><td>x</td></tr>", kLimit) + "</table>";
        case 3: return "<table><tr>" + repeated("<td>x</td>", 3 * 1024 * 1024) + "</tr></table>";
        case 4: return repeated("<img src=\"http://127.0.0.1:9/p.png\" width=\"20\" height=\"20\">", kLimit);
        case 5: return repeated("word ", kLimit);
        case 6: return repeated(repeated("<div>", 250 * 5) + "x" + repeated("</div>", 250 * 6), kLimit);
        case 7:
            return repeated(repeated("<table><tr><td>x", 20 * 16) + repeated("</td></tr></table>", 20 * 18), kLimit);
        case 9:
            return "<style>div { display: table }</style>" +
                   repeated(repeated("<div>x", 30 * 6) + repeated("</div>", 30 * 6), kLimit);
        case 10: return "<style>div { display: table }</style>" + repeated("<div>x</div>", kLimit);
        case 11: {
            // Every word in a font of its own, small enough that thousands
            // show in the first frame: each is a font the drawing thread has
            // not met yet.
            std::string page;
            for (int i = 0; page.size() < kLimit - 200; ++i)
                page += "<span style=\"font-size:" + std::to_string(1 + (i % 4000) / 1000.0) + "px;font-weight:" +
                        std::to_string(100 + (i % 9) * 100) + (i % 2 ? ";font-style:italic" : "") +
                        ";font-family:'Family " + std::to_string(i) + "'\">w</span> ";
            return page;
        }
        case 12: return "<table><tr><td colspan=\"1000000\">x</td></tr></table>";
        case 13: {
            const std::string row = "<tr><td colspan=\"100000\">x</td></tr>";
            return "<table>" + repeated(row, 200 * row.size()) + "</table>";
        }
        case 14: return "<p>" + repeated("a", 3900 * 1000) + "</p>";
        case 15: return "<p>" + repeated("\xD0\xB6", 3900 * 1000) + "</p>";
        case 16: {
            // Thousands of families no machine has, one for each word, all
            // at one small size so that thousands show in the first frame.
            std::string page = "<body style=\"font-size:2px\">";
            for (int i = 0; page.size() < 400 * 1024; ++i)
                page += "<span style=\"font-family:'Unknown Family " + std::to_string(i) + "', 'Other " +
                        std::to_string(i) + "'\">w</span> ";
            return page;
        }
        case 17: {
            const std::string title = repeated("w ", 900 * 2);
            return "<style>div::after { content: attr(title) attr(title) attr(title) attr(title) }</style>" +
                   repeated("<div title=\"" + title + "\">x</div>", 1500 * (title.size() + 22));
        }
        case 18: {
            std::string selectors = "*:after";
            for (int i = 1; i < 500; ++i) selectors += ",*:after";
            return "<style>" + selectors + "{content:" + std::string(3900, 'x') + "}</style>" +
                   repeated("<p>a</p>", 600 * 8);
        }
        case 19:
            return "<style>" + repeated("*:hover { color: red }\n", 8 * 1024) + "</style>" +
                   repeated("<div>x</div>", kLimit);
        case 20: return "<ol>" + repeated("<li>x</li>\n", 60000 * 11) + "</ol>";
        case 21: {
            const std::string title = repeated("w ", 900 * 2);
            return "<style>div:hover::after { content: attr(title) attr(title) attr(title) attr(title) }</style>" +
                   repeated("<div title=\"" + title + "\">x", 300 * (title.size() + 18));
        }
        default:
            return "<style>" + repeated("div div div p span { color: red }\n", 200 * 1024) + "</style>" +
                   repeated("<div><p>a <span>b</span></p></div>", kLimit);
    }
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_HostilePage(benchmark::State& state) {
    const std::string html = hostilePage(int(state.range(0)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1008);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    double height = 0;
    bool cut = false;
    std::size_t elements = 0;
    // Each step is a turn of the main thread of its own; the scroll redraw
    // (a frame halfway down the page) is timed apart from the total.
    double parse = 0, layout = 0, firstFrame = 0, scrolledFrame = 0, tap = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        platform::HtmlPage page(html, "", 1, {});
        parse += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        height = page.layout(320, {320, 504});
        layout += millisecondsSince(start);
        platform::CairoPainter painter(cr);
        start = std::chrono::steady_clock::now();
        page.draw(painter, platform::Rect(0, 0, 320, 504));
        firstFrame += millisecondsSince(start);
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        page.draw(painter, platform::Rect(0, height / 2, 320, 504));
        scrolledFrame += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        page.tap({20, 12});
        tap += millisecondsSince(start);
        cut = page.cut();
        elements = page.shape().elements;
        state.ResumeTiming();
    }
    // Once more in a child of its own, for what the page cost in memory.
    const auto peak = benchsupport::peakGrowth([&] {
        platform::HtmlPage page(html, "", 1, {});
        const double pageHeight = page.layout(320, {320, 504});
        platform::CairoPainter painter(cr);
        page.draw(painter, platform::Rect(0, 0, 320, 504));
        page.draw(painter, platform::Rect(0, pageHeight / 2, 320, 504));
        page.tap({20, 12});
        page.layout(320, {320, 504});
        page.draw(painter, platform::Rect(0, 0, 320, 504));
        return 0L;
    });
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["peak_mb"] = peak ? peak->megabytes : -1;
    state.counters["parse_ms"] = parse / runs;
    state.counters["layout_ms"] = layout / runs;
    state.counters["frame_ms"] = firstFrame / runs;
    state.counters["scrolled_frame_ms"] = scrolledFrame / runs;
    state.counters["tap_ms"] = tap / runs;
    state.counters["elements"] = double(elements);
    state.counters["document_height"] = height;
    state.counters["cut"] = cut;
    state.counters["page_bytes"] = double(html.size());
}
BENCHMARK(BM_HostilePage)->DenseRange(0, 21)->Unit(benchmark::kMillisecond)->UseRealTime();

double threadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_HostileWebView(benchmark::State& state) {
    // Shared, as the text composer hands its examples over.
    const auto html = std::make_shared<const std::string>(hostilePage(int(state.range(0))));
    auto& loop = platform::RunLoop::main();
    loop.adoptCurrentThread();
    const platform::Size size{320, 504};
    platform::ViewRenderer renderer(size, 2);
    double longest = 0, frame = 0, drop = 0, height = 0, call = 0, pump = 0;
    for (auto _ : state) {
        auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, size.width, size.height));
        loop.resetLongestStep();
        const double callStarted = threadCpuMilliseconds();
        web->loadHTMLString(html);
        call = std::max(call, threadCpuMilliseconds() - callStarted);
        const double pumpStarted = threadCpuMilliseconds();
        if (!loop.runUntil([&] { return !web->isLoading(); }, platform::seconds(30)) || !web->hasPage()) {
            state.SkipWithError("the page did not load");
            break;
        }
        pump = std::max(pump, threadCpuMilliseconds() - pumpStarted);
        longest = std::max(longest, platform::toSeconds(loop.longestStep()) * 1e3);
        const double started = threadCpuMilliseconds();
        web->layoutIfNeeded();
        renderer.render(*web);
        benchmark::DoNotOptimize(renderer.pixel(10, 10));
        frame = std::max(frame, threadCpuMilliseconds() - started);
        state.PauseTiming();
        height = web->documentHeight();
        const double dropStarted = threadCpuMilliseconds();
        web.reset();
        drop = std::max(drop, threadCpuMilliseconds() - dropStarted);
        loop.resetLongestStep();
        loop.runUntil([] { return false; }, platform::seconds(0.001));
        longest = std::max(longest, platform::toSeconds(loop.longestStep()) * 1e3);
        state.ResumeTiming();
    }
    state.counters["main_longest_ms"] = longest;
    state.counters["frame_ms"] = frame;
    state.counters["close_ms"] = drop;
    state.counters["call_ms"] = call;
    state.counters["pump_ms"] = pump;
    state.counters["document_height"] = height;
}
BENCHMARK(BM_HostileWebView)->DenseRange(0, 7)->DenseRange(9, 21)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
