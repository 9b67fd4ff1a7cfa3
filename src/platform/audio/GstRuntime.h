#pragma once

#include <mutex>
#include <optional>
#include <string>

typedef struct _GstElement GstElement;

namespace platform {

// GStreamer set up once for the process, and the one decision about where
// streamed music is heard: the default sound device, or a null sink that
// keeps real-time pace where the machine has no sound device.
class GstRuntime {
public:
    enum class Output { Automatic, Null };

    static GstRuntime& shared();

    // A new, floating audio sink for a playbin: autoaudiosink when it can
    // open a device, else fakesink with sync=true. Automatic probes once.
    GstElement* makeAudioSink(Output output);
    // Whether the probe found a usable device (probes when not done yet).
    bool hasSoundDevice();

private:
    GstRuntime();
    std::mutex mutex_;
    std::optional<bool> hasDevice_;
};

}  // namespace platform
