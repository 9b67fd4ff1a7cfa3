// Reading a picture from outside before anything is decoded: its header
// (size) only, as every picture the program is sent is read first, on the
// thread that received it (the main thread for a page's pictures).
//
// BM_PictureHeader/N: 0 a photo-sized PNG (640 x 640), 1 a decompression
// bomb of 12,000 x 12,000 pixels (about 18 MB of rows in a few KB),
// 2 a bomb within the pixel budget (4,000 x 4,000), 3 a picture as wide as a
// row can be (2^20 x 1). Target: under 1 ms each, whatever the picture
// holds past its header.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/PictureHeader.h"
#include "standin/HostilePictures.h"
#include "support/OneColourPictures.h"

namespace {

std::string picture(long kind) {
    switch (kind) {
        case 0: return testsupport::pictureOf("png", 640, 640, 0x3366ccff, false);
        case 1: return standin::hostilepictures::bomb(12000, 12000);
        case 2: return standin::hostilepictures::bomb(4000, 4000);
        default: return standin::hostilepictures::bomb(1u << 20, 1);
    }
}

void BM_PictureHeader(benchmark::State& state) {
    const std::string bytes = picture(state.range(0));
    for (auto _ : state) {
        auto image = platform::Image::fromData(bytes, 1);
        benchmark::DoNotOptimize(image);
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_PictureHeader)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
