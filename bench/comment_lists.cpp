// The two comment lists (a feed's page and a song's comments), headless,
// against the stand-in on loopback, with one unpaged answer of many
// comments: how long the main thread stands still at worst on the way.
//
// BM_CommentList/screen/comments: screen 0 the feed's page, 1 the song's
// comments; comments 2,000, 20,000 and 28,000 of about 200 bytes each (the
// last more values than an answer may hold: its first part is shown), and
// 100,000 tiny ones (an answer near the 8 MB bound). Each iteration opens the
// screen, pumps the run loop until the whole list has arrived, draws the
// first frame, scrolls to the last comment and draws that, scrolls back to
// the middle, and closes the screen.
//
// main_longest_ms is the longest single main-thread step (CPU time) of all
// of it: a run-loop task or timer, or one of the explicit steps (opening,
// the screen's first frame before the list came, the first frame with the
// list, scroll to the end, back to the middle, closing), each timed apart.
// The named steps are reported too. Target: under 50 ms for each.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "HallBenchScene.h"
#include "common/AppSettings.h"
#include "hall/CommentViewController.h"
#include "hall/FeedCommentViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "services/AppServices.h"
#include "shell/AreaWiring.h"
#include "standin/HallService.h"
#include "standin/StandinServer.h"

namespace {

using benchsupport::threadCpuMilliseconds;

// About 200 bytes of answer per comment, or a tiny one; the words vary in
// length so rows wrap onto one to three lines.
nlohmann::json comment(int i, bool tiny, const std::string& objId) {
    if (tiny) return {{"cid", i}, {"uid", "7"}, {"score", 0}, {"time", 1700000000}, {"contents", "c" + std::to_string(i)}};
    std::string text = "comment " + std::to_string(i) + " ";
    const int words = 4 + i % 17;
    for (int w = 0; w < words; ++w) text += (w % 3 == 0) ? "music " : "melody ";
    return {{"cid", std::to_string(i)}, {"uid", std::to_string(1000 + i % 50)}, {"obj_id", objId},
            {"score", i % 7},           {"time", 1700000000 + i},              {"contents", text},
            {"user", {{"icon_url", ""}, {"private_info", {{"nickname", "listener"}}}}}};
}

struct Steps {
    double longest = 0, open = 0, screenFrame = 0, loop = 0, frame = 0, end = 0, middle = 0, close = 0;
};

// Times one explicit main-thread step, CPU time.
template <class Work>
void timed(double& step, double& longest, Work&& work) {
    const double started = threadCpuMilliseconds();
    work();
    const double took = threadCpuMilliseconds() - started;
    step = std::max(step, took);
    longest = std::max(longest, took);
}

void BM_CommentList(benchmark::State& state) {
    const bool feedPage = state.range(0) == 0;
    const int count = int(state.range(1));
    const bool tiny = count > 50000;
    // A list of more values than an answer may hold shows its first comments
    // (eleven values each, six when tiny, and two for the answer and its list).
    const std::size_t shownCount =
        std::min<std::size_t>(std::size_t(count), (platform::kMaxJsonValues - 2) / (tiny ? 6 : 11));
    benchsupport::HallBenchScene scene("en");
    const std::string type = feedPage ? "feed" : "song";
    const std::string objId = feedPage ? "f1" : "md5x";
    for (int i = 0; i < count; ++i) scene.hall().addComment(type, objId, comment(i, tiny, objId));
    auto& loop = platform::RunLoop::main();
    platform::ViewRenderer renderer({platform::Device::screenWidth(), platform::Device::screenHeight()}, 2);
    // The program's first drawing of text sets up fonts once; that is not
    // the lists' cost.
    auto warmUp = std::make_shared<platform::Label>(platform::Rect(0, 0, 200, 40), "warm up");
    scene.window().addSubview(warmUp);
    scene.window().layoutTree();
    renderer.render(scene.window());
    warmUp->removeFromSuperview();
    Steps steps;
    std::size_t shown = 0;
    for (auto _ : state) {
        std::shared_ptr<platform::ViewController> screen;
        std::function<std::size_t()> comments;
        std::function<std::shared_ptr<platform::TableView>()> table;
        if (feedPage) {
            auto page = std::make_shared<FeedCommentViewController>();
            auto feed = std::make_shared<DBFeedItem>();
            feed->feedID = objId;
            feed->userName = "Poster";
            page->setFeed(feed);
            comments = [page] { return page->commentArr().size(); };
            table = [page] { return page->commentTb(); };
            screen = page;
        } else {
            auto songs = std::make_shared<CommentViewController>();
            songs->set_objId(objId);
            songs->set_type(type);
            comments = [songs] { return songs->commentArr().size(); };
            table = [songs] { return songs->table(); };
            screen = songs;
        }
        loop.resetLongestStep();
        timed(steps.open, steps.longest, [&] { scene.nav().pushViewController(screen, false); });
        // The screen shows before its list comes: its own first frame (the
        // feed's card with its pictures) is drawn while the answer is on its way.
        timed(steps.screenFrame, steps.longest, [&] {
            scene.window().layoutTree();
            renderer.render(scene.window());
        });
        loop.resetLongestStep();
        // The answer arrives in real time; the manual clock only moves for
        // the loading overlay's timers.
        if (!loop.runUntil([&] { return comments() == shownCount; },
                           platform::seconds(60))) {
            state.SkipWithError("the comments did not arrive");
            break;
        }
        loop.runUntil([] { return false; }, platform::seconds(0.02));
        steps.loop = std::max(steps.loop, platform::toSeconds(loop.longestStep()) * 1e3);
        steps.longest = std::max(steps.longest, steps.loop);
        timed(steps.frame, steps.longest, [&] {
            scene.window().layoutTree();
            renderer.render(scene.window());
        });
        timed(steps.end, steps.longest, [&] {
            table()->scrollToRow({0, int(shownCount) - 1}, platform::TableView::ScrollPosition::Bottom, false);
            scene.window().layoutTree();
            renderer.render(scene.window());
        });
        timed(steps.middle, steps.longest, [&] {
            table()->scrollToRow({0, int(shownCount) / 2}, platform::TableView::ScrollPosition::Middle, false);
            scene.window().layoutTree();
            renderer.render(scene.window());
        });
        shown = table()->visibleCells().size();
        timed(steps.close, steps.longest, [&] {
            scene.nav().popViewController(false);
            screen.reset();
            comments = nullptr;
            table = nullptr;
        });
        state.PauseTiming();
        loop.resetLongestStep();
        loop.runUntil([] { return false; }, platform::seconds(0.05));
        steps.close = std::max(steps.close, platform::toSeconds(loop.longestStep()) * 1e3);
        steps.longest = std::max(steps.longest, steps.close);
        state.ResumeTiming();
    }
    state.counters["main_longest_ms"] = steps.longest;
    state.counters["open_ms"] = steps.open;
    state.counters["screen_frame_ms"] = steps.screenFrame;
    state.counters["answer_ms"] = steps.loop;
    state.counters["frame_ms"] = steps.frame;
    state.counters["scroll_end_ms"] = steps.end;
    state.counters["scroll_middle_ms"] = steps.middle;
    state.counters["close_ms"] = steps.close;
    state.counters["cells_shown"] = double(shown);
    state.SetLabel(feedPage ? "feed page" : "song comments");
}

}  // namespace

BENCHMARK(BM_CommentList)
    ->ArgsProduct({{0, 1}, {2000, 20000, 28000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
