// What a progressive JPEG's scans cost the picture decoder: gdk-pixbuf's
// loader may draw the whole picture for each scan, so the work grows with
// pixels times scans, not with the file's bytes.
//
// BM_DecodeJpegScans/side/scans/stray: a side x side picture of that many
// scans, decoded as a worker decodes a picture from outside (the decoder
// counts the scans it reads and stops at the first past the bound); with
// stray 1 a stray byte stands before the first scan and restart markers
// end every row of blocks, which hid the scans from a count of markers.

#include <benchmark/benchmark.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "platform/ui/PictureHeader.h"
#include "standin/HostilePictures.h"

namespace {

void BM_DecodeJpegScans(benchmark::State& state) {
    const bool stray = state.range(2) != 0;
    std::string bytes = standin::hostilepictures::manyScans(int(state.range(0)), int(state.range(0)),
                                                            int(state.range(1)), stray ? 1 : 0);
    if (stray) bytes = standin::hostilepictures::withStrayByteBeforeScan(bytes);
    for (auto _ : state) {
        GdkPixbuf* pixbuf = platform::decodePictureWithinBudget(bytes);
        benchmark::DoNotOptimize(pixbuf);
        if (pixbuf) g_object_unref(pixbuf);
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeJpegScans)
    ->ArgsProduct({{300, 1000, 2000}, {10, 100}, {0}})
    ->Args({300, 2000, 0})
    ->ArgsProduct({{600, 2000}, {2000}, {1}})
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

}  // namespace
