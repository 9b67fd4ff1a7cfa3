/*
 * Wraps three GStreamer chores: initialising the library once per process, finding the child an
 * auto-detecting bin created, and taking the first queued error off a pipeline's bus. Each helper
 * releases the references it takes before it returns.
 */
#include "platform/audio/GstSupport.h"

#include <mutex>

#include <gst/gst.h>

namespace platform::gst {

void ensureInitialized() {
    static std::once_flag once;
    // call_once makes concurrent first callers wait until gst_init has finished; the null
    // arguments mean no command line is parsed.
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

std::string autoChildType(GstElement* autoBin) {
    if (!autoBin || !GST_IS_BIN(autoBin)) return "";
    std::string type;
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(autoBin));
    GValue item = G_VALUE_INIT;
    // The loop stops at the first child; an iterator resync or error also ends it and leaves the
    // result empty.
    while (type.empty() && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* child = GST_ELEMENT(g_value_get_object(&item));
        type = G_OBJECT_TYPE_NAME(child);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return type;
}

std::string takeBusError(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    if (!bus) return "";
    std::string text;
    // Only error messages are popped: other messages stay on the bus, and later errors wait for
    // the next call.
    if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        text = error && error->message ? error->message : "audio pipeline error";
        if (error) g_error_free(error);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return text;
}

}  // namespace platform::gst
