// Builds GStreamer's registry of plugins at the path GST_REGISTRY_1_0 names,
// once before the tests run. Without it, every test process that starts a
// pipeline under a home with no registry yet (a fresh account, a CI machine)
// scans every plugin first: seconds on a loaded machine, spent inside a
// test's wait for its pipeline or its scan.
#include <gst/gst.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* registry = std::getenv("GST_REGISTRY_1_0");
    if (!registry || !*registry) {
        std::fprintf(stderr, "GST_REGISTRY_1_0 names no file\n");
        return 1;
    }
    GError* error = nullptr;
    if (!gst_init_check(&argc, &argv, &error)) {
        std::fprintf(stderr, "GStreamer did not start: %s\n", error ? error->message : "unknown");
        if (error) g_error_free(error);
        return 1;
    }
    // The registry is written as GStreamer starts; a plugin every test
    // pipeline uses shows that it lists the installed plugins.
    GstPlugin* core = gst_registry_find_plugin(gst_registry_get(), "coreelements");
    const bool listed = core != nullptr;
    if (core) gst_object_unref(core);
    std::printf("GStreamer registry %s: %s\n", registry, listed ? "ready" : "without the core elements");
    return listed ? 0 : 1;
}
