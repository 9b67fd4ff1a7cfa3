// What a photo picked from the user's pictures costs to become the 100 x 100
// photo: a 6 000 x 4 000 photo saved baseline, and saved progressive at
// 4:2:0 and at 4:4:4, whose decode holds libjpeg's coefficients of the
// whole picture (72 MB and 144 MB) however small it is drawn.
//
// BM_PickedPhoto/kind: kind 0 baseline, 1 progressive 4:2:0, 2 progressive
// 4:4:4. The counter peak_MB is how far the resident memory of a fresh
// child rose while it redrew the photo once (the picture's bytes were made
// before it started).

#include <benchmark/benchmark.h>

#include <string>

#include "ChildPeak.h"
#include "platform/ui/ImageRedraw.h"
#include "standin/HostilePictures.h"
#include "support/OneColourPictures.h"

namespace {

std::string photoOf(int kind) {
    if (kind == 0) return testsupport::pictureOf("jpeg", 6000, 4000, 0x3366ccff, false);
    return standin::hostilepictures::progressivePhoto(6000, 4000, kind == 2);
}

void BM_PickedPhoto(benchmark::State& state) {
    const std::string photo = photoOf(int(state.range(0)));
    for (auto _ : state) {
        const platform::SquarePng redrawn = platform::redrawSquarePng(photo, 100);
        if (!redrawn.png) state.SkipWithError(redrawn.why.c_str());
        benchmark::DoNotOptimize(redrawn);
    }
    const auto peak = benchsupport::peakGrowth([&photo] { return platform::redrawSquarePng(photo, 100).png ? 0L : -1L; });
    state.counters["peak_MB"] = peak ? peak->megabytes : -1;
    state.counters["bytes"] = double(photo.size());
}
BENCHMARK(BM_PickedPhoto)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
