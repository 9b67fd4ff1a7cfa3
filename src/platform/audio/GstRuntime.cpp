#include "platform/audio/GstRuntime.h"

#include <gst/gst.h>

namespace platform {

namespace {

GstElement* makeNullSink() {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // sync keeps real-time pace, so a song "plays" for as long as it lasts.
    if (sink) g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

// Opening the device is the only sure test: autoaudiosink picks a sink by
// rank and fails going to READY when none of them can reach a device.
bool probeDevice() {
    GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
    if (!sink) return false;
    gst_object_ref_sink(sink);
    bool ok = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    if (ok) {
        // A sink that settled on a fake child has no device either.
        GstIterator* it = gst_bin_iterate_elements(GST_BIN(sink));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* child = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* factory = gst_element_get_factory(child);
            const char* name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
            if (g_str_has_prefix(name, "fake")) ok = false;
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    }
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
    return ok;
}

}  // namespace

GstRuntime& GstRuntime::shared() {
    static GstRuntime runtime;
    return runtime;
}

GstRuntime::GstRuntime() { gst_init(nullptr, nullptr); }

bool GstRuntime::hasSoundDevice() {
    std::lock_guard guard(mutex_);
    if (!hasDevice_) hasDevice_ = probeDevice();
    return *hasDevice_;
}

GstElement* GstRuntime::makeAudioSink(Output output) {
    if (output == Output::Automatic && hasSoundDevice()) {
        if (GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr)) return sink;
    }
    return makeNullSink();
}

}  // namespace platform
