#include "platform/audio/BufferingReport.h"

#include <gst/gst.h>

namespace platform {

int bufferingPercentNow(GstMessage* message) {
    gint reported = 0;
    gst_message_parse_buffering(message, &reported);
    GstObject* source = GST_MESSAGE_SRC(message);
    if (!source || !GST_IS_ELEMENT(source)) return reported;
    GstPad* pad = gst_element_get_static_pad(GST_ELEMENT(source), "src");
    if (!pad) return reported;
    GstQuery* query = gst_query_new_buffering(GST_FORMAT_BYTES);
    int now = reported;
    // The buffer answers this on its own pad, under its own lock: nothing
    // waits for the streaming threads.
    if (gst_pad_query(pad, query)) {
        gboolean busy = FALSE;
        gint percent = reported;
        gst_query_parse_buffering_percent(query, &busy, &percent);
        now = busy ? percent : 100;
    }
    gst_query_unref(query);
    gst_object_unref(pad);
    return now;
}

}  // namespace platform
