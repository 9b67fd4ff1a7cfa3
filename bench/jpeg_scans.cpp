// What a progressive JPEG's scans cost the picture decoder: gdk-pixbuf's
// loader may draw the whole picture for each scan, so the work grows with
// pixels times scans, not with the file's bytes.
//
// BM_DecodeJpegScans/side/scans: a side x side picture of that many scans,
// decoded as a worker decodes a picture from outside (the scan bound
// applies: past it the picture is refused before decoding).
// BM_CountJpegScans/scans: reading the scan count from the markers, which
// every JPEG costs before it is decoded.

#include <benchmark/benchmark.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "platform/ui/JpegScans.h"
#include "platform/ui/PictureHeader.h"
#include "standin/HostilePictures.h"

namespace {

void BM_DecodeJpegScans(benchmark::State& state) {
    const std::string bytes =
        standin::hostilepictures::manyScans(int(state.range(0)), int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        GdkPixbuf* pixbuf = platform::decodePictureWithinBudget(bytes);
        benchmark::DoNotOptimize(pixbuf);
        if (pixbuf) g_object_unref(pixbuf);
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeJpegScans)
    ->ArgsProduct({{300, 1000, 2000}, {10, 100}})
    ->Args({300, 2000})
    ->Unit(benchmark::kMillisecond);

// The same pictures through the loader with no bound and all bytes at once,
// as they were decoded before: what the bound saves.
void BM_DecodeJpegScansUnbounded(benchmark::State& state) {
    const std::string bytes =
        standin::hostilepictures::manyScans(int(state.range(0)), int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
        gdk_pixbuf_loader_close(loader, nullptr);
        benchmark::DoNotOptimize(gdk_pixbuf_loader_get_pixbuf(loader));
        g_object_unref(loader);
    }
}
BENCHMARK(BM_DecodeJpegScansUnbounded)
    ->Args({300, 100})
    ->Args({300, 2000})
    ->Args({2000, 100})
    ->Unit(benchmark::kMillisecond);

void BM_CountJpegScans(benchmark::State& state) {
    const std::string bytes = standin::hostilepictures::manyScans(1000, 1000, int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(platform::jpegScanStarts(bytes));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_CountJpegScans)->Arg(10)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
