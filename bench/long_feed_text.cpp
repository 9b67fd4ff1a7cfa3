// One text of 7 MB (inside the answer's 8 MB bound) served to the hall,
// headless, against the stand-in on loopback: what the whole scene's peak
// memory rose by and how long the main thread stood still at worst.
//
// BM_LongFeedText/where: 0 the feed's own text, 1 its previewed comment, 2 a
// comment on the feed's page. Each iteration runs in a child of its own
// (ChildPeak.h): it opens the screen, pumps the run loop until the feed or
// the comment has arrived, draws the first frame, and draws it again.
//
// peak_growth_mb: how far the child's peak resident memory rose, the
// stand-in's copies of the answer included (some 20 MB of it).
// main_longest_ms: the longest single main-thread step (CPU time): a
// run-loop task or timer, or one of the explicit steps (opening, each frame).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ChildPeak.h"
#include "HallBenchScene.h"
#include "common/AppSettings.h"
#include "hall/FeedCommentViewController.h"
#include "hall/HallTableViewDelegate.h"
#include "hall/VLHallViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "services/AppServices.h"
#include "shell/AreaWiring.h"
#include "standin/HallService.h"
#include "standin/StandinServer.h"

namespace {

using benchsupport::threadCpuMilliseconds;

std::string longText() {
    std::string text = "Beginning of a long text. ";
    while (text.size() < 7 * 1000 * 1000) text += "The quick brown fox jumps over the lazy dog 一二三四五 ";
    return text;
}

nlohmann::json commentOf(const std::string& cid, const std::string& text) {
    return {{"cid", cid}, {"uid", "8"}, {"obj_id", "f1"}, {"score", 1}, {"time", "1700000000"}, {"contents", text},
            {"user", {{"icon_url", ""}, {"private_info", {{"nickname", "N"}}}}}};
}

template <class Work>
void timed(double& longest, Work&& work) {
    const double started = threadCpuMilliseconds();
    work();
    longest = std::max(longest, threadCpuMilliseconds() - started);
}

// One scene in the child; the longest main-thread step in microseconds, or
// -1 when the text never arrived.
long runScene(int where) {
    benchsupport::HallBenchScene scene("zh-Hans");
    scene.hall().setCategories("zh", {{3, "Pop"}});
    auto feed = standin::HallService::makeFeed("101", "7", "Pop");
    if (where == 0) feed["owner_comment"] = longText();
    if (where == 1) feed["comment"] = {{"ordinary_area", nlohmann::json::array({commentOf("5", longText())})}};
    scene.hall().addFeed(3, feed);
    if (where == 2) scene.hall().addComment("feed", "f1", commentOf("1", longText()));

    auto& loop = platform::RunLoop::main();
    platform::ViewRenderer renderer({platform::Device::screenWidth(), platform::Device::screenHeight()}, 2);
    // The program's first drawing of text sets up fonts once; that is not the text's cost.
    auto warmUp = std::make_shared<platform::Label>(platform::Rect(0, 0, 200, 40), "warm up");
    scene.window().addSubview(warmUp);
    scene.window().layoutTree();
    renderer.render(scene.window());
    warmUp->removeFromSuperview();

    double longest = 0;
    std::function<bool()> arrived;
    std::shared_ptr<platform::ViewController> screen;
    if (where == 2) {
        auto page = std::make_shared<FeedCommentViewController>();
        auto one = std::make_shared<DBFeedItem>();
        one->feedID = "f1";
        page->setFeed(one);
        arrived = [page] { return !page->commentArr().empty(); };
        screen = page;
    } else {
        auto hall = std::make_shared<VLHallViewController>();
        arrived = [hall] { return hall->shareTableView()->numberOfRows(0) > 0; };
        screen = hall;
    }
    loop.resetLongestStep();
    timed(longest, [&] { scene.nav().pushViewController(screen, false); });
    if (!loop.runUntil(arrived, platform::seconds(120))) return -1;
    loop.runUntil([] { return false; }, platform::seconds(0.05));
    longest = std::max(longest, platform::toSeconds(loop.longestStep()) * 1e3);
    for (int frame = 0; frame < 2; ++frame)
        timed(longest, [&] {
            scene.window().layoutTree();
            renderer.render(scene.window());
        });
    return long(longest * 1000);
}

void BM_LongFeedText(benchmark::State& state) {
    const int where = int(state.range(0));
    long note = 0;
    for (auto _ : state) {
        auto peak = benchsupport::peakGrowth([where] { return runScene(where); });
        if (!peak) {
            state.SkipWithError("the text did not arrive");
            return;
        }
        state.counters["peak_growth_mb"] = peak->megabytes;
        note = peak->note;
    }
    state.counters["main_longest_ms"] = double(note) / 1000;
    state.SetLabel(where == 0 ? "feed text" : where == 1 ? "previewed comment" : "feed page comment");
}

}  // namespace

BENCHMARK(BM_LongFeedText)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
