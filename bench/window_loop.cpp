// The program in its window: what the window loop (SdlHost::run, events,
// the run loop, drawing and showing) costs, through SDL's dummy video
// driver so it runs without a display. Each case runs the loop for a few
// seconds of real time and reports:
//   cpu_pct       the whole process's CPU time over the wall time, in percent
//                 of one core (stand-in server and audio threads included);
//   frames, looks frames that repainted something / times the tree was
//                 looked at for changes, per second;
//   repaint_pct   the share of the surface repainted per second, in surfaces;
//   max_frame_ms  the slowest look-and-draw (summary, repaint, upload, show).
//   mean_frame_cpu_us  a look-and-draw's mean CPU time in the main thread;
//   advanced_looks     looks per second at the animating subtrees only
//                 (frames between which nothing but time passed).
//   repainted_px, copied_px  picture pixels a frame repaints and hands to
//                 the window, on average (the window opens at the screen's
//                 points, so the picture is drawn at one pixel a point).
//
// BM_StaticScreen:    the launched program on a tab with nothing moving.
// BM_AnimatedHome:    the launched program on the home tab, its idle
//                     circles pulsing, the listen button waiting; in a
//                     window of 320 x 568 and of 640 x 1136 pixels.
// BM_HomeAfterListening: the home tab after one listening cancelled 0.4 s
//                     after the tap, the circles back and pulsing.
// BM_SongScreen:      the song screen of a live result with its lyric
//                     following the room's music, the player not playing.
// BM_ScrollingTable:  a 10,000-row table scrolled a little every frame.

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "common/AppSettings.h"
#include "config/VLConfig.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/ManualCaptureSource.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/SdlHost.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "player/Track.h"
#include "screens/home/SingleResultViewController.h"
#include "shell/AreaWiring.h"
#include "kit/VLController.h"
#include "shell/WexTabBarController.h"
#include "shell/ZorvekAppDelegate.h"
#include "standin/MusicService.h"
#include "standin/StandinServer.h"
#include "storage/VelmoDatabase.h"

namespace {

constexpr double kRunSeconds = 5;
constexpr double kWarmUpSeconds = 1;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double mainThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the host's loop for a few seconds of real time and files the figures.
void measure(benchmark::State& state, platform::SdlHost& host) {
    // The first frames (the whole surface, pictures decoded) and start-up
    // answers are not the resting cost: a second of the loop goes first.
    {
        auto stop = platform::Timer::scheduled(kWarmUpSeconds, false, [&host](const auto&) { host.stop(); });
        host.run();
        host.resume();
    }
    for (auto _ : state) {
        host.resetFrameStats();
        auto stop = platform::Timer::scheduled(kRunSeconds, false, [&host](const auto&) { host.stop(); });
        double cpu0 = processCpuSeconds(), main0 = mainThreadCpuSeconds(), wall0 = wallSeconds();
        host.run();
        double cpu = processCpuSeconds() - cpu0, wall = wallSeconds() - wall0;
        double mainCpu = mainThreadCpuSeconds() - main0;
        state.SetIterationTime(wall);
        const auto& stats = host.frameStats();
        state.counters["cpu_pct"] = 100 * cpu / wall;
        state.counters["loop_cpu_pct"] = 100 * mainCpu / wall;
        state.counters["frames"] = double(stats.frames) / wall;
        state.counters["looks"] = double(stats.looks) / wall;
        state.counters["turns"] = double(stats.turns) / wall;
        state.counters["repaint_pct"] = 100 * stats.repaintedShare / wall;
        state.counters["max_frame_ms"] = stats.maxFrameMs;
        state.counters["max_frame_cpu_ms"] = stats.maxFrameCpuMs;
        state.counters["mean_frame_ms"] = stats.looks ? stats.totalFrameMs / double(stats.looks) : 0;
        // CPU time rather than real time: a machine shared with other work
        // stretches the real time, hardly the CPU time.
        state.counters["mean_frame_cpu_us"] = stats.looks ? 1000 * stats.totalFrameCpuMs / double(stats.looks) : 0;
        state.counters["advanced_looks"] = double(stats.advancedLooks) / wall;
        // Pixels a frame repaints and hands to the window, on average.
        state.counters["repainted_px"] = stats.frames ? stats.repaintedPixels / double(stats.frames) : 0;
        state.counters["copied_px"] = stats.frames ? stats.copiedPixels / double(stats.frames) : 0;
        state.counters["frames_over_8ms"] = double(stats.framesOver8Ms);
    }
}

// The launched program against the stand-in, on its own data root, with a
// microphone that never speaks.
struct Program {
    std::filesystem::path root;
    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<ZorvekAppDelegate> delegate;

    Program() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-bench-window-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        auto& loop = platform::RunLoop::main();
        loop.adoptCurrentThread();
        platform::Directories::standard().setRoot(root);
        platform::Device::registerDefaults();
        AppSettings::registerDefaults();
        server = std::make_unique<standin::StandinServer>();
        auto& settings = platform::Settings::shared();
        settings.set("service.web_api", server->baseUrl());
        settings.set("service.recognition", server->baseUrl());
        settings.set("device.network_type", 5);
        platform::UserDefaults::standard().reload();
        platform::Localization::shared().setLanguage(platform::Device::language());
        auto mic = std::make_shared<platform::ManualCaptureSource>();
        platform::AudioDevices::shared().setCaptureMaker([mic] { return mic; });
        AreaWiring::install();
        delegate = std::make_unique<ZorvekAppDelegate>(AreaWiring::shellServices());
        delegate->didFinishLaunchingWithOptions();
        loop.runUntil([] { return false; }, std::chrono::milliseconds(500));  // start-up answers
    }
    ~Program() {
        delegate.reset();
        VLController::sharedInstance().setRootNavigationController(nullptr);
        VelmoDatabase::closeForRelaunch();
        platform::AudioDevices::shared().reset();
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Program& program() {
    static Program instance;
    return instance;
}

void pump(double seconds) {
    platform::RunLoop::main().runUntil([] { return false; }, platform::seconds(seconds));
}

// Back to the tab shell itself: a case before may have left a screen over
// it (the personal tab, signed out, presents the sign-in screen), and a tab
// chosen under a covering screen stays unseen with its animations paused.
void backToShell() {
    auto nav = VLController::sharedInstance().rootNavigationController();
    if (!nav) return;
    if (nav->presentedViewController()) nav->dismissViewController(false);
    nav->popToRootViewController(false);
    pump(0.3);
}

// The window at the size a user gave it (its own pixels, width by height);
// none given, it stays at the screen's points.
void sizeWindow(platform::SdlHost& host, int width, int height) {
    if (width <= 0 || height <= 0) return;
    SDL_SetWindowSize(SDL_GetWindowFromID(host.windowId()), width, height);
    host.pumpEvents();
}

void runProgramOnTab(benchmark::State& state, std::size_t tab, int width = 0, int height = 0) {
    auto& p = program();
    backToShell();
    p.delegate->viewController()->setSelectedIndex(tab);
    platform::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(300));
    platform::SdlHost host(p.delegate->window());
    if (!host.open("bench")) {
        state.SkipWithError("SDL could not open a window (dummy driver)");
        return;
    }
    sizeWindow(host, width, height);
    measure(state, host);
}

void openWindowAndMeasure(benchmark::State& state) {
    platform::SdlHost host(program().delegate->window());
    if (!host.open("bench")) {
        state.SkipWithError("SDL could not open a window (dummy driver)");
        return;
    }
    measure(state, host);
}

// Tap listen, cancel 0.4 s later, as a user trying it out does.
void listenOnceAndCancel() {
    auto& p = program();
    backToShell();
    p.delegate->viewController()->setSelectedIndex(WexTabBarController::kHomeIndex);
    pump(0.3);
    platform::TestDriver driver(p.delegate->window(), nullptr);
    driver.tapTag(7101);
    pump(0.4);
    driver.tapTag(7105);
    pump(1);
}

void BM_StaticScreen(benchmark::State& state) { runProgramOnTab(state, 4); }
BENCHMARK(BM_StaticScreen)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// At the window sizes a user sets: the screen's points and twice them.
void BM_AnimatedHome(benchmark::State& state) {
    runProgramOnTab(state, WexTabBarController::kHomeIndex, int(state.range(0)), int(state.range(1)));
}
BENCHMARK(BM_AnimatedHome)
    ->Args({320, 568})
    ->Args({640, 1136})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Which pixels one frame of the home's idle animation changes, beside what
// the window repaints and copies for it: each frame's picture is compared
// with the one before (outside the timed loop's figures: the comparison
// costs more than the frame).
//   changed_px   pixels that differ from the frame before, on average;
//   changed_box_px  the smallest rectangle around them;
//   repainted_px, copied_px  as above.
void BM_HomeFramePixels(benchmark::State& state) {
    auto& p = program();
    backToShell();
    p.delegate->viewController()->setSelectedIndex(WexTabBarController::kHomeIndex);
    pump(0.3);
    platform::SdlHost host(p.delegate->window());
    if (!host.open("bench")) {
        state.SkipWithError("SDL could not open a window (dummy driver)");
        return;
    }
    sizeWindow(host, int(state.range(0)), int(state.range(1)));
    host.runUntil([] { return false; }, kWarmUpSeconds);
    host.resume();
    for (auto _ : state) {
        host.resetFrameStats();
        const auto& picture = host.renderer();
        const std::size_t bytes = std::size_t(cairo_image_surface_get_stride(picture.surface())) *
                                  std::size_t(picture.pixelHeight());
        std::vector<unsigned char> before(cairo_image_surface_get_data(picture.surface()),
                                          cairo_image_surface_get_data(picture.surface()) + bytes);
        long seen = host.frameStats().frames, compared = 0;
        double changed = 0, changedBox = 0;
        const double wall0 = wallSeconds();
        host.runUntil(
            [&] {
                if (host.frameStats().frames == seen) return false;
                seen = host.frameStats().frames;
                const unsigned char* now = cairo_image_surface_get_data(picture.surface());
                const int stride = cairo_image_surface_get_stride(picture.surface());
                int x0 = picture.pixelWidth(), y0 = picture.pixelHeight(), x1 = -1, y1 = -1;
                for (int y = 0; y < picture.pixelHeight(); ++y) {
                    const auto* a = reinterpret_cast<const std::uint32_t*>(now + std::ptrdiff_t(y) * stride);
                    const auto* b = reinterpret_cast<const std::uint32_t*>(before.data() + std::ptrdiff_t(y) * stride);
                    for (int x = 0; x < picture.pixelWidth(); ++x) {
                        if (a[x] == b[x]) continue;
                        changed += 1;
                        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
                }
                if (x1 >= 0) changedBox += double(x1 - x0 + 1) * double(y1 - y0 + 1);
                std::memcpy(before.data(), now, bytes);
                ++compared;
                return false;
            },
            kRunSeconds);
        host.resume();
        const double wall = wallSeconds() - wall0;
        state.SetIterationTime(wall);
        const auto& stats = host.frameStats();
        state.counters["frames"] = double(stats.frames) / wall;
        state.counters["changed_px"] = compared ? changed / double(compared) : 0;
        state.counters["changed_box_px"] = compared ? changedBox / double(compared) : 0;
        state.counters["repainted_px"] = stats.frames ? stats.repaintedPixels / double(stats.frames) : 0;
        state.counters["copied_px"] = stats.frames ? stats.copiedPixels / double(stats.frames) : 0;
        state.counters["picture_px"] = double(picture.pixelWidth()) * picture.pixelHeight();
    }
}
BENCHMARK(BM_HomeFramePixels)
    ->Args({320, 568})
    ->Args({640, 1136})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_HomeAfterListening(benchmark::State& state) {
    listenOnceAndCancel();
    openWindowAndMeasure(state);
}
BENCHMARK(BM_HomeAfterListening)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// A song with a lyric of a line every three seconds, found 20 s into it.
void BM_SongScreen(benchmark::State& state) {
    auto& p = program();
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    std::string lrc;
    for (int i = 0; i < 60; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "[%02d:%02d.00]Line %d of the song\n", i * 3 / 60, i * 3 % 60, i);
        lrc += line;
    }
    p.server->music().setLyrics(md5, lrc);
    auto track = Track::create(std::string("Lantern Harbour"), std::string("Harbour Wren"), md5, std::nullopt,
                               std::nullopt, 20000, std::string("recorder"), std::string(), true);
    SingleResultViewController::presentSingleWithTrack(p.delegate->viewController(), track, true);
    pump(1.5);  // the lyric's answer, the screen's slide
    openWindowAndMeasure(state);
}
BENCHMARK(BM_SongScreen)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Ten thousand rows of two labels each, as a long list shows them.
class LongList : public platform::ViewController,
                 public platform::TableViewDataSource,
                 public platform::TableViewDelegate {
public:
    static constexpr int kRows = 10000;
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        table_ = std::make_shared<platform::TableView>(view()->bounds());
        table_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(
            std::static_pointer_cast<LongList>(shared_from_this())));
        table_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(
            std::static_pointer_cast<LongList>(shared_from_this())));
        view()->addSubview(table_);
    }
    int numberOfRows(platform::TableView&, int) override { return kRows; }
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 60.0; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override {
        auto cell = table.dequeueReusableCell("row");
        if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Subtitle, "row");
        cell->textLabel()->setText("Song number " + std::to_string(path.row));
        cell->detailTextLabel()->setText("An artist, an album, " + std::to_string(path.row * 7 % 300) + " plays");
        return cell;
    }
    const std::shared_ptr<platform::TableView>& table() const { return table_; }

private:
    std::shared_ptr<platform::TableView> table_;
};

void BM_ScrollingTable(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto& loop = platform::RunLoop::main();
    loop.adoptCurrentThread();
    auto window = std::make_shared<platform::Window>();
    auto list = std::make_shared<LongList>();
    window->setRootViewController(list);
    window->makeKeyAndVisible();
    platform::SdlHost host(window);
    if (!host.open("bench")) {
        state.SkipWithError("SDL could not open a window (dummy driver)");
        return;
    }
    // A finger's steady fling: 12 points a frame, down the whole list and back.
    double step = 12;
    auto scroller = platform::Timer::scheduled(1.0 / 60, true, [&](const auto&) {
        auto table = list->table();
        double y = table->contentOffset().y + step;
        double last = table->contentSize().height - table->bounds().height();
        if (y > last || y < 0) step = -step;
        table->setContentOffset({0, std::clamp(y, 0.0, last)});
    });
    measure(state, host);
    scroller->invalidate();
}
BENCHMARK(BM_ScrollingTable)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
