#pragma once

#include <string>

typedef struct _GstElement GstElement;

namespace platform::gst {

// Initialises GStreamer once per process (thread-safe).
void ensureInitialized();
// The element an auto-detecting bin (autoaudiosrc/autoaudiosink) picked, by
// type name ("GstPulseSrc", "GstAudioTestSrc", "GstFakeSink", ...); "" when
// it has none yet. Call after the bin reached READY.
std::string autoChildType(GstElement* autoBin);
// The text of the first error message waiting on the element's bus, or "".
std::string takeBusError(GstElement* pipeline);

}  // namespace platform::gst
