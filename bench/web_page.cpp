// The in-app web page, headless, against the stand-in on loopback: the
// clock starts when the page is asked for (loadRequest) and stops when its
// first frame has been drawn (fetched, parsed, laid out by litehtml and
// drawn with Cairo/Pango at the screen's scale into a 320 x 504 view).
// Pictures on the page are fetched after that frame: the text shows first.
//
// BM_LoadToFirstFrame/0: the demo banner page (target under 100 ms).
// BM_LoadToFirstFrame/1: a 200 KB page of paragraphs (target under 500 ms).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/foundation/Directories.h"
#include "platform/foundation/RunLoop.h"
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

}  // namespace
