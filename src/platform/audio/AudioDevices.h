#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/audio/CaptureSource.h"
#include "platform/audio/PcmOutput.h"

namespace platform {

// Makes the capture sources and PCM outputs the application opens. By
// default: the audio file named by the setting "audio.captureFile" when set
// (played in a loop, so the program recognises on a machine with no
// microphone), else the default input device; output to the default sound
// device, or a null sink at real-time pace when there is none. Tests install
// their own makers (for example returning a ManualCaptureSource they keep).
class AudioDevices {
public:
    using CaptureMaker = std::function<std::shared_ptr<CaptureSource>()>;
    using OutputMaker = std::function<std::shared_ptr<PcmOutput>()>;

    static AudioDevices& shared();

    std::shared_ptr<CaptureSource> makeCaptureSource();
    std::shared_ptr<PcmOutput> makePcmOutput();

    void setCaptureMaker(CaptureMaker maker);  // nullptr: back to the default
    void setOutputMaker(OutputMaker maker);    // nullptr: back to the default
    void reset();                               // both back to the defaults

private:
    AudioDevices() = default;
    mutable std::mutex mutex_;
    CaptureMaker captureMaker_;
    OutputMaker outputMaker_;
};

// The setting naming an audio file to capture from instead of the microphone.
inline constexpr const char* kCaptureFileSetting = "audio.captureFile";

}  // namespace platform
