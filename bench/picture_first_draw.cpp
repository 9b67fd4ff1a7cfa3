// What the main thread spends drawing a picture from outside for the first
// time: an image view of a fresh picture, rendered once. Drawing never
// decodes such a picture (a worker does, the placeholder showing
// meanwhile), so the figure is that of a frame whatever the picture costs
// to decode; when drawing decoded it, a progressive JPEG cost a pass over
// its pixels for each of its scans here.
//
// BM_FirstDrawOfAPicture/side/scans. Target: a frame (well under 16 ms),
// whatever the scans.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/render/ViewRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "standin/HostilePictures.h"

namespace {

void BM_FirstDrawOfAPicture(benchmark::State& state) {
    const std::string bytes =
        standin::hostilepictures::manyScans(int(state.range(0)), int(state.range(0)), int(state.range(1)));
    auto window = std::make_shared<platform::Window>();
    auto view = std::make_shared<platform::ImageView>(platform::Rect(10, 10, 60, 60));
    window->addSubview(view);
    platform::ViewRenderer renderer(window->bounds().size, 2);
    for (auto _ : state) {
        state.PauseTiming();
        view->setImage(platform::Image::fromData(bytes));
        state.ResumeTiming();
        renderer.render(*window);
    }
    view->setImage(nullptr);
}
BENCHMARK(BM_FirstDrawOfAPicture)
    ->Args({300, 10})
    ->Args({300, 100})
    ->Args({2000, 100})
    ->Unit(benchmark::kMillisecond);

}  // namespace
